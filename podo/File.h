#pragma once
// The maker's file object over either of two back ends, the system's file
// descriptors or a C stream. Failures never throw: each operation leaves a
// result code (1 to 7, or a system error number after a failed system read,
// write or flush). Paths accept "/" and "\"; a path with a drive letter
// names nothing here.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "podo/Str.h"

enum : uint32_t {
    kPodoFileRead = 0x1,
    kPodoFileWrite = 0x2,
    kPodoFileCreate = 0x4,  // with write: made anew, missing folders first
    kPodoFileExclusive = 0x8,
    kPodoFileText = 0x200,
    kPodoFileReadOnly = 0x20000,  // a created file gets mode 0444
    kPodoFileHidden = 0x40000,    // no such attribute here: ignored
    kPodoFileSystem = 0x80000,    // likewise
};

enum : int32_t {
    kPodoFileOk = 0,
    kPodoFileUnknown = 1,
    kPodoFileNoMemory = 2,
    kPodoFileNoAccess = 3,
    kPodoFileBadFormat = 4,
    kPodoFileBadVersion = 5,
    kPodoFileBadData = 6,
    kPodoFileUnsupported = 7,
};

// The text of a result code; a system error number reads as a failed access.
const char* podoFileErrorText(int32_t code);

class podoFile {
  public:
    // Opens at once with the system back end.
    podoFile(podoStr& path, uint32_t mode);
    // Opens only when a path is given.
    explicit podoFile(podoStr* path = nullptr, uint32_t mode = 0, bool stream = false);
    virtual ~podoFile();
    podoFile(const podoFile&) = delete;
    podoFile& operator=(const podoFile&) = delete;

    virtual int32_t podoFileOpen(podoStr& path, uint32_t mode, bool stream);
    virtual int32_t close(bool hardFlush);
    virtual bool isOpen() const;
    // The C stream, or the descriptor's address for the system back end;
    // null when closed.
    virtual void* handle();
    virtual podoStr& path();
    virtual uint32_t mode() const;
    virtual uint64_t size();
    // origin 0 start, 1 current, 2 end.
    virtual uint64_t seek(int64_t offset, int32_t origin);
    virtual uint64_t rewind();
    virtual uint64_t position();
    virtual uint32_t read(void* buffer, uint32_t size, uint32_t count);
    virtual uint32_t write(const void* data, uint32_t size, uint32_t count);
    // Formats into 1024 wide characters and writes them as UTF-16LE.
    virtual uint32_t printWide(const char16_t* format, ...);
    virtual uint32_t print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool isEnd();
    virtual int32_t flush(bool hard);
    virtual bool setBuffer(uint32_t size);
    virtual int32_t result() const;
    virtual int32_t setResult(int32_t code);
    virtual void clearResult();
    virtual uint32_t writeDirect(const void* data, uint32_t size, uint32_t count);
    virtual int32_t flushBuffer();

  private:
    bool ready(bool needRead, bool needWrite, int32_t wrongMode);
    uint32_t writeBytes(const void* data, std::size_t n);

    bool stream_ = false;
    FILE* file_ = nullptr;
    int fd_ = -1;
    podoStr path_;
    uint32_t mode_ = 0;
    uint64_t position_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    uint32_t bufferCapacity_ = 0;
    uint32_t bufferUsed_ = 0;
    int32_t result_ = 0;
};

// Makes the folder and every missing one above it; true when the last
// creation succeeded (false when it was there already).
bool podoMakeDirectory(podoStr& path);
// Moves source over destination in one rename, which replaces an existing
// destination without a moment in which neither file exists.
bool podoReplaceFile(podoStr& source, podoStr& destination);
// The folder a path names, as the system takes it: "\" becomes "/"; empty
// for a path with a drive letter.
std::string podoOsPath(const char* path);

// ---- The synthesizer's file functions ---------------------------------------

// The names in a folder that end in an extension (ASCII case ignored), in the
// file system's order; folders are left out.
class folderScan {
  public:
    folderScan(const char* folder, const char* extension);
    ~folderScan();
    folderScan(const folderScan&) = delete;
    folderScan& operator=(const folderScan&) = delete;
    // name: room for 260 bytes.
    bool next(char* name);

  private:
    std::string folder_;
    std::string extension_;
    void* listing_ = nullptr;
    bool started_ = false;
};

// Each copies into out (size bytes, terminated, cut) and answers false,
// without output, when the path has no separator after its first character.
bool getFolderPart(const char* path, char* out, int size);
bool getFileNamePart(const char* path, char* out, int size);
bool getBaseName(const char* path, char* out, int size);
