// The internal parameters: index space, names, texts, units, text entry,
// application, defaults and the host's automation slots.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "podo/Presenter.h"
#include "podo/fx/CIFXPool.h"
#include "podo/fx/CIFXTypes.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/fx/SystemEffect.h"

using namespace VelisaProgram;

namespace {

// Nearest integer, halves up.
int rnd(double x) {
    // Adding 0.5 and taking the floor keeps halves going up below zero too: 2.5 gives 3 and -1.5
    // gives -1. A plain cast would cut toward zero instead.
    return static_cast<int>(std::floor(x + 0.5));
}
// Maps 0..1 onto the integers 0..n, so n is the highest result and there are n + 1 of them:
// steps(0.5f, 7) is rnd(3.5) = 4. Callers index lists and tables with the result, which holds only
// while v stays within 0..1.
int steps(float v, int n) {
    return rnd(static_cast<double>(v) * n);
}
bool on(float v) {
    return v >= 0.5f;
}

// Every stored value is held to 0..1: a value from outside (chunk, host,
// patch, MIDI) past 1 would index past the engine's tables.
float held(float v) {
    // Written as a negated comparison so that a NaN, which fails any comparison, also ends up as 0
    // and never reaches a table index.
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Indexed by key % 12, starting from C.
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The rule by which a stored 0..1 value turns into text and typed text turns back into a value.
// formatValueText and parseParameterText each switch on it, so a new kind needs a case in the
// first and, if one of its rows is settable, a matching inverse in the second.
enum class Kind : uint8_t {
    // An index with no parameter in the present mode; it produces no name, unit or value text.
    None,
    Level,
    Switch,
    Percent,
    Bipolar,
    Note,       // round(n v), note text
    Count,      // round(n v) + offset, "%d"
    Semitones,  // round(96 v) - 48, "0" or "%+d"
    Cubic,      // k v^3 + c seconds
    Cutoff,
    Pan,
    ChanVoices,
    Mode,
    Bus,
    IfxType,
    IfxParam,
    Swing,
    SeqPart,
    RootPitch,
    List,
    LaneNote,
    LaneVolume,
    LaneBase,
    LfoRate,
    Wave,
    ToIfx,
    MasterTune,
    Chorus,
    Reverb,
};

// Describes one parameter. Rows are filled by position, so the order of these fields is part of
// every table below, and trailing fields left out of a row take the defaults given here.
struct Row {
    const char* name;
    Kind kind;
    const char* unit;
    // This is the highest index, not the number of entries: a list row needs n + 1 strings, as
    // with LFO.Wave, where n is 9 and kLfoWaves holds ten.
    int n = 0;           // steps of a count or list
    int offset = 0;      // added to a count
    float k = 0, c = 0;  // cubic factor and offset
    const char* const* list = nullptr;
    // Whether parseParameterText accepts typed text for this row; without it the typing is
    // ignored.
    bool settable = false;
};

// The position of a string in these lists is what a stored value selects, so inserting or
// reordering entries changes the meaning of values already stored.
const char* const kModes[] = {"Melody", "Drum"};
const char* const kBuses[] = {"main", "sub"};
const char* const kNoteOrders[] = {"As Played", "Note Up", "Note Down"};
const char* const kSeqRates[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"};
const char* const kSyncs[] = {"BPM", "FIRST", "RETRIG"};
const char* const kLfoWaves[] = {"SIN hi-lo", "SIN lo-hi", "TRI hi-lo", "TRI lo-hi", "SAW up",
                                 "SAW down",  "SQR hi-lo", "SQR lo-hi", "RND glide", "RND hold"};
// 27 note lengths, from longest to shortest, selected with steps(v, 26). The same count is written
// out again in formatValueText and parseParameterText.
const char* const kLfoNotes[] = {"8/1", "4/1D",  "8/1T", "4/1",  "2/1D",  "4/1T",  "2/1",  "1/1D",  "2/1T",
                                 "1/1", "1/2D",  "1/1T", "1/2",  "1/4D",  "1/2T",  "1/4",  "1/8D",  "1/4T",
                                 "1/8", "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32", "1/64D", "1/32T"};
const char* const kArpPatterns[] = {"Up",      "Down",      "Up-Down",   "Up-Down 2",
                                    "Down-Up", "Down-Up 2", "As Played", "Random"};
const char* const kArpRates[] = {"1/1D", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D", "1/1",  "1/2",   "1/4",
                                 "1/8",  "1/16", "1/32", "1/1T", "1/2T",  "1/4T",  "1/8T", "1/16T", "1/32T"};
const char* const kMuteGroups[] = {"no", "A", "B"};

// Rows of the parameters that belong to no part. Here the local number and the global index are
// the same.
Row globalRow(int i) {
    switch (i) {
        case 0:
            return {"Master.Volume", Kind::Level, "dB", 0, 0, 0, 0, nullptr, true};
        case 1:
            return {"Master.Tune", Kind::MasterTune, "Hz"};
        case 2:
            return {"Master.Transpose", Kind::Count, "semitones", 96, -48};
        case 3:
            return {"Master.VoiceLimit", Kind::Count, "voices", 1023, 1};
        case 4:
            return {"Master.IFX.On/off", Kind::Switch, ""};
        case 5:
            return {"PriorityMode", Kind::Switch, ""};
        // Nameless and without text, yet the value is still stored and applied: applyStored turns
        // it into the page number.
        case 6:
            return {"", Kind::None, ""};
        case 7:
            return {"SFX.Chorus.On/off", Kind::Switch, ""};
        case 8:
            return {"SFX.Reverb.On/off", Kind::Switch, ""};
        case 9:
            return {"SFX.Chorus.Rate", Kind::Chorus, "", 0, 0, 0, 0, nullptr, true};
        case 10:
            return {"SFX.Chorus.Width", Kind::Chorus, "", 0, 0, 0, 0, nullptr, true};
        case 11:
            return {"SFX.Chorus.Spread", Kind::Chorus, "", 0, 0, 0, 0, nullptr, true};
        case 12:
            return {"SFX.Chorus.Level", Kind::Chorus, "", 0, 0, 0, 0, nullptr, true};
        case 13:
            return {"SFX.Reverb.Pre-delay", Kind::Reverb, "", 0, 0, 0, 0, nullptr, true};
        case 14:
            return {"SFX.Reverb.Time", Kind::Reverb, "", 0, 0, 0, 0, nullptr, true};
        case 15:
            return {"SFX.Reverb.Tone", Kind::Reverb, "", 0, 0, 0, 0, nullptr, true};
        case 16:
            return {"SFX.Reverb.Level", Kind::Reverb, "", 0, 0, 0, 0, nullptr, true};
    }
    return {"", Kind::None, ""};
}

// Rows of locals 17 to 47, which mean the same in both modes of a part. The lanes at 48 to 697
// have no rows, as their names and texts are worked out from the number.
Row partRow(int local) {
    static const char* const ifxParams[] = {"IFX.1.Param.1", "IFX.1.Param.2", "IFX.1.Param.3",
                                            "IFX.2.Param.1", "IFX.2.Param.2", "IFX.2.Param.3"};
    const bool T = true;
    switch (local) {
        case 17:
            return {"Chan.Mode", Kind::Mode, "mode", 1, 0, 0, 0, kModes, T};
        case 18:
            return {"Chan.On/off", Kind::Switch, "", 0, 0, 0, 0, nullptr, T};
        case 19:
            return {"Chan.Link", Kind::Switch, "", 0, 0, 0, 0, nullptr, T};
        case 20:
            return {"Chan.Volume", Kind::Level, "dB", 0, 0, 0, 0, nullptr, T};
        case 21:
            return {"Chan.Pan", Kind::Pan, "", 0, 0, 0, 0, nullptr, T};
        case 22:
            return {"Chan.VoiceLimit", Kind::ChanVoices, "", 64, 0, 0, 0, nullptr, T};
        case 23:
            return {"Chan.Transpose", Kind::Semitones, "semitones", 0, 0, 0, 0, nullptr, T};
        case 24:
            return {"Chan.OutputBus", Kind::Bus, "", 1, 0, 0, 0, kBuses, T};
        case 25:
            return {"Chan.SFX.Chorus", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 26:
            return {"Chan.SFX.Reverb", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 27:
            return {"IFX.1.On/off", Kind::Switch, ""};
        case 28:
            return {"IFX.2.On/off", Kind::Switch, ""};
        case 29:
            return {"IFX.1.Type", Kind::IfxType, ""};
        case 30:
            return {"IFX.2.Type", Kind::IfxType, ""};
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
            // Locals 31 to 36 are two slots of three values, so local 35 takes entry 4, the second
            // value of the second slot.
            return {ifxParams[local - 31], Kind::IfxParam, "", 0, 0, 0, 0, nullptr, T};
        case 37:
            return {"Seq.On", Kind::Switch, ""};
        case 38:
            return {"Seq.NoteOrder", Kind::List, "", 2, 0, 0, 0, kNoteOrders};
        case 39:
            return {"Seq.Rate", Kind::List, "note", 7, 0, 0, 0, kSeqRates};
        case 40:
            return {"Seq.Triplet", Kind::Switch, ""};
        case 41:
            return {"Seq.Swing", Kind::Swing, "%"};
        case 42:
            return {"Seq.Length", Kind::Count, "steps", 63, 1};
        case 43:
            return {"Seq.Part", Kind::SeqPart, "step", 3};
        case 44:
            return {"Seq.Sync", Kind::List, "", 2, 0, 0, 0, kSyncs};
        case 45:
            return {"Seq.Latch", Kind::Switch, ""};
        case 46:
            return {"Seq.RootPitch", Kind::RootPitch, ""};
        case 47:
            return {"Seq.VelAmount", Kind::Percent, "%"};
    }
    return {"", Kind::None, ""};
}

// Rows of the layer when the part is in melody mode, locals 698 to 743. The same locals mean
// something else in drum mode, and from 744 up a melody part gets the empty row.
Row melodyRow(int local) {
    const bool T = true;
    switch (local) {
        case 698:
            return {"KeyRange.Low", Kind::Note, "", 127};
        case 699:
            return {"KeyRange.High", Kind::Note, "", 127};
        case 700:
            return {"VelocityRange.Low", Kind::Count, "", 127};
        case 701:
            return {"VelocityRange.High", Kind::Count, "", 127};
        case 702:
            return {"Glide.Time", Kind::Cubic, "sec", 0, 0, 5, 0, nullptr, T};
        case 703:
            return {"Glide.Auto", Kind::Switch, ""};
        case 704:
            return {"PitchBend.Range", Kind::Count, "semitones", 24};
        case 705:
            return {"LFO.Wave", Kind::List, "", 9, 0, 0, 0, kLfoWaves};
        case 706:
            // Carries both a list and a cubic, because the same value is read as a note length or
            // as a rate in Hz depending on the part's lfoBpmSync.
            return {"LFO.Rate", Kind::LfoRate, "", 26, 0, 49.99f, 0.01f, kLfoNotes, T};
        case 707:
            return {"LFO.KeySync", Kind::Switch, ""};
        case 708:
            return {"LFO.BPMSync", Kind::Switch, ""};
        case 709:
            return {"LFO.Level", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 710:
            return {"LFO.DelayTime", Kind::Cubic, "sec", 0, 0, 10, 0, nullptr, T};
        case 711:
            return {"LFO.AttackTime", Kind::Cubic, "sec", 0, 0, 10, 0, nullptr, T};
        case 712:
            return {"Osc.1.Wave", Kind::Wave, ""};
        case 713:
            return {"Osc.2.Wave", Kind::Wave, ""};
        case 714:
            return {"Osc.1.Semitone", Kind::Semitones, "semitones", 0, 0, 0, 0, nullptr, T};
        case 715:
            return {"Osc.2.Semitone", Kind::Semitones, "semitones", 0, 0, 0, 0, nullptr, T};
        case 716:
            return {"Osc.1.Finetone", Kind::Bipolar, "cents", 0, 0, 0, 0, nullptr, T};
        case 717:
            return {"Osc.2.Finetone", Kind::Bipolar, "cents", 0, 0, 0, 0, nullptr, T};
        case 718:
            return {"Osc.Mix", Kind::Bipolar, "", 0, 0, 0, 0, nullptr, T};
        case 719:
            return {"Osc.LFO Amount", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 720:
            // A list kind without a list: formatValueText has to treat local 720 on its own before
            // it would read r.list.
            return {"Filter.Slope", Kind::List, "dB/octave"};
        case 721:
            return {"Filter.Cutoff", Kind::Cutoff, "Hz", 0, 0, 0, 0, nullptr, T};
        case 722:
            return {"Filter.Resonance", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 723:
            return {"Filter.Mix", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 724:
            return {"Filter.Env.A", Kind::Cubic, "sec", 0, 0, 10, 0, nullptr, T};
        case 725:
            return {"Filter.Env.D", Kind::Cubic, "sec", 0, 0, 29.99f, 0.01f, nullptr, T};
        case 726:
            return {"Filter.Env.S", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 727:
            return {"Filter.Env.R", Kind::Cubic, "sec", 0, 0, 19.99f, 0.01f, nullptr, T};
        case 728:
            return {"Filter.Env.Amount", Kind::Bipolar, "%", 0, 0, 0, 0, nullptr, T};
        case 729:
            return {"Filter.Env.VelAmount", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 730:
            return {"Filter.LFO.Amount", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 731:
            return {"Filter.KbdTracking", Kind::Bipolar, "%", 0, 0, 0, 0, nullptr, T};
        case 732:
            return {"Amp.Env.A", Kind::Cubic, "sec", 0, 0, 10, 0, nullptr, T};
        case 733:
            return {"Amp.Env.D", Kind::Cubic, "sec", 0, 0, 29.99f, 0.01f, nullptr, T};
        case 734:
            return {"Amp.Env.S", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 735:
            return {"Amp.Env.R", Kind::Cubic, "sec", 0, 0, 19.99f, 0.01f, nullptr, T};
        case 736:
            return {"Amp.Env.VelAmount", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 737:
            return {"Arp.On/off", Kind::Switch, ""};
        case 738:
            return {"Arp.KeySync", Kind::Switch, ""};
        case 739:
            return {"Arp.GateTime", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 740:
            return {"Arp.Latch", Kind::Switch, ""};
        case 741:
            return {"Arp.Pattern", Kind::List, "", 7, 0, 0, 0, kArpPatterns};
        case 742:
            return {"Arp.Rate", Kind::List, "note", 17, 0, 0, 0, kArpRates, T};
        case 743:
            return {"Arp.Octave", Kind::Count, "octaves", 5, 1, 0, 0, nullptr, T};
    }
    return {"", Kind::None, ""};
}

// Rows of one drum note, with k from 0 to 16. The same 17 rows serve each of the 65 notes, so the
// note itself is told apart by rowOf.
Row drumRow(int k) {
    const bool T = true;
    switch (k) {
        case 0:
            return {"Osc.Wave", Kind::Wave, ""};
        case 1:
            return {"Osc.Reverse", Kind::Switch, ""};
        case 2:
            return {"Osc.Semitone", Kind::Semitones, "semitones", 0, 0, 0, 0, nullptr, T};
        case 3:
            return {"Osc.Finetone", Kind::Bipolar, "cents", 0, 0, 0, 0, nullptr, T};
        case 4:
            return {"Filter.Cutoff", Kind::Cutoff, "Hz", 0, 0, 0, 0, nullptr, T};
        case 5:
            return {"Filter.Resonance", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 6:
            return {"Filter.VelAmount", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 7:
            return {"Amp.Volume", Kind::Level, "dB", 0, 0, 0, 0, nullptr, T};
        case 8:
            return {"Amp.Pan", Kind::Bipolar, "", 0, 0, 0, 0, nullptr, T};
        case 9:
            return {"Amp.Env.A", Kind::Cubic, "sec", 0, 0, 10, 0, nullptr, T};
        case 10:
            return {"Amp.Env.R", Kind::Cubic, "sec", 0, 0, 19.99f, 0.01f, nullptr, T};
        case 11:
            return {"Amp.Env.Hold", Kind::Switch, ""};
        case 12:
            return {"Amp.Env.VelAmount", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 13:
            return {"MuteGroup", Kind::List, "group", 2, 0, 0, 0, kMuteGroups};
        case 14:
            return {"To IFX", Kind::ToIfx, "", 2};
        case 15:
            return {"SFX.Chorus", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
        case 16:
            return {"SFX.Reverb", Kind::Percent, "%", 0, 0, 0, 0, nullptr, T};
    }
    return {"", Kind::None, ""};
}

// Key 0 is C-2, key 60 is C3 and key 127 is G8. The key must not be negative, since a negative
// remainder would index in front of the names.
void noteText(int key, char* text) {
    std::snprintf(text, kVelisaTextSize, "%s%d", kNoteNames[key % 12], key / 12 - 2);
}

// The gain behind the text is 2 v squared, so v = 0.7071068 reads 0.00 dB, v = 0.5 reads -6.02 and
// v = 1 reads 6.02.
void levelText(float v, char* text) {
    // The logarithm of zero is minus infinity, so silence gets its own text.
    if (v <= 0.0f)
        std::snprintf(text, kVelisaTextSize, "-oo");
    else
        std::snprintf(text, kVelisaTextSize, "%.2f", 20.0 * std::log10(2.0 * v * v));
}

// Reads a number; false when the text holds none.
bool number(const char* text, double& x) {
    // A null text counts as no number, as strtod must not be given one.
    if (!text) return false;
    char* end = nullptr;
    // strtod skips leading blanks and stops at the first character that does not belong to the
    // number, so "440 Hz" reads as 440 and a typed unit does no harm.
    x = std::strtod(text, &end);
    // An unmoved end pointer means nothing was read. The finite test is needed because strtod also
    // accepts "inf" and "nan", which would pass through the arithmetic of the caller.
    return end != text && std::isfinite(x);
}

// Finds the position of a typed list text, or -1. Leading spaces are skipped, but the rest has to
// match exactly, including case and any trailing blank. The text must not be null.
int listIndex(const char* const* list, int count, const char* text) {
    while (*text == ' ') ++text;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i], text) == 0) return i;
    return -1;
}

// The result lies in lo..hi for any ordinary or infinite x; a NaN fails both comparisons and comes
// back unchanged.
double clampd(double x, double lo, double hi) {
    return x < lo ? lo : x > hi ? hi : x;
}

}  // namespace

// Splits a global index into group, part and local number. Locals start again at 17 for each part,
// so the same local means the same parameter in any part: with 1789 parameters per part, index
// 1809 is 1792 past the globals, which gives part 1 and local 3 + 17 = 20, the volume. The
// switches and row tables all work on these locals.
VelisaParamClass Velisa::classifyParameter(int index) {
    VelisaParamClass c;
    // A negative index keeps the group and part that a new VelisaParamClass starts with, and the
    // callers take that group as nothing to do.
    if (index < 0) return c;
    if (index < kGlobals) {
        c.group = kVelisaGlobal;
        c.local = index;
    } else if (index < kStored) {
        c.part = (index - kGlobals) / kPartParams;
        // Adding kGlobals back makes the locals of part 0 equal to the indices themselves, which
        // partParameterName relies on.
        c.local = (index - kGlobals) % kPartParams + kGlobals;
        c.group = c.local < 37    ? kVelisaChannel
                  : c.local < 48  ? kVelisaSequencer
                  : c.local < 698 ? kVelisaLanes
                                  : kVelisaLayer;
    } else if (index <= kLastCode) {
        // Codes past the stored parameters get a group but no part. They have no value in the
        // program, so the name, unit, text and apply paths below turn them away.
        c.local = index;
        c.group = index < 28645   ? 11
                  : index < 28805 ? 12
                  : index < 28837 ? 13
                  : index < 28853 ? 15
                  : index < 28861 ? 16
                                  : 17;
    }
    return c;
}

namespace {

// The row of a part parameter in the part's present mode.
Row rowOf(const VelisaParamClass& c, int mode, int* drumNote = nullptr) {
    // Globals are answered first because they have no part and the mode does not matter to them.
    if (c.group == kVelisaGlobal) return globalRow(c.local);
    if (c.group == kVelisaChannel || c.group == kVelisaSequencer) return partRow(c.local);
    if (c.group == kVelisaLayer) {
        if (mode == 0) return melodyRow(c.local);
        // The three locals after the last drum note, 698 + 65 * 17 = 1803 and up, belong to the
        // whole kit and not to a note, so they must be caught before the division by 17.
        if (c.local >= 1803) {
            static const Row kit[3] = {{"KeyRange.Low", Kind::Note, "", 127},
                                       {"KeyRange.High", Kind::Note, "", 127},
                                       {"MIDISelect", Kind::Switch, ""}};
            return kit[c.local - 1803];
        }
        const int n = (c.local - 698) / 17;
        // Written only for a real drum note. A caller that presets its variable to -1 can tell
        // from it whether the name needs a note in front.
        if (drumNote) *drumNote = n;
        return drumRow((c.local - 698) % 17);
    }
    // Lanes and codes outside the stored range end here with an empty name and Kind::None.
    return {"", Kind::None, ""};
}

}  // namespace

// Returns the raw 0..1 value from the program; an index outside the stored range gives 0 instead
// of reading past the program's data.
float Velisa::getParameterValue(int index) const {
    return index >= 0 && index < kStored ? param(program_, index) : 0.0f;
}

// Looks a name up by local number and mode, without a part. Drum names come back without their
// note, so the 65 notes share 17 names.
const char* Velisa::partParameterName(int mode, int local) {
    // 17 + 1789 = 1806 is one past the last local of a part.
    if (local < 17 || local >= 17 + 1789) return "";
    // The local is passed as an index, which works because the locals of part 0 and the indices
    // are the same numbers.
    VelisaParamClass c = classifyParameter(local);
    if (c.group == kVelisaLanes) return "";
    // The row is a temporary, but its name points to a string literal, so the pointer stays good
    // after the return.
    return rowOf(c, mode).name;
}

// Builds the full name. With prefix the part is put in front, as in "CH01:Chan.Volume"; without it
// a layer parameter gets "Melody:" or "Drum:", since its meaning depends on the mode. Text must
// have room for kVelisaTextSize characters, and it stays empty for an index without a name.
void Velisa::formatParameterName(int index, char* text, bool prefix) const {
    text[0] = 0;
    const VelisaParamClass c = classifyParameter(index);
    if (c.group == kVelisaNoGroup || c.group > kVelisaLayer) return;
    if (c.group == kVelisaGlobal) {
        // Done before the lock and before c.part is used, because a global has no part to look up.
        std::snprintf(text, kVelisaTextSize, "%s", globalRow(c.local).name);
        return;
    }
    // The part's mode is the audio thread's; the lock orders the read.
    podoSyncCriticalFunc guard(lock_);
    const int mode = target_->part[c.part].mode;
    char name[kVelisaTextSize];
    name[0] = 0;
    if (c.group == kVelisaLanes) {
        // A lane takes 130 locals: 64 steps of note and volume in turn, then On and Base. Local
        // 183 is 135 past the start, so lane 1 and k = 5, which reads "[LN02/ST03]Volume".
        const int lane = (c.local - 48) / 130, k = (c.local - 48) % 130;
        if (k == 128 || k == 129)
            std::snprintf(name, sizeof name, "[LN%02d]%s", lane + 1, k == 128 ? "On" : "Base");
        else
            std::snprintf(name, sizeof name, "[LN%02d/ST%02d]%s", lane + 1, k / 2 + 1,
                          k % 2 ? "Volume" : "Note");
    } else {
        // Stays -1 unless rowOf finds a drum note.
        int note = -1;
        const Row r = rowOf(c, mode, &note);
        // In melody mode the locals past the melody rows have no name; text was emptied at the
        // start and is left so.
        if (!r.name[0]) return;
        // The octave here counts from 0 at the first drum note, so note 0 reads C0 and note 64
        // reads E5. This is not the numbering of noteText, which starts at C-2.
        if (note >= 0)
            std::snprintf(name, sizeof name, "[%s%d]%s", kNoteNames[note % 12], note / 12, r.name);
        else
            std::snprintf(name, sizeof name, "%s", r.name);
    }
    if (prefix)
        std::snprintf(text, kVelisaTextSize, "CH%02d:%s", c.part + 1, name);
    else if (c.group == kVelisaLayer)
        std::snprintf(text, kVelisaTextSize, "%s:%s", mode ? "Drum" : "Melody", name);
    else
        std::snprintf(text, kVelisaTextSize, "%s", name);
}

// Writes the unit that goes with formatParameterValue. It needs the part's state as well as the
// row, since the LFO rate changes its unit with lfoBpmSync.
void Velisa::getParameterUnit(int index, char* text) const {
    text[0] = 0;
    const VelisaParamClass c = classifyParameter(index);
    if (c.group == kVelisaNoGroup || c.group > kVelisaLayer || c.group == kVelisaLanes) {
        // Among the lane parameters only the step volumes, the odd numbers below 128, carry a
        // unit.
        if (c.group == kVelisaLanes && (c.local - 48) % 130 < 128 && (c.local - 48) % 2 == 1)
            std::snprintf(text, kVelisaTextSize, "%%");
        return;
    }
    podoSyncCriticalFunc guard(lock_);
    const VelisaPartState* ps = c.part >= 0 ? &target_->part[c.part] : nullptr;
    const Row r = rowOf(c, ps ? ps->mode : 0);
    if (r.kind == Kind::LfoRate)
        std::snprintf(text, kVelisaTextSize, "%s", ps && ps->melody.lfoBpmSync ? "note" : "Hz");
    else
        std::snprintf(text, kVelisaTextSize, "%s", r.unit);
}

// The public way to a value's text. It empties the text first, so that the branches of
// formatValueText that return early leave an empty string and not old characters.
void Velisa::formatParameterValue(int index, char* text) {
    text[0] = 0;
    if (index < 0 || index >= kStored) return;
    // Under the lock: the effects are handed values before they are asked.
    podoSyncCriticalFunc guard(lock_);
    formatValueText(index, text);
}

// Needs lock_ held by the caller: it reads the part's state and also sets parameters on the
// running effects. The list lookups trust the stored value to lie within 0..1, which held sees to
// when it is applied.
void Velisa::formatValueText(int index, char* text) {
    const VelisaParamClass c = classifyParameter(index);
    const float v = param(program_, index);
    // Null for a global, so the cases that read ps are limited to kinds that occur only in part
    // rows.
    VelisaPartState* ps = c.part >= 0 ? &target_->part[c.part] : nullptr;
    if (c.group == kVelisaLanes) {
        const int k = (c.local - 48) % 130;
        if (k == 128) {
            std::snprintf(text, kVelisaTextSize, "%s", on(v) ? "ON" : "off");
        } else if (k == 129) {
            // 133 choices: 0 to 127 are keys, and 128 to 132 read "IN 1" to "IN 5". The default
            // 0.969697 gives 128, so "IN 1".
            const int b = steps(v, 132);
            if (b > 127)
                std::snprintf(text, kVelisaTextSize, "IN %d", b - 127);
            else
                noteText(b, text);
        } else if (k % 2 == 1) {
            // The volume text runs from 1.0 to 100.0, never 0.
            std::snprintf(text, kVelisaTextSize, "%.1f", 99.0 * v + 1.0);
        } else {
            static const char* const codes[] = {"===", "==|", "|__", "`"};
            // The value covers -48 to 52. Up to 48 it is a signed offset in semitone-like steps of
            // one; 49 to 52 are four special codes with their own signs, so codes is indexed by n
            // - 49.
            const int n = steps(v, 100) - 48;
            if (n > 48)
                std::snprintf(text, kVelisaTextSize, "%s", codes[n - 49]);
            else if (n == 0)
                std::snprintf(text, kVelisaTextSize, "00");
            else
                std::snprintf(text, kVelisaTextSize, "%+02d", n);
        }
        return;
    }
    const Row r = rowOf(c, ps ? ps->mode : 0);
    switch (r.kind) {
        case Kind::None:
            return;
        case Kind::Level:
            levelText(v, text);
            return;
        case Kind::Switch:
            std::snprintf(text, kVelisaTextSize, "%s", on(v) ? "ON" : "off");
            return;
        case Kind::Percent:
            std::snprintf(text, kVelisaTextSize, "%.1f", 100.0 * v);
            return;
        case Kind::Bipolar:
            // The centre 0.5 reads 0.0, and the ends read -100.0 and 100.0.
            std::snprintf(text, kVelisaTextSize, "%.1f", 200.0 * v - 100.0);
            return;
        case Kind::Note:
            noteText(steps(v, r.n), text);
            return;
        case Kind::Count:
            // The offset moves the range: Master.Transpose at 0.5 gives 48 - 48 = 0, and
            // Master.VoiceLimit at 0.12414467 gives 127 + 1 = 128.
            std::snprintf(text, kVelisaTextSize, "%d", steps(v, r.n) + r.offset);
            return;
        case Kind::Semitones: {
            const int s = steps(v, 96) - 48;
            // Zero is taken out because "%+d" would print it as "+0".
            if (s == 0)
                std::snprintf(text, kVelisaTextSize, "0");
            else
                std::snprintf(text, kVelisaTextSize, "%+d", s);
            return;
        }
        case Kind::Cubic:
            // The cube gives fine control over short times: with k = 10, half way up is 1.250
            // seconds and not 5.
            std::snprintf(text, kVelisaTextSize, "%.3f", r.k * static_cast<double>(v) * v * v + r.c);
            return;
        case Kind::Cutoff:
            // An exponential curve whose ends are 2^0 + 19 = 20 Hz and about 20000 Hz at v = 1.
            std::snprintf(text, kVelisaTextSize, "%.1f", std::pow(2.0, 14.286341 * v) + 19.0);
            return;
        case Kind::Pan:
            // Centre is the exact value 0.5. Either side then counts up to 99, as half the range
            // times 198 is 99.
            if (v == 0.5f)
                std::snprintf(text, kVelisaTextSize, "C00");
            else if (v < 0.5f)
                std::snprintf(text, kVelisaTextSize, "L%02d", rnd((0.5 - v) * 198.0));
            else
                std::snprintf(text, kVelisaTextSize, "R%02d", rnd((v - 0.5) * 198.0));
            return;
        case Kind::ChanVoices: {
            // 0 and 1 are not voice counts but the two mono modes; from 2 up the number is the
            // limit itself.
            const int n = steps(v, 64);
            if (n == 0)
                std::snprintf(text, kVelisaTextSize, "Mono Legato");
            else if (n == 1)
                std::snprintf(text, kVelisaTextSize, "Mono Retrigger");
            else
                std::snprintf(text, kVelisaTextSize, "%d voices", n);
            return;
        }
        case Kind::Mode:
        case Kind::Bus:
            std::snprintf(text, kVelisaTextSize, "%s", r.list[steps(v, 1)]);
            return;
        case Kind::IfxType:
            // Takes the type from the part's state and not from v. The state holds the mapped
            // type, and 0 after an effect could not be made, so the text follows what was chosen
            // in the end.
            std::snprintf(text, kVelisaTextSize, "%s",
                          effectTypeName(CIFXVariant::Synthesizer, ps->ifxType[c.local - 29]));
            return;
        case Kind::IfxParam: {
            const int slot = (c.local - 31) / 3, p = (c.local - 31) % 3;
            // An empty slot has no one to ask for a text, so the display stays empty.
            CIFX* fx = insert_[c.part][slot].get();
            if (!fx) return;
            const float* pv = ps->ifxParam[slot];
            // All three values go in first, so the effect formats the requested one against the
            // part's present settings.
            fx->setParameters(pv[0], pv[1], pv[2]);
            // The effect writes into a buffer of its own size, and the copy is then limited to
            // kVelisaTextSize.
            char t[kCIFXDisplaySize];
            fx->getParameterDisplay(p, v, t);
            std::snprintf(text, kVelisaTextSize, "%s", t);
            return;
        }
        case Kind::Swing:
            std::snprintf(text, kVelisaTextSize, "%.1f", 200.0 * v);
            return;
        case Kind::SeqPart: {
            // Four blocks of 16 steps: 0 reads "01~16" and 3 reads "49~64".
            const int p = steps(v, 3);
            std::snprintf(text, kVelisaTextSize, "%02d~%02d", 16 * p + 1, 16 * p + 16);
            return;
        }
        case Kind::RootPitch: {
            // 129 choices, one more than there are keys; the top one, 128, stands for off and must
            // not reach noteText.
            const int k = steps(v, 128);
            if (k > 127)
                std::snprintf(text, kVelisaTextSize, "off");
            else
                noteText(k, text);
            return;
        }
        case Kind::List:
            // The slope row has no list, so it must be answered before r.list is read.
            if (c.local == 720 && c.group == kVelisaLayer && ps->mode == 0)
                std::snprintf(text, kVelisaTextSize, "%s", v < 0.5f ? "-12" : "-24");
            else
                std::snprintf(text, kVelisaTextSize, "%s", r.list[steps(v, r.n)]);
            return;
        case Kind::LfoRate:
            if (ps->melody.lfoBpmSync)
                std::snprintf(text, kVelisaTextSize, "%s", kLfoNotes[steps(v, 26)]);
            else
                std::snprintf(text, kVelisaTextSize, "%.2f", 49.99 * v * v * v + 0.01);
            return;
        case Kind::Wave:
            // Wave names come from the wavetable library.
            std::snprintf(text, kVelisaTextSize, "<empty>");
            return;
        case Kind::ToIfx: {
            const int s = steps(v, 2);
            if (s == 0)
                std::snprintf(text, kVelisaTextSize, "off");
            else
                std::snprintf(text, kVelisaTextSize, "To IFX.%d", s);
            return;
        }
        case Kind::MasterTune:
            std::snprintf(text, kVelisaTextSize, "%.1f", VelisaTables::tuneFrequency(v));
            return;
        case Kind::Chorus:
        case Kind::Reverb: {
            // Both system effects are handled through their common base, with r.kind picking the
            // object, its four stored values and the first index of its block.
            SystemEffect* fx = r.kind == Kind::Chorus ? static_cast<SystemEffect*>(chorus_.get())
                                                      : static_cast<SystemEffect*>(reverb_.get());
            if (!fx) return;
            const float* p = r.kind == Kind::Chorus ? target_->global.chorus : target_->global.reverb;
            fx->setParameters(p[0], p[1], p[2], p[3]);
            char t[kCIFXDisplaySize];
            // Turns the index into the effect's own parameter number 0 to 3: indices 9 to 12 for
            // the chorus, 13 to 16 for the reverb.
            fx->getParameterDisplay(index - (r.kind == Kind::Chorus ? 9 : 13), t);
            std::snprintf(text, kVelisaTextSize, "%s", t);
            return;
        }
        default:
            return;
    }
}

// Turns typed text into a stored value with the inverse of the formula used for display, then
// hands it to applyParameter like any other change. Text that does not fit the kind leaves the
// parameter alone, while a number out of range is brought to the nearest end.
void Velisa::parseParameterText(int index, const char* text) {
    if (!text || index < 0 || index >= kStored) return;
    const VelisaParamClass c = classifyParameter(index);
    // Sequencer and lane values are not taken from typed text.
    if (c.group == kVelisaSequencer || c.group == kVelisaLanes) return;
    // The editor's typing: the part's state and the program are the audio thread's too.
    podoSyncCriticalFunc guard(lock_);
    const VelisaPartState* ps = c.part >= 0 ? &target_->part[c.part] : nullptr;
    const Row r = rowOf(c, ps ? ps->mode : 0);
    if (!r.settable) return;
    double x = 0, v = param(program_, index);
    // Tried for any kind, but the result counts only where num is tested; list and pan texts are
    // read in their own way.
    const bool num = number(text, x);
    switch (r.kind) {
        case Kind::Level:
            if (!num) return;
            // Solves 20 log10(2 v v) = x for v: 0 dB gives the square root of 0.5, which is
            // 0.7071068, the default volume.
            v = std::sqrt(std::pow(10.0, x / 20.0) / 2.0);
            break;
        case Kind::Chorus:
            if (!num) return;
            // The rate goes back through a cube root from 0.1..20 to 0..1. Clamping first keeps
            // the result in range, and the levels use a square root without the factor 2 of
            // Kind::Level, so there 0 dB is v = 1. What remains is a plain percentage.
            if (index == 9)
                v = std::cbrt((clampd(x, 0.1, 20.0) - 0.1) / 19.9);
            else if (index == 12)
                v = std::sqrt(std::pow(10.0, x / 20.0));
            else
                v = x / 100.0;
            break;
        case Kind::Reverb:
            if (!num) return;
            // The pre-delay runs over 0..150 by a square root, so 37.5 becomes 0.5. The time is
            // linear over 0.1..5.0, where 0.25 stands for 1.325; the level is in dB and the tone a
            // percentage.
            if (index == 13)
                v = std::sqrt(clampd(x, 0.0, 150.0) * 0.006666667);
            else if (index == 14)
                v = (x - 0.1) / 4.9;
            else if (index == 16)
                v = std::sqrt(std::pow(10.0, x / 20.0));
            else
                v = x / 100.0;
            break;
        case Kind::Cubic: {
            if (!num) return;
            // k + c is the longest time of the row, such as 29.99 + 0.01 = 30 seconds for a decay.
            const double t = clampd(x, 0.0, r.k + r.c);
            // Times below the offset c cannot be stored and become 0, the shortest. With k = 29.99
            // and c = 0.01, one second gives the cube root of 0.99 / 29.99, about 0.321.
            v = t < r.c ? 0.0 : std::cbrt((t - r.c) / r.k);
            break;
        }
        case Kind::Cutoff:
            if (!num) return;
            // The lower clamp at 20 Hz keeps the argument of the logarithm at 1 or more, so v
            // never falls below 0.
            v = std::log2(clampd(x, 20.0, 20000.0) - 19.0) / 14.286341;
            break;
        case Kind::LfoRate:
            if (ps->melody.lfoBpmSync) {
                // While synced a note length must be typed as it is shown. "1/4" is entry 15 and
                // becomes 15 / 26, from which steps(v, 26) gets 15 again.
                const int i = listIndex(kLfoNotes, 27, text);
                if (i < 0) return;
                v = i / 26.0;
            } else {
                if (!num) return;
                v = std::cbrt((clampd(x, 0.01, 50.0) - 0.01) / 49.99);
            }
            break;
        case Kind::List: {
            // The count is r.n + 1 because n is the last index. Dividing by n makes steps(v, n)
            // return the same entry: "1/16" of Arp.Rate is 10 / 17 = 0.5882353.
            const int i = listIndex(r.list, r.n + 1, text);
            if (i < 0) return;
            v = static_cast<double>(i) / r.n;
            break;
        }
        case Kind::Pan: {
            const char* t = text;
            while (*t == ' ') ++t;
            double n = 0;
            if (*t == 'C' || *t == 'c') {
                // Any text that starts with C is centre, and it has to be exactly 0.5 for the
                // display to read "C00".
                v = 0.5;
            } else if ((*t == 'L' || *t == 'l') && number(t + 1, n)) {
                // 1.0101 stretches 99 to about 100, so L99 comes out at almost 0 and L50 at about
                // 0.2475, which displays as L50 again. Larger numbers fall below 0 and are clamped
                // at the end.
                v = (1.0 - n * 1.0101 / 100.0) / 2.0;
            } else if ((*t == 'R' || *t == 'r') && number(t + 1, n)) {
                v = (1.0 + n * 1.0101 / 100.0) / 2.0;
            } else {
                return;
            }
            break;
        }
        case Kind::Semitones:
            if (!num) return;
            // 12 semitones give 60 / 96 = 0.625, which steps(v, 96) - 48 turns back into 12.
            v = (rnd(x) + 48) / 96.0;
            break;
        case Kind::ChanVoices:
            if (!num) return;
            // Typed 0 and 1 select the two mono modes, and 8 gives 0.125.
            v = rnd(x) / 64.0;
            break;
        // The one settable count is Arp.Octave, whose n of 5 and offset of 1 are written into the
        // formula: 3 octaves give 2 * 0.2 = 0.4. Another settable count with different numbers
        // would need its own formula.
        case Kind::Count:  // octaves
            if (!num) return;
            v = rnd(x - 1) * 0.2;
            break;
        case Kind::Bipolar:
            if (!num) return;
            v = (x / 100.0 + 1.0) / 2.0;
            break;
        case Kind::Percent:
            if (!num) return;
            v = x / 100.0;
            break;
        // Mode, bus, switches and insert effect values arrive here and take 0..1 as typed, so 1
        // selects Drum for Chan.Mode.
        default:  // the number itself
            if (!num) return;
            v = x;
            break;
    }
    // The clamp is what lets the branches above hand on results outside 0..1.
    applyParameter(index, static_cast<float>(clampd(v, 0.0, 1.0)));
}

// ---- application ----

void Velisa::applyParameter(int index, float value) {
    // The one way in for changes from typing, automation and MIDI. It stores the value in the
    // program, brings the engine's state in line and then publishes the result for display, in
    // that order and under one lock.
    if (index < 0) return;
    const VelisaParamClass c = classifyParameter(index);
    if (index >= kStored) return;
    {
        podoSyncCriticalFunc guard(lock_);
        const float v = held(value);
        // Stored before it is applied, because applyStored may write a different value over it: a
        // wave that cannot be selected, or an insert effect that cannot be made, sets the
        // parameter to 0. Storing afterwards would bring the refused value back.
        setParam(program_, index, v);
        applyStored(index, v, c);
        touchProgram();
        // The editor reads the value in its idle and the host in its polls,
        // whatever thread set it.
        display_->post(index, param(program_, index));
        // A bulk run posts the values but does not report each parameter as touched.
        if (!bulkApply_) display_->touchParameter(index);
    }
}

// Carries a stored value into target_, the state that the engine works from. It expects lock_ to
// be held and v to be within 0..1. In a bulk run, changes that would otherwise cut notes leave the
// voices alone.
void Velisa::applyStored(int index, float v, VelisaParamClass c) {
    VelisaGlobalState& g = target_->global;
    const bool bulk = bulkApply_;
    switch (c.group) {
        case kVelisaGlobal:
            switch (index) {
                case 0:
                    g.volume = v;
                    break;
                case 1:
                    g.tune = v;
                    g.tuneSteps = VelisaTables::tuneSteps(v);
                    break;
                case 2:
                // A change of transpose or voice limit ends the sounding voices of all parts. The
                // count is only asked to skip the loop when nothing sounds.
                case 3: {
                    if (index == 2)
                        g.transpose = steps(v, 96) - 48;
                    else
                        g.voiceLimit = steps(v, 1023) + 1;
                    if (!bulk && voiceCount.load(std::memory_order_relaxed) != 0)
                        for (int p = 0; p < kParts; ++p) killPartVoices(p);
                    break;
                }
                case 4: {
                    const bool was = g.ifxOn;
                    g.ifxOn = on(v);
                    // Only the step from off to on resets, so sending on again does not disturb
                    // effects that are running. The same edge test guards the chorus, the reverb
                    // and the part inserts.
                    if (g.ifxOn && !was)
                        for (auto& fx : insert_[0])
                            if (fx) fx->reset();
                    break;
                }
                case 5:
                    g.priorityMode = on(v);
                    break;
                case 6:
                    g.page = steps(v, 4);
                    break;
                case 7: {
                    const bool was = g.chorusOn;
                    g.chorusOn = on(v);
                    if (g.chorusOn && !was && chorus_) chorus_->reset();
                    break;
                }
                case 8: {
                    const bool was = g.reverbOn;
                    g.reverbOn = on(v);
                    if (g.reverbOn && !was && reverb_) reverb_->reset();
                    break;
                }
                default:
                    // What is left are indices 9 to 16. The effect takes its four values together,
                    // so the changed one is stored first and the whole set is sent; without an
                    // effect the state still keeps the value.
                    if (index <= 12) {
                        g.chorus[index - 9] = v;
                        if (chorus_)
                            chorus_->setParameters(g.chorus[0], g.chorus[1], g.chorus[2], g.chorus[3]);
                    } else {
                        g.reverb[index - 13] = v;
                        if (reverb_)
                            reverb_->setParameters(g.reverb[0], g.reverb[1], g.reverb[2], g.reverb[3]);
                    }
                    break;
            }
            break;
        case kVelisaChannel:
            applyChannel(c.part, c.local, v, bulk);
            break;
        case kVelisaSequencer:
            applySequencer(c.part, c.local, v, bulk);
            break;
        case kVelisaLanes:
            applyLane(c.part, c.local, v);
            break;
        case kVelisaLayer:
            // The mode at this moment decides what a layer value means. When a whole part is
            // applied, its mode at local 17 therefore has to come before locals 698 and up, or
            // they land in the wrong layer.
            if (target_->part[c.part].mode == 0)
                applyMelody(c.part, c.local, v, bulk);
            else
                applyDrum(c.part, c.local, v, bulk);
            break;
        default:
            break;
    }
}

// Fast release of a part that holds keys or voices; the voice layer knows
// whether it does.
void Velisa::partHeld(int part) {
    // The bulk test sits here, so callers can use partHeld without checking it themselves;
    // allNotesOff has no such test in this code and is guarded at each call.
    if (!bulkApply_) killPartVoices(part);
}

void Velisa::applyChannel(int part, int local, float v, bool bulk) {
    VelisaPartState& s = target_->part[part];
    switch (local) {
        case 17: {
            const int m = steps(v, 1);
            // The notes are ended while s.mode still holds the mode they were started in. Setting
            // the same mode again does nothing.
            if (m != s.mode && !bulk) allNotesOff(part);
            s.mode = m;
            break;
        }
        case 18: {
            const bool was = s.on;
            s.on = on(v);
            // Only switching a part off ends its notes; switching it on has nothing to end.
            if (was && !s.on && !bulk) allNotesOff(part);
            break;
        }
        case 19: {
            const bool was = s.link;
            s.link = on(v);
            // The whole former link group is released by the MIDI layer.
            if (was && !s.link) partHeld(part);
            break;
        }
        case 20:
            s.volume = v;
            break;
        case 21:
            s.pan = v;
            break;
        case 22: {
            const int n = steps(v, 64);
            // Voices are released only on a real change, and before the new limit is stored.
            // Automation that repeats a value does not cut notes.
            if (n != s.voiceLimit) partHeld(part);
            s.voiceLimit = n;
            break;
        }
        case 23: {
            const int t = steps(v, 96) - 48;
            // Compared in whole semitones, so a small move of v that rounds to the same step
            // leaves the notes sounding.
            if (t != s.transpose) partHeld(part);
            s.transpose = t;
            break;
        }
        case 24:
            s.outputBus = steps(v, 1);
            break;
        case 25:
            s.chorusSend = v;
            break;
        case 26:
            s.reverbSend = v;
            break;
        case 27:
        case 28: {
            const int slot = local - 27;
            const bool was = s.ifxOn[slot];
            s.ifxOn[slot] = on(v);
            if (s.ifxOn[slot] && !was && insert_[part][slot]) insert_[part][slot]->reset();
            break;
        }
        case 29:
        case 30:
            createInsertEffect(part, local - 29, v);
            break;
        default: {
            // Only locals 31 to 36 get here, since classifyParameter sends 37 and up to the
            // sequencer. Local 35 is slot 1, value 1.
            const int slot = (local - 31) / 3, p = (local - 31) % 3;
            s.ifxParam[slot][p] = v;
            if (insert_[part][slot])
                insert_[part][slot]->setParameters(s.ifxParam[slot][0], s.ifxParam[slot][1],
                                                   s.ifxParam[slot][2]);
            break;
        }
    }
}

// Puts an effect of the chosen type into a slot. It first asks the pool for a ready instance,
// which also works on the audio thread. If there is none, the wanted type is left in pendingType_,
// and a caller on another thread restocks the pool and tries again at once.
void Velisa::createInsertEffect(int part, int slot, float v) {
    VelisaPartState& s = target_->part[part];
    const int type = mapEffectType(steps(v, 33));
    // Recorded before an instance exists, so the state names the wanted type even while the slot
    // still waits for it.
    s.ifxType[slot] = type;
    std::unique_ptr<CIFX>& fx = insert_[part][slot];
    if (!pool_) return;
    if (pool_->recreate(fx, type)) {
        // -1 means that nothing is waiting; it clears a request left by an earlier change that
        // could not be met.
        pendingType_[part][slot].store(-1);
        // The instance comes from the pool without this slot's settings, so rate and values are
        // set before it runs.
        fx->setSampleRate(engineRate_);
        fx->setParameters(s.ifxParam[slot][0], s.ifxParam[slot][1], s.ifxParam[slot][2]);
        if (s.ifxOn[slot]) fx->reset();
        // Replaces the instance just taken, but only off the audio thread. The slot itself is
        // already served, so a failure here is reported and the new effect stays.
        if (!podoOnAudioThread() && !pool_->restock()) {
            char detail[32];
            std::snprintf(detail, sizeof detail, "%dch: IFX#%d", part + 1, slot + 1);
            showError("Initialize Error", detail);
        }
        return;
    }
    // No instance ready: the slot passes its signal until the pool is
    // restocked off the audio thread.
    // The old instance goes back to the pool; when the pool's return list
    // is full it waits beside the slot, so the audio thread never frees it.
    if (fx && !pool_->giveBack(fx) && !retired_[part][slot]) retired_[part][slot] = std::move(fx);
    pendingType_[part][slot].store(type);
    // The audio thread stops here and leaves the request in pendingType_, because restocking is
    // not for it.
    if (podoOnAudioThread()) return;
    if (pool_->restock() && pool_->recreate(fx, type)) {
        pendingType_[part][slot].store(-1);
        fx->setSampleRate(engineRate_);
        fx->setParameters(s.ifxParam[slot][0], s.ifxParam[slot][1], s.ifxParam[slot][2]);
        if (s.ifxOn[slot]) fx->reset();
        // The retry used up an instance, so the pool is filled again for the next change.
        pool_->restock();
        return;
    }
    char detail[32];
    std::snprintf(detail, sizeof detail, "%dch: IFX#%d", part + 1, slot + 1);
    showError("Initialize Error", detail);
    // After a failed restock the request is dropped and both the state and the program go back to
    // type 0, so the slot, its text and a saved program agree. applyParameter then displays that
    // 0, as it reads the program again.
    pendingType_[part][slot].store(-1);
    s.ifxType[slot] = 0;
    setParam(program_, kGlobals + kPartParams * part + (29 + slot - kGlobals), 0.0f);
}

// The bulk flag is not needed here, because partHeld already tests bulkApply_ itself.
void Velisa::applySequencer(int part, int local, float v, bool /*bulk*/) {
    VelisaPartState& s = target_->part[part];
    switch (local) {
        case 37: {
            const bool n = on(v);
            // Starting and stopping the sequencer both release the part, but repeating the present
            // setting does not.
            if (n != s.seqOn) partHeld(part);
            s.seqOn = n;
            break;
        }
        case 38:
            s.noteOrder = steps(v, 2);
            break;
        case 39:
            s.seqRate = steps(v, 7);
            break;
        case 40:
            s.triplet = on(v);
            break;
        case 41:
            s.swing = v;
            break;
        case 42:
            // The length runs from 1 to 64 steps, so it is never zero; the default 0.23809524
            // gives 15 + 1 = 16.
            s.seqLength = steps(v, 63) + 1;
            break;
        case 43:
            s.seqPart = steps(v, 3);
            break;
        case 44:
            s.seqSync = steps(v, 2);
            break;
        case 45: {
            const bool was = s.seqLatch;
            s.seqLatch = on(v);
            // Letting go of the latch releases what it was holding; switching it on leaves the
            // notes alone.
            if (was && !s.seqLatch) partHeld(part);
            break;
        }
        case 46:
            // 0 to 127 are keys and 128 is off, as the value text shows.
            s.rootPitch = steps(v, 128);
            break;
        case 47:
            s.seqVelAmount = v;
            break;
        default:
            break;
    }
}

// Uses the same layout as formatParameterName: 130 locals to a lane, with k / 2 as the step for
// both the even note and the odd volume. Notes are kept as -48 to 52, where 49 and up are the
// special codes.
void Velisa::applyLane(int part, int local, float v) {
    VelisaLane& l = target_->part[part].lanes[(local - 48) / 130];
    const int k = (local - 48) % 130;
    if (k == 128)
        l.on = on(v);
    else if (k == 129)
        l.base = steps(v, 132);
    else if (k % 2)
        l.volume[k / 2] = v;
    else
        l.note[k / 2] = steps(v, 100) - 48;
}

// Swaps the ends when low has passed high. It goes through applyParameter so that program, state
// and display all follow. This runs inside applyParameter already, so lock_ is taken a second time
// by the same thread and must allow that.
void Velisa::normalizeMelodyRanges(int part) {
    // The two kGlobals cancel out, which leaves the index of local 0 of this part; adding a local
    // gives its index.
    const int base = kGlobals + kPartParams * part - kGlobals;
    VelisaMelodyLayer& m = target_->part[part].melody;
    if (m.keyLow > m.keyHigh) {
        // Both values are copied first because the first call changes the state. With low 72 and
        // high 60, low becomes 60, the nested check sees 60 and 60 and does nothing, and then high
        // becomes 72. The recursion therefore ends after one level.
        const int lo = m.keyLow, hi = m.keyHigh;
        applyParameter(base + 698, hi / 127.0f);
        applyParameter(base + 699, lo / 127.0f);
    }
    if (m.velLow > m.velHigh) {
        const int lo = m.velLow, hi = m.velHigh;
        applyParameter(base + 700, hi / 127.0f);
        applyParameter(base + 701, lo / 127.0f);
    }
}

void Velisa::normalizeDrumRange(int part) {
    const int base = kGlobals + kPartParams * part - kGlobals;
    VelisaPartState& s = target_->part[part];
    // Works like the melody ranges, with the kit's own key range at locals 1803 and 1804.
    if (s.kitLow > s.kitHigh) {
        const int lo = s.kitLow, hi = s.kitHigh;
        applyParameter(base + 1803, hi / 127.0f);
        applyParameter(base + 1804, lo / 127.0f);
    }
}

// Applies a layer value to the melody state. Besides storing, a few cases reset or rebuild
// something or may refuse the value.
void Velisa::applyMelody(int part, int local, float v, bool bulk) {
    VelisaMelodyLayer& m = target_->part[part].melody;
    const int index = kGlobals + kPartParams * part + local - kGlobals;
    switch (local) {
        case 698:
            m.keyLow = steps(v, 127);
            break;
        case 699:
            m.keyHigh = steps(v, 127);
            break;
        case 700:
            m.velLow = steps(v, 127);
            break;
        case 701:
            m.velHigh = steps(v, 127);
            break;
        case 702:
            m.glideTime = v;
            break;
        case 703:
            m.glideAuto = on(v);
            break;
        case 704:
            m.bendRange = steps(v, 24);
            break;
        case 705:
            m.lfoWave = steps(v, 9);
            // A new waveform starts from zero, without the last outputs and the random value of
            // the old one.
            m.lfoLast[0] = m.lfoLast[1] = 0.0f;
            m.lfoRandom = 0.0f;
            break;
        case 706:
            m.lfoRate = v;
            break;
        case 707:
            m.lfoKeySync = on(v);
            break;
        case 708:
            m.lfoBpmSync = on(v);
            break;
        case 709:
            m.lfoLevel = v;
            break;
        case 710:
            m.lfoDelay = v;
            break;
        case 711:
            m.lfoAttack = v;
            break;
        case 712:
        case 713: {
            const int osc = local - 712, code = steps(v, 16384);
            // The -1 in place of a drum note marks the melody layer. If the table cannot be
            // selected, state and program both fall back to code 0, so the program does not keep a
            // wave that is not in use.
            if (selectWavetable(part, -1, osc, code)) {
                m.wave[osc] = code;
            } else {
                m.wave[osc] = 0;
                setParam(program_, index, 0.0f);
            }
            break;
        }
        case 714:
        case 715:
            m.semitone[local - 714] = steps(v, 96) - 48;
            break;
        case 716:
        case 717:
            m.finetone[local - 716] = v;
            break;
        case 718:
            m.oscMix = v;
            break;
        case 719:
            m.oscLfo = v;
            break;
        case 720:
            m.slope4 = v >= 0.5f;
            break;
        case 721:
            m.cutoff = v;
            break;
        case 722:
            m.resonance = v;
            break;
        case 723:
            m.filterMix = v;
            break;
        case 724:
        case 725:
        case 726:
        case 727:
            m.filterEnv[local - 724] = v;
            break;
        case 728:
            m.filterEnvAmount = v;
            break;
        case 729:
            m.filterEnvVel = v;
            break;
        case 730:
            m.filterLfo = v;
            break;
        case 731:
            m.keyTracking = v;
            break;
        case 732:
        case 733:
        case 734:
        case 735:
            m.ampEnv[local - 732] = v;
            break;
        case 736:
            m.ampVel = v;
            break;
        case 737: {
            const bool n = on(v);
            // Tested against the old state before it is overwritten, so only a real change of the
            // arpeggiator switch releases the part.
            if (n != m.arpOn) partHeld(part);
            m.arpOn = n;
            break;
        }
        case 738:
            m.arpKeySync = on(v);
            break;
        case 739:
            m.arpGate = v;
            break;
        case 740: {
            const bool was = m.arpLatch;
            m.arpLatch = on(v);
            if (was && !m.arpLatch) partHeld(part);
            break;
        }
        case 741:
            m.arpPattern = steps(v, 7);
            // Pattern and octave range decide the order of the notes, so they ask for a rebuild;
            // the rate does not.
            m.arpRebuild = true;
            break;
        case 742:
            m.arpRate = steps(v, 17);
            break;
        case 743:
            m.arpOctaves = steps(v, 5) + 1;
            m.arpRebuild = true;
            break;
        default:
            return;  // kept for the drum mode
    }
    // Skipped in bulk, where low and high arrive one after the other. Loading 72..90 over 36..60
    // would otherwise see 72 above 60, swap them to 60..72 and end up as 60..90.
    if (local <= 701 && !bulk) normalizeMelodyRanges(part);
}

void Velisa::applyDrum(int part, int local, float v, bool bulk) {
    VelisaPartState& s = target_->part[part];
    const int index = kGlobals + kPartParams * part + local - kGlobals;
    // The kit's own values are handled first; below 1803 the division gives a note from 0 to 64,
    // which keeps the index into s.drum in range.
    if (local >= 1803) {
        if (local == 1803) s.kitLow = steps(v, 127);
        if (local == 1804) s.kitHigh = steps(v, 127);
        if (local == 1805) s.midiSelect = on(v);
        // Only the two range ends need the check, and not in bulk, for the same reason as in
        // applyMelody.
        if (local < 1805 && !bulk) normalizeDrumRange(part);
        return;
    }
    const int n = (local - 698) / 17, k = (local - 698) % 17;
    VelisaDrumNote& d = s.drum[n];
    switch (k) {
        case 0: {
            const int code = steps(v, 16384);
            // A drum note has a single oscillator, so the oscillator number is 0 and the note
            // number selects the target.
            if (selectWavetable(part, n, 0, code)) {
                d.wave = code;
            } else {
                d.wave = 0;
                setParam(program_, index, 0.0f);
            }
            break;
        }
        case 1:
            d.reverse = on(v);
            break;
        case 2:
            d.semitone = steps(v, 96) - 48;
            break;
        case 3:
            d.finetone = v;
            break;
        case 4:
            d.cutoff = v;
            break;
        case 5:
            d.resonance = v;
            break;
        case 6:
            d.filterVel = v;
            break;
        case 7:
            d.volume = v;
            break;
        case 8:
            d.pan = v;
            break;
        case 9:
            d.attack = v;
            break;
        case 10:
            d.release = v;
            break;
        case 11:
            d.hold = on(v);
            break;
        case 12:
            d.ampVel = v;
            break;
        case 13:
            d.muteGroup = steps(v, 2);
            break;
        case 14:
            d.toIfx = steps(v, 2);
            break;
        case 15:
            d.chorus = v;
            break;
        // Only k = 16 is left, as k is a remainder of 17.
        default:
            d.reverb = v;
            break;
    }
}

// ---- defaults ----

void Velisa::applyDefaultSettings(uint8_t* d) {
    // Comes first, so that fields not named below are zero.
    std::memset(d, 0, kSize);
    d[kMarker] = kThisMarker;
    putI32(d, kVersion, 2);
    // Listed in index order. 0.7071068 is 0 dB, 0.5 for the transpose is 0 semitones, and
    // 0.12414467 is a limit of 128 voices; the inserts, chorus and reverb are on.
    const float globals[kGlobals] = {0.7071068f, 0.5f, 0.5f, 0.12414467f, 1, 0,     0,    1,   1,
                                     0,          1,    1,    0.7071068f,  0, 0.25f, 0.5f, 0.5f};
    for (int i = 0; i < kGlobals; ++i) setParam(d, i, globals[i]);
    for (int p = 0; p < kParts; ++p) setPartDefaults(d, p);
    putF32(d, kTempo, 120.0f);
    d[kFollowTempo] = 1;
    putI32(d, kPage, 0);
    putI32(d, kSelectedPart, 0);
    putI16(d, kTailValue, 1);
}

void Velisa::setPartDefaults(uint8_t* d, int part) {
    const int b = kGlobals + kPartParams * part - kGlobals;  // index of local 0
    auto set = [&](int local, float v) { setParam(d, b + local, v); };
    // The tenth part, shown as CH10 and the usual drum channel in General MIDI, starts in drum
    // mode. Only part 0 starts switched on.
    const bool drum = part == 9;
    set(17, drum ? 1.0f : 0.0f);
    set(18, part == 0 ? 1.0f : 0.0f);
    set(19, 0);
    set(20, 0.7071068f);
    set(21, 0.5f);
    set(22, 0.25f);
    set(23, 0.5f);
    set(24, 0);
    set(25, 0);
    set(26, 0.3f);
    set(27, 0);
    set(28, 0);
    set(29, 0);
    set(30, 0);
    for (int i = 31; i <= 36; ++i) set(i, 0.5f);
    // Locals 37 to 47 in order. The rate 0.5714286 is entry 4, "1/16"; the length is 16 steps; the
    // root pitch 1 is 128, so off; and the velocity amount is full.
    const float seq[11] = {0, 0.5f, 0.5714286f, 0, 0, 0.23809524f, 0, 0, 0, 1, 1};
    for (int i = 0; i < 11; ++i) set(37 + i, seq[i]);
    // Each lane starts switched on, with its steps at the highest note code, 52, and the lowest
    // volume. The base 0.969697 is 128, shown as "IN 1".
    for (int l = 0; l < 5; ++l) {
        for (int s = 0; s < 64; ++s) {
            set(48 + 130 * l + 2 * s, 1.0f);
            set(48 + 130 * l + 2 * s + 1, 0.0f);
        }
        set(48 + 130 * l + 128, 1.0f);
        set(48 + 130 * l + 129, 0.969697f);
    }
    // Drum values everywhere, so that a part switched to drums starts usable;
    // a melody part's layer then takes the melody values.
    const float note[17] = {0, 0, 0.5f, 0.5f, 1, 0, 0, 0.7071068f, 0.5f, 0, 1, 0, 0.95f, 0, 0, 0.5f, 0.5f};
    // Fills 65 * 17 = 1105 locals, 698 to 1802, right up to the kit values at 1803. An open
    // cutoff, 0 dB and centred pan and pitch are among the values in note.
    for (int n = 0; n < 65; ++n)
        for (int k = 0; k < 17; ++k) set(698 + 17 * n + k, note[k]);
    set(1803, 0);
    set(1804, 1);
    set(1805, 0);
    // Must come after the drum values are written and before the melody values, which would
    // overwrite the first notes of the drum part.
    if (drum) return;
    // Locals 698 to 743 in order. Among them a bend range of 2 semitones, an LFO at about 2.50 Hz,
    // an open filter and the arpeggiator rate 10 / 17, which is "1/16".
    const float mel[46] = {0,      1,        0,          1,    0,    0,    0.083333336f,
                           0,      0.36817f, 1,          0,    0.5f, 0,    0,
                           0,      0,        0.5f,       0.5f, 0.5f, 0.5f, 0.5f,
                           0.125f, 0,        1,          0,    0,    0,    0,
                           1,      1,        0.5f,       0,    0,    0.5f, 0,
                           0,      1,        0,          0.9f, 0,    0,    0.75f,
                           0,      0,        0.5882353f, 0};
    // Replaces just these 46 locals, so from 744 on a melody part keeps the drum values.
    for (int i = 0; i < 46; ++i) set(698 + i, mel[i]);
}

// ---- automation slots ----

void Velisa::setParameter(int32_t slot, float value) {
    // The slot table holds the parameter index plus one, so that 0 can mean unassigned: an entry
    // of 21 is index 20. Changes to an unassigned slot are ignored.
    const int32_t a = VelisaShared::automationSlot(slot);
    if (a > 0) applyParameter(a - 1, value);
}

float Velisa::getParameter(int32_t slot) {
    // The result can differ from what the host last sent, since display_ is given the value after
    // it was clamped, refused or swapped.
    const int32_t a = VelisaShared::automationSlot(slot);
    // Hosts poll this from any thread: the value as last applied, no lock.
    return a > 0 && a - 1 < kStored ? display_->value(a - 1) : 0.0f;
}

void Velisa::getParameterName(int32_t slot, char* text) {
    text[0] = 0;
    // The slot is checked before it is used for the lookup and the number in the text.
    if (slot < 0 || slot >= kVelisaAutomationSlots) return;
    const int32_t a = VelisaShared::automationSlot(slot);
    char name[kVelisaTextSize] = "<not assigned>";
    // An assigned slot always replaces the placeholder, even if the parameter has no name in the
    // present mode and only the number remains.
    if (a > 0) formatParameterName(a - 1, name, true);
    // Cuts the name to 59 characters, which fits line together with the slot number; it requires
    // kVelisaTextSize to be at least 60.
    name[59] = 0;
    char line[80];
    std::snprintf(line, sizeof line, "%03d:%s", slot, name);
    vstsdk::copyHostText(text, line, vstsdk::kLongTextBytes);
}

// Formats the assigned parameter in a full-size buffer and then copies no more than the host's
// text can take. An unassigned slot gives an empty text.
void Velisa::getParameterDisplay(int32_t slot, char* text) {
    text[0] = 0;
    const int32_t a = VelisaShared::automationSlot(slot);
    if (a <= 0) return;
    char t[kVelisaTextSize];
    formatParameterValue(a - 1, t);
    vstsdk::copyHostText(text, t, vstsdk::kLongTextBytes);
}

void Velisa::getParameterLabel(int32_t slot, char* text) {
    text[0] = 0;
    const int32_t a = VelisaShared::automationSlot(slot);
    if (a <= 0) return;
    char t[kVelisaTextSize];
    // The unit can change while the slot stays the same, for instance when the LFO is switched
    // between Hz and note lengths.
    getParameterUnit(a - 1, t);
    vstsdk::copyHostText(text, t, vstsdk::kLongTextBytes);
}

bool Velisa::canParameterBeAutomated(int32_t slot) {
    // Unassigned slots count as well, so the answer for a slot does not change when a parameter is
    // assigned to it later.
    return slot >= 0 && slot < kVelisaAutomationSlots;
}

void Velisa::setParameterFromMidi(int index, float value) {
    // Slots are returned plus one here too, with 0 or less for a parameter on no slot. An assigned
    // parameter goes by way of the host, which is told of the move and can record it; the others
    // are applied directly.
    const int slot = VelisaShared::reverseSlot(index);
    if (slot > 0)
        setParameterAutomated(slot - 1, value);
    else
        applyParameter(index, value);
}
