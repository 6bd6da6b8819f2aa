/*
 * Checks how a path is matched to a file type by its last extension, and which types the named
 * sets hold. Lookups return pointers to shared type objects, so the tests compare addresses and
 * read null as no match. The sets refer to the same objects, which lets a result from one set be
 * compared with an entry of another. The last test tries the pattern matcher alone.
 */
#include "zelvic/docs/FileTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ZV;

struct FindCase {
    const char16_t* path;
    const FileType* expected;  // over allLoadable
};

TEST(FileTypes, FindsByLastExtension) {
    // The numbered wave extensions need exactly one character after the digit: w01 and W2Z fit, w0
    // is too short and w012 too long. A leading dot starts no extension, nor does a dot in a
    // folder name, whichever slash follows it.
    const FindCase cases[] = {
        {u"C:\\Sounds\\Piano.SFZ", &FileTypes::sfz},
        {u"Kit.exs", &FileTypes::exs},
        {u"drum.rx2", &FileTypes::rex},
        {u"loop.REX", &FileTypes::rex},
        {u"voice.w01", &FileTypes::instrumentWaveW},
        {u"voice.W2Z", &FileTypes::instrumentWaveW},
        {u"voice.c1x", &FileTypes::instrumentWaveC},
        {u"voice.w3a", nullptr},
        {u"voice.w0", nullptr},
        {u"voice.w012", nullptr},
        {u"archive.tar.sf2", &FileTypes::soundFont2},
        {u"README", nullptr},
        {u".sfz", nullptr},
        {u"name.", nullptr},
        {u"x.wave", nullptr},
        {u"My.Samples\\kick.wav", &FileTypes::wave},
        {u"My.Samples/kick", nullptr},
        {u"", nullptr},
        {u"a.aifc", &FileTypes::aiff},
        {u"a.AIF", &FileTypes::aiff},
        {u"b.flac", &FileTypes::flac},
        {u"s.zvmatrix", &FileTypes::waveMatrix},
        {u"p.zvprog", &FileTypes::zvProgram},
        {u"x.png", nullptr},  // images are not loadable
    };
    for (const auto& c : cases) {
        std::u16string p(c.path);
        // Narrows each character for the trace, which works because the paths here are plain
        // ASCII.
        SCOPED_TRACE(std::string(p.begin(), p.end()));
        EXPECT_EQ(FileTypes::findLoadable(c.path), c.expected);
    }
}

TEST(FileTypes, SetsHoldTheirMembersInOrder) {
    EXPECT_EQ(FileTypes::allLoadable.size(), 15u);
    EXPECT_EQ(FileTypes::waves.size(), 7u);
    ASSERT_EQ(FileTypes::presets.size(), 5u);
    // The presets are the first five loadable types, in the same order, so an insertion near the
    // front of either set shows up here.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(&FileTypes::presets[i], &FileTypes::allLoadable[i]);
    EXPECT_EQ(&FileTypes::allLoadable[14], &FileTypes::waveMatrix);

    EXPECT_EQ(FileTypes::programs.find(u"C:\\Sounds\\Piano.SFZ"), &FileTypes::sfz);
    EXPECT_EQ(FileTypes::presets.find(u"C:\\Sounds\\Piano.SFZ"), &FileTypes::sfz);
    EXPECT_EQ(FileTypes::programs.find(u"Kit.exs"), &FileTypes::exs);
    EXPECT_EQ(FileTypes::presets.find(u"Kit.exs"), nullptr);
    EXPECT_EQ(FileTypes::performances.find(u"gm.sf2"), &FileTypes::soundFont2);
    EXPECT_EQ(FileTypes::images.find(u"icon.Jpg"), &FileTypes::jpg);
    EXPECT_EQ(FileTypes::banks.find(u"a.zvperf"), nullptr);

    EXPECT_TRUE(FileTypes::programs.contains(FileTypes::akp));
    EXPECT_FALSE(FileTypes::presets.contains(FileTypes::akp));
    // Identity, not equal contents.
    const FileType twin = FileTypes::akp;
    EXPECT_FALSE(FileTypes::programs.contains(twin));
}

TEST(FileTypes, PatternMatching) {
    // A question mark takes exactly one character, never none. Case is ignored for ASCII letters
    // but not for the accented pair in the last row.
    struct Case {
        const char16_t* pattern;
        const char16_t* ext;
        bool match;
    } cases[] = {
        {u"w0?", u"W01", true},
        {u"w0?", u"w0x", true},
        {u"w0?", u"w0", false},
        {u"w0?", u"w012", false},
        {u"wav", u"WAV", true},
        {u"wav", u"wave", false},
        {u"", u"", true},
        {u"?", u"", false},
        {u"sf2", u"SF2", true},
        {u"a-b", u"A-B", true},
        {u"\u00e9", u"\u00c9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchExtensionPattern(c.pattern, c.ext), c.match);
    EXPECT_TRUE(FileTypes::aiff.matches(u"x.AIFF"));
    EXPECT_FALSE(FileTypes::aiff.matches(u"x.aiffx"));
    EXPECT_EQ(std::u16string(FileTypes::wave.mimeType), u"audio/wav");
    // A type may have no MIME type, so callers have to allow for null.
    EXPECT_EQ(FileTypes::flac.mimeType, nullptr);
}

}  // namespace
