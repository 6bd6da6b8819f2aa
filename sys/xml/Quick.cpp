#include "sys/xml/Quick.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sysxml::quick {

namespace {

using View = std::u16string_view;
using namespace std::string_view_literals;

constexpr View kXsi = u"http://www.w3.org/2001/XMLSchema-instance";
constexpr View kXmlns = u"http://www.w3.org/2000/xmlns/";
constexpr View kCdata = u"CDATA";

std::atomic<std::size_t> t_parses{0};

// Not one we read: the library takes the document.
struct Aside {};

// Grammars ended so far: a scratch's skeletons, read with one grammar, hold
// for the next document only while no grammar has ended since, so that none
// made in its place at its address is taken for it.
std::atomic<std::uint64_t> t_grammarsGone{0};

// Skeletons made so far, by every scanner on this side of the module
// boundary: a shape's number is its names' for as long as the process runs.
std::atomic<std::uint64_t> t_shapes{0};

}  // namespace

void GrammarDeleter::operator()(Grammar* g) const {
    t_grammarsGone.fetch_add(1, std::memory_order_relaxed);
    delete g;
}

namespace {

void put(std::vector<std::int32_t>& out, const std::u16string& s) {
    out.push_back(std::int32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
void put(std::vector<std::int32_t>& out, const std::vector<int>& v) {
    out.push_back(std::int32_t(v.size()));
    out.insert(out.end(), v.begin(), v.end());
}

// Reads a flat form; every count and index is checked, so that a form that
// is not one cannot lead the scanner astray.
class FlatReader {
  public:
    FlatReader(const std::int32_t* p, std::size_t n) : p_(p), n_(n) {}
    std::int32_t next() {
        if (at_ >= n_) throw Aside{};
        return p_[at_++];
    }
    std::size_t count() {
        const std::int32_t c = next();
        if (c < 0 || std::size_t(c) > n_ - at_ + 1) throw Aside{};
        return std::size_t(c);
    }
    int index(std::size_t limit) {
        const std::int32_t i = next();
        if (i < 0 || std::size_t(i) >= limit) throw Aside{};
        return i;
    }
    std::u16string text() {
        const std::size_t c = count();
        std::u16string s;
        s.reserve(c);
        for (std::size_t i = 0; i < c; ++i) {
            const std::int32_t u = next();
            if (u < 0 || u > 0xFFFF) throw Aside{};
            s.push_back(char16_t(u));
        }
        return s;
    }
    std::vector<int> indices(std::size_t limit) {
        std::vector<int> v(count());
        for (int& i : v) i = index(limit);
        return v;
    }
    bool done() const { return at_ == n_; }

  private:
    const std::int32_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<std::int32_t> flatten(const Grammar& g) {
    std::vector<std::int32_t> out;
    out.push_back(std::int32_t(g.uris.size()));
    for (const auto& u : g.uris) put(out, u);
    out.push_back(std::int32_t(g.names.size()));
    for (const auto& n : g.names) {
        out.push_back(n.uri);
        put(out, n.local);
    }
    out.push_back(std::int32_t(g.types.size()));
    for (const auto& t : g.types) {
        out.push_back((t.ok ? 1 : 0) | (t.empty ? 2 : 0));
        out.push_back(std::int32_t(t.attrs.size()));
        for (const auto& a : t.attrs) {
            out.push_back(a.uri);
            put(out, a.local);
            out.push_back(a.required ? 1 : 0);
        }
        put(out, t.children);
        put(out, t.alphabet);
        out.push_back(std::int32_t(t.accept.size()));
        out.insert(out.end(), t.accept.begin(), t.accept.end());
        for (int n : t.next) out.push_back(n + 1);
    }
    out.push_back(std::int32_t(g.elems.size()));
    for (const auto& e : g.elems) {
        out.push_back(e.name);
        out.push_back(e.type + 1);
    }
    put(out, g.globals);
    return out;
}

GrammarPtr unflatten(const std::int32_t* data, std::size_t size) {
    GrammarPtr g(new Grammar);
    try {
        FlatReader r(data, size);
        g->uris.resize(r.count());
        for (auto& u : g->uris) u = r.text();
        // The scanner takes the first two for no namespace and the instance's.
        if (g->uris.size() < 2 || !g->uris[0].empty() || g->uris[1] != kXsi) return nullptr;
        g->names.resize(r.count());
        for (auto& n : g->names) {
            n.uri = r.index(g->uris.size());
            n.local = r.text();
        }
        g->types.resize(r.count());
        std::vector<std::vector<int>> children(g->types.size());
        for (auto& t : g->types) {
            const std::int32_t flags = r.next();
            t.ok = flags & 1;
            t.empty = flags & 2;
            t.attrs.resize(r.count());
            if (t.attrs.size() > 64) return nullptr;
            for (auto& a : t.attrs) {
                a.uri = r.index(g->uris.size());
                a.local = r.text();
                a.required = r.next() != 0;
            }
            t.children = r.indices(std::size_t(1) << 30);
            t.alphabet = r.indices(g->names.size());
            // Ascending, each name once: the scanner finds a child's from any place in it.
            for (std::size_t k = 1; k < t.alphabet.size(); ++k)
                if (t.alphabet[k] <= t.alphabet[k - 1]) return nullptr;
            t.accept.resize(r.count());
            for (auto& a : t.accept) a = std::uint8_t(r.index(2));
            if (!t.empty && t.accept.empty()) return nullptr;
            t.next.resize(t.accept.size() * t.alphabet.size());
            for (int& n : t.next) n = r.index(t.accept.size() + 1) - 1;
        }
        g->elems.resize(r.count());
        for (auto& e : g->elems) {
            e.name = r.index(g->names.size());
            e.type = r.index(g->types.size() + 1) - 1;
        }
        for (const auto& t : g->types)
            for (int c : t.children)
                if (std::size_t(c) >= g->elems.size()) return nullptr;
        g->globals = r.indices(g->elems.size());
        if (!r.done()) return nullptr;
    } catch (const Aside&) {
        return nullptr;
    }
    return g;
}

namespace {

struct Binding {
    View prefix;
    View uri;
    int id;  // in the grammar's namespaces, -1 when none declares it
};

constexpr int kNoNamespace = 0;
constexpr int kXsiNamespace = 1;

// Inline: a tag compares its prefix a few times, where a call costs what the compare does.
[[gnu::always_inline]] inline bool same(View a, View b) {
    return equalText(a, b);
}

// A qualified name's parts around a colon it has: without substr's check,
// which costs a call.
[[gnu::always_inline]] inline View before(View q, std::size_t colon) {
    return View(q.data(), colon);
}
[[gnu::always_inline]] inline View after(View q, std::size_t colon) {
    return View(q.data() + colon + 1, q.size() - colon - 1);
}

// An attribute as read: the documents hold hundreds of thousands, so it
// keeps places and sizes, and its names are cut from the qualified one.
struct RawAttr {
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    // Left unset: every tag sets what it reads, a million times a state.
    RawAttr() {}
    const char16_t* name;
    const char16_t* value;  // in the document, unless it has references
    const char16_t* uriData;
    std::uint32_t nameSize, colon, valueSize, uriSize;
    std::uint32_t decoded;  // offset in the scanner's text, when it has references
    std::int32_t uriId;
    std::int32_t matched;  // in the guessed type's attributes, -1 when not matched there
    bool entities;  // the value holds references
    bool xmlns;

    View qname() const { return View(name, nameSize); }
    View local() const { return colon == kNone ? qname() : qname().substr(colon + 1); }
    View prefix() const { return colon == kNone ? View() : qname().substr(0, colon); }
    View uri() const { return View(uriData, uriSize); }
};

// One tag's attributes as they were read: views into the document, or into
// the scanner's text for values with references.
class QuickAttributes final : public Attributes {
  public:
    QuickAttributes(const RawAttr* a, std::size_t n, const std::u16string& text, std::uint64_t shape,
                    std::uint64_t written)
        : a_(a), n_(n), text_(text), shape_(shape), written_(written) {}
    std::uint64_t shape() const override { return shape_; }
    std::uint64_t text() const override { return written_; }
    int getLength() const override { return int(n_); }
    View getURI(int i) const override { return ok(i) ? uriOf(a_[i]) : u""; }
    View getLocalName(int i) const override { return ok(i) ? a_[i].local() : u""; }
    View getQName(int i) const override { return ok(i) ? a_[i].qname() : u""; }
    int getIndex(View qName) const override {
        for (std::size_t i = 0; i < n_; ++i)
            if (same(a_[i].qname(), qName)) return int(i);
        return -1;
    }
    int getIndex(View uri, View localName) const override {
        for (std::size_t i = 0; i < n_; ++i)
            if (same(a_[i].local(), localName) && same(uriOf(a_[i]), uri)) return int(i);
        return -1;
    }
    View getType(View qName) const override { return getIndex(qName) < 0 ? View() : kCdata; }
    View getType(View uri, View localName) const override {
        return getIndex(uri, localName) < 0 ? View() : kCdata;
    }
    View getType(int i) const override { return ok(i) ? kCdata : u""; }
    View getValue(View qName) const override { return value(getIndex(qName)); }
    View getValue(View uri, View localName) const override { return value(getIndex(uri, localName)); }
    View getValue(int i) const override { return ok(i) ? value(i) : u""; }
    // What the accessors give, without their checks: every index is in range.
    void entries(Entry* out) const override {
        for (std::size_t i = 0; i < n_; ++i) {
            const RawAttr& a = a_[i];
            Entry& e = out[i];
            if (a.xmlns && a.colon != RawAttr::kNone) {
                e.uriData = kXmlns.data();
                e.uriSize = kXmlns.size();
            } else {
                e.uriData = a.uriData;
                e.uriSize = a.uriSize;
            }
            const std::size_t cut = a.colon == RawAttr::kNone ? 0 : a.colon + 1;
            e.localData = a.name + cut;
            e.localSize = a.nameSize - cut;
            e.valueData = a.entities ? text_.data() + a.decoded : a.value;
            e.valueSize = a.valueSize;
        }
    }

    void values(const std::int8_t* index, std::size_t count, View* out) const override {
        for (std::size_t k = 0; k < count; ++k) {
            if (index[k] < 0 || std::size_t(index[k]) >= n_) {
                out[k] = View();
                continue;
            }
            const RawAttr& a = a_[std::size_t(index[k])];
            out[k] = View(a.entities ? text_.data() + a.decoded : a.value, a.valueSize);
        }
    }

  private:
    bool ok(int i) const { return i >= 0 && std::size_t(i) < n_; }
    // The library puts "xmlns:p" in its namespace, but not the default's "xmlns".
    static View uriOf(const RawAttr& a) { return a.xmlns && a.colon != RawAttr::kNone ? kXmlns : a.uri(); }
    View value(int i) const {
        if (!ok(i)) return View();
        const RawAttr& a = a_[i];
        return a.entities ? View(text_).substr(a.decoded, a.valueSize) : View(a.value, a.valueSize);
    }
    const RawAttr* a_;
    std::size_t n_;
    const std::u16string& text_;
    std::uint64_t shape_;
    std::uint64_t written_;
};

// What each ASCII unit may be, as bits.
enum : std::uint8_t { kSpace = 1, kNameStart = 2, kNameUnit = 4, kValueUnit = 8 };

constexpr std::array<std::uint8_t, 128> kinds() {
    std::array<std::uint8_t, 128> k{};
    k[' '] = k['\t'] = k['\n'] = kSpace;
    for (int c = 0x20; c < 0x80; ++c)
        if (c != '<' && c != '&' && c != '"' && c != '\'' && c != 0x7F) k[std::size_t(c)] |= kValueUnit;
    k[0x7F] |= kValueUnit;
    for (int c = 'a'; c <= 'z'; ++c) k[std::size_t(c)] |= kNameStart | kNameUnit;
    for (int c = 'A'; c <= 'Z'; ++c) k[std::size_t(c)] |= kNameStart | kNameUnit;
    for (int c = '0'; c <= '9'; ++c) k[std::size_t(c)] |= kNameUnit;
    k['_'] |= kNameStart | kNameUnit;
    k['-'] |= kNameUnit;
    k['.'] |= kNameUnit;
    return k;
}
constexpr std::array<std::uint8_t, 128> kKinds = kinds();

bool is(char16_t c, std::uint8_t kind) {
    return c < 0x80 && (kKinds[c] & kind);
}
bool space(char16_t c) {
    return is(c, kSpace);
}
bool nameStart(char16_t c) {
    return is(c, kNameStart);
}
bool nameUnit(char16_t c) {
    return is(c, kNameUnit);
}

// NEL and LINE SEPARATOR are plain characters in XML 1.0, but in values and
// comments the library's reader counts no column for them: its positions
// past one are its own.
inline bool uncounted(char16_t c) {
    return c == 0x85 || c == 0x2028;
}

// The first unit from p on that is not a plain value unit (printable ASCII
// other than the quotes, '<' and '&'), or end.
inline const char16_t* plainValueEnd(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x20), flip = _mm_set1_epi16(short(0x8000));
    const __m128i top = _mm_set1_epi16(short(0x8000 + 0x5F));
    const __m128i lt = _mm_set1_epi16('<'), amp = _mm_set1_epi16('&'), dq = _mm_set1_epi16('"'),
                  sq = _mm_set1_epi16('\'');
    for (; end - p >= 8; p += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Outside 0x20..0x7F: above 0x5F once 0x20 is taken off, unsigned.
        __m128i bad = _mm_cmpgt_epi16(_mm_xor_si128(_mm_sub_epi16(c, low), flip), top);
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi16(c, lt), _mm_cmpeq_epi16(c, amp)));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi16(c, dq), _mm_cmpeq_epi16(c, sq)));
        const int mask = _mm_movemask_epi8(bad);
        if (mask) return p + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    while (p < end && is(*p, kValueUnit)) ++p;
    return p;
}

// Whether n units at p and q are the same: the parts of a skeleton are a few
// dozen units, where a call costs about what the compare does; the library's
// compare takes the long tags and runs in wider steps.
inline bool sameUnits(const char16_t* p, const char16_t* q, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 8 && n <= 64) {
        auto differ = [&](std::size_t i) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
            return _mm_movemask_epi8(_mm_cmpeq_epi16(x, y)) != 0xFFFF;
        };
        // The last eight overlap the ones before when n is not a multiple of eight.
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (differ(i)) return false;
        return !differ(n - 8);
    }
