#pragma once
// Opening files over file facts, and temporary files that are moved into
// place when complete.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "mvlib/FileInfo.h"
#include "sys/os/File.h"

namespace MvLib::FS {

// An owned file descriptor, closed with its holder; empty is -1.
using FileHandle = Sys::Os::Fd;

struct File {
    // Mode 0 read (must exist); 1 write and 2 read and write (opened without
    // truncation, else created with missing parent folders); any other mode
    // gives an empty handle. Throws std::runtime_error "Cannot open file: " + path
    // + ": " + the reason ("No such file", "Permission denied", "Is a directory").
    static FileHandle open(const FileInfo& file, int mode);

    struct CStreamCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using CStream = std::unique_ptr<std::FILE, CStreamCloser>;
    // A C stream for writing ("wb") on a duplicate of fd, for writers that
    // need the C library; fd stays open and owned by the caller. Throws
    // std::runtime_error "Could not duplicate handle" or "Could not open C
    // file stream".
    static CStream openCStream(int fd);
};

class TempFile {
  public:
    // A relative name goes in the user's temporary folder. Throws
    // std::runtime_error "Could not create temp file: " + the path tried.
    explicit TempFile(std::u16string_view name);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void create(std::u16string_view name);
    // Moves the file over target; afterwards nothing is deleted. Throws
    // std::runtime_error "Could not create file: " + target.
    void keepAs(std::u16string_view target);
    void deleteNow();

    const FileInfo& info() const { return info_; }
    const std::u16string& path() const { return info_.path; }

  private:
    FileInfo info_;
    std::u16string toDelete_;
};

}  // namespace MvLib::FS
