/*
 * Holds a sound set as four lists of shared references, together with the callback interfaces
 * through which loading and saving report progress and ask for decisions. LoadFilter answers
 * whether an item for a file is already held, and Bank implements it, so a bank can itself be
 * handed to a load. The performance that plays stands apart from the lists: it is a bare atomic
 * pointer, so something else has to keep its target alive. The MIDI, automation and output
 * settings are public fields, and writing one passes through no method of the bank that could note
 * the change.
 */
#pragma once
// The root of the sound set: programs, performances, waves and wave matrices,
// the performance that plays now and the bank-wide MIDI and output settings.
// It is also the load filter that finds items already loaded from a file.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvplug/wave/SoundItem.h"
#include "zelvic/model/OutputBus.h"
#include "zelvic/model/Performance.h"
#include "zelvic/model/Program.h"
#include "zelvic/model/WaveMatrix.h"

namespace MvPlug {
class Wave;
}

namespace ZV {

// The defaults do nothing, so an implementer overrides just what it wants to report. The two
// progress overloads share a name: a derived class that overrides one hides the other from calls
// made through the derived type, unless it adds a using declaration.
class ProcessCallbacks {
  public:
    virtual ~ProcessCallbacks() = default;
    virtual void progress(const std::u16string& action, const std::u16string& item) {
        (void)action, (void)item;
    }
    virtual void progress(const std::u16string& status) { (void)status; }
    virtual void finished() {}
};

class LoadFilter : public ProcessCallbacks {
  public:
    // An item already held for the same file, or null; no reference is added.
    virtual MvPlug::Wave* findExistingWave(const MvLib::FS::FileInfo& file) = 0;
    virtual Program* findExistingProgram(const MvLib::FS::FileInfo& file) = 0;
    virtual Performance* findExistingPerformance(const MvLib::FS::FileInfo& file) = 0;
    virtual WaveMatrix* findExistingWaveMatrix(const MvLib::FS::FileInfo& file) = 0;

    // Finds nothing.
    static LoadFilter& loadedNothing();
};

class SaveFilter : public ProcessCallbacks {
  public:
    // Values for the reason argument of mayOverwrite. That argument is a plain 32-bit integer, and
    // this unscoped enum converts to it without a cast.
    enum Reason : std::int32_t { Exists = 0, ChangedOnDisk = 1 };
    // True: write (to target, which the filter may replace); false: leave the file alone.
    virtual bool mayOverwrite(const std::u16string& existing, std::u16string& target,
                              std::int32_t reason) = 0;

    static SaveFilter& overwriteAll();
    static SaveFilter& overwriteNone();
};

enum class ProgChangeMode : std::int32_t { Performance = 0, Program = 1, Off = 2 };
// Sized to the three modes, whose values run from 0 to 2 and so are valid indices. A new mode
// needs the array size raised as well.
extern const std::array<const char16_t*, 3> progChangeModeNames;

struct ExternalController {
    std::uint8_t ctrl = 0;
    std::int32_t offset = 0;
    bool operator==(const ExternalController&) const = default;
};

// The performance that plays: a MIDI program change switches it on the audio
// thread, so it is read and written whole wherever it is, and the editor may
// read it unlocked. Not counted: "<none>" or an element of the bank's list.
class CurrentPerformance {
  public:
    // Not explicit, so a plain pointer converts where a CurrentPerformance is expected.
    CurrentPerformance(Performance* p = nullptr) : p_(p) {}
    // std::atomic cannot be copied, so copying is written out as a load followed by a store. The
    // pair is not one atomic step: a switch made in the source between the two is not carried
    // over.
    CurrentPerformance(const CurrentPerformance& o) : p_(o.get()) {}
    CurrentPerformance& operator=(const CurrentPerformance& o) { return *this = o.get(); }
    CurrentPerformance& operator=(Performance* p) {
        // Release pairs with the acquire in get(): a thread that reads the new pointer also sees
        // what was written to the performance before it was stored here.
        p_.store(p, std::memory_order_release);
        return *this;
    }
    // Each call is a load of its own, and so is each use of the operators below. Code that touches
    // several members of the performance should keep the result of one get() in a local, or a
    // program change in between could make it mix two performances.
    Performance* get() const { return p_.load(std::memory_order_acquire); }
    operator Performance*() const { return get(); }
    Performance* operator->() const { return get(); }
    Performance& operator*() const { return *get(); }

  private:
    std::atomic<Performance*> p_;
};

// Overrides the four lookups of LoadFilter and leaves the progress callbacks at their empty
// defaults, so a load that uses a bank directly as its filter reports its progress to nobody.
class Bank : public MvPlug::SoundItem, public LoadFilter {
  public:
    using ProgramRef = MvLib::SharedRef<Program>;
    using PerformanceRef = MvLib::SharedRef<Performance>;
    using WaveRef = MvLib::SharedRef<MvPlug::Wave>;
    using WaveMatrixRef = MvLib::SharedRef<WaveMatrix>;
    // Length of automationOffsets, whose valid indices are therefore 0 to 127.
    static constexpr std::size_t AutomationCount = 128;
    static constexpr std::size_t ExternalControllerCount = 16;

