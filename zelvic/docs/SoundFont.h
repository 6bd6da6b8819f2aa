#pragma once
// A SoundFont 2 file as a sound item: its presets and samples are listed when
// it opens, and brought into a bank as waves and programs on demand.
#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mvlib/MappedFile.h"
#include "mvlib/RefCounted.h"
#include "mvplug/import/ImportBank.h"
#include "mvplug/wave/SoundItem.h"
#include "mvplug/wave/Wave.h"
#include "sys/os/File.h"

namespace ZV {

class Bank;
class Group;
class Program;
class ProcessCallbacks;

class BankImporter;

// The sample data of an import, read on a worker thread while the caller goes
// on: the waves exist with their sizes, headers and loops when the import
// returns, and hold their samples once finish has returned. Nothing may read
// or copy those samples before. One import per fill. The samples' memory is
// taken only as the reading starts: when the import returns, or, for a fill
// made to wait, when the caller is done with what it held meanwhile.
class SampleFill {
  public:
    enum class Start { AtImport, WhenAsked };

    // threads: how many read beside each other, for a caller that waits
    // for them rather than going on.
    explicit SampleFill(Start start = Start::AtImport, unsigned threads = 1);
    // Stops the reading at the next sample and waits for it.
    ~SampleFill();
    SampleFill(const SampleFill&) = delete;
    SampleFill& operator=(const SampleFill&) = delete;

    // Starts the reading of a fill made to wait, once its import has returned.
    void start();
    // Waits for the samples, starting their reading first if need be. A
    // failure of the reading is thrown here, in the words of an import that
    // reads them itself.
    void finish();

    struct Impl;

  private:
    friend class SoundFont;
    std::unique_ptr<Impl> impl_;
};

class SoundFont : public MvPlug::SoundItem {
  public:
    class Impl;

    struct WaveRecord {
        std::u16string name;
        std::uint8_t channels = 1;
        std::uint32_t dataSize = 0;  // bytes of the 16-bit data
        std::uint16_t first = 0;     // the mono or left sample header
        std::uint16_t second = 0xFFFF;
    };
    struct PresetEntry {
        std::u16string name;
        std::uint16_t index = 0;  // record number in the preset headers
    };

    // Throws what the reader throws.
    SoundFont(const std::u16string& path, ProcessCallbacks& progress);
    SoundFont(const SoundFont&) = delete;
    SoundFont& operator=(const SoundFont&) = delete;
    ~SoundFont() override;

    std::size_t memUsage() const override;

    const std::vector<WaveRecord>& samples() const;
    const std::vector<PresetEntry>& presets() const;

    // Failures become "Could not load " + path + "#" + name.
    MvPlug::Wave* loadSample(const WaveRecord& record, Bank* bank, ProcessCallbacks* progress);
    Program* loadPreset(const PresetEntry& preset, Bank* bank, ProcessCallbacks* progress);
    // Every wave (or those the importer accepts), then without an importer
    // every preset and a performance named after the file. Failures become
    // "Could not load " + path. With a fill, the samples are read by it.
    void import(Bank& bank, ProcessCallbacks* progress, BankImporter* importer, SampleFill* fill = nullptr);

    const std::shared_ptr<Impl>& impl() const { return impl_; }

  private:
    std::shared_ptr<Impl> impl_;
};

// Chooses which samples of a SoundFont a state restore needs: accept gives
// the slot that receives the wave, or false to pass the sample by.
class BankImporter {
  public:
    virtual ~BankImporter() = default;
    virtual bool accept(std::uint16_t firstSampleHeader, const SoundFont::WaveRecord& record,
                        MvLib::SharedRef<MvPlug::Wave>*& slot) = 0;
};

class SoundFont::Impl {
  public:
    // One sub-chunk of the preset data: records inside the mapping.
    struct RecordTable {
        const std::uint8_t* data = nullptr;
        std::uint32_t count = 0;
        std::uint32_t recordSize = 0;
        // The sub-chunk's id, for refusals.
        std::uint32_t id = 0;
        // Throws std::out_of_range naming the table and the record.
        const std::uint8_t* at(std::uint32_t i) const;
        // "record 7 of the 'pbag' table (of 5)"; "the 'pbag' table".
        std::string recordName(std::uint32_t i) const;
        std::string name() const;
        explicit operator bool() const { return data != nullptr; }
    };
    enum Table { Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr, TableCount };
    static constexpr std::uint32_t recordSizes[TableCount] = {38, 4, 10, 4, 22, 4, 10, 4, 46};

