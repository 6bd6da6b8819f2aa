// zvtool render: imports an instrument or a sampler document into a fresh
// sampler and plays a MIDI file through the engine, in process, into a
// stereo WAV file written as the render goes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/wave/SampleBuffer.h"
#include "tools/vsthost/Cli.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/Render.h"
#include "tools/vsthost/WavWriter.h"
#include "tools/zvtool/Commands.h"
#include "tools/zvtool/Import.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/GroupParams.h"

namespace ZvTool {

namespace {

// Negative values mark what was not asked for: a tail of -1 lets the render run until silence, and
// the -1 fields of choice leave the pick to setUp.
struct Options {
    std::string import, midi, out, interpolation;
    PlayChoice choice;
    double rate = 44100, gainDb = 0, tail = -1;
    int block = 512;
    // The engine's random generator: fixed, so that a render is the same
    // every time (the plug-in in a host starts it from the clock).
    std::int32_t seed = 1;
};

// Reads one option a turn. next() steps i on to the value, so in the checks after the chain
// args[i] is the value, while a still names the option. A repeated option keeps its last value.
// Defaults are not checked, only what was typed.
void parse(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw vsthost::UsageError("missing value after " + a);
            return args[++i];
        };
        if (a == "--import")
            o.import = next();
        else if (a == "--midi")
            o.midi = next();
        else if (a == "-o")
            o.out = next();
        else if (a == "--bank")
            o.choice.bank = vsthost::integer(next(), a);
        else if (a == "--preset")
            o.choice.preset = vsthost::integer(next(), a);
        else if (a == "--program")
            o.choice.program = vsthost::integer(next(), a);
        else if (a == "--performance")
            o.choice.performance = vsthost::integer(next(), a);
        else if (a == "--rate")
            o.rate = vsthost::sampleRate(next(), a, 8000, 384000);
        else if (a == "--block")
            o.block = vsthost::integer(next(), a);
        else if (a == "--interpolation")
            o.interpolation = next();
        else if (a == "--gain")
            o.gainDb = vsthost::number(next(), a);
        else if (a == "--tail")
            o.tail = vsthost::number(next(), a);
        else if (a == "--seed")
            o.seed = vsthost::integer(next(), a);
        else if (a.size() > 1 && a[0] == '-')
            throw vsthost::UsageError("unknown option " + a);
        else
            throw vsthost::UsageError("unexpected argument " + a);
        // A negative number typed by the user must be refused here: stored as it is, --program -1
        // would look the same as no --program at all. A seed of 0 is refused too.
        const bool negative =
            (a == "--bank" && o.choice.bank < 0) || (a == "--preset" && o.choice.preset < 0) ||
            (a == "--program" && o.choice.program < 0) ||
            (a == "--performance" && o.choice.performance < 0) || (a == "--tail" && o.tail < 0) ||
            (a == "--seed" && o.seed < 1);
        // This has its own message because the limit is not obvious from the value: --tail 90000
        // is a good number but longer than a day.
        if (a == "--tail" && o.tail > vsthost::kMaxRenderSeconds)
            throw vsthost::UsageError("bad value for --tail: " + args[i] + " (at most 86400, a day)");
        if (negative || (a == "--block" && (o.block < 1 || o.block > 8192)) ||
            (a == "--gain" && std::fabs(o.gainDb) > 100))
            throw vsthost::UsageError("bad value for " + a + ": " + args[i]);
    }
    if (o.import.empty()) throw vsthost::UsageError("render needs --import FILE");
    if (o.midi.empty()) throw vsthost::UsageError("render needs --midi M.mid");
    if (o.out.empty()) throw vsthost::UsageError("render needs -o OUT.wav");
    // Each comparison adds 0 or 1, so --program 0 --performance 0 gives 2 and is refused. --bank
    // is not counted and may stand beside --preset.
    const int chosen = (o.choice.program >= 0) + (o.choice.preset >= 0) + (o.choice.performance >= 0);
    if (chosen > 1) throw vsthost::UsageError("--performance, --preset and --program exclude each other");
}

}  // namespace