    explicit Bank(const std::u16string& name = std::u16string());
    Bank(const std::u16string& name, std::uint64_t fileTime, std::uint64_t fileSize);
    Bank(const Bank& o);
    Bank(Bank&& o) noexcept;
    Bank& operator=(const Bank& o);
    Bank& operator=(Bank&& o) noexcept;
    ~Bank() override;

    void assign(const Bank& o, bool withOutputs);

    std::vector<ProgramRef>& programs() { return programs_; }
    const std::vector<ProgramRef>& programs() const { return programs_; }
    // Hands out the list itself. Code that erases an entry through it must first point
    // currentPerformance elsewhere if that entry is playing, because the pointer holds no
    // reference of its own.
    std::vector<PerformanceRef>& performances() { return performances_; }
    const std::vector<PerformanceRef>& performances() const { return performances_; }
    std::vector<WaveRef>& waves() { return waves_; }
    const std::vector<WaveRef>& waves() const { return waves_; }
    std::vector<WaveMatrixRef>& waveMatrices() { return waveMatrices_; }
    const std::vector<WaveMatrixRef>& waveMatrices() const { return waveMatrices_; }

    bool isEmpty() const;
    bool containsWave(const MvPlug::Wave* w) const;
    bool containsWaveMatrix(const WaveMatrix* m) const;
    bool containsProgram(const Program* p) const;
    bool containsPerformance(const Performance* p) const;
    // Compares addresses with the shared none object. "No performance" must therefore be stored as
    // that object: a null pointer would count as a current performance.
    bool hasCurrentPerformance() const { return currentPerformance != &Performance::none(); }

    bool isModified() const override;
    void clearModified() override;

    Bank& addWave(MvPlug::Wave* w);
    Bank& addWaveMatrix(WaveMatrix* m);
    Bank& addProgram(Program* p);
    Bank& addPerformance(Performance* p);
    Bank& addSplitWave(const Split& s);
    Bank& addSplitWaves(const std::vector<Split>& splits);
    Bank& addGroupWaves(const Group& g);
    Bank& addGroupWaves(const std::vector<MvLib::SharedRef<Group>>& groups);
    Bank& addProgramWithWaves(Program* p);
    Bank& addSlotProgram(const ProgramSlot& s) { return addProgramWithWaves(s.program()); }
    Bank& addSlotPrograms(const std::vector<MvLib::SharedRef<ProgramSlot>>& slots);
    Bank& addPerformanceWithSlots(Performance* p);
    Bank& addCellWave(const Cell& c);
    Bank& addCellWaves(const std::vector<Cell>& cells);
    Bank& addWaveMatrixWithWaves(WaveMatrix* m);
    template <typename It>
    Bank& addPrograms(It first, It last) {
        // The double dereference goes from iterator to reference to object, so the range may hold
        // shared references or plain pointers.
        for (; first != last; ++first) addProgram(&**first);
        return *this;
    }

    Bank& removeProgram(const Program* p);
    Bank& removeWave(const MvPlug::Wave* w);
    Bank& removeWaveMatrix(const WaveMatrix* m);
    Bank& removePerformance(const Performance* p);
    Bank& removeNoneWaves();
    void clear();

    void merge(const Bank& other);

    MvPlug::Wave* findExistingWave(const MvLib::FS::FileInfo& file) override;
    Program* findExistingProgram(const MvLib::FS::FileInfo& file) override;
    Performance* findExistingPerformance(const MvLib::FS::FileInfo& file) override;
    WaveMatrix* findExistingWaveMatrix(const MvLib::FS::FileInfo& file) override;

    // Same length, and equal characters after upper-casing, with '\' equal to '/'.
    static bool samePath(const std::u16string& a, const std::u16string& b);

    ProgChangeMode programChangeMode = ProgChangeMode::Performance;
    bool useBankSelect = false;
    CurrentPerformance currentPerformance;
    // The empty braces zero all the offsets; without them a default-initialized array of floats
    // would hold indeterminate values.
    std::array<float, AutomationCount> automationOffsets{};
    std::array<ExternalController, ExternalControllerCount> externalControllers{};
    OutputBusTable outputs;
    std::int8_t interpolation = 0;

  private:
    void copyFields(const Bank& o, bool withOutputs);

    std::vector<ProgramRef> programs_;
    std::vector<PerformanceRef> performances_;
    std::vector<WaveRef> waves_;
    std::vector<WaveMatrixRef> waveMatrices_;
};

}  // namespace ZV
