#pragma once
// What every effect unit shares: a counted model object that knows its type
// and reaches its parameters by index. Send units and insert units are the
// two families, each with its own type numbers and names.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "mvlib/RefCounted.h"
#include "mvplug/params/Param.h"

namespace ZV::FX {

enum class EffectType : std::int32_t {
    None = 0,
    Reverb = 1,
    Delay = 2,
    Phaser = 3,
    Chorus = 4,
    Flanger = 5,
    Distortion = 6,
    AlienWah = 7,
    Equalizer = 8,
};

enum class InsertType : std::int32_t {
    None = 0,
    Bassline = 1,
    Bitcrusher = 2,
    Compressor = 3,
    Phaser = 4,
    Chorus = 5,
    Flanger = 6,
    Distortion = 7,
    Saturation = 8,
    Gloubi = 9,
    AlienWah = 10,
};

// The documents' and menus' names of the types, indexed by type number.
inline constexpr const char16_t* EffectTypeNames[] = {
    u"None", u"Reverb", u"Delay", u"Phaser", u"Chorus", u"Flanger", u"Distortion", u"AlienWah", u"Equalizer"};
inline constexpr const char16_t* InsertTypeNames[] = {
    u"None",    u"Bassline",   u"Bitcrusher", u"Compressor", u"Phaser",  u"Chorus",
    u"Flanger", u"Distortion", u"Saturation", u"Gloubi",     u"AlienWah"};

// Throws std::invalid_argument "Invalid param " and the index.
[[noreturn]] void throwInvalidParam(int index);

// Counted atomically: the editor, the preparer thread and host threads hold
// units.
template <typename Type, const auto& Names>
class Unit : public MvLib::AtomicRefCounted, public MvLib::ModCounted {
  public:
    using TypeEnum = Type;
    static constexpr int typeCount = static_cast<int>(std::extent_v<std::remove_cvref_t<decltype(Names)>>);

    // Index 0 to paramCount - 1; any other index throws "Invalid param ".
    const MvPlug::VParamBase& param(int i) const { return const_cast<Unit*>(this)->param(i); }
    virtual MvPlug::VParamBase& param(int i) = 0;

    // Parameter values by index from a unit of the same type; another type
    // throws std::invalid_argument "fx" and changes nothing. Keys, defaults
    // and automation indices stay.
    void assign(const Unit& other) {
        if (other.type != type) throw std::invalid_argument("fx");
        for (int i = 0; i < paramCount; ++i) param(i).setValue(other.param(i).value());
    }

    // The names table's entry for the type ("None" for a number outside it).
    const char16_t* typeName() const { return type >= 0 && type < typeCount ? Names[type] : Names[0]; }

    std::int32_t type = 0;
    std::int32_t paramCount = 0;

  protected:
    Unit() = default;
    explicit Unit(Type t) : type(static_cast<std::int32_t>(t)) {}
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
};

}  // namespace ZV::FX
