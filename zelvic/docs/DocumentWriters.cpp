#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>

#include "mvlib/File.h"
#include "mvlib/FileWriter.h"
#include "mvlib/MappedFile.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/params/Param.h"
#include "mvplug/wave/Wave.h"
#include "sys/os/FileReplacement.h"
#include "zelvic/docs/BankWriter.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace ZV::BankWriter {

namespace {

bool isReal(const MvPlug::Wave& w) {
    return &w != &MvPlug::Wave::none();
}

template <typename T>
long long positionIn(const std::vector<MvLib::SharedRef<T>>& list, const T* item) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item) return (long long)i;
    return -1;
}

void attrLine(Stream& s, std::u16string_view indent, std::u16string_view name, std::u16string_view value) {
    s << indent << name << u"=\"" << value << u"\"\n";
}

void attr(Stream& s, std::u16string_view name, std::u16string_view value) {
    s << u' ' << name << u"=\"" << value << u'"';
}

void escapedAttr(Stream& s, std::u16string_view name, std::u16string_view value) {
    s << u' ' << name << u"=\"";
    writeEscaped(s, value);
    s << u'"';
}

// The reference of a wave: its saved file's name, or its place in the bank.
std::u16string waveRef(SaveContext& job, MvPlug::Wave& wave, bool save) {
    if (save) return saveWave(job, wave);
    return wholeText(positionIn(job.bank().waves(), &wave));
}

std::u16string matrixRef(SaveContext& job, WaveMatrix& m, bool save) {
    if (save) return saveWaveMatrixDocument(job, m);
    return wholeText(positionIn(job.bank().waveMatrices(), &m));
}

std::u16string programRef(SaveContext& job, Program& p, bool save) {
    if (save) return saveProgramDocument(job, p);
    return wholeText(positionIn(job.bank().programs(), &p));
}

std::u16string performanceRef(SaveContext& job, Performance& p, bool save) {
    if (save) return savePerformanceDocument(job, p);
    return wholeText(positionIn(job.bank().performances(), &p));
}

void endDocument(SaveContext& job, Stream& s, std::u16string_view kind) {
    s << u"</zv:" << kind << u">\n";
    job.filter().finished();
}

}  // namespace

// ---- bank ----

void writeBank(SaveContext& job, Stream& s, Bank& bank, bool save) {
    job.filter().progress(job.target());
    writeHeader(s, u"bank");
    { RootAttributes root(s); }
    for (const ExternalController& x : bank.externalControllers) {
        s << u"\t<!-- "
          << Modulation::sourceDisplayName(std::uint16_t(Modulation::SrcMidiCC + (x.ctrl & 127))) << u"-->\n";
        s << u"\t<zv:xctrl zv:ctrl=\"" << int(x.ctrl) << u"\" zv:offset=\"" << int(x.offset) << u"\"/>\n";
    }
    s << u"\t<zv:midi zv:program-change-mode=\""
      << Doc::programChangeModeNames[std::size_t(bank.programChangeMode)] << u"\" zv:use-bank-select=\""
      << bank.useBankSelect << u"\"/>\n";
    for (std::size_t i = 0; i < bank.automationOffsets.size(); ++i) {
        const float offset = bank.automationOffsets[i];
        if (offset == 0.0f) continue;  // a NaN offset is written
        s << u"\t<zv:automation zv:param=\"" << automationText(std::int32_t(i)) << u"\" zv:offset=\""
          << offset << u"\"/>\n";
    }
    for (std::size_t i = 0; i < bank.outputs.buses.size(); ++i) {
        const OutputBus& o = bank.outputs[i];
        s << u"\t<zv:output zv:name=\"" << Doc::groupOutputNames[i] << u"\" zv:enabled=\"" << o.enabled
          << u'"';
        if (o.channels == 2 && o.first >= 8) s << u" zv:stereo=\"true\"";
        s << u"/>\n";
    }
    auto refLine = [&](std::u16string_view element, const std::u16string& ref, bool active) {
        s << u"\t<" << element << u" zv:path=\"";
        if (save)
            writeEscaped(s, ref);
        else
            s << ref;
        s << u'"';
        if (active) s << u" zv:active=\"true\"";
        s << u"/>\n";
    };
    for (auto& w : std::vector(bank.waves())) refLine(u"zv:wave", waveRef(job, *w, save), false);
    for (auto& m : std::vector(bank.waveMatrices()))
        refLine(u"zv:wavematrix", matrixRef(job, *m, save), false);
    for (auto& p : std::vector(bank.programs())) refLine(u"zv:program", programRef(job, *p, save), false);
    for (auto& p : std::vector(bank.performances()))
        refLine(u"zv:performance", performanceRef(job, *p, save), p.get() == bank.currentPerformance);
    endDocument(job, s, u"bank");
}

