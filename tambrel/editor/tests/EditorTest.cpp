// The multi-effect's editor on the headless window layer: the panel and its
// picture, control changes, meters and info lines, keys, the menus and
// dialogs answered by script, and values that come from the audio thread.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "podo/File.h"
#include "podo/Presenter.h"
#include "podo/fx/CIFXTypes.h"
#include "podo/gui/Menu.h"
#include "sys/gfx/Image.h"
#include "sys/os/KeyStore.h"
#include "sys/vstsdk/Entry.h"
#include "sys/win/Headless.h"
#include "sys/win/Text.h"
#include "tambrel/Tambrix.h"
#include "tambrel/editor/TambrixEditor.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;
namespace W = Sys::Win;
using namespace VSTGUI;

namespace {

// Kept at file scope because hostCallback hands out its address: the pointer has to stay valid
// after the callback has returned.
vst2::VstTimeInfo g_time{};
// Counts the automation calls that reach the host. Tests take the count before an action and
// compare the difference, so SetUp's reset to 0 matters less than reading it late enough.
int g_automated = 0;
// The host's view of edit gestures: 'b' or 'e' and the index.
std::vector<std::pair<char, int32_t>> g_gestures;

// The host's side of the plug-in, with fixed answers: version 2400, a tempo of 120 at 44100 Hz,
// and 0 for each opcode not listed. Only the tempo is flagged as valid, so the other time fields
// carry no meaning. The main menu's "off (120.000)" comes from here.
intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterAutomate) ++g_automated;
    if (opcode == vst2::audioMasterBeginEdit) g_gestures.emplace_back('b', index);
    if (opcode == vst2::audioMasterEndEdit) g_gestures.emplace_back('e', index);
    if (opcode == vst2::audioMasterGetTime) {
        g_time.tempo = 120;
        g_time.sampleRate = 44100;
        g_time.flags = vst2::kVstTempoValid;
        return reinterpret_cast<intptr_t>(&g_time);
    }
    return 0;
}

// An arbitrary non-null number in place of a parent window. No object lies behind it, so it may be
// passed along and compared but not dereferenced.
void* const kParent = reinterpret_cast<void*>(uintptr_t(0x42));

// A block of at most two MIDI events in the layout processEvents takes. The header's pointers lead
// into this object's own midi array, so a copy would still point at the original; keep it in place
// and alive until the events have been consumed.
struct Events {
    vst2::VstEvents head{};
    vst2::VstMidiEvent midi[2] = {};
    void add(uint8_t s, uint8_t d1, uint8_t d2) {
        // The old count is the free slot and the new count includes it: the first add fills slot 0
        // and leaves numEvents at 1. A third add has no slot.
        const int n = head.numEvents++;
        midi[n].type = vst2::kVstMidiType;
        midi[n].byteSize = sizeof(vst2::VstMidiEvent);
        // Status bytes such as 0xB0 lie above 127, so they need the cast to char; the bits stay
        // the same even where char is signed and the value reads as negative.
        midi[n].midiData[0] = static_cast<char>(s);
        midi[n].midiData[1] = static_cast<char>(d1);
        midi[n].midiData[2] = static_cast<char>(d2);
        // The list holds pointers to the general event type, and the receiver tells from the type
        // field set above that a MIDI event lies behind it.
        head.events[n] = reinterpret_cast<vst2::VstEvent*>(&midi[n]);
    }
};

