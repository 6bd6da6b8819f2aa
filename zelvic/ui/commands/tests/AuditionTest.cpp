// The editor's audition voice, heard through the plug-in's own process call.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mvlib/Text.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using MvPlug::Wave;

namespace {

using Lock = MvPlug::AudioPlugin::Lock;
constexpr int Block = 256;

struct AuditionFrame {
    AuditionFrame() : z(*fixture.plugin), e(fixture.editor) {
        z.setBlockSize(Block);
        const auto path = dir / "a440.wav";
        MvTest::sox({"-n", "-r", "44100", "-b", "32", "-e", "floating-point", "-c", "1", path.string(),
                     "synth", "0.2", "sine", "440", "vol", "0.5"});
        wave = MvLib::SharedRef<Wave>::adopt(new Wave(MvLib::fromUtf8(path.string())));
        wave->rootKey = 69;
        Lock lock(z);
        z.addWave(wave.get());
    }
    ~AuditionFrame() { e.stopAudition(); }

    // Host channel by host channel, everything rendered so far.
    void render(int blocks) {
        std::vector<std::vector<float>> block(16, std::vector<float>(Block));
        float* out[16];
        for (int c = 0; c < 16; ++c) out[c] = block[std::size_t(c)].data();
        for (int b = 0; b < blocks; ++b) {
            z.process(nullptr, out, Block);
            for (int c = 0; c < 16; ++c) heard[c].insert(heard[c].end(), out[c], out[c] + Block);
        }
    }
    static float loudest(const std::vector<float>& v) {
        float m = 0;
        for (float x : v) m = std::max(m, std::fabs(x));
        return m;
    }

    MvTest::TempDir dir;
    UiTest::Fixture fixture;
    Zelvic& z;
    UiTest::ScriptedEditor& e;
    MvLib::SharedRef<Wave> wave;
    std::vector<float> heard[16];
};

}  // namespace

TEST(Audition, PlaysAtTheRecordedPitchOnTheFirstEnabledOutput) {
    struct Row {
        std::uint8_t root;
        std::int8_t fine;
        std::int8_t key;  // the note the voice plays
    };
    for (const Row r : {Row{69, 0, 69}, Row{255, 0, 60}, Row{69, 30, 69}}) {
        SCOPED_TRACE(int(r.root));
        AuditionFrame f;
        f.wave->rootKey = r.root;
        f.wave->fineTune = r.fine;
        for (auto& o : f.z.outputs) o.enabled = false;
        f.z.outputs[2].enabled = true;
        f.z.outputs[5].enabled = true;
        const int channel = f.z.outputs[2].firstChannel();
        ASSERT_NE(channel, 0);

        f.e.playWave(f.wave.get(), 0, -1);
        EXPECT_EQ(f.e.playVoice.key, r.key);
        f.render(1);
        {
            std::vector<float> block(16 * Block);
            float* out[16];
            for (int c = 0; c < 16; ++c) out[c] = block.data() + c * Block;
            MvTest::AllocGuard guard;
            f.z.process(nullptr, out, Block);
        }
        f.render(23);
        EXPECT_EQ(AuditionFrame::loudest(f.heard[0]), 0.0f) << "not on a disabled output";
        EXPECT_EQ(AuditionFrame::loudest(f.heard[f.z.outputs[5].firstChannel()]), 0.0f);
        ASSERT_GT(AuditionFrame::loudest(f.heard[channel]), 0.1f);
        const std::vector<float> middle(f.heard[channel].begin() + 512, f.heard[channel].begin() + 4608);
        // The group's fine tuning takes the wave's away again.
        EXPECT_NEAR(MvTest::peakFrequency(middle, 44100), 440.0, 1.0);
    }
}

TEST(Audition, AStartFrameMovesThePosition) {
    AuditionFrame f;
    f.wave->start = 1000;
    f.e.playWave(f.wave.get(), 0, -1);
    EXPECT_EQ(f.e.playVoice.position, 1000.0) << "from the start marker";
    f.e.stopAudition();
    f.e.playWave(f.wave.get(), 5000, -1);
    EXPECT_EQ(f.e.playVoice.position, 5000.0);
    f.render(1);
    EXPECT_NEAR(f.e.playVoice.position, 5000.0 + Block, 1e-6);
}