int render(const std::vector<std::string>& args) {
    vsthost::toolName() = "zvtool render";
    Options o;
    try {
        parse(args, o);
    } catch (const vsthost::UsageError& e) {
        return usageError(e.what());
    }
    try {
        // Comes before the import and the render, so that a bad output folder is reported without
        // waiting for either.
        checkOutputFolder(o.out);
        // Declared before z, so that an exception also destroys the sampler before the imported
        // bank, the same order as the resets at the end.
        auto in = std::make_unique<Imported>();
        importInto(*in, inputFile(o.import));
        const vsthost::MidiFile midi = vsthost::readMidiFile(o.midi);
        // The length of the MIDI file sets how many frames are rendered whatever --tail says, so
        // the limit on --tail alone would not bound the render.
        if (midi.lengthSeconds > vsthost::kMaxRenderSeconds)
            throw std::runtime_error("Could not load MIDI file " + o.midi +
                                     ": its last event is more than a day in, longer than the longest render");

        // The sampler is given up through release() on its plug-in base; the default deleter of
        // unique_ptr would call delete instead.
        std::unique_ptr<ZV::Zelvic, void (*)(ZV::Zelvic*)> z(
            new ZV::Zelvic, [](ZV::Zelvic* p) { static_cast<MvPlug::AudioPlugin*>(p)->release(); });
        z->setSampleRate(o.rate);
        z->setBlockSize(o.block);
        // No editor reads the panes' records here.
        z->keepDisplayRecords(false);
        setUp(*z, *in, o.choice);
        // Set after setUp, so that nothing setUp does to the generator's state carries over into
        // the render.
        z->randomState() = o.seed;
        // The override lasts one block (the plug-in clears it): it is set before each.
        std::int8_t forced = 0;
        // The position of the name in the table is the value stored, and the name must match
        // exactly. Position 0 acts like no option, as the loop stores only a non-zero value. An
        // unknown name is found after parsing, so it ends in status 1 and not as a usage error.
        if (!o.interpolation.empty()) {
            const auto& names = ZV::interpolationNames;
            const auto it = std::find(names.begin(), names.end(), MvLib::fromUtf8(o.interpolation));
            if (it == names.end()) throw std::runtime_error("Unknown interpolation " + o.interpolation);
            forced = std::int8_t(it - names.begin());
        }
        z->resume();

        vsthost::WavWriter out(o.out, 2, o.rate);
        // Decibels to a factor: 0 gives 1, and -6 gives 10^-0.3, about 0.501.
        const float gain = float(std::pow(10.0, o.gainDb / 20.0));
        // Frames up to the last MIDI event: 7 s at 44100 Hz is 308700. With --tail 0.2 the fixed
        // total is 8820 more, 317520.
        const auto material = std::uint64_t(std::llround(midi.lengthSeconds * o.rate));
        const std::uint64_t fixedTotal =
            o.tail >= 0 ? material + std::uint64_t(std::llround(o.tail * o.rate)) : 0;
        // process gets sixteen output channels to fill, but the writer and the silence test take
        // only the first two. Each buffer holds one full block, the most a turn renders.
        std::vector<std::vector<float>> bufs(16, std::vector<float>(std::size_t(o.block)));
        float* outs[16];
        for (int c = 0; c < 16; ++c) outs[c] = bufs[std::size_t(c)].data();
        vsthost::TailClock tail(o.rate);
        vsthost::Progress progress(double(o.tail >= 0 ? fixedTotal : material) / o.rate);
        std::size_t next = 0;
        std::vector<MvPlug::MidiEvent> events;
        for (std::uint64_t pos = 0;;) {
            // With --tail the limit is fixed and the last block may be short: 1000 frames in
            // blocks of 512 are 512 and 488. Without it the limit stays at least a block ahead of
            // pos, so each block is full and only the silence test ends the loop.
            const std::uint64_t limit =
                o.tail >= 0 ? fixedTotal : std::max(material, pos + std::uint64_t(o.block));
            if (pos >= limit) break;
            const std::uint64_t end = std::min<std::uint64_t>(pos + std::uint64_t(o.block), limit);
            events.clear();
            while (next < midi.events.size()) {
                const auto& e = midi.events[next];
                // Events fall on the nearest frame. One due at or after the end of this block
                // stays for a later turn, with next still pointing at it.
                const auto at = std::uint64_t(std::llround(e.seconds * o.rate));
                if (at >= end) break;
                // The offset counts from the start of the block: frame 600 in the block from 512
                // gets 88. The test keeps the unsigned difference from wrapping if an event is due
                // before pos.
                events.push_back(MvPlug::MidiEvent::make(e.bytes[0], e.bytes[1], e.bytes[2],
                                                         std::int32_t(at > pos ? at - pos : 0)));
                ++next;
            }
            const int n = int(end - pos);
            // The MIDI file's tempo map is the song's: tempo-synced effects follow it.
            auto& transport = z->transport();
            // Taken at the first frame of the block, so a tempo change inside a block reaches the
            // transport with the next one. A smaller --block follows the tempo map more closely.
            transport.tempo = midi.tempoAt(double(pos) / o.rate);
            transport.ppqPosition = midi.quartersAt(double(pos) / o.rate);
            transport.samplePosition = double(pos);
            transport.playing = true;
            if (forced) z->interpolationOverride.store(forced, std::memory_order_relaxed);
            // Events go in before the block they belong to is processed, as their offsets count
            // from its first frame.
            if (!events.empty()) z->processEvents(events.data(), unsigned(events.size()));
            z->process(nullptr, outs, n);
            out.write(outs, n, gain);
            // The start is kept because pos moves on before the silence test. Only blocks that
            // begin at or after the last event count, so a long rest in the middle of the song
            // does not end the render.
            const std::uint64_t start = pos;
            pos = end;
            progress.update(double(pos) / o.rate);
            // After the last event, the tail runs until the output is silent.
            if (o.tail < 0 && start >= material && tail.over(outs, 2, n)) break;
        }
        progress.done();
        out.close();
        // Only a warning; the status stays 0. A peak of 2.00 is +6.0 dBFS, and after --gain 24 the
        // advice is --gain 18.0.
        if (out.peak() > 1.0f)
            std::fprintf(stderr,
                         "zvtool render: warning: the output peaks at %.2f (%+.1f dBFS), above full scale; "
                         "--gain %.1f would bring it to 0 dBFS\n",
                         double(out.peak()), 20 * std::log10(double(out.peak())),
                         o.gainDb - 20 * std::log10(double(out.peak())));
        // The sound set's pages go back in a few calls rather than one a wave.
        const MvPlug::SampleBuffer::ReleaseBatch pages;
        // Both are reset by hand while pages is alive. Left to the end of the scope, pages would
        // be destroyed first, being declared last.
        z.reset();
        in.reset();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool render: %s\n", errorText(e).c_str());
        return 1;
    }
}

}  // namespace ZvTool