// Gives each test a new plug-in whose settings, install folder and data lie in a temporary
// directory, and a scripted window layer. The usual pattern is to queue answers and menu steps
// first, then make the call that opens the menu or dialog, then look at what was asked. Most tests
// open the editor themselves, since some check its state before that.
class TambrelEditor : public ::testing::Test {
  protected:
    // The order counts: install folder, key, bank and the environment variables must be in place
    // before the plug-in is made, or it would look at the folders of the user running the tests.
    void SetUp() override {
        fs::create_directories(dir_ / "install");
        fs::create_directories(dir_ / "keys");
        // The stored path ends in a slash. The manual test relies on this folder: it expects
        // Tambrel.pdf to be looked for directly inside it.
        ASSERT_TRUE(Sys::Os::writeKeyUnder((dir_ / "keys").string(), "Software\\Quorvin\\Tambrel", "Path",
                                           (dir_ / "install").string() + "/"));
        // The default bank, as beside an installed plug-in.
        fs::copy_file(fs::path(TAMBREL_SO).parent_path() / "Tambrel.fxb", dir_ / "install" / "Tambrel.fxb");
        ::setenv("XDG_CONFIG_DIRS", (dir_ / "keys").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "user").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        // This and the slot clipboard are process-wide, so they outlive a plug-in. A slot copied
        // in an earlier test would put Paste into a menu that is expected without it.
        podoClearPendingMessages();
        Tambrix::clearSlotClipboard();
        g_automated = 0;
        g_gestures.clear();
        AudioEffect* e = createEffectInstance(hostCallback);
        ASSERT_NE(e, nullptr);
        // The factory returns the base type, and the cast is unchecked: it relies on this library
        // making a Tambrix. From here the fixture owns the plug-in.
        t.reset(static_cast<Tambrix*>(e));
        t->setSampleRate(44100);
        t->setBlockSize(512);
        // Borrowed from the plug-in: the editor exists before any window does, and the fixture
        // does not delete it. The pointer is dead once TearDown has reset the plug-in.
        ed = t->tambrixEditor();
        ASSERT_NE(ed, nullptr);
        // Comparing with a std::string compares the characters, not two addresses.
        ASSERT_TRUE(t->program(0).name == std::string("Init"));
    }
    void TearDown() override {
        // The plug-in goes first, while the variables still lead to the temporary directory and
        // the window layer still exists, so whatever it does on its way out stays inside the
        // test's own surroundings.
        t.reset();
        ::unsetenv("XDG_CONFIG_DIRS");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    // ASSERT_TRUE in a helper returns from the helper only. If opening fails, the failure is
    // recorded but the test's body goes on.
    void open() { ASSERT_TRUE(ed->open(kParent)); }

    // The rows of the menu levels open when the step runs, the top first.
    using Rows = std::vector<podoMenuRow>;
    // Script: records the open levels, then clicks the row with this text
    // (opening each submenu of path first), or presses Escape when empty.
    void choose(std::vector<std::string> path, std::vector<Rows>* seen = nullptr) {
        // Finds a row by its exact text and answers its window with the row's middle. Levels and
        // rows are searched in order and the first match wins, so of two rows with the same text
        // the earlier one is hit. It has to run inside a step, because the levels exist only while
        // a menu is open.
        auto at = [](const std::string& text) -> std::optional<std::pair<W::Window*, W::Point>> {
            for (const podoMenuLevel& l : podoOpenMenuLevels())
                for (const podoMenuRow& r : l.rows)
                    if (r.text == text)
                        return std::make_pair(
                            l.window, W::Point{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2});
            return std::nullopt;
        };
        // Written as i + 1 < size because size() - 1 would wrap round for an empty path. With
        // {"Assign", "074 ..."} it queues one hover for "Assign"; the last entry is left for the
        // clicking step below.
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            ui.platform.step([this, at, s = path[i]] {
                // Looked up when the step runs, not when it is queued: an entry further down the
                // path has no row until the hover before it has opened its submenu.
                auto r = at(s);
                ASSERT_TRUE(r) << s;
                ui.platform.move(*r->first, r->second);
            });
        // Path is captured by value since the step runs after choose has returned. Seen is only a
        // pointer, so the caller's vector must live until the menu call is over.
        ui.platform.step([this, at, path, seen] {
            // Recorded before the click, so flags and values are those from before the command
            // takes effect. Levels are appended, which is why tests clear the vector before they
            // use it again.
            if (seen)
                for (const podoMenuLevel& l : podoOpenMenuLevels()) seen->push_back(l.rows);
            if (path.empty()) {
                // The key goes to the window that holds the pointer grab, which is the open menu.
                ui.platform.key(*ui.platform.grabbing(), XK_Escape);
                return;
            }
            auto r = at(path.back());
            ASSERT_TRUE(r) << path.back();
            ui.platform.click(*r->first, r->second);
        });
    }
    // Text must match in full, with its ampersands, tab and shortcut. The result points into the
    // given rows and is null when there is no match, so a test that reads through it at once
    // depends on the row being there.
    static const podoMenuRow* row(const Rows& rows, const std::string& text) {
        for (const auto& r : rows)
            if (r.text == text) return &r;
        return nullptr;
    }
    // Queues the button for a message box that has yet to open: 0 is OK, 1 is Cancel. It must come
    // before the call that asks.
    void answerMessage(int choice) {
        W::Answer a;
        a.choice = choice;
        ui.platform.answer(W::Question::Kind::Message, a);
    }
    // A letter key has virt 0 and its character; a named key has its code and character 0. The
    // modifiers the editor acts on are passed to onKeyPressed separately.
    static vst2::VstKeyCode key(uint8_t virt, char c = 0, uint8_t modifier = 0) {
        vst2::VstKeyCode k{};
        k.virt = virt;
        k.character = c;
        k.modifier = modifier;
        return k;
    }
    // Writes to the global layer, the one that globalLayer() shows; false in place of true would
    // address the program's own layer. Code 0 means no assignment.
    void setGlobal(int tag, int code) { t->assignCode(true, tag, code); }

    // Declared first, so it is made before the plug-in and destroyed after it. The same holds for
    // the directory below.
    W::ScopedHeadless ui;
    MvTest::TempDir dir_;
    std::unique_ptr<Tambrix> t;
    Tambrix_Editor* ed = nullptr;
};

// --- the panel ---------------------------------------------------------------

TEST_F(TambrelEditor, ThePanelIsTheBackgroundsSizeAndItsControlsAttachInDrawingOrder) {
    EXPECT_TRUE(t->getAeffect()->flags & vst2::effFlagsHasEditor);
    vst2::ERect* r = nullptr;
    ASSERT_TRUE(ed->getRect(&r));
    // The size must be known before a window exists. It cannot come from the panel's bitmap, which
    // is still null at this point, as checked below.
    EXPECT_EQ(r->right - r->left, 745);
    EXPECT_EQ(r->bottom - r->top, 75);
    // Nothing of the window or drawing layers before the first open.
    EXPECT_EQ(ed->panelBitmap(), nullptr);
    EXPECT_EQ(ed->knob(0), nullptr);

    open();
    ASSERT_NE(ed->panelBitmap(), nullptr);
    EXPECT_EQ(ed->panelBitmap()->getWidth(), 745);
    EXPECT_EQ(ed->panelBitmap()->getHeight(), 75);
    CViewContainer* c = ed->panelContainer();
    ASSERT_NE(c, nullptr);
    // One menu area, 22 LEDs, eight program controls and text fields, nine views for each of the
    // three slots (switch, type list, three knobs with labels, lamp) and the wet-only button: 1 +
    // 22 + 8 + 27 + 1 = 59.
    ASSERT_EQ(c->getNbViews(), 59);
    EXPECT_EQ(c->getView(0), ed->menuAreaControl());
    EXPECT_EQ(c->getView(1), ed->inputLed(0));
    // Input and output LEDs alternate: input i is view 1 + 2i and output i is view 2 + 2i, which
    // puts output 10 at view 22.
    EXPECT_EQ(c->getView(2), ed->outputLed(0));
    EXPECT_EQ(c->getView(22), ed->outputLed(10));
    EXPECT_EQ(c->getView(25), ed->previousButton());
    EXPECT_EQ(c->getView(31), ed->slotSwitch(0));
    EXPECT_EQ(c->getView(32), ed->typeList(0));
    EXPECT_EQ(c->getView(33), ed->knob(0));
    EXPECT_EQ(c->getView(34), ed->knobLabel(0));
    EXPECT_EQ(c->getView(39), ed->slotLamp(0));
    EXPECT_EQ(c->getView(58), ed->wetOnlyButton());

    // Places from the bitmaps' sizes.
    struct Case {
        CControl* control;
        CRect expected;
    } cases[] = {
        {ed->menuAreaControl(), CRect(0, 0, 55, 12)},       {ed->inputLed(3), CRect(51, 29, 56, 34)},
        {ed->outputLed(10), CRect(107, 42, 112, 47)},       {ed->previousButton(), CRect(82, 52, 98, 70)},
        {ed->slotSwitch(2), CRect(599, 5, 626, 22)},        {ed->typeList(1), CRect(474, 9, 576, 20)},
        {ed->knob(5), CRect(444 + 101, 25, 444 + 126, 50)}, {ed->knobLabel(1), CRect(346, 58, 369, 66)},
        {ed->slotLamp(2), CRect(245, 51, 275, 66)},         {ed->wetOnlyButton(), CRect(205, 9, 247, 18)},
        {ed->nameField(), CRect(130, 19, 240, 34)},
    };
    // The tag in each message tells which control is misplaced, since the loop itself gives no
    // hint.
    for (const auto& k : cases) {
        const CRect& got = k.control->getViewSize();
        EXPECT_EQ(got.left, k.expected.left) << k.control->getTag();
        EXPECT_EQ(got.top, k.expected.top) << k.control->getTag();
        EXPECT_EQ(got.right, k.expected.right) << k.control->getTag();
        EXPECT_EQ(got.bottom, k.expected.bottom) << k.control->getTag();
    }
    EXPECT_FALSE(ed->inputLed(0)->getMouseEnabled());
    EXPECT_EQ(ed->typeList(0)->getNbEntries(), kCIFXTypeCount);
    EXPECT_STREQ(ed->typeList(0)->getEntry(0), "off");
    EXPECT_STREQ(ed->typeList(0)->getEntry(33), "Spring Reverb");
    // The first separator still makes an effect: the one below it.
    EXPECT_STREQ(ed->typeList(0)->getEntry(1), "-");
    ed->typeList(0)->setValue(1 / 127.0f);
    // setValue changes only the control. valueChanged is what carries the change to the plug-in,
    // and it works without a drawing context.
    ed->valueChanged(nullptr, ed->typeList(0));
    EXPECT_EQ(ed->typeList(0)->getCurrent(), 1);
    // List and plug-in differ here: the list stays on the separator's row 1 while the slot gets
    // type 2.
    EXPECT_EQ(t->slot(0).type, 2);
    ASSERT_NE(t->slot(0).effect, nullptr);
    EXPECT_EQ(t->slot(0).effect->type(), 2);

    // Closing detaches; values set while closed show on the next open.
    CControl* knob = ed->knob(0);
    ed->close();
    // Only the container is gone. The knob pointer taken above stays usable, because the controls
    // outlive the window and are attached again by the next open.
    EXPECT_EQ(ed->panelContainer(), nullptr);
    EXPECT_FALSE(ed->isOpened());
    t->setParameter(6, 0.8f);
    // Parameter 6 is knob 0; the nine knobs follow on from there, so knob i is parameter 6 + i.
    // While closed, the control keeps its old value.
    EXPECT_NE(knob->getValue(), 0.8f);
    open();
    EXPECT_EQ(ed->knob(0), knob);  // made once
    EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
    EXPECT_EQ(ed->panelContainer()->getNbViews(), 59);
}

TEST_F(TambrelEditor, TheBitmapsHaveTheirSizesAndEightBitPalettes) {
    // Sizes cover whole strips of frames stacked downwards. The knob is drawn 25 by 25, so 1425
    // rows are 57 frames; an LED is 5 by 5, so 25 rows are five; a slot switch is 27 by 17, so 68
    // rows are four. A strip of another height would shift the frames.
    struct Bmp {
        const char* file;
        int w, h;
    } bmps[] = {{"10001_panel", 745, 75},  {"10011_kick", 33, 36},    {"10012_kick", 34, 36},
                {"10013_kick", 16, 36},    {"10014_kick", 16, 36},    {"10015_kick", 42, 18},
                {"10021_onoff", 27, 68},   {"10022_onoff", 27, 68},   {"10023_onoff", 27, 68},
                {"10031_knob", 25, 1425},  {"10041_routing", 30, 30}, {"10042_routing", 30, 30},
                {"10043_routing", 30, 30}, {"10051_led", 5, 25},      {"10052_led", 5, 25},
                {"10053_led", 5, 25},      {"10054_led", 5, 25}};
    for (const auto& b : bmps) {
        const fs::path p = fs::path(TAMBREL_ART) / "bmp" / (std::string(b.file) + ".bmp");
        const auto r = MvTest::run({"identify", "-format", "%w %h %[bit-depth] %r", p.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // The blank at the end of the expected text belongs there: identify prints one after the
        // colour space.
        EXPECT_EQ(r.out, std::to_string(b.w) + " " + std::to_string(b.h) + " 8 PseudoClass sRGB ") << b.file;
    }
    // The knob strip's corners are the transparent colour.
    const auto r = MvTest::python(
        "from PIL import Image; import sys\n"
        "i = Image.open(sys.argv[1]).convert('RGB'); print(i.getpixel((0, 0)), i.getpixel((24, 1424)))\n",
        {(fs::path(TAMBREL_ART) / "bmp" / "10031_knob.bmp").string()});
    // The two points are the first and the last pixel of the 25 by 1425 strip. Converting to RGB
    // turns palette indexes into colours, so the order of the palette does not matter.
    EXPECT_EQ(r.out, "(255, 0, 255) (255, 0, 255)\n") << r.err;
}

TEST_F(TambrelEditor, NinePixelTextShowsTheAccentAndFitsItsPlace) {
    open();
    // Every type in slot 1 and its parameters' short names: each text as
    // wide as its place at most, and the brightest pixel of the 9-pixel
    // texts the accent, or next to it (was 174 of 255).
    auto brightest = [](const Sys::Gfx::Surface& s, const CRect& r) {
        // Red alone is enough: the accent's red is 255, so the largest red in the area shows how
        // close the text comes to the full colour.
        int red = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) red = std::max(red, int((s.pixel(x, y) >> 16) & 0xFF));
        return red;
    };
    CDrawContext ctx(ed->getFrame(), nullptr);
    // Starts at 1 because entry 0 is "off". Separators are skipped below, as they have no name to
    // measure.
    for (int type = 1; type < kCIFXTypeCount; ++type) {
        const char* name = effectTypeName(CIFXVariant::MultiEffect, type);
        if (std::string(name) == "-") continue;
        ed->typeList(0)->setValue(type / 127.0f);
        // Needed for the knob labels: they change to the new type's short names only when the
        // list's change has been reported.
        ed->valueChanged(nullptr, ed->typeList(0));
        // Widths depend on the font set in the context, so it is set again before each
        // measurement, to that of the control in question.
        ctx.setFont(ed->typeList(0)->getFont(), 0, ed->typeList(0)->getTxtFace());
        EXPECT_LE(ctx.getStringWidth(name), ed->typeList(0)->getViewSize().width()) << name;
        for (int k = 0; k < 3; ++k) {
            vgcTextLabel* l = ed->knobLabel(k);
            ctx.setFont(l->getFont(), l->getFontSize(), l->getTxtFace());
            EXPECT_LE(ctx.getStringWidth(l->getLineText(0)), l->getViewSize().width()) << name << " " << k;
        }
        // One type is enough for the brightness. It is checked here, inside the loop, because the
        // next round replaces the texts in slot 1.
        if (type == 26) {  // Delay
            Sys::Gfx::Surface s = ed->getFrame()->drawOffscreen();
            s.flush();
            // Allows the anti-aliased strokes to miss the accent's 255 by ten at most.
            EXPECT_GE(brightest(s, ed->programNumberLabel()->getViewSize()), 245);
            EXPECT_GE(brightest(s, ed->typeList(0)->getViewSize()), 245);
            EXPECT_GE(brightest(s, ed->knobLabel(0)->getViewSize()), 245);
        }
    }
}

// Pixels that differ by more than 10% between two pictures.
TEST_F(TambrelEditor, TheHeadlessPictureMatchesTheReviewedOne) {
    const fs::path reference = fs::path(MV_TEST_DATA) / "panel.png";
    open();
    const Sys::Gfx::Surface s = ed->getFrame()->drawOffscreen();
    EXPECT_EQ(s.width(), 745);
    EXPECT_EQ(s.height(), 75);
    // Written to the temporary directory first, since the comparison works on two files. With the
    // variable below set, the reference is this same picture and the comparison finds no
    // difference.
    MvTest::writeFile(dir_ / "panel.png", Sys::Gfx::encodePng(s));
    // A changed look is reviewed, then written over the reference with this.
    if (std::getenv("TAMBREL_WRITE_REFERENCE")) MvTest::writeFile(reference, Sys::Gfx::encodePng(s));
    // A missing reference is a failure, not a pass.
    ASSERT_TRUE(fs::exists(reference));
    const int ae = MvTest::differingPixels(reference, dir_ / "panel.png");
    // The lower bound keeps a negative result from counting as "at most 30".
    EXPECT_GE(ae, 0);
    // The panel has 745 * 75 = 55875 pixels, so 30 of them are about 0.05 percent.
    EXPECT_LE(ae, 30) << "differing pixels";
}

// --- control changes ------------------------------------------------------------

TEST_F(TambrelEditor, ControlChangesBecomeParametersAndOddReportsAreIgnored) {
    open();
    // Does what a mouse action on the control amounts to: the new value is set first, then
    // reported.
    auto change = [&](CControl* c, float v) {
        c->setValue(v);
        ed->valueChanged(nullptr, c);
    };
    change(ed->slotSwitch(0), 1);
    EXPECT_EQ(t->slot(0).on, 1);
    // A type switches the slot on; "off" switches it off.
    change(ed->typeList(1), 26 / 127.0f);
    EXPECT_EQ(t->slot(1).type, 26);
    EXPECT_EQ(t->slot(1).on, 1);
    // Label 3 is the first of slot 2, since each slot has three. It must already show the name for
    // the type set just now.
    EXPECT_STREQ(ed->knobLabel(3)->getLineText(0), effectParamShortName(CIFXVariant::MultiEffect, 26, 0));
    change(ed->typeList(1), 0);
    EXPECT_EQ(t->slot(1).on, 0);
    EXPECT_EQ(t->slot(1).type, 0);
    // Taken after the changes above, which may have automated as well; from here each step is
    // counted exactly.
    const int before = g_automated;
    change(ed->knob(2), 0.25f);
    EXPECT_FLOAT_EQ(t->getParameter(8), 0.25f);
    EXPECT_EQ(g_automated, before + 1);

    // A double click (+5) and a drop (+7) keep the value and reach nothing.
    for (float raise : {5.0f, 7.0f}) {
        change(ed->knob(2), 0.4f + raise);
        // 5.4 and 7.4 both come back as 0.4: the raise is taken off again. The parameter still has
        // 0.25 from the real change, so the raised report did not get through.
        EXPECT_FLOAT_EQ(ed->knob(2)->getValue(), 0.4f);
        EXPECT_FLOAT_EQ(t->getParameter(8), 0.25f);
    }
    EXPECT_EQ(g_automated, before + 1);
    // A right click on the menu area restores its value and opens nothing.
    change(ed->menuAreaControl(), -4);
    EXPECT_EQ(ed->menuAreaControl()->getValue(), 3);
    EXPECT_TRUE(ui.platform.asked.empty());

    // Stepping does not wrap.
    t->setProgram(0);
    change(ed->previousButton(), 1);
    // Program 0 is the first and 127 the last, and both buttons stop there. The step from 0 to 1
    // in between shows that the buttons do work.
    EXPECT_EQ(t->getProgram(), 0);
    change(ed->nextButton(), 1);
    EXPECT_EQ(t->getProgram(), 1);
    EXPECT_STREQ(ed->programNumberLabel()->getLineText(0), "001:");
    t->setProgram(127);
    change(ed->nextButton(), 1);
    EXPECT_EQ(t->getProgram(), 127);

    // A typed name is cut to 23 characters in the field and the program.
    ed->nameField()->setText("A very long program name here");
    change(ed->nameField(), 9);
    // 23 characters and the closing zero make 24 bytes. Field and program must be cut alike, or
    // the panel would show a name the program does not have.
    EXPECT_STREQ(ed->nameField()->getText(), "A very long program nam");
    EXPECT_STREQ(t->program(127).name, "A very long program nam");
    // The host asking for the name takes what the field holds.
    ed->nameField()->setText("Typed");
    char name[64] = {};
    // No valueChanged before this: the text is only in the field. Asking for the name returns it
    // and also stores it in program 127, as the last check shows.
    t->getProgramName(name);
    EXPECT_STREQ(name, "Typed");
    EXPECT_STREQ(t->program(127).name, "Typed");
}

TEST_F(TambrelEditor, EditGesturesReachTheHostInPairsForItsParametersOnly) {
    open();
    W::Window* win = ed->getFrame()->getWindow();
    ed->idle();
    using G = std::vector<std::pair<char, int32_t>>;
    // Takes the list and leaves it empty, so each check sees only the gestures since the one
    // before.
    auto gestures = [] {
        G g;
        g.swap(g_gestures);
        return g;
    };
    // A type from slot 2's list ("S'Filter 12", the third row): its own
    // gesture, and the slot switch it turns on.
    ui.platform.step([this] { ui.platform.click(*ui.platform.grabbing(), {5, 2 * 16 + 8}); });
    // The point lies in slot 2's type list, 474 to 576 across and 9 to 20 down. The step above had
    // to be queued first, since it acts on the menu this click opens; with rows 16 pixels high, y
    // = 40 is the middle of the third.
    ui.platform.click(*win, {520, 14});
    ui.platform.pump();
    EXPECT_EQ(t->slot(1).type, 2);
    // The pairs are nested: the type, parameter 4, begins first and ends last, and the switch it
    // turns on, parameter 1, has its own pair inside.
    EXPECT_EQ(gestures(), (G{{'b', 4}, {'b', 1}, {'e', 1}, {'e', 4}}));
    // A menu closed without a choice is no gesture.
    ui.platform.step([this] { ui.platform.key(*ui.platform.grabbing(), XK_Escape); });
    ui.platform.click(*win, {520, 14});
    ui.platform.pump();
    EXPECT_EQ(gestures(), G{});
    // The program buttons and the name field edit no host parameter.
    t->setProgram(3);
    // Next and then previous, so the program goes 3, 4, 3. That is why it is expected to be 3
    // again at the end.
    ui.platform.click(*win, {100, 60});
    ui.platform.click(*win, {86, 60});
    ui.platform.pump();
    // Opens the name field, types a letter and commits with Return: a complete edit, yet one
    // without a host parameter.
    ui.platform.click(*win, {150, 26});
    ui.platform.key(*win, XK_x, u"x");
    ui.platform.key(*win, XK_Return);
    ui.platform.pump();
    EXPECT_EQ(gestures(), G{});
    EXPECT_EQ(t->getProgram(), 3);
    // A knob dragged and a switch clicked: one pair each.
    ui.platform.press(*win, {311, 37});
    // Handles the press before the pointer moves, so that the move counts as a drag of the knob.
    ui.platform.pump();
    ui.platform.move(*win, {311, 20});
    ui.platform.pump();
    ui.platform.release(*win, {311, 20});
    ui.platform.click(*win, {300, 12});
    ui.platform.pump();
    // However far the knob travels, one press and release make one pair. Parameter 6 is the first
    // knob and 0 the first slot's switch.
    EXPECT_EQ(gestures(), (G{{'b', 6}, {'e', 6}, {'b', 0}, {'e', 0}}));
}

TEST_F(TambrelEditor, TheNameFieldTakesEveryKeyAndCtrlAReplacesTheName) {
    open();
    W::Window* win = ed->getFrame()->getWindow();
    t->setProgram(2);
    ed->idle();
    // Copied as a string, because the name in the program is about to be overwritten.
    const std::string old = t->program(2).name;
    const bool wet = t->wetOnlyValue();
    ui.platform.click(*win, {150, 26});
    ui.platform.pump();
    // Everything below depends on this: without an open field the same keys would be the panel's
    // shortcuts.
    ASSERT_TRUE(ed->nameField()->isEditing());
    // Ctrl+A, then a name with w (wet only) and arrows (program steps) in it.
    ui.platform.key(*win, XK_a, u"", W::kControl);
    // For plain ASCII letters and the blank, the X key symbol has the same number as the
    // character, so one char gives both arguments.
    for (char c : std::string("Wide warm")) ui.platform.key(*win, uint32_t(c), std::u16string(1, char16_t(c)));
    // In the field the arrow moves the caret. If it reached the panel it would step the program
    // from 2 to 3, which the check on the program number would catch.
    ui.platform.key(*win, XK_Right);
    ui.platform.key(*win, XK_Return);
    ui.platform.pump();
    // The whole name must be equal: had Ctrl+A selected nothing, parts of the old name would still
    // be there.
    EXPECT_STREQ(t->program(2).name, "Wide warm") << "was " << old;
    EXPECT_EQ(t->getProgram(), 2);
    EXPECT_EQ(t->wetOnlyValue(), wet);
    // Closed, w is wet only again.
    ui.platform.key(*win, XK_w, u"w");
    ui.platform.pump();
    EXPECT_NE(t->wetOnlyValue(), wet);
}

// --- meters and info ---------------------------------------------------------------

TEST_F(TambrelEditor, LedValuesFollowTheLevelInDecibels) {
    // In decibels the levels are 0, -20, silence and -60. At 0 dB the first nine LEDs are full and
    // the last two dark; at -20 dB LED 5 is partly lit, at 0.68; -60 dB lights nothing, just like
    // silence.
    struct Case {
        float level;
        float leds[11];
    } cases[] = {
        {1.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {0.1f, {1, 1, 1, 1, 1, 0.68f, 0, 0, 0, 0, 0}},
        {0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0.001f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 11; ++i)
            EXPECT_NEAR(Tambrix_Editor::ledValue(c.level, i), c.leds[i], 0.005) << c.level << " LED " << i;
    open();
    ed->setInputLevel(0.1f);
    ed->setOutputLevel(1.0f);
    // The setters only store the level. The LEDs take it over at idle.
    ed->idle();
    EXPECT_NEAR(ed->inputLed(5)->getValue(), 0.68f, 0.005);
    EXPECT_NEAR(ed->outputLed(8)->getValue(), 1.0f, 1e-5);
    EXPECT_EQ(ed->outputLed(9)->getValue(), 0.0f);
    t->resume();
    // Set after resume, which clears the levels itself. Set before it, the value would already be
    // gone and the check after suspend would prove nothing.
    ed->setInputLevel(0.5f);
    t->suspend();
    EXPECT_EQ(ed->getInputLevel(), 0.0f);
}

TEST_F(TambrelEditor, InfoLinesShowASlotParameterAndStayForASlotThatIsOff) {
    open();
    t->setParameter(3, 26 / 127.0f);  // Delay in slot 1
    // Set on the editor's own thread, so the info lines follow at once and no idle is needed
    // before they are read.
    t->setParameter(6, 0.2f);
    ASSERT_EQ(t->slot(0).type, 26);
    char shown[256] = {};
    // The plug-in's own display text is used for the expected line, so the test does not depend on
    // how the value is formatted.
    t->getParameterDisplay(6, shown);
    EXPECT_STREQ(ed->infoLine(0)->getLineText(0), "[1] Delay");
    EXPECT_EQ(std::string(ed->infoLine(1)->getLineText(0)),
              std::string(effectParamName(26, 0)) + " = " + shown);
    // Pins the name itself, because the comparison above would also hold if the table and the
    // panel were both wrong.
    EXPECT_EQ(std::string(effectParamName(26, 0)), "Time");
    // Slot 2 is off: hovering its knob leaves the lines.
    ed->showParameterInfo(9);
    // Parameter 9 is the first knob of slot 2, as 6 + 3.
    EXPECT_STREQ(ed->infoLine(0)->getLineText(0), "[1] Delay");
}

TEST_F(TambrelEditor, OverlaysShowBothLayersAndClearWhenHidden) {
    setGlobal(6, 74);
    setGlobal(7, 130);
    t->assignCode(false, 7, 7);
    setGlobal(8, 0);
    Tambrix::setConfigSettings(1);
    open();
    // The setting was switched on before opening, so the texts must be right from the first open,
    // without a later change to trigger them.
    vgcTextLabel* o = ed->knob(0)->getOverlay();
    EXPECT_STREQ(o->getLineText(0), "074");
    EXPECT_STREQ(ed->knob(1)->getOverlay()->getLineText(0), "Pitchbend");
    EXPECT_STREQ(ed->knob(1)->getOverlay()->getLineText(2), "007");
    EXPECT_STREQ(ed->knob(2)->getOverlay()->getLineText(0), "---");
    ed->onKeyPressed(key(0, 'i'), false, false, false, false);
    EXPECT_EQ(Tambrix::configSettingsValue(), 0);
    // Hidden means emptied: even the codes that are still assigned leave no text behind.
    EXPECT_STREQ(ed->knob(0)->getOverlay()->getLineText(0), "");
}

// --- keys -----------------------------------------------------------------------------

TEST_F(TambrelEditor, KeysOpenDialogsStepProgramsAndWetOnlyWithoutAutomation) {
    struct Case {
        uint8_t virt;
        bool alt, control, shift, handled;
        const char* title;
    } cases[] = {
        {VKEY_F9, false, false, false, true, "Import Tambrel Bank"},
        {VKEY_F9, false, true, false, true, "Import Tambrel Program"},
        {VKEY_F9, true, false, false, true, "Import Tambrel MIDI Assign"},
        {VKEY_F10, false, false, false, true, "Export Tambrel Bank"},
        {VKEY_F10, true, true, false, true, "Export Tambrel Program"},  // control wins
        {VKEY_F10, true, false, false, true, "Export Tambrel MIDI Assign"},
        {VKEY_F9, false, false, true, false, nullptr},
    };
    // A key is refused while the window is closed; returning false leaves it to the host.
    EXPECT_FALSE(ed->onKeyPressed(key(VKEY_F9), false, false, false, false));  // closed
    open();
    for (const auto& c : cases) {
        const std::size_t asked = ui.platform.asked.size();
        // An empty answer cancels the dialog. It is queued only where a dialog is expected, since
        // one left over would answer a later question.
        if (c.title)
            ui.platform.answer(c.virt == VKEY_F9 ? W::Question::Kind::OpenFile : W::Question::Kind::SaveFile,
                               {});
        // Mind the order: the function takes shift, alternate, command, control, while the table
        // lists alt, control, shift.
        EXPECT_EQ(ed->onKeyPressed(key(c.virt), c.shift, c.alt, false, c.control), c.handled);
        if (!c.title) {
            EXPECT_EQ(ui.platform.asked.size(), asked);
            continue;
        }
        ASSERT_EQ(ui.platform.asked.size(), asked + 1);
        EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().title), c.title);
    }
    EXPECT_FALSE(ed->onKeyPressed(key(VKEY_NUMPAD3), false, false, false, false));
    EXPECT_FALSE(ed->onKeyPressed(key(0, 'q'), false, false, false, false));
    EXPECT_FALSE(ed->onKeyPressed(key(0, 'w'), true, false, false, false));

    t->setProgram(4);
    EXPECT_TRUE(ed->onKeyPressed(key(VKEY_RIGHT), false, false, false, false));
    EXPECT_EQ(t->getProgram(), 5);
    // The key also presses the button on the panel, which stays down until a key release.
    EXPECT_EQ(ed->nextButton()->getValue(), 1);
    // Pressed with Right and released with Down: both stand for the next button, so either release
    // lets it up.
    EXPECT_TRUE(ed->onKeyReleased(key(VKEY_DOWN), false, false, false, false));
    EXPECT_EQ(ed->nextButton()->getValue(), 0);
    EXPECT_TRUE(ed->onKeyPressed(key(VKEY_UP), false, false, false, false));
    EXPECT_EQ(t->getProgram(), 4);

    const int before = g_automated;
    EXPECT_TRUE(ed->onKeyPressed(key(0, 'w'), false, false, false, false));
    EXPECT_TRUE(t->wetOnlyValue());
    EXPECT_EQ(ed->wetOnlyButton()->getValue(), 1);
    // The key changes wet-only without telling the host; the same change through the button below
    // is automated once.
    EXPECT_EQ(g_automated, before);
    ed->wetOnlyButton()->setValue(0);
    ed->valueChanged(nullptr, ed->wetOnlyButton());
    EXPECT_FALSE(t->wetOnlyValue());
    EXPECT_EQ(g_automated, before + 1);
}

// --- menus ------------------------------------------------------------------------------

TEST_F(TambrelEditor, TheMainMenuShowsItsColumnsStatesAndTempo) {
    open();
    // The host's tempo arrives with a block.
    t->resume();
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    // One block is needed before the menu: the tempo shown is the one the plug-in learned while
    // processing. Input and output share the same buffers.
    t->processReplacing(io, io, 64);
    Tambrix::setConfigSettings(1);
    std::vector<Rows> seen;
    // Only looks: the script records the rows and leaves with Escape, so no command runs.
    choose({}, &seen);
    ed->showMainMenu();
    ASSERT_EQ(seen.size(), 1u);
    const Rows& m = seen[0];
    const podoMenuRow* title = &m[0];
    EXPECT_EQ(title->text, "Tambrel v1.4 (Nov 25 2009)");
    EXPECT_TRUE(title->flags & kPodoMfGrayed);
    const podoMenuRow* tempo = row(m, "Override &Tempo: off (120.000)");
    ASSERT_NE(tempo, nullptr);
    EXPECT_FALSE(tempo->flags & kPodoMfChecked);
    EXPECT_EQ(tempo->command, 131);
    ASSERT_NE(row(m, "Program"), nullptr);
    EXPECT_EQ(row(m, "Program")->column, 1);
    EXPECT_EQ(row(m, "E&xport Bank (.fxb)\tF10")->command, 212);
    EXPECT_EQ(row(m, "MIDI Assign")->column, 2);
    EXPECT_EQ(row(m, "&Report\tM")->command, 323);
    EXPECT_EQ(row(m, "Hide on GUI\tI")->command, 331);
    EXPECT_EQ(row(m, "Pa&nic\tZ")->command, 111);

    // Parameter 15 takes beats per minute as they are, not a value from 0 to 1. 0 means no
    // override.
    t->setParameter(15, 98.5f);
    seen.clear();
    choose({"Override &Tempo: 98.500"}, &seen);
    // Two inputs are waiting now: the menu click queued above and this answer to the dialog the
    // click opens. Both must be there before showMainMenu, which returns only after both.
    W::Answer a;
    a.choice = 1;  // Cancel: the value is set again
    ui.platform.answer(W::Question::Kind::TextEntry, a);
    ed->showMainMenu();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(row(seen[0], "Override &Tempo: 98.500")->flags & kPodoMfChecked);
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().initial), "98.500");
    EXPECT_FLOAT_EQ(t->tempoOverrideValue(), 98.5f);
}

