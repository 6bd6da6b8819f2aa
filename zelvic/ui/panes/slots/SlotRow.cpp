/*
 * Shows one program slot as a row and writes its edits back. update() loads the controls from the
 * slot, valueChanged() stores a control's value, and onIdle() follows changes made elsewhere
 * without disturbing a control that is being edited. A control's tag holds the row's own id in its
 * low 16 bits and the bound host parameter index plus one above them, so the id must be masked out
 * before it is compared. Most slot values are read and written with relaxed atomics. The tuning
 * and sends panel leaves the view tree while folded but stays alive and loaded.
 */
#include "zelvic/ui/panes/slots/SlotRow.h"

#include <cmath>

#include "mvlib/Path.h"
#include "mvlib/Relaxed.h"
#include "mvplug/Startup.h"
#include "mvplug/params/ParamAdapters.h"
#include "mvui/controls/Button.h"
#include "mvui/draw/Brush.h"
#include "mvui/skin/Skin.h"
#include "mvui/skin/SkinStyle.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/SlotParameter.h"
#include "zelvic/ui/DropLoading.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;
using Lock = MvPlug::AudioPlugin::Lock;

MvUi::TextLabel* label(MvUi::ViewContainer* parent, const char16_t* text, uint32_t flags = 0) {
    return adopt(parent, new MvUi::TextLabel(text, 0, flags));
}

MvUi::GridBagLayout* grid(int columns, int rows) {
    return new MvUi::GridBagLayout(columns, rows, Point(5, 5));
}

// Packs a host parameter index and a control id into one tag. Index 4 with id 7 gives 5 << 16 | 7,
// or 0x50007; the unbound index -1 gives a high half of 0, so the tag is the plain id. The id must
// fit in 16 bits, and index 65535 would wrap to look unbound.
std::int32_t withAutomation(std::int32_t automation, int tag) {
    return std::int32_t((std::uint32_t(automation + 1) & 0xFFFFu) << 16 | std::uint32_t(tag));
}

// Zero, which means unlimited, is shown as "-". Negative values count as zero and fractions are
// cut off, so 0.6 shows "-" too.
bool polyphonyToText(double v, std::u16string& text) {
    const auto n = std::uint32_t(v < 0 ? 0 : v);
    if (n == 0) {
        text.assign(1, u'-');
        return true;
    }
    return intToText(double(n), text);
}

// The reverse of polyphonyToText(). "-" and "unlimited" are tested before the number parser sees
// the text, with leading blanks and tabs skipped but trailing ones not. "12" gives 12, "300" gives
// 256, and "-5" wraps to 4294967291 and so gives 256 as well. Text that is no number returns false
// and leaves the value alone.
bool textToPolyphony(const std::u16string& text, double& v) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    const std::u16string rest = text.substr(i);
    if (rest == u"-" || rest == u"unlimited") {
        v = 0;
        return true;
    }
    double n = 0;
    if (!textToInt(text, n)) return false;
    // Read as unsigned: a negative number is a very large one.
    const auto u = std::uint32_t(std::int32_t(n));
    v = u >= 256 ? 256.0 : double(u);
    return true;
}

// Numbers out of range are pulled to the nearest limit rather than refused: "200" becomes 127. The
// limits equal those given to the control when it is built.
bool textToTranspose(const std::u16string& text, double& v) {
    if (!textToInt(text, v)) return false;
    v = std::clamp(v, -127.0, 127.0);
    return true;
}

bool textToDetune(const std::u16string& text, double& v) {
    if (!textToInt(text, v)) return false;
    v = std::clamp(v, -50.0, 50.0);
    return true;
}

// Cuts towards zero, then limits to what a signed byte holds: -3.7 gives -3 and 200 gives 127. The
// limit must come before the cast, since converting a floating value that does not fit the integer
// type is undefined.
signed char toByte(double v) {
    return static_cast<signed char>(std::clamp(std::trunc(v), -128.0, 127.0));
}

const char16_t* const kInterpolationTip =
    u"Sample interpolation. Sets the pitch transpose algorithm.\n - Default - Use parent setting (immediate "
    u"sound item parent or globals)\n - Draft\t- Linear interpolation - lowest CPU usage, but least "
    u"quality.\n"
    u" - Hermite - Hermite interpolation - good compromise between CPU and quality.\n - Sinc 32 - 32 step "
    u"sinc "
    u"interpolation - somewhat high CPU usage.\n - Sinc 64 - 64 step sinc interpolation - not suitable for "
    u"live usage.\n - Sinc 128- 128 step sinc interpolation - not suitable for live usage.";
const char16_t* const kVelocityTip =
    u"Velocity curve - how incoming MIDI key velocity maps to note volume - Default - Use parent setting "
    u"(immediate sound item parent or globals)\n - Linear  - Identical mapping.\n - Exp1, Exp2, Exp3 - "
    u"Progressivly steeper exponential mapping.\n - Log1, Log2, Log3 - Progressivly steeper logarithmic "
    u"mapping.";

// Each send owns three ids in a row: destination, level, pre-fader. The first send has 15 to 17,
// the second 18 to 20, the third 21 to 23. The numbers in these three tests must move together
// with the kSend constants of the row.
bool isSendLevel(int tag) {
    return tag == 16 || tag == 19 || tag == 22;
}
bool isSendDestination(int tag) {
    return tag == 15 || tag == 18 || tag == 21;
}
bool isSendPreFader(int tag) {
    return tag == 17 || tag == 20 || tag == 23;
}

}  // namespace

