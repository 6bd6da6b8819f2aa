/*
 * Tests how file ranges are mapped, the data sources that offer files, strings and resources as
 * plain bytes, and the stream that reads from such bytes. MappedFile handles the page alignment
 * and the refusals, and MemMappedInputData presents a whole file through data() and size().
 * RawDataIStream adds a position and result codes, and can hold a reference to its source. Sizes
 * are in bytes throughout, also for UTF-16 text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/InputData.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using MvLib::IO::MappedFile;

std::u16string w(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

using MvTest::errorOf;

// Bytes that differ from page to page. i * 7 alone repeats every 256 bytes, so the i / 251 term
// shifts it: with 4096-byte pages, byte 0 is 0 and byte 4096 is 16. A mapping that starts on the
// wrong page is thus noticed.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

TEST(MappedFile, RangesAlignToTheQueriedGranularity) {
    MvTest::TempDir dir;
    const std::uint32_t g = MvLib::IO::mappingGranularity();
    EXPECT_EQ(g, static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE)));
    // Three full pages and a part of a fourth, so the end of the file is not aligned either.
    const std::string bytes = pattern(3 * g + 123);
    MvTest::writeFile(dir / "f.bin", bytes);
    const MvLib::FS::FileInfo file(w(dir / "f.bin"));

    // Inside the second page and off any boundary. With g = 4096 it is 6147, so the view has to
    // start at 4096 and data() lies 2051 bytes into it. size() still reports only the 100 bytes
    // asked for.
    const std::uint64_t offset = g + g / 2 + 3;
    MappedFile m(MvLib::IO::FileRange{file, offset, 100});
    EXPECT_EQ(m.size(), 100u);
    EXPECT_EQ(m.data() - m.view(), static_cast<std::ptrdiff_t>(offset % g));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), 100), bytes.substr(offset, 100));

    // Length 0 asks for everything up to the end of the file: 12411 - 6147 = 6264 bytes with
    // 4096-byte pages.
    MappedFile rest(MvLib::IO::FileRange{file, offset, 0});
    EXPECT_EQ(rest.size(), bytes.size() - offset);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest.data()), rest.size()), bytes.substr(offset));

    MappedFile moved = std::move(rest);
    EXPECT_EQ(moved.size(), bytes.size() - offset);
    EXPECT_EQ(moved.data()[0], static_cast<std::uint8_t>(bytes[offset]));

    MvTest::writeFile(dir / "three", std::string("abc"));
    MappedFile small(MvLib::IO::FileRange{MvLib::FS::FileInfo(w(dir / "three")), 0, 0});
    EXPECT_EQ(small.size(), 3u);
    EXPECT_EQ(small.data(), small.view());
}

TEST(MappedFile, Failures) {
    MvTest::TempDir dir;
    MvTest::writeFile(dir / "empty", std::string());
    MvTest::writeFile(dir / "ten", std::string(10, 'x'));
    const MvLib::FS::FileInfo empty(w(dir / "empty")), ten(w(dir / "ten"));
    // Each refusal names the file and says why in plain words.
    const auto at = [&](const char* name) { return "Could not map file: " + (dir / name).string() + ": "; };
    EXPECT_EQ(errorOf([&] {
                  MappedFile m(MvLib::IO::FileRange{empty, 0, 0});
              }),
              at("empty") + "Empty file");
    EXPECT_EQ(errorOf([&] {
                  // 5 + 6 = 11 runs one byte past the ten. The range is refused as a whole, not
                  // cut to fit.
                  MappedFile m(MvLib::IO::FileRange{ten, 5, 6});
              }),
              at("ten") + "Range past the end of the file");
    EXPECT_EQ(errorOf([&] {
                  // Starts exactly at the end, where "the rest" is nothing. Only the beginning of
                  // the message is fixed here.
                  MappedFile m(MvLib::IO::FileRange{ten, 10, 0});
              }).rfind(at("ten"), 0),
              0u);
    EXPECT_EQ(errorOf([&] {
                  MappedFile m(MvLib::IO::FileRange{MvLib::FS::FileInfo(w(dir / "none")), 0, 0});
              }),
              "Cannot open file: " + (dir / "none").string() + ": No such file");
    // A file of 4 GiB (sparse) is refused before anything is read.
    {
        MvLib::FS::FileHandle h = MvLib::FS::File::open(MvLib::FS::FileInfo(w(dir / "huge")), 1);
        // Extending by truncate() sets the length without writing data. Only 16 bytes are
        // requested below, so the refusal depends on the size of the whole file and not on that of
        // the range.
        ASSERT_TRUE(Sys::Os::truncate(h.get(), std::uint64_t{1} << 32));
    }
    EXPECT_EQ(errorOf([&] {
                  MappedFile m(MvLib::IO::FileRange{MvLib::FS::FileInfo(w(dir / "huge")), 0, 16});
              }),
              at("huge") + "File too large");
    // Not a regular file: a FIFO without a writer neither blocks nor maps.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { MvLib::MemMappedInputData d(MvLib::FS::FileInfo(w(dir / "fifo"))); }),
              at("fifo") + "Not a regular file");
    EXPECT_EQ(errorOf([&] { MvLib::MemMappedInputData d(MvLib::FS::FileInfo(u"/dev/null")); }),
              "Could not map file: /dev/null: Not a regular file");
}

TEST(MappedFile, StaysReadableWhenTheFileShrinks) {
    MvTest::TempDir dir;
    const std::string bytes = pattern(200000);
    MvTest::writeFile(dir / "f.bin", bytes);
    // Both ways a file can change under a reader follow: cut to 10 bytes in place, then replaced
    // by another file of the same name. Touching a plain file mapping beyond the new end would
    // raise SIGBUS, so d must hold its bytes independently of the file's length.
    MvLib::MemMappedInputData d(MvLib::FS::FileInfo(w(dir / "f.bin")));
    ::truncate((dir / "f.bin").c_str(), 10);
    MvTest::writeFile(dir / "g.bin", std::string("short"));
    fs::rename(dir / "g.bin", dir / "f.bin");
    ASSERT_EQ(d.size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), d.size()), bytes);  // no fault, same bytes
}

TEST(InputData, SourcesNamesAndSizes) {
    const std::u16string text = u"abc";
    MvLib::StringInputData s1(u"label", text);
    EXPECT_EQ(s1.size(), 6u);
    // The source points into text and makes no copy, so the string has to outlive it.
    EXPECT_EQ(s1.data(), reinterpret_cast<const std::uint8_t*>(text.data()));
    EXPECT_EQ(MvLib::StringInputData(u"z", u"").size(), 0u);
    EXPECT_EQ(MvLib::StringInputData(u"z", u"hello").size(), 10u);
    // The length counts UTF-16 units while size() counts bytes: 2 units give 4 bytes.
    EXPECT_EQ(MvLib::StringInputData(u"z", text.data(), 2).size(), 4u);
    EXPECT_EQ(MvLib::InputData(u"empty").data(), nullptr);
    EXPECT_EQ(MvLib::InputData(u"t", text.data(), 3).size(), 6u);

    MvTest::TempDir dir;
    MvTest::writeFile(dir / "f.txt", std::string("file bytes"));
    fs::create_symlink(dir / "f.txt", dir / "link.txt");
    auto file = MvLib::makeRef<MvLib::MemMappedInputData>(MvLib::FS::FileInfo(w(dir / "link.txt")));
    EXPECT_EQ(file->name(), w(dir / "f.txt"));  // named after the link's target
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->data()), file->size()), "file bytes");

    MvLib::ResourceInputData byId(203);
    // A numeric id gets its decimal digits as its name.
    EXPECT_EQ(byId.name(), u"203");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(byId.data()), byId.size()), "probe resource\n");
    MvLib::ResourceInputData byName(u"named.bin");
    EXPECT_EQ(byName.name(), u"named.bin");
    EXPECT_EQ(byName.size(), 5u);
    EXPECT_EQ(errorOf([] { MvLib::ResourceInputData r(999); }), "No such resource: 999");
    EXPECT_EQ(errorOf([] { MvLib::ResourceInputData r(u"n\u00e4"); }), "No such resource: n\xC3\xA4");
}

TEST(RawDataIStream, ReadSeekStat) {
    const char bytes[] = "0123456789";
    MvLib::RawDataIStream s(bytes, 10);
    char buf[8] = {};
    std::uint32_t n = 99;
    std::uint64_t pos = 99;
    EXPECT_EQ(s.read(buf, 4, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // Moving to the end works and sets pos to 10, yet the result is 1, as no byte is left to read
    // there. A result of 1 is therefore not proof that the position stayed as it was.
    EXPECT_EQ(s.seek(0, MvLib::RawDataIStream::FromEnd, &pos), 1);
    EXPECT_EQ(pos, 10u);
    EXPECT_EQ(s.read(buf, 4, &n), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s.seek(10, MvLib::RawDataIStream::FromStart, &pos), 1);
    EXPECT_EQ(pos, 10u);
    // A target before the start also answers 1. The output for the position may be null, as may
    // the count in read().
    EXPECT_EQ(s.seek(-1, MvLib::RawDataIStream::FromStart, nullptr), 1);
    EXPECT_EQ(s.revert(), 0);
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(s.seek(9, MvLib::RawDataIStream::FromStart, &pos), 0);
    // One byte is left at position 9 and four are wanted: the one is delivered and 1 reports the
    // short read. The position is now 10, which is why going back by 10 reaches 0.
    EXPECT_EQ(s.read(buf, 4, nullptr), 1);
    EXPECT_EQ(buf[0], '9');
    EXPECT_EQ(s.seek(-10, MvLib::RawDataIStream::FromCurrent, &pos), 0);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(s.seek(-1, MvLib::RawDataIStream::FromCurrent, &pos), 1);
    // 3 is none of the three origins and gets its own result code.
    EXPECT_EQ(s.seek(0, 3, &pos), MvLib::RawDataIStream::kInvalidFunction);
    MvLib::RawDataIStream::Stat st;
    // A wrong value on purpose, to show that stat() fills the field in.
    st.size = 5;
    EXPECT_EQ(s.stat(&st), 0);
    EXPECT_EQ(st.size, 10u);

    // Built from a pointer, the stream keeps its source alive.
    const std::u16string text = u"xyz";
    auto* src = new MvLib::StringInputData(u"s", text);
    {
        MvLib::RawDataIStream owned(src);
        // One reference from new and one taken by the stream. After release() the stream holds the
        // last one, and the read below still needs the source.
        EXPECT_EQ(src->refCount(), 2);
        src->release();
        std::uint32_t got = 0;
        char16_t out[3];
        // Six bytes are three UTF-16 units, exactly what the source holds, so the read is complete
        // and answers 0.
        EXPECT_EQ(owned.read(out, 6, &got), 0);
        EXPECT_EQ(std::u16string(out, 3), text);
    }
}

}  // namespace