TEST_F(TambrelEditor, TheAssignmentCommandsOfTheMainMenuAskFirstAndReportFailures) {
    const fs::path app = dir_ / "data" / "Quorvin" / "Tambrel";
    open();
    setGlobal(6, 74);
    // The rows below build on each other: 74 survives a cancelled reset, becomes 18 with OK,
    // survives a cancelled clear and ends at 0. Their order cannot be changed.
    const int factoryCode = 18;  // the factory layer drives parameter 6 from controller 18
    struct Case {
        const char* item;
        const char* question;
        int answer;  // 0 OK, 1 Cancel
        int code;    // parameter 6's global code afterwards
    } cases[] = {
        {"&Factory Reset", "Reset MIDI Assignments to Factory Default Setting", 1, 74},
        {"&Factory Reset", "Reset MIDI Assignments to Factory Default Setting", 0, factoryCode},
        {"&Clear", "Clear All MIDI Assignments", 1, factoryCode},
        {"&Clear", "Clear All MIDI Assignments", 0, 0},
    };
    for (const auto& c : cases) {
        // Removed before each round, so that a file found afterwards was written in this round.
        fs::remove(app / "Tambrel.ma");
        choose({c.item});
        answerMessage(c.answer);
        ed->showMainMenu();
        const W::Question& q = ui.platform.asked.back();
        EXPECT_EQ(W::utf16ToUtf8(q.title), "Quorvin Tambrel") << c.item;
        EXPECT_EQ(W::utf16ToUtf8(q.text), std::string("Are you sure?\n\n") + c.question) << c.item;
        EXPECT_EQ(int(t->globalLayer()[6].code), c.code) << c.item << " " << c.answer;
        // OK saves the default assignment file; Cancel leaves it alone.
        EXPECT_EQ(fs::exists(app / "Tambrel.ma"), c.answer == 0) << c.item << " " << c.answer;
    }

    // A report that cannot be written shows the error with the report's name.
    fs::create_directories(app / "Tambrel-MIDI.txt");
    // A directory now has the name of the report file, so the file cannot be opened for writing.
    const std::size_t asked = ui.platform.asked.size();
    choose({"&Report\tM"});
    answerMessage(0);
    ed->showMainMenu();
    ASSERT_EQ(ui.platform.asked.size(), asked + 1);
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().title), "Quorvin Tambrel");
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().text).rfind("MIDI Assign Report\n\n", 0), 0u)
        << W::utf16ToUtf8(ui.platform.asked.back().text);
}

