/*
 * Turns model values into the XML text of a saved document. Small text functions turn a time,
 * level, note or rate into a string, and the element writers put those strings into attributes of
 * one element per parameter block. writeHeader leaves the root start tag open, the RootAttributes
 * methods add their lines to it, and that object's destructor closes it, so child elements have to
 * be written after the object is gone. No state is kept between calls: the order of the calls is
 * the order of the text.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "mvlib/Schemas.h"
#include "mvlib/Text.h"
#include "mvlib/Version.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/NoteNames.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/Param.h"
#include "mvplug/params/ParamText.h"
#include "mvplug/params/TempoSync.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/model/GroupParams.h"
#include "zelvic/model/Modulation.h"

namespace ZV::BankWriter {

std::u16string namespaceOf(std::u16string_view kind) {
    std::u16string ns(MvLib::XML::Schemas::namespaceBases[0]);
    ns += u"2.0/";
    ns += kind;
    return ns;
}

int createdBy() {
    return MvLib::theVersionInfo().combined();
}

// The kind goes in unescaped as element name, end of the namespace and schema file name, so it
// must be a plain XML name. The schema location is a pair, namespace and file, parted by a blank.
void writeHeader(Stream& s, std::u16string_view kind) {
    const std::u16string ns = namespaceOf(kind);
    s << u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
    s << u"<zv:" << kind << u'\n';
    s << u"\txmlns:zv=\"" << ns << u"\"\n";
    s << u"\txmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n";
    s << u"\txsi:schemaLocation=\"" << ns << u' ' << kind << u".xsd\"\n";
    s << u"\tzv:created-by=\"" << createdBy() << u"\"\n";
    s << u"\tzv:compat=\"" << Compat << u"\"\n";
}

// Plain characters are written in runs; run is the first character not yet written. For a<b the
// loop writes "a" and the entity, sets run to 2, and the last line adds "b".
void writeEscaped(Stream& s, std::u16string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t* entity = nullptr;
        switch (text[i]) {
            case u'&':
                entity = u"&amp;";
                break;
            case u'<':
                entity = u"&lt;";
                break;
            case u'>':
                entity = u"&gt;";
                break;
            case u'"':
                entity = u"&quot;";
                break;
            case u'\'':
                entity = u"&apos;";
                break;
            default:
                // Goes on with the for loop and leaves run alone, so the plain character joins the
                // next write.
                continue;
        }
        s << text.substr(run, i - run) << entity;
        run = i + 1;
    }
    // Writes the whole text if nothing needed an entity. When the last character was one, run
    // equals the size, for which substr gives an empty view and does not throw.
    s << text.substr(run);
}

// ---- value texts ----

std::u16string timeText(float v) {
    std::u16string out;
    if (v == 0) return u"0ms";
    MvPlug::Filters::FreqParam p;
    p.value = v;
    p.timeToString(out);
    return out;
}

std::u16string numberText(float v) {
    std::u16string out;
    ZV::formatNumber(v, out);
    return out;
}

std::u16string wholeText(long long v) {
    // What "%lld" gives, without the general formatter.
    char digits[24];
    // The longest long long takes 20 characters with its sign, so the buffer cannot run out and
    // the error code needs no check. to_chars writes no closing zero; r.ptr marks the end.
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    return std::u16string(digits, r.ptr);
}

std::u16string tempoText(float bpm) {
    return MvLib::format(u"%0.1f", double(bpm));
}

std::u16string rootKeyText(std::uint8_t note) {
    std::u16string out;
    MvPlug::rootKeyText(note, out);
    return out;
}

// Notes outside 0 to 127 go to the nearer end first: -5 is named as note 0, 200 as note 127.
std::u16string noteText(int note) {
    std::u16string out;
    MvPlug::noteText(note < 0 ? 0 : note > 127 ? 127 : note, out);
    return out;
}

std::u16string polyText(std::uint32_t limit) {
    return limit == 0 ? std::u16string(u"-") : wholeText(limit);
}

// Two digits at least: slot 7 gives "Param 07", slot 123 gives "Param 123".
std::u16string automationText(std::int32_t slot) {
    return MvLib::format(u"Param %02d", slot);
}

std::u16string boolWord(bool v) {
    return v ? u"true" : u"false";
}

// The same float has two readings: in mode 1 it names a tempo division, otherwise a free-running
// rate. The mode must therefore be the one stored beside the rate.
std::u16string rateText(float rate, std::uint8_t mode) {
    std::u16string out;
    if (mode == 1)
        MvPlug::SyncRate::name(rate, out);
    else
        MvPlug::Modulation::LFO::_Params::_RateTraits::text(rate, out);
    return out;
}

// The stored filter value is a position on the scale of FreqParam; the document gets the frequency
// it stands for.
std::u16string filterFreqText(float x) {
    std::u16string out;
    MvPlug::formatValue(MvPlug::Filters::FreqParam::frequency(x), out);
    return out;
}

// ---- root attribute lines ----

RootAttributes::~RootAttributes() {
    // Also on the way out of an exception; a failing stream must not throw again.
    try {
        s_ << u"\t>\n";
    } catch (...) {
    }
}

void RootAttributes::writeName(std::u16string_view name) {
    s_ << u"\tzv:name=\"";
    writeEscaped(s_, name);
    s_ << u"\"\n";
}

void RootAttributes::writeInterpolation(std::int8_t interpolation) {
    // Zero is left out, so a missing attribute stands for 0.
    if (interpolation == 0) return;
    s_ << u"\tzv:interpolation=\"" << Doc::interpolationNames[std::uint8_t(interpolation)] << u"\"\n";
}

void RootAttributes::writeMidiProgram(std::int32_t number) {
    // A negative number means that there is none; 0 is a program number like others and is
    // written.
    if (number < 0) return;
    s_ << u"\tzv:midi-program=\"" << wholeText(number) << u"\"\n";
}

// A built-in or named-only icon goes by its name even when saving is asked for. Any other is
// stored through saveIcon if there is a job to save with, and otherwise referred to by its path.
// The text is escaped, as a path may hold an ampersand.
void RootAttributes::writeIcon(SaveContext* job, Icon* icon, bool save) {
    if (!icon) return;
    std::u16string text;
    if (icon->isBuiltIn() || icon->namedOnly)
        text = icon->name;
    else if (save && job)
        text = saveIcon(*job, *icon);
    else
        text = icon->path();
    s_ << u"\tzv:icon=\"";
    writeEscaped(s_, text);
    s_ << u"\"\n";
}

// ---- sound elements ----

namespace {

// One attribute, preceded by a blank.
void attr(Stream& s, std::u16string_view name, std::u16string_view value) {
    // One write a pair: documents hold hundreds of thousands of them.
    char16_t pair[128];
    // The 4 are the blank, the equals sign and two quotes: zv:pre-fader with true makes 12 + 4 + 4
    // = 20. Neither branch escapes anything, so a value must already be fit for an attribute.
    const std::size_t n = name.size() + value.size() + 4;
    // A pair of exactly 128 still fits, since write is given the length and no closing zero is
    // stored.
    if (n > std::size(pair)) {
        s << u' ' << name << u"=\"" << value << u'"';
        return;
    }
    char16_t* p = pair;
    *p++ = u' ';
    p = std::copy(name.begin(), name.end(), p);
    *p++ = u'=';
    *p++ = u'"';
    p = std::copy(value.begin(), value.end(), p);
    *p = u'"';
    s.write(pair, n);
}

}  // namespace

// Writes bare attributes without an element or a leading blank; the caller must be inside a start
// tag and have written the blank.
Stream& writeRange(Stream& s, const KeyRange& r) {
    auto clampKey = [](std::int8_t k) { return k >= 127 ? 127 : k <= 0 ? 0 : int(k); };
    s << u"zv:lowkey=\"" << noteText(clampKey(r.lowKey)) << u'"';
    attr(s, u"zv:highkey", noteText(clampKey(r.highKey)));
    attr(s, u"zv:lowvel", wholeText(r.lowVelocity));
    attr(s, u"zv:highvel", wholeText(r.highVelocity));
    return s;
}

Stream& writeAeg(Stream& s, const AmpEnvelopeParams& a) {
    s << u"<zv:aeg";
    attr(s, u"zv:attack", timeText(a.attack));
    attr(s, u"zv:decay1", timeText(a.decay1));
    attr(s, u"zv:level1", numberText(a.level1));
    attr(s, u"zv:decay2", timeText(a.decay2));
    attr(s, u"zv:sustain", numberText(a.sustain));
    attr(s, u"zv:release", timeText(a.release));
    return s << u"/>";
}

// The number becomes part of the element name: 1 gives zv:env1.
Stream& writeEnv(Stream& s, int number, const EnvelopeParams& e) {
    s << u"<zv:env" << number;
    attr(s, u"zv:level0", numberText(e.level0));
    attr(s, u"zv:time1", timeText(e.time1));
    attr(s, u"zv:level1", numberText(e.level1));
    attr(s, u"zv:time2", timeText(e.time2));
    attr(s, u"zv:level2", numberText(e.level2));
    attr(s, u"zv:time3", timeText(e.time3));
    attr(s, u"zv:level3", numberText(e.level3));
    // The amplitude goes in by plain stream insertion: "%g", not two decimals.
    s << u" zv:amp=\"" << e.amp << u'"';
    return s << u"/>";
}

// type, sync and mode are used directly as indices into the name tables, so they must lie within
// them.
Stream& writeLfo(Stream& s, int number, const LfoParams& l) {
    s << u"<zv:lfo" << number;
    attr(s, u"zv:rate", rateText(l.rate, l.mode));
    attr(s, u"zv:type", Doc::lfoTypeNames[l.type]);
    attr(s, u"zv:sync", Doc::syncTypeNames[l.sync]);
    attr(s, u"zv:mode", Doc::lfoModeNames[l.mode]);
    attr(s, u"zv:fadein", timeText(l.fadeIn));
    attr(s, u"zv:pos", numberText(l.pos));
    attr(s, u"zv:amp", numberText(l.amp));
    return s << u"/>";
}

Stream& writeSeq(Stream& s, int number, const SequencerParams& q) {
    s << u"<zv:seq" << number;
    attr(s, u"zv:rate", rateText(q.rate, q.mode));
    attr(s, u"zv:sync", Doc::syncTypeNames[q.sync]);
    attr(s, u"zv:mode", Doc::lfoModeNames[q.mode]);
    attr(s, u"zv:fadein", timeText(q.fadeIn));
    attr(s, u"zv:pos", numberText(q.pos));
    attr(s, u"zv:amp", numberText(q.amp));
    attr(s, u"zv:length", wholeText((long long)q.values.size()));
    s << u" zv:smooth=\"" << q.smooth << u'"';
    // The blank inside the closing text parts this attribute from zv:values, which is written
    // without one.
    s << u" zv:stepsync=\"" << q.stepSync << u"\" ";
    // An empty table gets no zv:values at all; zv:length="0" still records it.
    if (!q.values.empty()) {
        s << u"zv:values=\"";
        for (std::size_t i = 0; i < q.values.size(); ++i) {
            if (i) s << u',';
            // The cast makes the step a number to the stream rather than a character.
            s << int(q.values[i]);
        }
        s << u"\" ";
    }
    return s << u"/>";
}

Stream& writeFilter(Stream& s, const FilterParams& f) {
    s << u"<zv:filter";
    attr(s, u"zv:type", Doc::filterTypeNames[f.type]);
    attr(s, u"zv:freq", filterFreqText(f.freq));
    attr(s, u"zv:res", numberText(f.res));
    attr(s, u"zv:drive", numberText(f.drive));
    attr(s, u"zv:slope", Doc::filterSlopeNames[f.slope]);
    return s << u"/>";
}

namespace {
// The destination decides how an amount is worded, which is why the via amount is formatted with
// the destination too.
std::u16string amountText(std::uint8_t destination, float amount) {
    std::u16string out;
    Modulation::formatAmount(destination, out, amount);
    return out;
}
}  // namespace

Stream& writeModulationEntry(Stream& s, const ModulationSlot& m) {
    s << u"<zv:entry ";
    s << u"zv:source=\"" << Modulation::sourceName(m.source) << u"\" ";
    s << u"zv:destination=\"" << Modulation::destinationName(m.destination) << u"\" ";
    s << u"zv:amount=\"" << amountText(m.destination, m.amount) << u"\" ";
    // Source 0 means no via, and then its amount is not written either.
    if (m.via != 0) {
        s << u"zv:via=\"" << Modulation::sourceName(m.via) << u"\" ";
        s << u"zv:amount_via=\"" << amountText(m.destination, m.amountVia) << u"\" ";
    }
    // Written just for a slot that is off; a missing attribute stands for enabled.
    if (!m.enabled) s << u"zv:enabled=\"0\" ";
    s << u"zv:frozen=\"" << m.frozen << u"\"/>";
    return s;
}

Stream& writeParam(Stream& s, const MvPlug::VParamBase& p) {
    std::u16string value;
    p.toText(value);
    s << u"<zv:param zv:name=\"" << p.id() << u"\" zv:value=\"" << value << u'"';
    // The cast gives null for a parameter that cannot be automated, and index -1 marks one that
    // has no host slot.
    if (const auto* a = dynamic_cast<const MvPlug::AssignableAutomation*>(&p); a && a->hostIndex != -1)
        attr(s, u"zv:automation", automationText(a->hostIndex));
    return s << u"/>";
}

// Values at rest are left out: destination 0, level 0 and no pre-fader give a bare zv:send
// element.
Stream& writeSend(Stream& s, const SendParams& send) {
    s << u"<zv:send";
    if (send.dest != 0) attr(s, u"zv:dest", Doc::sendDestinationNames[send.dest]);
    if (send.level > 0) attr(s, u"zv:level", numberText(send.level));
    if (send.preFader) attr(s, u"zv:pre-fader", u"true");
    return s << u"/>";
}

}  // namespace ZV::BankWriter
