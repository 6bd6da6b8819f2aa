#pragma once
// The reading frame of the four document kinds: element names become small
// ids, a stack keeps the open elements, the root's version attributes are
// kept for the legacy rules, and every start and end of an element goes to
// the reader of the kind with its id and its parent's id. References to other
// items resolve by list position in the plug-in state and by loading the
// referenced file otherwise.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvlib/XML.h"
#include "mvplug/wave/Loop.h"
#include "zelvic/model/GroupParams.h"

namespace MvPlug {
class Wave;
}

namespace ZV {

class ZVLoad;
class Program;
class Performance;
class WaveMatrix;
class Group;

// What one <wave> of a program document sets on its wave, kept aside while
// other documents that may name the wave are read at the same time.
struct WaveEdit {
    MvPlug::Wave* wave = nullptr;
    std::optional<std::uint8_t> rootKey;
    std::optional<std::int8_t> fineTune;
    std::optional<std::uint32_t> start;
    std::optional<std::uint32_t> end;
    std::optional<float> tempo;
    bool setsLoops = false;
    MvPlug::LoopList loops;

    // Whether putting it on the wave would leave every byte as it is.
    bool leavesAsIs(const MvPlug::Wave& w) const;
};

enum ElementId : std::int32_t {
    ElNone = 0,
    ElBank = 1,
    ElXctrl,
    ElMidi,
    ElAutomation,
    ElOutput,
    ElWave,
    ElProgram,
    ElRange,
    ElGroup,
    ElAeg,
    ElEnv1,
    ElEnv2,
    ElLfo1,
    ElLfo2,
    ElSeq1,
    ElSeq2,
    ElSeq3,
    ElFilter,
    ElModulation,
    ElEntry,
    ElSplit,
    ElPerformance,
    ElSlot,
    ElWaveMatrix,
    ElXAxis,
    ElYAxis,
    ElColumn,
    ElRow,
    ElCell,
    ElFx,
    ElInsert,
    ElParam,
    ElSend,
    ElAmp,
    ElPan,
    ElTranspose,
    ElDetune,
    ElLevel,
    ElSwitcher,
    ElLoop,
    ElFade,
};

class ZVHandler : public MvLib::XML::DefaultHandler {
  public:
    explicit ZVHandler(ZVLoad& job) : job(job) {}
    virtual ~ZVHandler() = default;

    void startDocument() override;
    void endDocument() override;
    void startElement(const std::u16string& uri, const std::u16string& localName, const std::u16string& qName,
                      const MvLib::XML::Attributes& attributes) override;
    void endElement(const std::u16string& uri, const std::u16string& localName,
                    const std::u16string& qName) override;
    // The readers keep no names: the parser's own texts are enough.
    void startElementView(std::u16string_view uri, std::u16string_view localName, std::u16string_view qName,
                          const MvLib::XML::Attributes& attributes) override;
    void endElementView(std::u16string_view uri, std::u16string_view localName,
                        std::u16string_view qName) override;
    void ignorableWhitespaceView(std::u16string_view) override {}
    bool takesWhitespace() const override { return false; }

    virtual void handleStart(int id, int parent, const std::u16string& uri,
                             const MvLib::XML::Attributes& attributes) = 0;
    virtual void handleEnd(int id) { (void)id; }

    // The id of an exact name; 0 for any other name.
    static int elementId(std::u16string_view localName);
    // The id of the element open, 0 outside the root.
    int openElement() const { return stack_.empty() ? 0 : stack_.back(); }

    static int intAttr(std::u16string_view text);
    static bool isTrue(std::u16string_view text);
    static bool boolAttr(std::u16string_view text, bool byDefault);

    MvPlug::Wave* waveRef(std::u16string_view text);
    Program* programRef(std::u16string_view text);
    Performance* performanceRef(std::u16string_view text);
    WaveMatrix* waveMatrixRef(std::u16string_view text);

    ZVLoad& job;
    std::int32_t createdBy = 0;
    std::int32_t compat = 0;

  protected:
    // An attribute of the element being handled; empty when absent.
    std::u16string_view attr(const MvLib::XML::Attributes& a, std::u16string_view name) const {
        const std::u16string_view v = a.valueOf(uri_, name);
        noteAsked(name, v, true);
        return v;
    }
    // The values of a list of names, in its order. A list is asked by one
    // kind of element, whose id keeps what was learnt of its names.
    template <std::size_t N>
    std::array<std::u16string_view, N> attrs(const MvLib::XML::Attributes& a, int id,
                                             const std::u16string_view (&names)[N]) const {
        static_assert(N <= MvLib::XML::AskedNames::kMost);
        std::array<std::u16string_view, N> out;
        a.valuesOf(uri_, names, N, asked_[std::size_t(id)], out.data());
        for (std::size_t k = 0; k < N; ++k) noteAsked(names[k], out[k], false);
        return out;
    }

  private:
    // The attributes the element's reader asked for, so that a value it
    // refuses is told with its attribute (the parser's texts outlive the
    // element's handling).
    struct Asked {
        std::u16string_view name, value;
    };
    void noteAsked(std::u16string_view name, std::u16string_view value, bool alone) const {
        if (value.empty()) return;
        if (askedCount_ < askedNow_.size()) askedNow_[askedCount_++] = {name, value};
        lastAlone_ = alone;
    }
    // The element's attribute that a refusal's text points at, if one does.
    const Asked* culprit(const std::exception& e) const;
    // Inside a handler: the refusal again, told with its element, attribute and value.
    [[noreturn]] void refuseValue(const std::exception& e, std::u16string_view element) const;
    mutable std::array<Asked, 24> askedNow_{};
    mutable std::size_t askedCount_ = 0;
    mutable bool lastAlone_ = false;