// The two steps of binding a control to a host parameter, held in one static object that is
// returned by reference, so a replaced hook holds for all rows. The chooser answers -2 when the
// menu ends without a choice; that differs from -1, the index of an unbound control, which
// automate() passes on like any other index.
RowAutomation& rowAutomation() {
    static RowAutomation a{
        [](PluginUi& ui, MvUi::Control& control, const Point& where) {
            // The tag's high half is the bound index + 1.
            std::int32_t index = std::int32_t(std::uint32_t(control.tag) >> 16) - 1;
            // The point arrives in the coordinates of the control's parent and the menu wants
            // those of the frame.
            Point p = where;
            if (control.getParent()) control.getParent()->localToFrame(p, where);
            return ui.showAutomateMenu(p, &control, index) ? int(index) : -2;
        },
        [](PluginUi& ui, ProgramSlot&, const MvPlug::AudioPlugin::ParameterRef& parameter,
           std::int32_t& automation,
           int hostIndex) { ui.attachAutomation(automation, hostIndex, parameter.get()); },
    };
    return a;
}

// ---- Construction -----------------------------------------------------------------

SlotEditor::SlotView::SlotView(Editor& editor, ProgramSlot* slot)
    : Controls(dynamic_cast<PluginUi*>(&editor), kTagCount),
      ItemView<ProgramSlot>(editor, slot),
      ui_(dynamic_cast<PluginUi*>(&editor)) {
    // Main panel: icon, program choice and buttons, level, pan, mute, solo.
    auto* mainLayout = grid(9, 2);
    // Cells fill in the order in which the children are added. The first row is icon, rocker, a
    // combo box five columns wide, load and save, nine columns in all. In the second the icon
    // reaches down into column 0, the menu takes two columns, and the two labels, two sliders,
    // mute and solo take the other six. Adding a child or changing the order means redoing these
    // extents.
    mainLayout->setExtent(0, 0, 1, 2);
    mainLayout->setExtent(2, 0, 5, 1);
    mainLayout->setExtent(1, 1, 2, 1);
    auto* main = adopt(this, new MvUi::ViewPane(mainLayout, 1));
    main->setStyleType("volume-panel");
    icon_ = adopt(main, new IconView(*this));
    auto* rocker = Controls::add(adopt(main, new MvUi::RockerSwitch(this, kProgramSwitch, 2)));
    rocker->setId("program-switch");
    rocker->setTooltip(u"Assigned Program");
    // The row is both the listener of the box and the source of its items, which are fetched
    // through numItems() and getItemText() instead of being copied in.
    combo_ = Controls::add(adopt(main, new ProxyAwareComboBox(this, this, kProgram, 12)));
    combo_->setId("program-combo");
    combo_->setTooltip(u"Assigned Program");
    // A program's name also becomes its file name, so characters that a file name cannot hold are
    // refused while typing.
    combo_->charFilter = [](char16_t c) { return MvLib::FS::isValidNameChar(c); };
    // The shell's buttons: their tags are the shell's, so they stay out of the table.
    load_ = adopt(main, new MvUi::KickButton(ui_, kTagLoadProgram));
    load_->setId("program-load");
    load_->setTooltip(u"Load program\n(Shift-click to create new)");
    save_ = adopt(main, new MvUi::KickButton(ui_, kTagSaveProgram));
    save_->setId("program-save");
    save_->setTooltip(u"Save program\n(Shift-click to Save As...)");
    // Each row has its own menu view, but the listener is the shared one of the program menus, so
    // a choice here does not pass through valueChanged().
    auto menu = makeProgramMenu();
    menu->setId("program-menu");
    menu->setTooltip(u"Program slot edit menu");
    main->addView(menu.get());
    label(main, u"Vol", 2);
    auto* volume = Controls::add(adopt(main, new MvUi::NumericAnimSlider(this, kVolume)));
    volume->setId("program-volume");
    volume->setTooltip(u"Program slot volume");
    setRange(*volume, 0.0, 1.0, 0.0);
    label(main, u"Pan", 2);
    auto* pan = Controls::add(adopt(main, new MvUi::NumericAnimSlider(this, kPan)));
    pan->setId("program-pan");
    pan->setTooltip(u"Program slot pan");
    setRange(*pan, -1.0, 1.0, 0.0);
    auto* mute = Controls::add(adopt(main, new MvUi::ToggleButton(this, kMute)));
    mute->setId("program-mute");
    mute->setTooltip(u"Mute");
    auto* solo = Controls::add(adopt(main, new MvUi::ToggleButton(this, kSolo)));
    solo->setId("program-solo");
    solo->setTooltip(u"Solo");

    // Control panel: lamp, name, channel, output.
    auto* controls = adopt(this, new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 3));
    controls->setStyleType("control-panel");
    auto* lamp = Controls::add(adopt(controls, new MvUi::MovieBitmap(this, kLamp)));
    lamp->setId("slot-active");
    lamp->setTooltip(u"MIDI activity indicator");
    // The row can be built without a slot; the name then starts empty.
    auto* name =
        Controls::add(adopt(controls, new MvUi::TextEdit(this, kName, slot ? slot->name : u"", 6, 0)));
    name->setId("slot-name");
    adopt(controls, new Separator(u"|"));
    label(controls, u"Midi");
    auto* channel = Controls::add(adopt(controls, new MvUi::OptionMenu(this, kChannel, 3, 1024)));
    channel->setId("slot-midi-channel");
    channel->setTooltip(
        u"MIDI channel - the assigned program will play when\nnotes are triggered on the assigned channel");
    // The text counts from 1 and the stored channel from 0: "10" stands for channel value 9. Omni
    // follows as 16, so an entry's position equals the value the slot holds, and update() can set
    // the menu straight from it.
    for (int c = 1; c <= 16; ++c) {
        std::u16string t;
        intToText(c, t);
        channel->addEntry(t, c - 1);
    }
    channel->addEntry(u"Omni", 16);
    label(controls, u"Out");
    output_ = Controls::add(adopt(controls, new OutputMenu(editor, this, kOutput, false)));
    output_->setId("slot-output");
    output_->setTooltip(
        u"Output - unless overridden by group settings\ntriggered voices will play on this output");

    // Expanded panel: tuning, polyphony, curve, then one line per send.
    // Kept out of the row while folded: the row's layout measures every child.
    expandedRef_ = MvLib::SharedRef<MvUi::ViewPane>::adopt(
        new MvUi::ViewPane(MvUi::StackLayout::create(9, Point(5, 5), 5), 3));
    // The counted reference keeps the panel and its controls alive while they are out of the tree,
    // so update() can go on filling them through the control table when the row is folded.
    expanded_ = expandedRef_.get();
    expanded_->setId("slot-expanded-panel");
    // The row's background shows through.
    expanded_->setTransparent(true);
    expanded_->setVisible(false);
    auto* tuningLayout = grid(6, 2);
    // Six children fill the first row. In the second, the velocity curve menu comes fourth and
    // takes two columns.
    tuningLayout->setExtent(3, 1, 2, 1);
    auto* tuning = adopt(expanded_, new MvUi::ViewPane(tuningLayout, 1));
    tuning->setStyleType("control-panel");
    // Makes a number field in the tuning panel and enters it in the control table, where
    // setValue() and control() look for it.
    auto intEdit = [&](int tag, const char* id, const char16_t* tip) {
        auto* edit = Controls::add(adopt(tuning, new ProxyAwareSlidingTextEdit(this, tag, u"", 4)));
        edit->setId(id);
        edit->setTooltip(tip);
        return static_cast<MvUi::SlidingTextEdit*>(edit);
    };
    label(tuning, u"Transpose");
    MvUi::SlidingTextEdit* transpose =
        intEdit(kTranspose, "slot-transpose",
                u"Transposes the slots program by this amount.\nUnlike the group key shift parameter, this "
                u"setting will "
                u"actually tranpose the incoming MIDI notes, effectively moving the valid keyboard range.");
    // The range matches the clamp in textToTranspose() and fits the signed byte that
    // valueChanged() stores.
    setupIntEdit(transpose, -127, 127, 0);
    transpose->valueFormatter = intToText;
    transpose->valueParser = textToTranspose;
    label(tuning, u"Detune");
    MvUi::SlidingTextEdit* detune = intEdit(kDetune, "slot-detune", u"Detune the slots program");
    setupIntEdit(detune, -50, 50, 0);
    detune->valueFormatter = intToText;
    detune->valueParser = textToDetune;
    label(tuning, u"Int");
    auto* interpolation = Controls::add(adopt(tuning, new InterpolationMenu(this, kInterpolation)));
    interpolation->setId("slot-interpolation");
    interpolation->setTooltip(kInterpolationTip);
    label(tuning, u"Poly Limit");
    MvUi::SlidingTextEdit* poly =
        intEdit(kPolyphony, "slot-poly-limit",
                u"Polyphony limit\nMax number of simultaneous voices generated by the "
                u"assigned program.\n(0 == unlimited)");
    // The limit of 256 does not fit in a byte, so this field is set up with the 32-bit helper,
    // unlike the two above.
    setupInt32Edit(poly, 0, 256, 0);
    poly->valueFormatter = polyphonyToText;
    poly->valueParser = textToPolyphony;
    label(tuning, u"Vel. Curve");
    auto* curve = Controls::add(adopt(tuning, new MvUi::OptionMenu(this, kVelocityCurve, 4, 1024)));
    curve->setId("slot-velocity-curve");
    curve->setTooltip(kVelocityTip);
    static const char16_t* const curves[] = {u"Default", u"Linear", u"Exp1", u"Exp2",
                                             u"Exp3",    u"Log1",   u"Log2", u"Log3"};
    // The position is the stored curve number, 0 to 7, the same range valueChanged() clamps to. A
    // new curve must be added in both places.
    for (int i = 0; i < 8; ++i) curve->addEntry(curves[i], i);

    auto* sends = adopt(expanded_, new MvUi::ViewPane(grid(5, 3), 1));
    sends->setStyleType("volume-panel");
    // Five children for each send fill one row of the grid. The ids step by three, so the last
    // destination menu has kSendDestination + 6.
    for (int i = 0; i < 3; ++i) {
        auto* pre = Controls::add(adopt(sends, new MvUi::ToggleButton(this, kSendPreFader + 3 * i)));
        pre->setId("send-prefader");
        pre->setTooltip(u"Pre-fader send");
        label(sends, u"Destination");
        sendMenus_[std::size_t(i)] =
            Controls::add(adopt(sends, new SendMenu(editor, this, kSendDestination + 3 * i)));
        sendMenus_[std::size_t(i)]->setId("send-destination");
        sendMenus_[std::size_t(i)]->setTooltip(u"Send destination - FX bus or output");
        label(sends, u"Level");
        auto* level = Controls::add(adopt(sends, new MvUi::NumericAnimSlider(this, kSendLevel + 3 * i)));
        level->setId("send-level");
        level->setTooltip(u"Send level");
        setRange(*level, 0.0, 1.0, 0.0);
    }

    // The editor need not be a PluginUi; ui_ is then null, and the settings, host automation and
    // skin are passed over throughout the row.
    if (ui_) combo_->digits = ui_->engine().settings().showProgramNumbers ? 3 : 0;
    events_ = editor.listen([this](const Event& e) { onEditorEvent(e); });
    // Comes after all controls are made, since it uses the output and send menus without testing
    // them for null.
    update();
    if (item) setWantsIdle(true);
}