TEST(Audition, TheIdleStepLetsGoOfTheWaveOnceTheSoundEnded) {
    AuditionFrame f;
    const int before = f.wave->refCount();
    f.e.playWave(nullptr, 0, -1);  // nothing plays: nothing happens
    f.e.playWave(&Wave::none(), 0, -1);
    EXPECT_FALSE(f.e.playVoice.isActive());
    EXPECT_EQ(&f.e.auditionSplit().wave(), &Wave::none());
    f.e.releaseAuditionWave();
    EXPECT_EQ(f.wave->refCount(), before);

    f.e.playWave(f.wave.get(), 0, -1);
    EXPECT_EQ(f.wave->refCount(), before + 1);
    f.render(2);
    f.e.releaseAuditionWave();  // still sounding: kept
    EXPECT_EQ(f.wave->refCount(), before + 1);
    f.render(40);  // 0.2 s of wave in 34 blocks
    EXPECT_FALSE(f.e.playVoice.isActive());
    EXPECT_TRUE(f.e.playVoice.ended.load());
    EXPECT_EQ(f.wave->refCount(), before + 1) << "kept until the idle step";
    f.e.releaseAuditionWave();
    EXPECT_EQ(f.wave->refCount(), before);
    EXPECT_EQ(&f.e.auditionSplit().wave(), &Wave::none());

    // Unregistered: a voice started behind the editor's back is not rendered.
    f.heard[0].clear();
    {
        Lock lock(f.z);
        f.e.auditionSplit().setWave(*f.wave);
        f.e.playVoice.start(f.z, f.e.previewChannel, f.e.previewSlot, f.e.previewGroup, 69, 127, 0, 0, false);
    }
    f.render(2);
    EXPECT_EQ(AuditionFrame::loudest(f.heard[0]), 0.0f);
    f.e.stopAudition();
    f.e.releaseAuditionWave();

    // Unloading the wave afterwards leaves only the test's reference.
    f.e.waves.selectItem(f.wave.get(), true);
    f.e.unloadWaves();
    f.e.clearUndoQueue();
    EXPECT_EQ(f.wave->refCount(), 1);
}

TEST(Audition, ARestartWaitsForTheReleaseWithTheMutexFree) {
    AuditionFrame f;
    f.e.previewGroup.aeg.release = 0.3f;  // a few blocks of release
    f.e.playWave(f.wave.get(), 0, -1);
    f.render(4);

    // The host's audio thread, which skips a block while the mutex is taken.
    std::atomic<bool> done{false};
    std::vector<int> stages;
    std::thread audio([&] {
        std::vector<std::vector<float>> block(16, std::vector<float>(Block));
        float* out[16];
        for (int c = 0; c < 16; ++c) out[c] = block[std::size_t(c)].data();
        while (!done.load()) {
            MvPlug::AudioPlugin::TryLock lock(f.z);
            // Nothing is rendered before the restart's release: a test thread
            // held up that long would let the wave play out to its end.
            if (!lock.owns() || (stages.empty() && !f.e.playVoice.inRelease())) {
                std::this_thread::yield();
                continue;
            }
            f.z.process(nullptr, out, Block);
            // Each change of stage, not each block.
            const int stage = f.e.playVoice.stage();
            if (stages.empty() || stages.back() != stage) stages.push_back(stage);
        }
    });
    f.e.playWave(f.wave.get(), 0, -1);
    done = true;
    audio.join();

    // The audio thread rendered the release to its end before the new note began.
    const auto release = std::find(stages.begin(), stages.end(), int(ZV::AmpEnvelope::Release));
    ASSERT_NE(release, stages.end()) << ::testing::PrintToString(stages);
    EXPECT_NE(std::find(release, stages.end(), int(ZV::AmpEnvelope::Free)), stages.end());
    EXPECT_TRUE(f.e.playVoice.isActive());
    EXPECT_FALSE(f.e.playVoice.inRelease());
    EXPECT_FALSE(f.e.playVoice.ended.load());
}

TEST(Audition, DeleteUnusedStopsItAtOnceWithTheMutexHeld) {
    AuditionFrame f;
    f.e.previewGroup.aeg.release = 1.0f;  // would outlast any wait
    f.e.playWave(f.wave.get(), 0, -1);
    f.render(2);
    // Only the bank and the audition hold the wave now.
    f.wave.reset();
    f.e.answers = {0};
    f.e.deleteUnused(0);
    EXPECT_FALSE(f.e.playVoice.isActive());
    EXPECT_EQ(&f.e.auditionSplit().wave(), &Wave::none());
    // Used by nothing else, the auditioned wave goes too.
    for (const auto& w : f.z.waves()) EXPECT_NE(w->name, u"a440");
    f.heard[0].clear();
    f.render(2);
    EXPECT_EQ(AuditionFrame::loudest(f.heard[0]), 0.0f);
}

TEST(Audition, StopsWhenItsWaveIsRebuiltOrTheSoundSetGoes) {
    {
        SCOPED_TRACE("a cut rebuilds the frames it plays");
        AuditionFrame f;
        f.e.waves.selectItem(f.wave.get(), true);
        f.wave->start = 100;
        f.wave->end = 4000;
        f.e.playWave(f.wave.get(), 0, -1);
        f.render(1);
        f.e.normalizeWaves();
        EXPECT_TRUE(f.e.playVoice.isActive()) << "a gain change keeps the positions";
        f.e.cutRegion();
        EXPECT_FALSE(f.e.playVoice.isActive());
        EXPECT_EQ(f.wave->frames(), 8820u - 3900u);
        // So does the undo that gives the frames back.
        f.e.playWave(f.wave.get(), 0, -1);
        f.render(1);
        f.e.undo();
        EXPECT_FALSE(f.e.playVoice.isActive());
        EXPECT_EQ(f.wave->frames(), 8820u);
    }
    {
        SCOPED_TRACE("a new bank");
        AuditionFrame f;
        f.e.previewGroup.aeg.release = 1.0f;
        f.e.playWave(f.wave.get(), 0, -1);
        f.render(1);
        f.z.newBank();
        EXPECT_FALSE(f.e.playVoice.isActive());
        f.e.releaseAuditionWave();
        EXPECT_EQ(&f.e.auditionSplit().wave(), &Wave::none());
    }
}
