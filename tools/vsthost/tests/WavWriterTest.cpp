// The render output file: its bytes against libsndfile writing the same
// frames itself, and its peak.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "tools/vsthost/WavWriter.h"

namespace {

// The interleaved frames as one file straight from libsndfile.
void writeDirect(const std::string& path, const std::vector<float>& interleaved, int channels, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t frames = sf_count_t(interleaved.size()) / channels;
    ASSERT_EQ(sf_writef_float(f, interleaved.data(), frames), frames);
    sf_close(f);
}

// The peak as a frame-by-frame std::max keeps it.
float framewisePeak(const std::vector<std::vector<float>>& planar, float gain) {
    float peak = 0;
    for (std::size_t i = 0; i < planar[0].size(); ++i) {
        float m = std::fabs(planar[0][i] * gain);
        for (std::size_t c = 1; c < planar.size(); ++c) m = std::max(m, std::fabs(planar[c][i] * gain));
        peak = std::max(peak, m);
    }
    return peak;
}

}  // namespace

// Blocks of every size, some past the writer's buffer, give the bytes of one
// write of all frames; with one channel, two and three.
TEST(WavWriter, BlocksOfAnySizeGiveTheBytesOfOneWrite) {
    MvTest::TempDir d;
    const int blocks[] = {1, 7, 512, 40000, 3, 100000, 33, 65536, 5};
    int total = 0;
    for (int b : blocks) total += b;
    for (int channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        std::vector<std::vector<float>> planar(std::size_t(channels),
                                               std::vector<float>(std::size_t(total), 0.0f));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < total; ++i)
                planar[std::size_t(c)][std::size_t(i)] = std::sin(0.001f * float(i) * float(c + 1)) * 1.5f;
        const float gain = 0.7f;
        std::vector<float> interleaved;
        for (int i = 0; i < total; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved.push_back(planar[std::size_t(c)][std::size_t(i)] * gain);
        writeDirect((d / "direct.wav").string(), interleaved, channels, 48000);

        vsthost::WavWriter w((d / "blocks.wav").string(), channels, 48000);
        int at = 0;
        for (int b : blocks) {
            std::vector<const float*> p;
            for (const auto& c : planar) p.push_back(c.data() + at);
            w.write(p.data(), b, gain);
            at += b;
        }
        EXPECT_EQ(w.frames(), total);
        EXPECT_EQ(w.peak(), framewisePeak(planar, gain));
        w.close();
        EXPECT_EQ(MvTest::readFile(d / "blocks.wav"), MvTest::readFile(d / "direct.wav"));
    }
}

// A NaN on the left leaves its frame out of the peak and one on the right
// leaves out itself, wherever it falls among the frames of a block.
TEST(WavWriter, StereoPeakSkipsNaNsAsAFrameByFrameMaximum) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MvTest::TempDir d;
    // Every remainder to four and eight, before and after whole groups.
    for (int frames : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 17, 21, 24, 30, 31, 32, 33, 40}) {
        // The first frame, one in the upper half of a group of eight, the last.
        for (int at : {0, 5, frames - 1}) {
            if (at >= frames) continue;
            struct Case {
                float left, right;
            } cases[] = {{nan, 9.0f}, {9.0f, nan}, {nan, nan}, {-9.0f, 0.5f}, {0.25f, -inf}};
            for (const Case& c : cases) {
                std::vector<std::vector<float>> planar(2, std::vector<float>(std::size_t(frames)));
                for (int i = 0; i < frames; ++i) {
                    planar[0][std::size_t(i)] = 0.01f * float(i % 13) - 0.06f;
                    planar[1][std::size_t(i)] = 0.02f * float(i % 7) - 0.07f;
                }
                planar[0][std::size_t(at)] = c.left;
                planar[1][std::size_t(at)] = c.right;
                vsthost::WavWriter w((d / "o.wav").string(), 2, 48000);
                const float* p[2] = {planar[0].data(), planar[1].data()};
                w.write(p, frames, 2.0f);
                ASSERT_EQ(w.peak(), framewisePeak(planar, 2.0f))
                    << frames << " frames, " << c.left << " | " << c.right << " at " << at;
            }
        }
    }
}
