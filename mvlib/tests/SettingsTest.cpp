#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/Library.h"
#include "mvlib/Settings.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using MvLib::Settings;

std::u16string w(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

using MvTest::errorOf;

std::string utf16le(std::u16string_view s, bool bom = true) {
    std::string b = bom ? "\xFF\xFE" : "";
    for (char16_t c : s) {
        b.push_back(static_cast<char>(c & 0xFF));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b;
}

// Sets an environment variable for one scope.
class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* o = std::getenv(name)) old_ = o;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Settings, OpenCreatesFolderAndAnEmptyUtf16File) {
    MvTest::TempDir dir;
    Settings s;
    s.open(w(dir / "a" / "b" / "settings.ini"));
    EXPECT_EQ(MvTest::readFile(dir / "a/b/settings.ini"), (std::vector<unsigned char>{0xFF, 0xFE}));
    MvTest::writeFile(dir / "a/b/settings.ini", utf16le(u"[x]\r\nk=1\r\n"));
    s.open(w(dir / "a" / "b" / "settings.ini"));  // an existing file stays as it is
    EXPECT_EQ(s.getInt(u"x", u"k", 0), 1);

    fs::create_directories(dir / "folder.ini");
    EXPECT_EQ(errorOf([&] {
                  Settings t;
                  t.open(w(dir / "folder.ini"));
              }),
              "Could not create settings file " + (dir / "folder.ini").string() + " - path exists");
    MvTest::writeFile(dir / "blocker.dir", std::string("x"));
    EXPECT_EQ(errorOf([&] {
                  Settings t;
                  t.open(w(dir / "blocker.dir" / "settings.ini"));
              }),
              "Could not create settings directory blocker - a file by this name exists");
    MvTest::writeFile(dir / "plain", std::string("x"));
    EXPECT_EQ(errorOf([&] {
                  Settings t;
                  t.open(w(dir / "plain" / "sub" / "settings.ini"));
              }),
              "Could not create directory : " + (dir / "plain/sub").string());
}

TEST(Settings, WritesThatPythonsConfigparserReads) {
    MvTest::TempDir dir;
    Settings s;
    s.open(w(dir / "settings.ini"));
    s.setString(u"General", u"skin", u"default.skin");
    s.setString(u"General", u"Size", u"2");
    s.setString(u"Presets", Settings::indexedKey(u"Token", 3), u"K\u00e4se \U0001F600");
    s.setString(u"general", u"SKIN", u"dark.skin");  // same section and key, any case
    s.setString(u"General", u"empty", u"");
    auto r = MvTest::python(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-16')\n"
        "for s in c.sections():\n"
        "    for k,v in c.items(s): print(s,k,v.encode('unicode_escape').decode())\n",
        {(dir / "settings.ini").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "General skin dark.skin\nGeneral Size 2\nGeneral empty \nPresets Token3 K\\xe4se \\U0001f600\n");
    const auto bytes = MvTest::readFile(dir / "settings.ini");
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);

    std::u16string v = u"unchanged";
    EXPECT_FALSE(s.getString(v, u"General", u"empty"));
    EXPECT_FALSE(s.getString(v, u"General", u"missing"));
    EXPECT_FALSE(s.getString(v, u"Nowhere", u"skin"));
    EXPECT_EQ(v, u"unchanged");
    EXPECT_TRUE(s.getString(v, u"GENERAL", u"Skin"));
    EXPECT_EQ(v, u"dark.skin");
    EXPECT_EQ(s.getInt(u"general", u"size", 7), 2);
    EXPECT_EQ(s.getInt(u"General", u"skin", 7), 0);  // not a number
    EXPECT_EQ(s.getInt(u"General", u"none", 7), 7);
    EXPECT_EQ(Settings::indexedKey(u"Token", 3), u"Token3");

    s.setString(u"General", u"long", std::u16string(300, u'x'));
    EXPECT_TRUE(s.getString(v, u"General", u"long"));
    EXPECT_EQ(v.size(), Settings::kMaxValue);
}

