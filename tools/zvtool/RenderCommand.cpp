// zvtool render: imports an instrument into a fresh bank and plays a MIDI
// file through the sampler engine, in process, into a WAV file.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/wave/SampleBuffer.h"
#include "mvplug/wave/Wave.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/zvtool/Commands.h"
#include "tools/zvtool/Import.h"
#include "zelvic/docs/Akp.h"
#include "zelvic/docs/Exs.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/Sfz.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/GroupParams.h"

namespace ZvTool {

namespace {

struct Options {
    std::string import, midi, out, interpolation;
    int bank = -1, preset = -1, program = -1;
    double rate = 44100;
    int block = 512;
};

bool parse(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--import")
            o.import = next();
        else if (a == "--midi")
            o.midi = next();
        else if (a == "-o")
            o.out = next();
        else if (a == "--bank")
            o.bank = std::stoi(next());
        else if (a == "--preset")
            o.preset = std::stoi(next());
        else if (a == "--program")
            o.program = std::stoi(next());
        else if (a == "--rate")
            o.rate = std::stod(next());
        else if (a == "--block")
            o.block = std::stoi(next());
        else if (a == "--interpolation")
            o.interpolation = next();
        else
            return false;
    }
    return !o.import.empty() && !o.midi.empty() && !o.out.empty() && o.rate >= 8000 && o.rate <= 384000 &&
           o.block > 0 && o.block <= 8192;
}

}  // namespace

int render(const std::vector<std::string>& args) {
    Options o;
    try {
        if (!parse(args, o)) {
            std::fputs(
                "usage: zvtool render --import FILE [--bank B --preset P | --program N] --midi M.mid -o "
                "OUT.wav [--rate R] [--block N] [--interpolation NAME]\n",
                stderr);
            return 2;
        }
        Imported in;
        importInto(in, MvLib::FS::fromNative(o.import));
        const vsthost::MidiFile midi = vsthost::readMidiFile(o.midi);
        auto& programs = in.bank.programs();
        if (programs.empty()) throw std::runtime_error("The file holds no program");

        auto programOf = [&](int bank, int preset) -> ZV::Program* {
            if (in.soundFont) {
                auto it = in.presetIndex.find(bank << 8 | (preset & 0xFF));
                // Like a GM player: an unknown bank falls back to bank 0.
                if (it == in.presetIndex.end() && bank != 128) it = in.presetIndex.find(preset & 0xFF);
                return it == in.presetIndex.end() ? nullptr : programs[it->second].get();
            }
            return preset >= 0 && std::size_t(preset) < programs.size() ? programs[std::size_t(preset)].get()
                                                                        : nullptr;
        };
        ZV::Program* initial = programs.front().get();
        if (o.program >= 0) {
            if (std::size_t(o.program) >= programs.size()) throw std::runtime_error("No such program");
            initial = programs[std::size_t(o.program)].get();
        } else if (o.preset >= 0) {
            initial = programOf(std::max(o.bank, 0), o.preset);
            if (!initial) throw std::runtime_error("No such preset");
        }
        const bool fixed = o.program >= 0 || o.preset >= 0;

        std::unique_ptr<ZV::Zelvic, void (*)(ZV::Zelvic*)> z(
            new ZV::Zelvic, [](ZV::Zelvic* p) { static_cast<MvPlug::AudioPlugin*>(p)->release(); });
        z->setSampleRate(o.rate);
        z->setBlockSize(o.block);
        auto perf = MvLib::makeRef<ZV::Performance>(u"Render");
        std::vector<ZV::ProgramSlot*> slots(16);
        {
            ZV::Zelvic::Lock lock(*z);
            z->setBank(in.bank, false);
            z->programChangeMode = ZV::ProgChangeMode::Off;
            if (!o.interpolation.empty()) {
                const auto& names = ZV::interpolationNames;
                const auto it = std::find(names.begin(), names.end(), MvLib::fromUtf8(o.interpolation));
                if (it == names.end()) throw std::runtime_error("Unknown interpolation " + o.interpolation);
                z->interpolationOverride = std::int8_t(it - names.begin());
            }
            for (int c = 0; c < 16; ++c) {
                ZV::Program* p = initial;
                if (!fixed && in.soundFont && c == 9) p = programOf(128, 0) ? programOf(128, 0) : initial;
                auto slot = MvLib::makeRef<ZV::ProgramSlot>(std::uint8_t(c), p, std::uint8_t(0));
                slots[std::size_t(c)] = slot.get();
                perf->addSlot(slot.get());
            }
            z->addPerformance(perf.get());
            z->setCurrentPerformance(perf.get());
        }
        z->resume();

        const auto totalFrames = std::uint64_t((midi.lengthSeconds + 2.0) * o.rate);
        std::vector<float> left, right;
        left.reserve(totalFrames);
        right.reserve(totalFrames);
        std::vector<std::vector<float>> bufs(16, std::vector<float>(std::size_t(o.block)));
        float* outs[16];
        for (int c = 0; c < 16; ++c) outs[c] = bufs[std::size_t(c)].data();
        int bankSelect[16] = {};
        std::size_t next = 0;
        std::vector<MvPlug::MidiEvent> events;
        for (std::uint64_t pos = 0; pos < totalFrames;) {
            std::uint64_t end = std::min<std::uint64_t>(pos + std::uint64_t(o.block), totalFrames);
            events.clear();
            // Program changes split the block, so that they land on their frame.
            while (next < midi.events.size()) {
                const auto& e = midi.events[next];
                const auto at = std::uint64_t(e.seconds * o.rate + 0.5);
                if (at >= end) break;
                const std::uint8_t kind = e.bytes[0] & 0xF0, ch = e.bytes[0] & 15;
                if (kind == 0xC0) {
                    if (at > pos) {
                        end = at;
                        break;
                    }
                    if (!fixed) {
                        const int bank = ch == 9 && in.soundFont ? 128 : bankSelect[ch];
                        if (ZV::Program* p = programOf(bank, e.bytes[1])) {
                            ZV::Zelvic::Lock lock(*z);
                            z->setSlotProgram(*slots[ch], p);
                        }
                    }
                } else {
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
            left.insert(left.end(), bufs[0].begin(), bufs[0].begin() + n);
            right.insert(right.end(), bufs[1].begin(), bufs[1].begin() + n);
            pos = end;
        }

        MvPlug::SampleBuffer buffer(std::uint32_t(left.size()), 2);
        buffer.copyToChannel(0, left.data());
        buffer.copyToChannel(1, right.data());
        MvPlug::Wave wave(std::move(buffer), std::uint32_t(o.rate), 32, MvPlug::Wave::Float,
                          MvPlug::Wave::TagWave, 255, 0, 0, nullptr, -1);
        wave.name = u"render";
        wave.save(MvLib::FS::fromNative(o.out));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool render: %s\n", errorText(e).c_str());
        return 1;
    }
}

}  // namespace ZvTool
