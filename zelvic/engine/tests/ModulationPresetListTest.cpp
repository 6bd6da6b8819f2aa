/*
 * Saves a modulation preset through one plugin instance, then checks that a second instance,
 * created after the first is gone, lists it with the same name and slots.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/model/Modulation.h"

using namespace ZV;
using namespace EngineTest;

TEST(ModulationPresetList, ThePluginReadsThePresetsOfItsDataFolder) {
    ModulationPreset::Slots slots;
    // Filling only index 2 means the final comparison also covers the slot's position and the
    // untouched slots around it.
    slots[2].source = Modulation::indexOfSource(u"LFO2");
    slots[2].destination = Modulation::indexOfDestination(u"Pitch");
    slots[2].amount = 100;
    // Declared outside the block because the path is needed for the removal after the first plugin
    // is destroyed.
    std::filesystem::path file;
    {
        Plugin first;
        EXPECT_EQ(first->modulationPresets().folder,
                  MvLib::FS::joinPath(MvLib::FS::joinPath(first->dataFolder(), u"presets"), u"modulation"));
        file = MvLib::toUtf8(first->modulationPresets().add(u"Wobble", slots).path());
    }
    Plugin second;
    const ModulationPresetList& list = second->modulationPresets();
    // An assertion that stops the test here, since the next checks index element 0.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, u"Wobble");
    EXPECT_EQ(list[0].slots, slots);
    std::filesystem::remove(file);  // the data folder is shared by the tests of this program
}
