// A performance document's own performance is heard: its slot's send into a
// tempo-synced delay, through zvtool render and through the plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace {

// A click, a program that plays it, and a performance whose channel 1 slot
// sends it to a delay of a quarter note (wet only, no feedback), with the dry
// signal on the main output.
const char* const kMakeDocuments = R"py(
import sys, os, struct
d = sys.argv[1]
rate = 44100
click = [0] * int(0.3 * rate)
for i in range(64): click[i] = int(20000 * (1 - i / 64.0) * (1 if i % 8 < 4 else -1))
with open(os.path.join(d, 'click.wav'), 'wb') as f:
    data = struct.pack('<%dh' % len(click), *click)
    f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) + b'data' + struct.pack('<I', len(data)) + data)
ns = 'http://schemas.zelvic.example/2.0/'
open(os.path.join(d, 'click.zvprog'), 'w', encoding='utf-8').write(f'''<?xml version="1.0" encoding="utf-8"?>
<zv:program xmlns:zv="{ns}program" zv:name="Click">
 <zv:wave zv:id="1" zv:path="click.wav" zv:root="C4" zv:fine="0"/>
 <zv:range zv:lowkey="C-1" zv:highkey="G9" zv:lowvel="0" zv:highvel="127"/>
 <zv:group zv:name="click" zv:coarse="0" zv:fine="0" zv:tuning="Normal" zv:glide="0ms" zv:velocity="0.00"
   zv:velocityOffset="0" zv:pan="0.00" zv:amp="1.00" zv:playmode="Oneshot" zv:polymode="Poly" zv:noteprio="Last"
   zv:output="(ch)" zv:start="0ms" zv:chokeGroup="0">
  <zv:range zv:lowkey="C-1" zv:highkey="G9" zv:lowvel="0" zv:highvel="127"/>
  <zv:aeg zv:attack="0ms" zv:decay1="0ms" zv:level1="1.00" zv:decay2="0ms" zv:sustain="1.00" zv:release="0ms"/>
  <zv:env1 zv:level0="0.00" zv:time1="1.00s" zv:level1="0.00" zv:time2="1.00s" zv:level2="0.00" zv:time3="1.00s" zv:level3="0.00" zv:amp="1"/>
  <zv:env2 zv:level0="0.00" zv:time1="1.00s" zv:level1="0.00" zv:time2="1.00s" zv:level2="0.00" zv:time3="1.00s" zv:level3="0.00" zv:amp="1"/>
  <zv:lfo1 zv:rate="0.50 Hz" zv:type="Sinus" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00"/>
  <zv:lfo2 zv:rate="0.50 Hz" zv:type="Sinus" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00"/>
  <zv:seq1 zv:rate="0.50 Hz" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00" zv:length="0" zv:smooth="0" zv:stepsync="0"/>
  <zv:seq2 zv:rate="0.50 Hz" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00" zv:length="0" zv:smooth="0" zv:stepsync="0"/>
  <zv:seq3 zv:rate="0.50 Hz" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00" zv:length="0" zv:smooth="0" zv:stepsync="0"/>
  <zv:filter zv:type="Off" zv:freq="20000 Hz" zv:res="0.00" zv:drive="0.00" zv:slope="24dB"/>
  <zv:send/><zv:send/><zv:send/>
  <zv:modulation></zv:modulation>
  <zv:split zv:wave="1" zv:key="C-1" zv:loop="-1" zv:release="-1"/>
 </zv:group>
</zv:program>
''')
open(os.path.join(d, 'echo.zvperf'), 'w', encoding='utf-8').write(f'''<?xml version="1.0" encoding="utf-8"?>
<zv:performance xmlns:zv="{ns}performance" zv:name="Echo">
 <zv:slot zv:name="Ch01" zv:channel="0" zv:program="click.zvprog" zv:output="S 1+2">
  <zv:amp zv:value="1.00"/>
  <zv:send zv:dest="FX1"><zv:level zv:value="1.00"/></zv:send>
 </zv:slot>
 <zv:fx zv:bus="FX1" zv:type="Delay" zv:output="S 1+2">
  <zv:param zv:name="wet" zv:value="100%"/>
  <zv:param zv:name="dry" zv:value="0%"/>
  <zv:param zv:name="feedback" zv:value="0.00"/>
  <zv:param zv:name="sync" zv:value="Tempo"/>
  <zv:param zv:name="delay" zv:value="1/4"/>
 </zv:fx>
</zv:performance>
''')
# One note at 120 bpm, at the file's start.
t = bytes([0, 0xff, 0x51, 3, 0x07, 0xa1, 0x20, 0, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0, 0xff, 0x2f, 0])
open(os.path.join(d, 'one.mid'), 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(t)) + t)
)py";