// F1 and the menu's item open the manual from the install folder; without
// one, or when the desktop cannot open it, a box says where it was looked for.
TEST_F(TambrelEditor, TheManualOpensFromTheInstallFolderOrABoxSaysWhereItLooked) {
    const fs::path manual = dir_ / "install" / "Tambrel.pdf";
    struct Case {
        const char* what;
        bool installed;
        int opener;       // the fake opener's exit status
        const char* box;  // nullptr: none
    } cases[] = {
        {"installed", true, 0, nullptr},
        {"missing", false, 0, "No manual found at\n\n"},
        {"the desktop cannot open it", true, 3, "The manual could not be opened:\n\n"},
    };
    // Copied into a string, since the pointer from getenv may not hold once setenv changes the
    // variable.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (dir_.path().string() + ":" + oldPath).c_str(), 1);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The desktop's opener, replaced by a recording fake first on PATH.
        const fs::path fake = dir_ / "xdg-open";
        {
            // The inner block closes the file before it is run; Linux refuses to execute a file
            // that is still open for writing.
            std::ofstream f(fake);
            // The script appends its argument to a file and exits with the status wanted. Any
            // second call would add a second line and fail the comparison below.
            f << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_ / "opened").string() << "'\nexit "
              << c.opener << "\n";
        }
        fs::permissions(fake, fs::perms::owner_all);
        fs::remove(dir_ / "opened");
        if (c.installed)
            std::ofstream(manual) << "%PDF-1.4\n";
        else
            fs::remove(manual);
        const std::size_t asked = ui.platform.asked.size();
        if (c.box) answerMessage(0);
        vst2::VstKeyCode f1 = key(VKEY_F1);
        EXPECT_TRUE(ed->onKeyDown(f1));
        // With no manual the opener is not run and this file does not exist; reading then yields
        // an empty string, which is what is expected.
        std::ifstream in(dir_ / "opened");
        const std::string opened{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Read straight after the key, so the opener must have finished by the time onKeyDown
        // returns. In the third case it did run and its exit status 3 brings up the box.
        EXPECT_EQ(opened, c.installed ? manual.string() + "\n" : "");
        if (!c.box) {
            EXPECT_EQ(ui.platform.asked.size(), asked);
            continue;
        }
        ASSERT_EQ(ui.platform.asked.size(), asked + 1);
        EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().title), "Quorvin Tambrel");
        EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().text), c.box + manual.string());
    }
    // The menu's item is the same command.
    fs::remove(manual);
    choose({"Show &Manual\tF1"});
    answerMessage(0);
    const std::size_t asked = ui.platform.asked.size();
    ed->showMainMenu();
    ::setenv("PATH", oldPath.c_str(), 1);
    // PATH has been restored above this line, because a failed ASSERT leaves the test at once.
    ASSERT_EQ(ui.platform.asked.size(), asked + 1);
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().text), "No manual found at\n\n" + manual.string());
}

