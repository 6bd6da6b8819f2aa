/*
 * Runs the file functions and classes of MvLib::FS on real files, with a fresh temporary folder
 * for each test, and checks the outcome by other means such as Python, std::filesystem and plain
 * system calls. Paths go through w() to reach the library as UTF-16, and expected failures go
 * through errorOf(), so that the whole message can be compared. The environment and the current
 * folder are shared by the process, so tests that change them save the old state first and restore
 * it at the end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/FS.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

using namespace MvLib::FS;
namespace fs = std::filesystem;

std::u16string w(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

using MvTest::errorOf;

TEST(FileInfo, FactsAgreeWithPythonsStat) {
    MvTest::TempDir dir;
    MvTest::writeFile(dir / "a.wav", std::string(1234, 'x'));
    // Python gives the time in nanoseconds. Dividing by 100 and adding the fixed offset turns it
    // into the count FileInfo::time uses, so the library's steps are 100 ns long.
    auto r = MvTest::python(
        "import os,sys\nst=os.stat(sys.argv[1])\nprint(st.st_mtime_ns//100+116444736000000000, st.st_size)",
        {(dir / "a.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    FileInfo fi(w(dir / "a.wav"));
    // Builds the same "time size" line that print() writes, with its one space and closing
    // newline, so both facts are compared at once.
    EXPECT_EQ(std::to_string(fi.time) + " " + std::to_string(fi.size) + "\n", r.out);
    EXPECT_TRUE(fi.isFile());
    // isChanged() holds the stored facts against the disk. They were read a moment ago, so nothing
    // differs yet.
    EXPECT_FALSE(fi.isChanged());
    EXPECT_EQ(fi.fileName(), u"a.wav");
    EXPECT_EQ(fi.parent().path, w(dir.path()));
    EXPECT_EQ(fi.parent().size, 0u);  // folders have no size
    EXPECT_NE(fi.parent().time, 0u);

    FileInfo same(w(dir.path()), u"a.wav");
    EXPECT_EQ(same, fi);
    FileInfo given(u"C:\\x\\y.wav", 5, 6);  // given facts are kept, path sanitised
    EXPECT_EQ(given.path, u"C:/x/y.wav");
    EXPECT_EQ(given.time, 5u);
    EXPECT_TRUE(given.isChanged());

    // One byte longer than before, 1235 against 1234, so the size differs as well and the check
    // does not hang on how finely the file system records times. The object keeps its old facts
    // until refresh() reads them anew.
    MvTest::writeFile(dir / "a.wav", std::string(1235, 'x'));
    EXPECT_TRUE(fi.isChanged());
    fi.refresh();
    EXPECT_FALSE(fi.isChanged());
    EXPECT_EQ(fi.size, 1235u);

    // Starting values that no failed call would produce by itself, to show which failures write to
    // the outputs: a missing file leaves t at 7, while an empty path sets it to 0.
    std::uint64_t t = 7, s = 8;
    EXPECT_FALSE(MvLib::FS::stat(w(dir / "missing"), t, s));
    EXPECT_EQ(t, 7u);
    EXPECT_FALSE(MvLib::FS::stat(u"", t, s));
    EXPECT_EQ(t, 0u);
    // A folder, an object without a path and made-up facts for a file that is not there all count
    // as changed. A caller cannot take true to mean that a file exists and was modified.
    EXPECT_TRUE(FileInfo(w(dir.path())).isChanged());  // a folder
    EXPECT_TRUE(FileInfo().isChanged());
    EXPECT_EQ(FileInfo(w(dir / "missing")).time, 0u);
}

TEST(File, OpenModes) {
    MvTest::TempDir dir;
    const FileInfo missing(w(dir / "no.wav"));
    // The system's reason follows the file.
    EXPECT_EQ(errorOf([&] { File::open(missing, 0); }),
              "Cannot open file: " + (dir / "no.wav").string() + ": No such file");
    // Folders are refused for reading (0) and for writing (1) with the same text.
    EXPECT_EQ(errorOf([&] { File::open(FileInfo(w(dir.path())), 0); }),
              "Cannot open file: " + dir.path().string() + ": Is a directory");
    EXPECT_EQ(errorOf([&] { File::open(FileInfo(w(dir.path())), 1); }),
              "Cannot open file: " + dir.path().string() + ": Is a directory");
    // Modes outside 0 to 2 give an empty handle instead of an exception, so callers have to test
    // the handle. The file must not be created on the way either.
    EXPECT_FALSE(File::open(missing, 3));
    EXPECT_FALSE(File::open(missing, -1));
    EXPECT_FALSE(fs::exists(dir / "no.wav"));

    // Write mode creates the missing folders and never truncates.
    const FileInfo deep(w(dir / "x" / "y" / "f.bin"));
    {
        FileHandle h = File::open(deep, 1);
        ASSERT_TRUE(h);
        ASSERT_TRUE(Sys::Os::writeAll(h.get(), "abcdef", 6));
    }
    {
        // Mode 2 can both write and read. "XY" goes over the first two of the six bytes, and
        // reading six bytes from position 0 still succeeds, so opening did not shorten the file:
        // "abcdef" becomes "XYcdef".
        FileHandle h = File::open(deep, 2);
        ASSERT_TRUE(h);
        ASSERT_TRUE(Sys::Os::writeAll(h.get(), "XY", 2));
        char buf[6];
        EXPECT_EQ(Sys::Os::readAt(h.get(), buf, 6, 0), 6);
    }
    auto bytes = MvTest::readFile(dir / "x" / "y" / "f.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "XYcdef");
    {
        FileHandle h = File::open(deep, 0);
        char buf[2];
        EXPECT_EQ(::write(h.get(), buf, 2), -1);  // read only
    }
    // A file where a folder must be made.
    EXPECT_EQ(errorOf([&] { File::open(FileInfo(w(dir / "x" / "y" / "f.bin" / "g")), 1); }),
              "Cannot open file: " + (dir / "x/y/f.bin/g").string() + ": Not a directory");
    // Root may open a file whatever its permission bits say, so the refusal can only be seen as
    // another user.
    if (::geteuid() != 0) {
        ::chmod((dir / "x" / "y" / "f.bin").c_str(), 0);
        EXPECT_EQ(errorOf([&] { File::open(deep, 0); }),
                  "Cannot open file: " + (dir / "x/y/f.bin").string() + ": Permission denied");
    }
}

TEST(File, CStreamWritesThroughADuplicate) {
    MvTest::TempDir dir;
    const FileInfo f(w(dir / "c.bin"));
    {
        FileHandle h = File::open(f, 1);
        {
            // The stream lives in its own scope: closing it flushes its buffer to the file before
            // the next write through h. Both descriptors share one file position, so the "!" lands
            // at byte 5, right after the stream's five bytes.
            File::CStream s = File::openCStream(h.get());
            ASSERT_TRUE(s);
            // The line feed and the zero byte must arrive as they are. The count of 5 is given
            // because the text would otherwise seem to end at the zero.
            EXPECT_EQ(std::fwrite("a\nb\0c", 1, 5, s.get()), 5u);
        }
        ASSERT_TRUE(Sys::Os::writeAll(h.get(), "!", 1));  // the caller's handle stays open
    }
    auto bytes = MvTest::readFile(dir / "c.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("a\nb\0c!", 6));

    // The two failures come from different steps. -1 cannot be duplicated at all, while a
    // read-only descriptor can be, but is then refused as a stream for writing.
    EXPECT_EQ(errorOf([] { File::openCStream(-1); }), "Could not duplicate handle");
    FileHandle readOnly = File::open(f, 0);
    EXPECT_EQ(errorOf([&] { File::openCStream(readOnly.get()); }), "Could not open C file stream");
}

TEST(File, DriveLetterPathNeverReachesARelativeFolder) {
    MvTest::TempDir dir;
    // "C:" is an ordinary folder name on a POSIX system. With the current folder moved next to it,
    // a plain relative lookup of C:/x/f.wav would find this file, and that is what the library has
    // to prevent.
    fs::create_directories(dir / "C:" / "x");
    MvTest::writeFile(dir / "C:" / "x" / "f.wav", std::string("data"));
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_FALSE(isFile(u"C:\\x\\f.wav"));
    EXPECT_FALSE(isFolder(u"C:/x"));
    EXPECT_FALSE(isFile(u"C:x/f.wav"));
    // No system reason follows the path here, unlike the failures in OpenModes. The backslashes
    // show up as slashes because FileInfo has already rewritten the path.
    EXPECT_EQ(errorOf([] { File::open(FileInfo(u"C:\\x\\f.wav"), 0); }), "Cannot open file: C:/x/f.wav");
    // Write mode would create the file if the path got through to the system, hence the check for
    // g.wav at the end.
    EXPECT_EQ(errorOf([] { File::open(FileInfo(u"C:\\x\\g.wav"), 1); }), "Cannot open file: C:/x/g.wav");
    // A leading "./" makes the same name an ordinary relative path, which proves that the file is
    // there and that the drive letter alone caused the refusals.
    EXPECT_TRUE(isFile(u"C:\\x\\f.wav") == false && isFile(u"./C:/x/f.wav"));
    // The current folder belongs to the whole process and must not stay inside a folder that goes
    // away with dir.
    fs::current_path(old);
    EXPECT_FALSE(fs::exists(dir / "C:" / "x" / "g.wav"));
}

TEST(TempFile, UniqueNumberedNamesAndKeepAs) {
    MvTest::TempDir dir;
    // The folder "sub" does not exist yet. The TempFile constructor has to make it before it can
    // create the file.
    const std::u16string req = w(dir / "sub" / "mix.wav");
    auto a = std::make_shared<TempFile>(req);
    auto b = std::make_shared<TempFile>(req);
    const std::u16string pa = a->path(), pb = b->path();
    ASSERT_TRUE(isFile(pa));
    ASSERT_TRUE(isFile(pb));
    const std::u16string prefix = w(dir / "sub" / "mix");
    ASSERT_EQ(pa.substr(0, prefix.size()), prefix);
    ASSERT_EQ(pa.substr(pa.size() - 4), u".wav");
    // The number stands between the requested name and its extension: "mix1700000000.wav" leaves
    // 1700000000 once the prefix and the 4 characters of ".wav" are cut off. It starts from the
    // current Unix time, with a few seconds of slack allowed below.
    const long long na = std::stoll(MvLib::toUtf8(pa.substr(prefix.size(), pa.size() - prefix.size() - 4)));
    const long long nb = std::stoll(MvLib::toUtf8(pb.substr(prefix.size(), pb.size() - prefix.size() - 4)));
    EXPECT_NEAR(na, static_cast<long long>(::time(nullptr)), 5);
    EXPECT_GT(nb, na);
    EXPECT_LE(nb - na, 2);  // the next number, or the next second
    // The file exists, yet info() reports zero size and time: its facts are not read from the disk
    // here.
    EXPECT_EQ(a->info().size, 0u);
    EXPECT_EQ(a->info().time, 0u);

    // Longer than the 3 bytes written next, so that any remains of the old file would show in the
    // size after keepAs().
    MvTest::writeFile(dir / "target.wav", std::string(100, 'o'));
    {
        FileHandle h = File::open(a->info(), 1);
        Sys::Os::writeAll(h.get(), "new", 3);
    }
    a->keepAs(w(dir / "target.wav"));
    EXPECT_EQ(MvTest::readFile(dir / "target.wav").size(), 3u);  // replaced, nothing of the old left
    // After keepAs() the object has no temporary file left to delete, so its end must not touch
    // the target. The object b was not kept and takes its file with it.
    a.reset();
    EXPECT_TRUE(fs::exists(dir / "target.wav"));
    b.reset();
    EXPECT_FALSE(isFile(pb));  // deleted with the object

    TempFile c(w(dir / "noext"));
    EXPECT_EQ(c.path().substr(0, w(dir / "noext").size()), w(dir / "noext"));
    // keepAs() does not make missing folders, although the constructor does. After this failure
    // the object still owns its file, which deleteNow() then removes.
    EXPECT_EQ(errorOf([&] { c.keepAs(w(dir / "nofolder" / "t")); }),
              "Could not create file: " + (dir / "nofolder/t").string());
    c.deleteNow();
    EXPECT_FALSE(isFile(c.path()));
    // A second call has nothing to delete and must do no harm.
    c.deleteNow();

    MvTest::writeFile(dir / "blocker", std::string("x"));
    // rfind() with position 0 only looks at the start of the text, so 0 means that the message
    // begins this way. What follows is left open.
    EXPECT_EQ(
        errorOf([&] { TempFile t(w(dir / "blocker" / "t.wav")); }).rfind("Could not create temp file: ", 0),
        0u);
}

TEST(TempFile, RelativeNameGoesToTheTemporaryFolder) {
    MvTest::TempDir dir;
    const char* old = std::getenv("TMPDIR");
    // A copy, since setenv() may invalidate the pointer. Afterwards old is only tested for null,
    // which tells an unset variable from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    {
        TempFile t(u"chunk");
        EXPECT_EQ(t.path().substr(0, w(dir / "chunk").size()), w(dir / "chunk"));
        EXPECT_TRUE(isFile(t.path()));
    }
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The TempFile has removed its file at the end of its scope, and nothing else was left in the
    // folder.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DirIterator, ListsLikePythonInTheSameOrder) {
    MvTest::TempDir dir;
    // The name with UTF-8 bytes has to survive the way to UTF-16 and back, and the hidden file
    // must be listed like any other.
    for (const char* n : {"b.wav", "a.wav", "K\xC3\xA4se.aif", ".hidden"})
        MvTest::writeFile(dir / n, std::string(7, 'x'));
    fs::create_directory(dir / "folder");
    // os.listdir() does not sort and leaves out "." and "..". Matching its output line by line
    // means that DirIterator must also hand out entries in the order the system gives them.
    auto r =
        MvTest::python("import os,sys\nfor n in os.listdir(sys.argv[1]): print(n)", {dir.path().string()});
    ASSERT_EQ(r.status, 0);
    std::string listed;
    int folders = 0;
    for (DirIterator it(w(dir.path())); !it.ended(); ++it) {
        listed += MvLib::toUtf8(it.current()) + "\n";
        // Kind 1 is a folder: the only entry that takes this branch is "folder", as the count
        // after the loop confirms.
        if (it.entry().kind == 1) {
            ++folders;
            EXPECT_EQ(it.entry().size, 0u);
            EXPECT_FALSE(it.isFile());
        } else {
            EXPECT_EQ(it.entry().size, 7u);
            EXPECT_TRUE(it.isFile());
            EXPECT_NE(it.entry().time, 0u);
        }
    }
    EXPECT_EQ(listed, r.out);
    EXPECT_EQ(folders, 1);

    EXPECT_TRUE(DirIterator(w(dir / "folder")).ended());
    // A folder that cannot be listed throws nothing. The iterator starts out equal to the default
    // one, which marks the end, so a loop over it simply does not run.
    EXPECT_TRUE(DirIterator(w(dir / "missing")) == DirIterator());
    EXPECT_TRUE(DirIterator(u"") == DirIterator());
    EXPECT_TRUE(DirIterator(w(dir / "a.wav")).ended());
    EXPECT_EQ(DirIterator(w(dir.path()) + u"/").current().empty(), false);  // a trailing separator is fine

    // Copies share the listing; post-increment answers the old position.
    DirIterator it(FileInfo(w(dir.path())));
    DirIterator copy = it;
    EXPECT_TRUE(copy == it);
    const std::u16string first = it.current();
    // The old position keeps its own entry, so reading from the shared listing for it does not
    // change what was.current() answers.
    DirIterator was = it++;
    EXPECT_EQ(was.current(), first);
    EXPECT_NE(it.current(), first);
    copy.next();
    EXPECT_NE(copy.current(), it.current());  // advanced past it on the shared listing
}

TEST(FileSystem, ShortcutsFoldersAndCopies) {
    MvTest::TempDir dir;
    fs::create_directories(dir / "target" / "inner");
    fs::create_directory_symlink(dir / "target", dir / "link1");
    // Two hops to follow: link2 to link1 to target. The relative text "link1" has to be taken from
    // the folder that holds the link, not from the current folder.
    fs::create_symlink("link1", dir / "link2");  // relative link to a link
    EXPECT_EQ(resolveShortcut(w(dir / "link2")), w(dir / "target"));
    // The path is also normalised: target/./inner/.. comes back as target.
    EXPECT_EQ(resolveShortcut(w(dir / "target" / "." / "inner" / "..")), w(dir / "target"));
    // Each link points at the other, so there is no final target and following them without a
    // limit would never return.
    fs::create_symlink("loopB", dir / "loopA");
    fs::create_symlink("loopA", dir / "loopB");
    const std::u16string end = resolveShortcut(w(dir / "loopA"));  // ends, at one of the two
    EXPECT_TRUE(end == w(dir / "loopA") || end == w(dir / "loopB"));
    FileInfo fi(w(dir / "link2"));
    fi.resolveShortcut();
    EXPECT_EQ(fi.path, w(dir / "target"));

    fs::create_directories(dir / "one");
    MvTest::writeFile(dir / "one" / "skins", std::string("file"));
    fs::create_directories(dir / "two" / "skins");
    fs::create_directories(dir / "three" / "skins");
    // "skins" is missing in the first folder, a file in the second and a folder in the last two,
    // so the wanted kind decides which index comes back.
    const PathList folders{w(dir / "missing"), w(dir / "one"), w(dir / "two"), w(dir / "three")};
    std::u16string out = u"unchanged";
    // The result is an index into the list. With 2 only a folder will do, so the file at index 1
    // is passed over and index 2 wins over 3, being first. With 0 the file at index 1 is accepted.
    EXPECT_EQ(findInFolders(folders, u"skins", out, 2), 2);
    EXPECT_EQ(out, w(dir / "two" / "skins"));
    EXPECT_EQ(findInFolders(folders, u"skins", out, 0), 1);
    EXPECT_EQ(out, w(dir / "one" / "skins"));
    out = u"unchanged";
    // Without a match the answer is -1 and out keeps its old text, so callers must look at the
    // index before using it.
    EXPECT_EQ(findInFolders(folders, u"none", out, 1), -1);
    EXPECT_EQ(out, u"unchanged");

    createDirectories(w(dir / "a" / "b" / "c"));
    // Folders that already exist are not an error.
    createDirectories(w(dir / "a" / "b" / "c"));
    EXPECT_TRUE(isFolder(w(dir / "a" / "b" / "c")));
    EXPECT_EQ(errorOf([&] { createDirectories(w(dir / "one" / "skins" / "x")); }),
              "Could not create directory : " + (dir / "one/skins/x").string());

    copyFile(w(dir / "one" / "skins"), w(dir / "copy"));
    // The second copy replaces the first without complaint.
    copyFile(w(dir / "one" / "skins"), w(dir / "copy"));
    EXPECT_EQ(MvTest::readFile(dir / "copy").size(), 4u);
    // A missing source is reported under the name of the destination.
    EXPECT_EQ(errorOf([&] { copyFile(w(dir / "missing"), w(dir / "c2")); }),
              "Could not create file: " + (dir / "c2").string());
}

TEST(FileSystem, RemoveMovesToTheTrash) {
    MvTest::TempDir dir;
    // The trash lies below XDG_DATA_HOME. Pointing that at dir keeps the test out of the user's
    // own trash and makes the result easy to inspect.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    MvTest::writeFile(dir / "gone.wav", std::string("abc"));
    fs::create_directories(dir / "gonedir" / "x");
    remove(w(dir / "gone.wav"));
    remove(w(dir / "gonedir"));
    // The same name goes to the trash a second time. The first file keeps "gone.wav" with its 3
    // bytes, and the 5 bytes of "again" must land beside it as "gone.wav.1" instead of replacing
    // it.
    MvTest::writeFile(dir / "gone.wav", std::string("again"));
    remove(w(dir / "gone.wav"));
    EXPECT_FALSE(fs::exists(dir / "gone.wav"));
    EXPECT_FALSE(fs::exists(dir / "gonedir"));
    EXPECT_EQ(MvTest::readFile(dir / "data/Trash/files/gone.wav").size(), 3u);
    EXPECT_EQ(MvTest::readFile(dir / "data/Trash/files/gone.wav.1").size(), 5u);
    EXPECT_TRUE(fs::is_directory(dir / "data/Trash/files/gonedir/x"));
    auto info = MvTest::readFile(dir / "data/Trash/info/gone.wav.trashinfo");
    // The info file records where the item came from, which is what a later restore needs.
    EXPECT_NE(std::string(info.begin(), info.end()).find("Path=" + (dir / "gone.wav").string()),
              std::string::npos);
    EXPECT_EQ(errorOf([&] { remove(w(dir / "gone.wav")); }),
              "Could not remove file : " + (dir / "gone.wav").string());
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