// The times (ms) of the two loudest 5 ms stretches at least 100 ms apart.
const char* const kEchoes = R"(
import sys, numpy as np, scipy.io.wavfile as w, warnings
warnings.simplefilter('ignore')
rate, d = w.read(sys.argv[1]); x = np.abs(d.astype(float)).max(axis=1) if d.ndim > 1 else np.abs(d.astype(float))
n = int(0.005 * rate); e = np.array([x[i:i + n].max() for i in range(0, len(x) - n, n)])
first = int(np.argmax(e)); e2 = e.copy(); e2[max(0, first - 20):first + 20] = 0; second = int(np.argmax(e2))
print(first * 5, second * 5, e[first], e2[second])
)";

// Returns four numbers in the order the script prints them: the time of the loudest stretch, the
// time of the second loudest, then the peak of each in raw sample units. They are ordered by
// loudness and not by time, so the second could also lie before the first.
std::vector<double> echoesOf(const std::filesystem::path& wav) {
    const auto r = MvTest::python(kEchoes, {wav.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    // Sized beforehand so that the caller can index all four even if the script printed nothing.
    // The values then stay 0, and the failed status has already been reported above.
    std::vector<double> v(4);
    for (auto& x : v) in >> x;
    return v;
}

// Renders the same performance and MIDI file by two routes and expects the same two events in
// both: the dry click at the start and its delayed copy one quarter note later. The delay is set
// as 1/4 and not as a time, so the result also depends on the tempo reaching it: the file's tempo
// event holds 0x07a120, or 500000 microseconds a quarter, hence 500 ms.
TEST(DocumentPerformance, ASlotsSendToATempoDelayEchoesAQuarterNoteLater) {
    MvTest::TempDir d;
    // Writes click.wav, click.zvprog, echo.zvperf and one.mid into one directory. The performance
    // names the program, and the program names the wave, by bare file name, so they have to stay
    // together.
    const auto made = MvTest::python(kMakeDocuments, {d.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto bin = MvTest::binaryDir();
    // In process, and through the plug-in from the document's state.
    auto r = MvTest::run({ZVTOOL_EXE, "render", "--import", (d / "echo.zvperf").string(), "--midi",
                          (d / "one.mid").string(), "--tail", "1", "-o", (d / "zv.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The plug-in route takes two steps. The document is first turned into a state file, which the
    // host then hands to the plug-in, so this has to succeed before the host runs.
    r = MvTest::run(
        {ZVTOOL_EXE, "chunk", "--import", (d / "echo.zvperf").string(), "-o", (d / "s.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The MIDI file's last event is at tick 96 of 480 to the quarter, 100 ms in, while the echo is
    // due at 500 ms. Both renders therefore ask for a tail, to leave room for it.
    r = MvTest::run({(bin / "tools/vsthost/vsthost").string(), "render", (bin / "zelvic/zelvic.so").string(),
                     "--chunk", (d / "s.bin").string(), "--midi", (d / "one.mid").string(), "--outputs", "2",
                     "--tail", "1", "-o", (d / "host.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both renders have to pass the same checks, and the trace tells which of them failed.
    for (const char* file : {"zv.wav", "host.wav"}) {
        SCOPED_TRACE(file);
        const auto e = echoesOf(d / file);
        // Times come in steps of 5 ms, so the tolerance allows one stretch either way. The click
        // lasts 64 samples, about 1.5 ms at 44100 Hz, and can fit in a single stretch. If the echo
        // were exactly as loud as the click, the earlier one would still count as the loudest.
        EXPECT_NEAR(e[0], 0, 5);    // the dry click
        // If no echo sounded and the rest were pure silence, the search would settle on the first
        // stretch and give 0, which fails here.
        EXPECT_NEAR(e[1], 500, 5);  // a quarter note at 120 bpm
        // Compared as a ratio, so the sample format's scale doesn't matter: with a click peaking
        // at 20000 the echo has to exceed 6000, about 10 dB below it. This keeps a faint remnant
        // that happens to fall at 500 ms from passing as the echo.
        EXPECT_GT(e[3], 0.3 * e[2]);
    }
}

}  // namespace