SlotEditor::SlotView::~SlotView() {
    // The subscription's callback uses this row, so it ends before the members it would reach are
    // destroyed.
    events_ = {};
}

// ---- Loading the controls ---------------------------------------------------------

void SlotEditor::SlotView::update() {
    // Without a real slot the controls are switched off and keep the values they had.
    if (!isRealSlot()) {
        Controls::setEnabled(false);
        return;
    }
    Controls::setEnabled(true);
    MvPlug::CurrentPlugin::Scope current(&editor.engine());
    ProgramSlot& s = slot();
    // Remembers which program the row displays. onIdle() compares it with the slot's own to notice
    // a change that came without an editor event.
    shown_ = s.program();
    const auto& programs = editor.engine().programs();
    // Stays -1 when the slot's program is not in the engine's list, and the box then shows no
    // selection.
    int index = -1;
    for (std::size_t i = 0; i < programs.size(); ++i)
        if (programs[i].get() == shown_.get()) index = int(i);
    if (index < 0)
        combo_->selectNone();
    else
        combo_->setSelectedIndex(index);
    setValue(kChannel, MvLib::relaxedLoad(s.channel));
    output_->selectOutput(MvLib::relaxedLoad(s.output));
    const std::pair<int, std::int32_t> bound[] = {{kVolume, s.amp.automation},
                                                  {kPan, s.pan.automation},
                                                  {kTranspose, s.transpose.automation},
                                                  {kDetune, s.detune.automation}};
    setValue(kVolume, MvLib::relaxedLoad(s.amp.value));
    setValue(kPan, MvLib::relaxedLoad(s.pan.value));
    setValue(kTranspose, MvLib::relaxedLoad(s.transpose.value));
    setValue(kDetune, MvLib::relaxedLoad(s.detune.value));
    // The new tag carries the current binding, so that host calls made from the control reach the
    // right parameter. The control table goes by the plain id, so control(kVolume) still finds the
    // slider after its tag has changed.
    for (auto [tag, automation] : bound)
        if (MvUi::Control* c = control(tag)) c->tag = withAutomation(automation, tag);
    // Read once, so that the mute and solo buttons show the same moment.
    const std::uint8_t bits = MvLib::relaxedLoad(s.soloBits);
    setValue(kMute, (bits & MvPlug::Soloable::MuteMask) != 0);
    setValue(kSolo, (bits & MvPlug::Soloable::Solo) != 0);
    setValue(kInterpolation, MvLib::relaxedLoad(s.interpolation));
    setValue(kVelocityCurve, MvLib::relaxedLoad(s.velocityCurve));
    setValue(kPolyphony, MvLib::relaxedLoad(s.polyphony));
    if (auto* name = dynamic_cast<MvUi::TextEdit*>(control(kName))) name->setText(s.name);
    for (std::size_t i = 0; i < s.sends.size(); ++i) {
        const SlotSend& send = s.sends[i];
        const int base = int(3 * i);
        // The destination is stored as an unsigned byte but means a signed number: 255 is read
        // back as -1.
        sendMenus_[i]->select(int(std::int8_t(MvLib::relaxedLoad(send.dest))));
        setValue(kSendLevel + base, MvLib::relaxedLoad(send.level.value));
        if (MvUi::Control* c = control(kSendLevel + base))
            c->tag = withAutomation(send.automation, kSendLevel + base);
        setValue(kSendPreFader + base, MvLib::relaxedLoad(send.preFader));
    }
    // The slot may have changed its program, and the picture is the program's.
    if (icon_) icon_->invalidate();
}

