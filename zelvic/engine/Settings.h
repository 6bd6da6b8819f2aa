/*
 * Keeps the preferences as public fields whose initialisers are the defaults, and lists the named
 * ones a second time in forEachValue(), the single route by which loading and saving reach them. A
 * named value therefore needs both a field and a line in that list. Places, controllers,
 * automation offsets and outputs are handled outside the list, each with its own indexed keys. The
 * object is tied to its file for its whole life: construction loads, destruction saves, and edits
 * in between stay in memory until a save.
 */
#pragma once
// The user's preferences in settings.ini: 52 named values, the places, the
// default external controllers, automation offsets and output configuration.
// A plain record the engine and the editor read directly; the audio thread
// reads only single bytes and aligned words of it.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mvlib/Settings.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/OutputBus.h"

namespace ZV {

// The numeric values end up in the file, for instance through velocityCurve, so existing entries
// must keep their numbers; reordering them would change what saved settings mean.
enum class CurveMapping : std::uint8_t { Default = 0, Linear, Exp1, Exp2, Exp3, Log1, Log2, Log3 };
enum class Interpolation : std::uint8_t { Default = 0, Draft, Hermite, Sinc32, Sinc64, Sinc128 };

// Changing a field writes nothing by itself. Call saveSettings() when a failure must be noticed,
// because the save in the destructor stays silent.
class Settings : public MvLib::Settings {
  public:
    // These enums are unscoped so that their names can initialise the std::int32_t fields below
    // without a cast. The fields stay plain integers, which the visitors convert like any other
    // number. Here too the numbers are the stored form.
    enum LoadExisting : std::int32_t { Ask = 0, Yes = 1, No = 2 };
    enum UiSize : std::int32_t { Size800x600 = 0, Size1024x600, Size1024x768, Size1280x768 };
    enum MIDIEditMode : std::int32_t { EditNever = 0, EditOnTextEdit, EditAlways };
    enum SampleFolder : std::int32_t { SameFolder = 0, SamplesFolder, ProgramSamplesFolder };
    enum LoadOutputs : std::int32_t { LoadNever = 0, ProjectOnly, ProjectsAndFiles };
    enum PeaksInFolder : std::int32_t { PeaksNever = 0, PeaksIfProtected, PeaksAlways };
    enum SampleFormat : std::int32_t { Pcm16 = 0, Pcm24, Float32 };

    // Written as "Compat" by each save and compared on the next load.
    static constexpr std::int32_t CompatLevel = 2400;
    // The lowest "Compat" level whose automation offsets are read. Since 2400 is above 2101, a
    // file saved here has its offsets read back.
    static constexpr std::int32_t AutoParamCompat = 2101;

    // Opens folder/settings.ini (creating both when missing) and loads it. A
    // file that cannot be opened leaves the defaults in force: the plug-in
    // must come up even without a writable data folder.
    explicit Settings(const std::u16string& folder);
    // Saves; a failing save is swallowed here (the explicit save reports it).
    ~Settings();
    // Each object saves when it is destroyed, so a copy would save a second time with its own,
    // possibly older, values.
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // May be called again to reread the file. Named values whose key is missing keep their present
    // value rather than return to the default, while a missing controller entry becomes 0.
    void loadSettings();
    // Throws "Could not write settings value: {...}" at the first value that fails.
    void saveSettings();
    // Returns copies of the paths in list order, without the aliases. The state loader adds them
    // to its search folders ahead of the project's own sample folder.
    std::vector<std::u16string> placePaths() const;
    // When false, loadSettings() and saveSettings() return at once without an error, so a caller
    // that must know whether saving has any effect has to ask here.
    bool isOpen() const { return open_; }
    // The INI key of a named value: its first letter upper-cased.
    static std::u16string keyOf(const char* name);

