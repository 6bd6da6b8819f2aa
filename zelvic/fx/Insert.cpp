/*
 * Builds insert units from type numbers, fills in their parameters and implements the Bassline,
 * which owns its two settings instead of embedding a wrapper. Edits go through a unit's parameters
 * into its fields; createProcessor then gives a voice its own copy, and later edits reach that
 * copy through update. The order of the add calls in a constructor sets the parameter indices, so
 * reordering them changes which setting an index refers to.
 */
#include "zelvic/fx/Insert.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "mvlib/RefCounted.h"
#include "zelvic/fx/InsertUnits.h"

namespace ZV::FX {

// Callers cast first and pass the outcome as sameClass, so the throw comes before a null cast
// result can be dereferenced. If the numbers match but the class differs, the message shows the
// same number twice.
void Insert::Processor::checkType(const Insert& unit, bool sameClass) const {
    if (unit.type != type || !sameClass)
        throw std::invalid_argument("Bad effect: " + std::to_string(type) + "!=" + std::to_string(unit.type));
}

Insert* Insert::create(int type) {
    switch (static_cast<InsertType>(type)) {
        case InsertType::Bassline:
            return new Bassline;
        case InsertType::Bitcrusher:
            return new Bitcrusher;
        case InsertType::Compressor:
            return new Compressor;
        case InsertType::Phaser:
            return new Phaser;
        case InsertType::Chorus:
            return new Chorus;
        case InsertType::Flanger:
            return new Flanger;
        case InsertType::Distortion:
            return new Distortion;
        case InsertType::Saturation:
            return new Saturation;
        case InsertType::Gloubi:
            return new Gloubi;
        case InsertType::AlienWah:
            return new AlienWah;
        default:
            return nullptr;
    }
}

Insert* Insert::clone() const {
    // The adopted handle owns the one reference from create, so a throw inside assign frees the
    // half-filled copy.
    auto copy = MvLib::SharedRef<Insert>::adopt(create(type));
    if (!copy) return nullptr;
    copy->assign(*this);
    Insert* result = copy.get();
    result->addRef();  // the caller's reference; the handle drops its own
    return result;
}

namespace {

// Reaches fx before the parameter views are constructed over it. By e^(v^2 ln 201) - 1, 0.5 Hz is
// v = sqrt(ln 1.5 / ln 201), about 0.2765.
MvPlug::FX::Phaser phaserDefaults() {
    MvPlug::FX::Phaser p;
    p.rate = halfHertzLfoRate();
    return p;
}

MvPlug::FX::AlienWah alienWahDefaults() {
    MvPlug::FX::AlienWah a;
    a.rate = halfHertzLfoRate();
    return a;
}

}  // namespace

Insert::Bitcrusher::Bitcrusher() : InsertImpl(InsertType::Bitcrusher) {
    add(bits_.param());
    add(rate_.param());
}

Insert::Compressor::Compressor() : InsertImpl(InsertType::Compressor) {
    add(threshold_.param());
    add(slope_.param());
}

Insert::Phaser::Phaser() : InsertImpl(InsertType::Phaser, phaserDefaults()) {
    add(rate_.param());
    add(feedback_.param());
}

Insert::Chorus::Chorus() : InsertImpl(InsertType::Chorus) {
    add(rate_.param());
    add(width_.param());
}

Insert::Flanger::Flanger() : InsertImpl(InsertType::Flanger) {
    add(rate_.param());
    add(feedback_.param());
}

Insert::Distortion::Distortion() : InsertImpl(InsertType::Distortion) {
    add(threshold_.param());
    add(feedback_.param());
}

Insert::Saturation::Saturation() : InsertImpl(InsertType::Saturation) {
    add(threshold_.param());
    add(gain_.param());
}

Insert::Gloubi::Gloubi() : InsertImpl(InsertType::Gloubi) {
    add(gain_.param());
}

Insert::AlienWah::AlienWah() : InsertImpl(InsertType::AlienWah, alienWahDefaults()) {
    add(rate_.param());
    add(feedback_.param());
}

// ---- Bassline ----

Insert::Bassline::Bassline() : Insert(InsertType::Bassline) {
    // Set by hand because no add runs here; assign loops up to this count, so at 0 a clone would
    // keep the default settings.
    paramCount = 2;
}

MvPlug::VParamBase& Insert::Bassline::param(int i) {
    if (i == 0) return freq_.param();
    if (i == 1) return res_.param();
    throwInvalidParam(i);
}

Insert::Processor* Insert::Bassline::createProcessor(const MvPlug::FX::AudioSetup&) {
    return new Proc(*this);
}

// fabs keeps the sign that plain squaring would lose: -0.5 gives -0.5 * 0.5 * 20000 / 22050, about
// -0.2268.
float Insert::Bassline::scaleValue(int param, float amount) const {
    if (param != 0) return amount;
    return amount * std::fabs(amount) * 20000.0f * (1.0f / 22050.0f);
}

Insert::Bassline::Proc::Proc(const Bassline& unit) : Processor(unit, false) {
    update(unit);
}

void Insert::Bassline::Proc::process(float* const* buffers, int offset, int frames, int channels,
                                     const float* row1, const float* row2) {
    filter.process(buffers, offset, frames, channels, row1, row2);
}

void Insert::Bassline::Proc::update(const Insert& unit) {
    const auto* bassline = dynamic_cast<const Bassline*>(&unit);
    checkType(unit, bassline != nullptr);
    // Moves the smoothers' targets but not their present values, so a sounding voice glides to the
    // new settings.
    filter.update(bassline->freq, bassline->res);
}

}  // namespace ZV::FX