// ---- program ----

namespace {

bool emptySlot(const ModulationSlot& m) {
    return m.source == 0 && m.via == 0 && m.destination == 0 && m.amount == 0 && m.amountVia == 0 &&
           !m.frozen;
}

void writeSwitcher(Stream& s, const Switcher& w) {
    s << u"\t\t<zv:switcher";
    if (w.source != 0) attr(s, u"zv:source", Modulation::sourceName(w.source));
    if (w.rangeLo != 0) attr(s, u"zv:range-lo", wholeText(w.rangeLo));
    if (w.rangeHi != 0) attr(s, u"zv:range-hi", wholeText(w.rangeHi));
    if (w.randLo != 0) attr(s, u"zv:rand-lo", numberText(w.randLo));
    if (w.randHi != 0) attr(s, u"zv:rand-hi", numberText(w.randHi));
    if (w.bpmLo != 0) attr(s, u"zv:bpm-lo", numberText(w.bpmLo));
    if (w.bpmHi != 0) attr(s, u"zv:bpm-hi", numberText(w.bpmHi));
    if (w.seqLength != 0) attr(s, u"zv:seq-length", wholeText(w.seqLength));
    if (w.seqPos != 0) attr(s, u"zv:seq-pos", wholeText(w.seqPos));
    auto keyAttr = [&](std::u16string_view name, std::int8_t k) {
        if (std::uint8_t(k) != 255) attr(s, name, noteText(std::uint8_t(k)));
    };
    keyAttr(u"zv:key-lo", w.keyLo);
    keyAttr(u"zv:key-hi", w.keyHi);
    keyAttr(u"zv:key-last", w.keyLast);
    keyAttr(u"zv:key-prev", w.keyPrev);
    keyAttr(u"zv:key-up", w.keyUp);
    keyAttr(u"zv:key-down", w.keyDown);
    if (w.roundRobinSource != RoundRobinSource::Default)
        attr(s, u"zv:round-robin-source", Doc::roundRobinSourceNames[std::size_t(w.roundRobinSource)]);
    if (!w.enabled) attr(s, u"zv:enabled", u"false");
    s << u"/>\n";
}

void writeGroup(Stream& s, const Group& g, const std::map<const void*, int>& waveIds,
                const std::map<const void*, int>& matrixIds) {
    s << u"\t<zv:group zv:name=\"";
    writeEscaped(s, g.name);
    s << u"\"\n";
    const std::u16string_view in = u"\t\t";
    if (g.muteValue() != 0) attrLine(s, in, u"zv:mute", wholeText(g.muteValue()));
    if (g.isSolo()) attrLine(s, in, u"zv:solo", u"1");
    attrLine(s, in, u"zv:coarse", wholeText(g.coarse));
    attrLine(s, in, u"zv:fine", wholeText(g.fine));
    attrLine(s, in, u"zv:tuning", Doc::tuningNames[std::size_t(g.tuning)]);
    attrLine(s, in, u"zv:glide", timeText(g.glide));
    attrLine(s, in, u"zv:velocity", numberText(g.velocity));
    attrLine(s, in, u"zv:velocityOffset", wholeText(g.velocityOffset));
    attrLine(s, in, u"zv:pan", numberText(g.pan));
    attrLine(s, in, u"zv:amp", numberText(g.amp));
    attrLine(s, in, u"zv:playmode", Doc::playModeNames[std::size_t(g.playMode)]);
    attrLine(s, in, u"zv:polymode", Doc::polyModeNames[std::size_t(g.polyMode)]);
    attrLine(s, in, u"zv:noteprio", Doc::notePriorityNames[g.notePriority]);
    attrLine(s, in, u"zv:output", Doc::groupOutputNames[g.output]);
    attrLine(s, in, u"zv:start", timeText(g.start));
    attrLine(s, in, u"zv:chokeGroup", wholeText(g.chokeGroup));
    if (g.delay != 0.0f) attrLine(s, in, u"zv:delay", timeText(g.delay));
    if (g.interpolation != 0)
        attrLine(s, in, u"zv:interpolation", Doc::interpolationNames[std::uint8_t(g.interpolation)]);
    if (g.velocityCurve != 0) attrLine(s, in, u"zv:velocitycurve", Doc::velocityCurveNames[g.velocityCurve]);
    s << in << u">\n";

    s << in << u"<zv:range ";
    writeRange(s, g.range) << u"/>\n";
    if (!(g.fade == g.range)) {
        s << in << u"<zv:fade ";
        writeRange(s, g.fade) << u"/>\n";
    }
    writeAeg(s << in, g.aeg) << u'\n';
    writeEnv(s << in, 1, g.env1) << u'\n';
    writeEnv(s << in, 2, g.env2) << u'\n';
    writeLfo(s << in, 1, g.lfo1) << u'\n';
    writeLfo(s << in, 2, g.lfo2) << u'\n';
    writeSeq(s << in, 1, g.seq1) << u'\n';
    writeSeq(s << in, 2, g.seq2) << u'\n';
    writeSeq(s << in, 3, g.seq3) << u'\n';
    writeFilter(s << in, g.filter) << u'\n';
    if (const FX::Insert* insert = g.insert()) {
        s << in << u"<zv:insert zv:type=\"" << Doc::insertKindNames[std::size_t(insert->type)] << u"\">\n";
        for (int k = 0; k < insert->paramCount; ++k) writeParam(s << u"\t\t\t", insert->param(k)) << u'\n';
        s << in << u"</zv:insert>\n";
    }
    for (const SendParams& send : g.sends) writeSend(s << in, send) << u'\n';
    s << in << u"<zv:modulation>\n";
    std::size_t used = 0;
    for (std::size_t i = 0; i < g.modulation.size(); ++i)
        if (!emptySlot(g.modulation[i])) used = i + 1;
    for (std::size_t i = 0; i < used; ++i) writeModulationEntry(s << u"\t\t\t", g.modulation[i]) << u'\n';
    s << in << u"</zv:modulation>\n";
    for (const Split& sp : g.splits()) {
        s << in << u"<zv:split ";
        if (sp.kind() == Split::KindWave && isReal(sp.wave()))
            s << u"zv:wave=\"" << waveIds.at(&sp.wave()) << u"\" ";
        if (sp.kind() == Split::KindMatrix && sp.waveMatrix().isNotNone())
            s << u"zv:matrix=\"" << matrixIds.at(&sp.waveMatrix()) << u"\" ";
        if (sp.hasOwnRoot()) {
            s << u"zv:root=\"" << (sp.ownRoot == 255 ? std::u16string(u"no") : noteText(sp.ownRoot))
              << u"\" ";
            s << u"zv:fine=\"" << int(sp.ownFine) << u"\" ";
        }
        s << u"zv:key=\"" << noteText(sp.key) << u"\" zv:loop=\"" << int(sp.sustainLoop)
          << u"\" zv:release=\"" << int(sp.releaseLoop) << u"\"/>\n";
    }
    if (const Switcher* w = g.switcher()) writeSwitcher(s, *w);
    s << u"\t</zv:group>\n";
}

void writeWaveDeclaration(Stream& s, int id, const std::u16string& ref, const MvPlug::Wave& w) {
    s << u"\t<zv:wave zv:id=\"" << id << u"\" zv:path=\"";
    writeEscaped(s, ref);
    s << u'"';
    if (w.start != 0) attr(s, u"zv:start", wholeText(w.start));
    if (w.end != w.frames()) attr(s, u"zv:end", wholeText(w.end));
    attr(s, u"zv:root", w.rootKey == 255 ? std::u16string(u"no") : noteText(w.rootKey));
    attr(s, u"zv:fine", wholeText(w.fineTune));
    if (w.tempo != 0.0f) attr(s, u"zv:tempo", tempoText(w.tempo));
    s << u">\n";
    for (const MvPlug::Loop& l : w.loops) {
        s << u"\t\t<zv:loop";
        escapedAttr(s, u"zv:name", MvLib::fromUtf8(l.nameView()));
        attr(s, u"zv:start", wholeText(l.start));
        attr(s, u"zv:end", wholeText(l.end));
        attr(s, u"zv:mode", Doc::loopModeNames[std::size_t(l.mode)]);
        s << u"/>\n";
    }
    s << u"\t</zv:wave>\n";
}

}  // namespace