#endif
    return std::memcmp(p, q, 2 * n) == 0;
}

struct Level {
    const char16_t* qname;
    std::size_t qsize;
    int elem;
    int state;                 // in its type's content model
    std::size_t bindings;      // how many bindings it declared
    std::size_t firstBinding;  // in kept_
    View local, uri;
    std::size_t child = 0;  // in its type's alphabet: where the last child's name was
    std::uint32_t children = 0;
    // The run its children are making: childless elements, each a repeat
    // of the tag kept at its place, one after the other.
    struct Making {
        std::uint32_t count = 0;  // elements so far; none open
        std::uint32_t place = 0;
        const char16_t* from = nullptr;  // the first one's '<'
        const char16_t* to = nullptr;    // past the last one's '>'
        std::size_t firstEvent = 0, endEvent = 0;
        int stateBefore = 0, stateAfter = 0;
        std::size_t childAfter = 0;
        Position at;              // of the first '<'
        unsigned long lines = 0;  // line ends from there to the last '>'
        std::size_t lineStart = 0;
        View prefix;
        int ns = -1;
    } run;
};

struct Event {
    Event() {}  // each kind sets the names it sends
    // Run: a run of elements written as a kept one; firstAttr is its replay's.
    enum Kind : std::uint8_t { Start, End, Space, Run } kind;
    Position at;
    View names[3];  // URI, local and qualified name; a space's text
    std::size_t firstAttr = 0, attrCount = 0;
    std::size_t firstBinding = 0, bindingCount = 0;
    std::uint64_t shape = 0;  // its skeleton's, when its names are all there is of it
    std::uint64_t text = 0;   // its kept tag's number, when it was kept or is one's repeat
};

}  // namespace