TEST(Settings, ReadsFilesWrittenElsewhere) {
    MvTest::TempDir dir;
    // Written by Python's configparser in UTF-16 (its own mark and line ends).
    auto r = MvTest::python(
        "import configparser,sys\n"
        "c=configparser.ConfigParser()\n"
        "c['Main']={'Volume':'-12','Name':'\"Quoted\"','Path':'C:\\\\Samples\\\\x.wav'}\n"
        "c['Other']={'Volume':'5'}\n"
        "c.write(open(sys.argv[1],'w',encoding='utf-16'))\n",
        {(dir / "py.ini").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Settings s;
    s.open(w(dir / "py.ini"));
    EXPECT_EQ(s.getInt(u"main", u"volume", 0), -12);
    EXPECT_EQ(s.getInt(u"Other", u"Volume", 0), 5);
    std::u16string v;
    EXPECT_TRUE(s.getString(v, u"Main", u"Name"));
    EXPECT_EQ(v, u"Quoted");
    EXPECT_TRUE(s.getString(v, u"Main", u"Path"));
    EXPECT_EQ(v, u"C:\\Samples\\x.wav");
    s.setString(u"Other", u"Added", u"1");
    EXPECT_EQ(s.getInt(u"Other", u"Added", 0), 1);
    EXPECT_EQ(s.getInt(u"Main", u"Volume", 0), -12);  // the rest of the file is kept

    // Not UTF-16, truncated, or not text at all: reads give defaults, no crash.
    struct Bad {
        const char* name;
        std::string bytes;
        int k;
    };
    const Bad bad[] = {
        {"ansi.ini", "[A]\r\nk=7\r\n", 7},
        {"utf8bom.ini", "\xEF\xBB\xBF[A]\nk=7\n", 7},
        {"truncated.ini", utf16le(u"[A]\r\nk=7").substr(0, 17), 0},  // "k=" and half a unit
        {"binary.ini", std::string("\x00\xFF\x13\x80[A]\x00k=", 10), -1},
        {"latin1.ini", "[A]\nk=7\nn=\xE9t\xE9\n", 7},
    };
    for (const Bad& b : bad) {
        MvTest::writeFile(dir / b.name, b.bytes);
        Settings t;
        t.open(w(dir / b.name));
        EXPECT_EQ(t.getInt(u"A", u"k", -1), b.k) << b.name;
        t.setString(u"A", u"new", u"v");
        std::u16string got;
        EXPECT_TRUE(t.getString(got, u"A", u"new")) << b.name;
        EXPECT_EQ(MvTest::readFile(dir / b.name)[0], 0xFF) << b.name;  // rewritten as UTF-16LE
    }
    Settings latin;
    latin.open(w(dir / "latin1.ini"));
    std::u16string n;
    EXPECT_TRUE(latin.getString(n, u"A", u"n"));
    EXPECT_EQ(n, u"\u00e9t\u00e9");
}

TEST(Settings, WriteFailures) {
    MvTest::TempDir dir;
    Settings s;
    s.open(w(dir / "settings.ini"));
    fs::remove(dir / "settings.ini");
    EXPECT_EQ(errorOf([&] { s.setString(u"A", u"key", u"v\u00e4"); }),
              "Could not write settings value: {key, v\xC3\xA4}");
    EXPECT_EQ(errorOf([&] { s.setString(u"A", u"key", u"two\nlines"); }),
              "Could not write settings value: {key, two\nlines}");
    if (::geteuid() != 0) {
        s.open(w(dir / "settings.ini"));
        ::chmod((dir / "settings.ini").c_str(), 0444);
        EXPECT_EQ(errorOf([&] { s.setString(u"A", u"key", u"v"); }),
                  "Could not write settings value: {key, v}");
    }
    std::u16string v;
    EXPECT_FALSE(s.getString(v, u"A", u"key"));
}

TEST(Settings, FoldersAndInstallDir) {
    MvTest::TempDir dir;
    EnvVar data("XDG_DATA_HOME", (dir / "data").string());
    EXPECT_EQ(Settings::localAppData(), w(dir / "data") + u"/");
    EXPECT_EQ(Settings::appDataPath(u"Zelvic/x"), w(dir / "data" / "Zelvic/x"));

    EnvVar machine("XDG_CONFIG_DIRS", (dir / "machine").string());
    EnvVar cfg("XDG_CONFIG_HOME", (dir / "user").string());
    const auto record = [&](const char* root, const std::string& value) {
        fs::create_directories(dir / root / "Morvik/Zelvic Software Sampler");
        MvTest::writeFile(dir / root / "Morvik/Zelvic Software Sampler/InstallDir.keys", "@=" + value + "\n");
    };
    const auto installDir = [] { return Settings::installDir(u"Morvik", u"Zelvic Software Sampler"); };
    EXPECT_EQ(installDir(), u"");  // no record at all
    record("machine", "/opt/zelvic");
    EXPECT_EQ(installDir(), u"/opt/zelvic");
    record("user", "/home/u/zelvic");
    EXPECT_EQ(installDir(), u"/home/u/zelvic");
    // A user's value too long for the record counts as missing: the machine's serves.
    record("user", "/" + std::string(300, 'x'));
    EXPECT_EQ(installDir(), u"/opt/zelvic");
    record("machine", "/" + std::string(300, 'x'));
    EXPECT_EQ(installDir(), u"");
}

TEST(Settings, ClearMatchingKeysEmptiesWholeNameMatchesOnly) {
    MvTest::TempDir dir;
    Settings s;
    s.open(w(dir / "settings.ini"));
    for (const char16_t* k : {u"Token1", u"Token2", u"Token12", u"MyToken3", u"Tokens"})
        s.setString(u"List", k, u"v");
    s.setString(u"Other", u"Token1", u"kept");
    s.clearMatchingKeys(u"list", u"Token[0-9]+");
    std::u16string v;
    for (const char16_t* k : {u"Token1", u"Token2", u"Token12"})
        EXPECT_FALSE(s.getString(v, u"List", k)) << MvLib::toUtf8(k);
    for (const char16_t* k : {u"MyToken3", u"Tokens"}) EXPECT_TRUE(s.getString(v, u"List", k)) << MvLib::toUtf8(k);
    EXPECT_TRUE(s.getString(v, u"Other", u"Token1"));
    // The keys stay, with empty values, as a profile file keeps them.
    const auto bytes = MvTest::readFile(dir / "settings.ini");
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(utf16le(u"Token2=", false)), std::string::npos);
}

TEST(Settings, DataFolderSearch) {
    MvTest::TempDir dir;
    EnvVar data("XDG_DATA_HOME", (dir / "data").string());
    const fs::path plug = dir / "plugins";
    fs::create_directories(plug);
    const std::u16string p = w(plug);
    EXPECT_EQ(Settings::scanAppDataFolder(u"Zelvic", p, u"settings.ini"), w(dir / "data") + u"/Zelvic");
    MvTest::writeFile(plug / "settings.ini", utf16le(u""));
    EXPECT_EQ(Settings::scanAppDataFolder(u"Zelvic", p, u"settings.ini"), p);
    // A link named after the product, to a folder holding the settings file, wins.
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", plug / "Zelvic");
    EXPECT_EQ(Settings::scanAppDataFolder(u"Zelvic", p, u"settings.ini"), p);  // no settings there yet
    MvTest::writeFile(dir / "elsewhere" / "settings.ini", utf16le(u""));
    EXPECT_EQ(Settings::scanAppDataFolder(u"Zelvic", p, u"settings.ini"), w(dir / "elsewhere"));
    EXPECT_EQ(Settings::scanAppDataFolder(u"zelvic", p, u"settings.ini"), p);  // names compare exactly
}

}  // namespace