// M writes the report and a box says where, whether the desktop opens it or not.
TEST_F(TambrelEditor, TheReportSaysWhereItWasWritten) {
    const fs::path report = dir_ / "data" / "Quorvin" / "Tambrel" / "Tambrel-MIDI.txt";
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", dir_.path().string().c_str(), 1);  // no desktop opener at all
    open();
    setGlobal(6, 74);
    answerMessage(0);
    const std::size_t asked = ui.platform.asked.size();
    vst2::VstKeyCode m = key(0, 'm');
    EXPECT_TRUE(ed->onKeyDown(m));
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(ui.platform.asked.size(), asked + 1);
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().title), "Quorvin Tambrel");
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().text),
              "MIDI Assign Report written to\n\n" + report.string());
    const auto bytes = MvTest::readFile(report);
    // The report must contain code 74 as a word of its own, hence the blanks around it.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(" 74 "), std::string::npos);
}

TEST_F(TambrelEditor, TheTempoDialogReadsDigitsAndAPoint) {
    open();
    struct Case {
        const char16_t* typed;
        float expected;
    } cases[] = {{u"128", 128}, {u"", 0}, {u"98.25", 98.25f}, {u"fast", 0}, {u"140.5.2", 140.5f}};
    for (const auto& c : cases) {
        // Back to 0 for each round: the dialog must start with "0.000", and a value left from the
        // round before must not pass as the new one.
        t->setParameter(15, 0);
        W::Answer a;
        a.choice = 0;
        a.text = c.typed;
        ui.platform.answer(W::Question::Kind::TextEntry, a);
        ed->showTempoDialog();
        EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().initial), "0.000");
        EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().title), "Quorvin Tambrel - Override Tempo");
        // Reading stops at the first character that does not fit: "140.5.2" gives 140.5, while
        // "fast" and an empty text give 0, which switches the override off.
        EXPECT_FLOAT_EQ(t->tempoOverrideValue(), c.expected) << W::utf16ToUtf8(c.typed);
    }
}