// A tag's attribute names as written: each part runs from the end of the
// tag's name or of a value's closing quote to the next value's opening
// quote, spaces and '=' and all. Writers repeat a type's tags name for name,
// so that the next tag of the type is matched with one compare a part.
struct Skeleton {
    struct Part {
        std::uint32_t size;  // in text, the opening quote last
        std::uint32_t name;  // where the qualified name starts in it
        std::uint32_t nameSize;
        std::uint32_t lines;      // line ends in it
        std::uint32_t lineStart;  // after its last line end
        std::int32_t matched;     // in the type's attributes
    };
    std::u16string text;
    std::vector<Part> parts;  // empty: none read yet
    std::u16string prefix;    // the tag's, bound to ns
    int ns = -1;
    std::uint64_t shape = 0;     // no other skeleton's number, ever
    std::uint64_t required = 0;  // the type's required attributes, as bits
};

// The last tag of an element at one place among its siblings, read in full,
// from the end of its name to its '>': the sound sets repeat whole tags (the
// same envelopes and modulation entries in every group), and a tag the same
// to the unit is read as that one was, with one compare.
// Kept as places in the document and in the list of attributes, which
// last as long as the parse.
struct Repeat {
    std::uint64_t document = 0;  // the scratch's count: none kept of another
    int elem = -1;
    std::uint32_t place = 0;
    const char16_t* tail = nullptr;
    std::size_t size = 0;
    std::size_t firstAttr = 0, attrCount = 0;
    View prefix;  // the tag's, bound to ns
    int ns = -1;
    std::uint64_t present = 0;  // its type's attributes it has, as bits
    std::uint64_t shape = 0;
    std::uint64_t text = 0;     // the scratch's number for it
    unsigned long lines = 0;    // line ends in tail
    std::size_t lineStart = 0;  // after its last line end
    bool closed = false;        // ends with "/>"
};

// The name of the last child read at one place of an element: the children
// of the program's elements come in one order, so that the next tag's name
// is most often that one, matched with one compare in place of a read.
struct ChildName {
    std::uint64_t document = 0;  // the scratch's count: none kept of another
    int parent = -1;
    std::uint32_t place = 0;
    const char16_t* name = nullptr;
    std::uint32_t size = 0;
    std::uint32_t colon = 0;  // View::npos as ~0
    // What the name's look-up in this namespace found (-1: none), for the
    // same name at the same place; -2 before one.
    int uri = -2;
    int index = -1;
};

// The last run of childless elements kept at one place among the children
// of an element: the groups of a sound set repeat their envelopes, sends and
// modulation entries to the unit, and a run of them the same to the unit is
// checked as that one was, with one compare, and sent as its events were.
// Kept as places in the document and in the list of events.
struct KeptRun {
    std::uint64_t document = 0;  // the scratch's count: none kept of another
    int parent = -1;
    std::uint32_t place = 0;
    std::uint32_t count = 0;
    const char16_t* text = nullptr;
    std::size_t size = 0;
    std::size_t firstEvent = 0, events = 0;
    int stateBefore = 0, stateAfter = 0;  // the parent's content model
    std::size_t childAfter = 0;
    Position at;
    unsigned long lines = 0;
    std::size_t lineStart = 0;
    View prefix;  // every tag's, bound to ns
    int ns = -1;
    std::uint64_t number = 0;
};

// A Run event's: the kept run's events, and where the kept one started, so
// that its events' places can be moved to where the repeat is.
struct Replay {
    std::uint64_t number;
    std::size_t firstEvent, events;
    Position was;
};

// A kept run's first and last event, for the handler's beginRun and endRun.
struct RunMark {
    std::size_t first, last;
    std::uint64_t number;
};

// What a reader's parses keep between documents: the lists keep their room.
struct Scratch {
    std::vector<Level> stack;
    std::vector<Binding> bindings;  // in scope
    std::vector<Binding> kept;      // each element's own, for its events
    std::vector<RawAttr> attrs;     // every tag's, in document order
    std::vector<Event> events;
    std::u16string text;
    // By type and by the attribute matched last (plus one, 0 before the
    // first): where the next match was found last time. Only where a
    // search starts, so a stale hint, even one of another grammar, changes
    // nothing but its cost.
    std::vector<std::vector<std::uint8_t>> follow;
    // By type: the attribute names of its last tag read in full, with all
    // the text around them, in the documents of the grammar named below.
    std::vector<Skeleton> skeletons;
    const Grammar* grammar = nullptr;
    std::uint64_t grammarsGone = 0;
    // By element and place, a slot each.
    std::vector<Repeat> repeats;
    // By parent element and place, a slot each.
    std::vector<ChildName> childNames;
    // By parent element and the place of the first, a slot each.
    std::vector<KeptRun> runs;
    std::vector<Replay> replays;  // of this document's Run events
    std::vector<RunMark> marks;   // this document's kept runs, by their events
    std::uint64_t documents = 0;
    std::uint64_t texts = 0;  // tags kept so far
    std::uint64_t runsKept = 0;
};

namespace {

// Scratches outlive their readers: a restore makes readers anew, and their
// lists, grown to its documents, would be allocated and touched again.
// Never destroyed, so that a reader that goes after it at exit still can.
struct Idle {
    std::mutex guard;
    std::array<Scratch*, 4> kept{};
    std::size_t count = 0;
};
constinit Idle t_idle;

}  // namespace

void ScratchDeleter::operator()(Scratch* s) const {
    {
        std::lock_guard lock(t_idle.guard);
        if (t_idle.count < t_idle.kept.size()) {
            t_idle.kept[t_idle.count++] = s;
            return;
        }
    }
    delete s;
}

ScratchPtr makeScratch() {
    {
        std::lock_guard lock(t_idle.guard);
        if (t_idle.count) return ScratchPtr(t_idle.kept[--t_idle.count]);
    }
    return ScratchPtr(new Scratch);
}

namespace {

class Scanner {
  public:
    Scanner(const Parse& p, Scratch& s, const char16_t* begin, const char16_t* end)
        : p_(p),
          g_(*p.grammar),
          begin_(begin),
          end_(end),
          stack_(s.stack),
          bindings_(s.bindings),
          kept_(s.kept),
          attrs_(s.attrs),
          events_(s.events),
          text_(s.text),
          follow_(s.follow),
          skeletons_(s.skeletons),
          repeats_(s.repeats),
          childNames_(s.childNames),
          runs_(s.runs),
          replays_(s.replays),
          marks_(s.marks),
          document_(++s.documents),
          texts_(s.texts),
          runsKept_(s.runsKept) {
        if (follow_.size() != g_.types.size()) follow_.assign(g_.types.size(), {});
        // The documents of one grammar write their tags alike: what the last
        // one's taught holds for the next, and is learnt anew with another.
        const std::uint64_t gone = t_grammarsGone.load(std::memory_order_relaxed);
        if (s.grammar != p.grammar || s.grammarsGone != gone) {
            s.grammar = p.grammar;
            s.grammarsGone = gone;
            skeletons_.resize(g_.types.size());
            for (std::size_t i = 0; i < skeletons_.size(); ++i) {
                Skeleton& k = skeletons_[i];
                k.parts.clear();
                k.required = 0;
                const auto& attrs = g_.types[i].attrs;
                // Types of more than 64 are never read here.
                for (std::size_t a = 0; a < attrs.size() && a < 64; ++a)
                    if (attrs[a].required) k.required |= std::uint64_t(1) << a;
            }
        }
        repeats_.resize(kRepeats);
        childNames_.resize(kRepeats);
        runs_.resize(kRepeats);
        replays_.clear();
        marks_.clear();
        stack_.clear();
        bindings_.clear();
        kept_.clear();
        attrs_.clear();
        events_.clear();
        text_.clear();
    }

