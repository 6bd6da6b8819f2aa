// The overwrite question and its "Save As" way out, the locate dialog of a
// missing file and the question after a failed one, with scripted answers.
#include <thread>

#include "mvlib/ByteReader.h"
#include "mvui/dialogs/FileSelector.h"
#include "mvui/platform/Tooltip.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

using SaveFilterTest = OpenEditor;
using ZV::SaveFilter;

// An answer for all items is remembered per reason: after "Yes to All" for existing files, a file
// changed on disk still brings up its own question.
TEST_F(SaveFilterTest, YesToAllHoldsForItsReasonOnly) {
    UiSaveFilter f(ui.get(), UiSaveFilter::Ask);
    std::u16string target;
    // The number is the index into the buttons listed below, so 2 is "Yes to &All".
    reply(2);
    EXPECT_TRUE(f.mayOverwrite(u"/x/one.wav", target, SaveFilter::Exists));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"Overwrite item?");
    EXPECT_EQ(asked[0].text, u"/x/one.wav already exists . Do you want to overwrite it?");
    EXPECT_EQ(asked[0].buttons,
              (std::vector<std::u16string>{u"&Yes", u"&No", u"Yes to &All", u"N&o to All"}));
    EXPECT_EQ(asked[0].flags, 4u);
    // No reply is queued for this call, and the count of questions must stay at one.
    EXPECT_TRUE(f.mayOverwrite(u"/x/two.wav", target, SaveFilter::Exists));
    EXPECT_EQ(asked.size(), 1u);
    reply(0);
    EXPECT_TRUE(f.mayOverwrite(u"/x/own.zvprog", target, SaveFilter::ChangedOnDisk));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, u"/x/own.zvprog modified on disk . Do you want to overwrite it?");
    // The target is filled by the "Save As" way out alone; a plain yes leaves it empty, and the
    // saver keeps its own path.
    EXPECT_TRUE(target.empty());
    EXPECT_TRUE(dialogs.empty());
}

// Refusing leads to a second chance: the result is false when that dialog is cancelled, and true
// with a new target when a name is chosen.
TEST_F(SaveFilterTest, NoOpensSaveAsAtTheFileAndACancelSkipsTheItem) {
    UiSaveFilter f(ui.get(), UiSaveFilter::Ask);
    std::u16string target;
    reply(1);
    // An empty optional stands for a cancelled dialog.
    dialogAnswers.push_back(std::nullopt);
    EXPECT_FALSE(f.mayOverwrite(u"/songs/set/Lead?.zvprog", target, SaveFilter::Exists));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].mode, FileDialogRequest::Save);
    EXPECT_EQ(dialogs[0].title, u"Save As");
    EXPECT_EQ(dialogs[0].folder, u"/songs/set");
    // The question mark cannot be part of a Windows file name, so the suggestion carries an
    // underscore in its place.
    EXPECT_EQ(dialogs[0].name, u"Lead_.zvprog");
    EXPECT_EQ(dialogs[0].filter, &ZV::FileTypes::zvProgram);
    EXPECT_EQ(dialogs[0].owner, ui->frame());
    EXPECT_TRUE(target.empty());
    // Accepted: the saver writes there instead.
    reply(1);
    dialogAnswers.push_back(u"/songs/other.zvprog");
    // True here means "write, but to `target`", so a caller has to look at the target as well as
    // the result.
    EXPECT_TRUE(f.mayOverwrite(u"/songs/set/Lead.zvprog", target, SaveFilter::Exists));
    EXPECT_EQ(target, u"/songs/other.zvprog");
    // "N&o to All": this item still gets its dialog, later ones are kept.
    reply(3);
    // Emptied so that the path accepted above does not carry over into the next question.
    target.clear();
    EXPECT_FALSE(f.mayOverwrite(u"/songs/a.unknown", target, SaveFilter::Exists));
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[2].filter, nullptr);  // an unknown type gets no filters
    // Neither a question nor a dialog appears: three calls asked before this one, and both counts
    // stay at three.
    EXPECT_FALSE(f.mayOverwrite(u"/songs/b.wav", target, SaveFilter::Exists));
    EXPECT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(asked.size(), 3u);
}