    // ---- The named values, in index order --------------------------------
    bool saveAllWavesInFXB = false;           // 0
    bool saveWavesInProject = false;          // 1
    bool previewWaves = true;                 // 2
    bool autoplayWaves = false;               // 3
    bool autoplayWavesInBrowser = false;      // 4
    bool previewPrograms = true;              // 5
    bool bankSaveCopyContent = false;         // 6
    bool performanceSaveCopyContent = false;  // 7
    bool programSaveCopyContent = false;      // 8
    bool matrixSaveCopyContent = false;       // 9
    bool usePlaces = true;                    // 10
    bool autoCreateSoundItems = true;         // 11
    // The values 12 to 17 hold a LoadExisting number, stored as 0, 1 or 2.
    std::int32_t loadExistingWaves = Ask;     // 12
    std::int32_t loadExistingPrograms = Ask;
    std::int32_t loadExistingPerformances = Ask;
    std::int32_t loadExistingWaveMatrixes = Ask;
    std::int32_t dragReplaceWaveToSampleList = Ask;
    std::int32_t copyLoopsWhenReplacingWave = Ask;                    // 17
    std::int32_t uiSize = Size1024x600;                               // 18
    bool enableTooltips = true;                                       // 19
    std::int32_t undoQueueSize = 50;                                  // 20
    std::int8_t fixedKeyRange = 1;                                    // 21
    bool forceFixedKeyMapping = false;                                // 22
    bool enableLayerPartitions = true;                                // 23
    bool useMIDINoteNames = true;                                     // 24 (25 is unused)
    std::int32_t knobMode = 0;                                        // 26
    std::int32_t midiEditMode = EditOnTextEdit;                       // 27
    std::int32_t sampleFolder = SamplesFolder;                        // 28
    std::int8_t autoMapLowKey = 36;                                   // 29
    std::int8_t autoMapHighKey = 127;                                 // 30
    // Holds a CurveMapping as its plain byte, so the visitors treat it as a number; Linear is
    // stored as 1.
    std::uint8_t velocityCurve = std::uint8_t(CurveMapping::Linear);  // 31
    std::int32_t programChangeMode = 0;                               // 32
    bool useBankSelect = true;                                        // 33
    bool showProgramNumbers = false;                                  // 34
    std::uint8_t interpolation = 0;                                   // 35
    std::uint8_t renderInterpolation = 0;                             // 36
    std::int32_t loadOutputs = ProjectOnly;                           // 37
    std::int8_t octaveOffset = 0;                                     // 38
    bool midiKeysAsNumbers = false;                                   // 39
    bool showNotifications = true;                                    // 40
    // One of the two text values, the other being peaksFolder. Loading may shorten them to
    // kMaxValue units.
    std::u16string skin = u"default.skin";                            // 41
    bool useHardwareAcceleratedUI = false;                            // 42
    std::u16string peaksFolder;                                       // 43
    std::int32_t peaksInFolder = PeaksNever;                          // 44
    std::int32_t sampleFormat = Float32;                              // 45
    bool showKeymapperGrid = false;                                   // 46
    std::int32_t rexDLLFailed = 0;                                    // 47
    std::uint8_t samplerMidiCC = 0;                                   // 48
    // Signed, so that the default of -1 survives a save and a load.
    std::int8_t samplerMidiKey = -1;                                  // 49
    std::uint8_t samplerMidiChannel = 16;                             // 50
    std::int32_t previewVolume = 100;                                 // 51
    bool autoRemapOnDrop = true;                                      // 52

    // Order matters: the position in this vector becomes the number in the "Path" and "Alias"
    // keys.
    std::vector<std::pair<std::u16string, std::u16string>> places;  // path, alias
    std::array<ExternalController, Bank::ExternalControllerCount> externalControllers{};
    // Held as fractions and saved as whole hundredths, so 0.5 is written as 50 and anything finer
    // than 0.01 is dropped.
    std::array<float, Bank::AutomationCount> automationOffsets{};
    // Of each bus only the on or off state is stored, and for those whose first is 8 or higher
    // also whether it has one or two channels.
    OutputBusTable outputs;
    // The count found in the file by the last load, not the length of places. Saving uses it to
    // know how many old entries to blank: with 3 loaded and 1 place left, entries 0 to 2 are
    // blanked, entry 0 is filled again and "NumPaths" becomes 1.
    std::uint32_t numPaths = 0;