    // Checks the whole document against the grammar and keeps its events;
    // throws Aside when the library must read it.
    void check() {
        at_ = begin_;
        lineStart_ = begin_;
        // About what the program's documents hold: growing the lists as
        // they fill would copy them over and over.
        const auto units = std::size_t(end_ - begin_);
        attrs_.reserve(units / 20);
        events_.reserve(units / 160);
        declaration();
        spaces();
        if (at_ >= end_ || *at_ != u'<') throw Aside{};
        element();
        while (!stack_.empty()) {
            const char16_t* s = at_;
            spaces();
            if (at_ >= end_) throw Aside{};
            if (at_ != s) {
                if (g_.types[std::size_t(g_.elems[std::size_t(stack_.back().elem)].type)].empty)
                    throw Aside{};
                if (p_.spaces) {
                    Event& e = events_.emplace_back();
                    e.kind = Event::Space;
                    e.at = where();
                    e.names[0] = View(s, std::size_t(at_ - s));
                }
            }
            if (end_ - at_ < 2 || *at_ != u'<') throw Aside{};
            if (at_[1] == u'/') {
                endTag();
            } else if (at_[1] == u'!') {
                // The library reports no comment: only the text around it.
                if (g_.types[std::size_t(g_.elems[std::size_t(stack_.back().elem)].type)].empty)
                    throw Aside{};
                closeRun(stack_.back());
                comment();
            } else {
                element();
            }
        }
        spaces();
        if (at_ != end_) throw Aside{};
        end_at_ = where();
    }

    // Sends what check kept.
    void send() {
        ContentHandler& c = *p_.content;
        place({1, 1});
        c.startDocument();
        // Kept runs end in the order they start: none holds another.
        std::size_t mark = 0;
        for (std::size_t i = 0; i < events_.size(); ++i) {
            const Event& e = events_[i];
            if (mark < marks_.size() && marks_[mark].first == i) c.beginRun(marks_[mark].number);
            if (e.kind == Event::Run) {
                place(e.at);
                const Replay& r = replays_[e.firstAttr];
                if (!c.repeatRun(r.number)) {
                    for (std::size_t k = r.firstEvent; k < r.firstEvent + r.events; ++k) {
                        const Event& x = events_[k];
                        // The same text from the run's first '<' on: lines
                        // move by as many, and columns on its first line
                        // by as many as its start.
                        Position at{x.at.line - r.was.line + e.at.line, x.at.column};
                        if (x.at.line == r.was.line) at.column = x.at.column - r.was.column + e.at.column;
                        deliver(x, at);
                    }
                }
            } else {
                deliver(e, e.at);
            }
            if (mark < marks_.size() && marks_[mark].last == i) c.endRun(marks_[mark++].number);
        }
        place(end_at_);
        c.endDocument();
    }

  private:
    void deliver(const Event& e, Position at) {
        ContentHandler& c = *p_.content;
        place(at);
        switch (e.kind) {
            case Event::Start: {
                for (std::size_t i = 0; i < e.bindingCount; ++i) {
                    const Binding& b = kept_[e.firstBinding + i];
                    c.startPrefixMapping(b.prefix, b.uri);
                }
                const QuickAttributes list(attrs_.data() + e.firstAttr, e.attrCount, text_, e.shape, e.text);
                c.startElement(e.names[0], e.names[1], e.names[2], list);
                break;
            }
            case Event::End:
                c.endElement(e.names[0], e.names[1], e.names[2]);
                for (std::size_t i = e.bindingCount; i-- > 0;)
                    c.endPrefixMapping(kept_[e.firstBinding + i].prefix);
                break;
            case Event::Space:
                c.ignorableWhitespace(e.names[0]);
                break;
            case Event::Run:
                break;  // never kept in a run
        }
    }

    Position where() const { return {line_, static_cast<unsigned long>(at_ - lineStart_) + 1}; }
    void place(Position at) {
        if (p_.at) *p_.at = at;
    }

    void spaces() {
        while (at_ < end_ && space(*at_)) {
            if (*at_ == u'\n') line_++, lineStart_ = at_ + 1;
            ++at_;
        }
    }
    bool literal(View s) {
        if (std::size_t(end_ - at_) < s.size() || View(at_, s.size()) != s) return false;
        at_ += s.size();
        return true;
    }
    void expect(View s) {
        if (!literal(s)) throw Aside{};
    }

    // <?xml version="1.0" encoding="utf-16"?>, the encoding optional.
    void declaration() {
        if (!literal(u"<?xml"sv)) return;
        auto attribute = [&](View name) -> View {
            const char16_t* s = at_;
            spaces();
            if (at_ == s || !literal(name)) {
                at_ = s;
                return View();
            }
            spaces();
            expect(u"="sv);
            spaces();
            if (at_ >= end_ || (*at_ != u'"' && *at_ != u'\'')) throw Aside{};
            const char16_t q = *at_++;
            const char16_t* v = at_;
            while (at_ < end_ && *at_ != q) {
                if (*at_ < 0x20 || *at_ > 0x7e) throw Aside{};
                ++at_;
            }
            if (at_ >= end_) throw Aside{};
            return View(v, std::size_t(at_++ - v));
        };
        if (attribute(u"version"sv) != u"1.0") throw Aside{};
        const View enc = attribute(u"encoding"sv);
        if (enc.data()) {
            std::u16string lower(enc);
            for (char16_t& c : lower)
                if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            if (lower != u"utf-16") throw Aside{};
        }
        spaces();
        expect(u"?>"sv);
        // The library counts lines inside the declaration its own way (none for
        // one after "<?xml"): one over lines is its to read.
        if (line_ != 1) throw Aside{};
    }

    // <!-- ... -->: no "--" inside, no "-" at its end; characters the
    // library would have to normalise or pair up are left to it.
    void comment() {
        expect(u"<!--"sv);
        for (;;) {
            if (at_ >= end_) throw Aside{};
            const char16_t c = *at_;
            if (c == u'-' && end_ - at_ >= 2 && at_[1] == u'-') {
                if (end_ - at_ < 3 || at_[2] != u'>') throw Aside{};
                at_ += 3;
                return;
            }
            if (c == u'\n') {
                line_++;
                lineStart_ = at_ + 1;
            } else if (c != u'\t' &&
                       (c < 0x20 || uncounted(c) || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE)) {
                throw Aside{};
            }
            ++at_;
        }
    }

    // A name of the documents we read: ASCII, one colon at most.
    [[gnu::noinline]] View qname(std::size_t& colon) {
        const char16_t* s = at_;
        colon = View::npos;
        if (at_ >= end_ || !nameStart(*at_)) throw Aside{};
        ++at_;
        while (at_ < end_) {
            if (nameUnit(*at_)) {
                ++at_;
            } else if (*at_ == u':' && colon == View::npos && end_ - at_ > 1 && nameStart(at_[1])) {
                colon = std::size_t(at_ - s);
                at_ += 2;
            } else {
                break;
            }
        }
        return View(s, std::size_t(at_ - s));
    }

    const Binding& resolve(View prefix) const {
        static const Binding none{View(), View(u""), kNoNamespace};
        for (std::size_t i = bindings_.size(); i-- > 0;)
            if (same(bindings_[i].prefix, prefix)) return bindings_[i];
        if (prefix.empty()) return none;
        throw Aside{};
    }

    int uriId(View uri) const {
        for (std::size_t i = 0; i < g_.uris.size(); ++i)
            if (same(g_.uris[i], uri)) return int(i);
        return -1;
    }

