/*
 * Checks how Settings reads and writes the settings.ini in the folder it is given. Each test works
 * in its own temporary folder, seeds the file through writeIni where the load is at issue, and
 * then looks at the object's fields or, through ini, at the file. Python's configparser does that
 * reading and writing, so the UTF-16 form is judged by other code than the one under test. Changed
 * fields reach the file when the object ends or at saveSettings, so tests close it in an inner
 * block before reading.
 */
#include "zelvic/engine/Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

using namespace ZV;

namespace {

std::u16string folderOf(const MvTest::TempDir& d) {
    return MvLib::fromUtf8(d.path().string());
}

// Python's configparser over the file as UTF-16: a value, or "<missing>".
std::string ini(const MvTest::TempDir& d, const std::string& section, const std::string& key) {
    // Without interpolation a percent sign in a value stays plain text, and with optionxform set
    // to str a key must match in upper and lower case too.
    const auto r = MvTest::python(
        "import sys, configparser\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-16')\n"
        "print(c.get(sys.argv[2], sys.argv[3], fallback='<missing>'))\n",
        {(d / "settings.ini").string(), section, key});
    EXPECT_EQ(r.status, 0) << r.err;
    // Python's print ends the value with a line break, which has to go before comparing. A key
    // with an empty value then gives an empty string, a missing key "<missing>".
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Python's utf-16 codec puts a byte-order mark first, and each \n in the text becomes \r\n in the
// file. A failed ASSERT leaves only this helper; the calling test runs on.
void writeIni(const MvTest::TempDir& d, const std::string& text) {
    const auto r = MvTest::python(
        "import sys\nopen(sys.argv[1], 'w', encoding='utf-16', newline='\\r\\n').write(sys.argv[2])\n",
        {(d / "settings.ini").string(), text});
    ASSERT_EQ(r.status, 0) << r.err;
}

}  // namespace

TEST(Settings, AFreshFileGetsEveryValueWrittenAsConfigparserReadsIt) {
    MvTest::TempDir d;
    { Settings s(folderOf(d)); }
    ASSERT_TRUE(std::filesystem::exists(d / "settings.ini"));
    struct Expect {
        const char* section;
        const char* key;
        const char* value;
    } table[] = {
        {"Global", "Compat", "2400"},
        {"Global", "NumPaths", "0"},
        {"External Controllers", "XCtrl0", "0"},
        {"External Controllers", "XCtrlOffset15", "0"},
        {"AssignableAutomation Parameters", "AutoParam0", "0"},
        {"AssignableAutomation Parameters", "AutoParam127", "0"},
        {"Settings", "SaveAllWavesInFXB", "0"},
        {"Settings", "PreviewWaves", "1"},
        {"Settings", "UiSize", "1"},
        {"Settings", "UndoQueueSize", "50"},
        {"Settings", "AutoMapLowKey", "36"},
        {"Settings", "VelocityCurve", "1"},
        {"Settings", "Skin", "default.skin"},
        {"Settings", "SampleFormat", "2"},
        {"Settings", "SamplerMidiKey", "-1"},
        {"Settings", "SamplerMidiChannel", "16"},
        {"Settings", "AutoRemapOnDrop", "1"},
        {"Settings", "PeaksFolder", ""},
        {"Outputs", "Output0", "1"},
        {"Outputs", "Output11", "1"},
    };
    for (const Expect& e : table) EXPECT_EQ(ini(d, e.section, e.key), e.value) << e.section << "/" << e.key;
    // Index 25 is unused: no key between UseMIDINoteNames and KnobMode.
    const auto r = MvTest::python(
        "import sys, configparser\nc = configparser.ConfigParser(interpolation=None)\nc.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-16')\nprint(len(c['Settings']))\n",
        {(d / "settings.ini").string()});
    // The count catches keys the table above does not name, so adding or dropping a key in this
    // section means changing it.
    EXPECT_EQ(r.out, "52\n");
}

TEST(Settings, LoadRulesForPlacesBoolsOffsetsAndOutputs) {
    MvTest::TempDir d;
    // Path1 is left out on purpose: the list ends at the gap, so /c is not loaded although
    // NumPaths says 3.
    writeIni(d,
             "[Global]\nCompat=2400\nNumPaths=3\nPath0=/a\nAlias0=A\nPath2=/c\n"
             "[AssignableAutomation Parameters]\nAutoParam5=50\n"
             "[Settings]\nSaveAllWavesInFXB=-1\nAutoplayWaves=-1\nBankSaveCopyContent=2\nSkin=" +
                 std::string(300, 'x') +
                 "\nUndoQueueSize=7abc\n"
                 "[Outputs]\nOutput9=2\nOutput2=2\nOutput4=0\n");
    Settings s(folderOf(d));
    ASSERT_EQ(s.places.size(), 1u);
    EXPECT_EQ(s.places[0].first, u"/a");
    EXPECT_EQ(s.places[0].second, u"A");
    // The file holds hundredths: 50 loads as 0.5.
    EXPECT_FLOAT_EQ(s.automationOffsets[5], 0.5f);
    EXPECT_TRUE(s.saveAllWavesInFXB);  // the first three read any nonzero value as true
    // The same -1 that turned saveAllWavesInFXB on reads as false for this key.
    EXPECT_FALSE(s.autoplayWaves);
    EXPECT_TRUE(s.bankSaveCopyContent);
    // The 300 characters written above are cut to 259.
    EXPECT_EQ(s.skin.size(), 259u);
    // The leading digits count and the rest of 7abc is dropped.
    EXPECT_EQ(s.undoQueueSize, 7);
    EXPECT_EQ(s.outputs[9].channels, 2);
    EXPECT_EQ(s.outputs[2].channels, 2);
    // A 0 switches an output off, while Output3, which has no key in the file, stays on.
    EXPECT_FALSE(s.outputs[4].enabled);
    EXPECT_TRUE(s.outputs[3].enabled);
}

TEST(Settings, OffsetsNeedTheCompatLevel) {
    // One file has no Compat key and the other a lower level than 2400. Both carry the
    // AutoParam5=50 that loads as 0.5 in the test above, and here it must be ignored.
    for (const char* compat : {"", "Compat=2100\n"}) {
        MvTest::TempDir d;
        writeIni(d,
                 std::string("[Global]\n") + compat + "[AssignableAutomation Parameters]\nAutoParam5=50\n");
        Settings s(folderOf(d));
        EXPECT_EQ(s.automationOffsets[5], 0.0f) << compat;
    }
}

TEST(Settings, RoundTripKeepsControllersOutputsAndPlaces) {
    MvTest::TempDir d;
    {
        Settings s(folderOf(d));
        s.externalControllers[3] = {128, 5};
        s.externalControllers[4] = {7, 64};
        s.automationOffsets[9] = 0.257f;
        s.outputs[9].setStereo(true);
        s.outputs[8].setStereo(true);
        s.outputs[8].enabled = false;  // a disabled stereo pair
        s.outputs[1].enabled = false;
        s.places = {{u"/x", u""}, {u"/y", u"Why"}};
        s.renderInterpolation = 4;
        s.samplerMidiKey = -1;
    }
    // 0.257 is 25.7 hundredths and is cut, not rounded, to 25, so this offset does not come back
    // exactly.
    EXPECT_EQ(ini(d, "AssignableAutomation Parameters", "AutoParam9"), "25");
    // An empty alias gets no key at all, and the place itself must still load, as the size check
    // below shows.
    EXPECT_EQ(ini(d, "Global", "Alias0"), "<missing>");
    EXPECT_EQ(ini(d, "Global", "Alias1"), "Why");
    Settings s(folderOf(d));
    EXPECT_EQ(s.externalControllers[3].ctrl, 128);
    EXPECT_EQ(s.externalControllers[3].offset, 5);
    EXPECT_EQ(s.externalControllers[4].ctrl, 7);
    EXPECT_EQ(s.externalControllers[4].offset, 64);
    EXPECT_EQ(s.outputs[8].channels, 2);
    EXPECT_FALSE(s.outputs[8].enabled);
    EXPECT_FALSE(s.outputs[1].enabled);
    EXPECT_EQ(s.outputs[1].channels, 2);
    EXPECT_EQ(s.renderInterpolation, 4);
    ASSERT_EQ(s.places.size(), 2u);
    EXPECT_EQ(s.places[1].second, u"Why");
    // A shorter list blanks the entries of the longer one first.
    s.places.resize(1);
    s.saveSettings();
    EXPECT_EQ(ini(d, "Global", "NumPaths"), "1");
    // The old key stays in the file with an empty value; had it been removed, this would read
    // "<missing>".
    EXPECT_EQ(ini(d, "Global", "Path1"), "");
}

TEST(Settings, AFolderThatCannotBeMadeLeavesTheDefaults) {
    MvTest::TempDir d;
    // A plain file stands where the folder should be, so the folder cannot be created. The
    // constructor must still return, with default values and nothing open.
    MvTest::writeFile(d / "file", "not a folder");
    Settings s(MvLib::fromUtf8((d / "file").string()));
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.undoQueueSize, 50);
    EXPECT_NO_THROW(s.saveSettings());
}

TEST(Settings, WrittenOnceAndOnlyWhenAValueChanged) {
    // A host's scan makes and closes instances; each used to rewrite the file
    // once per key. The file is replaced by a rename, so its inode tells.
    MvTest::TempDir d;
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat((d / "settings.ini").c_str(), &st), 0);
        return st.st_ino;
    };
    { Settings s(folderOf(d)); }
    // The second instance changes nothing, so the file must keep this inode.
    const auto first = inode();
    { Settings s(folderOf(d)); }
    EXPECT_EQ(inode(), first);
    {
        Settings s(folderOf(d));
        s.undoQueueSize = 7;
    }
    // The new file exists beside the old one until the rename, so the two cannot have the same
    // inode number.
    EXPECT_NE(inode(), first);
    EXPECT_EQ(ini(d, "Settings", "UndoQueueSize"), "7");
    // The replaced file must hold the unchanged values too, not just the edited one.
    EXPECT_EQ(ini(d, "Settings", "PreviewWaves"), "1");
}