// Saving a program also writes its waves beside it, named after the wave, so "Kick" lands on the
// Kick.wav already there. Refusing that one file must not stop the program's own file from being
// written.
TEST_F(SaveFilterTest, ASaveEntryAsksBeforeReplacingAnotherFileAndEmptiesTheScratchBank) {
    auto preview = MvLib::makeRef<MvPlug::Wave>(u16(wav("preview.wav")));
    // Stands for a wave left over from a preview; the save has to clear it even though the user
    // skips a file.
    ui->scratchBank.addWave(preview.get());
    auto kick = EngineTest::sineWave(220, 441);
    kick->name = u"Kick";
    auto program = MvLib::makeRef<ZV::Program>(u"Drums");
    auto group = MvLib::makeRef<ZV::Group>();
    group->addWaveSplit(*kick, 36);
    program->addGroup(group.get());
    {
        ZV::Zelvic::Lock lock(*plugin);
        plugin->addWave(kick.get());
        plugin->addProgram(program.get());
    }
    // Another item's file stands where the wave would go.
    const fs::path other = tmp / "Kick.wav";
    MvTest::writeFile(other, std::string("old"));
    const fs::path doc = tmp / "Drums.zvprog";
    reply(1);  // "&No", then cancel the "Save As": the wave is skipped
    ui->saveProgramFile(u16(doc), false, false, program.get());
    EXPECT_TRUE(ui->scratchBank.waves().empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, u16(other) + u" already exists . Do you want to overwrite it?");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].name, u"Kick.wav");
    auto bytes = MvTest::readFile(other);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
    EXPECT_TRUE(fs::exists(doc));
    // The earlier refusal held for that one save, so the same wave is asked about again, this time
    // with "&Yes".
    reply(0);
    ui->saveProgramFile(u16(doc), false, false, program.get());
    bytes = MvTest::readFile(other);
    // The first four bytes of a wave file replace the "old" text, which proves the overwrite took
    // place.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
}

// The wave entry writes the wave alone (it refers to nothing, so there is no
// content to copy), and the bubble names what was written.
TEST_F(SaveFilterTest, TheWaveEntryWritesOneWaveFileAndTheBubbleNamesIt) {
    auto wave = EngineTest::sineWave(220, 441);
    wave->name = u"Kick";
    // The "Saved" folder does not exist yet, so the save has to create it.
    const fs::path out = tmp / "Saved" / "Out.wav";
    ui->saveWaveFile(u16(out), false, true, wave.get());
    // soxi -s prints the number of samples, here the 441 that sineWave was asked for.
    const MvTest::RunResult frames = MvTest::run({"soxi", "-s", out.string()});
    ASSERT_EQ(frames.status, 0) << frames.err;
    EXPECT_EQ(frames.out, "441\n");
    // One entry in the folder means that no content folder was made next to the wave.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "Saved"), fs::directory_iterator()), 1);
    // Saving moves the wave to its new path, so later saves and references use that file.
    EXPECT_EQ(wave->path(), u16(out));
    EXPECT_TRUE(asked.empty());
    auto* bubble = static_cast<MvUi::PlatformFrame::Win32Tooltips*>(ui->statusBubble());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->text(), u"Saved :\n   Out.wav");
    // The document entries report the same way.
    auto program = MvLib::makeRef<ZV::Program>(u"Lead");
    ui->saveProgramFile(u16(tmp / "Lead.zvprog"), false, false, program.get());
    EXPECT_EQ(bubble->text(), u"Saved :\n   Lead.zvprog");
    // With no wave there is nothing to report, and the bubble keeps the text of the save before.
    ui->saveWaveFile(u16(out), false, false, nullptr);  // nothing to save
    EXPECT_EQ(bubble->text(), u"Saved :\n   Lead.zvprog");
}

// The path is both input and output: it is replaced when the file is found and left alone on a
// cancel. The extension decides the filter and whether the play controls are offered.
TEST_F(SaveFilterTest, AMissingWaveIsLocatedWithPlayControlsAProgramWithSearchOnly) {
    UiFindMissing m(ui.get());
    std::u16string path = u"C:\\Samples\\Kick.wav";
    dialogAnswers.push_back(u"/found/Kick.wav");
    EXPECT_TRUE(m.locate(path));
    EXPECT_EQ(path, u"/found/Kick.wav");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].mode, FileDialogRequest::Open);
    EXPECT_EQ(dialogs[0].title, u"Cannot locate file: C:\\Samples\\Kick.wav");
    EXPECT_EQ(dialogs[0].customControls, FileDialogRequest::kSearchButton | FileDialogRequest::kPlayControls);
    EXPECT_EQ(dialogs[0].filter, &ZV::FileTypes::wave);
    // The title shows the stored path as it is, while the starting folder has its backslashes
    // turned into slashes.
    EXPECT_EQ(dialogs[0].folder, u"C:/Samples");
    EXPECT_EQ(dialogs[0].name, u"Kick.wav");
    path = u"/gone/Strings.zvprog";
    EXPECT_FALSE(m.locate(path));  // cancelled
    EXPECT_EQ(path, u"/gone/Strings.zvprog");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].customControls, FileDialogRequest::kSearchButton);
    EXPECT_EQ(dialogs[1].filter, &ZV::FileTypes::zvProgram);
}

