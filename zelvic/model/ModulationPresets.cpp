/*
 * Stores a preset's slots as text in one section of a settings file, with numbered keys for each
 * slot, and reads them back through the name and amount functions of Modulation. save() and load()
 * share their key words, so a word changed in one must change in the other or stored files stop
 * reading. assign() overwrites an existing preset and ends in save().
 */
#include "zelvic/model/ModulationPresets.h"

#include "mvlib/Path.h"
#include "mvlib/Settings.h"
#include "sys/os/File.h"
#include "zelvic/model/Modulation.h"
#include "zelvic/model/PresetList.h"

namespace ZV {

namespace {
constexpr std::u16string_view kSection = u"Global";

std::u16string key(std::u16string_view word, std::size_t i) {
    return MvLib::Settings::indexedKey(word, int(i));
}
}  // namespace

ModulationPreset::ModulationPreset(const std::u16string& path) : MvPlug::SoundItem(path, 0, 0) {}

ModulationPreset::ModulationPreset(const std::u16string& path, const Slots& s)
    : MvPlug::SoundItem(path, 0, 0), slots(s) {}

ModulationPreset::ModulationPreset(const ModulationPreset& o) = default;

ModulationPreset::~ModulationPreset() = default;

void ModulationPreset::save() {
    MvLib::Settings store;
    store.open(path());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const ModulationSlot& s = slots[i];
        std::u16string scale, scaleVia;
        // The destination picks the text form of both amounts, and since formatAmount appends, the
        // strings must start empty.
        Modulation::formatAmount(s.destination, scale, s.amount);
        Modulation::formatAmount(s.destination, scaleVia, s.amountVia);
        store.setString(kSection, key(u"Source", i), Modulation::sourceName(s.source));
        store.setString(kSection, key(u"Via", i), Modulation::sourceName(s.via));
        store.setString(kSection, key(u"Dest", i), Modulation::destinationName(s.destination));
        store.setString(kSection, key(u"Scale", i), scale);
        store.setString(kSection, key(u"ScaleVia", i), scaleVia);
        store.setString(kSection, key(u"Frozen", i), s.frozen ? u"1" : u"0");
    }
}

void ModulationPreset::load() {
    MvLib::Settings store;
    store.open(path());
    // Filled apart from the member, so that a name that throws halfway leaves the preset's current
    // slots untouched.
    Slots read;
    for (std::size_t i = 0; i < read.size(); ++i) {
        ModulationSlot& s = read[i];
        std::u16string source, via, dest, scale, scaleVia;
        store.getString(source, kSection, key(u"Source", i));
        store.getString(via, kSection, key(u"Via", i));
        store.getString(dest, kSection, key(u"Dest", i));
        store.getString(scale, kSection, key(u"Scale", i));
        store.getString(scaleVia, kSection, key(u"ScaleVia", i));
        const int frozen = store.getInt(kSection, key(u"Frozen", i), 0);
        // An empty source still goes to the lookup, while an empty via is skipped and keeps the
        // slot's default.
        s.source = Modulation::indexOfSource(source);
        if (!via.empty()) s.via = Modulation::indexOfSource(via);
        // "Amp" is taken as DstVolume without a lookup; save() then writes the table's own name
        // for that id. The destination must be set before the amounts are parsed, because it
        // decides how their text is read and clamped.
        s.destination =
            dest == u"Amp" ? std::uint8_t(Modulation::DstVolume) : Modulation::indexOfDestination(dest);
        s.frozen = frozen != 0;
        // Text that does not read keeps the amount at 0.
        Modulation::parseAmount(s.destination, scale, s.amount);
        if (!scaleVia.empty()) Modulation::parseAmount(s.destination, scaleVia, s.amountVia);
    }
    slots = read;
}

void ModulationPreset::deleteFile() {
    if (path().empty()) return;
    if (const auto native = MvLib::FS::toNative(path())) Sys::Os::removeFile(*native);
}

void ModulationPreset::assign(const std::u16string& newName, const Slots& s) {
    slots = s;
    // Renaming changes path(), which save() writes to, so it has to come first.
    if (name != newName) renamePreset(*this, newName);
    save();
}

}  // namespace ZV