    std::vector<std::int32_t> stack_;
    std::u16string uri_;
    const char16_t* seenUri_ = nullptr;  // the parser's text last found equal to uri_
    mutable std::array<MvLib::XML::AskedNames, ElFade + 1> asked_{};
};

class BankHandler : public ZVHandler {
  public:
    using ZVHandler::ZVHandler;
    void handleStart(int id, int parent, const std::u16string& uri, const MvLib::XML::Attributes& a) override;

  private:
    std::int32_t controllers_ = 0;
};

class ProgHandler : public ZVHandler {
  public:
    using ZVHandler::ZVHandler;
    void startDocument() override;
    void handleStart(int id, int parent, const std::u16string& uri, const MvLib::XML::Attributes& a) override;
    void handleEnd(int id) override;
    void beginRun(std::uint64_t run) override;
    void endRun(std::uint64_t run) override;
    bool repeatRun(std::uint64_t run) override;
    // How many runs the program readers of this process took whole (for tests).
    static std::size_t runsTaken();

  private:
    void readGroup(const MvLib::XML::Attributes& a);
    void readSplit(const MvLib::XML::Attributes& a);
    void readSoundElement(int id, const MvLib::XML::Attributes& a);
    void readEntry(const MvLib::XML::Attributes& a);
    void readSwitcher(const MvLib::XML::Attributes& a);
    Program& program() const;

    // What an entry's tag says, to be put on the slot it reads into.
    struct EntryRead {
        std::uint16_t source = 0;
        bool hasVia = false;
        std::uint16_t via = 0;
        std::uint8_t destination = 0;
        float amount = 0;
        bool hasAmountVia = false;
        float amountVia = 0;
        bool enabled = true;
        bool frozen = false;
    };
    EntryRead entryOf(const MvLib::XML::Attributes& a) const;
    void putEntry(std::size_t at, const EntryRead& r);

    struct FilterRead {
        bool setsType = false;
        std::uint8_t type = 0;
        float freq = 0, res = 0, drive = 0;
        bool hasSlope = false;
        std::uint8_t slope = 0;
    };
    void putFilter(const FilterRead& r, FilterParams& f) const;
    struct SendRead {
        bool hasLevel = false;
        float level = 0;
        bool hasDest = false;
        std::uint8_t dest = 0;
        bool preFader = false;
    };
    static void putSend(const SendRead& r, SendParams& s);

    // Where the next send and modulation entry of the group go.
    struct Counters {
        std::int32_t sends;
        std::size_t entries;
    };
    // Whether a tag of the element written to the unit as text is the one
    // its kind kept last, at the place the counters give (which move on as
    // the tag's would); with put, what that one read goes on the group.
    bool keptRead(int id, int parent, std::uint64_t text, Counters& at, bool put);
    void putRange(int id, int parent, const KeyRange& r);

    // What the last tag of an element read, by the tag's text: the groups of
    // a sound set repeat their envelopes and modulation entries to the unit.
    template <typename T>
    struct Kept {
        std::uint64_t text = 0;
        T read{};
    };
    std::array<Kept<EntryRead>, GroupSoundParams::SlotCount> entries_;
    Kept<AmpEnvelopeParams> aeg_;
    std::array<Kept<EnvelopeParams>, 2> envelopes_;
    // Kept only when the tag said every field it reads, so that what the
    // group held before is all overwritten.
    std::array<Kept<LfoParams>, 2> lfos_;
    std::array<Kept<SequencerParams>, 3> sequencers_;
    Kept<KeyRange> range_;
    Kept<FilterRead> filter_;
    std::array<Kept<SendRead>, 3> sendsKept_;

    // The runs of a group's elements taken in this document: each element's
    // id and text, so that a run written again takes what each one kept.
    struct Step {
        int id;
        std::uint64_t text;
    };
    struct TakenRun {
        std::uint64_t number = 0;
        std::size_t first = 0, count = 0;  // in steps_
    };
    std::vector<Step> steps_;
    std::vector<TakenRun> runs_;  // by number
    bool taking_ = false;

    std::size_t modulationCursor_ = 0;
    MvLib::SharedRef<Group> group_;
    std::map<std::int32_t, MvPlug::Wave*> waveIds_;
    std::map<std::int32_t, WaveMatrix*> matrixIds_;
    MvPlug::Wave* wave_ = nullptr;
    std::int32_t sends_ = 0;
    bool loopsSeen_ = false;
};

class PerfHandler : public ZVHandler {
  public:
    using ZVHandler::ZVHandler;
    void handleStart(int id, int parent, const std::u16string& uri, const MvLib::XML::Attributes& a) override;
    void handleEnd(int id) override;

  private:
    static constexpr std::uint8_t NoBus = 6;
    std::uint8_t bus_ = NoBus;
    std::int32_t sends_ = 0;
};

class MatrixHandler : public ZVHandler {
  public:
    using ZVHandler::ZVHandler;
    void handleStart(int id, int parent, const std::u16string& uri, const MvLib::XML::Attributes& a) override;
    void handleEnd(int id) override;

  private:
    MvLib::SharedRef<WaveMatrix> matrix_;
    std::map<std::int32_t, MvPlug::Wave*> waves_;
    std::int32_t rows_ = 0;
    int row_ = -1;    // the row the cells fill, -1 before the first row
    int column_ = 0;  // the next cell of that row
};

}  // namespace ZV