namespace {

// Two writers of one settings file.
struct TwoOnOneFile {
    MvTest::TempDir dir;
    const fs::path file = dir / "settings.ini";
    Settings a, b;
    TwoOnOneFile() {
        a.open(w(file));
        b.open(w(file));
    }
};

// Reads come from the text last read while the file stays the same; another
// writer's change is seen, even one of the same size made at once.
TEST(Settings, ReadsSeeEveryOtherWritersChange) {
    TwoOnOneFile t;
    Settings &a = t.a, &b = t.b;
    const fs::path& file = t.file;
    a.setString(u"Main", u"Volume", u"1");
    EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 1);
    a.setString(u"Main", u"Volume", u"2");  // same size, renamed over the file
    EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 2);
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    EXPECT_EQ(b.getInt(u"Main", u"Volume", 7), 7);
    fs::remove(file);
    EXPECT_EQ(b.getInt(u"Main", u"Volume", 7), 7);
}

// A reading of many values asks the file system once: while a look lives,
// another writer's change waits for the next look, and one's own writes show.
TEST(Settings, OneLookTakesTheFileAsItsFirstLookUpFoundIt) {
    TwoOnOneFile t;
    Settings &a = t.a, &b = t.b;
    a.setString(u"Main", u"Volume", u"1");
    {
        const Settings::OneLook look(b);
        EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 1);
        a.setString(u"Main", u"Volume", u"2");
        EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 1);
        { const Settings::OneLook inner(b); }
        EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 1);  // the outer look still holds
        b.setString(u"Main", u"Pan", u"3");
        EXPECT_EQ(b.getInt(u"Main", u"Pan", 0), 3);
        EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 2);  // its write read the file again
        a.setString(u"Main", u"Volume", u"4");
        EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 2);
    }
    EXPECT_EQ(b.getInt(u"Main", u"Volume", 0), 4);
}

}  // namespace

