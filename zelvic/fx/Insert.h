#pragma once
// A group's insert-effect unit. The unit never processes audio: it holds the
// settings, and every voice that plays the group runs a processor of its own
// made from it, so each note is processed separately. The concrete types are
// in InsertUnits.h.
#include <cstdint>

#include "mvplug/fx/AudioSetup.h"
#include "zelvic/fx/Unit.h"

namespace ZV::FX {

class Insert : public Unit<InsertType, InsertTypeNames> {
  public:
    // One voice's instance of the effect. Created, updated and run on the
    // audio thread; only creation allocates.
    class Processor : public MvLib::_RefCounted<int, int> {
      public:
        // In place on the voice's buffers; row k belongs to frame offset + k
        // and moves insert parameter 1 or 2 (null: no modulation).
        virtual void process(float* const* buffers, int offset, int frames, int channels, const float* row1,
                             const float* row2) = 0;
        // Takes over the unit's current settings; a unit of another type
        // throws std::invalid_argument "Bad effect: <mine>!=<its>".
        virtual void update(const Insert& unit) = 0;
        // A new note: nothing, unless the effect's state must start afresh.
        virtual void reset() {}
        // A mono voice is widened to two channels before this processor runs.
        virtual bool isStereo() const { return stereo; }

        std::int32_t type = 0;  // the InsertType of the unit that made it
        bool stereo = false;
        // The unit that made it: the engine keeps spare processors per unit.
        // Only compared, never followed once the unit may be gone.
        const Insert* unit = nullptr;

      protected:
        Processor(const Insert& made, bool isStereo) : type(made.type), stereo(isStereo), unit(&made) {}
        // Throws "Bad effect: " unless the unit has this type (and is of the
        // class this processor reads).
        void checkType(const Insert& unit, bool sameClass = true) const;
    };

    template <class W>
    class InsertImpl;
    class Bassline;
    class Bitcrusher;
    class Compressor;
    class Phaser;
    class Chorus;
    class Flanger;
    class Distortion;
    class Saturation;
    class Gloubi;
    class AlienWah;

    // A new unit of type 1 to 10 at its defaults; null for any other number.
    static Insert* create(int type);

    virtual bool isStereo() const { return false; }
    // A new unit (count 1) of the same type with the same parameter values;
    // null when the type has no unit.
    virtual Insert* clone() const;
    // A new processor (count 1) for one voice, prepared for the setup.
    virtual Processor* createProcessor(const MvPlug::FX::AudioSetup& setup) = 0;
    // A modulation amount aimed at parameter 0 or 1, in the algorithm's units.
    virtual float scaleValue(int param, float amount) const { return (void)param, amount; }

  protected:
    Insert() = default;
    explicit Insert(InsertType t) : Unit(t) {}
};

}  // namespace ZV::FX
