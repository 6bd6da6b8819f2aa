/*
 * Builds a small playable set-up for the engine tests and renders it. waveOf and sineWave make a
 * wave, install wires it through group, program and slot into the current performance, and
 * addGroup layers another group onto the same program. Render::block then pulls audio from the
 * engine, and activeVoices counts what is sounding. A static object redirects the XDG data and
 * config folders during start-up, before a test makes a plug-in.
 */
#include "zelvic/engine/tests/EngineTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace EngineTest {

namespace {
// The engine tests never touch the user's settings: every plug-in made in
// this test program keeps its settings.ini in a scratch folder.
struct ScratchDataHome {
    ScratchDataHome() {
        // The process id keeps test programs that run at the same time out of each other's folder.
        path = std::filesystem::temp_directory_path() / ("zv-engine-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "data");
        std::filesystem::create_directories(path / "config");
        ::setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    }
    ~ScratchDataHome() {
        // With an error code, a failed removal is not thrown; an exception leaving this destructor
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
} scratchDataHome;
}  // namespace

Plugin::Plugin() : p(new ZV::Zelvic) {}
Plugin::~Plugin() {
    static_cast<MvPlug::AudioPlugin*>(p)->release();
}

MvLib::SharedRef<MvPlug::Wave> waveOf(const std::vector<float>& samples, std::uint32_t rate,
                                      std::uint8_t root) {
    MvPlug::SampleBuffer b(std::uint32_t(samples.size()), 1);
    b.copyToChannel(0, samples.data());
    auto w = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(
        std::move(b), rate, 32, MvPlug::Wave::Float, MvPlug::Wave::TagWave, root, 0, 0, nullptr, -1));
    w->start = 0;
    w->end = std::uint32_t(samples.size());
    return w;
}

MvLib::SharedRef<MvPlug::Wave> sineWave(double hz, std::uint32_t frames, std::uint32_t rate,
                                        std::uint8_t root) {
    std::vector<float> s(frames);
    // The product is a double from the left on, so the division by rate is no integer division:
    // 300 Hz at 44100 repeats every 147 frames.
    for (std::uint32_t i = 0; i < frames; ++i) s[i] = float(0.5 * std::sin(2 * M_PI * hz * i / rate));
    return waveOf(s, rate, root);
}

Bound install(ZV::Zelvic& z, MvPlug::Wave& wave, std::uint8_t channel) {
    Bound s;
    s.program = MvLib::makeRef<ZV::Program>(u"P");
    s.group = MvLib::makeRef<ZV::Group>(u"G");
    s.group->addWaveSplit(wave, 0);
    s.group->amp = 1.0f;
    s.group->aeg.release = 0;
    s.program->groups().emplace_back(s.group.get());
    s.slot = MvLib::makeRef<ZV::ProgramSlot>(channel, s.program.get(), std::uint8_t(0));
    s.performance = MvLib::makeRef<ZV::Performance>(u"Perf");
    s.performance->addSlot(s.slot.get());
    // The tree is complete before the lock is taken, so the engine is held only while it is
    // registered and made current.
    ZV::Zelvic::Lock lock(z);
    z.stopAllVoices();
    z.addWave(&wave);
    z.addProgram(s.program.get());
    z.addPerformance(s.performance.get());
    z.setCurrentPerformance(s.performance.get());
    return s;
}

ZV::Group& addGroup(Bound& s, MvPlug::Wave& wave) {
    auto g = MvLib::makeRef<ZV::Group>(u"G2");
    g->addWaveSplit(wave, 0);
    g->amp = 1.0f;
    // The local handle ends with this function, so the returned reference relies on this entry in
    // the program's list.
    s.program->groups().emplace_back(g.get());
    return *g;
}

Render::Render(int frames) : channels(16, std::vector<float>(std::size_t(frames))) {}

void Render::block(ZV::Zelvic& z, int n) {
    float* out[16];
    for (std::size_t c = 0; c < 16; ++c) {
        // Grows only when n exceeds the size given to the constructor. A buffer may be longer than
        // n, which is why just n samples are appended below.
        if (channels[c].size() < std::size_t(n)) channels[c].resize(std::size_t(n));
        out[c] = channels[c].data();
    }
    z.process(nullptr, out, n);
    if (!record) return;
    left.insert(left.end(), channels[0].begin(), channels[0].begin() + n);
    right.insert(right.end(), channels[1].begin(), channels[1].begin() + n);
}

int activeVoices(ZV::Zelvic& z) {
    int n = 0;
    // Lying inside the range does not count as sounding; isActive decides for each voice.
    for (ZV::Voice* v = z.voicesBegin(); v != z.activeVoiceEnd(); ++v) n += v->isActive() ? 1 : 0;
    return n;
}

}  // namespace EngineTest