// ---- The program list ---------------------------------------------------------------

int SlotEditor::SlotView::programCount() const {
    return int(editor.engine().programs().size());
}

const std::u16string& SlotEditor::SlotView::programName(int index) const {
    const auto& programs = editor.engine().programs();
    if (index < 0 || std::size_t(index) >= programs.size()) return Program::none().name;
    return programs[std::size_t(index)]->name;
}

int SlotEditor::SlotView::numItems(MvUi::ComboBox&) {
    return programCount();
}

const std::u16string& SlotEditor::SlotView::getItemText(int index, MvUi::ComboBox&) {
    return programName(index);
}

void SlotEditor::SlotView::setItemText(int index, const std::u16string& text, MvUi::ComboBox&) {
    renameProgram(index, text);
}

void SlotEditor::SlotView::renameProgram(int index, const std::u16string& text) {
    auto& programs = editor.engine().programs();
    Program* p = index >= 0 && std::size_t(index) < programs.size() ? programs[std::size_t(index)].get()
                                                                    : &Program::none();
    // All refusals come before the change scope is opened, so a rename that does nothing leaves no
    // change behind.
    if (p == &Program::none() || text == p->name) return;
    // The name becomes a file name: these would name the folder or none.
    if (text.empty() || text == u"." || text == u"..") return;
    Editor::ChangeScope scope(editor, Edit::ProgramContents);
    // The name is made unique among all programs, and the path is derived after that, because it
    // follows the final name and not the typed one.
    p->name = makeUniqueName(text, programs.begin(), programs.end());
    p->syncPathToName();
}

