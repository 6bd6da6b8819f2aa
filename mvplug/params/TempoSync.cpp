#include "mvplug/params/TempoSync.h"

#include <cmath>

#include "mvlib/Text.h"

namespace MvPlug {

// A division of n/d whole notes lasts q = 4n/d quarter notes; its factor is
// 1/(60q), times 1.5 for triplets (three in the time of two).
const SyncDivision SyncDivision::table[count + 1] = {
    {1.0f / 3840.0f, u"16/1", 16, 1, false},
    {1.0f / 2560.0f, u"16/1T", 16, 1, true},
    {1.0f / 1920.0f, u"8/1", 8, 1, false},
    {1.0f / 1280.0f, u"8/1T", 8, 1, true},
    {1.0f / 960.0f, u"4/1", 4, 1, false},
    {1.0f / 640.0f, u"4/1T", 4, 1, true},
    {1.0f / 480.0f, u"2/1", 2, 1, false},
    {1.0f / 320.0f, u"2/1T", 2, 1, true},
    {1.0f / 240.0f, u"1/1", 1, 1, false},
    {1.0f / 160.0f, u"1/1T", 1, 1, true},
    {1.0f / 120.0f, u"1/2", 1, 2, false},
    {1.0f / 80.0f, u"1/2T", 1, 2, true},
    {1.0f / 60.0f, u"1/4", 1, 4, false},
    {1.0f / 40.0f, u"1/4T", 1, 4, true},
    {1.0f / 30.0f, u"1/8", 1, 8, false},
    {1.0f / 20.0f, u"1/8T", 1, 8, true},
    {1.0f / 15.0f, u"1/16", 1, 16, false},
    {1.0f / 10.0f, u"1/16T", 1, 16, true},
    {2.0f / 15.0f, u"1/32", 1, 32, false},
    {1.0f / 5.0f, u"1/32T", 1, 32, true},
    {4.0f / 15.0f, u"1/64", 1, 64, false},
    {2.0f / 5.0f, u"1/64T", 1, 64, true},
    {8.0f / 15.0f, u"1/128", 1, 128, false},
    {4.0f / 5.0f, u"1/128T", 1, 128, true},
    {0.0f, u"--", 0, 0, false},
};

int SyncDivision::rowOf(float v) {
    const float r = v * 23.0f + 0.5f;
    if (!(r >= 0.0f)) return 0;  // negative or NaN
    if (r >= float(count + 1)) return count;
    return static_cast<int>(r);
}

bool SyncDivision::fromText(std::u16string_view text, float& out) {
    unsigned numerator = 0, denominator = 1;
    char16_t mark[2] = {};
    const int n = MvLib::scanText(text, u"%u %*1[/] %u %1[Tt]", &numerator, &denominator, mark);
    if (n < 1) return false;
    if (n < 2) denominator = 1;
    // An empty match of the mark still counts as a field: only a letter makes a triplet.
    const bool triplet = n >= 3 && mark[0] != 0;
    for (int r = 0; r <= count; ++r) {
        const SyncDivision& d = table[r];
        if (d.numerator == numerator && d.denominator == denominator && d.triplet == triplet) {
            out = float(r) * (1.0f / 23.0f);
            return true;
        }
    }
    return false;
}

float SyncDivision::indexOf(std::uint32_t numerator, std::uint32_t denominator, bool triplet) {
    for (int r = 0; r <= count; ++r) {
        const SyncDivision& d = table[r];
        if (d.numerator == numerator && d.denominator == denominator && d.triplet == triplet) {
            // (r - 0.5)/23 lies on the boundary between two rows; where single
            // precision rounds it below (row 4), step up so that it decodes to r.
            float v = static_cast<float>((r - 0.5) / 23.0);
            while (rowOf(v) < r) v = std::nextafter(v, 2.0f);
            return v;
        }
    }
    return 0.0f;
}

double SyncDivision::phaseAt(double songPosition) const {
    const double cycles = cyclesPerQuarter() * songPosition;
    return cycles - std::floor(cycles);
}

void SyncRate::name(float v, std::u16string& out) {
    out = SyncDivision::ofValue(v).name;
}

}  // namespace MvPlug
