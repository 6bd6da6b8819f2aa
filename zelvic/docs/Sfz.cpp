// The SFZ reader: a hand-written scanner for comments, headers and opcodes,
// and the opcode table that turns values into group settings.
#include "zelvic/docs/Sfz.h"
#include "zelvic/docs/PatternClasses.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvlib/TextFileStream.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/ParamText.h"
#include "mvplug/wave/Loop.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/AutoMapper.h"
#include "zelvic/docs/ErrorPlace.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace ZV {

namespace Sfz {

namespace {

// ASCII only; header and opcode names are made of these characters, and any other character ends a
// name.
bool isWord(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isRegexSpace(char16_t c) {
    return isPatternSpace(c);
}

// The C library's white space in the default locale.
bool isCSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

// Two slashes start a comment wherever they stand, even inside a value. The comment and its line
// feed become one blank, so "key=36//low" followed by a line "lovel=1" reads as "key=36 lovel=1"
// and the two opcodes stay apart.
std::u16string stripComments(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
            // A comment ends at its line feed or, on a last line without
            // one, at the end: it never joins the value before it.
            const std::size_t lf = text.find(u'\n', i + 2);
            out += u' ';
            if (lf == std::u16string_view::npos) break;
            i = lf + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Splits the text into header names, brackets included, and the bodies up to the next "<". Text
// before the first header is dropped, and a "<" inside a value ends the body there.
std::vector<Header> headers(std::u16string_view text) {
    std::vector<Header> out;
    std::size_t i = 0;
    while ((i = text.find(u'<', i)) != std::u16string_view::npos) {
        std::size_t j = i + 1;
        while (j < text.size() && isWord(text[j])) ++j;
        // "<" word ">" and at least one character that is not "<".
        if (j == i + 1 || j >= text.size() || text[j] != u'>' || j + 1 >= text.size() ||
            text[j + 1] == u'<') {
            // Moves one character on, not past the word, so a real header right after a rejected
            // "<" is still found.
            ++i;
            continue;
        }
        std::size_t end = text.find(u'<', j + 1);
        if (end == std::u16string_view::npos) end = text.size();
        out.push_back(
            {std::u16string(text.substr(i, j + 1 - i)), std::u16string(text.substr(j + 1, end - j - 1))});
        i = end;
    }
    return out;
}

// Values may hold blanks, so a value's end is found from the next "=" backwards. In "sample=Big
// Kick.wav key=36" the scan stops at the "=" after "key", then backs up to the blank before "key",
// which leaves "Big Kick.wav". The last value runs to the end of the body.
std::vector<Opcode> opcodes(std::u16string_view body) {
    std::vector<Opcode> out;
    const std::size_t n = body.size();
    std::size_t p = 0;
    while (p < n) {
        if (!isWord(body[p])) {
            ++p;
            continue;
        }
        std::size_t q = p;
        while (q < n && isWord(body[q])) ++q;
        // Every start inside this word ends at the same q: if one fails, all do.
        if (q >= n || body[q] != u'=') {
            p = q;
            continue;
        }
        std::size_t r = q + 1;
        while (r < n && body[r] != u'=') ++r;
        // The value's longest prefix that a blank or the end follows.
        std::size_t e = r;
        while (e > q + 1 && !(e == n || isRegexSpace(body[e]))) --e;
        // No blank was found between the two "=" signs, so there is no value to take. Scanning
        // resumes right after the first "=", and in "a=b=c" the pair "b=c" is still read.
        if (e <= q + 1) {
            p = q + 1;
            continue;
        }
        Opcode op;
        // Digits at the end of the name become the index: "on_locc64" gives the name "on_locc" and
        // index 64. A name without such digits leaves the index at its default.
        std::size_t nameEnd = q;
        while (nameEnd > p && body[nameEnd - 1] >= u'0' && body[nameEnd - 1] <= u'9') --nameEnd;
        op.name.assign(body.substr(p, nameEnd - p));
        if (nameEnd < q) {
            long long v = 0;
            for (std::size_t k = nameEnd; k < q; ++k) {
                v = v * 10 + (body[k] - u'0');
                // Checked after each digit, so the long long cannot overflow however many digits
                // follow.
                if (v > INT_MAX) throw std::out_of_range("stoi argument out of range");
            }
            op.index = int(v);
        }
        // Backing up from the next name stops at the last blank before it, so further blanks can
        // remain at the value's end. Leading blanks are kept.
        std::size_t ve = e;
        while (ve > q + 1 && isCSpace(body[ve - 1])) --ve;
        op.value.assign(body.substr(q + 1, ve - q - 1));
        out.push_back(std::move(op));
        p = e;
    }
    return out;
}

}  // namespace Sfz

namespace {

using Doc::Text;

// A group under construction and what applies only once its header ends.
struct SfzGroup {
    // Shared when the struct is copied plainly; copy() clones the Group so that a region's opcodes
    // leave its template alone.
    MvLib::SharedRef<Group> group;
    float filterVelTrack = 0;   // cents
    std::int32_t loopMode = 0;  // 0 not given, 2 one shot, 3 continuous, 4 sustain
    // 255 means not given, in which case finish() leaves the split's root as it is.
    std::uint8_t keyCenter = 255;
    std::int8_t tune = 127;  // cents; 127 not given
    // Bounds from loopstart and loopend; finish() uses them only if the wave has no loop of its
    // own.
    MvPlug::Loop pendingLoop;

    SfzGroup copy() const {
        SfzGroup c = *this;
        c.group = MvLib::makeRef<Group>(*group);
        return c;
    }
};

// Slot numbers are a fixed contract: applyOpcode() and finish() write amounts by number, so moving
// a route here means changing them too.
void setSlot(Group& g, int slot, const char16_t* source, const char16_t* dest) {
    g.modulation[slot].source = Modulation::indexOfSource(source);
    g.modulation[slot].destination = Modulation::indexOfDestination(dest);
}

// The state each <group> starts from. It sets up the routes that later opcodes only fill with
// amounts.
SfzGroup freshGroup() {
    SfzGroup s;
    s.group = MvLib::makeRef<Group>(u"New Group");
    Group& g = *s.group;
    setSlot(g, 0, u"Pitchbend", u"Pitch");
    g.modulation[0].amount = 200;
    setSlot(g, 1, u"ENV1", u"Pitch (raw)");
    setSlot(g, 2, u"LFO1", u"Pitch (raw)");
    setSlot(g, 3, u"ENV2", u"Filter Freq");
    setSlot(g, 4, u"LFO2", u"Filter Freq");
    setSlot(g, 5, u"Vel", u"Filter Freq");
    setSlot(g, 6, u"Vel", u"Pitch (raw)");
    setSlot(g, 7, u"SEQ1", u"Volume");
    g.filter.slope = 1;  // 12dB
    return s;
}

[[noreturn]] void invalid() {
    throw std::runtime_error("invalid value");
}

// Number forms; errors of kind A become "invalid value", kind U stay Unparsable.
double decimalA(Text t) {
    // The parser's own exception is replaced, so the user sees the same "invalid value" whatever
    // form of number was refused.
    try {
        return Doc::decimal(t);
    } catch (const std::exception&) {
        invalid();
    }
}
// Out-of-range numbers are pulled to the nearest limit; only text that is no number is an error.
double limitedA(Text t, double lo, double hi) {
    return std::clamp(decimalA(t), lo, hi);
}
std::int8_t midiA(Text t) {
    try {
        return Doc::midiValue(t);
    } catch (const std::exception&) {
        invalid();
    }
}
std::uint32_t unsignedA(Text t) {
    try {
        return Doc::unsignedWhole(t);
    } catch (const std::exception&) {
        invalid();
    }
}
int wholeA(Text t) {
    try {
        return Doc::whole(t);
    } catch (const std::exception&) {
        invalid();
    }
}
// Takes 0 to 100 seconds and passes milliseconds on, so "0.5" reaches importedTime() as 500.
float seconds(Text t) {
    return Doc::importedTime(limitedA(t, 0, 100) * 1000);
}
float percent(Text t) {
    return float(limitedA(t, 0, 100) * 0.01);
}
// Text that is no rate leaves the old value in place and raises no error.
void rate(Text t, float& v) {
    float r;
    if (MvPlug::Modulation::LFO::_Params::_RateTraits::fromText(t, r)) v = r;
}
std::uint8_t switchKey(Text t) {
    return Doc::rootKey(t);
}

// Creates the switcher on first use, so a group without switching opcodes gets none from here. The
// group must hold its own reference, because the temporary one ends with the statement.
Switcher& switcherOf(Group& g) {
    if (!g.switcher()) g.setSwitcher(MvLib::makeRef<Switcher>().get());
    return *g.switcher();
}

// Maps the bend range -8192 to 8192 onto 0 to 127. The centre, 0, comes to 63.5 and rounds to 64.
std::int8_t bendRange(Text t) {
    const double v = limitedA(t, -8192, 8192);
    return std::int8_t(std::lround((v + 8192) * 127 / 16384));
}

// Applies one opcode to the group under construction. Opcodes run in file order, so a later one
// overrides an earlier one that sets the same field. Settings that depend on several opcodes are
// parked in SfzGroup for finish(). A refused value usually throws, and loadSFZ() adds the place to
// the message.
void applyOpcode(SfzGroup& s, const Sfz::Opcode& op, ZVLoad& job, const std::u16string& sfzFolder) {
    Group& g = *s.group;
    const std::u16string& n = op.name;
    const Text v = op.value;
    Split& split = g.splits().front();
    if (n == u"sample") {
        // When no wave comes back, the group keeps its present wave and name and the load goes on.
        if (MvPlug::Wave* w = loadWaveFile(job, v)) {
            g.splits().front().setWave(*w);
            g.name = w->name;
        }
    } else if (n == u"lokey") {
        g.setLowKey(std::int8_t(Doc::key(v)));
    } else if (n == u"hikey") {
        g.setHighKey(std::int8_t(Doc::key(v)));
    } else if (n == u"key") {
        // One key sets both range ends and the root, so of "key" and "pitch_keycenter" the later
        // one decides the root.
        const std::uint8_t k = Doc::key(v);
        g.setLowKey(std::int8_t(k));
        g.setHighKey(std::int8_t(k));
        s.keyCenter = k;
    } else if (n == u"lovel") {
        g.setLowVelocity(midiA(v));
    } else if (n == u"hivel") {
        g.setHighVelocity(midiA(v));
    } else if (n == u"trigger") {
        if (v == u"release")
            g.playMode = PlayRelease;
        else if (v == u"legato")
            g.polyMode = Legato;
    } else if (n == u"off_by") {
        // Held to 1 to 8, so 0 becomes group 1 and 20 becomes group 8.
        g.chokeGroup = std::uint8_t(std::clamp<std::uint32_t>(unsignedA(v), 1, 8));
    } else if (n == u"lorand") {
        switcherOf(g).randLo = std::clamp(Doc::decimal(v), 0.0f, 1.0f);
    } else if (n == u"hirand") {
        switcherOf(g).randHi = std::clamp(Doc::decimal(v), 0.0f, 1.0f);
    } else if (n == u"lobpm") {
        switcherOf(g).bpmLo = std::clamp(Doc::decimal(v), 0.0f, 500.0f);
    } else if (n == u"hibpm") {
        switcherOf(g).bpmHi = std::clamp(Doc::decimal(v), 0.0f, 500.0f);
    } else if (n == u"seq_length") {
        switcherOf(g).seqLength = std::clamp(Doc::whole(v), 0, 100);
    } else if (n == u"seq_position") {
        switcherOf(g).seqPos = std::clamp(Doc::whole(v), 0, 100);
    } else if (n == u"sw_lokey") {
        switcherOf(g).keyLo = std::int8_t(switchKey(v));
    } else if (n == u"sw_hikey") {
        switcherOf(g).keyHi = std::int8_t(switchKey(v));
    } else if (n == u"sw_last") {
        switcherOf(g).keyLast = std::int8_t(switchKey(v));
    } else if (n == u"sw_down") {
        switcherOf(g).keyDown = std::int8_t(switchKey(v));
    } else if (n == u"sw_up") {
        switcherOf(g).keyUp = std::int8_t(switchKey(v));
    } else if (n == u"sw_previous") {
        switcherOf(g).keyPrev = std::int8_t(switchKey(v));
    } else if (n == u"lobend" || n == u"hibend") {
        // A switcher has one source and one range, which the bend, aftertouch and controller
        // opcodes share. When a group uses several of them, the last decides the source. The value
        // is parsed first, so a refused one creates no switcher.
        const std::int8_t b = bendRange(v);
        Switcher& sw = switcherOf(g);
        sw.source = Modulation::indexOfSource(u"Pitchbend");
        (n == u"lobend" ? sw.rangeLo : sw.rangeHi) = b;
    } else if (n == u"lochanaft") {
        const std::int8_t m = Doc::midiValue(v);
        Switcher& sw = switcherOf(g);
        sw.source = Modulation::indexOfSource(u"Channel Pressure");
        sw.rangeLo = m;
    } else if (n == u"lopolyaft" || n == u"hipolyaft") {
        const std::int8_t m = Doc::midiValue(v);
        Switcher& sw = switcherOf(g);
        sw.source = Modulation::indexOfSource(u"Aftertouch");
        (n == u"lopolyaft" ? sw.rangeLo : sw.rangeHi) = m;
    } else if (n == u"on_locc" || n == u"on_hicc") {
        // Only the 128 controller sources exist; a higher index names none.
        if (op.index < 0 || op.index > 127) return;
        const std::int8_t m = Doc::midiValue(v);
        Switcher& sw = switcherOf(g);
        sw.source = std::uint16_t(Modulation::SrcMidiCC + op.index);
        (n == u"on_locc" ? sw.rangeLo : sw.rangeHi) = m;
    } else if (n == u"offset") {
        const std::uint32_t off = unsignedA(v);
        const MvPlug::Wave& w = split.wave();
        const std::uint32_t d = off - w.start;
        g.start = w.sampleRate ? Doc::importedTime(1000.0 * d / w.sampleRate) : 0;
    } else if (n == u"loopmode" || n == u"loop_mode") {
        // Only noted here, since the loop choice also depends on the wave, which a later "sample"
        // can still change. Other words leave the mode as it was.
        if (v == u"one_shot")
            s.loopMode = 2;
        else if (v == u"loop_sustain")
            s.loopMode = 4;
        else if (v == u"loop_continuous")
            s.loopMode = 3;
    } else if (n == u"loopstart") {
        s.pendingLoop.start = unsignedA(v);
    } else if (n == u"loopend") {
        s.pendingLoop.end = unsignedA(v);
    } else if (n == u"transpose") {
        // A refused value is ignored and the old pitch stays, unlike "tune", where it stops the
        // load.
        try {
            // Held to the coarse range rather than wrapping round.
            g.coarse = std::int8_t(std::clamp(g.coarse + Doc::coarse(v), -127, 127));
        } catch (const std::exception&) {
        }
    } else if (n == u"tune") {
        // The limit of 100 cents keeps 127 free as the mark for not given.
        s.tune = std::int8_t(std::clamp(wholeA(v), -100, 100));
    } else if (n == u"pitch_keycenter") {
        s.keyCenter = Doc::key(v);
    } else if (n == u"pitch_keytrack") {
        // Stores a table index, not cents: the first entry at or above the wanted value. If no
        // entry reaches it, the tuning stays unchanged.
        const int t = std::clamp(wholeA(v), -1200, 1200);
        for (std::size_t i = 0; i < keyTrackingCents.size(); ++i)
            if (keyTrackingCents[i] >= t) {
                g.tuning = std::int32_t(i);
                break;
            }
    } else if (n == u"pitch_veltrack") {
        g.modulation[6].amount = float(limitedA(v, -9600, 9600));
    } else if (n == u"bend_up" || n == u"bend_down") {
        // Both directions share slot 0, so the later of the two sets the amount for both.
        g.modulation[0].amount = float(limitedA(v, -9600, 9600));
    } else if (n == u"pitcheg_attack") {
        g.env1.time1 = seconds(v);
        g.env1.level1 = 1;
    } else if (n == u"pitcheg_decay") {
        g.env1.time2 = seconds(v);
    } else if (n == u"pitcheg_sustain") {
        g.env1.level2 = percent(v);
    } else if (n == u"pitcheg_release") {
        g.env1.time3 = seconds(v);
    } else if (n == u"pitcheg_depth") {
        // Pitch envelope and LFO go to "Pitch (raw)" and take their amounts in cents, while the
        // filter depths below are scaled down to -1 to 1.
        g.modulation[1].amount = float(limitedA(v, -12000, 12000));
    } else if (n == u"pitchlfo_fade") {
        g.lfo1.fadeIn = seconds(v);
    } else if (n == u"pitchlfo_freq") {
        rate(v, g.lfo1.rate);
    } else if (n == u"pitchlfo_depth") {
        g.modulation[2].amount = float(limitedA(v, -1200, 1200));
    } else if (n == u"fil_type" || n == u"filtype") {
        // Expects exactly six characters such as "lpf_2p": three letters for the kind, an
        // underscore, then the slope. Any other shape stops the load.
        if (v.size() != 6 || v[3] != u'_')
            throw std::runtime_error("Invalid filter type : " + MvLib::toUtf8(v));
        const Text kind = v.substr(0, 3);
        if (kind == u"lpf")
            g.filter.type = 1;
        else if (kind == u"hpf")
            g.filter.type = 2;
        else if (kind == u"bpf")
            g.filter.type = 3;
        else if (kind == u"brf")
            g.filter.type = 4;
        // Only a "1" selects 6dB, so "lpf_4p" gets the same 12dB as "lpf_2p". This is set even if
        // the three letters match no known kind, which leaves the type unchanged.
        g.filter.slope = v[4] == u'1' ? 2 : 1;  // 6dB, else 12dB
    } else if (n == u"cutoff") {
        try {
            g.filter.freq = Doc::filterFreq(v);
        } catch (const std::exception&) {
            g.filter.freq = 0;
        }
        // A cutoff without a filter type would act on no filter, so low-pass is assumed. A type
        // given earlier is kept, and one given later still replaces it.
        if (g.filter.type == 0) g.filter.type = 1;
    } else if (n == u"resonance") {
        // Scales 0 to 40 onto 0 to 1, so 20 gives 0.5.
        g.filter.res = float(limitedA(v, 0, 40) * 0.025);
    } else if (n == u"fileg_attack") {
        g.env2.time1 = seconds(v);
        g.env2.level1 = 1;
    } else if (n == u"fileg_decay") {
        g.env2.time2 = seconds(v);
    } else if (n == u"fileg_sustain") {
        g.env2.level2 = percent(v);
    } else if (n == u"fileg_release") {
        g.env2.time3 = seconds(v);
    } else if (n == u"fileg_depth") {
        // Cents become a share of the full 12000, so 2400 gives 0.2.
        g.modulation[3].amount = float(limitedA(v, -12000, 12000) / 12000);
    } else if (n == u"fillfo_fade") {
        g.lfo2.fadeIn = seconds(v);
    } else if (n == u"fillfo_freq") {
        rate(v, g.lfo2.rate);
    } else if (n == u"fillfo_depth") {
        // Cents of the filter LFO as the filter-frequency amount, like fileg_depth.
        g.modulation[4].amount = float(limitedA(v, -1200, 1200) / 1200);
    } else if (n == u"fil_veltrack") {
        // Kept in cents until finish(), because the result needs the cutoff, which may come later
        // in the header or be replaced by the region.
        s.filterVelTrack = float(limitedA(v, -9600, 9600));
    } else if (n == u"volume") {
        // Converts decibels to a gain: -20 gives 0.1. Positive values up to 6 are accepted but end
        // at 1.
        g.amp = float(std::clamp(std::pow(10.0, limitedA(v, -144, 6) / 20), 0.0, 1.0));
    } else if (n == u"pan") {
        g.pan = float(limitedA(v, -100, 100) * 0.01);
    } else if (n == u"ampeg_delay") {
        g.delay = seconds(v);
    } else if (n == u"ampeg_attack") {
        g.aeg.attack = seconds(v);
    } else if (n == u"ampeg_hold") {
        // The amplitude envelope has two decay stages; the hold time fills the first and the decay
        // time the second.
        g.aeg.decay1 = seconds(v);
    } else if (n == u"ampeg_decay") {
        g.aeg.decay2 = seconds(v);
    } else if (n == u"ampeg_sustain") {
        g.aeg.sustain = percent(v);
    } else if (n == u"ampeg_release") {
        g.aeg.release = seconds(v);
    } else if (n == u"amplfo_fade") {
        g.seq1.fadeIn = seconds(v);
    } else if (n == u"amplfo_freq") {
        rate(v, g.seq1.rate);
    } else if (n == u"amplfo_depth") {
        g.modulation[7].amount = float(limitedA(v, -1200, 1200));
        // The step table is built only when the slot is in use. The values go through a
        // StepParams, whose methods set three steps and the standard shape, and are then copied
        // back into the group.
        if (g.modulation[7].inUse()) {
            g.seq1.smooth = true;
            MvPlug::Modulation::StepParams steps;
            steps.values.assign(g.seq1.values.begin(), g.seq1.values.end());
            steps.resizeTable(3);
            steps.fillStandardShape(1);
            g.seq1.values.assign(steps.values.begin(), steps.values.end());
        }
    } else if (n == u"default_path") {
        // A relative folder counts from the SFZ file's own folder. It is added to the job, not the
        // group, so it remains in force after its header ends. A folder that does not exist is
        // ignored.
        std::u16string path(v);
        if (MvLib::FS::isRelative(path)) path = MvLib::FS::joinPath(sfzFolder, path);
        if (MvLib::FS::isFolder(path)) job.folders.add(path);
    }
    // "group", "pitcheg_hold", "fileg_hold" and every other name: nothing.
}

// Applies what had to wait for the end of a header. It also runs on a <group> template, and again
// on each region copied from it, so it must bear being repeated on settings already applied.
void finish(SfzGroup& s) {
    Group& g = *s.group;
    {
        Split& split = g.splits().front();
        // Sentinels are tested so that a value not given leaves the split as it is.
        if (s.tune != 127) split.setFine(s.tune);
        if (s.keyCenter != 255) split.setRoot(s.keyCenter);
    }
    if (s.filterVelTrack != 0) {
        // The stored cutoff is squared and scaled to 20000, shifted by the cents, then turned back
        // by a square root. With 0.5 and 1200 cents: 5000, doubled to 10000, gives about 0.707. A
        // negative cutoff ends at 0.
        const double n = g.filter.freq;
        const double f = (n < 0 ? -1 : 1) * n * n * 20000 * std::exp2(s.filterVelTrack / 1200.0);
        g.modulation[5].amount = float(std::sqrt(std::clamp(f, 0.0, 20000.0) / 20000));
    }
    g.normalize();
    // An index into the wave's loops, where -1 means no loop and 0 the first.
    std::int32_t loop = -1, release = -1;
    Split& split = g.splits().front();
    MvPlug::Wave& w = split.wave();
    switch (s.loopMode) {
        // With no mode given, the wave's own loop decides. loopstart and loopend alone therefore
        // do not start a loop.
        case 0:
            if (!w.loops.empty()) loop = release = 0;
            break;
        case 2:
            g.playMode = PlayOneshot;
            break;
        // Continuous sets both indices, so the loop also runs in the release; sustain mode below
        // sets only the first.
        case 3:
            loop = release = 0;
            break;
        case 4:
            loop = 0;
            break;
        default:
            break;
    }
    // Makes the loop that the mode asks for when the wave has none. Wave::none() is one shared
    // object and must not gain a loop. The loop is stored in the wave itself, so other splits that
    // use the same wave see it and find its loops no longer empty.
    if (&w != &MvPlug::Wave::none() && w.loops.empty() && (loop != -1 || release != -1)) {
        MvPlug::Loop l = s.pendingLoop;
        l.mode = MvPlug::Loop::Forward;
        // An end not past the start means the wave's end: start 1000 and end 0 in a wave of 5000
        // frames loop from 1000 to 5000.
        if (l.end <= l.start) l.end = w.frames();
        w.loops.push_back(l);
    }
    split.sustainLoop = loop;
    split.releaseLoop = release;
}

}  // namespace

namespace {

// A refusal of an opcode keeps its words and says where: the opcode as
// written, its header and the file.
std::string placed(const std::exception& e, const Sfz::Header& h, const Sfz::Opcode& op,
                   const std::u16string& path) {
    // Joins name and index again, as opcodes() split them. A refused "tune=abc" then reads
    // "invalid value (opcode tune=abc in <region> of Kit.sfz)".
    std::u16string written = op.name;
    if (op.index >= 0) written += MvLib::fromUtf8(std::to_string(op.index));
    written += u'=' + op.value;
    return std::string(e.what()) + " (opcode " + MvLib::toUtf8(written) + " in " + MvLib::toUtf8(h.name) +
           " of " + MvLib::toUtf8(path) + ")";
}

}  // namespace

// Reads the whole file, builds one group per region and hands the program to the job at the end,
// so a load stopped by an exception adds no program. Header names are matched with their brackets
// and in lower case.
Program* loadSFZ(ZVLoad& job, const MvLib::FS::FileInfo& file) {
    MvLib::IO::ucifstream in;
    in.openWithEncoding(file.path);
    if (!in.is_open() || in.fail()) throw std::runtime_error("Could not load " + MvLib::toUtf8(file.path));
    const std::u16string text = Sfz::stripComments(in.text());
    const std::u16string folder(MvLib::FS::parentOf(file.path));

    auto program = MvLib::makeRef<Program>(file.stem());
    program->syncPathToName();
    // Regions before the first <group> are copied from this default template.
    SfzGroup templ = freshGroup();
    // Collects the settings of <control> headers, which are never added to the program. What lasts
    // from them is their effect on the job, such as the folder of "default_path".
    SfzGroup control = freshGroup();
    for (const Sfz::Header& h : Sfz::headers(text)) {
        SfzGroup* target;
        SfzGroup region;
        if (h.name == u"<group>") {
            // Starts afresh, so nothing carries over from the group before.
            templ = freshGroup();
            target = &templ;
        } else if (h.name == u"<region>") {
            region = templ.copy();
            // Added before its opcodes run, so the program must hold this same Group object, not a
            // copy, for them to reach it.
            program->addGroup(region.group.get());
            target = &region;
        } else if (h.name == u"<control>") {
            target = &control;
        } else {
            // Other headers are skipped with all their opcodes, so a <global> section has no
            // effect on the groups.
            continue;
        }
        // The whole body is split before the first opcode is applied. An index too large for an
        // int throws here, outside withPlace(), so that message carries no place.
        for (const Sfz::Opcode& op : Sfz::opcodes(h.body)) {
            withPlace([&] { applyOpcode(*target, op, job, folder); },
                      [&](const std::exception& e) { return placed(e, h, op, file.path); });
        }
        // Must follow the last opcode, and for a <group> must come before the next region is
        // copied from the template.
        finish(*target);
    }
    program->mergeGroups(false);
    // The job receives a copy made after merging. The plain pointer returned is good only as long
    // as the job holds its reference, because both local ones end here.
    auto copy = MvLib::makeRef<Program>(*program);
    job.addProgram(copy);
    return copy.get();
}

}  // namespace ZV