void writeProgram(SaveContext& job, Stream& s, Program& p, bool save) {
    job.filter().progress(job.target());
    writeHeader(s, u"program");
    {
        RootAttributes root(s);
        root.writeInterpolation(p.interpolation);
        root.writeName(p.name);
        root.writeIcon(&job, p.icon.get(), save);
        root.writeMidiProgram(p.midiProgram);
    }
    std::map<const void*, int> waveIds, matrixIds;
    for (const auto& g : std::vector(p.groups())) {
        for (const Split& sp : std::vector(g->splits())) {
            if (sp.kind() == Split::KindWave && isReal(sp.wave()) && !waveIds.count(&sp.wave())) {
                const int id = int(waveIds.size()) + 1;
                waveIds[&sp.wave()] = id;
                writeWaveDeclaration(s, id, waveRef(job, sp.wave(), save), sp.wave());
            }
            if (sp.kind() == Split::KindMatrix && sp.waveMatrix().isNotNone() &&
                !matrixIds.count(&sp.waveMatrix())) {
                const int id = int(matrixIds.size()) + 1;
                matrixIds[&sp.waveMatrix()] = id;
                s << u"\t<zv:wavematrix zv:id=\"" << id << u"\" zv:path=\"";
                writeEscaped(s, matrixRef(job, sp.waveMatrix(), save));
                s << u"\"/>\n";
            }
        }
    }
    s << u"\t<zv:range ";
    writeRange(s, p.range) << u"/>\n";
    for (const auto& g : p.groups()) writeGroup(s, *g, waveIds, matrixIds);
    endDocument(job, s, u"program");
}

