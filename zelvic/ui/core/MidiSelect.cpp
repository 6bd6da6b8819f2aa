/*
 * Turns incoming MIDI notes into input for an edit field or into a selection in the editor. The
 * engine's callback leaves the latest accepted event in an atomic word, and the idle handler takes
 * it out and acts on it, so views and selections are not touched from the callback. In the other
 * direction, publish copies the channel and the presence of a target into atomics that the
 * callback reads. The functions at the end create and destroy the listener as fields gain and lose
 * MIDI input.
 */
#include "zelvic/ui/core/MidiSelect.h"

#include <algorithm>

#include "mvlib/Logger.h"
#include "mvui/controls/Control.h"
#include "zelvic/engine/Voice.h"

namespace ZV::Ui {

namespace {

// One word lets a single atomic store or exchange move the whole event. Status 0x93, key 60 and
// velocity 100 become 0x643C93.
std::uint32_t pack(const MvPlug::MidiEvent& e) {
    return std::uint32_t(e.status) | std::uint32_t(e.data1) << 8 | std::uint32_t(e.data2) << 16;
}

bool toggleOn(const PluginUi& ui) {
    const auto* button = dynamic_cast<const MvUi::Control*>(ui.findView(kMidiSelectKey));
    return button && button->getValue() != 0.0;
}

}  // namespace

PluginUi::MidiSelect::MidiSelect(PluginUi& editor) : editor_(editor) {
    MvLib::logDebug() << "Begin MIDI select";
    // Must precede the registration, so that the first event already meets the current channel and
    // target state.
    publish();
    {
        Zelvic::Lock lock(*editor_.sampler);
        editor_.sampler->addMidiListener(this);
    }
    add();
}

PluginUi::MidiSelect::~MidiSelect() {
    {
        // Once this returns the audio thread no longer calls the listener.
        Zelvic::Lock lock(*editor_.sampler);
        editor_.sampler->removeMidiListener(this);
    }
    remove();
    MvLib::logDebug() << "End MIDI select";
}

void PluginUi::MidiSelect::publish() {
    const ProgramSlot* slot = editor_.currentSlot;
    channel_.store(slot && slot->isNotNone() ? slot->channel : ProgramSlot::AllChannels,
                   std::memory_order_relaxed);
    // Stored last with release: a callback that reads this value with acquire also sees the
    // channel stored before it.
    armed_.store(editor_.midiEditTarget != nullptr, std::memory_order_release);
}

// With a target armed, the channel alone decides, whether or not the engine handled the event;
// otherwise only handled events count. There is room for one event, so a newer one replaces one
// not yet read.
void PluginUi::MidiSelect::midiEvent(Zelvic&, const MvPlug::MidiEvent& event, bool handled) {
    if (armed_.load(std::memory_order_acquire)) {
        const int channel = channel_.load(std::memory_order_relaxed);
        if (channel == ProgramSlot::AllChannels || channel == (event.status & 0x0F))
            pending_.store(pack(event), std::memory_order_release);
    } else if (handled) {
        pending_.store(pack(event), std::memory_order_release);
    }
}

void PluginUi::MidiSelect::onIdle() {
    publish();
    // Exchanging with 0 consumes the event; 0 also stands for nothing pending, since it fails the
    // note-on test below.
    const std::uint32_t v = pending_.exchange(0, std::memory_order_acquire);
    const int status = int(v & 0xFF), key = int(v >> 8 & 0x7F), velocity = int(v >> 16 & 0x7F);
    // In MIDI, a note-on with velocity 0 is a note-off.
    if ((status & 0xF0) != 0x90 || velocity == 0) return;
    if (MidiEditTarget* target = editor_.midiEditTarget) {
        target->receiveNote(key, velocity);
        return;
    }
    if (editor_.isEditing()) return;
    slotCursor_.aim(&editor_.shownPerformance()->slots());
    selectByNote(status & 0x0F, key, velocity);
}

// Repeating a note steps through the matching groups, because the search resumes after the last
// hit. If groups 0 and 2 of the only slot match, successive notes select 0, 2, then 0 again: the
// third finds nothing in the first pass and wraps in the second.
void PluginUi::MidiSelect::selectByNote(int channel, int key, int velocity) {
    Performance::Slots& list = editor_.shownPerformance()->slots();
    slotCursor_.aim(&list);
    const bool held = slotCursor_.index >= 0;
    for (int pass = 0; pass < 2; ++pass) {
        const int start = pass == 0 && held ? slotCursor_.index : 0;
        for (int i = start; i < int(list.size()); ++i) {
            ProgramSlot& slot = *list[std::size_t(i)];
            if (!slot.playsChannel(std::uint8_t(channel))) continue;
            slotCursor_.index = i;
            // Happens before the groups are searched, so the slot stays selected even if none of
            // them matches.
            editor_.slots.select(i, true);
            if (Program* p = slot.program()) {
                groupCursor_.aim(&p->groups());
                if (selectGroupByNote(slot, channel, key, velocity)) return;
            }
        }
        slotCursor_.index = -1;
        // This pass already began at slot 0, so a second would repeat it.
        if (!held) return;
    }
}

bool PluginUi::MidiSelect::selectGroupByNote(ProgramSlot& slot, int channel, int key, int velocity) {
    Program::Groups& list = slot.program()->groups();
    for (int i = groupCursor_.index + 1; i < int(list.size()); ++i) {
        Group& group = *list[std::size_t(i)];
        if (!groupPlaysNote(group, slot, channel, key, velocity)) continue;
        // The last split starting at or below the key, else the first.
        const Group::Splits& splits = group.splits();
        // With splits at keys 36, 48 and 60, key 50 gives index 1 and key 30 leaves 0.
        int split = 0;
        for (int s = 0; s < int(splits.size()); ++s)
            if (splits[std::size_t(s)].key <= key) split = s;
        groupCursor_.index = i;
        editor_.groups.select(i, true);
        if (!splits.empty()) {
            editor_.splits.select(split, true);
            MvPlug::Wave& wave = splits[std::size_t(split)].wave();
            if (isRealWave(&wave))
                editor_.waves.selectItem(&wave, true);
            else
                editor_.waves.clear();
        }
        return true;
    }
    groupCursor_.index = -1;
    return false;
}

// The range tests come first, so the engine lock is taken only for a group with an enabled
// switcher.
bool PluginUi::MidiSelect::groupPlaysNote(Group& group, ProgramSlot& slot, int channel, int key,
                                          int velocity) {
    if (!group.range.containsKey(key) || !group.range.containsVelocity(velocity)) return false;
    if (!group.switcher() || !group.switcher()->enabled) return true;
    // A trial start, never sounded, answers what the switcher allows.
    Zelvic& z = *editor_.sampler;
    Zelvic::Lock lock(z);
    Voice trial;
    return trial.start(z, z.channel(channel), slot, group, std::uint8_t(key), std::uint8_t(velocity), 0, 0,
                       true);
}

// ---- The editor's side -------------------------------------------------------

void PluginUi::enableMidiSelect(bool on) {
    if (on == (midiSelect_ != nullptr)) return;
    // Moved out first, so midiSelect_ is already null while the old listener's destructor runs.
    std::unique_ptr<MidiSelect> previous = std::move(midiSelect_);
    if (on) midiSelect_ = std::make_unique<MidiSelect>(*this);
    previous.reset();
}

void PluginUi::setMidiSelect(MidiEditTarget* target, bool requested) {
    if (!target) midiEditTarget = nullptr;
    const int32_t mode = sampler->settings().midiEditMode;
    if (mode == Settings::EditAlways || (mode >= Settings::EditOnTextEdit && requested)) {
        midiEditTarget = target;
        // Here a null target ends listening even if the toggle is on; the branch below respects
        // the toggle.
        enableMidiSelect(target != nullptr);
    } else if (!target && !toggleOn(*this)) {
        enableMidiSelect(false);
    }
    if (midiSelect_) midiSelect_->publish();
}

void PluginUi::midiFieldLost(MidiEditTarget* target) {
    // A target that has since been replaced by another is left in place.
    if (midiEditTarget == target) midiEditTarget = nullptr;
    if (sampler->settings().midiEditMode == Settings::EditAlways || !toggleOn(*this)) enableMidiSelect(false);
    if (midiSelect_) midiSelect_->publish();
}

PluginUi* requestMidiEdit(MvUi::View& field, MidiEditTarget* target, bool requested) {
    PluginUi* ui = nullptr;
    try {
        ui = PluginUi::fromView(&field);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    if (ui) ui->setMidiSelect(target, requested);
    return ui;
}

void endMidiEdit(PluginUi* editor, MidiEditTarget* target) {
    const auto& open = PluginUi::editors();
    // The pointer is only compared until it is found among the open editors, so one to a closed
    // editor is not dereferenced.
    if (editor && std::find(open.begin(), open.end(), editor) != open.end()) editor->midiFieldLost(target);
}

}  // namespace ZV::Ui
