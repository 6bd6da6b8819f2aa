// The auto-map dialog on a headless window: the token columns and their role
// boxes, the switches, the presets it creates, renames, overwrites and
// deletes (files read back by configparser), and the modal run's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mvlib/Text.h"
#include "mvui/controls/ComboBox.h"
#include "mvui/dialogs/MessageBox.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/AutoMapper.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/dialogs/AutoMapDialog.h"
#include "zelvic/ui/tests/ModalScript.h"

using namespace ZV;
using namespace ZV::Ui;
using Dialog = AutoMapDialog::Impl;
namespace fs = std::filesystem;

namespace {

// Test names and expected values are UTF-16 while gtest prints and compares std::string readily,
// so texts go through here before they are compared or shown.
std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// Opens an editor on a made-up window handle, keeps its presets in a temporary folder and answers
// message boxes from `answer`. A test either calls make() and works on the dialog's controls
// directly, or sets UiTest::sessionScript and lets the real modal run call it.
struct AutoMap : ::testing::Test {
    AutoMap() {
        ui = std::make_unique<PluginUi>(*plugin);
        ui->open(reinterpret_cast<void*>(uintptr_t(7)));
        ui->autoMapPresetList = std::make_shared<AutoMapPresetList>(MvLib::fromUtf8(data.path().string()),
                                                                    u"keymap", u".automap");
        // The presenter captures `this`, so the destructor has to put the previous one back. It
        // reads `answer` at the time of the question, which lets a step change the reply just
        // before its click.
        previous = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            asked.push_back(u8(r.title) + ": " + u8(r.text));
            MvUi::MessageReply reply;
            reply.label = answer;
            return reply;
        });
    }
    // The dialog goes first because it was built on *ui and on `options`. The presenter is
    // restored last, so a message raised while the editor closes would still be recorded and
    // answered instead of reaching the real one.
    ~AutoMap() override {
        dialog = nullptr;
        ui->close();
        ui.reset();
        MvUi::setMessagePresenter(std::move(previous));
    }
    AutoMapPresetList& list() { return *ui->autoMapPresetList; }
    // mergeGroups keeps its default, which is on: a preset added with roles {7, 1} reads back as
    // "71:1:1".
    void addPreset(const char16_t* name, std::vector<std::uint8_t> roles, bool root = true) {
        AutoMapOptions o;
        o.tokenRoles = std::move(roles);
        o.useWaveRoot = root;
        list().add(name, o);
    }
    // Builds the dialog without its modal loop. Missing roles are filled with 0 but surplus ones
    // are kept, so {7} becomes {7, 0, 0} for three tokens while a list of five stays five long.
    void make(const std::u16string& name) {
        const auto tokens = AutoMapper::tokens(name);
        if (options.tokenRoles.size() < tokens.size()) options.tokenRoles.resize(tokens.size(), 0);
        dialog = MvLib::SharedRef<Dialog>::adopt(new Dialog(*ui, options, name, tokens));
    }
    // Changing a control takes two steps, as a user's edit does: the value is stored, then
    // reported to the dialog. The assertion leaves this helper alone, so after a wrong tag the
    // test itself runs on.
    void set(int tag, double v) {
        MvUi::Control* c = dialog->control(tag);
        ASSERT_NE(c, nullptr) << tag;
        c->setValue(v);
        dialog->valueChanged(c);
    }
    // Press and release are both reported, yet one click must act once: a click on the create
    // button adds a single preset.
    void click(int tag) {
        set(tag, 1);
        set(tag, 0);
    }
    // The box's confirmed text: the model first, then the change report.
    void type(const std::u16string& text) {
        // The index is -1 when nothing is selected, and the dialog has to accept that as a new
        // name.
        dialog->setItemText(dialog->presetBox().selectedIndex, text, dialog->presetBox());
        dialog->valueChanged(&dialog->presetBox());
    }
    // Names come in list order, whereas files() sorts by stem. "BellsTubes" is therefore last here
    // and first there.
    std::string names() {
        std::string s;
        for (auto& p : list()) s += (s.empty() ? "" : ",") + u8(p.name);
        return s;
    }
    // The preset files as configparser reads them: "stem:roles:root:merge;".
    std::string files() {
        // An independent parser checks the format. The slice [:-8] cuts ".automap", and the roles
        // are joined without a separator, which stays readable because they are single digits: {7,
        // 1} gives "71". A missing switch shows as "?", but a missing token count or role raises
        // an error and so a non-zero status.
        const auto r = MvTest::python(
            "import configparser, glob, os, sys\n"
            "out = []\n"
            "fs = glob.glob(os.path.join(sys.argv[1], 'presets', 'keymap', '*.automap'))\n"
            "for f in sorted(fs, key=lambda f: os.path.basename(f)[:-8]):\n"
            "    b = open(f, 'rb').read()\n"
            "    t = b.decode('utf-16') if b[:2] in (b'\\xff\\xfe', b'\\xfe\\xff') else "
            "b.decode('utf-8-sig')\n"
            "    c = configparser.ConfigParser(); c.optionxform = str; c.read_string(t)\n"
            "    g = c['Global']\n"
            "    n = int(g['Tokens'])\n"
            "    roles = ''.join(g['Token%d' % i] for i in range(n))\n"
            "    out.append('%s:%s:%s:%s' % (os.path.basename(f)[:-8], roles, g.get('UseWaveRoot', '?'),"
            " g.get('MergeGroups', '?')))\n"
            "print(';'.join(out))\n",
            {data.path().string()});
        EXPECT_EQ(r.status, 0) << r.err;
        // With no presets Python prints a bare newline, so the result is the empty string the step
        // table expects after the last delete.
        std::string s = r.out;
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    UiTest::ModalScope modal;
    EngineTest::Plugin plugin;
    MvTest::TempDir data;
    std::unique_ptr<PluginUi> ui;
    // The dialog writes straight into this object, so tests read the outcome here and it must live
    // as long as the dialog.
    AutoMapOptions options;
    MvLib::SharedRef<Dialog> dialog;
    MvUi::MessagePresenter previous;
    std::vector<std::string> asked;
    // The reply names a button by its full label, ampersand included. Refusing is the default, so
    // a delete goes through just where a step asks for it.
    std::u16string answer = u"&No";
};