// ---- Edits --------------------------------------------------------------------------

void SlotEditor::SlotView::valueChanged(MvUi::Control* c) {
    if (!c || !isRealSlot()) return;
    MvPlug::CurrentPlugin::Scope current(&editor.engine());
    ProgramSlot& s = slot();
    // The high half may hold a host binding, so the cases below work on the id alone. The full tag
    // stays in the control for the host call at the end.
    const int tag = int(std::uint32_t(c->tag) & 0xFFFFu);
    const double v = c->getValue();
    // Whole-number division finds the send from any of its three ids: 18, 19 and 20 less 15 give
    // 3, 4 and 5, and each divided by 3 gives 1, the second send.
    auto sendOf = [&](int t) -> SlotSend& { return s.sends[std::size_t((t - kSendDestination) / 3)]; };
    switch (tag) {
        case kMute: {
            // Mute and solo go through the editor as actions instead of being stored here. The
            // solo action gets the whole slot list along with the slot.
            UiActionRef a = UiActionRef::adopt(new MuteAction<ProgramSlot>(s, v != 0));
            editor.perform(a.get());
            break;
        }
        case kSolo: {
            auto& list = ItemTraits<ProgramSlot>::container(editor);
            UiActionRef a = UiActionRef::adopt(new SoloAction<Performance::Slots>(v != 0, s, list));
            editor.perform(a.get());
            break;
        }
        case kName:
            if (auto* edit = dynamic_cast<MvUi::TextEdit*>(c)) s.name = edit->getText();
            break;
        case kProgram:
            // The slot is not written here; the choice goes through the editor's program
            // selection. When select() answers false, the listeners are notified all the same.
            if (!editor.programs.select(int(v), true)) editor.programs.notify();
            break;
        case kProgramSwitch: {
            // The switch reports a step relative to the current program, and 0 does nothing. With
            // no programs the count starts from 0; whether the resulting index exists is left to
            // select().
            const int step = int(v);
            const int currentIndex = editor.programs.empty() ? 0 : int(editor.programs.current);
            if (step != 0) editor.programs.select(currentIndex + step, true);
            break;
        }
        case kChannel:
            // 0 to 15 are the single channels and 16 is Omni.
            MvLib::relaxedStore(s.channel, std::uint8_t(std::clamp(int(v), 0, 16)));
            break;
        case kOutput:
            MvLib::relaxedStore(s.output, std::uint8_t(output_->currentOutput()));
            break;
        case kVolume:
            MvLib::relaxedStore(s.amp.value, float(v));
            break;
        case kPan:
            MvLib::relaxedStore(s.pan.value, float(v));
            break;
        case kTranspose:
            MvLib::relaxedStore(s.transpose.value, toByte(v));
            break;
        case kDetune:
            MvLib::relaxedStore(s.detune.value, toByte(v));
            break;
        case kInterpolation:
            MvLib::relaxedStore(s.interpolation, std::int8_t(toByte(v)));
            break;
        case kVelocityCurve:
            MvLib::relaxedStore(s.velocityCurve, std::uint8_t(std::clamp(int(v), 0, 7)));
            break;
        case kPolyphony:
            // Stored as read: the slot holds 32 bits, so 256 stays 256.
            MvLib::relaxedStore(s.polyphony, std::uint32_t(v < 0 ? 0 : v));
            break;
        default:
            if (isSendDestination(tag)) {
                MvLib::relaxedStore(
                    sendOf(tag).dest,
                    std::uint8_t(sendMenus_[std::size_t((tag - kSendDestination) / 3)]->value()));
            } else if (isSendLevel(tag)) {
                SlotSend& send = sendOf(tag);
                MvLib::relaxedStore(send.level.value, float(v));
                // A hand on the level ends its host binding.
                send.automation = -1;
                // Strips the old binding from the tag as well; otherwise the host call below would
                // still name the parameter just released. A tag of 0x50010 becomes 16.
                c->tag = tag;
            } else if (isSendPreFader(tag)) {
                MvLib::relaxedStore(sendOf(tag).preFader, v != 0);
            }
            break;
    }
    // Only the row's own tags reach here; the shell's page tags share numbers.
    if (ui_) ui_->automateParameter(c->tag);
}

void SlotEditor::SlotView::beginEdit(MvUi::Control* c) {
    if (!c) return;
    // The host's edit opens before the editor's, and endEdit() closes them in reverse, so the two
    // nest.
    if (ui_) ui_->beginParameterEdit(c->tag);
    const int tag = int(std::uint32_t(c->tag) & 0xFFFFu);
    // Ids up to kSolo open an edit of unspecified kind and the later ones an edit of the slot's
    // contents, so the choice rests on the order of the id constants.
    editor.beginEdit(tag <= kSolo ? Edit::Unspecified : Edit::SlotContents);
}