    // An attribute's value: references are read into text_, where it
    // keeps its place until the tag has been sent.
    void value(RawAttr& a) {
        if (at_ >= end_ || (*at_ != u'"' && *at_ != u'\'')) throw Aside{};
        const char16_t q = *at_++;
        a.value = at_;
        a.entities = false;
        for (;;) {
            at_ = plainValueEnd(at_, end_);
            if (at_ >= end_) throw Aside{};
            const char16_t c = *at_;
            if (c == q) break;
            // Line ends, tabs and controls are normalised by the library;
            // surrogates and non-characters are checked there.
            if (c == u'&')
                a.entities = true;
            else if (c != u'"' && c != u'\'' &&
                     (c < 0x80 || uncounted(c) || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE))
                throw Aside{};
            ++at_;
        }
        if (at_ >= end_) throw Aside{};
        a.valueSize = std::uint32_t(at_ - a.value);
        ++at_;
        if (a.entities) decode(a);
    }

    void decode(RawAttr& a) {
        a.decoded = std::uint32_t(text_.size());
        const char16_t* p = a.value;
        const char16_t* e = a.value + a.valueSize;
        while (p < e) {
            if (*p != u'&') {
                text_.push_back(*p++);
                continue;
            }
            const char16_t* semi = p + 1;
            while (semi < e && *semi != u';') ++semi;
            if (semi >= e) throw Aside{};
            const View ref(p + 1, std::size_t(semi - p - 1));
            if (ref == u"amp"sv)
                text_.push_back(u'&');
            else if (ref == u"lt"sv)
                text_.push_back(u'<');
            else if (ref == u"gt"sv)
                text_.push_back(u'>');
            else if (ref == u"quot"sv)
                text_.push_back(u'"');
            else if (ref == u"apos"sv)
                text_.push_back(u'\'');
            else
                text_.push_back(charRef(ref));
            p = semi + 1;
        }
        a.valueSize = std::uint32_t(text_.size() - a.decoded);
    }

    // &#N; and &#xN; of a character in the basic plane.
    static char16_t charRef(View ref) {
        if (ref.size() < 2 || ref[0] != u'#') throw Aside{};
        std::uint32_t v = 0;
        const bool hex = ref[1] == u'x';
        const std::size_t from = hex ? 2 : 1;
        if (ref.size() <= from || ref.size() - from > 6) throw Aside{};
        for (std::size_t i = from; i < ref.size(); ++i) {
            const char16_t c = ref[i];
            std::uint32_t d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                throw Aside{};
            v = v * (hex ? 16 : 10) + d;
        }
        const bool legal =
            v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD);
        if (!legal) throw Aside{};
        return char16_t(v);
    }

    const Grammar::Elem* find(const std::vector<int>& list, int uri, View local, int& index) const {
        for (int i : list) {
            const Grammar::Elem& e = g_.elems[std::size_t(i)];
            const Grammar::Name& n = g_.names[std::size_t(e.name)];
            // The names of a scope mostly differ in length or first unit.
            if (n.uri == uri && n.local.size() == local.size() && (local.empty() || n.local[0] == local[0]) &&
                same(n.local, local)) {
                index = i;
                return &e;
            }
        }
        return nullptr;
    }

    // The element named so in the scope of the one open, or the global one.
    // Children declared by reference are found among the globals, past the
    // whole scope: what a parent's name found last is kept.
    const Grammar::Elem* lookUp(int uri, View local, int& index) {
        const int parentIndex = stack_.empty() ? -1 : stack_.back().elem;
        // A name cut after its prefix can be empty ("p:"): then no ends.
        const std::size_t ends = local.empty() ? 0 : std::size_t(local[0]) + std::size_t(local.back()) * 3;
        Found& f = found_[(std::size_t(parentIndex + 1) * 31 + local.size() * 7 + ends) % found_.size()];
        if (f.parent == parentIndex && f.uri == uri) {
            const Grammar::Elem& e = g_.elems[std::size_t(f.index)];
            if (same(g_.names[std::size_t(e.name)].local, local)) {
                index = f.index;
                return &e;
            }
        }
        const Grammar::Elem* e = nullptr;
        if (parentIndex >= 0) {
            const Grammar::Elem& parent = g_.elems[std::size_t(parentIndex)];
            e = find(g_.types[std::size_t(parent.type)].children, uri, local, index);
        }
        if (!e) e = find(g_.globals, uri, local, index);
        if (e) f = {parentIndex, uri, index};
        return e;
    }

    // The binding of a prefix in scope, or null.
    const Binding* bound(View prefix) const {
        for (std::size_t i = bindings_.size(); i-- > 0;)
            if (same(bindings_[i].prefix, prefix)) return &bindings_[i];
        return nullptr;
    }

    // Which of the type's attributes, from the one given on, is named here
    // (with the prefix given), as the whole name the scanner would read; -1
    // when none is.
    int expected(const Grammar::Type& t, std::size_t from, View prefix, int uri) const {
        const std::size_t p = prefix.size();
        if (std::size_t(end_ - at_) <= p + 1 || at_[p] != u':' || !same(View(at_, p), prefix)) return -1;
        const char16_t* l = at_ + p + 1;
        const std::size_t room = std::size_t(end_ - l);
        // The type's order need not be the written one: round from where the last was.
        const std::size_t count = t.attrs.size();
        for (std::size_t tried = 0, k = from; tried < count; ++tried, ++k) {
            if (k >= count) k = 0;
            const Grammar::Attr& a = t.attrs[k];
            const std::size_t n = a.local.size();
            if (a.uri != uri || n >= room || l[0] != a.local[0] || !same(View(l, n), a.local)) continue;
            if (nameUnit(l[n]) || l[n] == u':') return -1;
            return int(k);
        }
        return -1;
    }