// Separators are underscore, hyphen and space, and an empty piece counts: "_C3" has two tokens.
// Roles beyond the name's tokens get no box but are kept, as the five stored ones for
// "Piano_C3_v1" show.
TEST_F(AutoMap, OneColumnAndRoleBoxPerToken) {
    struct Case {
        const char16_t* name;
        std::vector<std::uint8_t> stored;
        int boxes;
        std::vector<std::uint8_t> roles;
    } cases[] = {
        {u"a_b-c d", {}, 4, {0, 0, 0, 0}},
        {u"Piano_C3_v1", {7, 1, 3, 5, 6}, 3, {7, 1, 3, 5, 6}},
        {u"Piano_C3_v1", {7}, 3, {7, 0, 0}},
        {u"_C3", {}, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        options = AutoMapOptions();
        options.tokenRoles = c.stored;
        // Ends the session with a result that run() must report as false. The padding of the roles
        // is still visible in run.options afterwards.
        UiTest::sessionScript = [](MvUi::Frame& f) { dynamic_cast<Dialog&>(f).end(2); };
        AutoMapDialog run(*ui, options);
        EXPECT_FALSE(run.run(c.name));
        EXPECT_EQ(run.options.tokenRoles, c.roles) << u8(c.name);

        // These roles are already padded by run(), so make() adds nothing and the boxes show what
        // run() produced.
        options = run.options;
        make(c.name);
        // Role boxes have consecutive tags, and control() gives null for the first tag past the
        // last box, which ends the count.
        int boxes = 0;
        while (dialog->control(Dialog::kTagFirstRole + boxes)) ++boxes;
        EXPECT_EQ(boxes, c.boxes) << u8(c.name);
        auto* box = dynamic_cast<MvUi::ComboBox*>(dialog->control(Dialog::kTagFirstRole));
        // An item's index is the role number itself, so eight items cover roles 0 to 7 and role 7
        // must show roleNames[7].
        EXPECT_EQ(dialog->numItems(*box), 8);
        EXPECT_EQ(u8(dialog->getItemText(c.roles[0], *box)), u8(AutoMapper::roleNames[c.roles[0]]));
        EXPECT_EQ(box->getValue(), c.roles[0]);
    }
    // A name without tokens: the heading and no role boxes.
    options = AutoMapOptions();
    make(u"");
    EXPECT_EQ(dialog->control(Dialog::kTagFirstRole), nullptr);
}

TEST_F(AutoMap, ControlsWriteTheOptionsAtOnce) {
    // Both switches start on, so that setting them to 0 below is a real change.
    options.useWaveRoot = true;
    options.mergeGroups = true;
    make(u"Bell_C4");
    EXPECT_EQ(dialog->control(Dialog::kTagWaveRoot)->getValue(), 1);
    set(Dialog::kTagWaveRoot, 0);
    set(Dialog::kTagMerge, 0);
    set(Dialog::kTagFirstRole + 1, 1);
    set(Dialog::kTagFirstRole, 7);
    // Nothing has confirmed the dialog yet. The roles began as {0, 0}, and a box's distance from
    // kTagFirstRole picks the entry it writes.
    EXPECT_FALSE(options.useWaveRoot);
    EXPECT_FALSE(options.mergeGroups);
    EXPECT_EQ(options.tokenRoles, (std::vector<std::uint8_t>{7, 1}));
}

// The steps run in order on one dialog, so each expectation builds on the state left by the steps
// before it; inserting or moving one changes those after it.
TEST_F(AutoMap, PresetsCreatedRenamedOverwrittenAndDeleted) {
    // Each step on the dialog and what the list and the files show after it.
    addPreset(u"Keys", {7, 1});
    // Equal to the stored preset in roles and, by default, in both switches; this is what lets the
    // dialog find "Keys" as the match.
    options.tokenRoles = {7, 1};
    make(u"Bell_C4");
    // The matching preset is selected at the start.
    EXPECT_EQ(dialog->presetBox().selectedIndex, 0);
    struct Step {
        std::function<void(AutoMap&)> act;
        const char* names;
        // Index into the list order of `names`, or -1 for no selection.
        int selected;
        const char* files;
    } steps[] = {
        {[](AutoMap& t) { t.click(Dialog::kTagCreatePreset); }, "Keys,New preset", 1,
         "Keys:71:1:1;New preset:71:1:1"},
        {[](AutoMap& t) { t.click(Dialog::kTagCreatePreset); }, "Keys,New preset,New preset (1)", 2,
         "Keys:71:1:1;New preset:71:1:1;New preset (1):71:1:1"},
        // Its own name confirmed: the current settings go into it.
        {[](AutoMap& t) {
             // Changed before the name is confirmed, so the overwritten file can be told from its
             // neighbours: 71:0:1 against 71:1:1.
             t.set(Dialog::kTagWaveRoot, 0);
             t.type(u"New preset (1)");
         },
         "Keys,New preset,New preset (1)", 2, "Keys:71:1:1;New preset:71:1:1;New preset (1):71:0:1"},
        // A new name renames the selected one; its old file goes.
        {[](AutoMap& t) { t.type(u"Bells/Tubes"); }, "Keys,New preset,BellsTubes", 2,
         "BellsTubes:71:0:1;Keys:71:1:1;New preset:71:1:1"},
        // Another preset's name: that one takes the settings, no file is shared.
        {[](AutoMap& t) {
             // The wave root is still 0 from the earlier step, so "Keys" becomes 71:0:0 and gets
             // selected. "BellsTubes" keeps 71:0:1, which shows that the settings did not go into
             // the preset selected before.
             t.set(Dialog::kTagMerge, 0);
             t.type(u"Keys");
         },
         "Keys,New preset,BellsTubes", 0, "BellsTubes:71:0:1;Keys:71:0:0;New preset:71:1:1"},
        // Names a file cannot take change nothing.
        {[](AutoMap& t) {
             t.type(u"..");
             t.type(u"");
         },
         "Keys,New preset,BellsTubes", 0, "BellsTubes:71:0:1;Keys:71:0:0;New preset:71:1:1"},
        {[](AutoMap& t) {
             t.answer = u"&No";
             t.click(Dialog::kTagDeletePreset);
         },
         "Keys,New preset,BellsTubes", 0, "BellsTubes:71:0:1;Keys:71:0:0;New preset:71:1:1"},
        // Loading a preset sets the controls.
        {[](AutoMap& t) {
             t.dialog->presetBox().setSelectedIndex(1);
             // Moving the selection is not enough; this report is what loads the preset and turns
             // both switches on again.
             t.dialog->valueChanged(&t.dialog->presetBox());
         },
         "Keys,New preset,BellsTubes", 1, "BellsTubes:71:0:1;Keys:71:0:0;New preset:71:1:1"},
        {[](AutoMap& t) {
             // No report follows, so the preset is selected without being loaded, and the delete
             // acts on the selection.
             t.dialog->presetBox().setSelectedIndex(2);
             t.answer = u"&Yes";
             t.click(Dialog::kTagDeletePreset);
         },
         "Keys,New preset", 1, "Keys:71:0:0;New preset:71:1:1"},
        {[](AutoMap& t) {
             // The answer is still "&Yes". The second click finds "Keys" because the selection
             // falls back to a remaining preset after the first delete.
             t.click(Dialog::kTagDeletePreset);
             t.click(Dialog::kTagDeletePreset);
         },
         "", -1, ""},
        // Nothing selected: delete does nothing, a typed name is added.
        {[](AutoMap& t) {
             t.click(Dialog::kTagDeletePreset);
             t.type(u"Fresh");
         },
         "Fresh", 0, "Fresh:71:1:1"},
    };
    int n = 0;
    for (const Step& s : steps) {
        s.act(*this);
        EXPECT_EQ(names(), s.names) << "step " << n;
        EXPECT_EQ(dialog->presetBox().selectedIndex, s.selected) << "step " << n;
        EXPECT_EQ(files(), s.files) << "step " << n;
        ++n;
    }
    // Still on from loading "New preset". "Keys" held 0 and was selected between the two deletes,
    // so a selection moved by a delete does not load its preset.
    EXPECT_TRUE(options.useWaveRoot);
    ASSERT_GE(asked.size(), 2u);
    // Entry 0 is the refused question about "Keys".
    EXPECT_EQ(asked[1], "Delete preset?: Really delete preset \"BellsTubes\"? (This cannot be undone)");
}

// The dialog and its list exist before the folder is spoiled, so the failure can come from the
// write alone. List, selection and options must all stay as they were.
TEST_F(AutoMap, APresetThatCannotBeWrittenIsReportedAndNotListed) {
    addPreset(u"Keys", {7, 1});
    options.tokenRoles = {7, 1};
    make(u"Bell_C4");
    // A file where the presets' folder should be: nothing can be written there.
    fs::remove_all(data.path() / "presets" / "keymap");
    { std::ofstream(data.path() / "presets" / "keymap") << "x"; }
    asked.clear();
    click(Dialog::kTagCreatePreset);
    EXPECT_EQ(asked, (std::vector<std::string>{"Error: Could not create preset"}));
    EXPECT_EQ(names(), "Keys");
    EXPECT_EQ(dialog->presetBox().selectedIndex, 0);
    EXPECT_EQ(options.tokenRoles, (std::vector<std::uint8_t>{7, 1}));
}

// A free name comes back unchanged, and case matters. A taken one loses its number and counts from
// 1 again, so "Pad (3)" gives "Pad (1)", not "Pad (4)".
TEST_F(AutoMap, UniquePresetNamesNumberTheStem) {
    addPreset(u"New preset", {});
    addPreset(u"New preset (1)", {});
    addPreset(u"Pad (3)", {});
    EXPECT_EQ(u8(uniquePresetName(u"New preset", list())), "New preset (2)");
    EXPECT_EQ(u8(uniquePresetName(u"Pad (3)", list())), "Pad (1)");
    EXPECT_EQ(u8(uniquePresetName(u"Other", list())), "Other");
    EXPECT_EQ(u8(uniquePresetName(u"new preset", list())), "new preset");
}

TEST_F(AutoMap, CancelKeepsPresetsAndOkMapsTheDroppedWavesByTheirTokens) {
    auto bell = EngineTest::sineWave(440, 100);
    bell->name = u"Bell_C4";
    auto horn = EngineTest::sineWave(440, 100);
    horn->name = u"Horn_E4";
    EngineTest::Bound bound = EngineTest::install(*plugin, *bell, 0);
    {
        // Engine changes are made under the lock, and the block releases it before the dialog
        // runs.
        Zelvic::Lock lock(*plugin);
        plugin->addWave(horn.get());
        bound.group->addSplit(Split(*horn, 70));
    }
    // autoMapDroppedWaves gets no list of waves; it works from the editor's current program and
    // selection.
    ui->currentProgram = bound.program.get();
    ui->programs.selectItem(bound.program.get(), true);
    ui->groups.selectItem(bound.group.get(), true);

    UiTest::sessionScript = [](MvUi::Frame& f) {
        auto& d = dynamic_cast<Dialog&>(f);
        MvUi::Control* create = d.control(Dialog::kTagCreatePreset);
        create->setValue(1);
        d.valueChanged(create);
        MvUi::Control* cancel = d.control(Dialog::kTagCancel);
        cancel->setValue(1);
        d.valueChanged(cancel);
    };
    EXPECT_FALSE(autoMapDroppedWaves(*ui));
    // Preset changes are written at once and outlast a cancel, whereas the role settings do not
    // reach the editor's own options.
    EXPECT_EQ(names(), "New preset");
    EXPECT_TRUE(ui->autoMapOptions.tokenRoles.empty());

    UiTest::sessionScript = [](MvUi::Frame& f) {
        auto& d = dynamic_cast<Dialog&>(f);
        for (auto [tag, v] : {std::pair<int, int>{Dialog::kTagFirstRole, 7},
                              {Dialog::kTagFirstRole + 1, 1},
                              {Dialog::kTagMerge, 0}}) {
            MvUi::Control* c = d.control(tag);
            c->setValue(v);
            d.valueChanged(c);
        }
        // Return that no control takes acts as Ok.
        f.setFocusView(nullptr);
        d.onKeyDown(UiTest::keyOf(0, MvUi::kVKeyReturn));
    };
    EXPECT_TRUE(autoMapDroppedWaves(*ui));
    EXPECT_EQ(ui->autoMapOptions.tokenRoles, (std::vector<std::uint8_t>{7, 1}));
    EXPECT_FALSE(ui->autoMapOptions.mergeGroups);
    std::string groups;
    for (auto& g : bound.program->groups()) groups += u8(g->name) + ";";
    // The first token has role 7, and its text must turn up in the group names.
    EXPECT_NE(groups.find("Bell"), std::string::npos) << groups;
    EXPECT_NE(groups.find("Horn"), std::string::npos) << groups;
    EXPECT_TRUE(ui->canUndo());

    // The close box answers false.
    UiTest::sessionScript = [](MvUi::Frame& f) { UiTest::pressCloseBox(f); };
    AutoMapDialog closed(*ui, ui->autoMapOptions);
    EXPECT_FALSE(closed.run(u"Bell_C4"));
}

}  // namespace
