/*
 * Implements edit fields, a button, a combo box and menus that can be painted on behalf of a row
 * other than the live one they sit in. While the frame carries a nonzero kProxyRenderKey property,
 * the proxy-aware controls paint their plain look and leave an open native field alone. The source
 * menus share entries with templates built once for the process, whereas the output menu rebuilds
 * itself on editor events. The remaining menus replace the closed look with a letter, a short name
 * or a background state.
 */
#include "zelvic/ui/panes/ProxyControls.h"

#include <cmath>

#include "mvui/view/Frame.h"
#include "zelvic/model/Modulation.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/ProxyRows.h"

namespace ZV {

// The position in this list is the value, and InterpolationShortNameIdx uses the same order: 3 is
// "Sinc32" here and "S32" there. A new name has to go into both lists at the same place, and the
// bound of 6 in that function has to grow with them.
const std::array<const char16_t*, 6> InterpolationNames = {u"Default", u"Draft",  u"Hermite",
                                                           u"Sinc32",  u"Sinc64", u"Sinc128"};
// Shares its order with RRSourceShortName, so value 2 is "Program" here and "P" there.
const std::array<const char16_t*, 4> RRSourceNames = {u"Default", u"Group", u"Program", u"MIDI"};

// Values outside 0 to 5 give "?" rather than reading past the table. The result points to static
// text, so callers may keep it.
const char16_t* InterpolationShortNameIdx(int value) {
    static const char16_t* const s[] = {u"--", u"LQ", u"HRM", u"S32", u"S64", u"S128"};
    return value >= 0 && value < 6 ? s[value] : u"?";
}

// Accepts 0 to 3 and answers "?" for other values, so a bad stored value still draws something.
const char16_t* RRSourceShortName(int value) {
    static const char16_t* const s[] = {u"-", u"G", u"P", u"M"};
    return value >= 0 && value < 4 ? s[value] : u"?";
}

}  // namespace ZV