// ---- performance ----

namespace {

void writeSlotValue(Stream& s, std::u16string_view element, const std::u16string& value,
                    std::int32_t automation) {
    s << u"\t\t<" << element << u" zv:value=\"" << value << u'"';
    if (automation != -1) attr(s, u"zv:automation", automationText(automation));
    s << u"/>\n";
}

}  // namespace

void writePerformance(SaveContext& job, Stream& s, Performance& perf, bool save) {
    job.filter().progress(job.target());
    writeHeader(s, u"performance");
    {
        RootAttributes root(s);
        root.writeName(perf.name);
    }
    for (const auto& slotRef : std::vector(perf.slots())) {
        const ProgramSlot& slot = *slotRef;
        Program& program = slot.program() ? *slot.program() : Program::none();
        const std::u16string ref = programRef(job, program, save);
        s << u"\t<zv:slot";
        escapedAttr(s, u"zv:name", slot.name);
        attr(s, u"zv:channel", wholeText(slot.channel));
        if (save)
            escapedAttr(s, u"zv:program", ref);
        else
            attr(s, u"zv:program", ref);
        attr(s, u"zv:output", Doc::groupOutputNames[slot.output]);
        if (slot.muteValue() != 0) attr(s, u"zv:mute", wholeText(slot.muteValue()));
        if (slot.isSolo()) attr(s, u"zv:solo", u"1");
        if (slot.polyphony != 0) attr(s, u"zv:poly", wholeText(slot.polyphony));
        if (slot.velocityCurve != 0)
            attr(s, u"zv:velocitycurve", Doc::velocityCurveNames[slot.velocityCurve]);
        s << u">\n";
        writeSlotValue(s, u"zv:amp", numberText(slot.amp.value), slot.amp.automation);
        writeSlotValue(s, u"zv:pan", numberText(slot.pan.value), slot.pan.automation);
        if (slot.transpose.value != 0 || slot.transpose.automation != -1)
            writeSlotValue(s, u"zv:transpose", wholeText(slot.transpose.value), slot.transpose.automation);
        if (slot.detune.value != 0 || slot.detune.automation != -1)
            writeSlotValue(s, u"zv:detune", wholeText(slot.detune.value), slot.detune.automation);
        for (const SlotSend& send : slot.sends) {
            s << u"\t\t<zv:send";
            if (send.dest != 0) attr(s, u"zv:dest", Doc::sendDestinationNames[send.dest]);
            if (send.preFader) attr(s, u"zv:pre-fader", u"true");
            if (send.level.value > 0.0f || send.automation != -1) {
                s << u">\n\t\t\t<zv:level";
                if (send.level.value > 0.0f) attr(s, u"zv:value", numberText(send.level.value));
                if (send.automation != -1) attr(s, u"zv:automation", automationText(send.automation));
                s << u"/>\n\t\t</zv:send>\n";
            } else {
                s << u"/>\n";
            }
        }
        s << u"\t</zv:slot>\n";
    }
    for (std::size_t i = 0; i < perf.effects.size(); ++i) {
        FX::Effect* fx = perf.effects[i].get();
        if (!fx || fx->type == 0) continue;
        s << u"\t<zv:fx zv:bus=\"" << Doc::fxBusNames[i] << u"\" zv:type=\""
          << Doc::effectKindNames[std::size_t(fx->type)] << u"\" zv:output=\""
          << Doc::sendDestinationNames[fx->output] << u'"';
        if (fx->bypass) attr(s, u"zv:bypass", u"true");
        if (fx->mute) attr(s, u"zv:mute", u"true");
        s << u">\n";
        for (int k = 0; k < fx->paramCount; ++k) writeParam(s << u"\t\t", fx->param(k)) << u'\n';
        s << u"\t</zv:fx>\n";
    }
    endDocument(job, s, u"performance");
}