    void element() {
        if (!stack_.empty() && repeatedRun(stack_.back())) return;
        const char16_t* const lt = at_;
        ++at_;  // '<'
        // Children past the first few share their element's last slot.
        const std::uint32_t place = stack_.empty() ? 0 : std::min(stack_.back().children++, 63u);
        std::size_t colon;
        ChildName* named = nullptr;
        const View q = stack_.empty() ? qname(colon) : childName(stack_.back().elem, place, colon, named);
        const std::size_t first = attrs_.size();
        const std::size_t outerBindings = bindings_.size();
        bool closed = false;
        // The element's type, guessed from the bindings in scope, so that an
        // attribute is matched where it is written: writers put them in the
        // element's prefix, in the order of the type. A namespace declared on
        // the tag voids the guess, and everything is looked up anew.
        const Grammar::Type* guess = nullptr;
        const Grammar::Elem* guessElem = nullptr;
        int guessIndex = -1;
        Binding guessNs{};  // a copy: the tag's own declarations may move the list
        const View guessPrefix = colon == View::npos ? View() : before(q, colon);
        if (!guessPrefix.empty() && !same(guessPrefix, u"xml"sv) && !same(guessPrefix, u"xmlns"sv)) {
            const Binding* b = bound(guessPrefix);
            const Grammar::Elem* e = nullptr;
            if (b && b->id >= 0) {
                // The same name in the same namespace under the same parent finds the same.
                if (named && named->uri == b->id) {
                    guessIndex = named->index;
                    e = guessIndex >= 0 ? &g_.elems[std::size_t(guessIndex)] : nullptr;
                } else {
                    e = lookUp(b->id, after(q, colon), guessIndex);
                    if (named) {
                        named->uri = b->id;
                        named->index = e ? guessIndex : -1;
                    }
                }
            }
            if (e && e->type >= 0 && g_.types[std::size_t(e->type)].ok) {
                guess = &g_.types[std::size_t(e->type)];
                guessElem = e;
                guessNs = *b;
            }
        }
        if (guess && repeated(repeat(guessIndex, place), place, q, colon, *guess, guessIndex, guessNs, lt))
            return;
        if (!stack_.empty()) closeRun(stack_.back());
        const char16_t* const tail = at_;
        const unsigned long tailLine = line_;
        // Writers keep one order of the attributes: the search for the next
        // starts where it ended after the same attribute last time.
        std::uint8_t* hints = nullptr;
        if (guess) {
            std::vector<std::uint8_t>& h = follow_[std::size_t(guess - g_.types.data())];
            if (h.size() != guess->attrs.size() + 1) {
                h.clear();
                for (std::size_t k = 0; k <= guess->attrs.size(); ++k) h.push_back(std::uint8_t(k));
            }
            hints = h.data();
        }
        std::size_t guessLast = 0;
        // The matched attributes' marks in the guessed type, for a tag whose
        // every attribute was matched: the checks below need not look again.
        std::uint64_t guessPresent = 0, guessRepeated = 0;
        std::size_t guessMatched = 0;
        // Where each attribute's part starts, for the type's skeleton.
        std::array<const char16_t*, 64> parts;
        std::size_t partCount = 0;
        // A tag written name for name as the type's last one: each part is
        // one compare, and its attribute the one matched there. What the
        // parts leave (a value, the tag's end, more attributes) is read as
        // ever, so that a tag that differs anywhere reads as without them.
        Skeleton* skeleton = nullptr;
        bool sameSkeleton = false;
        if (guess) {
            Skeleton& k = skeletons_[std::size_t(guess - g_.types.data())];
            if (!k.parts.empty() && k.ns == guessNs.id && same(k.prefix, guessPrefix)) {
                const char16_t* text = k.text.data();
                std::size_t matched = 0;
                for (const Skeleton::Part& part : k.parts) {
                    if (std::size_t(end_ - at_) < part.size || !sameUnits(at_, text, part.size)) break;
                    const char16_t* s = at_;
                    text += part.size;
                    if (part.lines) {
                        line_ += part.lines;
                        lineStart_ = s + part.lineStart;
                    }
                    at_ = s + part.size - 1;  // the opening quote
                    RawAttr& a = attrs_.emplace_back();
                    a.matched = part.matched;
                    a.name = s + part.name;
                    a.nameSize = part.nameSize;
                    a.colon = std::uint32_t(guessPrefix.size());
                    a.uriData = guessNs.uri.data();
                    a.uriSize = std::uint32_t(guessNs.uri.size());
                    a.uriId = guessNs.id;
                    a.xmlns = false;
                    value(a);
                    hints[guessLast] = std::uint8_t(a.matched);
                    guessLast = std::size_t(a.matched) + 1;
                    guessPresent |= std::uint64_t(1) << a.matched;
                    parts[partCount++] = s;
                    ++matched;
                }
                guessMatched = matched;
                sameSkeleton = matched == k.parts.size();
            }
            skeleton = &k;
        }
        for (;;) {
            const char16_t* s = at_;
            spaces();
            if (at_ >= end_) throw Aside{};
            if (*at_ == u'>') {
                ++at_;
                break;
            }
            if (*at_ == u'/') {
                ++at_;
                expect(u">"sv);
                closed = true;
                break;
            }
            if (at_ == s) throw Aside{};
            if (partCount < parts.size()) parts[partCount] = s;
            ++partCount;
            RawAttr& a = attrs_.emplace_back();
            // A declaration keeps no namespace of its own.
            a.uriData = nullptr;
            a.uriSize = 0;
            a.uriId = kNoNamespace;
            a.matched = guess ? expected(*guess, hints[guessLast], guessPrefix, guessNs.id) : -1;
            View name;
            if (a.matched >= 0) {
                const std::size_t size = guessPrefix.size() + 1 + guess->attrs[std::size_t(a.matched)].local.size();
                name = View(at_, size);
                at_ += size;
                a.colon = std::uint32_t(guessPrefix.size());
                hints[guessLast] = std::uint8_t(a.matched);
                guessLast = std::size_t(a.matched) + 1;
                a.uriData = guessNs.uri.data();
                a.uriSize = std::uint32_t(guessNs.uri.size());
                a.uriId = guessNs.id;
                const std::uint64_t bit = std::uint64_t(1) << a.matched;
                guessRepeated |= guessPresent & bit;
                guessPresent |= bit;
                ++guessMatched;
            } else {
                std::size_t at;
                name = qname(at);
                a.colon = at == View::npos ? RawAttr::kNone : std::uint32_t(at);
            }
            a.name = name.data();
            a.nameSize = std::uint32_t(name.size());
            spaces();
            expect(u"="sv);
            spaces();
            value(a);
            a.xmlns = a.matched < 0 &&
                      (a.colon == RawAttr::kNone ? same(name, u"xmlns"sv) : same(a.prefix(), u"xmlns"sv));
            if (a.matched >= 0) {
                continue;
            } else if (a.xmlns) {
                const View prefix = a.colon == RawAttr::kNone ? View() : a.local();
                if (a.entities || same(prefix, u"xml"sv) || same(prefix, u"xmlns"sv) ||
                    (!prefix.empty() && !a.valueSize))
                    throw Aside{};
                for (std::size_t i = outerBindings; i < bindings_.size(); ++i)
                    if (same(bindings_[i].prefix, prefix)) throw Aside{};
                const View uri(a.value, a.valueSize);
                bindings_.push_back({prefix, uri, uriId(uri)});
            } else if (same(a.prefix(), u"xml"sv) || same(a.prefix(), u"xmlns"sv)) {
                throw Aside{};
            }
        }

        const View prefix = colon == View::npos ? View() : before(q, colon);
        const View local = colon == View::npos ? q : after(q, colon);
        const Binding& ns = resolve(prefix);
        const bool guessed = guess && bindings_.size() == outerBindings;
        const bool allGuessed = guessed && guessMatched == attrs_.size() - first && guessNs.id != kXsiNamespace;
        for (std::size_t i = allGuessed ? attrs_.size() : first; i < attrs_.size(); ++i) {
            RawAttr& a = attrs_[i];
            if (a.xmlns) continue;
            if (a.matched >= 0 && !guessed) a.matched = -1;
            if (a.matched >= 0) {
                a.uriData = guessNs.uri.data();
                a.uriSize = std::uint32_t(guessNs.uri.size());
                a.uriId = guessNs.id;
                continue;
            }
            // An attribute without a prefix is in no namespace, whatever the default.
            if (a.colon == RawAttr::kNone) {
                a.uriData = u"";
                a.uriSize = 0;
                a.uriId = kNoNamespace;
            } else {
                const Binding& b = resolve(a.prefix());
                a.uriData = b.uri.data();
                a.uriSize = std::uint32_t(b.uri.size());
                a.uriId = b.id;
            }
        }

        // With no declaration on the tag, the look-up is the guess's.
        int index = guessIndex;
        const Grammar::Elem* e = guessed ? guessElem : ns.id >= 0 ? lookUp(ns.id, local, index) : nullptr;
        if (!e || e->type < 0) throw Aside{};
        const Grammar::Type& t = g_.types[std::size_t(e->type)];
        if (!t.ok) throw Aside{};
        // Found as guessed: the same bindings give the same element.
        if (guessed && guess != &t) throw Aside{};
        if (!stack_.empty()) step(stack_.back(), e->name);

        // Writers write the attributes in the order of the type: each
        // look-up starts after the last one found.
        std::uint64_t present = allGuessed ? guessPresent : 0;
        if (allGuessed && guessRepeated) throw Aside{};
        std::size_t next = 0;
        bool schemaLocation = false, noNamespace = false;
        for (std::size_t i = allGuessed ? attrs_.size() : first; i < attrs_.size(); ++i) {
            const RawAttr& a = attrs_[i];
            if (a.xmlns) continue;
            if (a.uriId == kXsiNamespace) {
                if (same(a.local(), u"schemaLocation"sv) && !schemaLocation) {
                    schemaLocation = true;
                    if (!evenPairs(a)) throw Aside{};
                } else if (same(a.local(), u"noNamespaceSchemaLocation"sv) && !noNamespace) {
                    noNamespace = true;
                } else {
                    throw Aside{};
                }
                continue;
            }
            if (a.uriId < 0) throw Aside{};
            const std::size_t n = t.attrs.size();
            std::size_t k = next, tried = 0;
            if (a.matched >= 0) {
                k = std::size_t(a.matched);
            } else {
                for (; tried < n; ++tried, ++k) {
                    if (k >= n) k = 0;
                    if (t.attrs[k].uri == a.uriId && same(t.attrs[k].local, a.local())) break;
                }
                if (tried == n) throw Aside{};
            }
            next = k + 1;
            const std::uint64_t bit = std::uint64_t(1) << k;
            if (present & bit) throw Aside{};
            present |= bit;
        }
        const std::uint64_t required = skeletons_[std::size_t(&t - g_.types.data())].required;
        if ((present & required) != required) throw Aside{};
        const std::size_t attrCount = attrs_.size() - first;
        std::uint64_t shape = 0;
        if (allGuessed && attrCount && attrCount <= parts.size()) {
            if (!(sameSkeleton && attrCount == skeleton->parts.size())) {
                learn(*skeleton, parts.data(), attrs_.data() + first, attrCount, guessPrefix, guessNs.id);
                skeleton->shape = t_shapes.fetch_add(1, std::memory_order_relaxed) + 1;
            }
            shape = skeleton->shape;
        }

        // Namespace declarations are attributes only with the prefixes
        // feature; a tag without one has none to drop.
        const std::size_t declared = bindings_.size() - outerBindings;
        const std::size_t firstBinding = kept_.size();
        if (declared) {
            if (!p_.prefixes)
                attrs_.erase(std::remove_if(attrs_.begin() + std::ptrdiff_t(first), attrs_.end(),
                                            [](const RawAttr& a) { return a.xmlns; }),
                             attrs_.end());
            kept_.insert(kept_.end(), bindings_.begin() + std::ptrdiff_t(outerBindings), bindings_.end());
        }
        Event& start = events_.emplace_back();
        start.kind = Event::Start;
        start.at = where();
        start.names[0] = ns.uri;
        start.names[1] = local;
        start.names[2] = q;
        start.firstAttr = first;
        start.attrCount = attrs_.size() - first;
        start.firstBinding = firstBinding;
        start.bindingCount = declared;
        start.shape = shape;

        stack_.push_back({q.data(), q.size(), index, 0, declared, firstBinding, local, ns.uri, 0, 0, {}});
        // Shaped: every attribute was the guess's, and no declaration came
        // with the tag; or it has none, and none came with it.
        if (shape || (allGuessed && !attrCount))
            start.text = keep(repeat(index, place), index, place, tail, tailLine, first, present, shape,
                              closed, prefix, ns.id);
        if (closed) finish();
    }

