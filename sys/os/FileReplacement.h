#pragma once
// Writing a file so that no reader ever sees it half written: the bytes go to
// a temporary file in the target's own folder (a rename cannot cross file
// systems), which replaces the target once it is complete. An existing
// symbolic link is written through: the file it leads to is replaced and the
// link stays. A target that exists and is not a regular file (a device, a
// FIFO) is written directly, never replaced by a file. The target's folder
// must exist; it is never made.
#include <functional>
#include <stdexcept>
#include <string>

namespace Sys::Os {

class FileReplacement {
  public:
    // A relative target is taken from the current folder. Throws
    // std::runtime_error "Folder does not exist: " + folder, or "Could not
    // create temp file: " + the path tried. `naming` hears each temporary's
    // name before the file is made, so that a signal handler knows it from
    // the first moment it can exist.
    explicit FileReplacement(const std::string& target,
                             const std::function<void(const std::string&)>& naming = {});
    // Removes the temporary unless committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Where the writer writes: the temporary (made empty), or the target itself.
    const std::string& path() const { return path_; }
    // The file that commit replaces (the end of a link chain).
    const std::string& target() const { return target_; }
    bool direct() const { return path_ == target_; }
    // Moves the temporary over the target, keeping the mode an existing
    // target had; nothing for a direct target. Throws std::runtime_error
    // "Could not create file: " + target.
    void commit();

  private:
    std::string target_, path_;
    bool committed_ = false;
};

}  // namespace Sys::Os
