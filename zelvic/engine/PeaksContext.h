#pragma once
// Where the peak files of the plug-in's waves live: beside the wave, or in
// the peaks folder of the settings under a name derived from the wave's path,
// when the user wants them there or the wave's folder cannot be written.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mvplug/wave/Peaks.h"
#include "zelvic/engine/Zelvic.h"

namespace ZV {

// 40 lower-case hex digits of the SHA-1 of the path in UTF-8, its ASCII
// letters lower-cased first (so paths differing only in ASCII case share it).
std::string peakKey(std::u16string_view wavePath);

// The placement rule on its own: mode is the "peaksInFolder" setting, folder
// "peaksFolder". May create the peaks subfolder and an empty peak file.
std::u16string placePeakFile(std::u16string_view wavePath, bool writing, std::int32_t mode,
                             std::u16string_view folder);

class Zelvic::ZVPeaksContext : public MvPlug::PeaksContext {
  public:
    explicit ZVPeaksContext(Zelvic& plugin) : plugin_(&plugin) {}
    // Reads the two settings as they stand; throws only for text conversions.
    std::u16string peakFilePath(const MvPlug::Wave& wave, int writing) override;

  private:
    Zelvic* plugin_;
};

}  // namespace ZV