TEST_F(TambrelEditor, ProgramMenusHaveFourColumnsAndSaveAsksFirst) {
    open();
    t->setProgram(5);
    std::vector<Rows> seen;
    choose({"042 " + std::string(t->program(42).name)}, &seen);
    ed->showProgramMenu();
    EXPECT_EQ(t->getProgram(), 42);
    ASSERT_EQ(seen.size(), 1u);
    int items = 0, separators = 0;
    for (const auto& r : seen[0]) {
        if (r.flags & kPodoMfSeparator) {
            ++separators;
            continue;
        }
        // A command is the program's number plus one, as 0 stands for "nothing chosen". Program 42
        // is command 43 and lies in column 42 / 32 = 1.
        EXPECT_EQ(r.column, (r.command - 1) / 32) << r.text;
        // Program 5 carries the mark although 42 is current by now: the rows were recorded before
        // the click.
        EXPECT_EQ(bool(r.flags & kPodoMfChecked), r.command == 6) << r.text;
        EXPECT_EQ(bool(r.flags & kPodoMfDefault), r.command == 6) << r.text;
        ++items;
    }
    EXPECT_EQ(items, 128);
    EXPECT_EQ(separators, 12);

    // A copy, because the save below gives program 17 another name.
    const std::string name17 = t->program(17).name;
    choose({"017 " + name17});
    answerMessage(1);  // Cancel
    ed->showSaveProgramMenu();
    const W::Question& q = ui.platform.asked.back();
    EXPECT_EQ(W::utf16ToUtf8(q.title), "Quorvin Tambrel");
    EXPECT_EQ(W::utf16ToUtf8(q.text), "Are you sure?\n\nSave This Preset to 017 " + name17);
    EXPECT_EQ(t->getProgram(), 42);
    t->setProgramName(const_cast<char*>("Mine"));
    choose({"017 " + name17});
    answerMessage(0);
    ed->showSaveProgramMenu();
    // Saving copies the current program over number 17 and also moves there.
    EXPECT_EQ(t->getProgram(), 17);
    EXPECT_STREQ(t->program(17).name, "Mine");
}