void SlotEditor::SlotView::endEdit(MvUi::Control* c) {
    if (!c) return;
    editor.endEdit();
    if (ui_) ui_->endParameterEdit(c->tag);
}

// ---- Idle and events -----------------------------------------------------------------

void SlotEditor::SlotView::onIdle() {
    if (!item) return;
    ChannelState state;
    // A channel beyond the last display record uses the last one, which keeps the index in range.
    const int channel = std::min<int>(MvLib::relaxedLoad(item->channel), DisplayRecords::ChannelRecords - 1);
    bool held = false;
    // If the record cannot be read, held stays false and the lamp goes out. The held keys are
    // spread over two words, and one bit in either lights it.
    if (editor.engine().displayRecords().readChannel(channel, state))
        held = state.heldKeys[0] | state.heldKeys[1];
    // Touched only on a change, so an idle pass with the same keys held causes no redraw.
    if (MvUi::Control* lamp = control(kLamp); lamp && lamp->getValue() != (held ? 1.0 : 0.0)) {
        lamp->setValue(held ? 1.0 : 0.0);
        lamp->invalidate();
    }
    if (!isRealSlot()) return;
    // A MIDI program change on the audio thread: shown from this idle on.
    if (slot().program() != shown_.get() && !combo_->isEditing()) update();
    MvPlug::CurrentPlugin::Scope current(&editor.engine());
    ProgramSlot& s = slot();
    // Host automation can move these values between passes, so they are polled. A control that is
    // being edited is skipped, or the pass would pull it from under the user.
    setValueUnlessEditing(kVolume, MvLib::relaxedLoad(s.amp.value));
    setValueUnlessEditing(kPan, MvLib::relaxedLoad(s.pan.value));
    setValueUnlessEditing(kTranspose, MvLib::relaxedLoad(s.transpose.value));
    setValueUnlessEditing(kDetune, MvLib::relaxedLoad(s.detune.value));
    for (std::size_t i = 0; i < s.sends.size(); ++i) {
        const int base = int(3 * i);
        if (!sendMenus_[i]->isEditing())
            sendMenus_[i]->select(int(std::int8_t(MvLib::relaxedLoad(s.sends[i].dest))));
        setValueUnlessEditing(kSendLevel + base, MvLib::relaxedLoad(s.sends[i].level.value));
        setValueUnlessEditing(kSendPreFader + base, MvLib::relaxedLoad(s.sends[i].preFader) ? 1.0 : 0.0);
    }
}

void SlotEditor::SlotView::onEditorEvent(const Event& e) {
    switch (e.kind) {
        case std::uint8_t(Edit::ProgramList):
        case std::uint8_t(Edit::SlotContents):
        case std::uint8_t(Edit::SlotMuteSolo):
        case OutputsChangedKind:
            update();
            break;
        case std::uint8_t(Edit::ProgramContents):
            // A program's contents include its name and icon, so the row is also redrawn as a
            // whole.
            update();
            invalidate();
            break;
        case SettingChangedKind:
            if (e.flag == 34 && ui_) {
                combo_->digits = ui_->engine().settings().showProgramNumbers ? 3 : 0;
                invalidate();
            }
            break;
        default:
            break;
    }
}

// ---- Mouse --------------------------------------------------------------------------

bool SlotEditor::SlotView::isExpanded() const {
    // Being in the tree is not enough: the panel must also be visible and have been given a
    // height.
    return expanded_->getParent() == this && expanded_->isVisible() && expanded_->viewRect.getHeight() > 0;
}

// Folding takes the panel out of the tree instead of only hiding it, since the row's layout counts
// each child. The skin is applied on the way in, because one applied to the row while the panel
// was out did not reach it. The row's own size is recomputed, but the parent is not told.
void SlotEditor::SlotView::setExpanded(bool on) {
    const bool shown = expanded_->getParent() == this;
    expanded_->setVisible(on);
    if (on && !shown) {
        addView(expanded_);
        applyEditorSkin(editor, expanded_);
    } else if (!on && shown) {
        removeView(expanded_);
    }
    recomputeSize(false);
}

void SlotEditor::SlotView::toggleExpanded() {
    setExpanded(!isExpanded());
    // setExpanded() changes only the row itself; this message asks the pane to lay out the rows
    // again.
    notify(this, MvUi::kMsgRecomputeSize);
}

// The fold handle in the lower right corner, in the same coordinates as viewRect and the mouse
// points. It is 50 by 10 without a skin. A picture 20 or more high counts as two frames one above
// the other, so one of 24 gives a handle 12 high.
Rect SlotEditor::SlotView::handleRect() const {
    Point size(50, 10);
    if (handle_) size = handle_->getSize();
    // A strip of two frames: one frame's height.
    if (handle_ && size.y >= 2 * 10) size.y /= 2;
    return Rect(viewRect.right - size.x, viewRect.bottom - size.y, viewRect.right, viewRect.bottom);
}

void SlotEditor::SlotView::updateHandleHover(const Point& where) {
    const bool on = handleRect().pointInside(where);
    // Mouse moves come often; the row is redrawn only when the pointer enters or leaves the
    // handle.
    if (on == handleHover_) return;
    handleHover_ = on;
    invalidate();
}

