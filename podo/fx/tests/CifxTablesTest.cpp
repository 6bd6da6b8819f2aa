// The shared tables against the numpy model, the note-value tables, the
// decibel text, the type table and its names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "podo/fx/CIFXTables.h"
#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxTestUtil.h"
#include "tests/support/Fixtures.h"

namespace {

// Reads the file as raw 4-byte floats in the machine's own byte order. The integer division drops
// an incomplete last float, so 10 bytes give 2 values; callers check the count before they index.
std::vector<float> floats(const std::filesystem::path& p) {
    auto bytes = MvTest::readFile(p);
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

// Compares bytes rather than values, so 0.0 and -0.0 differ and equal NaN patterns match. The
// index of the first difference goes to at, which is left alone when all entries agree, so callers
// set it beforehand.
bool sameBits(const float* a, const float* b, size_t n, size_t* at) {
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(a + i, b + i, 4) != 0) {
            *at = i;
            return false;
        }
    return true;
}

class CifxTables : public ::testing::Test {
  protected:
    // Runs the script once for the whole suite; each test then reads its own table file from the
    // shared folder. If the script fails, its error output becomes the failure message.
    static void SetUpTestSuite() {
        dir_ = new MvTest::TempDir;
        auto r = MvTest::run(
            {"/usr/bin/python3", CifxTest::script("cifx_ref.py"), "tables", dir_->path().string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Static because gtest builds a new fixture object for each test, while the folder has to last
    // from SetUpTestSuite to TearDownTestSuite.
    static MvTest::TempDir* dir_;
};
MvTest::TempDir* CifxTables::dir_ = nullptr;

// The 259 reference entries stand for table indices -1 to 257, so table entry i is compared with
// ref[i + 1].
TEST_F(CifxTables, SineTableWithItsWrapEntries) {
    const auto ref = floats(*dir_ / "sine");
    ASSERT_EQ(ref.size(), 259u);
    const float* s = sineTable();
    // Bit for bit, except at the zero crossing sin(pi), where extended and
    // double precision leave different round-off near 0.
    for (int i = -1; i < 258; ++i) {
        if (std::fabs(ref[i + 1]) < 1e-15f)
            EXPECT_NEAR(s[i], 0.0f, 1e-15f) << i;
        else
            EXPECT_EQ(s[i], ref[i + 1]) << i;
    }
    // One period is 256 entries. The extra entry in front and the two behind repeat the other end,
    // so code that reads one entry back or two ahead of an index in 0..255 needs no wrapping.
    // Entry 64 is a quarter period, where the sine is exactly 1.
    EXPECT_EQ(s[-1], s[255]);
    EXPECT_EQ(s[256], s[0]);
    EXPECT_EQ(s[257], s[1]);
    EXPECT_EQ(s[64], 1.0f);
}

TEST_F(CifxTables, AntiDenormalTableBitForBit) {
    const auto ref = floats(*dir_ / "adt");
    ASSERT_EQ(ref.size(), 1024u);
    const float* t = antiDenormalTable();
    // Stays 0 if the tables agree; it is only printed when the comparison fails.
    size_t at = 0;
    EXPECT_TRUE(sameBits(t, ref.data(), 1024, &at)) << "entry " << at;
    EXPECT_NEAR(t[0], 8.4703e-17, 1e-20);
    EXPECT_NEAR(t[1], -1.1329e-16, 1e-20);
    int negative = 0;
    // Each entry must have a magnitude between 6.7e-17 and 1.36e-16. That is far above the
    // smallest normal float, about 1.2e-38, so no entry is itself denormal. The comparison adds 1
    // for each negative entry.
    for (int i = 0; i < 1024; ++i) {
        negative += t[i] < 0;
        EXPECT_GT(std::fabs(t[i]), 6.7e-17f);
        EXPECT_LT(std::fabs(t[i]), 1.36e-16f);
    }
    // The signs are mixed but not evenly: 517 entries are negative, and since none can be zero the
    // other 507 are positive.
    EXPECT_EQ(negative, 517);
}

// One drive curve and what is expected of it: file names the reference table and labels the
// failures, overdrive picks the function pair, knee and scale belong to the shape, and largest is
// the highest value in the curve.
struct CurveCase {
    const char* file;
    CIFXVariant variant;
    bool overdrive;
    float knee, scale, largest;
};

TEST_F(CifxTables, DriveCurvesOfBothVariantsBitForBit) {
    const CurveCase cases[] = {
        {"overdrive_multi", CIFXVariant::MultiEffect, true, 16384.63f, 1.2418972f, 20350.0f},
        {"distortion_multi", CIFXVariant::MultiEffect, false, 13004.79f, 1.5599775f, 20290.0f},
        {"overdrive_synth", CIFXVariant::Synthesizer, true, 16422.40f, 1.2401220f, 20368.0f},
        {"distortion_synth", CIFXVariant::Synthesizer, false, 13044.78f, 1.5570134f, 20313.0f},
    };
    // Each curve has one entry for each 16-bit input, 65536 in all, with input 0 in the middle at
    // entry 32768. The curve must match the reference exactly, while knee, scale and largest are
    // compared with rounded figures and so get tolerances.
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto ref = floats(*dir_ / c.file);
        ASSERT_EQ(ref.size(), 65536u);
        const float* curve = c.overdrive ? overdriveCurve(c.variant) : distortionCurve(c.variant);
        const CIFXDriveShape shape = c.overdrive ? overdriveShape(c.variant) : distortionShape(c.variant);
        size_t at = 0;
        EXPECT_TRUE(sameBits(curve, ref.data(), 65536, &at)) << "entry " << at;
        EXPECT_NEAR(shape.knee, c.knee, 0.01f);
        EXPECT_NEAR(shape.scale, c.scale, 2e-4f);
        float largest = 0.0f;
        // Starting from 0 means only the positive half counts; negative outputs never raise the
        // maximum.
        for (int i = 0; i < 65536; ++i) largest = std::max(largest, curve[i]);
        EXPECT_NEAR(largest, c.largest, 12.0f);
        EXPECT_EQ(curve[32768], antiDenormalTable()[0]);  // input 0: only the offset
    }
    // Both variants have to keep curves of their own. If one table served both, this entry would
    // be equal.
    EXPECT_NE(overdriveCurve(CIFXVariant::MultiEffect)[60000],
              overdriveCurve(CIFXVariant::Synthesizer)[60000]);
}

// The lowest parameter value picks the first, longest note and the highest picks the last,
// shortest one. Lengths are in quarter-note beats: 8/1 is 8 * 4 = 32 beats, 1/32T is 1/8 * 2/3 =
// 1/12, and 1/64T is 1/16 * 2/3 = 1/24.
TEST(CifxNoteValues, TablesAndIndexRules) {
    EXPECT_STREQ(noteValueNames[cifxRateIndex(0.0f)], "8/1");
    EXPECT_EQ(noteValueBeats[cifxRateIndex(0.0f)], 32.0);
    EXPECT_STREQ(noteValueNames[cifxRateIndex(1.0f)], "1/32T");
    EXPECT_DOUBLE_EQ(noteValueBeats[cifxRateIndex(1.0f)], 1.0 / 12);
    EXPECT_STREQ(delayNoteValueNames[cifxDelayTimeIndex(1.0f)], "1/64T");
    EXPECT_DOUBLE_EQ(delayNoteValueBeats[cifxDelayTimeIndex(1.0f)], 1.0 / 24);
    EXPECT_STREQ(delayNoteValueNames[cifxDelayTimeIndex(0.0f)], "1/1");
    // The delay table is the note table from "1/1" on, then three shorter values.
    for (int i = 0; i < 18; ++i) {
        // Delay index 0 matches note index 9, and delay index 17 matches note index 26, the last
        // of the 27 note values.
        EXPECT_STREQ(delayNoteValueNames[i], noteValueNames[i + 9]);
        EXPECT_EQ(delayNoteValueBeats[i], noteValueBeats[i + 9]);
    }
    // Dotted values are 1.5 and triplets 2/3 of the plain value.
    for (int i = 0; i < 27; ++i) {
        // The plain value is found by cutting the last character off the name, so "1/4T" looks up
        // "1/4". A plain name such as "1/16" would find "1/1" this way, but it ends in neither D
        // nor T, so nothing is compared.
        const std::string n = noteValueNames[i];
        double plain = 0;
        for (int j = 0; j < 27; ++j)
            if (n.substr(0, n.size() - 1) == noteValueNames[j]) plain = noteValueBeats[j];
        if (plain == 0) continue;  // "1/64D": its plain value is a delay value only
        if (n.back() == 'D') {
            EXPECT_DOUBLE_EQ(noteValueBeats[i], plain * 1.5) << n;
        } else if (n.back() == 'T') {
            EXPECT_DOUBLE_EQ(noteValueBeats[i], plain * 2 / 3) << n;
        }
    }
    EXPECT_STREQ(lfoWaveNames[5], "Random");
}

// The text is 20 * log10(v) with two decimals: 0.5 gives -6.02 and 4.02 gives 12.08. Zero and
// negative values have no logarithm and must show as "-oo".
TEST(CifxNoteValues, FormatDecibels) {
    const struct {
        float v;
        const char* text;
    } cases[] = {{0.0f, "-oo"}, {-1.0f, "-oo"}, {1.0f, "0.00 dB"}, {0.5f, "-6.02 dB"}, {4.02f, "12.08 dB"}};
    char text[kCIFXDisplaySize];
    for (const auto& c : cases) {
        formatDecibels(c.v, text);
        EXPECT_STREQ(text, c.text) << c.v;
    }
}

// The loop runs one step past both ends of the valid range 0..33. A separator creates the type
// after it, so 5 becomes 6 and 29 becomes 30; no two separators are neighbours, so one step is
// enough. Types -1 and 34 become type 0.
TEST(CifxTypeTable, CreationByTypeMapsSeparatorsAndOutOfRange) {
    for (int t = -1; t <= 34; ++t) {
        SCOPED_TRACE(t);
        const bool separator =
            t == 1 || t == 5 || t == 8 || t == 12 || t == 15 || t == 18 || t == 22 || t == 25 || t == 29;
        // The range test comes first, and only a type inside 0..33 goes on to the separator
        // choice.
        const int expected = t < 0 || t > 33 ? 0 : separator ? t + 1 : t;
        EXPECT_EQ(isEffectTypeSeparator(t), separator);
        EXPECT_EQ(mapEffectType(t), expected);
        for (CIFXVariant v : {CIFXVariant::MultiEffect, CIFXVariant::Synthesizer}) {
            auto fx = createCIFX(t, v, 44100.0f);
            ASSERT_TRUE(fx);
            EXPECT_EQ(fx->type(), expected);
            EXPECT_EQ(fx->variant(), v);
            EXPECT_TRUE(fx->ready());
            EXPECT_EQ(fx->sampleRate(), 44100.0f);
        }
    }
    // 15 is a separator and counts as type 16, so it is no placeholder either.
    EXPECT_FALSE(cifxTypeIsPlaceholder(14));
    EXPECT_FALSE(cifxTypeIsPlaceholder(15));
    EXPECT_FALSE(cifxTypeIsPlaceholder(33));
    EXPECT_FALSE(cifxTypeIsPlaceholder(34));  // type 0
}

// The expected strings are type names as GCC and Clang give them: the length of the class name,
// then the name, as in "7CIFX3EQ" with its 7 characters. Renaming a class therefore means changing
// both parts.
TEST(CifxTypeTable, ClassOfEachType) {
    const struct {
        int type;
        const char* cls;
    } cases[] = {{2, "13CIFXSFilter12"},
                 {3, "13CIFXSFilter24"},
                 {4, "7CIFX3EQ"},
                 {6, "18CIFXPeakCompressor"},
                 {7, "17CIFXRMSCompressor"},
                 {9, "13CIFXOverdrive"},
                 {10, "14CIFXDistortion"},
                 {11, "17CIFXAmpDistortion"},
                 {13, "11CIFXCrusher"},
                 {14, "11CIFXLPNoise"},
                 {0, "4CIFX"}};
    for (const auto& c : cases) {
        auto fx = createCIFX(c.type, CIFXVariant::MultiEffect, 48000.0f);
        // typeid on a reference to a polymorphic class gives the class of the object itself, which
        // is what createCIFX chose. Only type 0 is a plain CIFX.
        const CIFX& made = *fx;
        EXPECT_STREQ(typeid(made).name(), c.cls);
    }
}

TEST(CifxTypeTable, NamesOfBothVariants) {
    const char* multi[34] = {"off",
                             "-",
                             "S'Filter 12",
                             "S'Filter 24",
                             "3-band EQ",
                             "-",
                             "Peak Compressor",
                             "RMS Compressor",
                             "-",
                             "Overdrive",
                             "Distortion",
                             "Amp Distortion",
                             "-",
                             "Crusher",
                             "LP Noise",
                             "-",
                             "Stereo Image",
                             "Auto Wah",
                             "-",
                             "Chorus",
                             "Flanger",
                             "Phaser",
                             "-",
                             "Tremolo",
                             "Auto Pan",
                             "-",
                             "Delay",
                             "Stereo Delay",
                             "Ping-pong Delay",
                             "-",
                             "Gate Reverb",
                             "Room Reverb",
                             "Hall Reverb",
                             "Spring Reverb"};
    const char* synth[26] = {"OFF",
                             "-",
                             "S'FILTER 12",
                             "S'FILTER 24",
                             "3-BAND EQ",
                             "PEAK COMPRESSOR",
                             "RMS COMPRESSOR",
                             "OVERDRIVE",
                             "DISTORTION",
                             "AMP DISTORTION",
                             "CRUSHER",
                             "LP NOISE",
                             "STEREO IMAGE",
                             "AUTO WAH",
                             "CHORUS",
                             "FLANGER",
                             "PHASER",
                             "TREMOLO",
                             "AUTO PAN",
                             "DELAY",
                             "STEREO DELAY",
                             "PING-PONG DELAY",
                             "GATE REVERB",
                             "ROOM REVERB",
                             "HALL REVERB",
                             "SPRING REVERB"};
    // The synthesizer's list without its separators after the first one.
    int k = 0;
    // Walks the 34 types while k walks the shorter synthesizer list. There are 9 separators and
    // only the first is in that list, so 34 - 8 = 26 names remain. After separator 5 is skipped,
    // type 6 meets synth[5], "PEAK COMPRESSOR".
    for (int t = 0; t < 34; ++t) {
        EXPECT_STREQ(effectTypeName(CIFXVariant::MultiEffect, t), multi[t]);
        const char* s = effectTypeName(CIFXVariant::Synthesizer, t);
        if (t > 1 && isEffectTypeSeparator(t)) {
            EXPECT_STREQ(s, "-");
            continue;
        }
        // The macro evaluates its arguments once, so k moves on by exactly one for each listed
        // name.
        EXPECT_STREQ(s, synth[k++]) << t;
        // Upper case of the multi-effect's names.
        std::string upper = multi[t];
        // The inner cast is needed because toupper is undefined for negative char values. Digits,
        // spaces, hyphens and the apostrophe stay as they are.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(upper, s);
    }
    // Shows that the list was used up, with no name left over.
    EXPECT_EQ(k, 26);

    const struct {
        int type;
        const char *name0, *name2, *shortMulti1, *shortSynth0;
    } params[] = {{2, "Cutoff", "Mix", "res", "CUT"},
                  {4, "Low", "High", "mid", "LOW"},
                  {7, "Threshold", "Release", "ratio", "THRSH"},
                  {11, "Drive", "Level", "tone", "DRIVE"},
                  {13, "Smplrate", "Tone", "bits", "RATE"},
                  {14, "Crackle", "Year", "dirty", "CRCKL"},
                  {16, "Time", "Wide", "bal", "TIME"},
                  {17, "Rate", "Center", "width", "RATE"},
                  {20, "Rate", "Feedback", "width", "RATE"},
                  {23, "Wave", "Depth", "rate", "WAVE"},
                  {28, "Time", "Level", "fbk", "TIME"},
                  {33, "Time", "Level", "tone", "TIME"}};
    // The columns take different parameter indices, so that each row touches all three: full names
    // at 0 and 2, the multi-effect's short name at 1 and the synthesizer's at 0.
    for (const auto& p : params) {
        EXPECT_STREQ(effectParamName(p.type, 0), p.name0);
        EXPECT_STREQ(effectParamName(p.type, 2), p.name2);
        EXPECT_STREQ(effectParamShortName(CIFXVariant::MultiEffect, p.type, 1), p.shortMulti1);
        EXPECT_STREQ(effectParamShortName(CIFXVariant::Synthesizer, p.type, 0), p.shortSynth0);
    }
    EXPECT_STREQ(effectParamShortName(CIFXVariant::Synthesizer, 17, 2), "CENTR");
    EXPECT_STREQ(effectParamShortName(CIFXVariant::Synthesizer, 14, 0), "CRCKL");
    // Names do not follow the mapping used at creation: separator 1 creates a type 2 effect, yet
    // its parameter name is empty. Unknown types and parameter indices also give an empty string
    // and not null, which EXPECT_STREQ would tell apart.
    for (int t : {0, 1, 5, 29}) EXPECT_STREQ(effectParamName(t, 0), "");
    EXPECT_STREQ(effectTypeName(CIFXVariant::MultiEffect, 34), "");
    EXPECT_STREQ(effectParamName(2, 3), "");
}

}  // namespace
