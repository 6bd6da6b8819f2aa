/*
 * Checks podoFile and the free functions around it against real files in a temporary folder. The
 * PodoFileTest cases run twice: the test parameter goes through stream() into the constructor's
 * last argument, and the expected values split where the two back ends differ. Several tests write
 * through podoFile and then look at the file by other means, such as MvTest::readFile or
 * fs::file_size, so that a mistake shared by its own write and read would still show. Buffered
 * bytes can be expected in the file only after a flush, a seek or a close, which is why those
 * calls come before the comparisons.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "podo/File.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// Rests on fs::path::c_str() being a const char*, as it is on POSIX.
podoStr pathOf(const fs::path& p) {
    return podoStr(p.c_str());
}

// The parameter picks the back end: false for the system one, true for the stream. GoogleTest
// builds a new fixture for every test and parameter, so each run has its own TempDir object.
class PodoFileTest : public ::testing::TestWithParam<bool> {
  protected:
    bool stream() const { return GetParam(); }
    MvTest::TempDir dir;
};

TEST_P(PodoFileTest, WriteReadSeekAndClose) {
    podoStr p = pathOf(dir / "new" / "deeper" / "data.bin");
    // Mode 6 makes the missing folders and the file.
    podoFile out(&p, kPodoFileWrite | kPodoFileCreate, stream());
    ASSERT_EQ(out.result(), 0);
    ASSERT_TRUE(out.isOpen());
    EXPECT_NE(out.handle(), nullptr);
    EXPECT_STREQ(out.path().c_str(), p.c_str());
    const char bytes[] = "0123456789";
    EXPECT_EQ(out.write(bytes, 1, 10), stream() ? 10u : 10u);
    // Two items of two bytes add "0123" behind the first ten bytes. The stream counts 2 items and
    // the system back end 4 bytes, yet the position is 14 for both, so callers must not compare
    // the return value with a byte count when the item size is not 1.
    EXPECT_EQ(out.write(bytes, 2, 2), stream() ? 2u : 4u);  // items or bytes, as each back end counts
    EXPECT_EQ(out.position(), 14u);
    // Reading a file opened for writing only.
    char back[32] = {};
    EXPECT_EQ(out.read(back, 1, 4), 0u);
    EXPECT_EQ(out.result(), kPodoFileBadFormat);
    out.clearResult();
    // Opening another file on an open object.
    podoStr other = pathOf(dir / "other");
    // The open object refuses before it touches the new path: the first file stays open, and
    // "other" is not made although the create flag is given.
    EXPECT_EQ(out.podoFileOpen(other, kPodoFileWrite | kPodoFileCreate, stream()), kPodoFileNoAccess);
    EXPECT_TRUE(out.isOpen());
    EXPECT_FALSE(fs::exists(dir / "other"));
    out.clearResult();
    EXPECT_EQ(out.close(true), 0);
    EXPECT_FALSE(out.isOpen());
    EXPECT_STREQ(out.path().c_str(), "");
    EXPECT_EQ(out.handle(), nullptr);
    // Without an open file, close and flush answer kPodoFileNoMemory; here the code means that
    // there is no file, not that an allocation failed.
    EXPECT_EQ(out.close(false), kPodoFileNoMemory);
    EXPECT_EQ(out.write(bytes, 1, 1), 0u);
    // A closed object counts as being at its end, so a loop that reads until isEnd() stops.
    EXPECT_TRUE(out.isEnd());
    EXPECT_EQ(out.flush(false), kPodoFileNoMemory);

    podoFile in(&p, kPodoFileRead, stream());
    ASSERT_EQ(in.result(), 0);
    EXPECT_EQ(in.size(), 14u);
    EXPECT_EQ(in.read(back, 1, 14), 14u);
    EXPECT_EQ(std::string(back, 14), "01234567890123");
    // The file holds exactly the 14 bytes just read, so this read gets nothing. The end is asked
    // for only after it, since a C stream reports its end only once a read has run into it.
    EXPECT_EQ(in.read(back, 1, 4), 0u);
    EXPECT_TRUE(in.isEnd());
    // Origin 2 counts from the end: 14 - 4 = 10, where the second write put its "01". The read
    // then moves to 12, and two more from there (origin 1) give 14 again.
    EXPECT_EQ(in.seek(-4, 2), 10u);
    EXPECT_EQ(in.read(back, 2, 1), stream() ? 1u : 2u);
    EXPECT_EQ(std::string(back, 2), "01");
    EXPECT_EQ(in.seek(2, 1), 14u);
    EXPECT_EQ(in.rewind(), 0u);
    EXPECT_EQ(in.seek(3, 0), 3u);
    EXPECT_EQ(in.seek(3, 0), 3u);  // already there
    // The mirror of the read refused above: a file opened for reading takes no bytes, and flush
    // reports the same bad format.
    EXPECT_EQ(in.write(bytes, 1, 1), 0u);
    EXPECT_EQ(in.result(), kPodoFileBadFormat);
    EXPECT_EQ(in.flush(false), kPodoFileBadFormat);
}

TEST_P(PodoFileTest, MissingFilesAndFifos) {
    podoStr missing = pathOf(dir / "nothing.dat");
    podoFile f(&missing, kPodoFileRead, stream());
    // The system back end says 1 for a failed read open, the stream 2.
    EXPECT_EQ(f.result(), stream() ? kPodoFileNoMemory : kPodoFileUnknown);
    EXPECT_FALSE(f.isOpen());
    // A FIFO without a writer never blocks the open or the read.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    podoStr fifo = pathOf(dir / "fifo");
    podoFile w(&fifo, kPodoFileWrite, stream());
    // POSIX refuses a non-blocking open for writing with ENXIO while nobody reads the FIFO; a
    // blocking open would hang the test here.
    EXPECT_FALSE(w.isOpen());  // no reader: refused at once
    podoFile r(&fifo, kPodoFileRead, stream());
    char c;
    // The writer above never opened, so the FIFO has no writing end and the read returns 0 bytes
    // instead of waiting.
    EXPECT_EQ(r.read(&c, 1, 1), 0u);
}

TEST_P(PodoFileTest, TheWriteBuffer) {
    podoStr p = pathOf(dir / "buffered");
    podoFile f(&p, kPodoFileWrite | kPodoFileCreate, stream());
    // Eight bytes are small enough for the next writes to meet three cases: waiting, not fitting
    // behind what waits, and larger than the whole buffer.
    ASSERT_TRUE(f.setBuffer(8));
    f.write("abc", 1, 3);
    EXPECT_EQ(fs::file_size(dir / "buffered"), 0u);  // waiting in the buffer
    // While the three bytes wait, the system back end already counts them in its position and the
    // stream does not.
    EXPECT_EQ(f.position(), stream() ? 0u : 3u);
    // 3 + 5 = 8 fills the buffer to the last byte.
    f.write("defgh", 1, 5);
    f.write("ij", 1, 2);                 // does not fit behind the eight: the buffer goes out first
    // The waiting "ij" has to go out before this direct write, or the digits would stand in front
    // of it in the file.
    f.write("0123456789ABCDEF", 1, 16);  // larger than the buffer: written directly
    f.flush(false);
    EXPECT_EQ(MvTest::readFile(dir / "buffered"),
              std::vector<unsigned char>({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', '0', '1', '2',
                                          '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'}));
    // A seek writes the waiting bytes out first.
    f.write("xy", 1, 2);
    // If "xy" were still waiting after the move, it would land at offset 0 and not at 26 and 27.
    f.seek(0, 0);
    f.write("Z", 1, 1);
    f.close(false);
    const auto bytes = MvTest::readFile(dir / "buffered");
    // 8 + 2 + 16 bytes from before plus "xy" make 28; the Z replaces the first byte and adds none.
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[0], 'Z');
    EXPECT_EQ(bytes[27], 'y');
}

TEST_P(PodoFileTest, PrintNarrowAndWide) {
    podoStr p = pathOf(dir / "report.txt");
    podoFile f(&p, kPodoFileWrite | kPodoFileCreate | kPodoFileText, stream());
    f.print("%s=%d %.2f\n", "cc", 7, 0.5);
    // The wide text goes out as UTF-16, low byte first and without a byte order mark, right behind
    // the narrow line in the same file.
    f.printWide(u"%s \u00e9 %d", u"w", 5);
    f.close(false);
    const auto bytes = MvTest::readFile(dir / "report.txt");
    const auto py = MvTest::python("import sys; sys.stdout.write(('w \\u00e9 5').encode('utf-16-le').hex())");
    std::string tail;
    // The narrow line takes 10 bytes and the wide w two more, so the hex text starts at byte 12.
    // The w is compared apart, which is why 7700, its four hex digits, is put back before the
    // comparison with Python's output.
    for (std::size_t i = 12; i < bytes.size(); ++i) {
        static const char* d = "0123456789abcdef";
        tail += d[bytes[i] >> 4];
        tail += d[bytes[i] & 15];
    }
    // The length 2 is needed: without it the string would end at the zero byte of the UTF-16 w.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "cc=7 0.50\n" + std::string("w\0", 2));
    EXPECT_EQ(tail.size() + 4, py.out.size());
    EXPECT_EQ("7700" + tail, py.out);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PodoFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stream" : "System"; });

TEST(PodoFile, CreatedFilesAndTheirModeBits) {
    MvTest::TempDir dir;
    podoStr p = pathOf(dir / "ro.dat");
    {
        podoFile f(p,
                   kPodoFileWrite | kPodoFileCreate | kPodoFileReadOnly | kPodoFileHidden | kPodoFileSystem);
        EXPECT_EQ(f.result(), 0);
        EXPECT_EQ(f.write("x", 1, 1), 1u);  // the open descriptor still writes
    }
    struct stat st;
    ASSERT_EQ(::stat((dir / "ro.dat").c_str(), &st), 0);
    // Read-only shows as 0444, with no write bit for anyone; the hidden and system flags leave no
    // trace in these bits.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(fs::file_size(dir / "ro.dat"), 1u);
    // A created file is emptied first.
    MvTest::writeFile(dir / "old.dat", std::string("previous contents"));
    podoStr old = pathOf(dir / "old.dat");
    { podoFile f(old, kPodoFileWrite | kPodoFileCreate); }
    EXPECT_EQ(fs::file_size(dir / "old.dat"), 0u);
    // Read and write without create keeps the bytes.
    MvTest::writeFile(dir / "rw.dat", std::string("abcdef"));
    podoStr rw = pathOf(dir / "rw.dat");
    {
        podoFile f(rw, kPodoFileRead | kPodoFileWrite);
        f.seek(2, 0);
        f.write("XY", 1, 2);
    }
    const auto bytes = MvTest::readFile(dir / "rw.dat");
    // The two bytes written at offset 2 replace "cd"; the length stays 6.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abXYef");
    // A path with a drive letter names nothing here.
    podoStr drive("C:\\Program Files\\x.dat");
    podoFile none(drive, kPodoFileRead);
    EXPECT_EQ(none.result(), kPodoFileUnknown);
}

TEST(PodoFile, ErrorTexts) {
    const char* texts[] = {"",
                           "unknown error.",
                           "memory can't be allocated.",
                           "file can't be accessed.",
                           "file format doesn't matched.",
                           "file version doesn't matched.",
                           "file has invalid data.",
                           "file has unsupported features."};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(podoFileErrorText(i), texts[i]);
    // The numbers 0 to 7 are the file codes themselves, so a system number can be told apart only
    // above them. 13 is EACCES on Linux and gets the access text.
    EXPECT_STREQ(podoFileErrorText(13), "file can't be accessed.");  // a system error number
}

TEST(PodoFile, MakeDirectory) {
    MvTest::TempDir dir;
    // Slash and backslash both separate folders here, so this names b inside a, with a separator
    // at the end.
    podoStr withSep((dir.path().string() + "/a\\b/").c_str());
    // The last creation names the folder just made: false.
    EXPECT_FALSE(podoMakeDirectory(withSep));
    // The folder exists although the call returned false, so false alone does not tell a caller
    // that the folder is missing. Without the separator at the end, the first call below gives
    // true and only the repeated one false.
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    podoStr fresh((dir / "x" / "y").c_str());
    EXPECT_TRUE(podoMakeDirectory(fresh));
    EXPECT_FALSE(podoMakeDirectory(fresh));
    podoStr empty("");
    EXPECT_FALSE(podoMakeDirectory(empty));
}

TEST(PodoFile, ReplaceFileIsOneRename) {
    MvTest::TempDir dir;
    MvTest::writeFile(dir / "new.txt", std::string("new"));
    MvTest::writeFile(dir / "target.txt", std::string("old"));
    podoStr src = pathOf(dir / "new.txt"), dst = pathOf(dir / "target.txt");
    EXPECT_TRUE(podoReplaceFile(src, dst));
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    EXPECT_EQ(MvTest::readFile(dir / "target.txt"), std::vector<unsigned char>({'n', 'e', 'w'}));
    // Replacing a file by itself succeeds and must keep it, as the following checks still read
    // "new" from it.
    EXPECT_TRUE(podoReplaceFile(dst, dst));
    // A move that fails leaves the destination as it was.
    EXPECT_FALSE(podoReplaceFile(src, dst));
    EXPECT_EQ(MvTest::readFile(dir / "target.txt"), std::vector<unsigned char>({'n', 'e', 'w'}));
    // Names that differ only in case: renamed, nothing deleted.
    podoStr lower = pathOf(dir / "Target.TXT");
    // Deleting the destination before the rename would remove the source itself on a file system
    // that ignores case.
    EXPECT_TRUE(podoReplaceFile(dst, lower));
    EXPECT_TRUE(fs::exists(dir / "Target.TXT"));
}

TEST(PodoFile, FolderScanAndPathParts) {
    MvTest::TempDir dir;
    for (const char* n : {"a.PTN", "b.ptn", "c.lan", "ptn"}) MvTest::writeFile(dir / n, std::string("x"));
    fs::create_directories(dir / "sub.ptn");
    const std::string folder = dir.path().string() + "/";
    {
        folderScan scan(folder.c_str(), ".ptn");
        std::set<std::string> names;
        char name[260];
        while (scan.next(name)) names.insert(name);
        // The ending is compared without regard to case. "ptn" lacks the dot, and sub.ptn is a
        // folder, so neither is returned.
        EXPECT_EQ(names, (std::set<std::string>{"a.PTN", "b.ptn"}));
        EXPECT_FALSE(scan.next(name));
    }
    char name[260];
    folderScan none(folder.c_str(), ".usr");
    EXPECT_FALSE(none.next(name));
    folderScan missing((folder + "nope/").c_str(), ".ptn");
    // A folder that does not exist acts like an empty one: the scan can be built and ends at once.
    EXPECT_FALSE(missing.next(name));

    // Either slash ends the folder part, and the base name stops at the first dot of the name:
    // song.v1.ptn gives song, not song.v1.
    struct Case {
        const char* path;
        bool ok;
        const char *folderPart, *namePart, *base;
    } cases[] = {
        {"C:\\Velisa\\Patterns\\song.v1.ptn", true, "C:\\Velisa\\Patterns\\", "song.v1.ptn", "song"},
        {"/lib/x.smp", true, "/lib/", "x.smp", "x"},
        {"dir/", true, "dir/", "", ""},
        {"/top", false, "", "", ""},  // the first character does not count
        {"plain.txt", false, "", "", ""},
    };
    for (const Case& c : cases) {
        // The filler shows that a path without a folder part leaves the callers' buffers as they
        // were, so the result must be checked before they are used.
        char f[64] = "untouched", n[64] = "untouched", b[64] = "untouched";
        EXPECT_EQ(getFolderPart(c.path, f, sizeof f), c.ok) << c.path;
        EXPECT_EQ(getFileNamePart(c.path, n, sizeof n), c.ok) << c.path;
        EXPECT_EQ(getBaseName(c.path, b, sizeof b), c.ok) << c.path;
        EXPECT_STREQ(f, c.ok ? c.folderPart : "untouched") << c.path;
        EXPECT_STREQ(n, c.ok ? c.namePart : "untouched") << c.path;
        EXPECT_STREQ(b, c.ok ? c.base : "untouched") << c.path;
    }
    char small[5];
    // A name that is too long is cut to size - 1 characters and a zero, and the call still returns
    // true.
    EXPECT_TRUE(getFileNamePart("/a/longname.ext", small, sizeof small));
    EXPECT_STREQ(small, "long");
}

}  // namespace