int SlotEditor::SlotView::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    // The base runs first, so a click on the handle still gets the item view's normal treatment
    // before the row folds or opens.
    const int r = ItemView::onMouseDown(where, buttons);
    const auto b = buttons & MvUi::kButtonsMask;
    if (b == MvUi::kLButton && handleRect().pointInside(where)) {
        toggleExpanded();
        return 2;
    }
    if (b == MvUi::kRButton && isRealSlot()) {
        // Compared by address below with the seven controls that can be bound: volume, pan,
        // transpose, detune and the three send levels.
        MvUi::View* v = getViewAt(where);
        // Only the row's own controls: the load and save buttons share tags 8 and 9.
        for (int tag : {int(kVolume), int(kPan), int(kTranspose), int(kDetune), 16, 19, 22})
            if (MvUi::Control* c = control(tag); c && c == v) {
                automate(*c, where);
                // Handled without capture: the pane's own menu stays shut.
                return MvUi::kMouseHandled;
            }
    }
    return r;
}

// Lets the user bind one control to a host parameter. It must be called for one of the seven
// bindable controls, since the last case of the switch takes any other id for a send level.
void SlotEditor::SlotView::automate(MvUi::Control& c, const Point& where) {
    if (!ui_) return;
    auto& hooks = rowAutomation();
    if (!hooks.chooseParameter || !hooks.attach) return;
    // The point comes in the row's mouse coordinates and the chooser expects those of the
    // control's parent, which may be nested deeper, so it travels by way of the frame.
    Point local = where;
    if (c.getParent()) {
        Point f;
        localToFrame(f, where);
        c.getParent()->frameToLocal(local, f);
    }
    const int index = hooks.chooseParameter(*ui_, c, local);
    // -2 ends here without a change, while -1 goes on to the attach hook.
    if (index < -1) return;
    ProgramSlot& s = slot();
    const int tag = int(std::uint32_t(c.tag) & 0xFFFFu);
    MvPlug::AudioPlugin::ParameterRef p;
    std::int32_t* automation = nullptr;
    // Each case pairs the parameter object with the place in the slot where its host index is
    // kept, so that one call can attach any of them.
    switch (tag) {
        case kVolume:
            p = slotParameter<SlotLevelParam>(s, s.amp, SlotVolumeSuffix), automation = &s.amp.automation;
            break;
        case kPan:
            p = slotParameter<SlotPanParam>(s, s.pan, SlotPanSuffix), automation = &s.pan.automation;
            break;
        case kTranspose:
            p = slotParameter<SlotTransposeParam>(s, s.transpose, SlotTransposeSuffix),
            automation = &s.transpose.automation;
            break;
        case kDetune:
            p = slotParameter<SlotDetuneParam>(s, s.detune, SlotDetuneSuffix),
            automation = &s.detune.automation;
            break;
        default: {
            // Counted from the first level id: 22 less 16, divided by 3, gives 2, the third send.
            const std::size_t i = std::size_t((tag - kSendLevel) / 3);
            p = slotParameter(s, s.sends[i].level, SlotSendSuffixes[i]);
            automation = &s.sends[i].automation;
            break;
        }
    }
    hooks.attach(*ui_, s, p, *automation, index);
    // Puts the index the hook has stored into the control's tag; without it the host calls would
    // go on using the old one.
    update();
}

int SlotEditor::SlotView::onMouseMoved(const Point& where, const MvUi::ButtonState& buttons) {
    updateHandleHover(where);
    return ItemView::onMouseMoved(where, buttons);
}

int SlotEditor::SlotView::onMouseEntered(const Point& where, const MvUi::ButtonState& buttons) {
    updateHandleHover(where);
    return ItemView::onMouseEntered(where, buttons);
}

int SlotEditor::SlotView::onMouseExited(const Point& where, const MvUi::ButtonState& buttons) {
    updateHandleHover(where);
    return ItemView::onMouseExited(where, buttons);
}

void SlotEditor::SlotView::applyStyle(const MvUi::Style& style) {
    ItemView::applyStyle(style);
    // Cleared first, so that a skin without this style falls back to the drawn grip lines and does
    // not keep the previous skin's picture.
    handle_ = nullptr;
    if (ui_ && ui_->skin()) {
        std::unique_ptr<MvUi::Skin::TopLevelStyleImpl> s(
            ui_->skin()->getStyle("slot-expand-handle", nullptr));
        MvUi::Brush* b = nullptr;
        if (s && s->getBackground(b, 0) && b) handle_ = b;
    }
}

void SlotEditor::SlotView::drawBackgroundRect(MvUi::DrawContext& context, const Rect& update) {
    ItemView::drawBackgroundRect(context, update);
    // Drawn after the base, so the handle lies on top of the row's background.
    const Rect r = handleRect();
    if (handle_) {
        handle_->draw(context, r, handleHover_ ? 1 : 0, Point(), 1.0f);
    } else {
        // Without a skin: three grip lines.
        context.setFrameColor(handleHover_ ? MvUi::Color(230, 230, 230, 255)
                                           : MvUi::Color(140, 140, 140, 255));
        context.setLineWidth(1);
        // In the default 50 by 10 handle the lines lie 2, 5 and 8 below its top and are 20 long,
        // after 15 is left free at each end.
        for (int i = 0; i < 3; ++i) {
            const double y = r.top + 2 + 3 * i;
            context.moveTo(Point(r.left + 15, y));
            context.lineTo(Point(r.right - 15, y));
        }
    }
}