// ---- wave matrix ----

void writeAxis(Stream& s, std::u16string_view element, const MatrixAxis& axis) {
    s << u"\t<" << element << u" zv:source=\"" << Modulation::sourceName(axis.source) << u"\" zv:invert=\""
      << boolWord(axis.invert) << u'"';
    if (axis.roundRobinSource != 0)
        attr(s, u"zv:round-robin-source", Doc::roundRobinSourceNames[axis.roundRobinSource]);
    s << u"/>\n";
}

void writeWaveMatrix(SaveContext& job, Stream& s, WaveMatrix& m, bool save) {
    job.filter().progress(job.target());
    writeHeader(s, u"wavematrix");
    {
        RootAttributes root(s);
        root.writeName(m.name);
    }
    std::map<const void*, int> ids;
    for (const Cell& c : std::vector(m.cells())) {
        MvPlug::Wave& w = c.wave();
        if (!isReal(w) || ids.count(&w)) continue;
        const int id = int(ids.size()) + 1;
        ids[&w] = id;
        s << u"\t<zv:wave zv:id=\"" << id << u"\" zv:path=\"";
        writeEscaped(s, waveRef(job, w, save));
        s << u"\"/>\n";
    }
    writeAxis(s, u"zv:xaxis", m.xAxis);
    writeAxis(s, u"zv:yaxis", m.yAxis);
    const int columns = m.columns();
    for (int c = 1; c < columns; ++c)
        s << u"\t<zv:column zv:value=\"" << int(m.columnThreshold(c)) << u"\"/>\n";
    for (int r = 0; r < m.rows(); ++r) {
        s << u"\t<zv:row zv:value=\"" << int(m.rowThreshold(r)) << u"\">\n";
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = m.cell(c, r);
            s << u"\t\t<zv:cell zv:wave=\"";
            if (isReal(cell.wave()))
                s << ids.at(&cell.wave());
            else
                s << u"&lt;none&gt;";
            s << u"\" zv:loop=\"" << int(cell.sustainLoop) << u"\" zv:release=\"" << int(cell.releaseLoop)
              << u"\"/>\n";
        }
        s << u"\t</zv:row>\n";
    }
    endDocument(job, s, u"wavematrix");
}

// ---- savers ----

