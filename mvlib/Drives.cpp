/*
 * Builds the list of browsing places anew on each call.
 */
#include "mvlib/Drives.h"

#include "mvlib/Path.h"
#include "sys/os/System.h"

namespace MvLib::FS {

std::vector<Drive> listDrives() {
    std::vector<Drive> drives{{u"/", {}}};
    std::u16string home = fromNative(Sys::Os::homeFolder());
    while (home.size() > 1 && isSeparator(home.back())) home.pop_back();
    // A home of "//" has shrunk to "/" by now and is not listed twice.
    if (home != u"/" && !isRelative(home) && isFolder(home)) drives.push_back({home, u"Home"});
    return drives;
}

}  // namespace MvLib::FS
