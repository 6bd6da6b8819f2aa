/*
 * Exercises the search for a file whose stored path may no longer be valid, on real files in a
 * temporary folder. The order of attempts is the stored path itself or relative to the document,
 * then the search folders with ever shorter tails of the path, then the bare file name beside the
 * document, and last a callback that may supply the file. The search folder list is both input and
 * output: a file found by the last two steps adds folders to it, so later lookups in the same tree
 * succeed by themselves. The returned folder index is -1 when the stored path worked directly.
 */
#include "zelvic/model/FileResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using ZV::resolveFilePath;

std::u16string u(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

// Parent folders are created first, so a test can name a deep path in one call. The default
// content is one byte; tests that check the size pass their own.
void touch(const fs::path& p, const std::string& bytes = "x") {
    fs::create_directories(p.parent_path());
    MvTest::writeFile(p, bytes);
}

// Answers with a fixed file and records what it was asked.
class FindAt {
  public:
    explicit FindAt(std::u16string answer) : answer_(std::move(answer)) {}
    // The path is both question and answer: it comes in as the last candidate tried and is
    // replaced by the file to use. An empty answer means declining, which returns false and leaves
    // the path as it was.
    bool operator()(std::u16string& path) {
        // Recorded before the path is overwritten, otherwise the list would hold the answer
        // instead of the question.
        asked.push_back(path);
        if (answer_.empty()) return false;
        path = answer_;
        return true;
    }
    std::vector<std::u16string> asked;

  private:
    std::u16string answer_;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own folder object
// and a document already on disk.
class FileResolverTest : public ::testing::Test {
  protected:
    MvTest::TempDir dir;
    fs::path doc() const { return dir / "docs" / "song.zvbank"; }
    void SetUp() override { touch(doc()); }
};

TEST_F(FileResolverTest, AbsolutePathThatExistsComesBackUnchanged) {
    touch(dir / "w" / "a.wav", "12345");
    std::vector<std::u16string> folders{u(dir / "elsewhere")};
    // The direct hit must not touch the folder list: it still has one entry, and the index -1 says
    // that no search folder was used.
    const auto r = resolveFilePath(u(doc()), u(dir / "w" / "a.wav"), folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "w" / "a.wav"));
    EXPECT_EQ(r.folderIndex, -1);
    EXPECT_EQ(r.size, 5u);
    EXPECT_NE(r.time, 0u);
    EXPECT_EQ(folders.size(), 1u);
}

TEST_F(FileResolverTest, BackslashesAndForbiddenCharactersAreSanitized) {
    touch(dir / "w" / "a_b.wav");
    std::vector<std::u16string> folders;
    // The stored name contains a character that is replaced by an underscore before the lookup, so
    // a|b.wav finds a_b.wav. The backslash becomes a separator.
    std::u16string stored = u(dir / "w") + u"\\a|b.wav";
    const auto r = resolveFilePath(u(doc()), stored, folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "w" / "a_b.wav"));
}

TEST_F(FileResolverTest, RelativePathBesideTheDocumentIgnoresTheSearchFolders) {
    touch(dir / "docs" / "sub" / "a.wav");
    // A second file with the same relative path sits in a search folder, so the test fails if the
    // folders are tried before the document's own folder.
    touch(dir / "other" / "sub" / "a.wav");
    std::vector<std::u16string> folders{u(dir / "other")};
    const auto r = resolveFilePath(u(doc()), u"sub\\a.wav", folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "docs" / "sub" / "a.wav"));
    EXPECT_EQ(r.folderIndex, -1);
    EXPECT_EQ(folders.size(), 1u);
}

TEST_F(FileResolverTest, DocumentFolderServesAsBase) {
    touch(dir / "docs" / "a.wav");
    std::vector<std::u16string> folders;
    // Here the document argument is a folder, which is then the base itself. Taking its parent, as
    // for a file, would miss a.wav.
    const auto r = resolveFilePath(u(dir / "docs"), u"a.wav", folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "docs" / "a.wav"));
}

TEST_F(FileResolverTest, RelativePathFoundInTheFirstSearchFolderThatHoldsIt) {
    touch(dir / "s1" / "other.wav");
    touch(dir / "s2" / "sub" / "a.wav");
    touch(dir / "s3" / "sub" / "a.wav");
    // The first folder exists but lacks the file, and the second and third both have it. Index 1
    // shows that list order decides.
    std::vector<std::u16string> folders{u(dir / "s1"), u(dir / "s2"), u(dir / "s3")};
    const auto r = resolveFilePath(u(doc()), u"sub/a.wav", folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "s2" / "sub" / "a.wav"));
    EXPECT_EQ(r.folderIndex, 1);
}