    // A child's name: the one last read at its place when it is written
    // there again, and ends where it did (the next unit neither a name's nor
    // a colon, so that qname would stop there too); read anew otherwise.
    View childName(int parent, std::uint32_t place, std::size_t& colon, ChildName*& slot) {
        ChildName& c = childNames_[(std::size_t(parent) * 61 + place) % kRepeats];
        slot = &c;
        const std::size_t n = c.size;
        if (c.document == document_ && c.parent == parent && c.place == place &&
            std::size_t(end_ - at_) > n && same(View(at_, n), View(c.name, n)) && !nameUnit(at_[n]) &&
            at_[n] != u':') {
            colon = c.colon == ~std::uint32_t(0) ? View::npos : std::size_t(c.colon);
            const View q(at_, n);
            at_ += n;
            return q;
        }
        const View q = qname(colon);
        c.document = document_;
        c.parent = parent;
        c.place = place;
        c.name = q.data();
        c.size = std::uint32_t(q.size());
        c.colon = colon == View::npos ? ~std::uint32_t(0) : std::uint32_t(colon);
        c.uri = -2;
        return q;
    }

    // The tag, from the end of its name, written as the element's kept one:
    // its attributes are that one's, as read there, and it is checked as
    // that one was, but for where it stands.
    static constexpr std::size_t kRepeats = 1024;
    Repeat& repeat(int elem, std::uint32_t place) {
        return repeats_[(std::size_t(elem) * 61 + place) % kRepeats];
    }

    bool repeated(const Repeat& r, std::uint32_t place, View q, std::size_t colon, const Grammar::Type& t,
                  int index, const Binding& ns, const char16_t* lt) {
        const std::size_t n = r.size;
        if (r.document != document_ || r.elem != index || r.place != place || r.ns != ns.id ||
            std::size_t(end_ - at_) < n || !same(r.prefix, before(q, colon)) || !sameUnits(at_, r.tail, n))
            return false;
        const char16_t* const s = at_;
        // The name holds no line end: the '<' is on the line the tail starts on.
        const Position from{line_, static_cast<unsigned long>(lt - lineStart_) + 1};
        if (r.lines) {
            line_ += r.lines;
            lineStart_ = s + r.lineStart;
        }
        at_ = s + n;
        const Grammar::Elem& e = g_.elems[std::size_t(index)];
        const bool parent = !stack_.empty();
        const int stateBefore = parent ? stack_.back().state : 0;
        if (parent) step(stack_.back(), e.name);
        const std::uint64_t required = skeletons_[std::size_t(&t - g_.types.data())].required;
        if ((r.present & required) != required) throw Aside{};
        const View local = after(q, colon);
        Event& start = events_.emplace_back();
        start.kind = Event::Start;
        start.at = where();
        start.names[0] = ns.uri;
        start.names[1] = local;
        start.names[2] = q;
        // The kept tag's attributes are this one's: their texts are the same.
        start.firstAttr = r.firstAttr;
        start.attrCount = r.attrCount;
        start.firstBinding = kept_.size();
        start.bindingCount = 0;
        start.shape = r.shape;
        start.text = r.text;
        const std::size_t firstEvent = events_.size() - 1;
        stack_.push_back({q.data(), q.size(), index, 0, 0, kept_.size(), local, ns.uri, 0, 0, {}});
        if (!r.closed) {
            if (parent) closeRun(stack_[stack_.size() - 2]);
            return true;
        }
        finish();
        if (parent) extendRun(stack_.back(), lt, firstEvent, stateBefore, from, r.prefix, ns.id);
        return true;
    }

    std::size_t runSlot(int parent, std::uint32_t place) const {
        return (std::size_t(parent) * 61 + place) % kRepeats;
    }

    // A childless element just read as a repeat: the run its parent's
    // children make goes on with it, or starts there.
    void extendRun(Level& parent, const char16_t* lt, std::size_t firstEvent, int stateBefore, Position from,
                   View prefix, int ns) {
        Level::Making& m = parent.run;
        if (m.count && (m.ns != ns || !same(m.prefix, prefix))) closeRun(parent);
        if (!m.count) {
            m.place = parent.children - 1;
            m.from = lt;
            m.firstEvent = firstEvent;
            m.stateBefore = stateBefore;
            m.at = from;
            m.prefix = prefix;
            m.ns = ns;
        }
        ++m.count;
        m.to = at_;
        m.endEvent = events_.size();
        m.stateAfter = parent.state;
        m.childAfter = parent.child;
        m.lines = line_ - m.at.line;
        m.lineStart = m.lines ? std::size_t(lineStart_ - m.from) : 0;
    }

    // Anything but a repeat among its children ends the run they made; one
    // of two elements or more is kept at the place of its first.
    void closeRun(Level& parent) {
        Level::Making& m = parent.run;
        if (m.count >= 2) {
            KeptRun& k = runs_[runSlot(parent.elem, m.place)];
            k = {document_,     parent.elem,
                 m.place,       m.count,
                 m.from,        std::size_t(m.to - m.from),
                 m.firstEvent,  m.endEvent - m.firstEvent,
                 m.stateBefore, m.stateAfter,
                 m.childAfter,  m.at,
                 m.lines,       m.lineStart,
                 m.prefix,      m.ns,
                 ++runsKept_};
            marks_.push_back({m.firstEvent, m.endEvent - 1, k.number});
        }
        m.count = 0;
    }

