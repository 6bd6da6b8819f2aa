// The host's threads against the audio thread: saves and restores while
// blocks render program changes and controllers. Runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "velisa/engine/Velisa.h"
#include "velisa/engine/tests/EventList.h"
#include "velisa/engine/tests/Support.h"
#include "velisa/files/VelisaPatches.h"

namespace {

using namespace VelisaProgram;

constexpr int kCategory = 5;
constexpr int kVolume = 20;

int pidx(int part, int local) {
    return kGlobals + kPartParams * part + local - 17;
}

using VelisaTest::Events;

// A patch load writes a part's name and its volume together: a saved
// program that shows one without the other was copied while it changed.
void expectWhole(const uint8_t* d) {
    ASSERT_EQ(d[kMarker], 'L');
    ASSERT_EQ(readVersion(d), 2);
    for (int part = 1; part <= 3; ++part) {
        int n = -1;
        if (std::sscanf(reinterpret_cast<const char*>(d + partRecord(part)), "Tear %d", &n) != 1) continue;
        ASSERT_EQ(param(d, pidx(part, kVolume)), n / 10.0f) << "part " << part;
    }
}

TEST(VelisaThreads, SavesAndRestoresWhileBlocksChangeTheProgram) {
    VelisaPatchLibrary& lib = velisaPatches();
    const auto saved = lib.categories;
    int savedIndex[kVelisaMaxCategories];
    std::memcpy(savedIndex, lib.categoryIndex, sizeof savedIndex);
    {
        PatchCategory c;
        c.number = kCategory;
        for (int i = 0; i < 8; ++i) {
            PatchRecord p;
            p.parts.resize(1);
            std::snprintf(p.parts[0].name, 24, "Tear %d", i);
            std::snprintf(p.name, 24, "Patch %d", i);
            p.parts[0].values.assign(727, 0.25f);
            p.parts[0].values[0] = 0.0f;                  // melody
            p.parts[0].values[kVolume - 17] = i / 10.0f;  // volume
            p.globals.assign(9, 0.5f);
            p.globals[8] = 0.0f;
            c.patches.push_back(std::move(p));
        }
        lib.categoryIndex[kCategory] = static_cast<int>(lib.categories.size());
        lib.categories.push_back(std::move(c));
    }

    Velisa v(VelisaTest::host);
    ASSERT_TRUE(v.constructed());
    v.resume();
    // Blocks of events: bank 127/5 on channels 2 to 4, program changes,
    // controllers and notes.
    Events e[8];
    for (int k = 0; k < 8; ++k) {
        for (int c = 1; c <= 3; ++c) {
            e[k].add(0, 0xB0 | c, 0, 127);
            e[k].add(0, 0xB0 | c, 32, kCategory);
            e[k].add(3 * c, 0xC0 | c, (k + c) % 8, 0);
            e[k].add(20 + c, 0xB0 | c, 10, 16 * k);
            e[k].add(30 + c, 0xB0 | c, 1, 8 * k);
            e[k].add(40, 0x90 | c, 60 + k, 100);
            e[k].add(90, 0x80 | c, 60 + k, 0);
        }
        e[k].list();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        static float buf[4][128];
        float* o[4] = {buf[0], buf[1], buf[2], buf[3]};
        while (!stop.load()) {
            const int b = blocks.load();
            v.processEvents(reinterpret_cast<vst2::VstEvents*>(e[b % 8].block.data()));
            v.processReplacing(nullptr, o, 128);
            blocks.store(b + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::vector<std::vector<uint8_t>> saves;
    std::thread saver([&] {
        while (!stop.load()) {
            void* data = nullptr;
            ASSERT_EQ(v.getChunk(&data, false), kSize);
            const auto* d = static_cast<const uint8_t*>(data);
            expectWhole(d);
            if (saves.size() < 4) saves.emplace_back(d, d + kSize);
            char name[32] = {};
            v.getProgramName(name);
            (void)v.getParameter(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Restores: each one named, and read back as soon as setChunk returns.
    int restores = 0;
    while (blocks.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (; restores < 30; ++restores) {
        // The host's buffer is the saver's: this thread takes a copy of its own.
        std::vector<uint8_t> chunk(kSize);
        ASSERT_EQ(v.vendorSpecific(VelisaTest::code("chnk"), 0, chunk.data(), 1.0f), kSize);
        expectWhole(chunk.data());
        const std::string name = "Restore " + std::to_string(restores);
        std::memset(chunk.data() + kName, 0, kNameBytes);
        std::memcpy(chunk.data() + kName, name.c_str(), name.size());
        ASSERT_EQ(v.setChunk(chunk.data(), kSize, false), 1);
        char back[32] = {};
        v.getProgramName(back);
        EXPECT_EQ(name, back);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    stop.store(true);
    audio.join();
    saver.join();
    EXPECT_GT(blocks.load(), 40);
    EXPECT_FALSE(saves.empty());
    // What the last block left is what a save now hands out.
    void* data = nullptr;
    ASSERT_EQ(v.getChunk(&data, false), kSize);
    EXPECT_EQ(0, std::memcmp(data, v.programData(), kSize));
    v.suspend();

    lib.categories = saved;
    std::memcpy(lib.categoryIndex, savedIndex, sizeof savedIndex);
}

}  // namespace
