/*
 * Checks the constant data and small services that a plug-in relies on from its start. The wave
 * tables and single-precision constants are compared with values that a Python process computes
 * and prints, read back in the same order. File types, help texts, the version number and MIDI
 * byte masking are checked against literals. The remaining tests cover the per-thread current
 * plug-in and the process-wide factory, which is saved first and restored afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include "mvplug/AudioPlugin.h"
#include "mvplug/MidiEvent.h"
#include "mvplug/PluginFactory.h"
#include "mvplug/Startup.h"
#include "mvplug/StartupTables.h"
#include "tests/support/Fixtures.h"

using namespace MvPlug;
namespace S = MvPlug::Startup;

TEST(MidiEvent, MasksDataBytesAndKeepsTheRest) {
    struct Case {
        uint8_t status, d1, d2;
        int32_t offset;
        int8_t detune;
        uint8_t wantD1, wantD2;
    } cases[] = {
        {0x90, 60, 0x90, 0, 0, 60, 0x10},  // velocity with bit 7 set
        {0xff, 0xff, 0xff, -5, -64, 0x7f, 0x7f},
        {0x80, 0x80, 0x00, 123456, 63, 0, 0},
    };
    // Data bytes lose bit 7, so 0x90 becomes 0x10 and 0x80 becomes 0. The status byte keeps its
    // own, and the negative offset and detune pass unchanged.
    for (const Case& c : cases) {
        const MidiEvent e = MidiEvent::make(c.status, c.d1, c.d2, c.offset, c.detune);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.data1, c.wantD1);
        EXPECT_EQ(e.data2, c.wantD2);
        EXPECT_EQ(e.frameOffset, c.offset);
        EXPECT_EQ(e.detune, c.detune);
    }
}

// numpy computes the tables independently, in the same precisions.
TEST(StartupTables, LfoTablesMatchNumpy) {
    // The script prints 5 tables of 256 values in the order of the table indices, so the
    // concatenation must follow that order. Each value is a float32 printed through repr as a
    // double, which loses nothing in the text. The triangle, for example, rises from 0 to 1 at
    // entry 64 and reaches -1 at entry 192.
    const auto r = MvTest::python(R"(
import numpy as np, sys
i = np.arange(64, dtype=np.float32)
tri = np.concatenate([i/64, (64-i)/64, -i/64, (i-64)/64]).astype(np.float32)
sine = np.sin(8*np.arctan(1.0)*np.arange(256)/256.0).astype(np.float32)
ramp = (np.arange(256, dtype=np.float32)/np.float32(255))*np.float32(2) - np.float32(1)
sq = np.where(np.arange(256) < 128, 1.0, -1.0).astype(np.float32)
k = 1/(np.e-1); j = np.arange(128)
expo = np.concatenate([2*k*(np.exp(j/128.0)-1)-1, 2*k*(np.exp((128-j)/128.0)-1)-1]).astype(np.float32)
sys.stdout.write(' '.join(repr(float(v)) for v in np.concatenate([tri, sine, ramp, sq, expo])))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    const auto& t = S::lfoTables();
    ASSERT_EQ(t.size(), 5u * 256u);
    for (std::size_t n = 0; n < t.size(); ++n) {
        double want = 0;
        // Stops at the first value that cannot be read, so short output is not compared as zeros.
        ASSERT_TRUE(in >> want) << n;
        EXPECT_NEAR(t[n], want, 2e-7) << "entry " << n;
    }
    // Table s starts 256 * s values after the first.
    EXPECT_EQ(S::lfoTable(S::Sine), t.data() + 256);
    // At j = 0 the curve is 2k(1 - 1) - 1 = -1. Entry 128 starts the falling half at 2k(e - 1) - 1
    // = 1, because k is 1/(e - 1).
    EXPECT_EQ(S::lfoTable(S::Exponential)[0], -1.0f);
    EXPECT_NEAR(S::lfoTable(S::Exponential)[128], 1.0f, 1e-6);
    EXPECT_EQ(S::lfoTable(S::Square)[127], 1.0f);
    EXPECT_EQ(S::lfoTable(S::Square)[128], -1.0f);
}

TEST(StartupTables, SinglePrecisionConstants) {
    // Every operand is a float32, so numpy rounds at each step as single-precision code would. The
    // list must keep the order of the array below, because values are matched by position.
    const auto r = MvTest::python(R"(
import numpy as np, sys
f = np.float32
vals = [np.sqrt(f(0.001)), np.log10(f(38)), np.log10(f(0.00001)), f(20)*np.log10(f(3)), np.sqrt(f(2)),
        (f(1)/np.sqrt(f(3)))*(f(1)/np.sqrt(f(3)))]
sys.stdout.write(' '.join(repr(float(v)) for v in vals))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    const float got[] = {S::kSqrtMilli,      S::kLogFreqHigh, S::kLogFreqLow,
                         S::kTwentyLog10Of3, S::kSqrt2,       S::kOneThird};
    for (float g : got) {
        double want = 0;
        ASSERT_TRUE(in >> want);
        // The tolerance is relative, about one float step: for -5 it is 6e-7.
        EXPECT_NEAR(g, want, std::abs(want) * 1.2e-7);
    }
    EXPECT_FLOAT_EQ(S::kOneThird, 0.33333331f);
    EXPECT_EQ(S::kLogFreqLow, -5.0f);
    // The sign check matters because isinf is also true for minus infinity.
    EXPECT_TRUE(std::isinf(S::kNoLimit) && S::kNoLimit > 0);
}

TEST(StartupTables, FileTypeGroups) {
    const auto& groups = S::fileTypeGroups();
    const auto& types = S::fileTypes();
    // A group is a run in the shared type table, given by its first index and its count. Runs may
    // overlap: "All Loadable" and "Bank" both start at a type with the extension zvbank.
    struct Want {
        const char16_t* name;
        int count;
        const char16_t* firstExt;
    } want[] = {{u"All Files", 0, nullptr}, {u"All Loadable", 15, u"zvbank"}, {u"All Presets", 5, u"zvbank"},
                {u"Bank", 1, u"zvbank"},    {u"Performance", 2, u"zvperf"},   {u"Program", 4, u"zvprog"},
                {u"Wave", 7, u"wav"},       {u"Wave Matrix", 1, u"zvmatrix"}};
    ASSERT_EQ(groups.size(), std::size(want));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].name, want[g].name);
        EXPECT_EQ(groups[g].count, want[g].count);
        // "All Files" has no types, so its first index is not used to look one up.
        if (want[g].firstExt) {
            EXPECT_EQ(types[std::size_t(groups[g].first)].extension, want[g].firstExt);
        }
        EXPECT_LE(groups[g].first + groups[g].count, S::kFileTypeCount);
    }
    EXPECT_EQ(types[7].mediaType, u"audio/wav");
    EXPECT_EQ(types[8].mediaType, u"audio/aiff");
    // Types 9 and 10 match by pattern rather than by one fixed text. The length still has to
    // agree: "w01" fits and "w1" does not.
    EXPECT_TRUE(types[9].matches(u"w01"));
    EXPECT_TRUE(types[10].matches(u"c0x"));
    EXPECT_FALSE(types[9].matches(u"w1"));
    EXPECT_FALSE(types[7].matches(u"wave"));
    EXPECT_EQ(S::imageFileTypes()[1].extension, u"jpg");
}

TEST(StartupTables, HelpTexts) {
    const auto& h = S::helpTexts();
    EXPECT_EQ(h[0], u"Use the top menu to load or\ncreate a new performance to\nbegin building a sound set.");
    EXPECT_EQ(h[1], u"Use the right-click context\nmenu to add a new program\nslot.");
    for (const auto& t : h) EXPECT_FALSE(t.empty());
    // Compares just the first 16 characters of this text.
    EXPECT_EQ(h[4].substr(0, 16), u"Add samples to s");
}

TEST(Startup, VersionNumberOfTheProject) {
    EXPECT_EQ(versionNumber(), 10000);  // project version 1.0.0
}

TEST(Startup, ThreadSlotIsPerThreadAndScoped) {
    // A made-up address that is compared and never dereferenced.
    AudioPlugin* p = reinterpret_cast<AudioPlugin*>(0x1000);
    EXPECT_EQ(CurrentPlugin::get(), nullptr);
    {
        CurrentPlugin::Scope s(p);
        EXPECT_EQ(CurrentPlugin::get(), p);
        // Starts as non-null, so finding nullptr afterwards proves that the thread wrote it. The
        // join makes the read safe from a race.
        AudioPlugin* other = reinterpret_cast<AudioPlugin*>(1);
        std::thread([&] { other = CurrentPlugin::get(); }).join();
        EXPECT_EQ(other, nullptr);
    }
    EXPECT_EQ(CurrentPlugin::get(), nullptr);
}

namespace {
// Runs on across tests, so compare differences and not absolute values.
int g_constructed = 0;
struct CountingPlugin : AudioPlugin {
    CountingPlugin() { ++g_constructed; }
};
struct ThrowingPlugin : AudioPlugin {
    ThrowingPlugin() { throw std::runtime_error("boom"); }
};
}  // namespace

TEST(PluginFactory, EachCallMakesAnIndependentPlugin) {
    // The factory is process-wide; the last line puts this one back for other tests.
    const PluginFactoryFunction saved = pluginFactory();
    {
        // Constructing this object is what installs the factory for the type.
        VSTInit<CountingPlugin> init;
        const int before = g_constructed;
        AudioPlugin* a = pluginFactory()();
        AudioPlugin* b = pluginFactory()();
        EXPECT_NE(a, b);
        EXPECT_EQ(g_constructed, before + 2);
        // A new plug-in carries one reference, which belongs to the caller, so a single release
        // destroys it.
        EXPECT_EQ(a->refCount(), 1);
        a->release();
        EXPECT_EQ(b->transport().blockSize, 1024);  // the second lives on
        b->release();
    }
    {
        VSTInit<ThrowingPlugin> init;
        // The constructor's exception reaches the caller with its type intact.
        EXPECT_THROW(pluginFactory()(), std::runtime_error);
    }
    setPluginFactory(nullptr);
    // Clearing leaves an empty std::function, and calling one throws bad_function_call.
    EXPECT_THROW(pluginFactory()(), std::bad_function_call);
    setPluginFactory(saved);
}
