// render-diff SOUNDFONT MIDI [RATE]: plays a General MIDI file through the
// sampler twice, with the voices' modulation at control rate and with the
// exact per-sample form, and prints the level of the difference against the
// level of the signal (RMS over the whole render, both channels, in dB).
// To find what differs: --channel N plays only channel N's events (0-15),
// --without KIND drops one kind of channel message (bend, pressure,
// controllers), --per-channel prints each channel's figure alone, and
// --dump PREFIX writes both renders as raw stereo floats.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/zvtool/Import.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/GroupParams.h"

namespace {

// Plays the events into a new sampler, so nothing carries over from one render to the next, and
// returns interleaved left and right samples. The events must be in time order, because the loop
// walks them once with a single index.
std::vector<float> render(ZvTool::Imported& in, const vsthost::MidiFile& midi, double rate, bool exact) {
    auto& programs = in.bank.programs();
    auto programOf = [&](int bank, int preset) -> ZV::Program* {
        // The key holds the bank above the low eight bits: bank 8, preset 24 is 2072. If that is
        // missing, the same preset in bank 0 (key 24) stands in. Drum bank 128 has no such
        // fallback, and a null result leaves the slot's program as it was.
        auto it = in.presetIndex.find(bank << 8 | (preset & 0xFF));
        if (it == in.presetIndex.end() && bank != 128) it = in.presetIndex.find(preset & 0xFF);
        return it == in.presetIndex.end() ? nullptr : programs[it->second].get();
    };
    std::unique_ptr<ZV::Zelvic, void (*)(ZV::Zelvic*)> z(
        new ZV::Zelvic, [](ZV::Zelvic* p) { static_cast<MvPlug::AudioPlugin*>(p)->release(); });
    const int block = 256;
    z->setSampleRate(rate);
    z->setBlockSize(block);
    // The one setting that differs between the two renders of a comparison.
    z->exactModulation = exact;
    auto perf = MvLib::makeRef<ZV::Performance>(u"Render");
    std::vector<ZV::ProgramSlot*> slots(16);
    {
        ZV::Zelvic::Lock lock(*z);
        z->setBank(in.bank, false);
        // Program changes are not sent to the sampler as events; the loop below switches the slots
        // itself.
        z->programChangeMode = ZV::ProgChangeMode::Off;
        z->interpolationOverride = 2;  // Hermite
        for (int c = 0; c < 16; ++c) {
            // Each channel starts on the bank's first program, except index 9, which takes the
            // drum preset 0 where there is one.
            ZV::Program* p = programs.front().get();
            if (c == 9 && programOf(128, 0)) p = programOf(128, 0);
            auto slot = MvLib::makeRef<ZV::ProgramSlot>(std::uint8_t(c), p, std::uint8_t(0));
            // A plain pointer, used for the whole render: it relies on the performance keeping its
            // slots alive.
            slots[std::size_t(c)] = slot.get();
            perf->addSlot(slot.get());
        }
        z->addPerformance(perf.get());
        z->setCurrentPerformance(perf.get());
    }
    z->resume();
    // Two seconds past the end let the last notes die away. A 60 s file at 48000 Hz gives
    // 2,976,000 frames.
    const auto total = std::uint64_t((midi.lengthSeconds + 2.0) * rate);
    std::vector<float> out;
    out.reserve(total * 2);
    std::vector<std::vector<float>> bufs(16, std::vector<float>(block));
    float* outs[16];
    for (int c = 0; c < 16; ++c) outs[c] = bufs[std::size_t(c)].data();
    int bankSelect[16] = {};
    std::size_t next = 0;
    std::vector<MvPlug::MidiEvent> events;
    for (std::uint64_t pos = 0; pos < total;) {
        std::uint64_t end = std::min<std::uint64_t>(pos + block, total);
        events.clear();
        // Collects the events before the block's end. One at or after it leaves the index where it
        // is, so the next block picks it up.
        while (next < midi.events.size()) {
            const auto& e = midi.events[next];
            const auto at = std::uint64_t(e.seconds * rate + 0.5);
            if (at >= end) break;
            const std::uint8_t kind = e.bytes[0] & 0xF0, ch = e.bytes[0] & 15;
            if (kind == 0xC0) {
                // A program change inside the block ends the block at its frame without being
                // consumed. With pos 256 and a change at 300, 44 frames are rendered first; the
                // next pass finds the change at its start, applies it and goes on from there.
                // Without the cut, the new program would reach notes that come before the change.
                if (at > pos) {
                    end = at;
                    break;
                }
                if (ZV::Program* p = programOf(ch == 9 ? 128 : bankSelect[ch], e.bytes[1])) {
                    ZV::Zelvic::Lock lock(*z);
                    z->setSlotProgram(*slots[ch], p);
                }
            } else {
                // Remembered here for the next program change, and still passed on to the sampler
                // like any other controller.
                if (kind == 0xB0 && e.bytes[1] == 0) bankSelect[ch] = e.bytes[2];
                events.push_back(
                    MvPlug::MidiEvent::make(e.bytes[0], e.bytes[1], e.bytes[2], std::int32_t(at - pos)));
            }
            ++next;
        }
        const int n = int(end - pos);
        if (n == 0) continue;
        if (!events.empty()) z->processEvents(events.data(), unsigned(events.size()));
        z->process(nullptr, outs, n);
        // Only the first two of the sixteen outputs enter the comparison.
        for (int i = 0; i < n; ++i) {
            out.push_back(bufs[0][std::size_t(i)]);
            out.push_back(bufs[1][std::size_t(i)]);
        }
        pos = end;
    }
    return out;
}

// The file's events on one channel (or all), less one kind of message.
vsthost::MidiFile filtered(const vsthost::MidiFile& midi, int channel, int without) {
    // Copied whole and then emptied of events, to keep the file's length: one channel alone
    // renders as many frames as all of them.
    vsthost::MidiFile out = midi;
    out.events.clear();
    for (const auto& e : midi.events) {
        const int kind = e.bytes[0] & 0xF0;
        if (kind < 0x80 || kind > 0xE0) {
            out.events.push_back(e);
            continue;
        }
        if (channel >= 0 && (e.bytes[0] & 15) != channel) continue;
        // A value of 0 matches no kind that gets this far. Dropping controllers (0xB0) also drops
        // bank select, so melodic program changes then all look in bank 0. Pressure means 0xD0
        // only; key pressure, 0xA0, stays.
        if (kind == without) continue;
        out.events.push_back(e);
    }
    return out;
}

// Where set, both renders are written there as raw interleaved floats.
const char* g_dump = nullptr;

// The exact render is the reference for both figures. A difference with a ten-thousandth of the
// signal's energy gives -40 dB.
double diffDb(ZvTool::Imported& in, const vsthost::MidiFile& midi, double rate, double* level = nullptr) {
    const std::vector<float> a = render(in, midi, rate, false), b = render(in, midi, rate, true);
    if (g_dump) {
        for (const auto& [suffix, v] : {std::pair{".control.f32", &a}, std::pair{".exact.f32", &b}}) {
            std::FILE* f = std::fopen((std::string(g_dump) + suffix).c_str(), "wb");
            if (f) {
                std::fwrite(v->data(), sizeof(float), v->size(), f);
                std::fclose(f);
            }
        }
    }
    double signal = 0, diff = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        signal += double(b[i]) * b[i];
        diff += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    // Mean square over all samples of both channels: a constant 0.5 would read about -6 dB.
    if (level) *level = 10 * std::log10((signal + 1e-300) / double(std::max<std::size_t>(b.size(), 1)));
    // The tiny term keeps the logarithm and the division defined. Identical renders give a hugely
    // negative figure, and two silent ones give 0 dB.
    return 10 * std::log10((diff + 1e-300) / (signal + 1e-300));
}

}  // namespace

