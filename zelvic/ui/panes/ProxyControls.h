/*
 * The ProxyAware classes derive from toolkit controls and override draw, and the text edit setText
 * as well, because both run while the pane is lent to other rows. MIDIValueEdit adds a
 * registration for incoming notes to the sliding edit: taking the focus or opening the field asks
 * for it, losing the focus or being destroyed ends it, and receiveNote turns a note into an
 * ordinary edit reported to the listener. The menus all build on the toolkit's option menu.
 * AbbrMenu binds a name table and a short-name function at compile time, so its aliases need no
 * code of their own.
 */
#pragma once
// Controls of the shared control panes, which are drawn for many rows while
// they live in one: none shows another row's pressed state or open edit
// field. Also the value edits that learn a note or a velocity from the
// keyboard, and the option menus of the mapping panes.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "mvui/controls/Button.h"
#include "mvui/controls/ComboBox.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/TextEdit.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/MidiSelect.h"

namespace ZV {

// The interpolation and round-robin source names, full and short.
extern const std::array<const char16_t*, 6> InterpolationNames;
extern const std::array<const char16_t*, 4> RRSourceNames;
// The signature has to match AbbrMenuBase::ShortName, because this function and the next are
// template arguments of AbbrMenu.
const char16_t* InterpolationShortNameIdx(int value);
const char16_t* RRSourceShortName(int value);

}  // namespace ZV

namespace ZV::Ui {

// Whether the control is being drawn for a row other than its own.
bool drawnForAnotherRow(const MvUi::View& view);

class Separator : public MvUi::TextLabel {
  public:
    explicit Separator(std::u16string text) : MvUi::TextLabel(std::move(text), 0, 0) {}
    static MvLib::SharedRef<Separator> create(std::u16string text);
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
};

// Only draw is overridden, so clicks run through the toolkit's kick button unchanged.
class ProxyAwareKickButton : public MvUi::_Kick<MvUi::_BitmapButton> {
  public:
    ProxyAwareKickButton(MvUi::ControlListener* listener, int tag, MvUi::Brush* bitmap);
    static MvLib::SharedRef<ProxyAwareKickButton> create(MvUi::ControlListener* listener, int tag,
                                                         MvUi::Brush* bitmap);
    void draw(MvUi::DrawContext& context) override;
};

class ProxyAwareTextEdit : public MvUi::TextEdit {
  public:
    ProxyAwareTextEdit(MvUi::ControlListener* listener, int tag, std::u16string text, int widthInChars);
    static MvLib::SharedRef<ProxyAwareTextEdit> create(MvUi::ControlListener* listener, int tag,
                                                       std::u16string text, int widthInChars);
    void draw(MvUi::DrawContext& context) override;
    // Loading another row's item must not overwrite what is being typed.
    void setText(const std::u16string& t) override;
};

class ProxyAwareSlidingTextEdit : public MvUi::SlidingTextEdit {
  public:
    ProxyAwareSlidingTextEdit(MvUi::ControlListener* listener, int tag, std::u16string text,
                              int widthInChars);
    static MvLib::SharedRef<ProxyAwareSlidingTextEdit> create(MvUi::ControlListener* listener, int tag,
                                                              std::u16string text, int widthInChars);
    void draw(MvUi::DrawContext& context) override;
};

class ProxyAwareComboBox : public MvUi::ComboBox {
  public:
    ProxyAwareComboBox(MvUi::ListModel<MvUi::ComboBox>* model, MvUi::ControlListener* listener, int tag,
                       int widthInChars);
    void draw(MvUi::DrawContext& context) override;
};

// ---- MIDI learning ----------------------------------------------------------

// Learns a note number (Note 1) or a velocity (Note 0).
template <int Note>
class MIDIValueEdit : public ProxyAwareSlidingTextEdit, public MidiEditTarget {
  public:
    MIDIValueEdit(MvUi::ControlListener* listener, int tag, int widthInChars)
        : ProxyAwareSlidingTextEdit(listener, tag, u"", widthInChars) {}
    // Covers an edit destroyed while still registered; otherwise the MIDI side would keep a
    // pointer to a dead target. After looseFocus, registered is already null here.
    ~MIDIValueEdit() override { endMidiEdit(registered, this); }
    static MvLib::SharedRef<MIDIValueEdit> create(MvUi::ControlListener* listener, int tag,
                                                  int widthInChars) {
        return MvLib::makeRef<MIDIValueEdit>(listener, tag, widthInChars);
    }

