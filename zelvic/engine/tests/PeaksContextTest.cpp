/*
 * Checks where the peak file of a wave is placed: beside the wave, or in a peaks folder under a
 * name made from the digest of the wave's path. Most tests call placePeakFile directly and compare
 * its answer with the two paths the PeakPlacement fixture works out for itself. The calls also
 * create files and look at those already there, so the order of calls within a test matters. The
 * last test asks the same of a plug-in's own context, driven by its settings.
 */
#include "zelvic/engine/PeaksContext.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"

namespace {

namespace fs = std::filesystem;
using ZV::placePeakFile;
using ZV::Settings;

std::u16string u(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

// A reference digest worked out apart from the tested code. Only bytes 65 to 90 are lowered, so
// the UTF-8 bytes of letters outside ASCII, all 128 or above, pass unchanged.
std::string sha1Lower(const std::string& utf8) {
    auto r = MvTest::python(
        "import sys,hashlib; b=sys.argv[1].encode('utf-8'); "
        "b=bytes(c+32 if 65<=c<=90 else c for c in b); print(hashlib.sha1(b).hexdigest())",
        {utf8});
    EXPECT_EQ(r.status, 0) << r.err;
    // Forty hex digits are the whole SHA-1; the cut drops the newline that print adds.
    return r.out.substr(0, 40);
}

TEST(PeakKey, IsTheDigestOfTheAsciiLowerCasedPath) {
    const std::u16string path = u"/Samples/Kick \u00C4.WAV";
    EXPECT_EQ(ZV::peakKey(path), sha1Lower(MvLib::toUtf8(path)));
    EXPECT_EQ(ZV::peakKey(u"/SAMPLES/kick \u00C4.wav"), ZV::peakKey(path));
    // Letters outside ASCII keep their case.
    EXPECT_NE(ZV::peakKey(u"/samples/kick \u00E4.wav"), ZV::peakKey(path));
}

class PeakPlacement : public ::testing::Test {
  protected:
    MvTest::TempDir dir;
    fs::path wave() const { return dir / "w" / "a.wav"; }
    fs::path peaks() const { return dir / "peaks"; }
    // The key covers the whole wave path, so waves of the same name in different directories get
    // different files. A key starting with "3f" gives peaks/3f/3f....reapeaks. This only builds
    // the path and creates nothing.
    fs::path folderFile(const fs::path& wavePath) const {
        const std::string key = ZV::peakKey(u(wavePath));
        return peaks() / key.substr(0, 2) / (key + ".reapeaks");
    }
    // The suffix follows the full name: a.wav gives a.wav.reapeaks.
    std::u16string beside(const fs::path& w) const { return u(w) + u".reapeaks"; }
    void SetUp() override {
        fs::create_directories(wave().parent_path());
        MvTest::writeFile(wave(), std::string("RIFF"));
        fs::create_directories(peaks());
    }
};

// All rows share one directory, so files left by one row are still there for the next.
TEST_F(PeakPlacement, BesideTheWaveUnlessTheFolderRuleApplies) {
    struct Case {
        std::int32_t mode;
        bool writing;
        bool withFolder;
        bool expectFolder;
    } cases[] = {
        {Settings::PeaksNever, false, true, false},
        {Settings::PeaksNever, true, true, false},
        {7, true, true, false},
        {Settings::PeaksAlways, false, true, true},
        {Settings::PeaksAlways, true, true, true},
        {Settings::PeaksAlways, true, false, false},
        {Settings::PeaksAlways, false, false, false},
        // Reading uses the folder; writing goes beside when the wave's folder is writable
        // (last: its write test leaves a newer file beside, which reading would prefer).
        {Settings::PeaksIfProtected, false, true, true},
        {Settings::PeaksIfProtected, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " writing " << c.writing << " folder " << c.withFolder);
        const std::u16string folder = c.withFolder ? u(peaks()) : u"";
        const std::u16string got = placePeakFile(u(wave()), c.writing, c.mode, folder);
        EXPECT_EQ(got, c.expectFolder ? u(folderFile(wave())) : beside(wave()));
    }
    EXPECT_EQ(placePeakFile(u(wave()), true, Settings::PeaksAlways, u(dir / "missing")), beside(wave()));
}

TEST_F(PeakPlacement, WindowsPathWithoutFolderRuleStaysBeside) {
    EXPECT_EQ(placePeakFile(u"D:\\W\\a.wav", false, Settings::PeaksNever, u""), u"D:\\W\\a.wav.reapeaks");
    EXPECT_EQ(placePeakFile(u"D:\\W\\a.wav", true, Settings::PeaksNever, u(peaks())),
              u"D:\\W\\a.wav.reapeaks");
}

TEST_F(PeakPlacement, FolderRuleLeavesAnEmptyPeakFileAndKeepsAnExistingOne) {
    const fs::path f = folderFile(wave());
    // Shows that the file found next comes from the call and not from the fixture.
    ASSERT_FALSE(fs::exists(f));
    placePeakFile(u(wave()), false, Settings::PeaksAlways, u(peaks()));
    ASSERT_TRUE(fs::is_regular_file(f));
    EXPECT_EQ(fs::file_size(f), 0u);
    EXPECT_EQ(f.parent_path().filename().string().size(), 2u);

    MvTest::writeFile(f, std::string("peakdata"));
    placePeakFile(u(wave()), true, Settings::PeaksAlways, u(peaks()));
    // Still the 8 bytes of "peakdata"; a call that created the file anew would leave 0.
    EXPECT_EQ(fs::file_size(f), 8u);
}

TEST_F(PeakPlacement, ReadingPrefersANewerFileBesideTheWave) {
    const fs::path f = folderFile(wave());
    fs::create_directories(f.parent_path());
    MvTest::writeFile(f, std::string("old"));
    MvTest::writeFile(dir / "w" / "a.wav.reapeaks", std::string("new"));
    // Both files were written moments apart, so their times are set outright: the folder's file
    // one hour old, the one beside first new, then two hours old.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(f, now - std::chrono::hours(1));
    fs::last_write_time(dir / "w" / "a.wav.reapeaks", now);
    EXPECT_EQ(placePeakFile(u(wave()), false, Settings::PeaksAlways, u(peaks())), beside(wave()));
    // Writing always goes to the folder file.
    EXPECT_EQ(placePeakFile(u(wave()), true, Settings::PeaksAlways, u(peaks())), u(f));
    // An older file beside loses.
    fs::last_write_time(dir / "w" / "a.wav.reapeaks", now - std::chrono::hours(2));
    EXPECT_EQ(placePeakFile(u(wave()), false, Settings::PeaksAlways, u(peaks())), u(f));
}

TEST_F(PeakPlacement, UnwritableWaveFolderSendsTheWriteToTheFolder) {
    // A file stands where the wave's folder would be: nothing can be created beside it.
    MvTest::writeFile(dir / "blocked", std::string("x"));
    // A path below a regular file cannot be created even by root, whom permission bits would not
    // stop.
    const fs::path w = dir / "blocked" / "a.wav";
    EXPECT_EQ(placePeakFile(u(w), true, Settings::PeaksIfProtected, u(peaks())), u(folderFile(w)));
    EXPECT_EQ(placePeakFile(u(w), false, Settings::PeaksIfProtected, u(peaks())), u(folderFile(w)));
    // Without a usable folder the answer is beside anyway.
    EXPECT_EQ(placePeakFile(u(w), true, Settings::PeaksIfProtected, u""), beside(w));
}

TEST_F(PeakPlacement, WriteTestLeavesAnEmptyFileBesideTheWave) {
    placePeakFile(u(wave()), true, Settings::PeaksIfProtected, u(peaks()));
    ASSERT_TRUE(fs::is_regular_file(dir / "w" / "a.wav.reapeaks"));
    EXPECT_EQ(fs::file_size(dir / "w" / "a.wav.reapeaks"), 0u);
}

TEST_F(PeakPlacement, FailingFolderCreationFallsBackBeside) {
    const std::string key = ZV::peakKey(u(wave()));
    // A plain file takes the name of the two-digit subfolder, so the peaks folder itself exists
    // but the file cannot be made inside it.
    MvTest::writeFile(peaks() / key.substr(0, 2), std::string("in the way"));
    EXPECT_EQ(placePeakFile(u(wave()), true, Settings::PeaksAlways, u(peaks())), beside(wave()));
}

TEST_F(PeakPlacement, PluginContextFollowsTheSettingsAndPlacesAWavesPeakFile) {
    // Replaces the fixture's four-byte stub with real sound, 22050 frames, from which peaks can be
    // computed.
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", wave().string(), "synth", "0.5", "sine", "440"});
    EngineTest::Plugin plugin;
    const auto& context = plugin->peaksContext();
    ASSERT_TRUE(context);
    MvPlug::Wave w(u(wave()));
    EXPECT_EQ(context->peakFilePath(w, 1), beside(wave()));

    // The context was fetched before this change and is not fetched again, so it has to follow the
    // settings as they stand at each call.
    plugin->settings().peaksInFolder = Settings::PeaksAlways;
    plugin->settings().peaksFolder = u(peaks());
    EXPECT_EQ(context->peakFilePath(w, 0), u(folderFile(wave())));
    ASSERT_TRUE(w.peaks(context.get()));
    // Placing alone can leave an empty file here, so only a size above zero shows that peaks were
    // written.
    EXPECT_GT(fs::file_size(folderFile(wave())), 0u);
    // This also covers the first peakFilePath call, which named this path but must not have left a
    // file there.
    EXPECT_FALSE(fs::exists(dir / "w" / "a.wav.reapeaks"));
}

}  // namespace
