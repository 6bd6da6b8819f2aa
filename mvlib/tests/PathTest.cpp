/*
 * Checks the path functions on UTF-16 text, where "/" and "\" both separate, mostly through tables
 * of input and expected result. The tests cover cutting a path into pieces, classifying it,
 * cleaning and joining, turning it into a native path, keeping a list of folders, and converting
 * file times. None of them needs a file on disk.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/Path.h"
#include "mvlib/Text.h"

namespace {

using namespace MvLib::FS;

TEST(Path, PiecesOfLinuxAndWindowsPaths) {
    struct Case {
        std::u16string path, fileName, stem, extension, parent;
    };
    // File name and parent are cut at the last separator of either kind, and the stem ends at the
    // last dot of the file name. The extension starts after the last dot of the whole path:
    // "/a.b/file" gives "b/file". A cut that finds no mark returns the whole text, so "readme" is
    // its own extension and parent.
    const Case cases[] = {
        {u"C:\\a.b\\file", u"file", u"file", u"b\\file", u"C:\\a.b"},
        {u"C:\\x\\y.wav", u"y.wav", u"y", u"wav", u"C:\\x"},
        {u"/a.b/file", u"file", u"file", u"b/file", u"/a.b"},
        {u"/x/y.wav", u"y.wav", u"y", u"wav", u"/x"},
        {u"readme", u"readme", u"readme", u"readme", u"readme"},
        {u"y.wav", u"y.wav", u"y", u"wav", u"y.wav"},
        {u"/x", u"x", u"x", u"/x", u"/"},
        {u"dir\\sub/mix.take.wav", u"mix.take.wav", u"mix.take", u"wav", u"dir\\sub"},
        {u"dir/", u"", u"", u"dir/", u"dir"},
    };
    for (const Case& c : cases) {
        const std::string name = MvLib::toUtf8(c.path);
        EXPECT_EQ(fileNameOf(c.path), c.fileName) << name;
        EXPECT_EQ(stemOf(c.path), c.stem) << name;
        EXPECT_EQ(extensionOf(c.path), c.extension) << name;
        EXPECT_EQ(parentOf(c.path), c.parent) << name;
    }
}

TEST(Path, TestsOnPathText) {
    struct Case {
        std::u16string path;
        bool driveRoot, relative;
    };
    // The two answers are not opposites: "D:\" and "/usr" are neither a drive root nor relative. A
    // drive needs a letter, so "1:" is an ordinary relative name, and empty text counts as
    // relative.
    const Case cases[] = {
        {u"c:", true, false},        {u"e:/", true, false},    {u"E:|", true, false},
        {u"D:\\", false, false},     {u"c:\\x", false, false}, {u"", false, true},
        {u"/", true, false},         {u"/usr", false, false},  {u"\\x", false, false},
        {u"sub/x.wav", false, true}, {u"1:", false, true},     {u"c:/x/", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDriveRoot(c.path), c.driveRoot) << MvLib::toUtf8(c.path);
        EXPECT_EQ(isRelative(c.path), c.relative) << MvLib::toUtf8(c.path);
    }
    for (char16_t c : std::u16string_view(u"/\\|?*\"<>", 8)) EXPECT_FALSE(isValidNameChar(c)) << char(c);
    EXPECT_FALSE(isValidNameChar(u'\0'));
    for (char16_t c : std::u16string_view(u":a. _-\u00e9")) EXPECT_TRUE(isValidNameChar(c)) << char(c);
}

TEST(Path, SanitizeAndAppend) {
    // The zero character is added separately, since a string built from a literal would end at it.
    // It is replaced by "_" like the other forbidden characters, while "\" becomes "/".
    std::u16string p = std::u16string(u"a?b\\c|d*e\"f<g>h:i/j") + char16_t(0) + u"k";
    sanitizePath(p);
    EXPECT_EQ(p, u"a_b/c_d_e_f_g_h:i/j_k");
    EXPECT_EQ(sanitizedPath(u"C:\\x:y"), u"C:/x:y");

    struct Case {
        std::u16string path, part, expected;
    };
    // A separator is inserted only if neither side brings one and neither side is empty; one that
    // is already there keeps its kind, as in "/a\b".
    const Case cases[] = {
        {u"", u"name", u"name"},   {u"/a", u"b", u"/a/b"},  {u"/a/", u"b", u"/a/b"},
        {u"/a\\", u"b", u"/a\\b"}, {u"/a", u"/b", u"/a/b"}, {u"/a", u"\\b", u"/a\\b"},
        {u"/a", u"", u"/a"},       {u"", u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPath(c.path, c.part), c.expected) << MvLib::toUtf8(c.path + u"+" + c.part);
    std::u16string q = u"/root";
    // The numbers are start and count: three characters from index 2 of "xxsubyy" are "sub".
    appendPath(q, u"xxsubyy", 2, 3);
    EXPECT_EQ(q, u"/root/sub");
    // A start equal to the length is allowed, and the count of 5 is cut to what is left, here
    // nothing.
    appendPath(q, u"abc", 3, 5);  // empty range
    EXPECT_EQ(q, u"/root/sub");
    appendPath(q, u"abc", 1, 0);  // nothing taken: no separator either
    EXPECT_EQ(q, u"/root/sub");
    std::u16string e;
    appendPath(e, u"/abs", 0, 2);
    EXPECT_EQ(e, u"/a");
    // ":" is a legal file-name character here: it stays wherever it stands,
    // after a drive letter or a digit alike.
    EXPECT_EQ(sanitizedPath(u"1:a/b:c"), u"1:a/b:c");
    EXPECT_EQ(sanitizedPath(u"C:/a\\b|c"), u"C:/a/b_c");
}

TEST(Path, DriveLetterPathsNameNothingHere) {
    EXPECT_FALSE(toNative(u"C:\\Samples\\a.wav"));
    EXPECT_FALSE(toNative(u""));
    // An unpaired surrogate has no UTF-8 form; a path ending there would name "/tmp/a", a
    // different file.
    EXPECT_FALSE(toNative(std::u16string(u"/tmp/a") + char16_t(0xD800) + u"/../b"));  // would be cut short
    EXPECT_EQ(*toNative(u"\\tmp\\K\u00e4se.wav"), "/tmp/K\xC3\xA4se.wav");
}

TEST(PathList, AddSplitAndPrefix) {
    PathList l;
    EXPECT_TRUE(l.add(u"/a"));
    EXPECT_FALSE(l.add(u"/a"));
    EXPECT_TRUE(l.add(u"/A"));  // exact comparison
    // One new entry is enough for true: "/a" is already listed and "/b" is not.
    EXPECT_TRUE(l.addAll(PathList{u"/a", u"/b"}));
    EXPECT_FALSE(l.addAll(PathList{u"/b"}));
    EXPECT_EQ(l.paths(), (std::vector<std::u16string>{u"/a", u"/A", u"/b"}));
    EXPECT_TRUE(l.contains(u"/b"));
    EXPECT_EQ((l + u"/c").size(), 4u);
    EXPECT_EQ((l + PathList{u"/a", u"/d"}).paths().back(), u"/d");

    // A separator at the end closes the last piece and opens no empty one, while empty pieces at
    // the start or in the middle are kept.
    EXPECT_EQ(PathList::split(u"a;;b;").paths(), (std::vector<std::u16string>{u"a", u"", u"b"}));
    EXPECT_EQ(PathList::split(u";a").paths(), (std::vector<std::u16string>{u"", u"a"}));
    EXPECT_TRUE(PathList::split(u"").empty());

    const PathList bases{u"C:\\base"};
    // The length covers the base and the separators after it, 7 + 2 = 9, so that the rest of the
    // path starts at "x".
    const std::u16string twoSeps = u"C:\\base\\/x";
    EXPECT_EQ(bases.prefixLength(twoSeps, twoSeps.size()), 9u);
    EXPECT_EQ(bases.prefixLength(u"C:\\base", 7), 7u);
    // The base matches as text, but the name goes on without a separator, so this is another
    // folder.
    EXPECT_EQ(bases.prefixLength(u"C:\\basement", 11), 0u);
    EXPECT_EQ(bases.prefixLength(u"D:\\other", 8), 0u);
    try {
        // A base followed by a separator and nothing else leaves no name to return, which is an
        // error and not a length.
        bases.prefixLength(u"C:\\base\\", 8);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Bad path : C:\\base\\");
    }
    const PathList linux{u"/home/u/skins"};
    const std::u16string p = u"/home/u/skins/dark.skin";
    EXPECT_EQ(linux.prefixLength(p, p.size()), 14u);
}

TEST(FileTime, UnixEpochAndBack) {
    EXPECT_EQ(fileTimeFromUnixNs(0), 116444736000000000u);
    // File times count units of 100 ns, so one day adds 86400 * 10,000,000.
    EXPECT_EQ(fileTimeFromUnixNs(86400LL * 1000000000), 116444736000000000u + 864000000000u);
    // The value ends in two zeros because anything finer than 100 ns could not survive the way
    // back.
    EXPECT_EQ(unixNsFromFileTime(fileTimeFromUnixNs(1234567890123456700)), 1234567890123456700);
}

}  // namespace