    // No text editing on focus: a sliding edit opens its field on a double click.
    void takeFocus() override { registered = requestMidiEdit(*this, this, nativeEdit != nullptr); }
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override {
        // The base goes first because this very click may open the text field, and nativeEdit
        // tells so only afterwards. The request is then repeated with true, even if takeFocus has
        // already registered with false.
        const int r = ProxyAwareSlidingTextEdit::onMouseDown(where, buttons);
        if (nativeEdit) registered = requestMidiEdit(*this, this, true);
        return r;
    }
    void looseFocus() override {
        // Unregistering comes before the base call, so whatever closing the edit sets off finds it
        // no longer registered for notes.
        endMidiEdit(registered, this);
        registered = nullptr;
        ProxyAwareSlidingTextEdit::looseFocus();
    }
    // Plays the part of a user's edit: kEditing is set before beginEdit and cleared after endEdit,
    // so the listener sees the flag during all of its calls.
    void receiveNote(int key, int velocity) override {
        flags |= kEditing;
        if (listener) listener->beginEdit(this);
        const int v = Note ? key : velocity;
        // An unchanged value sends only beginEdit and endEdit. With Note 1 and a value of 60, key
        // 60 reports no change, while key 64 stores 64 and calls valueChanged. With Note 0 the
        // velocity is compared instead and the key is ignored.
        if (double(v) != value) {
            setValue(v);
            if (listener) listener->valueChanged(this);
        }
        if (listener) listener->endEdit(this);
        flags &= ~uint32_t(kEditing);
    }

    // What requestMidiEdit returned, handed back to endMidiEdit; null before the first request and
    // after the focus is lost.
    PluginUi* registered = nullptr;
};

// ---- Option menus -----------------------------------------------------------

class SourceMenu : public MvUi::OptionMenu {
  public:
    SourceMenu(MvUi::ControlListener* listener, int tag, int widthInChars, bool allowTempoSource);
    static MvLib::SharedRef<SourceMenu> create(MvUi::ControlListener* listener, int tag, int widthInChars,
                                               bool allowTempoSource);
    // No source maps to menu positions 21 to 23, so sources from 21 on move by three: 20 stays 20,
    // 21 becomes 24.
    static uint16_t sourceToMenuIndex(uint16_t source) { return source < 21 ? source : uint16_t(source + 3); }
    // Undoes sourceToMenuIndex: 24 gives 21 again. Positions 21 to 23 are not valid input, since
    // they would give 18 to 20, just as positions 18 to 20 do.
    static uint16_t menuToSourceIndex(uint16_t index) { return index < 21 ? index : uint16_t(index - 3); }
};

class OutputMenu : public MvUi::OptionMenu {
  public:
    OutputMenu(Editor& editor, MvUi::ControlListener* listener, int tag, bool withChannelEntry);
    static MvLib::SharedRef<OutputMenu> create(Editor& editor, MvUi::ControlListener* listener, int tag,
                                               bool withChannelEntry);
    void rebuild(Editor& editor);
    // 12 when no entry is current.
    int currentOutput() const;
    void selectOutput(int tag);

  private:
    // Held by reference, so the editor has to outlive the menu.
    Editor& editor_;
    bool withChannel_;
    // Declared last and so destroyed first, before the other members and the menu base.
    Notifier<const Event>::Subscription events_;
};

// Full names in the popup, a short name when closed.
class AbbrMenuBase : public MvUi::OptionMenu {
  public:
    using ShortName = const char16_t* (*)(int value);
    // Table and length come as plain arguments, so this class stays free of templates and its code
    // is shared by all AbbrMenu types.
    AbbrMenuBase(MvUi::ControlListener* listener, int tag, const char16_t* const* names, std::size_t count,
                 ShortName shortName);
    void draw(MvUi::DrawContext& context) override;

  private:
    ShortName shortName_;
};

// The table is bound by reference and its length is part of the array type, 6 or 4 for the two
// tables above, so their extern declarations are enough here. Each pair of table and function
// makes a separate type.
template <const auto& NameTable, auto ShortFn>
class AbbrMenu : public AbbrMenuBase {
  public:
    AbbrMenu(MvUi::ControlListener* listener, int tag)
        : AbbrMenuBase(listener, tag, NameTable.data(), NameTable.size(), ShortFn) {}
    static MvLib::SharedRef<AbbrMenu> create(MvUi::ControlListener* listener, int tag) {
        return MvLib::makeRef<AbbrMenu>(listener, tag);
    }
};

using InterpolationMenu = AbbrMenu<ZV::InterpolationNames, ZV::InterpolationShortNameIdx>;
using RRSourceMenu = AbbrMenu<ZV::RRSourceNames, ZV::RRSourceShortName>;

namespace KeyboardMapper {

class NotePrioMenu : public MvUi::OptionMenu {
  public:
    NotePrioMenu(MvUi::ControlListener* listener, int tag);
    static MvLib::SharedRef<NotePrioMenu> create(MvUi::ControlListener* listener, int tag);
    void draw(MvUi::DrawContext& context) override;
};

// The split is fetched through a callable instead of being stored, because the pane moves from row
// to row while this menu lives on. The callable returns a pointer, so a row without a split can be
// expressed as null.
class RootOverrideMenu : public MvUi::OptionMenu {
  public:
    using SplitSource = std::function<const Split*()>;
    // split: the split of the pane's current row.
    RootOverrideMenu(MvUi::ControlListener* listener, int tag, SplitSource split);
    static MvLib::SharedRef<RootOverrideMenu> create(MvUi::ControlListener* listener, int tag,
                                                     SplitSource split);
    bool overrideActive() const;
    void draw(MvUi::DrawContext& context) override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;

  private:
    SplitSource split_;
};

}  // namespace KeyboardMapper

}  // namespace ZV::Ui
