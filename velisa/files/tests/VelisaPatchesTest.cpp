// Patch categories, user banks and Velisa.plc packed by Python's struct:
// colours on loading, value and global counts, the default user banks,
// colour files, each broken file's text with earlier categories kept, and
// writers giving back the bytes they read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "podo/Log.h"
#include "tests/support/Fixtures.h"
#include "velisa/files/VelisaPatches.h"

namespace {

// cat(name, patches, user=False, ...) with patches as (name, colour,
// [(part name, [values])], [globals]); plc(categories) as [(number, [colours])].
const char* kPack = R"(
import struct, sys, os
d = sys.argv[1]
def cat(name, patches, user=False, marker=b'L', version=1, count=None, parts=None, head=None):
    e = '<' if marker == b'L' else '>'
    h = b'Quorvin -Velisa    -User             ' if user else b'Quorvin -Velisa    -Patches          '
    b = (head or h + b'\x1a\x00') + marker + struct.pack(e + 'ii', version, len(patches) if count is None else count)
    for pname, colour, ps, gl in patches:
        body = b''
        for n, vals in ps:
            body += n.encode().ljust(24, b'\0') + struct.pack(e + 'i', len(vals)) + struct.pack(e + '%df' % len(vals), *vals)
        body += struct.pack(e + 'i', len(gl)) + struct.pack(e + '%df' % len(gl), *gl)
        b += pname.encode().ljust(24, b'\0') + struct.pack(e + 'hhi', colour, len(ps) if parts is None else parts, len(body)) + body
    open(os.path.join(d, name), 'wb').write(b)
def plc(cats, marker=b'L', count=None):
    e = '<' if marker == b'L' else '>'
    b = b'Quorvin -Velisa    -Patch Color      \x1a\x00' + marker + struct.pack(e + 'ii', 1, len(cats) if count is None else count)
    for n, cs in cats:
        b += struct.pack(e + 'ii', n, len(cs)) + struct.pack(e + '%dh' % len(cs), *cs)
    open(os.path.join(d, 'Velisa.plc'), 'wb').write(b)
seq = [0.0] * 20 + [1.0]
)";