// skipFailed looks at the exception being handled. Outside a handler there is none, giving
// "Unknown problem"; a thrown int gives "Unknown exception"; a std::exception gives its own text.
// True means that the load goes on.
TEST_F(SaveFilterTest, TheErrorQuestionAndDontPromptForAnyMoreFiles) {
    UiFindMissing m(ui.get());
    reply(1);
    EXPECT_TRUE(m.skipFailed(u"outside"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"outside");
    EXPECT_EQ(asked[0].text, u"Error: Unknown problem");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::u16string>{u"&Abort", u"&Continue loading"}));
    EXPECT_EQ(asked[0].flags, 0x44u);
    EXPECT_EQ(asked[0].checkLabel, u"Don't prompt for any more files");
    try {
        throw 42;
    } catch (...) {
        reply(1);
        EXPECT_TRUE(m.skipFailed(u"odd"));
    }
    EXPECT_EQ(asked.back().text, u"Error: Unknown exception");
    try {
        throw std::runtime_error("Malformed wave");
    } catch (...) {
        // The second argument ticks the check box, which silences this object for the rest of the
        // load.
        reply(1, true);
        EXPECT_TRUE(m.skipFailed(u"/s/a.wav"));
        EXPECT_EQ(asked.back().text, u"Error: Malformed wave");
        // From now on nothing is asked and the load goes on.
        EXPECT_TRUE(m.skipFailed(u"/s/b.wav"));
    }
    std::u16string path = u"/s/c.wav";
    // The tick also covers missing files: no dialog opens, and the file counts as not found.
    EXPECT_FALSE(m.locate(path));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(dialogs.empty());

    // A new object starts asking again, so the silence belongs to one load and not to the editor.
    UiFindMissing n(ui.get());
    reply(0);
    EXPECT_FALSE(n.skipFailed(u"x"));
    EXPECT_FALSE(n.skipFailed(u"y"));  // aborted: no second question
    EXPECT_EQ(asked.size(), 4u);
    // An abort at the progress screen is no failure to ask about.
    UiFindMissing o(ui.get());
    try {
        throw AbortLoading();
    } catch (...) {
        // AbortLoading does not derive from std::exception and would otherwise be shown as an
        // unknown exception. The user has already decided, so the load ends without a question.
        EXPECT_FALSE(o.skipFailed(u"z"));
    }
    EXPECT_EQ(asked.size(), 4u);
}

// With nobody to ask, a missing file stays missing and an existing file is not overwritten.
TEST_F(SaveFilterTest, WithoutAnOpenEditorTheSafeAnswers) {
    ui->close();
    UiFindMissing m(ui.get());
    std::u16string path = u"/gone.wav";
    EXPECT_FALSE(m.locate(path));
    UiSaveFilter f(ui.get(), UiSaveFilter::Ask);
    std::u16string target;
    EXPECT_FALSE(f.mayOverwrite(u"/x.wav", target, SaveFilter::Exists));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(dialogs.empty());
}

}  // namespace

