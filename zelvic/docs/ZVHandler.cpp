/*
 * Turns the parser's start and end tags into handleStart and handleEnd calls with numeric element
 * ids, and resolves references to waves, programs, performances and wave matrices. A stack of ids
 * supplies each element's parent; startDocument must set it up first. Attributes asked for during
 * a start tag are remembered, so that a refused value can be reported with its element and
 * attribute. References are list positions in state mode and files to load otherwise.
 */
#include "zelvic/docs/ZVHandler.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/params/ParamText.h"
#include "mvplug/wave/Wave.h"
#include "sys/xml/Xml.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"

namespace ZV {

using namespace std::string_view_literals;

namespace {

// An element's id is its position here plus one, so "bank" is 1 and 0 is left for the document
// itself. Reordering changes the ids handed to handleStart and handleEnd.
const char16_t* const elementNames[] = {
    u"bank",        u"xctrl",  u"midi",       u"automation", u"output",     u"wave",   u"program",
    u"range",       u"group",  u"aeg",        u"env1",       u"env2",       u"lfo1",   u"lfo2",
    u"seq1",        u"seq2",   u"seq3",       u"filter",     u"modulation", u"entry",  u"split",
    u"performance", u"slot",   u"wavematrix", u"xaxis",      u"yaxis",      u"column", u"row",
    u"cell",        u"fx",     u"insert",     u"param",      u"send",       u"amp",    u"pan",
    u"transpose",   u"detune", u"level",      u"switcher",   u"loop",       u"fade"};

// A position in the bank's list, the "<none>" item for -1 (a writer's mark for
// an item the list did not hold), and the table's message for anything else.
template <typename T>
T* byPosition(const std::vector<MvLib::SharedRef<T>>& list, std::u16string_view text, T& none,
              const char* message, bool tolerant) {
    const unsigned long long n = Doc::stoull(text);
    // A mark written as "-1" wraps to 64 set bits and one written as "4294967295" has 32; masking
    // catches both.
    if ((n & 0xffffffffULL) == 0xffffffffULL) return &none;
    // Compared at full width, so a huge number cannot be cut down to a valid position. The pointer
    // returned is a plain one; the list keeps its reference.
    if (n < list.size()) return list[std::size_t(n)].get();
    if (tolerant) return &none;
    // Not a logic_error, so startElementView does not reword it and it leaves with this message.
    throw std::runtime_error(message + MvLib::toUtf8(text));
}

// The job decides after a failed load: either the reference becomes the "none" item and reading
// goes on, or the same exception travels on unchanged.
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

// Tells whether applying the edit would change nothing. A field that is not set asks for no change
// and is passed over.
bool WaveEdit::leavesAsIs(const MvPlug::Wave& w) const {
    if (rootKey && *rootKey != w.rootKey) return false;
    if (fineTune && *fineTune != w.fineTune) return false;
    if (start && *start != w.start) return false;
    if (end && *end != w.end) return false;
    // Compares bits and not values: a NaN tempo equals itself, and 0 differs from -0.
    if (tempo && std::memcmp(&*tempo, &w.tempo, sizeof(float)) != 0) return false;
    // An empty loop list means something only when setsLoops is on: it then matches only a wave
    // without loops.
    if (!setsLoops) return true;
    return loops.size() == w.loops.size() &&
           (loops.empty() ||
            std::memcmp(loops.data(), w.loops.data(), loops.size() * sizeof(MvPlug::Loop)) == 0);
}

namespace {

// Every start tag asks for its name's id: a hash of the length and three
// units picks a chain of the names that share it, most often one name long.
std::size_t nameHash(std::u16string_view name) {
    // The name must not be empty, as its first and last units are read. The mask has to fit the
    // 128 heads of ElementTable. For "bank" the sum is 20 + 294 + 110 + 1177 = 1601, which gives
    // chain 65.
    const std::size_t n = name.size();
    return (n * 5 + std::size_t(name[0]) * 3 + std::size_t(name[n / 2]) + std::size_t(name[n - 1]) * 11) &
           127;
}

// Chains held in two arrays: heads has the first name of each hash and next the following one,
// with -1 as the end. Positions are kept in an int8_t, which limits the list to 128 names.
struct ElementTable {
    std::array<std::int8_t, 128> heads;
    std::array<std::int8_t, std::size(elementNames)> next;
    std::array<std::u16string_view, std::size(elementNames)> names;
    ElementTable() {
        heads.fill(-1);
        // Runs backwards because each name is put at the head of its chain; the chains then follow
        // the order of elementNames.
        for (std::size_t i = std::size(elementNames); i-- > 0;) {
            names[i] = elementNames[i];
            const std::size_t h = nameHash(names[i]);
            next[i] = heads[h];
            heads[h] = std::int8_t(i);
        }
    }
};

}  // namespace

int ZVHandler::elementId(std::u16string_view name) {
    // Built once, on the first call; the language makes that safe when several threads arrive
    // together.
    static const ElementTable table;
    // Must come before nameHash, which reads name[0].
    if (name.empty()) return ElNone;
    for (int i = table.heads[nameHash(name)]; i >= 0; i = table.next[std::size_t(i)]) {
        const std::u16string_view n = table.names[std::size_t(i)];
        if (sysxml::equalText(n, name)) return i + 1;
    }
    return ElNone;
}

int ZVHandler::intAttr(std::u16string_view text) {
    // An empty text counts as 0, but a text without a number still throws.
    return text.empty() ? 0 : Doc::stoi(text);
}

bool ZVHandler::isTrue(std::u16string_view text) {
    return Doc::isTrue(text);
}

bool ZVHandler::boolAttr(std::u16string_view text, bool byDefault) {
    // The default is for the empty text alone: any other text that is not true gives false, even
    // where the default is true.
    return text.empty() ? byDefault : isTrue(text);
}

void ZVHandler::startDocument() {
    // The 0 at the bottom is the parent of the root element, by which startElementView knows the
    // root.
    stack_.assign(1, 0);
    // A new document may place another namespace text at the old address.
    seenUri_ = nullptr;
}

void ZVHandler::endDocument() {
    if (!stack_.empty()) stack_.pop_back();
}

void ZVHandler::startElement(const std::u16string& uri, const std::u16string& localName,
                             const std::u16string& qName, const MvLib::XML::Attributes& attributes) {
    seenUri_ = nullptr;  // a caller's string may be another at the same place
    startElementView(uri, localName, qName, attributes);
}

void ZVHandler::endElement(const std::u16string& uri, const std::u16string& localName,
                           const std::u16string& qName) {
    endElementView(uri, localName, qName);
}

// Works out id and parent, calls handleStart and pushes the id only afterwards. While handleStart
// runs, the top of the stack is therefore still the parent.
void ZVHandler::startElementView(std::u16string_view uri, std::u16string_view localName,
                                 std::u16string_view qName, const MvLib::XML::Attributes& attributes) {
    const int id = elementId(localName);
    const int parent = stack_.empty() ? 0 : stack_.back();
    // One namespace for the whole document, as a rule: copied when it changes.
    // The parser's texts stay put and unchanged for a document, so that one
    // found equal once is not compared again.
    if (uri.data() != seenUri_ || uri.size() != uri_.size()) {
        // Sizes are compared first, so memcmp never reads past the shorter text; it counts bytes,
        // two for each unit.
        if (uri_.size() != uri.size() || std::memcmp(uri_.data(), uri.data(), 2 * uri.size()) != 0)
            uri_ = uri;
        seenUri_ = uri.data();
    }
    // Cleared before anything is converted, so that culprit sees only this element's attributes
    // and no refusal left over from an earlier one.
    askedCount_ = 0;
    lastAlone_ = false;
    Doc::forgetRefused();
    try {
        // Read from the root alone and before handleStart, since waveRef depends on createdBy.
        if (parent == 0) {
            createdBy = intAttr(attr(attributes, u"created-by"sv));
            compat = intAttr(attr(attributes, u"compat"sv));
        }
        handleStart(id, parent, uri_, attributes);
    } catch (const std::logic_error& e) {
        // invalid_argument and out_of_range from the conversions arrive here as logic_error.
        // refuseValue always throws, so a refused element is never pushed.
        refuseValue(e, qName);
    } catch (const MvPlug::Unparsable& e) {
        refuseValue(e, qName);
    }
    // Unknown elements are pushed too, or the end tags would no longer pair with their ids.
    stack_.push_back(id);
}

const ZVHandler::Asked* ZVHandler::culprit(const std::exception& e) const {
    // The conversion that refused kept a view of its text: the very attribute's.
    const Doc::Text refused = Doc::lastRefused();
    // Address and length identify the attribute even when several hold the same text, such as "0".
    // A cleared view has a null address and skips the search.
    for (std::size_t k = 0; refused.data() && k < askedCount_; ++k)
        if (askedNow_[k].value.data() == refused.data() && askedNow_[k].value.size() == refused.size())
            return &askedNow_[k];
    // For failures that recorded no text: the message is matched with each value, and the first
    // attribute that fits is taken.
    const std::string what = e.what();
    for (std::size_t k = 0; k < askedCount_; ++k) {
        const std::string v = MvLib::toUtf8(askedNow_[k].value);
        if (what == "Illegal argument : " + v || what == "Illegal value: " + v) return &askedNow_[k];
    }
    // A value refused in words of its own was the one asked last, when asked alone.
    return askedCount_ && lastAlone_ ? &askedNow_[askedCount_ - 1] : nullptr;
}

// Call it only from inside a catch block: with no culprit found, the bare throw passes on the
// exception being handled.
void ZVHandler::refuseValue(const std::exception& e, std::u16string_view element) const {
    const Asked* a = culprit(e);
    if (!a) throw;
    const std::string what = e.what(), value = MvLib::toUtf8(a->value);
    std::string why = what;
    if (what == "Illegal value" || what == "Illegal value: " + value || what == value ||
        what == "Illegal argument : " + value)
        why = "not one of the values it takes";
    else if (what.starts_with("invalid sto"))
        why = what.find("stod") != what.npos ? "not a number" : "not a whole number";
    else if (what.ends_with("argument out of range"))
        why = "a number out of its range";
    else if (what.starts_with("Invalid param: "))
        why = "the unit has no parameter of that name";
    // The attribute is shown with the element's own prefix: for "z:group" that is "z:", and
    // without a colon it is empty.
    const std::size_t colon = element.find(u':');
    const std::string prefix = colon == element.npos ? "" : MvLib::toUtf8(element.substr(0, colon + 1));
    throw std::invalid_argument("element " + MvLib::toUtf8(element) + ", attribute " + prefix +
                                MvLib::toUtf8(a->name) + "=\"" + value + "\": " + why);
}

void ZVHandler::endElementView(std::u16string_view, std::u16string_view, std::u16string_view) {
    // The names of the end tag are not looked at; the stack alone says which element closes, so an
    // end with nothing open is ignored.
    if (stack_.empty()) return;
    const int id = stack_.back();
    // Popped before handleEnd, so that the top is the parent during that call, as it is in
    // handleStart.
    stack_.pop_back();
    handleEnd(id);
}

MvPlug::Wave* ZVHandler::waveRef(std::u16string_view text) {
    // Documents with a created-by below 906 get the "none" wave for a position past the list. An
    // empty created-by reads as 0 and so belongs to them.
    if (job.stateMode())
        return byPosition(job.positioned().waves(), text, MvPlug::Wave::none(),
                          "Wave reference out of range: ", createdBy < 906);
    return byFile(job, text, MvPlug::Wave::none(), loadWaveFile);
}

Program* ZVHandler::programRef(std::u16string_view text) {
    // Unlike waves, a position past the list is an error here whatever createdBy says; the same
    // holds for performances and wave matrices.
    if (job.stateMode())
        return byPosition(job.positioned().programs(), text, Program::none(),
                          "Program reference out of range: ", false);
    return byFile(job, text, Program::none(), loadProgramFile);
}

Performance* ZVHandler::performanceRef(std::u16string_view text) {
    if (job.stateMode())
        return byPosition(job.positioned().performances(), text, Performance::none(),
                          "Performance reference out of range: ", false);
    return byFile(job, text, Performance::none(), loadPerformanceFile);
}

WaveMatrix* ZVHandler::waveMatrixRef(std::u16string_view text) {
    if (job.stateMode())
        return byPosition(job.positioned().waveMatrices(), text, WaveMatrix::none(),
                          "Wave matrix reference out of range: ", false);
    return byFile(job, text, WaveMatrix::none(), loadWaveMatrixFile);
}

}  // namespace ZV
