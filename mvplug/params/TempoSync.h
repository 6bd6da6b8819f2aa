#pragma once
// Tempo-sync divisions: one table of note divisions from sixteen whole notes
// down to a 128th-note triplet, shared by the tempo-following modulators and
// effects. A division is held as a value v in 0..1 (row = v*23 + 0.5 toward
// zero), as its name ("1/8T"), or as a numerator/denominator/triplet triple.
#include <cstdint>
#include <string>
#include <string_view>

namespace MvPlug {

struct SyncDivision {
    float factor;  // cycles per second at one quarter note per minute
    const char16_t* name;
    std::uint32_t numerator;
    std::uint32_t denominator;
    bool triplet;

    // 24 selectable rows and the terminating row "--" (row 24).
    static constexpr int count = 24;
    static const SyncDivision table[count + 1];

    // Row of a stored value: v*23 + 0.5 converted toward zero, limited to the
    // table (out-of-range values would index past it).
    static int rowOf(float v);
    static const SyncDivision& ofValue(float v) { return table[rowOf(v)]; }

    // "n/d", "n/dT" or "n" (blanks allowed between the parts, t in either
    // case); stores row/23. False, out unchanged, when no row matches.
    static bool fromText(std::u16string_view text, float& out);
    // (row - 0.5)/23 for the row with exactly these fields, else 0.0.
    static float indexOf(std::uint32_t numerator, std::uint32_t denominator, bool triplet);

    // At tempo T (quarter notes per minute).
    double hz(double tempo) const { return double(factor) * tempo; }
    double cyclesPerQuarter() const { return double(factor) * 60.0; }
    double periodSeconds(double tempo) const { return 1.0 / (double(factor) * tempo); }
    double periodMs(double tempo) const { return 1000.0 / (double(factor) * tempo); }
    double periodSamples44k(double tempo) const { return 44100.0 / (double(factor) * tempo); }
    // Phase (0..1) of a modulator running at this division since song
    // position 0, at song position p quarter notes.
    double phaseAt(double songPosition) const;
};

struct SyncRate {
    // The name of the row that v stands for.
    static void name(float v, std::u16string& out);
};

}  // namespace MvPlug
