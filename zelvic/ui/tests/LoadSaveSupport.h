/*
 * Gives tests a fixture whose editor runs without a real screen or user. Its constructor swaps the
 * clock, message presenter and file dialog runner for scripted ones, then opens the editor; its
 * destructor closes the editor and puts them back. Tests queue answers first, run a load or save,
 * then read the recorded requests. The helpers write waves and program documents into the
 * fixture's temporary folder, and chunk() captures the sampler's state for comparing before and
 * after.
 */
#pragma once
// An editor open on the headless window layer, with scripted message boxes,
// file dialogs and progress clock, and sox-made waves and program documents
// on disk.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/platform/WindowFrame.h"
#include "sys/win/Headless.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/LoadJobs.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/dialogs/SaveFilter.h"

namespace LoadSaveTest {

namespace fs = std::filesystem;

inline std::u16string u16(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}
inline std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// The progress clock, in milliseconds.
inline std::int64_t& clockMs() {
    static std::int64_t ms = 0;
    return ms;
}
inline std::int64_t fakeClock() {
    // Converts to units of 100 ns: 1000 ms gives 10,000,000, which is one second.
    return clockMs() * 10000;
}

struct OpenEditor : ::testing::Test {
    Sys::Win::ScopedHeadless h;
    EngineTest::Plugin plugin;
    MvTest::TempDir tmp;
    std::unique_ptr<ZV::Ui::PluginUi> ui;
    std::deque<MvUi::MessageReply> replies;
    std::vector<MvUi::MessageRequest> asked;
    std::vector<ZV::Ui::FileDialogRequest> dialogs;
    std::deque<std::optional<std::u16string>> dialogAnswers;
    MvUi::MessagePresenter previousPresenter;
    ZV::Ui::FileDialogRunner previousRunner;
    ZV::Ui::UiProcess::Clock previousClock;

    OpenEditor() {
        MvUi::WindowFrame::install();
        clockMs() = 0;
        // The replaced clock is kept so that the destructor restores it even when a test has set
        // another one of its own.
        previousClock = ZV::Ui::UiProcess::setClock(&fakeClock);
        previousPresenter = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            asked.push_back(r);
            MvUi::MessageReply a;
            if (!replies.empty()) {
                a = replies.front();
                replies.pop_front();
            } else {
                // With no reply queued the last button is pressed: of four buttons, index 3.
                a.button = int(r.buttons.size()) - 1;
            }
            return a;
        });
        previousRunner = ZV::Ui::setFileDialogRunner([this](const ZV::Ui::FileDialogRequest& r) {
            dialogs.push_back(r);
            // With no answer queued the runner returns an empty optional, so no path is chosen.
            std::optional<std::u16string> a;
            if (!dialogAnswers.empty()) {
                a = dialogAnswers.front();
                dialogAnswers.pop_front();
            }
            return a;
        });
        ui = std::make_unique<ZV::Ui::PluginUi>(*plugin);
        ui->open(reinterpret_cast<void*>(uintptr_t(77)));
    }
    ~OpenEditor() override {
        // The editor goes first, while the hooks it may call still stand. The hooks capture this
        // fixture, so they must be replaced before its members die. A test may already have reset
        // ui.
        if (ui) ui->close();
        ui.reset();
        ZV::Ui::setFileDialogRunner(std::move(previousRunner));
        MvUi::setMessagePresenter(std::move(previousPresenter));
        ZV::Ui::UiProcess::setClock(previousClock);
        MvUi::setFramePlatformFactory(nullptr);
    }

    // Replies are used up in the order queued, one per message box, so queue them before the call
    // that asks. Without tick, checked keeps its default.
    void reply(int button, bool tick = false) {
        MvUi::MessageReply r;
        r.button = button;
        if (tick) r.checked = true;
        replies.push_back(r);
    }

    Sys::Win::Window* editorWindow() const {
        return h.platform.windowOf(reinterpret_cast<uintptr_t>(ui->frame()->nativeWindow()));
    }

    // A short sine WAV made by sox.
    fs::path wav(const std::string& name, double hz = 440) {
        const fs::path p = tmp / name;
        // At 44.1 kHz, 0.01 s makes 441 mono frames. Reusing a name overwrites the earlier file.
        MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", p.string(), "synth", "0.01", "sine",
                     std::to_string(hz)});
        return p;
    }

    // Half-second 220 Hz sines made by sox, one a name, added to the bank.
    std::vector<MvLib::SharedRef<MvPlug::Wave>> addSines(std::initializer_list<const char*> names) {
        std::vector<MvLib::SharedRef<MvPlug::Wave>> added;
        for (const char* n : names) {
            const auto p = tmp / (std::string(n) + ".wav");
            MvTest::sox(
                {"-n", "-r", "44100", "-b", "16", "-c", "1", p.string(), "synth", "0.5", "sine", "220"});
            auto w = MvLib::makeRef<MvPlug::Wave>(MvLib::fromUtf8(p.string()));
            // Taken after sox and the file read, so the lock covers only the adding and is
            // released on each pass.
            ZV::Zelvic::Lock lock(*plugin);
            plugin->addWave(w.get());
            added.push_back(w);
        }
        return added;
    }

    // A program document that plays the waves, one split each.
    fs::path programFile(const std::string& name, const std::vector<fs::path>& waves) {
        // A bank local to this call, so writing the document leaves the plug-in's own bank
        // untouched.
        ZV::Bank bank;
        auto program = MvLib::makeRef<ZV::Program>(MvLib::fromUtf8(name));
        auto group = MvLib::makeRef<ZV::Group>();
        // Splits take consecutive keys in the order of the waves: two waves land on 36 and 37.
        // Keys up to 127 leave room for 92 waves.
        std::int8_t key = 36;
        for (const fs::path& w : waves) {
            auto wave = MvLib::makeRef<MvPlug::Wave>(u16(w));
            bank.addWave(wave.get());
            group->addWaveSplit(*wave, key++);
        }
        program->addGroup(group.get());
        bank.addProgram(program.get());
        const fs::path p = tmp / (name + ".zvprog");
        ZV::SaveContext job(bank, {}, u16(p), ZV::SaveFilter::overwriteAll(), false, false);
        ZV::BankWriter::openDocument(job, *program);
        return p;
    }

    // The sampler's state chunk, as the host would store it.
    std::string chunk() {
        const fs::path p = tmp / "state.bin";
        {
            MvLib::IO::FileWriter w(MvLib::FS::FileInfo(u16(p)));
            // The inner scope destroys the writer before the file is read back, so that the bytes
            // are complete.
            plugin->saveChunk(w, u"", false);
        }
        const auto bytes = MvTest::readFile(p);
        fs::remove(p);
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace LoadSaveTest