// ---- Drops --------------------------------------------------------------------------

bool SlotEditor::SlotView::acceptsGroups(MvUi::DragContainer* data) const {
    // Only groups dragged inside this same editor count. The type is compared by its text, not by
    // the address of the name.
    const MvUi::InternalDrag* rec = MvUi::internalDrag(data);
    if (!rec || rec->kind != MvUi::InternalDrag::kItems || rec->editor != &editor || !rec->typeName ||
        std::strcmp(rec->typeName, ItemTraits<Group>::typeName()) != 0)
        return false;
    Program* p = isRealSlot() ? slot().program() : nullptr;
    // The slot needs a program of its own, and not the one being edited, whose groups are the ones
    // dragged.
    return p && p != &Program::none() && p != editor.currentProgram;
}

bool SlotEditor::SlotView::dropSelectsSlot(MvUi::DragContainer* data) const {
    if (!ui_ || !data || !isRealSlot()) return false;
    const int kind = classifyDrag(*ui_, *data);
    // Dragged files qualify when they are of a known kind; a drag without files qualifies only if
    // it is a program.
    return kind != kKindOther && (data->hasType(MvUi::kDragFiles) || kind == kKindProgram);
}

int SlotEditor::SlotView::onDragEnter(MvUi::DragContainer* data, const Point& where) {
    if (acceptsGroups(data)) {
        // Remembered for the rest of the drag: moves, leaving and the drop follow this flag, so
        // the data is not classified again on every move.
        groupDrop_ = true;
        setDropFocus(2);
        return 1;
    }
    return ItemView::onDragEnter(data, where);
}

int SlotEditor::SlotView::onDragMove(MvUi::DragContainer* data, const Point& where) {
    if (groupDrop_) return 1;
    return ItemView::onDragMove(data, where);
}

void SlotEditor::SlotView::onDragLeave(MvUi::DragContainer* data, const Point& where) {
    groupDrop_ = false;
    ItemView::onDragLeave(data, where);
}

int SlotEditor::SlotView::onDrop(MvUi::DragContainer* data, const Point& where) {
    if (!groupDrop_) {
        // The shell's drop handling then loads into the current slot.
        if (dropSelectsSlot(data)) editor.slots.selectItem(item, true);
        return ItemView::onDrop(data, where);
    }
    // The flag and the highlight are cleared before the checks below, so that a refused drop
    // leaves neither behind.
    groupDrop_ = false;
    setDropFocus(0);
    invalidate();
    Program* target = slot().program();
    // Tested again, since the slot's program may have changed between the drag's entry and the
    // drop.
    if (!acceptsGroups(data) || !target) return 0;
    // Fetched before the slot is selected, because that selection can change the current program
    // and with it the groups that count as selected.
    auto dragged = editor.groups.selected();
    editor.slots.selectItem(item, true);
    Editor::ChangeScope scope(editor, Edit::GroupList);
    // Copies are made aside; the program's list only grows under the mutex.
    std::vector<MvLib::SharedRef<Group>> copies;
    for (auto& g : dragged) copies.push_back(duplicateGroup(*g, *target));
    {
        Lock lock(editor.engine());
        for (auto& g : copies) target->addGroup(g.get());
    }
    // Done after the lock is released, which keeps the time the engine is held to the adding
    // itself.
    target->touch();
    return 1;
}

// ---- Icon view --------------------------------------------------------------------

void SlotEditor::SlotView::IconView::attached(MvUi::ViewContainer* parent) {
    MvUi::View::attached(parent);
    // The base call sets the frame, so it has to come first. The result is null when the view has
    // no frame or the icon menu could not be made; drawing and clicks test for that.
    menu_ = frame ? reinterpret_cast<IconMenu*>(frame->getProperty(kIconsKey)) : nullptr;
}

void SlotEditor::SlotView::IconView::draw(MvUi::DrawContext& context) {
    // Cleared before the early return, so a view without a picture does not stay marked for
    // redrawing.
    setDirty(false);
    if (!menu_) return;
    if (MvUi::Bitmap* b = menu_->imageFor(row_.shownProgram())) {
        const Point size = b->getSize();
        // A picture of exactly the right size is drawn as it is; any other is scaled anew at each
        // draw.
        if (size.x == viewRect.getWidth() && size.y == viewRect.getHeight()) {
            b->draw(context, viewRect, 0, Point(), 1.0f);
        } else {
            // Scaled into the view.
            MvUi::Bitmap scaled(*b, Point(viewRect.getWidth(), viewRect.getHeight()));
            scaled.draw(context, viewRect, 0, Point(), 1.0f);
        }
    }
}

int SlotEditor::SlotView::IconView::onMouseDown(const Point& where, const MvUi::ButtonState&) {
    Program* p = row_.shownProgram();
    // Answers 2 even when there is nothing to choose, the same result as after a menu.
    if (!p || p == &Program::none() || !menu_) return 2;
    menu_->popup(this, where, p);
    // The choice may have taken this view off the screen, so it is redrawn only if it is still
    // there.
    if (isShown() && isAttached()) invalidate();
    return 2;
}

}  // namespace ZV::Ui
