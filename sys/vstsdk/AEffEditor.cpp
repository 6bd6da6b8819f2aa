/*
 * Ties an editor to its effect and drives the frame through the function table of frameCalls(), so
 * this code names no drawing function itself. An entry may be null, and each use checks for that.
 * redraw() draws at once or sets a flag that idleKit() picks up later, while beginEdit() and
 * endEdit() count nested gestures so that the host hears one begin and one end.
 */
#include "sys/vstsdk/AEffEditor.h"

#include "sys/vstsdk/AEffGUIEditor.h"
#include "sys/vstsdk/AudioEffect.h"

AEffEditor::AEffEditor(AudioEffect* e) : effect(e) {
    if (effect) effect->setEditor(this);
}

AEffEditor::~AEffEditor() {
    // The effect may outlive its editor: it must not keep a dangling one.
    if (effect && effect->getEditor() == this) effect->setEditor(nullptr);
}

bool AEffEditor::getRect(vst2::ERect** rect) {
    if (rect) *rect = nullptr;
    return false;
}

bool AEffEditor::open(void* parent) {
    systemWindow = parent;
    return false;
}

void AEffEditor::close() {
    systemWindow = nullptr;
}

int32_t AEffGUIEditor::knobMode = 0;

AEffGUIEditor::AEffGUIEditor(AudioEffect* e) : AEffEditor(e) {}

AEffGUIEditor::~AEffGUIEditor() = default;

AEffGUIEditor::FrameCalls& AEffGUIEditor::frameCalls() {
    // Built on first use, so another file's static initialiser can fill it in whatever the order.
    static FrameCalls calls;
    return calls;
}

bool AEffGUIEditor::getRect(vst2::ERect** r) {
    if (!r) return false;
    *r = &rect;
    return true;
}

bool AEffGUIEditor::canOpen() {
    return !frameCalls().windowLayer || frameCalls().windowLayer();
}

bool AEffGUIEditor::open(void* parent) {
    systemWindow = parent;
    return true;
}

void AEffGUIEditor::idle() {
    idleKit();
}

void AEffGUIEditor::idleKit() {
    // A frame's idle may call back into the editor: never twice at once.
    if (inIdle || !frame) return;
    inIdle = true;
    // The flag is cleared before drawing, so a request made meanwhile sets it again for the next
    // idle.
    if (redrawPending.exchange(false, std::memory_order_acquire) && frameCalls().redraw)
        frameCalls().redraw(frame, false);
    if (frameCalls().idle) frameCalls().idle(frame);
    if (effect) effect->masterIdle();
    inIdle = false;
}

void AEffGUIEditor::redraw(bool now) {
    // Inside idleKit(), or with no frame yet, even an immediate request waits in the flag.
    if (now && frame && frameCalls().redraw && !inIdle) {
        redrawPending.store(false, std::memory_order_relaxed);
        frameCalls().redraw(frame, true);
        return;
    }
    redrawPending.store(true, std::memory_order_release);
}

bool AEffGUIEditor::onWheel(float distance) {
    return frame && frameCalls().wheel && frameCalls().wheel(frame, distance);
}

intptr_t AEffGUIEditor::vendorWheel(int32_t index, intptr_t value, float opt) {
    constexpr int32_t kStCA = ('s' << 24) | ('t' << 16) | ('C' << 8) | 'A';
    constexpr intptr_t kWhee = ('W' << 24) | ('h' << 16) | ('e' << 8) | 'e';
    return index == kStCA && value == kWhee && onWheel(opt) ? 1 : 0;
}

bool AEffGUIEditor::keyToTextField(vst2::VstKeyCode& key, bool down) {
    return frame && frameCalls().textKey && frameCalls().textKey(frame, key, down);
}

bool AEffGUIEditor::setKnobMode(int32_t mode) {
    knobMode = mode;
    return true;
}

// With 9 parameters, tags 0 to 8 map to themselves and 9 gives -1.
int32_t AEffGUIEditor::hostParameterOf(int32_t tag) {
    return effect && tag >= 0 && tag < effect->getNumParams() ? tag : -1;
}

// Two begins for one tag count to 2; the first end lowers that to 1 silently and the second tells
// the host.
void AEffGUIEditor::beginEdit(int32_t tag) {
    auto it = gestures.find(tag);
    if (it != gestures.end()) {
        ++it->second.second;
        return;
    }
    const int32_t index = hostParameterOf(tag);
    // No entry is made, so the matching endEdit() does nothing either.
    if (index < 0) return;
    gestures.emplace(tag, std::make_pair(index, 1));
    if (effect) effect->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t tag) {
    auto it = gestures.find(tag);
    if (it == gestures.end() || --it->second.second > 0) return;
    // The index found at the begin, copied before erase() invalidates the iterator.
    const int32_t index = it->second.first;
    gestures.erase(it);
    if (effect) effect->endEdit(index);
}