TEST_F(FileResolverTest, ThreeLevelPathUnderAnotherRootIsFoundByItsTail) {
    // Stored absolute on a machine that is gone; the same tree lies under a search folder.
    touch(dir / "root" / "Kit" / "Snares" / "s1.wav");
    // The first search folder was never created; it is passed over without an error. Under the
    // second, the tail Kit/Snares/s1.wav matches once the leading Old is dropped.
    std::vector<std::u16string> folders{u(dir / "empty"), u(dir / "root")};
    const auto r = resolveFilePath(u(doc()), u"D:\\Old\\Kit\\Snares\\s1.wav", folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "root" / "Kit" / "Snares" / "s1.wav"));
    EXPECT_EQ(r.folderIndex, 1);
}

TEST_F(FileResolverTest, LongerTailWinsOverAShorterOneInAnEarlierFolder) {
    touch(dir / "a" / "s1.wav");
    touch(dir / "b" / "Snares" / "s1.wav");
    // Each tail is tried in all folders before it is shortened: Snares/s1.wav in a, then in b,
    // where it hits. Looping over folders first would have returned s1.wav from a, possibly a
    // different sound with the same file name.
    std::vector<std::u16string> folders{u(dir / "a"), u(dir / "b")};
    const auto r = resolveFilePath(u(doc()), u"D:\\Kit\\Snares\\s1.wav", folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "b" / "Snares" / "s1.wav"));
    EXPECT_EQ(r.folderIndex, 1);
}

TEST_F(FileResolverTest, FileNameBesideTheDocumentIsTheLastResort) {
    touch(dir / "docs" / "s1.wav");
    std::vector<std::u16string> folders{u(dir / "x")};
    const auto r = resolveFilePath(u(doc()), u"D:\\Kit\\Snares\\s1.wav", folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "docs" / "s1.wav"));
    EXPECT_EQ(r.folderIndex, 1);  // the number of folders before this step
    // The file's folder is learned; "docs" is not "Snares", so nothing above it.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1], u(dir / "docs"));
}

TEST_F(FileResolverTest, NothingFoundThrowsWithTheLastCandidate) {
    std::vector<std::u16string> folders{u(dir / "x")};
    // Passed on through std::ref, because a copy of the functor would record the question in
    // itself and leave this list empty.
    FindAt nobody(u"");
    // Caught by hand instead of with EXPECT_THROW, so that the message can be compared. FAIL
    // covers the case where nothing is thrown.
    try {
        resolveFilePath(u(doc()), u"Kit\\Snares\\s1.wav", folders, std::ref(nobody));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not find file " + (dir / "docs" / "s1.wav").string());
    }
    ASSERT_EQ(nobody.asked.size(), 1u);
    EXPECT_EQ(nobody.asked[0], u(dir / "docs" / "s1.wav"));
    // A failed search learns nothing, so the list keeps its single entry.
    EXPECT_EQ(folders.size(), 1u);

    EXPECT_THROW(resolveFilePath(u(doc()), u"s1.wav", folders, ZV::locateNothing), std::runtime_error);
}

TEST_F(FileResolverTest, LocatedFileTeachesTheFoldersOfItsStoredTree) {
    touch(dir / "new" / "Kit" / "Snares" / "s1.wav");
    touch(dir / "new" / "Kit" / "Kicks" / "k1.wav");
    std::vector<std::u16string> folders{u(dir / "x")};
    FindAt user(u(dir / "new" / "Kit" / "Snares" / "s1.wav"));
    const auto r = resolveFilePath(u(doc()), u"Kit\\Snares\\s1.wav", folders, std::ref(user));
    EXPECT_EQ(r.path, u(dir / "new" / "Kit" / "Snares" / "s1.wav"));
    EXPECT_EQ(r.folderIndex, 1);
    // Learning compares folder names from the file upwards. Snares and Kit both match the stored
    // path, so these two and the folder above them are added, outermost first. The returned index
    // 1 is the place of the first one added.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[1], u(dir / "new"));
    EXPECT_EQ(folders[2], u(dir / "new" / "Kit"));
    EXPECT_EQ(folders[3], u(dir / "new" / "Kit" / "Snares"));

    // A sibling of the same tree now resolves without asking.
    FindAt none(u"");
    // The whole stored path Kit/Kicks/k1.wav fits under the learned folder "new" at index 1, so
    // the callback is not needed.
    const auto k = resolveFilePath(u(doc()), u"Kit\\Kicks\\k1.wav", folders, std::ref(none));
    EXPECT_EQ(k.path, u(dir / "new" / "Kit" / "Kicks" / "k1.wav"));
    EXPECT_EQ(k.folderIndex, 1);
    EXPECT_TRUE(none.asked.empty());
}

