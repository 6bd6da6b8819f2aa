#pragma once
// What the plug-in plays at one time: program slots, each placing a program on
// a MIDI channel with level, pan, tuning, output and sends, plus the six
// send-effect units that the sends feed.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvplug/params/Param.h"
#include "mvplug/wave/SoundItem.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/model/Program.h"
#include "zelvic/model/Soloable.h"

namespace ZV {

// The typed values of a slot; the assignable parameter list wraps them.
using SlotLevelParam = MvPlug::Param<float, 0, 1, MvPlug::ParamTraits<float, void>>;
using SlotPanParam = MvPlug::Param<float, -1, 1, MvPlug::ParamTraits<float, void>>;
using SlotTransposeParam = MvPlug::Param<signed char, -127, 127, MvPlug::ParamTraits<signed char, void>>;
using SlotDetuneParam = MvPlug::Param<signed char, -50, 50, MvPlug::ParamTraits<signed char, void>>;

// A value and the host-automation parameter that drives it (-1 none). A copy
// never takes over the source's automation; assignment keeps the target's.
template <typename P>
struct AutomatedValue : P {
    using T = typename P::ValueType;
    std::int32_t automation = -1;

    AutomatedValue() = default;
    AutomatedValue(T v) { this->value = v; }
    AutomatedValue(const AutomatedValue& o) : P(o) {}
    AutomatedValue& operator=(const AutomatedValue& o) {
        this->value = o.value;
        return *this;
    }
    operator T() const { return this->value; }
};

struct SlotSend {
    std::uint8_t dest = 0;  // 0 none, 1..6 FX1..FX6, 7..18 outputs
    SlotLevelParam level{};
    std::int32_t automation = -1;
    bool preFader = false;
    // The automation index is not compared.
    bool operator==(const SlotSend& o) const {
        return dest == o.dest && level.value == o.level.value && preFader == o.preFader;
    }
};

class ProgramSlot : public MvLib::AtomicRefCounted, public MvLib::ModCounted, public MvPlug::Soloable {
  public:
    static constexpr std::uint8_t AllChannels = 16;

    ProgramSlot();
    // A null program leaves the slot without one (the editor's audition slot).
    ProgramSlot(std::uint8_t channel, Program* program, std::uint8_t output);
    ProgramSlot(const ProgramSlot& o);
    // The polyphony is not assigned.
    ProgramSlot& operator=(const ProgramSlot& o);
    ~ProgramSlot() override;

    bool operator==(const ProgramSlot& o) const;
    bool operator!=(const ProgramSlot& o) const { return !(*this == o); }

    static ProgramSlot& none();
    bool isNotNone() const { return this != &none(); }
    bool isModified() const override;

    // A MIDI program change sets it on the audio thread (under the engine
    // mutex): read and written whole, so that the editor may read it unlocked.
    Program* program() const { return program_.load(std::memory_order_acquire); }
    void setProgram(Program* p);
    bool playsChannel(std::uint8_t ch) const { return channel == AllChannels || channel == ch; }

    static std::u16string formatPolyphony(std::uint32_t n);
    static bool parsePolyphony(const std::u16string& text, std::uint32_t& n);

    std::uint8_t channel = 0;
    std::uint8_t output = 0;
    AutomatedValue<SlotLevelParam> amp{1.0f};
    AutomatedValue<SlotPanParam> pan{0.0f};
    AutomatedValue<SlotTransposeParam> transpose{0};
    AutomatedValue<SlotDetuneParam> detune{0};
    std::int8_t interpolation = 0;
    std::uint8_t velocityCurve = 0;
    std::u16string name;
    std::uint32_t polyphony = 0;  // 0 unlimited
    std::array<SlotSend, 3> sends;

  private:
    // Holds a reference to the program it names.
    std::atomic<Program*> program_{nullptr};
};

class Performance : public MvPlug::SoundItem {
  public:
    using SlotRef = MvLib::SharedRef<ProgramSlot>;
    using Slots = std::vector<SlotRef>;
    using EffectRef = MvLib::SharedRef<FX::Effect>;
    static constexpr std::size_t EffectCount = 6;

    explicit Performance(const std::u16string& name = std::u16string());
    // Shares slots and effect units.
    Performance(const Performance& o);
    // Own copies of the slots and clones of the units, named and placed after name.
    Performance(const Performance& o, const std::u16string& name);
    Performance& operator=(const Performance& o);
    ~Performance() override;

    bool operator==(const Performance& o) const;
    bool operator!=(const Performance& o) const { return !(*this == o); }

    static Performance& none();
    bool isNotNone() const { return this != &none(); }

    bool isModified() const override;
    void clearModified() override;
    std::size_t memUsage() const override;

    const Slots& slots() const { return slots_; }
    Slots& slots() { return slots_; }
    void addSlot(ProgramSlot* s) { slots_.emplace_back(s); }
    void removeSlot(ProgramSlot* s);
    void clearSlots() { slots_.clear(); }
    void clear();
    void cloneSlot(SlotRef& s) { s = MvLib::makeRef<ProgramSlot>(*s); }
    void cloneEffect(EffectRef& e) { e = EffectRef::adopt(e->clone()); }

    std::array<EffectRef, EffectCount> effects;

  private:
    Slots slots_;
};

}  // namespace ZV
