// Writes the state chunk of a bank a soak restores while notes play: count
// performances (128 unless told), each with a slot on every channel playing
// a held tone and six delay send units fed by its three sends.
//
//   delay-bank OUT [--performances N]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "mvplug/wave/SampleBuffer.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/fx/Effect.h"

int main(int argc, char** argv) {
    const char* usage = "usage: delay-bank OUT [--performances N]\n";
    if (argc < 2 || argv[1][0] == '-') {
        // Never a file named after an option.
        const bool help = argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
        std::fputs(usage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    int count = 128;
    for (int i = 2; i < argc; i += 2) {
        char* end = nullptr;
        const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (std::string(argv[i]) != "--performances" || i + 1 >= argc || *end != 0 || n < 1 || n > 4096) {
            std::fprintf(stderr, "delay-bank: %s: expected --performances and a count from 1 to 4096\n%s",
                         argv[i], usage);
            return 2;
        }
        count = int(n);
    }
    auto* z = new ZV::Zelvic;
    {
        // Thirty seconds of a 220 Hz tone: a held note outlasts a soak's restores.
        constexpr std::uint32_t rate = 44100, frames = 30 * rate;
        std::vector<float> tone(frames);
        for (std::uint32_t i = 0; i < frames; ++i)
            tone[i] = float(0.3 * std::sin(2 * M_PI * 220.0 * i / rate));
        MvPlug::SampleBuffer b(frames, 1);
        b.copyToChannel(0, tone.data());
        auto wave = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(
            std::move(b), rate, 32, MvPlug::Wave::Float, MvPlug::Wave::TagWave, 57, 0, 0, nullptr, -1));
        wave->start = 0;
        wave->end = frames;
        wave->name = u"Tone";
        auto program = MvLib::makeRef<ZV::Program>(u"Tone");
        auto group = MvLib::makeRef<ZV::Group>(u"G");
        group->addWaveSplit(*wave, 0);
        group->amp = 1.0f;
        program->groups().emplace_back(group.get());
        ZV::Bank bank;
        bank.addWave(wave.get());
        bank.addProgram(program.get());
        for (int i = 0; i < count; ++i) {
            auto p = MvLib::makeRef<ZV::Performance>(MvLib::format(u"Delays %d", i + 1));
            auto slot =
                MvLib::makeRef<ZV::ProgramSlot>(ZV::ProgramSlot::AllChannels, program.get(), std::uint8_t(0));
            for (int k = 0; k < 3; ++k) {
                slot->sends[std::size_t(k)].dest = std::uint8_t(1 + 2 * k);
                slot->sends[std::size_t(k)].level.value = 0.3f;
            }
            p->addSlot(slot.get());
            for (std::size_t k = 0; k < ZV::Performance::EffectCount; ++k) {
                p->effects[k] = ZV::Performance::EffectRef::adopt(ZV::FX::Effect::create(2));
                ZV::FX::Effect& delay = *p->effects[k];
                // Odd units feed the next one, the others the main output.
                delay.output = k % 2 == 0 ? std::uint8_t(k + 2) : std::uint8_t(7);
                delay.param(5).setNormalized(0.0);  // free time
                delay.param(6).setNormalized(0.05 + 0.01 * double(i % 10));
            }
            bank.addPerformance(p.get());
        }
        bank.currentPerformance = bank.performances().front().get();
        bank.programChangeMode = ZV::ProgChangeMode::Performance;
        bank.useBankSelect = false;
        z->setBank(bank, false);
        MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::fromUtf8(argv[1]), 0, 0));
        if (!z->saveChunk(w, u"", false)) {
            std::fprintf(stderr, "delay-bank: no state written\n");
            return 1;
        }
        w.flush();
    }
    static_cast<MvPlug::AudioPlugin*>(z)->release();
    std::printf("delay-bank: %d performances of six delays in %s\n", count, argv[1]);
    return 0;
}