    // The sample header fields the importer reads.
    struct SampleHeader {
        std::uint32_t start, end, loopStart, loopEnd, sampleRate;
        std::uint8_t originalPitch;
        std::int8_t pitchCorrection;
        std::uint16_t link, type;
        std::uint32_t frames() const { return end > start ? end - start : 0; }
    };

    struct LoadContext {
        Bank* bank;
        std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;  // one per sample header
        ProcessCallbacks* progress;
        std::vector<std::uint8_t> buffer;
        // The bank's waves of this file when the context was made, by sample header.
        std::multimap<std::int32_t, MvPlug::Wave*> existing;
        SampleFill::Impl* fill = nullptr;      // reads the samples when set
        MvPlug::SampleArena* arena = nullptr;  // holds the samples when set
        // The exclusive classes of the program being made, by choke group less one.
        std::array<std::uint16_t, 8> chokeClasses{};
    };

    struct GenValue {
        std::uint16_t amount = 0;
        std::uint16_t generator = 59;  // 59: empty
        float factor = 1;
        GenValue& operator+=(const GenValue& o);
        double value() const;
        std::int16_t samount() const { return static_cast<std::int16_t>(amount); }
        std::uint8_t lo() const { return static_cast<std::uint8_t>(amount & 0xFF); }
        std::uint8_t hi() const { return static_cast<std::uint8_t>(amount >> 8); }
    };
    // A zone's generators by number. Numbers from 60 on name no generator the
    // importer reads, so they are not kept.
    class GenMap {
      public:
        static constexpr std::uint16_t Size = 60;
        bool contains(std::uint16_t g) const { return g < Size && (present_ >> g & 1); }
        const GenValue* find(std::uint16_t g) const { return contains(g) ? &values_[g] : nullptr; }
        // The entry, made as GenValue() where absent; nullptr past the numbers kept.
        GenValue* entry(std::uint16_t g) {
            if (g >= Size) return nullptr;
            present_ |= std::uint64_t(1) << g;
            return &values_[g];
        }
        // f(number, value) for each entry, in increasing number.
        template <typename F>
        void forEach(F&& f) const {
            for (std::uint64_t m = present_; m; m &= m - 1) {
                const auto g = static_cast<std::uint16_t>(std::countr_zero(m));
                f(g, values_[g]);
            }
        }

      private:
        std::array<GenValue, Size> values_{};
        std::uint64_t present_ = 0;
    };

    Impl(const std::u16string& path, ProcessCallbacks& progress);
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    static std::u16string readName(const std::uint8_t* field);
    // frames 16-bit samples from the byte at position as floats; buffer is scratch.
    static void readSamples(int fd, std::uint64_t position, std::uint32_t frames, float* out,
                            std::vector<std::uint8_t>& buffer);
    SampleHeader sampleHeader(std::uint32_t i) const;
    std::uint32_t sampleHeaderCount() const { return tables[Shdr].count; }

    LoadContext makeContext(Bank* bank, ProcessCallbacks* progress) const;
    MvPlug::Wave* makeWave(const WaveRecord& record, LoadContext& context);
    void addLoop(MvPlug::Wave& wave, const SampleHeader& h) const;
    void loadAll(LoadContext& context, BankImporter* importer);
    Program* makeProgram(const PresetEntry& preset, LoadContext& context);

    static std::int16_t defaultAmount(std::uint16_t generator);
    static bool isSummed(std::uint16_t generator);
    static int modulationSlotOf(std::uint16_t generator);
    void applyGenerator(std::uint16_t generator, const GenMap& zone, Group& group, LoadContext& context);

    std::u16string path;
    std::ifstream file;
    Sys::Os::Fd sampleFile;  // the same file, for the samples
    MvLib::IO::MappedFile presetData;
    RecordTable tables[TableCount];
    std::uint64_t samplePosition = 0;
    // The byte of the file being read while the structure is walked, for
    // the error that names the place.
    std::uint64_t readingAt = 0;
    std::uint64_t sampleBytes = 0;  // of the "smpl" body present in the file
    std::vector<PresetEntry> presets;
    std::vector<WaveRecord> waves;
    std::vector<std::uint16_t> sampleToWave;
    MvLib::SharedRef<MvPlug::ImportBank> importBank;

  private:
    void readSkeleton(std::uint64_t& pdtaPos, std::uint64_t& pdtaSize);
    void readTables(std::uint64_t base);
    void joinSamples();
    void listPresets();
    std::uint32_t findPartner(std::uint32_t i) const;
    static std::uint8_t chokeGroupOf(std::uint16_t exclusiveClass, LoadContext& context);
    void convertInstrument(std::uint16_t instrument, const GenMap& presetZone, Program& program,
                           LoadContext& context);
};

}  // namespace ZV