TEST_F(FileResolverTest, LearningStopsWhereTheStoredFoldersDiffer) {
    touch(dir / "new" / "Other" / "Snares" / "s1.wav");
    std::vector<std::u16string> folders;
    FindAt user(u(dir / "new" / "Other" / "Snares" / "s1.wav"));
    resolveFilePath(u(doc()), u"Kit\\Snares\\s1.wav", folders, std::ref(user));
    // Snares matches, so it and its parent are learned. Other is not Kit, so the climb ends there
    // and "new" is not added.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], u(dir / "new" / "Other"));
    EXPECT_EQ(folders[1], u(dir / "new" / "Other" / "Snares"));
}

TEST_F(FileResolverTest, LoadFolderListLearnsEachFolderOnce) {
    // The user picks another file of the stored tree, so the folder already
    // listed does not find the stored name and is learned again.
    touch(dir / "new" / "Kit" / "Snares" / "s2.wav");
    touch(dir / "new" / "Kit" / "Kicks" / "k1.wav");
    // A PathList skips folders it already holds. Learning yields new, new/Kit and new/Kit/Snares,
    // but new/Kit is present, so two are appended behind it.
    MvLib::FS::PathList folders{u(dir / "new" / "Kit")};
    FindAt user(u(dir / "new" / "Kit" / "Snares" / "s2.wav"));
    const auto r = resolveFilePath(u(doc()), u"Kit\\Snares\\s1.wav", folders, std::ref(user));
    EXPECT_EQ(r.path, u(dir / "new" / "Kit" / "Snares" / "s2.wav"));
    EXPECT_EQ(r.folderIndex, 1);
    EXPECT_EQ(user.asked.size(), 1u);
    const std::vector<std::u16string> expected{u(dir / "new" / "Kit"), u(dir / "new"),
                                               u(dir / "new" / "Kit" / "Snares")};
    EXPECT_EQ(folders.paths(), expected);

    // The folder at index 0 could supply Kicks/k1.wav, but the full stored path is tried first and
    // fits under index 1. The count of questions stays at 1.
    const auto k = resolveFilePath(u(doc()), u"Kit\\Kicks\\k1.wav", folders, std::ref(user));
    EXPECT_EQ(k.path, u(dir / "new" / "Kit" / "Kicks" / "k1.wav"));
    EXPECT_EQ(k.folderIndex, 1);
    EXPECT_EQ(user.asked.size(), 1u);
}

TEST_F(FileResolverTest, ShortcutGivesItsTargetWithItsFacts) {
    touch(dir / "real" / "t.wav", "123456789");
    fs::create_directories(dir / "links");
    // The link and its target lie in different folders, so the returned path tells which of them
    // was taken. Size and time must describe the target too, 9 bytes here.
    fs::create_symlink(dir / "real" / "t.wav", dir / "links" / "t.wav");
    std::vector<std::u16string> folders;
    const auto r = resolveFilePath(u(doc()), u(dir / "links" / "t.wav"), folders, ZV::locateNothing);
    EXPECT_EQ(r.path, u(dir / "real" / "t.wav"));
    EXPECT_EQ(r.size, 9u);
    std::uint64_t t = 0, s = 0;
    ASSERT_TRUE(MvLib::FS::stat(r.path, t, s));
    EXPECT_EQ(r.time, t);
}

TEST_F(FileResolverTest, FolderIsNotAFile) {
    // A folder carrying the wanted file name must not count as a hit just because the path exists.
    fs::create_directories(dir / "docs" / "a.wav");
    std::vector<std::u16string> folders;
    EXPECT_THROW(resolveFilePath(u(doc()), u"a.wav", folders, ZV::locateNothing), std::runtime_error);
}

}  // namespace
