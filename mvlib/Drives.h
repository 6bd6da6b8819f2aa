#pragma once
// The places a browser offers above every folder: on this system the root
// of the file system and the user's home folder.
#include <string>
#include <vector>

namespace MvLib::FS {

struct Drive {
    std::u16string root;  // absolute folder path
    std::u16string text;  // what a list shows; empty shows the root
};

// The root "/" first, then $HOME (else the password entry's home) when it
// names an existing folder other than the root.
std::vector<Drive> listDrives();

}  // namespace MvLib::FS