namespace {

TEST_F(SaveFilterTest, AStateChunkWhoseWaveMovedAsksForItAndLoadsItFromThere) {
    const fs::path a = wav("a.wav", 300);
    {
        auto wave = MvLib::makeRef<MvPlug::Wave>(u16(a));
        EngineTest::install(*plugin, *wave);
        ZV::Zelvic::Lock lock(*plugin);
        plugin->addWave(wave.get());
    }
    // The chunk refers to the wave's file (the setting is shared by the
    // test program's plug-ins).
    plugin->settings().saveAllWavesInFXB = false;
    // Taken before the file is moved, so the chunk holds the old path.
    const std::string state = chunk();
    fs::create_directory(tmp / "moved");
    const fs::path moved = tmp / "moved" / "a.wav";
    fs::rename(a, moved);

    // A plug-in whose editor object is made with it, as the entry file does.
    ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) { return std::make_unique<PluginUi>(z); });
    // The factory is set just while this plug-in is constructed, which gives it an editor of its
    // own; clearing it straight afterwards keeps it from affecting plug-ins made later.
    EngineTest::Plugin second;
    ZV::Zelvic::setEditorFactory(nullptr);
    auto* editor = dynamic_cast<PluginUi*>(second->editorObject());
    ASSERT_NE(editor, nullptr);
    editor->open(reinterpret_cast<void*>(uintptr_t(78)));
    dialogAnswers.push_back(u16(moved));
    MvLib::IO::ByteReader reader(state.data(), state.size());
    ASSERT_TRUE(second->loadBank(reader, u""));
    ASSERT_EQ(dialogs.size(), 1u);
    // Asked with the path the chunk stores.
    EXPECT_EQ(dialogs[0].title.substr(0, 20), u"Cannot locate file: ");
    EXPECT_EQ(dialogs[0].name, u"a.wav");
    // The dialog must belong to the second plug-in's editor, although the fixture's editor is open
    // as well.
    EXPECT_EQ(dialogs[0].owner, editor->frame());
    ASSERT_EQ(second->waves().size(), 1u);
    EXPECT_EQ(second->waves()[0]->path(), u16(moved));
    EXPECT_GT(second->waves()[0]->frames(), 0u);
    // From the host's thread nobody is asked: the wave stays missing.
    MvLib::IO::ByteReader again(state.data(), state.size());
    std::thread host([&] { second->loadBank(again, u""); });
    // Joining first makes it certain that the load is over before the dialogs are counted.
    host.join();
    EXPECT_EQ(dialogs.size(), 1u);
    editor->close();
}

// Without a scripted runner the request reaches the toolkit's own dialog.
TEST_F(SaveFilterTest, TheDefaultRunnerShowsTheToolkitsDialog) {
    ZV::Ui::setFileDialogRunner(nullptr);
    // Copies of the request's values, since the selector is gone once the runner has returned. A
    // mode of -1 means that the runner was not called.
    struct Seen {
        int mode = -1;
        std::u16string title, folder, name;
        uint32_t controls = 0;
        const MvUi::FileSelector::Filter* filter = nullptr;
        MvUi::Frame* owner = nullptr;
    } seen;
    // Replaces the layer beneath the program's own runner. The function refers to `seen`, so the
    // previous runner has to be back in place before the test ends.
    auto previous = MvUi::FileSelector::setRunner(
        [&](MvUi::FileSelector& s, MvUi::Frame* owner, MvUi::FileSelectCallbacks*) {
            seen = {s.mode, s.title, s.startFolder, s.startName, s.customControls, s.defaultFilter, owner};
            s.results.push_back(u"/elsewhere/found.wav");
            return true;
        });
    FileDialogRequest r;
    r.owner = ui->frame();
    r.mode = FileDialogRequest::Open;
    r.title = u"Cannot locate file: /x/a.wav";
    r.filter = &ZV::FileTypes::wave;
    startAt(r, u"/x/a.wav");
    r.customControls = FileDialogRequest::kPlayControls | FileDialogRequest::kSearchButton;
    EXPECT_EQ(runFileDialog(r), std::optional<std::u16string>(u"/elsewhere/found.wav"));
    EXPECT_EQ(seen.mode, MvUi::FileSelector::kOpen);
    EXPECT_EQ(seen.title, r.title);
    EXPECT_EQ(seen.folder, u"/x");
    EXPECT_EQ(seen.name, u"a.wav");
    // The play and search flags reach the toolkit combined into one mask.
    EXPECT_EQ(seen.controls, 9u);
    EXPECT_EQ(seen.filter, &ZV::FileTypes::wave);
    EXPECT_EQ(seen.owner, ui->frame());
    // Closed, nothing is asked.
    ui->close();
    r.owner = ui->frame();
    // Reset so that a call after the close would show; the result is the same empty optional as
    // for a cancel.
    seen.mode = -1;
    EXPECT_EQ(runFileDialog(r), std::nullopt);
    EXPECT_EQ(seen.mode, -1);
    MvUi::FileSelector::setRunner(std::move(previous));
}

}  // namespace