TEST_F(TambrelEditor, TheAssignMenuOfEachKindOfControl) {
    open();
    setGlobal(6, 7);
    t->setParameter(6, 0.2f);
    t->setEntryMin(true, 6);
    std::vector<Rows> seen;
    choose({}, &seen);
    ed->showAssignMenu(6, 10, 10);
    ASSERT_EQ(seen.size(), 1u);
    const Rows& k = seen[0];
    EXPECT_TRUE(row(k, "WYSIWYC")->flags & kPodoMfChecked);
    EXPECT_EQ(row(k, "&Learn (#7:Volume)")->command, 11);
    EXPECT_NE(row(k, "&Forget"), nullptr);
    // Min and max rows show the stored limits: 0.2 was taken from the parameter by setEntryMin,
    // and the max is still 1.
    EXPECT_EQ(row(k, "Set &Min  (0.200000)")->command, 13);
    EXPECT_EQ(row(k, "Se&t M&ax (1.000000)")->command, 14);
    EXPECT_EQ(row(k, "&Reverse")->command, 15);
    ASSERT_NE(row(k, "Performance"), nullptr);
    EXPECT_EQ(row(k, "Performance")->column, 1);
    // "&Learn" with command 11 belongs to the global layer, "Learn" without an ampersand to the
    // Performance one. Only the exact spelling keeps them apart.
    EXPECT_EQ(row(k, "Learn")->command, 31);
    EXPECT_TRUE(row(k, "Individual assign")->flags & kPodoMfGrayed);

    // The controller submenu: five columns, the blocked codes disabled.
    seen.clear();
    choose({"Assign", "074 " + std::string(midiCodeName(74))}, &seen);
    ed->showAssignMenu(6, 10, 10);
    EXPECT_EQ(int(t->globalLayer()[6].code), 74);
    EXPECT_EQ(int(t->liveAssignments()[6].code), 0);
    ASSERT_GE(seen.size(), 2u);
    const Rows& sub = seen[1];
    for (const auto& r : sub) {
        if (r.flags & kPodoMfSeparator) continue;
        // Commands of this submenu are the code plus 1000.
        const int c = r.command - 1000;
        // Bank select (0 and 32), the parameter number controllers (98 to 101) and the channel
        // mode messages (120 to 127) have meanings of their own in MIDI and cannot be assigned.
        const bool blocked = c == 0 || c == 32 || (c >= 98 && c <= 101) || (c >= 120 && c <= 127);
        EXPECT_EQ(bool(r.flags & kPodoMfDisabled), blocked) << r.text;
        EXPECT_EQ(r.column, c / 32) << r.text;
        // Controller 7 is still checked, since the submenu was recorded before 74 was clicked.
        EXPECT_EQ(bool(r.flags & kPodoMfChecked), c == 7) << r.text;
    }
    EXPECT_EQ(row(sub, "130 Pitchbend"), nullptr);  // the event codes show no number
    EXPECT_NE(row(sub, "Pitchbend"), nullptr);

    // Set Min above the max swaps them; the Performance choice leaves WYSIWYC.
    t->setParameter(6, 0.8f);
    t->setEntryMax(true, 6);
    t->setParameter(6, 0.5f);
    // A row's text contains the limit stored so far, so the script must name the old value, 0.8,
    // though the click stores the parameter's 0.5.
    choose({"Se&t M&ax (0.800000)"});
    ed->showAssignMenu(6, 10, 10);
    t->setParameter(6, 0.9f);
    choose({"Set &Min  (0.000000)"});
    ed->showAssignMenu(6, 10, 10);
    // The min chosen was 0.9 with a max of 0.5, and the two were exchanged. The row above read
    // 0.000000, not 0.2, so choosing code 74 had reset the range.
    EXPECT_FLOAT_EQ(float(t->globalLayer()[6].min), 0.5f);
    EXPECT_FLOAT_EQ(float(t->globalLayer()[6].max), 0.9f);

    // The wet-only button: no Set Min/Max, no Performance; a type list with
    // an empty clipboard: Clipboard and Copy only.
    setGlobal(16, 20);
    seen.clear();
    choose({}, &seen);
    ed->showAssignMenu(16, 10, 10);
    EXPECT_EQ(row(seen[0], "Performance"), nullptr);
    EXPECT_EQ(row(seen[0], "&Reverse")->command, 15);
    for (const auto& r : seen[0]) EXPECT_EQ(r.text.find("Set "), std::string::npos) << r.text;
    seen.clear();
    choose({"Cop&y"}, &seen);
    ed->showAssignMenu(4, 10, 10);
    EXPECT_EQ(seen[0][0].text, "Clipboard");
    // Seen was recorded before "Cop&y" was clicked, while the clipboard was still empty. The next
    // menu, after the copy, offers Paste and Swap.
    EXPECT_EQ(row(seen[0], "&Paste"), nullptr);
    seen.clear();
    choose({}, &seen);
    ed->showAssignMenu(4, 10, 10);
    EXPECT_NE(row(seen[0], "&Paste"), nullptr);
    EXPECT_NE(row(seen[0], "S&wap"), nullptr);
}