// Runs the kPack helpers followed by body as one Python script, with the folder as its argv[1], so
// body can call cat and plc directly. ASSERT_EQ leaves by a bare return, which is why this returns
// void, and it ends this helper but not the calling test.
void pack(const MvTest::TempDir& dir, const std::string& body) {
    const auto r = MvTest::python(std::string(kPack) + body, {dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
}

// The trailing slash is needed: the error detail checked in BrokenFilesKeepEarlierCategories is
// this string with the file name put straight after it.
std::string folder(const MvTest::TempDir& dir) {
    return dir.path().string() + "/";
}

// Records what a loader reports, the text and its detail at the same index. The texts are copied
// into strings, so the reported pointers need not outlive the call. The sink captures this, so the
// object has to stay in place for as long as the sink is used.
struct Errors {
    std::vector<std::string> texts, details;
    VelisaErrorSink sink() {
        return [this](const char* t, const char* d) {
            texts.push_back(t);
            details.push_back(d);
        };
    }
};

TEST(VelisaPatches, ColoursCountsAndNamesOnLoading) {
    MvTest::TempDir dir;
    pack(dir,
         "cat('000 Piano.pth', [('Grand', 4, [('x', [0.25] * 1800)], [0.5] * 9),"
         " ('Duo', 0, [('a', [0.1]), ('b', [0.2])], [0.1, 0.2]),"
         " ('Seq', 0, [('s', seq)], []), ('SeqDuo', 0, [('s', [0.0]), ('t', seq)], [])])\n"
         "cat('010 Swapped.pth', [('W', 0, [('p', [0.75])], [1.0] * 9)], marker=b'B')\n"
         "cat('121 Mine.usr', [('U', 3, [('own name', [0.5])], [0.0] * 9)], user=True)\n");
    // The log has to be open before loading to catch the two lines checked below, and closed
    // before pth.log is read back.
    openLogFile("pth", true, folder(dir).c_str());
    VelisaPatchLibrary lib;
    Errors e;
    ASSERT_TRUE(lib.loadPatchLibrary(folder(dir).c_str(), e.sink()));
    ASSERT_TRUE(lib.loadUserBanks(folder(dir).c_str(), nullptr, e.sink()));
    closeLogFile();
    const auto logBytes = MvTest::readFile(dir / "pth.log");
    const std::string log(logBytes.begin(), logBytes.end());
    // Four patches in 000 and one in 010 make 5. Duo and SeqDuo have two parts each and count as
    // Combi. The user bank's patch is left out of the total.
    EXPECT_NE(log.find("(i) Total 5 Patches (Combi 2, Single 3)"), std::string::npos) << log;
    // The 001 agrees with the category's position in the list, not with the 010 of its file name.
    EXPECT_NE(log.find("<ERROR> [001 Swapped] Patch endian doesn't matched."), std::string::npos) << log;
    ASSERT_EQ(lib.categories.size(), 3u);
    // The user bank is in the list as a third category but does not raise this count.
    EXPECT_EQ(lib.patchCategoryCount, 2);
    const PatchCategory& piano = lib.categories[0];
    EXPECT_EQ(piano.colourClass, 1);
    EXPECT_EQ(lib.categories[1].colourClass, 4);  // 10 to 39 in a patch file
    EXPECT_EQ(lib.categories[2].colourClass, 3);
    ASSERT_EQ(piano.patches.size(), 4u);
    // Colours of a patch file follow from the content, not from the stored field: Grand is stored
    // with 4 and loads as 1. Two parts give 2, a single whose value 20 is 1.0 gives 3, and two
    // parts give 4 when one of them has that value. Grand holds 0.25 at that place and still
    // counts as a plain single.
    const int colours[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(piano.patches[static_cast<std::size_t>(i)].colour, colours[i]) << i;
    // A part keeps at most 1789 values; the next patch still starts in place.
    EXPECT_EQ(piano.patches[0].parts[0].values.size(), 1789u);
    EXPECT_STREQ(piano.patches[0].parts[0].name, "Grand");  // a single takes the patch's name
    EXPECT_STREQ(piano.patches[1].name, "Duo");
    EXPECT_STREQ(piano.patches[1].parts[1].name, "b");
    EXPECT_EQ(piano.patches[1].global(1), 0.2f);
    EXPECT_EQ(piano.patches[1].global(8), 0.0f);  // fewer than 9 globals read as 0
    // The big-endian file loads with correct values, even though the log reports its byte order as
    // not matching.
    EXPECT_EQ(lib.categories[1].patches[0].parts[0].values[0], 0.75f);
    EXPECT_EQ(lib.categories[1].patches[0].global(8), 1.0f);
    // A user bank keeps its colour and its part's own name.
    EXPECT_EQ(lib.categories[2].patches[0].colour, 3);
    EXPECT_STREQ(lib.categories[2].patches[0].parts[0].name, "own name");
    // The index maps a category number to its position in the list, here 121 to 2.
    EXPECT_EQ(lib.categoryIndex[121], 2);

    // Four user banks at least: 120, 122 and 123 join the one found.
    std::vector<float> part(1789, 0.5f), sends(8, 0.25f);
    ASSERT_TRUE(lib.createDefaultUserBanks(part.data(), sends.data(), e.sink()));
    // Two patch categories, the bank found and three new ones. New banks are appended, so
    // positions 3 to 5 are the created ones.
    ASSERT_EQ(lib.categories.size(), 6u);
    EXPECT_EQ(lib.categories[3].number, 121);  // created after those found: "User 2" onward
    EXPECT_STREQ(lib.categories[3].name, "User 2");
    EXPECT_EQ(lib.categories[5].number, 123);
    // Position 127 is the last a category can have, as a count of 129 is refused as too many. Its
    // presence shows that a new bank is filled with empty patches to the end.
    const PatchRecord& empty = lib.categories[5].patches[127];
    EXPECT_STREQ(empty.name, "<empty>");
    EXPECT_EQ(empty.colour, 1);
    EXPECT_EQ(empty.parts[0].values.size(), 1789u);
    // The eight sends come first and a ninth global of 0 is added.
    EXPECT_EQ(empty.globals,
              std::vector<float>({0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.0f}));
    // The byte order message went to the log alone; the sink heard nothing from any of these
    // calls.
    EXPECT_TRUE(e.texts.empty());
}

// Each n gives a patch file and a user bank numbered n + 1, so neighbouring numbers are tried with
// both kinds. For example 45 as a patch file is class 1 while 46 as a user bank is class 4.
TEST(VelisaPatches, TheColourClassFollowsTheNumberAndTheKindOfFile) {
    MvTest::TempDir dir;
    pack(dir,
         "for n in (5, 20, 45, 60, 75, 90, 119):\n"
         "    cat('%03d P.pth' % n, [('p', 0, [('x', [0.5])], [])])\n"
         "    cat('%03d U.usr' % (n + 1), [('u', 0, [('x', [0.5])], [])], user=True)\n");
    VelisaPatchLibrary lib;
    Errors e;
    ASSERT_TRUE(lib.loadPatchLibrary(folder(dir).c_str(), e.sink()));
    ASSERT_TRUE(lib.loadUserBanks(folder(dir).c_str(), nullptr, e.sink()));
    struct Case {
        int number, colourClass;
    } cases[] = {{5, 1},  {6, 1},  {20, 4}, {21, 1}, {45, 1}, {46, 4},  {60, 2},
                 {61, 4}, {75, 2}, {76, 3}, {90, 2}, {91, 2}, {119, 2}, {120, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const int i = lib.categoryIndex[c.number];
        // Stops before a negative index could be cast to a huge std::size_t in the lines below.
        ASSERT_GE(i, 0);
        EXPECT_EQ(lib.categories[std::size_t(i)].number, c.number);
        EXPECT_EQ(lib.categories[std::size_t(i)].colourClass, c.colourClass);
    }
}

// The broken file 005 sits between two good ones. Loading has to stop there with a single error,
// so 001 stays in the list and 009 does not get in.
TEST(VelisaPatches, BrokenFilesKeepEarlierCategories) {
    struct Case {
        // A line of Python that writes the broken file, not a path.
        const char* file;
        const char* text;
    };
    // The doubled backslashes leave the escapes for Python to turn into bytes; the raw string
    // kPack does not need them. In the last two cases the count announces more than the file
    // holds, and running short is what brings up the allocation texts.
    const Case cases[] = {
        {"cat('005 Bad.pth', [], head=b'Quorvin -Velisa    -User             \\x1a\\x00')",
         "Patches file ID is not correct."},
        {"cat('005 Bad.pth', [], version=3)", "Patches file version is not supported."},
        {"cat('005 Bad.pth', [], count=129)", "Too many patches in a category."},
        {"cat('005 Bad.pth', [('P', 0, [('a', [])] * 17, [])])", "Too many channels in a patch."},
        {"cat('005 Bad.pth', [('P', 0, [('a', [])], [])], parts=0)", "Too many channels in a patch."},
        {"cat('005 Bad.pth', [('P', 0, [('a', [1.0])], [])], count=2)",
         "Memory allocation for channels is failed."},
        {"cat('005 Bad.pth', [('P', 0, [('a', [1.0])], [])], parts=2)",
         "Memory allocation for a channel is failed."},
    };
    for (const Case& c : cases) {
        MvTest::TempDir dir;
        pack(dir, std::string("cat('001 Good.pth', [('G', 0, [('g', [1.0])], [])])\n") + c.file +
                      "\ncat('009 Later.pth', [])\n");
        VelisaPatchLibrary lib;
        Errors e;
        EXPECT_FALSE(lib.loadPatchLibrary(folder(dir).c_str(), e.sink())) << c.file;
        ASSERT_EQ(e.texts.size(), 1u) << c.file;
        EXPECT_EQ(e.texts[0], c.text) << c.file;
        EXPECT_EQ(e.details[0], folder(dir) + "005 Bad.pth");
        ASSERT_EQ(lib.categories.size(), 1u) << c.file;
        EXPECT_EQ(lib.categories[0].number, 1);
    }
    MvTest::TempDir dir;
    // User banks have their own error texts. The folder is passed as the second argument with the
    // first one null, so this also shows that either folder can be given alone.
    pack(dir, "cat('120 U.usr', [], user=True, version=2)\n");
    VelisaPatchLibrary lib;
    Errors e;
    EXPECT_FALSE(lib.loadUserBanks(nullptr, folder(dir).c_str(), e.sink()));
    ASSERT_EQ(e.texts.size(), 1u);
    EXPECT_EQ(e.texts[0], "User file version is not supported.");
}

// One library is used throughout, so the colours set by one step are what the next step starts
// from.
TEST(VelisaPatches, ColourFile) {
    MvTest::TempDir dir;
    pack(dir,
         "cat('000 A.pth', [('a', 0, [('p', [])], []), ('b', 0, [('p', [])], [])])\n"
         "cat('003 B.pth', [('c', 0, [('p', [])], [])])\n");
    VelisaPatchLibrary lib;
    Errors e;
    ASSERT_TRUE(lib.loadPatchLibrary(folder(dir).c_str(), e.sink()));
    // 7 is kept as 7 mod 5; an unknown number and surplus colours are skipped.
    pack(dir, "plc([(0, [7, 4, 3]), (99, [4, 4]), (3, [0])])\n");
    // Category 0 has two patches: 7 gives 2, 4 stays 4, and the 3 has no patch to go to. The list
    // has two categories, so reading ends after the entry for 99, and category 3 keeps the 1 it
    // got on loading.
    ASSERT_TRUE(lib.loadPatchColors(folder(dir).c_str(), e.sink()));
    EXPECT_EQ(lib.categories[0].patches[0].colour, 2);
    EXPECT_EQ(lib.categories[0].patches[1].colour, 4);
    // Only two of the three entries are read: the count is held to the list's size.
    EXPECT_EQ(lib.categories[1].patches[0].colour, 1);
    // The same entry now comes first and is applied, which also shows that the marker decides the
    // byte order and that 0 is a valid colour.
    pack(dir, "plc([(3, [0])], marker=b'B')\n");
    ASSERT_TRUE(lib.loadPatchColors(folder(dir).c_str(), e.sink()));
    EXPECT_EQ(lib.categories[1].patches[0].colour, 0);

    struct Case {
        const char* file;
        const char* text;
    };
    // The second case replaces the last four bytes, the colour count of category 3, with -1. The
    // entry before it is valid and would set colour 1, so finding 2 afterwards shows that nothing
    // is applied until the whole file has been checked.
    const Case bad[] = {
        {"plc([], count=-1)", "Patch Color file invalid data."},
        {"plc([(0, [1, 1]), (3, [])])\n"
         "b = open(os.path.join(d, 'Velisa.plc'), 'rb').read()\n"
         "open(os.path.join(d, 'Velisa.plc'), 'wb').write(b[:-4] + struct.pack('<i', -1))",
         "Patch Color file invalid data."},
        {"open(os.path.join(d, 'Velisa.plc'), 'wb').write(b'Quorvin -Velisa    -Patch Colour')",
         "Patch Color file ID is not correct."},
    };
    for (const Case& c : bad) {
        pack(dir, c.file);
        // A fresh recorder for each case keeps the count at one and leaves e empty for the last
        // check.
        Errors b;
        EXPECT_FALSE(lib.loadPatchColors(folder(dir).c_str(), b.sink())) << c.file;
        ASSERT_EQ(b.texts.size(), 1u);
        EXPECT_EQ(b.texts[0], c.text);
        // A refused file changes no colour.
        EXPECT_EQ(lib.categories[0].patches[0].colour, 2);
    }
    MvTest::TempDir none;
    // A missing file gives false without an error text. As e served the successful loads too, its
    // being empty covers them as well.
    EXPECT_FALSE(lib.loadPatchColors(folder(none).c_str(), e.sink()));
    EXPECT_TRUE(e.texts.empty());
}

TEST(VelisaPatches, WritersSortAndDelete) {
    MvTest::TempDir dir, out;
    // For the bytes to come back equal, the stored fields must already be what loading makes of
    // them: colour 1 for the single, 2 for the two parts, and a single part named like its patch.
    // The lone global 2.0 has to be written as one value, not filled up to nine.
    pack(dir,
         "cat('000 A.pth', [('b', 1, [('b', [0.5, 0.25])], [0.0] * 9), ('a', 2, [('x', []), ('y', [1.0])], "
         "[2.0])])\n"
         "cat('121 Mine.usr', [('U', 3, [('own', [0.5])], [0.0] * 9)], user=True)\n"
         "cat('130 Far.pth', [])\n");
    VelisaPatchLibrary lib;
    Errors e;
    ASSERT_TRUE(lib.loadPatchLibrary(folder(dir).c_str(), e.sink()));
    ASSERT_TRUE(lib.loadUserBanks(folder(dir).c_str(), nullptr, e.sink()));
    // Saving comes before the sorting and deleting below, which change the order and number of
    // patches and with them the bytes.
    ASSERT_TRUE(lib.savePatchFile(folder(out).c_str(), e.sink()));
    ASSERT_TRUE(lib.saveUserFile(-1, folder(out).c_str(), e.sink()));
    for (const char* name : {"000 A.pth", "121 Mine.usr"})
        EXPECT_EQ(MvTest::readFile(out / name), MvTest::readFile(dir / name)) << name;
    ASSERT_TRUE(lib.savePatchColors(folder(out).c_str(), e.sink()));
    VelisaPatchLibrary again;
    ASSERT_TRUE(again.loadPatchLibrary(folder(out).c_str(), e.sink()));
    // Loading alone already gives 1 here, so the colour is set to 0 first; the 1 can then come
    // only from the colour file.
    again.categories[0].patches[0].colour = 0;
    ASSERT_TRUE(again.loadPatchColors(folder(out).c_str(), e.sink()));
    EXPECT_EQ(again.categories[0].patches[0].colour, 1);

    lib.sortCategory(0);
    EXPECT_STREQ(lib.categories[0].patches[0].name, "a");
    // The two parts belong to "a", so the whole patch moved and not just its name.
    EXPECT_EQ(lib.categories[0].patches[0].parts.size(), 2u);
    lib.deletePatch(0, 0);
    ASSERT_EQ(lib.categories[0].patches.size(), 1u);
    EXPECT_STREQ(lib.categories[0].patches[0].name, "b");
    // A position past the end is ignored.
    lib.deletePatch(0, 5);
    EXPECT_EQ(lib.categories[0].patches.size(), 1u);
}

}  // namespace
