/*
 * Offers the fixed effect sends and the engine's output buses as one menu, rebuilt when the
 * outputs change, with the chosen tag carried over by select.
 */
#include "zelvic/ui/panes/SendMenu.h"

namespace ZV::Ui {

SendMenu::SendMenu(Editor& editor, MvUi::ControlListener* listener, int tag)
    : MvUi::OptionMenu(listener, tag, 4, 1024) {
    events_ = editor.listen([this, &editor](const Event& e) {
        if (e.kind == OutputsChangedKind) rebuild(editor);
    });
    rebuild(editor);
}

SendMenu::~SendMenu() {
    // The subscription goes before the entries.
    events_ = {};
    removeAll();
}

MvLib::SharedRef<SendMenu> SendMenu::create(Editor& editor, MvUi::ControlListener* listener, int tag) {
    return MvLib::makeRef<SendMenu>(editor, listener, tag);
}

int SendMenu::value() const {
    const MvUi::MenuItem* e = getCurrentEntry();
    // No current entry reads as 0, the tag of "None".
    return e ? e->tag & 0xff : 0;
}

bool SendMenu::select(int v) {
    MvUi::MenuItem* e = findEntryByTag(v);
    // A missing or disabled entry falls back to the tag before it: 16 tries 15. If that fails too,
    // nothing is current and the result is false.
    if (!e || !e->isEnabled()) e = findEntryByTag(v - 1);
    if (e && !e->isEnabled()) e = nullptr;
    setCurrentEntry(e);
    return getCurrentEntry() != nullptr;
}

void SendMenu::rebuild(Editor& editor) {
    const MvUi::MenuItem* e = getCurrentEntry();
    // Read before removeAll, which takes the entry away. The signed byte equals value() for tags
    // up to 127.
    const int remembered = e ? int(std::int8_t(std::uint8_t(e->tag))) : 0;
    removeAll();
    clearCurrent();
    static const char16_t* const fixed[] = {u"None", u"FX1", u"FX2", u"FX3", u"FX4", u"FX5", u"FX6"};
    for (int i = 0; i < 7; ++i) addEntry(fixed[i], i);
    // The odd host channel of a stereo pair above 8 is its partner's half.
    for (const OutputBus& bus : editor.engine().outputs)
        if (bus.channels <= 1 || (bus.first & 1) == 0 || bus.first < 8) addEntry(bus.name, 7 + bus.index);
    select(remembered);
    invalidate();
}

}  // namespace ZV::Ui
