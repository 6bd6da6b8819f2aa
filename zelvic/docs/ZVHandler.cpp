#include "zelvic/docs/ZVHandler.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"

namespace ZV {

namespace {

const char16_t* const elementNames[] = {
    u"xctrl",  u"midi",       u"automation", u"output", u"wave",        u"program",  u"range",      u"group",
    u"aeg",    u"env1",       u"env2",       u"lfo1",   u"lfo2",        u"seq1",     u"seq2",       u"seq3",
    u"filter", u"modulation", u"entry",      u"split",  u"performance", u"slot",     u"wavematrix", u"xaxis",
    u"yaxis",  u"column",     u"row",        u"cell",   u"fx",          u"insert",   u"param",      u"send",
    u"amp",    u"pan",        u"transpose",  u"detune", u"level",       u"switcher", u"loop",       u"fade"};

// A position in the bank's list, the "<none>" item for -1 (a writer's mark for
// an item the list did not hold), and the table's message for anything else.
template <typename T>
T* byPosition(const std::vector<MvLib::SharedRef<T>>& list, std::u16string_view text, T& none,
              const char* message, bool tolerant) {
    const unsigned long long n = Doc::stoull(text);
    if ((n & 0xffffffffULL) == 0xffffffffULL) return &none;
    if (n < list.size()) return list[std::size_t(n)].get();
    if (tolerant) return &none;
    throw std::runtime_error(message + MvLib::toUtf8(text));
}

template <typename T, typename Load>
T* byFile(ZVLoad& job, std::u16string_view text, T& none, Load load) {
    try {
        return load(job, text);
    } catch (...) {
        if (job.skipFailed(std::u16string(text))) return &none;
        throw;
    }
}

}  // namespace

int ZVHandler::elementId(std::u16string_view name) {
    // Every start and end tag asks: lengths first, then a byte compare.
    static const auto lengths = [] {
        std::array<std::size_t, std::size(elementNames)> n{};
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = std::char_traits<char16_t>::length(elementNames[i]);
        return n;
    }();
    for (std::size_t i = 0; i < std::size(elementNames); ++i)
        if (name.size() == lengths[i] && std::memcmp(name.data(), elementNames[i], 2 * name.size()) == 0)
            return int(i) + 2;
    return ElNone;
}

int ZVHandler::intAttr(std::u16string_view text) {
    return text.empty() ? 0 : Doc::stoi(text);
}

bool ZVHandler::isTrue(std::u16string_view text) {
    return Doc::isTrue(text);
}

bool ZVHandler::boolAttr(std::u16string_view text, bool byDefault) {
    return text.empty() ? byDefault : isTrue(text);
}

void ZVHandler::startDocument() {
    stack_.assign(1, 0);
}

void ZVHandler::endDocument() {
    if (!stack_.empty()) stack_.pop_back();
}

void ZVHandler::startElement(const std::u16string& uri, const std::u16string& localName,
                             const std::u16string& qName, const MvLib::XML::Attributes& attributes) {
    startElementView(uri, localName, qName, attributes);
}

void ZVHandler::endElement(const std::u16string& uri, const std::u16string& localName,
                           const std::u16string& qName) {
    endElementView(uri, localName, qName);
}

void ZVHandler::startElementView(std::u16string_view uri, std::u16string_view localName, std::u16string_view,
                                 const MvLib::XML::Attributes& attributes) {
    const int id = localName == u"bank" ? ElBank : elementId(localName);
    const int parent = stack_.empty() ? 0 : stack_.back();
    uri_ = uri;
    if (parent == 0) {
        createdBy = intAttr(attributes.valueOf(uri_, u"created-by"));
        compat = intAttr(attributes.valueOf(uri_, u"compat"));
    }
    handleStart(id, parent, uri_, attributes);
    stack_.push_back(id);
}

void ZVHandler::endElementView(std::u16string_view, std::u16string_view, std::u16string_view) {
    if (stack_.empty()) return;
    const int id = stack_.back();
    stack_.pop_back();
    handleEnd(id);
}

MvPlug::Wave* ZVHandler::waveRef(std::u16string_view text) {
    if (job.stateMode() && job.standIns) {
        // The same answers as the bank's list would give.
        const unsigned long long n = Doc::stoull(text);
        if ((n & 0xffffffffULL) == 0xffffffffULL) return &MvPlug::Wave::none();
        if (n < job.standIns->count()) return job.standIns->at(std::size_t(n));
        if (createdBy < 906) return &MvPlug::Wave::none();
        throw std::runtime_error("Wave reference out of range: " + MvLib::toUtf8(text));
    }
    if (job.stateMode())
        return byPosition(job.bank.waves(), text, MvPlug::Wave::none(),
                          "Wave reference out of range: ", createdBy < 906);
    return byFile(job, text, MvPlug::Wave::none(), loadWaveFile);
}

Program* ZVHandler::programRef(std::u16string_view text) {
    if (job.stateMode())
        return byPosition(job.bank.programs(), text, Program::none(),
                          "Program reference out of range: ", false);
    return byFile(job, text, Program::none(), loadProgramFile);
}

Performance* ZVHandler::performanceRef(std::u16string_view text) {
    if (job.stateMode())
        return byPosition(job.bank.performances(), text, Performance::none(),
                          "Performance reference out of range: ", false);
    return byFile(job, text, Performance::none(), loadPerformanceFile);
}

WaveMatrix* ZVHandler::waveMatrixRef(std::u16string_view text) {
    if (job.stateMode())
        return byPosition(job.bank.waveMatrices(), text, WaveMatrix::none(),
                          "Wave matrix reference out of range: ", false);
    return byFile(job, text, WaveMatrix::none(), loadWaveMatrixFile);
}

}  // namespace ZV