namespace ZV::Ui {

using MvUi::Point;
using MvUi::Rect;

// The mark sits on the frame, not on the view, so all controls of a frame get the same answer
// while it is set. A view without a frame counts as its own live row.
bool drawnForAnotherRow(const MvUi::View& view) {
    return view.getFrame() && view.getFrame()->getProperty(kProxyRenderKey) != 0;
}

namespace {
// Takes the insets off both sides: a rect of 0, 0, 40, 20 with insets 3, 2 becomes 3, 2, 37, 18.
// Nothing is clamped, so insets of more than half the size give an inverted rect.
Rect insetBy(const Rect& r, const Point& insets) {
    return Rect(r.left + insets.x, r.top + insets.y, r.right - insets.x, r.bottom - insets.y);
}
}  // namespace

// ---- Proxy-aware controls ---------------------------------------------------

MvLib::SharedRef<Separator> Separator::create(std::u16string text) {
    return MvLib::makeRef<Separator>(std::move(text));
}

Point& Separator::getPreferredSize(Point& out) {
    MvUi::TextLabel::getPreferredSize(out);
    out = Point(std::ceil(out.x / 2), std::ceil(out.y));
    return out;
}

ProxyAwareKickButton::ProxyAwareKickButton(MvUi::ControlListener* listener, int tag, MvUi::Brush* bitmap)
    : _Kick(listener, tag) {
    background = bitmap;
    setFocusable(true);
}

MvLib::SharedRef<ProxyAwareKickButton> ProxyAwareKickButton::create(MvUi::ControlListener* listener, int tag,
                                                                    MvUi::Brush* bitmap) {
    return MvLib::makeRef<ProxyAwareKickButton>(listener, tag, bitmap);
}

void ProxyAwareKickButton::draw(MvUi::DrawContext& context) {
    // A pressed button never looks pressed in another row.
    if (value != 0 && background && drawnForAnotherRow(*this)) {
        // Drawn from the bitmap's origin whatever the value is. The value itself is not changed,
        // so the press goes on in the live row. This path skips the base draw and therefore has to
        // clear the dirty flag itself.
        background->draw(context, viewRect, 0, Point(0, 0), 1.0f);
        setDirty(false);
        return;
    }
    _Kick::draw(context);
}

ProxyAwareTextEdit::ProxyAwareTextEdit(MvUi::ControlListener* listener, int tag, std::u16string text,
                                       int widthInChars)
    : MvUi::TextEdit(listener, tag, std::move(text), widthInChars, 0) {}

MvLib::SharedRef<ProxyAwareTextEdit> ProxyAwareTextEdit::create(MvUi::ControlListener* listener, int tag,
                                                                std::u16string text, int widthInChars) {
    return MvLib::makeRef<ProxyAwareTextEdit>(listener, tag, std::move(text), widthInChars);
}

namespace {
// The text as a label draws it, unless the live row shows the native field.
template <typename Edit>
void drawEditText(Edit& edit, MvUi::DrawContext& context, const std::u16string& text) {
    // Comes before the early return, so the live row gets its background even while the native
    // field supplies the text.
    edit.drawBackground(context, edit.viewRect, 0);
    if (edit.nativeEdit && !drawnForAnotherRow(edit)) return;
    // A disabled field shows "--", but its stored text is kept and comes back once it is enabled.
    edit.drawText(context, edit.isEnabled() ? std::u16string_view(text) : u"--",
                  insetBy(edit.viewRect, edit.textInsets), edit.textAlignment);
}
}  // namespace

void ProxyAwareTextEdit::draw(MvUi::DrawContext& context) {
    drawEditText(*this, context, text);
    setDirty(false);
}

// While the live row is being edited and another row is drawn, just the member is replaced. The
// base setText is not reached, so the open native field is not handed the other row's text. The
// member then holds that text until it is set again.
void ProxyAwareTextEdit::setText(const std::u16string& t) {
    if (nativeEdit && drawnForAnotherRow(*this)) {
        text = t;
        return;
    }
    MvUi::TextEdit::setText(t);
}

ProxyAwareSlidingTextEdit::ProxyAwareSlidingTextEdit(MvUi::ControlListener* listener, int tag,
                                                     std::u16string text, int widthInChars)
    : MvUi::SlidingTextEdit(listener, tag, std::move(text), widthInChars) {}

MvLib::SharedRef<ProxyAwareSlidingTextEdit> ProxyAwareSlidingTextEdit::create(MvUi::ControlListener* listener,
                                                                              int tag, std::u16string text,
                                                                              int widthInChars) {
    return MvLib::makeRef<ProxyAwareSlidingTextEdit>(listener, tag, std::move(text), widthInChars);
}

// Follows the same rule as drawEditText, but paints through drawValue, so a disabled state gets no
// special text here.
void ProxyAwareSlidingTextEdit::draw(MvUi::DrawContext& context) {
    drawBackground(context, viewRect, 0);
    if (!nativeEdit || drawnForAnotherRow(*this)) drawValue(context);
    setDirty(false);
}

ProxyAwareComboBox::ProxyAwareComboBox(MvUi::ListModel<MvUi::ComboBox>* model,
                                       MvUi::ControlListener* listener, int tag, int widthInChars)
    : MvUi::ComboBox(model, listener, tag, widthInChars, 0) {}

void ProxyAwareComboBox::draw(MvUi::DrawContext& context) {
    MvUi::ComboBox::draw(context);
    // Other rows never show an empty box.
    if (nativeCombo && !(styleFlags & kComboBit) && drawnForAnotherRow(*this))
        drawText(context, numberTitle(getText(), selectedIndex), insetBy(viewRect, textInsets), 0);
}

// ---- Source menu ------------------------------------------------------------

namespace {
struct SourceTemplates {
    MvLib::SharedRef<MvUi::OptionMenu> main, external, midi, automation;
};

// Takes count names starting at index first, so the display name list must hold at least first +
// count entries.
MvLib::SharedRef<MvUi::OptionMenu> templateOf(std::size_t first, std::size_t count) {
    auto m = MvLib::makeRef<MvUi::OptionMenu>(nullptr, 0, 0u);
    const auto& names = Modulation::sourceDisplayNames();
    for (std::size_t i = 0; i < count; ++i) m->addEntry(names[first + i], 0);
    return m;
}

// Built at the first use and kept: menus built from them share the entries.
const SourceTemplates& sourceTemplates() {
    // The four ranges join without gaps: 0 to 20, 21 to 36, 37 to 164 and 165 to 292. Moving one
    // boundary means changing its neighbour and the submenu tags in SourceMenu as well.
    static const SourceTemplates t{templateOf(0, 21), templateOf(21, 16), templateOf(37, 128),
                                   templateOf(165, 128)};
    return t;
}

// Makes a new menu around the source's entries, so column length and numbering can be set without
// touching the template. With numbered set, counting starts at 0 with three digits.
MvLib::SharedRef<MvUi::OptionMenu> subMenuOf(const MvUi::OptionMenu& source, int columnLength,
                                             bool numbered) {
    auto m = MvLib::makeRef<MvUi::OptionMenu>(nullptr, 0, 0x400u);
    auto entries = source.entries;
    m->addItems(entries.data(), entries.data() + entries.size());
    m->columnLength = columnLength;
    if (numbered) m->digits = 3, m->first = 0;
    return m;
}
}  // namespace

SourceMenu::SourceMenu(MvUi::ControlListener* listener, int tag, int widthInChars, bool allowTempoSource)
    : MvUi::OptionMenu(listener, tag, widthInChars, 0x400) {
    const SourceTemplates& t = sourceTemplates();
    // A copy of the list, because the last slot may be replaced below and the template must keep
    // its own entry.
    auto entries = t.main->entries;
    if (!allowTempoSource) {
        const auto& last = entries.back();
        entries.back() = MvLib::makeRef<MvUi::MenuItem>(last->title, last->tag, MvUi::KeyCode{},
                                                        MvUi::MenuItem::kDisabled);
    }
    addItems(entries.data(), entries.data() + entries.size());
    struct Sub {
        const MvLib::SharedRef<MvUi::OptionMenu>& from;
        const char16_t* title;
        int tag;
        int column;
        bool numbered;
    };
    for (const Sub& s :
         {Sub{t.external, u"External Control", 21, 0, false}, Sub{t.midi, u"MIDI CC", 37, 32, true},
          Sub{t.automation, u"Automation", 165, 32, false}}) {
        auto sub = subMenuOf(*s.from, s.column, s.numbered);
        // The tag is the index of the submenu's first name in the display name list, so tag plus
        // position gives the source's index: position 5 under "MIDI CC" is 37 + 5 = 42.
        addSubMenu(sub.get(), s.title)->tag = s.tag;
    }
}

MvLib::SharedRef<SourceMenu> SourceMenu::create(MvUi::ControlListener* listener, int tag, int widthInChars,
                                                bool allowTempoSource) {
    return MvLib::makeRef<SourceMenu>(listener, tag, widthInChars, allowTempoSource);
}

// ---- Output menu ------------------------------------------------------------

OutputMenu::OutputMenu(Editor& editor, MvUi::ControlListener* listener, int tag, bool withChannelEntry)
    : MvUi::OptionMenu(listener, tag, 0x400), editor_(editor), withChannel_(withChannelEntry) {
    // The callback captures this and reads editor_, so the subscription is kept as a member and
    // the editor must outlive the menu.
    events_ = editor.listen([this](const Event& e) {
        if (e.kind == OutputsChangedKind) rebuild(editor_);
    });
    rebuild(editor);
}

MvLib::SharedRef<OutputMenu> OutputMenu::create(Editor& editor, MvUi::ControlListener* listener, int tag,
                                                bool withChannelEntry) {
    return MvLib::makeRef<OutputMenu>(editor, listener, tag, withChannelEntry);
}

// NoIndex has two meanings here: no current entry, or the "<ch>" entry, which carries that same
// tag.
int OutputMenu::currentOutput() const {
    const MvUi::MenuItem* e = getCurrentEntry();
    return e ? e->tag : OutputBus::NoIndex;
}

// Falls back to the entry one tag lower: if 5 is not listed but 4 is, 4 becomes current. If
// neither exists, the current entry stays as it was.
void OutputMenu::selectOutput(int tag) {
    if (MvUi::MenuItem* e = findEntryByTag(tag))
        setCurrentEntry(e);
    else if (MvUi::MenuItem* before = findEntryByTag(tag - 1))
        setCurrentEntry(before);
}

void OutputMenu::rebuild(Editor& editor) {
    // Must be read before the entries are removed and the current one cleared, or the choice would
    // be lost on each rebuild.
    const int remembered = currentOutput();
    removeAll();
    clearCurrent();
    if (withChannel_) addEntry(u"<ch>", OutputBus::NoIndex);
    for (const OutputBus& bus : editor.engine().outputs) {
        // Leaves out buses of two or more channels that start at an odd position from 8 up. A
        // stereo bus with first 9 is skipped, while one with first 8 or 7, or a mono bus with
        // first 9, is listed.
        if (bus.channels >= 2 && (bus.first & 1) && bus.first >= 8) continue;
        addEntry(bus.name, bus.index);
    }
    // After clearCurrent, so when neither the remembered tag nor the one below it is listed, the
    // menu ends up with no current entry.
    selectOutput(remembered);
    invalidate();
}

// ---- Menus that show a short form when closed --------------------------------

AbbrMenuBase::AbbrMenuBase(MvUi::ControlListener* listener, int tag, const char16_t* const* names,
                           std::size_t count, ShortName shortName)
    : MvUi::OptionMenu(listener, tag, 2, 0x400), shortName_(shortName) {
    addEntries(names, names + count);
}

// The open menu lists the full names; just the closed control uses shortName_. A negative value
// goes to the base drawing and never reaches shortName_.
void AbbrMenuBase::draw(MvUi::DrawContext& context) {
    setDirty(false);
    if (value < 0) {
        MvUi::OptionMenu::draw(context);
        return;
    }
    drawBackground(context, viewRect, 1);
    drawText(context, shortName_(getIntValue()), insetBy(viewRect, textInsets), textAlignment);
}

namespace KeyboardMapper {

NotePrioMenu::NotePrioMenu(MvUi::ControlListener* listener, int tag)
    : MvUi::OptionMenu(listener, tag, 1, 0x400) {
    for (const char16_t* t : {u"Last held", u"Lowest held", u"Highest held"}) addEntry(t, 0);
}

MvLib::SharedRef<NotePrioMenu> NotePrioMenu::create(MvUi::ControlListener* listener, int tag) {
    return MvLib::makeRef<NotePrioMenu>(listener, tag);
}

// The letters follow the order of the entries added in the constructor, so 1, "Lowest held", shows
// "<". A negative raw value shows "?" whatever getIntValue makes of it.
void NotePrioMenu::draw(MvUi::DrawContext& context) {
    static const char16_t* const letters[] = {u"L", u"<", u">"};
    const int v = getIntValue();
    drawText(context, v >= 0 && v < 3 && value >= 0 ? letters[v] : u"?", insetBy(viewRect, textInsets),
             textAlignment);
    setDirty(false);
}

RootOverrideMenu::RootOverrideMenu(MvUi::ControlListener* listener, int tag, SplitSource split)
    : MvUi::OptionMenu(listener, tag, 1, 0), split_(std::move(split)) {
    for (const char16_t* t : {u"Clear Override", u"Bake Override"}) addEntry(t, 0);
}

MvLib::SharedRef<RootOverrideMenu> RootOverrideMenu::create(MvUi::ControlListener* listener, int tag,
                                                            SplitSource split) {
    return MvLib::makeRef<RootOverrideMenu>(listener, tag, std::move(split));
}

// Asks the callback anew at each call, so the answer follows whichever split it returns at that
// moment. An empty callback or a null split counts as no override.
bool RootOverrideMenu::overrideActive() const {
    const Split* s = split_ ? split_() : nullptr;
    return s && s->hasOwnRoot();
}

void RootOverrideMenu::draw(MvUi::DrawContext& context) {
    if (overrideActive()) {
        drawBackground(context, viewRect, 1);
        // A bitmap with two or more frames can show the active state by itself; with a single
        // frame or no bitmap, the asterisk marks it.
        if (!background || background->getFrameCount() <= 1)
            drawText(context, u"*", insetBy(viewRect, textInsets), textAlignment);
    } else {
        drawBackground(context, viewRect, 0);
    }
    setDirty(false);
}

// Without an override there is nothing to clear or bake, so the press returns 1 and the base,
// which handles the menu, is not called.
int RootOverrideMenu::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    return overrideActive() ? MvUi::OptionMenu::onMouseDown(where, buttons) : 1;
}

}  // namespace KeyboardMapper

}  // namespace ZV::Ui
