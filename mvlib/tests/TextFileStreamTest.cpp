/*
 * Drives the file streams and the string stream and compares the exact bytes or UTF-16 units that
 * come out. The writer tests look at the disk and not at the stream, so the stream is closed by
 * leaving an inner block before the file is read. The reader tests go the other way: they put
 * chosen bytes on disk, open them with encoding detection and pull units until the end. The last
 * test joins both halves.
 */
#include "mvlib/TextFileStream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

using MvLib::IO::ucifstream;
using MvLib::IO::ucofstream;
using Bytes = std::vector<unsigned char>;

// The streams take UTF-16 file names, so the narrow path is read as UTF-8 here.
std::u16string path16(const std::filesystem::path& p) {
    return MvLib::fromUtf8(p.string());
}

TEST(UcOfStream, WritesTheMarkThenUnitsLowByteFirstWithBareLineFeeds) {
    MvTest::TempDir d;
    {
        ucofstream s(path16(d / "a.txt"));
        ASSERT_TRUE(s.is_open());
        s << u'A' << MvLib::IO::endl;
    }
    // FF FE is the UTF-16 mark, low byte first. 'A' (0x0041) follows as 41 00 and the line end as
    // 0A 00, with no 0D before it.
    EXPECT_EQ(MvTest::readFile(d / "a.txt"), (Bytes{0xff, 0xfe, 0x41, 0x00, 0x0a, 0x00}));

    // Surrogate pairs and control characters pass through unchanged; Python
    // reads back the same text.
    std::u16string text = u"x\u00e9\U0001F600\t<\r";
    {
        ucofstream s;
        // This stream is built closed and opened later, so open() has to write the mark just as
        // the constructor with a path does.
        s.open(path16(d / "b.txt"), std::ios_base::out | std::ios_base::trunc);
        s << text << MvLib::IO::endl << 42 << u' ' << -7 << u' ' << 0.5 << u' ' << 1e-7 << u' ' << true;
    }
    // Python asserts the mark, then prints the text escaped to ASCII, so the comparison doesn't
    // depend on the console encoding. In the expected text the escaped \n comes from the stream,
    // the final real one from print.
    auto r = MvTest::python(
        "import sys\nt=open(sys.argv[1],'rb').read()\nassert t[:2]==b'\\xff\\xfe'\n"
        "print(t[2:].decode('utf-16-le').encode('unicode_escape').decode())",
        {(d / "b.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "x\\xe9\\U0001f600\\t<\\r\\n42 -7 0.5 1e-07 1\n");
}

TEST(UcOfStream, OpeningEmptiesAnExistingFileAndAFailedOpenWritesNothing) {
    MvTest::TempDir d;
    // The old contents are longer than the two-byte mark, so anything left over would show.
    MvTest::writeFile(d / "old.txt", std::string("old contents that are long"));
    { ucofstream s(path16(d / "old.txt")); }
    EXPECT_EQ(MvTest::readFile(d / "old.txt"), (Bytes{0xff, 0xfe}));

    ucofstream bad(path16(d / "no-such-folder" / "x.txt"));
    EXPECT_FALSE(bad.is_open());
    EXPECT_TRUE(bad.fail());
    EXPECT_FALSE(std::filesystem::exists(d / "no-such-folder"));
    // Raises only when the caller asked for it.
    ucofstream raising;
    // The mask is set before open(), so the exception has to come from open() itself.
    raising.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    EXPECT_THROW(raising.open(path16(d / "no-such-folder" / "x.txt")), std::ios_base::failure);
}

TEST(UcOfStream, AFullDiskSetsBadAndRaisesWhenAsked) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ucofstream s(u"/dev/full");
    ASSERT_TRUE(s.is_open());
    s << u"some text" << MvLib::IO::endl;
    // The stream is still open here, so the write error must have surfaced by the time endl
    // returned, not at close.
    EXPECT_TRUE(s.bad());
    ucofstream r(u"/dev/full");
    // Setting the mask throws at once if badbit is already set, so opening must leave the stream
    // good although the device refuses data.
    r.exceptions(std::ios_base::badbit);
    EXPECT_THROW(r << u"x" << MvLib::IO::endl, std::ios_base::failure);
}

TEST(UcIfStream, SettlesTheConversionByTheFirstBytes) {
    // The UTF-16 row keeps "\r\n" while the UTF-8 row turns 0D 0A into "\n". Without a mark a byte
    // becomes one unit: EF 41 42 gives U+00EF, 'A', 'B', so the bytes examined for a mark must not
    // be lost.
    struct Case {
        const char* what;
        Bytes file;
        std::u16string units;
        ucifstream::Encoding enc;
    } cases[] = {
        {"utf-16 mark, binary",
         {0xff, 0xfe, 0x61, 0x00, 0x0d, 0x00, 0x0a, 0x00},
         u"a\r\n",
         ucifstream::Encoding::Utf16},
        {"utf-8 mark, text mode", {0xef, 0xbb, 0xbf, 0x61, 0x0d, 0x0a}, u"a\n", ucifstream::Encoding::Utf8},
        {"no mark", {0x61, 0x62, 0x63}, u"abc", ucifstream::Encoding::Bytes},
        {"incomplete utf-8 mark", {0xef, 0x41, 0x42}, u"\u00efAB", ucifstream::Encoding::Bytes},
        {"big-endian mark read low byte first", {0xfe, 0xff, 0x41, 0x00}, u"A", ucifstream::Encoding::Utf16},
        {"utf-8 beyond the BMP",
         {0xef, 0xbb, 0xbf, 0xf0, 0x9f, 0x98, 0x80},
         u"\U0001F600",
         ucifstream::Encoding::Utf8},
        {"empty file", {}, u"", ucifstream::Encoding::Bytes},
    };
    MvTest::TempDir d;
    for (auto& c : cases) {
        MvTest::writeFile(d / "f.txt", c.file);
        // A new stream per row closes f.txt before the next row rewrites it.
        ucifstream s;
        s.openWithEncoding(path16(d / "f.txt"));
        ASSERT_TRUE(s.is_open()) << c.what;
        EXPECT_EQ(s.encoding(), c.enc) << c.what;
        std::u16string got;
        // The result is kept as an int so that the negative end value stays apart from all units,
        // 0xFFFF included.
        for (int u; (u = s.get()) >= 0;) got += static_cast<char16_t>(u);
        EXPECT_EQ(got, c.units) << c.what;
    }
    ucifstream missing;
    missing.openWithEncoding(path16(d / "absent.txt"));
    EXPECT_TRUE(missing.fail());
    EXPECT_FALSE(missing.is_open());
}

TEST(UcOStringStream, NumbersAreTheClassicLocalesWhateverTheProcessLocale) {
    auto write = [] {
        MvLib::IO::ucostringstream s;
        s << 0.5 << u' ' << 1234567.0 << u' ' << 1e-7 << u' ' << -2.25f << u' ' << 100.0 << u' ' << 0.1f;
        s << u' ' << -1.7976931348623157e308 << u' ' << (-9223372036854775807LL - 1) << u' ' << 4294967295u
          << u' ' << 0 << u' ' << -2147483647 - 1;
        return s.str();
    };
    const std::u16string want =
        u"0.5 1.23457e+06 1e-07 -2.25 100 0.1 -1.79769e+308 -9223372036854775808 4294967295 0 -2147483648";
    EXPECT_EQ(write(), want);
    // Where the machine has a locale with a decimal comma, it changes nothing.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        std::u16string got = write();
        // The locale belongs to the whole process, so it is put back before the check. The saved
        // name is a copy, since a later setlocale may overwrite the string it returned.
        std::setlocale(LC_NUMERIC, saved.c_str());
        EXPECT_EQ(got, want);
    }
}

TEST(UcOStringStream, HoldsTheUnitsWithoutAMark) {
    MvLib::IO::ucostringstream s;
    s << u"<zv:bank" << MvLib::IO::endl << u'\t' << 2400 << u' ' << 0.25f;
    EXPECT_EQ(s.str(), u"<zv:bank\n\t2400 0.25");
}

TEST(UcIfStream, ReadsBackWhatTheWriterWroteLineByLine) {
    MvTest::TempDir d;
    {
        ucofstream s(path16(d / "r.txt"));
        // The last line has no line end: getline must still deliver it, and must not add an empty
        // line after it.
        s << u"first line" << MvLib::IO::endl << u"zweite Zeile \u00fc" << MvLib::IO::endl << u"last";
    }
    ucifstream in;
    in.openWithEncoding(path16(d / "r.txt"));
    std::u16string line;
    std::vector<std::u16string> lines;
    while (in.getline(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"first line", u"zweite Zeile \u00fc", u"last"}));
}

}  // namespace