TEST_F(TambrelEditor, AssignCommandsChangeTheLayersAndTheirCounts) {
    open();
    setGlobal(9, 0);
    Tambrix::setConfigSettings(1);
    // Counts are compared with this starting value, so assignments already waiting for a
    // controller do not matter.
    const int armed = t->armedGlobal();
    choose({"&Learn"});
    ed->showAssignMenu(9, 0, 0);
    EXPECT_EQ(t->armedGlobal(), armed + 1);
    EXPECT_NE(int(t->globalLayer()[9].state), 0);
    // This row is there only while the parameter waits; choosing it brings the count back down.
    choose({"&Cancel"});
    ed->showAssignMenu(9, 0, 0);
    EXPECT_EQ(t->armedGlobal(), armed);

    // The Performance layer: its own choice, learn, reverse and forget.
    choose({"Assign", "074 " + std::string(midiCodeName(74))});  // the first "Assign": WYSIWYC
    ed->showAssignMenu(9, 0, 0);
    EXPECT_STREQ(ed->knob(3)->getOverlay()->getLineText(0), "074");
    const int programArmed = t->armedProgram();
    choose({"Learn"});
    ed->showAssignMenu(9, 0, 0);
    EXPECT_EQ(t->armedProgram(), programArmed + 1);
    // Learning alone assigns nothing: the code stays 0 until a controller arrives.
    EXPECT_EQ(int(t->liveAssignments()[9].code), 0);
    choose({"&Reverse"});
    ed->showAssignMenu(9, 0, 0);
    EXPECT_NE(int(t->globalLayer()[9].reversed), 0);
    choose({"&Forget"});
    ed->showAssignMenu(9, 0, 0);
    EXPECT_EQ(int(t->globalLayer()[9].code), 0);
    EXPECT_STREQ(ed->knob(3)->getOverlay()->getLineText(0), "---");

    // Copy slot 1, paste it over slot 3.
    t->setParameter(3, 26 / 127.0f);
    t->setParameter(0, 1);
    choose({"Cop&y"});
    // Tags 3, 4 and 5 are the type lists of the three slots, so this copies slot 1 and the paste
    // below goes to slot 3. Type and switch both travel.
    ed->showAssignMenu(3, 0, 0);
    choose({"&Paste"});
    ed->showAssignMenu(5, 0, 0);
    EXPECT_EQ(t->slot(2).type, 26);
    EXPECT_EQ(t->slot(2).on, 1);
}

TEST_F(TambrelEditor, InfoLinesFollowTheMouseAtIdle) {
    open();
    t->setParameter(6, 0.3f);
    t->setParameter(3, 26 / 127.0f);
    // The two parameters set above have already written these lines. They are cleared so that only
    // the mouse can bring them back.
    ed->clearParameterInfo();
    ui.platform.move(*ed->getFrame()->getWindow(), {300 + 22, 37});
    ed->idle();
    ed->idle();
    EXPECT_STREQ(ed->infoLine(0)->getLineText(0), "[1] Delay");
    EXPECT_EQ(std::string(ed->infoLine(1)->getLineText(0)).rfind("Time = ", 0), 0u);
}

// --- file dialogs ---------------------------------------------------------------------

TEST_F(TambrelEditor, FileDialogsRememberTheirPlacesAndShowErrorsWithThePath) {
    open();
    const std::string missing = (dir_ / "banks" / "a.fxb").string();
    W::Answer chosen;
    chosen.paths = {missing};
    ui.platform.answer(W::Question::Kind::OpenFile, chosen);
    answerMessage(0);
    ed->importBank();
    ASSERT_GE(ui.platform.asked.size(), 2u);
    // The questions are kept in the order asked: the file dialog first, then the box that reports
    // the failed import.
    const W::Question& dialog = ui.platform.asked[0];
    EXPECT_EQ(W::utf16ToUtf8(dialog.title), "Import Tambrel Bank");
    ASSERT_EQ(dialog.choices.size(), 2u);
    EXPECT_EQ(W::utf16ToUtf8(dialog.choices[0]), "Tambrel Bank (*.fxb)|*.fxb");
    EXPECT_EQ(W::utf16ToUtf8(dialog.choices[1]).rfind("Any Type (*.*)", 0), 0u);
    const W::Question& error = ui.platform.asked[1];
    EXPECT_EQ(W::utf16ToUtf8(error.title), "Quorvin Tambrel");
    EXPECT_EQ(W::utf16ToUtf8(error.text), missing + "\n\n" + podoFileErrorText(3));
    podoStr name("Path - BankFXB Import"), value;
    // The path is remembered although the import failed, and the next dialog starts from it.
    ASSERT_TRUE(t->registryReadUser(name, value));
    EXPECT_EQ(std::string(value.c_str()), missing);

    // The next import starts there; an export keeps its own place.
    ui.platform.answer(W::Question::Kind::OpenFile, {});
    ed->importBank();
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().initial), missing);
    // No extension here: the export adds ".fxp" itself, and the remembered path includes it.
    const std::string out = (dir_ / "out").string();
    W::Answer saved;
    saved.paths = {out};
    ui.platform.answer(W::Question::Kind::SaveFile, saved);
    ed->exportProgram();
    EXPECT_EQ(W::utf16ToUtf8(ui.platform.asked.back().initial), "");
    EXPECT_TRUE(fs::exists(out + ".fxp"));
    podoStr exportName("Path - ProgramFXP Export");
    ASSERT_TRUE(t->registryReadUser(exportName, value));
    EXPECT_EQ(std::string(value.c_str()), out + ".fxp");
}

// --- the audio thread ------------------------------------------------------------------

TEST_F(TambrelEditor, MidiChangesDuringProcessShowAtTheNextIdle) {
    open();
    t->resume();
    setGlobal(6, 18);
    Events ev;
    // A control change on the first channel: controller 18 at 127, the top value, which becomes
    // 1.0 in the parameter.
    ev.add(0xB0, 18, 127);
    t->processEvents(&ev.head);
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    // A value that neither the event nor the program would give, so any write to the knob during
    // the block would show.
    ed->knob(0)->setValue(0.1f);
    {
        // The inner block limits the guard to the audio call; the checks after it run outside.
        // There is no second thread in this test: what matters is that the change arrives through
        // processReplacing.
        MvTest::AllocGuard guard;
        t->processReplacing(io, io, 64);
    }
    EXPECT_FLOAT_EQ(t->getParameter(6), 1.0f);
    EXPECT_FLOAT_EQ(ed->knob(0)->getValue(), 0.1f);  // untouched by the audio thread
    ed->idle();
    EXPECT_FLOAT_EQ(ed->knob(0)->getValue(), 1.0f);

    // A program change by MIDI: the panel follows at the next idle.
    Events change;
    // A program change has one data byte, here program 1; the last argument only fills the slot.
    change.add(0xC0, 1, 0);
    t->processEvents(&change.head);
    {
        MvTest::AllocGuard guard;
        t->processReplacing(io, io, 64);
    }
    EXPECT_EQ(t->getProgram(), 1);
    // The plug-in is already at program 1 while the panel still shows 0. Number, name and switches
    // follow together at the next idle.
    EXPECT_STREQ(ed->programNumberLabel()->getLineText(0), "000:");
    ed->idle();
    EXPECT_STREQ(ed->programNumberLabel()->getLineText(0), "001:");
    EXPECT_STREQ(ed->nameField()->getText(), t->program(1).name);
    EXPECT_EQ(ed->slotSwitch(0)->getValue(), 1);  // "Delay + Hall" has slot 1 on
}

}  // namespace