// Where a look-up stops: the first section of a name holds its keys, a
// later one of the same name is not read, and the last line needs no end.
TEST(Settings, LookUpsReadTheFirstSectionOfANameToItsEnd) {
    MvTest::TempDir dir;
    const struct {
        const char16_t* text;
        const char16_t* section;
        const char16_t* key;
        int expect;
    } cases[] = {
        {u"[A]\r\nk=1\r\n[A]\r\nk=2\r\nj=3\r\n", u"A", u"k", 1},
        {u"[A]\r\nk=1\r\n[A]\r\nj=3\r\n", u"A", u"j", -1},
        {u"[B]\nk=5\n[A]\n; k=6\n  K = 7  ", u"a", u"k", 7},
        {u"[A]\nx=1\n[B]\nk=2", u"A", u"k", -1},
        {u"k=9\n[A]\r\n\r\nk=4\r", u"A", u"k", 4},
        {u"[A]\n[B]\nk=2\n", u"B", u"k", 2},
        {u"[A]\nk=1\nK=2\n", u"A", u"k", 1},
        {u"[a]\nk=1\n[B]\n[A]\nj=2\n", u"A", u"j", -1},
        {u"[A]\nk=\"8\"\n[C]\n", u"A", u"K", 8},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto file = dir / ("case" + std::to_string(n++) + ".ini");
        MvTest::writeFile(file, utf16le(c.text));
        Settings s;
        s.open(w(file));
        EXPECT_EQ(s.getInt(c.section, c.key, -1), c.expect) << n;
    }
}

// Many values in one write land where one at a time would: the first
// section of a name, its first line of a key (spelled as in the file),
// new keys after the section's last line, new sections at the end.
TEST(Settings, ABatchWritesEachValueWhereOneWriteWould) {
    MvTest::TempDir dir;
    using V = Settings::Value;
    const struct {
        const char16_t* before;
        std::vector<V> values;
        const char16_t* after;
    } cases[] = {
        {u"[A]\r\nk = 1\r\nK=2\r\n[A]\r\nk=3\r\n",
         {{u"a", u"K", u"9"}},
         u"[A]\r\nk=9\r\nK=2\r\n[A]\r\nk=3\r\n"},
        // A new key moves the lines after it: the next values still find theirs.
        {u"[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
         {{u"A", u"new", u"n"}, {u"B", u"y", u"5"}, {u"A", u"x", u"7"}, {u"A", u"new", u"m"}},
         u"[A]\r\nx=7\r\nnew=m\r\n\r\n[B]\r\ny=5\r\n"},
        {u"[A]\nk=1",
         {{u"C", u"z", u"1"}, {u"A", u"k", u"2"}, {u"C", u"z", u"3"}},
         u"[A]\nk=2\r\n[C]\r\nz=3\r\n"},
        {u"; top\r\n[a]\r\n; k=0\r\n  K = 7  \r\n[b]\r\nk=1\r\n",
         {{u"A", u"k", u"8"}, {u"B", u"K", u"x=y"}},
         u"; top\r\n[a]\r\n; k=0\r\nK=8\r\n[b]\r\nk=x=y\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto file = dir / ("batch" + std::to_string(n++) + ".ini");
        MvTest::writeFile(file, utf16le(c.before));
        Settings s;
        s.open(w(file));
        EXPECT_TRUE(s.setStrings(c.values)) << n;
        const auto bytes = MvTest::readFile(file);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), utf16le(c.after)) << n;
        EXPECT_FALSE(s.setStrings(c.values)) << n;  // the file holds them now
    }
}
