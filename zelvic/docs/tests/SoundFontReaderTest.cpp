/*
 * Checks how SoundFont::Impl reads a file: which broken files it refuses and in what words, how it
 * fills its record tables, and how it derives the wave and preset lists. Most tests have the
 * Python builder write a small file into a temporary folder, open it, and compare the public
 * members that the constructor has filled. The last test uses an installed General MIDI bank
 * instead and takes fluidsynth's listing as the reference.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/tests/Sf2Fixture.h"

namespace {

using ZV::SoundFont;
using ZvTest::writeSf2;

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// All parsing happens in the constructor, so a broken file throws from here. The callbacks end
// with this function; a test that wants to see the reported progress has to construct the Impl
// itself.
std::shared_ptr<SoundFont::Impl> open(const std::filesystem::path& p) {
    ZvTest::RecordingCallbacks cb;
    return std::make_shared<SoundFont::Impl>(MvLib::FS::fromNative(p.string()), cb);
}

// The message of what opening throws, prefixed by its kind.
std::string openError(const std::filesystem::path& p) {
    // The order of the handlers matters: ios_base::failure derives from runtime_error, so a later
    // handler would never see it. out_of_range is a logic_error and needs its own handler; its
    // prefix lets a test tell a file cut short from other refusals with certainty.
    try {
        open(p);
    } catch (const std::ios_base::failure&) {
        return "stream";
    } catch (const std::out_of_range& e) {
        return std::string("range:") + e.what();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "opened";
}

// The smallest complete set of builder arguments: one sample, an instrument whose generator 53
// selects sample 0, and a preset whose generator 41 selects instrument 0. It has no enclosing
// parentheses, so cases can append keyword arguments or wrap it in sf2.build. The byte position
// 586 expected below depends on the size of the file built from it.
const char* const kOneSample = "[dict(name='S')], [('I', [[(53, 0)]])], [('P', 0, 0, [[(41, 0)]])]";

TEST(SoundFontReader, RefusesBrokenFilesInItsOwnWords) {
    struct Case {
        const char* what;
        std::string args;  // sf2.write arguments, or raw bytes via a python expression
        bool raw;
        // Compared to the letter, including case: a missing sdta or pdta list gives "Invalid
        // soundfont", while a missing table such as imod gives "Invalid Soundfont".
        const char* expected;
    } cases[] = {
        {"not RIFF", "b'RIFX' + bytes(40)", true, "Not a RIFF file"},
        {"other form", "b'RIFF' + bytes(4) + b'WAVE' + bytes(40)", true, "Not a Soundfont file"},
        {"non-LIST chunk", "sf2.build(" + std::string(kOneSample) + ") + b'JUNK' + bytes(8)", true,
         "Invalid format (missing 'LIST')"},
        {"ends in a header", "sf2.build(" + std::string(kOneSample) + ") + b'LIST'", true,
         "range:the file ends inside the header of a 'LIST' chunk, 4 bytes after its start"},
        {"ends in the file header", "b'RIFF' + bytes(3)", true,
         "range:the file ends inside its RIFF header, 7 bytes after its start"},
        {"odd last list without its pad",
         "b'RIFF' + bytes(4) + b'sfbk' + b'LIST' + (5).to_bytes(4, 'little') + b'INFOx'", true,
         "Invalid soundfont (missing chunks)"},
        {"sdta without smpl",
         std::string(kOneSample) + ", sdta=sf2.lst(b'sdta', sf2.chunk(b'sm24', bytes(4)))", false,
         "Bad sample list"},
        {"no sdta", std::string(kOneSample) + ", sdta=b''", false, "Invalid soundfont (missing chunks)"},
        {"no pdta", "b'RIFF' + bytes(4) + b'sfbk' + sf2.lst(b'sdta', sf2.chunk(b'smpl', bytes(8)))", true,
         "Invalid soundfont (missing chunks)"},
        {"no imod", std::string(kOneSample) + ", skip=('imod',)", false,
         "Invalid Soundfont (missing chunks)"},
        {"shdr of 45 bytes", std::string(kOneSample) + ", sizes={'shdr': 45}", false,
         "the 'shdr' chunk holds 45 bytes, less than one record of 46"},
        {"LIST size below 4",
         "b'RIFF' + bytes(4) + b'sfbk' + b'LIST' + (2).to_bytes(4, 'little') + b'INFO' + bytes(8)", true,
         "the 'LIST' chunk is 2 bytes, too short for its type"},
        {"LIST past the end",
         "sf2.build(" + std::string(kOneSample) + ") + b'LIST' + (1000).to_bytes(4,'little') + b'INFO'", true,
         "range:the 'INFO' list's 1000 bytes run past the end of the file at byte 586"},
        {"sub-chunk past the list",
         std::string(kOneSample) + ", extra_pdta=b'junk' + (99).to_bytes(4,'little')", false,
         "range:the 'junk' chunk's 99 bytes run past the 'pdta' list"},
    };
    MvTest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "f.sf2";
        // Raw cases bypass sf2.write and put the bytes of a Python expression into the file, which
        // allows headers that are cut off or of the wrong kind.
        if (c.raw) {
            const auto r = MvTest::python("import sys\nsys.path.insert(0, '" MV_TEST_DATA
                                          "')\nimport sf2\n"
                                          "open('" +
                                          path.string() + "', 'wb').write(" + c.args + ")\n");
            ASSERT_EQ(r.status, 0) << r.err;
        } else {
            writeSf2(path, c.args);
        }
        // The reader's own words first, then the file and the place.
        const std::string e = openError(path);
        // With a start position of 0, rfind works as a test for a prefix. The offset after the
        // path is left open here, and only the presence of a byte position is required.
        EXPECT_EQ(e.rfind(std::string(c.expected) + " in " + path.string() + " ", 0), 0u) << e;
        EXPECT_NE(e.find("byte "), std::string::npos) << e;
    }
    // The explicit length of 7 is needed, because a plain C string would end at the first zero
    // byte and leave four bytes. This time the message is compared in full, offset included.
    MvTest::writeFile(dir / "short.sf2", std::string("RIFF\0\0\0", 7));
    EXPECT_EQ(openError(dir / "short.sf2"),
              "range:the file ends inside its RIFF header, 7 bytes after its start in " +
                  (dir / "short.sf2").string() + " at byte 0");
    // These refusals concern the file as a whole, so they give the system's or the reader's reason
    // after the path and no byte position.
    EXPECT_EQ(openError(dir / "missing.sf2"), "Cannot open file: " + (dir / "missing.sf2").string() + ": No such file");
    // Neither a folder nor an empty file is read as a SoundFont cut short.
    std::filesystem::create_directory(dir / "folder.sf2");
    EXPECT_EQ(openError(dir / "folder.sf2"), "Cannot open file: " + (dir / "folder.sf2").string() + ": Is a directory");
    MvTest::writeFile(dir / "empty.sf2", std::string());
    EXPECT_EQ(openError(dir / "empty.sf2"), "Not a Soundfont file: " + (dir / "empty.sf2").string() + ": Empty file");
}

TEST(SoundFontReader, TablesAndNames) {
    // 93 bytes are two records of 46 and one byte over, so the third sample and the builder's end
    // record are cut away. The first name fills its 20-byte field with no zero to end it, and the
    // second shows that trailing spaces are trimmed. The doubled backslash leaves the escape for
    // Python to interpret.
    MvTest::TempDir dir;
    // 93 bytes of sample headers: two records, the remainder ignored.
    writeSf2(dir / "a.sf2",
             "[dict(name=b'ABCDEFGHIJKLMNOPQRST'), dict(name=b'Bass  '), dict(name=b'x\\xe9yz')], [], [], "
             "sizes={'shdr': 93}");
    auto sf = open(dir / "a.sf2");
    EXPECT_EQ(sf->tables[SoundFont::Impl::Shdr].count, 2u);
    EXPECT_EQ(sf->tables[SoundFont::Impl::Phdr].count, 1u);  // the terminal record only
    EXPECT_TRUE(sf->presets.empty());
    ASSERT_EQ(sf->waves.size(), 1u);  // the second header counts as the terminal one
    EXPECT_EQ(sf->waves[0].name, u"ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(SoundFont::Impl::readName(sf->tables[SoundFont::Impl::Shdr].at(1)), u"Bass");
    EXPECT_THROW(sf->tables[SoundFont::Impl::Shdr].at(2), std::out_of_range);

    writeSf2(dir / "b.sf2", "[dict(name=b'x\\xe9yz')], [], []");
    // In UTF-8 the byte 0xE9 announces a three-byte sequence, which y and z do not continue; the
    // rest of the name comes out as one question mark.
    EXPECT_EQ(open(dir / "b.sf2")->waves[0].name, u"x?");
}

// A left sample (type 4) and a right one (type 2) become one stereo wave if their lengths agree.
// The link is tried first; if it leads to no fitting partner or past the table, a later header
// with the matching name is taken. The joined name ends in S only where the two names match, so
// "Vox L" linked to "Other" keeps its name.
TEST(SoundFontReader, JoinsStereoPairs) {
    struct Case {
        const char* what;
        const char* samples;
        std::vector<std::pair<std::u16string, int>> records;  // name, channels
        std::vector<int> map;                                 // sampleToWave without the terminal entry
    } cases[] = {
        {"linked pair",
         "dict(name='Piano L', type=4, link=1), dict(name='Piano R', type=2, link=0)",
         {{u"Piano S", 2}},
         {0, 0}},
        {"lengths differ",
         "dict(name='Piano L', type=4, link=1), dict(name='Piano R', type=2, link=0, data=[0]*40)",
         {{u"Piano L", 1}, {u"Piano R", 1}},
         {0, 1}},
        {"found by name after a bad link",
         "dict(name='Vox L', type=4), dict(name='Vox R', type=2, link=3), dict(name='Vox L', type=4), "
         "dict(name='M', type=1)",
         // header 0 (left, link 0 is itself, not a right sample) looks for 'Vox R' later: header 1.
         {{u"Vox S", 2}, {u"Vox L", 1}, {u"M", 1}},
         {0, 0, 1, 2}},
        {"earlier partner not found by name",
         // header 0 is joined to header 2 by its link; header 1 finds no later 'Vox L'.
         "dict(name='Vox L', type=4, link=2), dict(name='Vox R', type=2, link=3), dict(name='Other', type=2, "
         "link=0), "
         "dict(name='M', type=1)",
         {{u"Vox L", 2}, {u"Vox R", 1}, {u"M", 1}},
         {0, 1, 0, 2}},
        {"rom sample", "dict(name='Rom', type=0x8001), dict(name='M', type=1)", {{u"M", 1}}, {0xFFFF, 0}},
        // SoundFont 3: compressed samples list no wave record; their presets still list.
        {"compressed sample",
         "dict(name='Ogg', type=0x11), dict(name='M', type=1)",
         {{u"M", 1}},
         {0xFFFF, 0}},
        {"a lower-case letter also becomes S",
         "dict(name='pad_r', type=2, link=9), dict(name='pad_l', type=4, link=9)",
         {{u"pad_S", 2}},
         {0, 0}},
    };
    MvTest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSf2(dir / "s.sf2", std::string("[") + c.samples + "], [], []");
        auto sf = open(dir / "s.sf2");
        ASSERT_EQ(sf->waves.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(sf->waves[i].name, c.records[i].first);
            EXPECT_EQ(sf->waves[i].channels, c.records[i].second);
            // Samples take two bytes per frame and channel. The frame count of the first header
            // serves for both channels, since only equal lengths are joined.
            EXPECT_EQ(sf->waves[i].dataSize,
                      sf->sampleHeader(sf->waves[i].first).frames() * 2u * c.records[i].second);
        }
        // The map has one entry per sample header and one more for the terminal record. 0xFFFF
        // marks a header without a wave, as for ROM and compressed samples, and both halves of a
        // pair point to the same wave.
        ASSERT_EQ(sf->sampleToWave.size(), c.map.size() + 1);
        for (std::size_t i = 0; i < c.map.size(); ++i) EXPECT_EQ(sf->sampleToWave[i], c.map[i]) << i;
        EXPECT_EQ(sf->sampleToWave.back(), 0xFFFF);
    }
}

TEST(SoundFontReader, ListsPresetsByBankThenNumber) {
    MvTest::TempDir dir;
    // Preset tuples give the name, the number and then the bank. They are written out of order on
    // purpose: sorting by number alone would put B1P0 first.
    writeSf2(dir / "p.sf2",
             "[dict(name='S')], [('I', [[(53, 0)]])], "
             "[('B1P0', 0, 1, [[(41, 0)]]), ('B0P5', 5, 0, [[(41, 0)]]), ('B0P2', 2, 0, [[(41, 0)]])]");
    ZvTest::RecordingCallbacks cb;
    SoundFont::Impl sf(MvLib::FS::fromNative((dir / "p.sf2").string()), cb);
    ASSERT_EQ(sf.presets.size(), 3u);
    EXPECT_EQ(sf.presets[0].name, u"B0P2");
    EXPECT_EQ(sf.presets[0].index, 2);
    EXPECT_EQ(sf.presets[1].name, u"B0P5");
    EXPECT_EQ(sf.presets[2].name, u"B1P0");
    EXPECT_EQ(cb.items, (std::vector<std::u16string>{u"program chunk", u"sample headers"}));
    // finished() is called once for each of the two progress steps, not once for the whole file.
    EXPECT_EQ(cb.ends, 2);
    ASSERT_TRUE(sf.importBank);
    EXPECT_EQ(sf.importBank->kind, 0x53463220u);
    EXPECT_GT(sf.importBank->size, 0u);
}

// Preset names and order agree with what fluidsynth lists for the same file.
TEST(SoundFontReader, TimGMPresetsAsFluidsynthListsThem) {
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    // Output goes to a file driver writing to /dev/null, so no sound device is needed; the two
    // commands list the presets of the first loaded font and end the shell.
    const auto r = MvTest::run({"fluidsynth", "-n", "-a", "file", "-o", "audio.file.name=/dev/null", kTimGM},
                               "inst 1\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected;
    std::istringstream lines(r.out);
    // Matches lines such as "000-005 Name", bank before number. The optional "> " covers a shell
    // prompt printed in front of an entry, and other output is ignored.
    const std::regex entry("^(?:> )?(\\d{3})-(\\d{3}) (.*)$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) expected.push_back(m[3].str());
    }
    // Fixing the count catches a listing whose format no longer matches the pattern; otherwise an
    // empty list could pass for agreement.
    ASSERT_EQ(expected.size(), 136u);
    auto sf = open(kTimGM);
    ASSERT_EQ(sf->presets.size(), 136u);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(MvLib::toUtf8(sf->presets[i].name), expected[i]) << i;
    EXPECT_FALSE(sf->waves.empty());
}

}  // namespace