// Returns 2 for wrong usage, 1 when an exception ends the run and 0 otherwise. Options may stand
// before, between or after the file names.
int main(int argc, char** argv) {
    std::vector<std::string> args;
    int channel = -1, without = 0;
    bool perChannel = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--channel" && i + 1 < argc) {
            channel = std::atoi(argv[++i]);
        } else if (a == "--without" && i + 1 < argc) {
            const std::string k = argv[++i];
            without = k == "bend" ? 0xE0 : k == "pressure" ? 0xD0 : k == "controllers" ? 0xB0 : -1;
            if (without < 0) {
                std::fprintf(stderr, "render-diff: --without takes bend, pressure or controllers\n");
                return 2;
            }
        } else if (a == "--dump" && i + 1 < argc) {
            g_dump = argv[++i];
        } else if (a == "--per-channel") {
            perChannel = true;
        } else {
            args.push_back(a);
        }
    }
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: render-diff [--channel N] [--without bend|pressure|controllers] [--per-channel] "
                     "SOUNDFONT MIDI [RATE]\n");
        return 2;
    }
    try {
        // The data folder is redirected before the import and before any sampler exists.
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "zv-render-diff";
        std::filesystem::create_directories(home);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ZvTool::Imported in;
        ZvTool::importInto(in, MvLib::fromUtf8(args[0]));
        const vsthost::MidiFile midi = vsthost::readMidiFile(args[1]);
        const double rate = args.size() > 2 ? std::atof(args[2].c_str()) : 48000.0;
        if (perChannel) {
            // Each channel with notes is rendered twice by itself; --channel has no effect in this
            // mode, while --without still applies.
            for (int c = 0; c < 16; ++c) {
                const vsthost::MidiFile one = filtered(midi, c, without);
                std::size_t notes = 0, bends = 0;
                for (const auto& e : one.events) {
                    if ((e.bytes[0] & 0xF0) == 0x90 && (e.bytes[0] & 15) == c) ++notes;
                    if ((e.bytes[0] & 0xF0) == 0xE0 && (e.bytes[0] & 15) == c) ++bends;
                }
                if (!notes) continue;
                double level = 0;
                const double d = diffDb(in, one, rate, &level);
                std::printf("channel %2d: %.1f dB (level %.1f dB, %zu notes, %zu bends)\n", c, d, level,
                            notes, bends);
            }
            return 0;
        }
        std::printf("%.1f dB\n", diffDb(in, filtered(midi, channel, without), rate));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render-diff: %s\n", e.what());
        return 1;
    }
}
