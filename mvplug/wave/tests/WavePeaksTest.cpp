// A wave's overview: made on first request above 5120 frames, counted in its
// memory use, shared by copies, dropped by sample edits, refreshed on save.
#include <gtest/gtest.h>

#include <filesystem>

#include "mvlib/Text.h"
#include "mvplug/wave/Peaks.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

namespace {

using MvPlug::Wave;

std::u16string wide(const std::filesystem::path& p) { return MvLib::fromUtf8(p.string()); }

TEST(WavePeaks, MadeOnFirstRequestOnlyAbove5120Frames) {
    MvTest::TempDir dir;
    struct Case {
        const char* name;
        int frames;
        bool peaks;
    } cases[] = {{"a.wav", 5120, false}, {"b.wav", 5121, true}, {"c.wav", 1, false}};
    for (const Case& c : cases) {
        const auto wav = dir / c.name;
        MvTest::sox({"-r", "44100", "-n", "-c", "1", "-b", "16", wav.string(), "synth",
                     std::to_string(c.frames) + "s", "sine", "440"});
        Wave w(wide(wav));
        ASSERT_EQ(w.frames(), static_cast<std::uint32_t>(c.frames));
        std::size_t before = w.memUsage();
        EXPECT_FALSE(w.currentPeaks()) << c.name;  // nothing until asked
        const auto& p = w.peaks(nullptr);
        EXPECT_EQ(static_cast<bool>(p), c.peaks) << c.name;
        EXPECT_EQ(std::filesystem::exists(dir / (std::string(c.name) + ".reapeaks")), c.peaks) << c.name;
        if (c.peaks) {
            EXPECT_EQ(w.memUsage(), before + 4 * (p->peakCount() + 7)) << c.name;
            EXPECT_EQ(w.peaks(nullptr).get(), p.get()) << "asked again: the same overview";
        } else {
            EXPECT_EQ(w.memUsage(), before) << c.name;
        }
    }
}

TEST(WavePeaks, CopiesShareEditsDropAndSavingRefreshesTheFile) {
    MvTest::TempDir dir;
    const auto wav = dir / "w.wav";
    MvTest::sox({"-r", "44100", "-n", "-c", "2", "-b", "16", wav.string(), "synth", "20000s", "sine", "220"});
    Wave w(wide(wav));
    auto p = w.peaks(nullptr);
    ASSERT_TRUE(p);
    Wave copy = w;
    EXPECT_EQ(copy.currentPeaks().get(), p.get());
    copy.dropPeaks();
    EXPECT_FALSE(copy.currentPeaks());
    EXPECT_EQ(w.currentPeaks().get(), p.get());  // a view keeps its overview

    // Saving under a new name writes the peak file beside the new wave.
    const auto saved = dir / "saved.wav";
    w.save(wide(saved));
    EXPECT_TRUE(std::filesystem::exists(dir / "saved.wav.reapeaks"));
}

}  // namespace