namespace {

[[noreturn]] void couldNotSave(const std::u16string& path) {
    std::throw_with_nested(std::runtime_error("Could not save " + MvLib::toUtf8(path)));
}

// Writes through a temporary file beside the target that replaces the target
// only when the whole document was written and closed; a failure leaves the
// previous file as it was.
template <typename Write>
void writeDocumentFile(const std::u16string& target, Write&& write) {
    try {
        const auto native = MvLib::FS::toNative(target);
        if (!native) couldNotSave(target);
        // A set's documents go into folders the save makes.
        if (const auto folder = MvLib::FS::parentOf(target); !folder.empty() && folder != target)
            MvLib::FS::createDirectories(folder);
        Sys::Os::FileReplacement file(*native);
        {
            MvLib::IO::ucofstream out;
            out.exceptions(std::ios_base::failbit | std::ios_base::badbit);
            out.open(MvLib::FS::fromNative(file.path()), std::ios_base::out | std::ios_base::trunc);
            out.nameInMessages(target);
            write(out);
            out.close();
        }
        file.commit();
    } catch (...) {
        couldNotSave(target);
    }
}

template <typename Item, typename Writer>
std::u16string saveDocument(SaveContext& parent, Item& item,
                            SaveContext (*childOf)(SaveContext&, const Item&), Writer writer) {
    SaveContext job = childOf(parent, item);
    if (job.wasSaved(&item)) return job.reference();
    try {
        if (!job.needsWrite(item) || !job.mayWrite(item)) return job.reference();
    } catch (...) {
        couldNotSave(job.target());
    }
    if (job.target() != item.path()) item.name = std::u16string(MvLib::FS::stemOf(job.target()));
    writeDocumentFile(job.target(), [&](Stream& s) { writer(job, s, item, true); });
    item.setPath(job.target());
    job.markSaved(&item);
    return job.reference();
}

bool isWavFile(const MvPlug::Wave& w) {
    const std::u16string_view name = MvLib::FS::fileNameOf(w.path());
    const std::size_t dot = name.rfind(u'.');
    if (dot == name.npos) return false;
    const std::u16string_view ext = name.substr(dot + 1);
    return ext.size() == 3 && (ext[0] | 32) == u'w' && (ext[1] | 32) == u'a' && (ext[2] | 32) == u'v';
}

std::u16string writeWave(SaveContext& job, MvPlug::Wave& wave) {
    if (!job.needsWrite(wave) || !job.mayWrite(wave)) return job.reference();
    job.filter().progress(job.target());
    wave.save(job.target());
    job.markSaved(&wave);
    job.filter().finished();
    return job.reference();
}

}  // namespace

void openDocument(SaveContext& job, Bank& bank) {
    job.mayWrite(bank);
    writeDocumentFile(job.target(), [&](Stream& s) { writeBank(job, s, bank, true); });
    bank.setPath(job.target());
}

namespace {
template <typename Item, typename Writer>
void openRoot(SaveContext& job, Item& item, Writer writer) {
    job.mayWrite(item);
    if (job.target() != item.path()) item.name = std::u16string(MvLib::FS::stemOf(job.target()));
    writeDocumentFile(job.target(), [&](Stream& s) { writer(job, s, item, true); });
    item.setPath(job.target());
    job.markSaved(&item);
}
}  // namespace

void openDocument(SaveContext& job, Program& program) {
    openRoot(job, program, &writeProgram);
}
void openDocument(SaveContext& job, Performance& performance) {
    openRoot(job, performance, &writePerformance);
}
void openDocument(SaveContext& job, WaveMatrix& matrix) {
    openRoot(job, matrix, &writeWaveMatrix);
}

std::u16string saveProgramDocument(SaveContext& job, Program& program) {
    if (!program.isNotNone()) return u"";
    return saveDocument<Program>(job, program, &SaveContext::forProgram, &writeProgram);
}

std::u16string savePerformanceDocument(SaveContext& job, Performance& performance) {
    if (!performance.isNotNone()) return u"";
    return saveDocument<Performance>(job, performance, &SaveContext::forPerformance, &writePerformance);
}

std::u16string saveWaveMatrixDocument(SaveContext& job, WaveMatrix& matrix) {
    if (!matrix.isNotNone()) return u"";
    return saveDocument<WaveMatrix>(job, matrix, &SaveContext::forWaveMatrix, &writeWaveMatrix);
}

std::u16string saveWave(SaveContext& parent, MvPlug::Wave& wave) {
    SaveContext job = SaveContext::forWave(parent, wave);
    if (job.wasSaved(&wave)) return job.reference();
    if (!job.needsWrite(wave)) return job.reference();
    // A wave from another format is written anew as a WAV file; its source stays.
    if (!isWavFile(wave) && job.target() == wave.path()) {
        SaveContext wav = SaveContext::forItem(parent, wave.name, u"", u".wav", job.sampleSubFolder());
        return writeWave(wav, wave);
    }
    return writeWave(job, wave);
}

std::u16string saveIcon(SaveContext& parent, Icon& icon) {
    SaveContext job = SaveContext::forIcon(parent, icon);
    if (job.wasSaved(&icon)) return job.reference();
    if (!job.needsWrite(icon) || !job.mayWrite(icon)) return job.reference();
    job.filter().progress(job.target());
    if (icon.heldPicture) {
        icon.heldPicture->keepAs(job.target());
        icon.heldPicture.reset();
    } else if (job.target() != icon.path()) {
        MvLib::FS::copyFile(icon.path(), job.target());
    }
    icon.setPath(job.target());
    job.markSaved(&icon);
    job.filter().finished();
    return job.reference();
}

}  // namespace ZV::BankWriter
