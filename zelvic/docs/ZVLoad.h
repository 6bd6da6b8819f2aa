#pragma once
// A load job: the file being read (or data embedded in the plug-in state),
// the bank that receives what is read, the policies that decide about reuse,
// progress and missing files, and the search folders. Each file a document
// refers to gets a job of its own, derived from the referring one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mvlib/FileInfo.h"
#include "mvlib/Path.h"
#include "mvlib/RefCounted.h"
#include "zelvic/docs/Policies.h"

namespace MvLib {
class InputData;
}
namespace MvPlug {
class Wave;
}

namespace ZV {

class Bank;
class Program;
class Performance;
class WaveMatrix;
class LoadFilter;
struct WaveEdit;

class ZVLoad : public MvLib::FS::FileInfo, public FindMissing {
  public:
    enum Mode : std::int32_t { Files = 0, State = 1 };

    ZVLoad(Bank& bank, std::u16string_view path, MvLib::FS::PathList& folders, FindMissing& missing,
           LoadFilter& filter, std::int32_t mode = Files);
    // The job for a path stored in the parent's document, resolved against
    // the parent's folder and the search folders (ZV::resolveFilePath), with
    // the parent as the missing-file policy.
    ZVLoad(ZVLoad& parent, std::u16string_view storedPath);
    // The job for data embedded in the parent's data, described by facts.
    ZVLoad(ZVLoad& parent, const MvLib::FS::FileInfo& facts);
    // The job for a state's document read beside others: into a bank of its
    // own, naming the parent's items by position, its waves' settings kept
    // in edits, and with policies that ask no one.
    ZVLoad(ZVLoad& parent, Bank& apart, std::vector<WaveEdit>& edits, FindMissing& missing,
           LoadFilter& filter);

    // As the policy of derived jobs: notes that paths changed, then asks ours.
    bool locate(std::u16string& path) override;
    bool skipFailed(const std::u16string& path) override;

    // Per kind: reuse an item already loaded from the file, else read it (the
    // data when given, else the file) and stamp it with the file facts.
    MvPlug::Wave* loadWave(const MvLib::FS::FileInfo& file);
    Program* loadProgram(const MvLib::FS::FileInfo& file, const MvLib::InputData* data);
    Performance* loadPerformance(const MvLib::FS::FileInfo& file, const MvLib::InputData* data);
    WaveMatrix* loadWaveMatrix(const MvLib::FS::FileInfo& file, const MvLib::InputData* data);
    Bank* readBank(const MvLib::FS::FileInfo& file, const MvLib::InputData* data);
    // An importer's program into the job's bank: neither "<none>" nor a
    // program already listed is added.
    void addProgram(const MvLib::SharedRef<Program>& program);

    const MvLib::FS::FileInfo& facts() const { return *this; }
    bool stateMode() const { return mode == State; }

    MvLib::FS::PathList& folders;
    Bank& bank;
    LoadFilter& filter;
    FindMissing& missing;
    std::int32_t mode;
    std::size_t folderCount;
    bool pathsChanged = false;
    // The bank whose lists a state's documents name by position: the job's
    // own, unless a document is read apart into a bank of its own.
    Bank* positions = nullptr;
    Bank& positioned() const { return positions ? *positions : bank; }
    // Set while documents are read side by side: the settings a program
    // gives its waves are kept here, off the waves the others read.
    std::vector<WaveEdit>* waveEdits = nullptr;
};

// Path operations: a job for the path, then the kind's load.
MvPlug::Wave* loadWaveFile(ZVLoad& job, std::u16string_view path);
Program* loadProgramFile(ZVLoad& job, std::u16string_view path);
Performance* loadPerformanceFile(ZVLoad& job, std::u16string_view path);
WaveMatrix* loadWaveMatrixFile(ZVLoad& job, std::u16string_view path);
Bank* loadBankFile(ZVLoad& job, std::u16string_view path);

// Embedded-data operations (plug-in state).
Program* loadProgramData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data);
Performance* loadPerformanceData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data);
WaveMatrix* loadWaveMatrixData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data);
Bank* loadBankData(ZVLoad& job, const MvLib::FS::FileInfo& file, const MvLib::InputData& data);

}  // namespace ZV