    // The children from here on written as the run kept at this place, with
    // the parent where it was then: checked as that one was, and sent as its
    // events, moved to where they are now.
    bool repeatedRun(Level& parent) {
        const std::uint32_t place = parent.children;
        const KeptRun& slot = runs_[runSlot(parent.elem, place)];
        const std::size_t n = slot.size;
        if (slot.document != document_ || slot.parent != parent.elem || slot.place != place ||
            slot.stateBefore != parent.state || std::size_t(end_ - at_) < n || !sameUnits(at_, slot.text, n))
            return false;
        const Binding* b = bound(slot.prefix);
        if (!b || b->id != slot.ns) return false;
        const KeptRun k = slot;  // closing the run being made may keep another in its slot
        closeRun(parent);
        Event& e = events_.emplace_back();
        e.kind = Event::Run;
        e.at = where();
        e.firstAttr = replays_.size();
        replays_.push_back({k.number, k.firstEvent, k.events, k.at});
        if (k.lines) {
            line_ += k.lines;
            lineStart_ = at_ + k.lineStart;
        }
        at_ += n;
        parent.state = k.stateAfter;
        parent.child = k.childAfter;
        parent.children += k.count;
        return true;
    }

    // Keeps the tag just read, from tail on, as its element's last; its number.
    std::uint64_t keep(Repeat& r, int elem, std::uint32_t place, const char16_t* tail, unsigned long tailLine,
                       std::size_t first, std::uint64_t present, std::uint64_t shape, bool closed,
                       View prefix, int ns) {
        r.document = document_;
        r.elem = elem;
        r.place = place;
        r.tail = tail;
        r.size = std::size_t(at_ - tail);
        r.firstAttr = first;
        r.attrCount = attrs_.size() - first;
        r.lines = line_ - tailLine;
        r.lineStart = r.lines ? std::size_t(lineStart_ - tail) : 0;
        r.prefix = prefix;
        r.ns = ns;
        r.present = present;
        r.shape = shape;
        r.closed = closed;
        return r.text = ++texts_;
    }

    // Keeps a tag's names, read in full and found valid, as its type's skeleton.
    static void learn(Skeleton& k, const char16_t* const* starts, const RawAttr* a, std::size_t n,
                      View prefix, int ns) {
        k.text.clear();
        k.parts.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t* s = starts[i];
            const auto size = std::uint32_t(a[i].value - s);
            Skeleton::Part part{size, std::uint32_t(a[i].name - s), a[i].nameSize, 0, 0, a[i].matched};
            for (std::uint32_t j = 0; j < size; ++j)
                if (s[j] == u'\n') ++part.lines, part.lineStart = j + 1;
            k.text.append(s, size);
            k.parts.push_back(part);
        }
        k.prefix.assign(prefix);
        k.ns = ns;
    }

    // A child of the element at the top: its content model moves on.
    // Children come in runs of one name or in the alphabet's order: the
    // search goes round from the last one's.
    void step(Level& parent, int name) const {
        const Grammar::Type& t = g_.types[std::size_t(g_.elems[std::size_t(parent.elem)].type)];
        if (t.empty) throw Aside{};
        const std::size_t n = t.alphabet.size();
        std::size_t k = parent.child, tried = 0;
        for (; tried < n; ++tried, ++k) {
            if (k >= n) k = 0;
            if (t.alphabet[k] == name) break;
        }
        if (tried == n) throw Aside{};
        parent.child = k;
        const int next = t.next[std::size_t(parent.state) * n + k];
        if (next < 0) throw Aside{};
        parent.state = next;
    }

    bool evenPairs(const RawAttr& a) const {
        const View v = a.entities ? View(text_).substr(a.decoded, a.valueSize) : View(a.value, a.valueSize);
        std::size_t tokens = 0;
        for (std::size_t i = 0; i < v.size();) {
            while (i < v.size() && v[i] == u' ') ++i;
            if (i >= v.size()) break;
            if (v[i] == u'\t' || v[i] == u'\n' || v[i] == u'\r') return false;
            ++tokens;
            while (i < v.size() && v[i] != u' ') ++i;
        }
        return tokens > 0 && tokens % 2 == 0;
    }

    // The name must be the open element's: compared in place, not read.
    // Whatever else is written there (a longer name, a second colon) leaves
    // no '>' where it must be.
    void endTag() {
        closeRun(stack_.back());
        at_ += 2;  // "</"
        const Level& top = stack_.back();
        if (std::size_t(end_ - at_) < top.qsize || !same(View(at_, top.qsize), View(top.qname, top.qsize)))
            throw Aside{};
        at_ += top.qsize;
        spaces();
        if (at_ >= end_ || *at_ != u'>') throw Aside{};
        ++at_;
        finish();
    }

    // The level goes last: read in place, not copied out first.
    void finish() {
        const Level& top = stack_.back();
        const Grammar::Type& t = g_.types[std::size_t(g_.elems[std::size_t(top.elem)].type)];
        if (!t.empty && !t.accept[std::size_t(top.state)]) throw Aside{};
        Event& end = events_.emplace_back();
        end.kind = Event::End;
        end.at = where();
        end.names[0] = top.uri;
        end.names[1] = top.local;
        end.names[2] = View(top.qname, top.qsize);
        end.firstBinding = top.firstBinding;
        end.bindingCount = top.bindings;
        bindings_.resize(bindings_.size() - top.bindings);
        stack_.pop_back();
    }

    // A look-up's answer, by its parent and the name's length and ends.
    struct Found {
        int parent = -2;  // none
        int uri = 0;
        int index = 0;
    };
    std::array<Found, 64> found_{};
    const Parse& p_;
    const Grammar& g_;
    const char16_t* begin_;
    const char16_t* end_;
    const char16_t* at_ = nullptr;
    unsigned long line_ = 1;
    const char16_t* lineStart_ = nullptr;
    Position end_at_;
    std::vector<Level>& stack_;
    std::vector<Binding>& bindings_;
    std::vector<Binding>& kept_;
    std::vector<RawAttr>& attrs_;
    std::vector<Event>& events_;
    std::u16string& text_;
    std::vector<std::vector<std::uint8_t>>& follow_;
    std::vector<Skeleton>& skeletons_;
    std::vector<Repeat>& repeats_;
    std::vector<ChildName>& childNames_;
    std::vector<KeptRun>& runs_;
    std::vector<Replay>& replays_;
    std::vector<RunMark>& marks_;
    const std::uint64_t document_;
    std::uint64_t& texts_;
    std::uint64_t& runsKept_;
};

}  // namespace

bool parse(const Parse& p, const void* data, std::size_t size) {
    if (!p.grammar || !p.content || !p.scratch || size % 2 ||
        reinterpret_cast<std::uintptr_t>(data) % alignof(char16_t))
        return false;
    const auto* begin = static_cast<const char16_t*>(data);
    const char16_t* end = begin + size / 2;
    // Little-endian UTF-16: a byte-order mark, or the declaration's "<?".
    if (begin != end && *begin == u'\uFEFF')
        ++begin;
    else if (end - begin < 2 || begin[0] != u'<' || begin[1] != u'?')
        return false;
    // Places and sizes are kept in 32 bits.
    if (end - begin > std::ptrdiff_t(std::uint32_t(-1) / 2)) return false;
    Scanner scanner(p, *p.scratch, begin, end);
    try {
        scanner.check();
    } catch (const Aside&) {
        return false;
    }
    t_parses.fetch_add(1, std::memory_order_relaxed);
    struct Clear {
        Position* at;
        ~Clear() {
            if (at) *at = {};
        }
    } clear{p.at};
    scanner.send();
    return true;
}

std::size_t parses() {
    return t_parses.load(std::memory_order_relaxed);
}

}  // namespace sysxml::quick