    // Calls v(index, name, field) for every named value in index order.
    template <typename Visit>
    void forEachValue(Visit&& v);

  private:
    void setInt(std::u16string_view section, std::u16string_view key, long long value);
    // Set only by the constructor, so a file that could not be opened is not tried again during
    // the object's life.
    bool open_ = false;
};

// The visitor gets each field by reference in its own type, so it must accept bool, the 8-bit and
// 32-bit integers and std::u16string, and it may assign to the field. The names are the source of
// the file's keys: changing a string here orphans the value users have saved, even if the field
// itself keeps its name.
template <typename Visit>
void Settings::forEachValue(Visit&& v) {
    // The indices 0 to 2 are more than labels: loadSettings() reads these three with the looser
    // rule for true.
    v(0, "saveAllWavesInFXB", saveAllWavesInFXB);
    v(1, "saveWavesInProject", saveWavesInProject);
    v(2, "previewWaves", previewWaves);
    v(3, "autoplayWaves", autoplayWaves);
    v(4, "autoplayWavesInBrowser", autoplayWavesInBrowser);
    v(5, "previewPrograms", previewPrograms);
    v(6, "bankSaveCopyContent", bankSaveCopyContent);
    v(7, "performanceSaveCopyContent", performanceSaveCopyContent);
    v(8, "programSaveCopyContent", programSaveCopyContent);
    v(9, "matrixSaveCopyContent", matrixSaveCopyContent);
    v(10, "usePlaces", usePlaces);
    v(11, "autoCreateSoundItems", autoCreateSoundItems);
    v(12, "loadExistingWaves", loadExistingWaves);
    v(13, "loadExistingPrograms", loadExistingPrograms);
    v(14, "loadExistingPerformances", loadExistingPerformances);
    v(15, "loadExistingWaveMatrixes", loadExistingWaveMatrixes);
    v(16, "dragReplaceWaveToSampleList", dragReplaceWaveToSampleList);
    v(17, "copyLoopsWhenReplacingWave", copyLoopsWhenReplacingWave);
    v(18, "uiSize", uiSize);
    v(19, "enableTooltips", enableTooltips);
    v(20, "undoQueueSize", undoQueueSize);
    v(21, "fixedKeyRange", fixedKeyRange);
    v(22, "forceFixedKeyMapping", forceFixedKeyMapping);
    v(23, "enableLayerPartitions", enableLayerPartitions);
    v(24, "useMIDINoteNames", useMIDINoteNames);
    // The index jumps from 24 to 26, so a visitor must not take it for a gapless position in an
    // array.
    v(26, "knobMode", knobMode);
    v(27, "midiEditMode", midiEditMode);
    v(28, "sampleFolder", sampleFolder);
    v(29, "autoMapLowKey", autoMapLowKey);
    v(30, "autoMapHighKey", autoMapHighKey);
    v(31, "velocityCurve", velocityCurve);
    v(32, "programChangeMode", programChangeMode);
    v(33, "useBankSelect", useBankSelect);
    v(34, "showProgramNumbers", showProgramNumbers);
    v(35, "interpolation", interpolation);
    v(36, "renderInterpolation", renderInterpolation);
    v(37, "loadOutputs", loadOutputs);
    v(38, "octaveOffset", octaveOffset);
    v(39, "midiKeysAsNumbers", midiKeysAsNumbers);
    v(40, "showNotifications", showNotifications);
    v(41, "skin", skin);
    v(42, "useHardwareAcceleratedUI", useHardwareAcceleratedUI);
    v(43, "peaksFolder", peaksFolder);
    v(44, "peaksInFolder", peaksInFolder);
    v(45, "sampleFormat", sampleFormat);
    v(46, "showKeymapperGrid", showKeymapperGrid);
    v(47, "rexDLLFailed", rexDLLFailed);
    v(48, "samplerMidiCC", samplerMidiCC);
    v(49, "samplerMidiKey", samplerMidiKey);
    v(50, "samplerMidiChannel", samplerMidiChannel);
    v(51, "previewVolume", previewVolume);
    v(52, "autoRemapOnDrop", autoRemapOnDrop);
}

}  // namespace ZV
