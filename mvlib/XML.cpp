#include "mvlib/XML.h"

#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvlib/Schemas.h"
#include "mvlib/Text.h"
#include "sys/xml/Xml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace MvLib::XML {
namespace {

// Ends a parse once the reason is recorded.
struct Stop {};

// Numbers every memo's rounds across the process, so that what a reader
// keeps of one round is never taken for another parser's.
std::atomic<std::uint64_t> s_rounds{0};

// What readers asked of one parser's tags, by the tags' shape: a tag whose
// names are another's, one after the other, gives the same answers, so
// that a question is asked of the names once a shape, not once a tag.
// Only while every question comes in one namespace text, the one kept.
class Memo {
  public:
    static constexpr std::size_t kName = 24;  // longer names are asked anew
    struct Slot {
        std::uint64_t shape;
        const char16_t* name;
        const char16_t* uri;
        std::uint32_t nameSize, uriSize;
        std::uint32_t round;  // the round it is from
        int index;
        std::array<char16_t, kName> text;  // the name, in case its place is reused
    };
    // A round starts with nothing kept.
    void begin() {
        id_ = s_rounds.fetch_add(1, std::memory_order_relaxed) + 1;
        if (++round_ == 0) {
            for (Slot& s : slots_) s.round = 0;
            round_ = 1;
        }
    }
    Slot& slot(std::uint64_t shape, const char16_t* name) {
        const std::uint64_t h =
            (std::uint64_t(reinterpret_cast<std::uintptr_t>(name)) + shape * 0x9E3779B97F4A7C15ull) *
            0xC2B2AE3D27D4EB4Full;
        return slots_[std::size_t(h >> (64 - kBits))];
    }
    std::uint32_t round() const { return round_; }
    std::uint64_t id() const { return id_; }
    // The namespace text the slots answer for; a new one empties them.
    bool sameUri(std::u16string_view uri) const { return sysxml::equalText(uri_, uri); }
    void takeUri(std::u16string_view uri) {
        uri_.assign(uri);
        begin();
    }

  private:
    static constexpr unsigned kBits = 10;
    std::array<Slot, std::size_t(1) << kBits> slots_{};
    std::uint32_t round_ = 0;
    std::uint64_t id_ = 0;
    std::u16string uri_;
};

// Memos outlive their parsers: a restore makes parsers anew, and a memo's
// table, a page or twenty, would be cleared and touched again each time.
// Never destroyed, so that a parser that goes after it at exit still can.
struct IdleMemos {
    std::mutex guard;
    std::array<Memo*, 8> kept{};
    std::size_t count = 0;
};
constinit IdleMemos s_idleMemos;

struct MemoDeleter {
    void operator()(Memo* m) const {
        {
            std::lock_guard lock(s_idleMemos.guard);
            if (s_idleMemos.count < s_idleMemos.kept.size()) {
                s_idleMemos.kept[s_idleMemos.count++] = m;
                return;
            }
        }
        delete m;
    }
};
using MemoPtr = std::unique_ptr<Memo, MemoDeleter>;

MemoPtr takeMemo() {
    {
        std::lock_guard lock(s_idleMemos.guard);
        if (s_idleMemos.count) return MemoPtr(s_idleMemos.kept[--s_idleMemos.count]);
    }
    return MemoPtr(new Memo);
}

class AttributesImpl final : public Attributes {
  public:
    AttributesImpl(const sysxml::Attributes& a, Memo* memo)
        : a_(a), memo_(memo), shape_(memo ? a.shape() : 0) {}
    int getLength() const override { return a_.getLength(); }
    std::uint64_t text() const override { return memo_ ? a_.text() : 0; }
    // Handlers ask for many names an element may have: the names are read
    // once into slots by a hash of the local name, and a question looks at
    // its slot alone. Names that share a slot are scanned for, starting
    // after the last name found (readers mostly ask in the order writers
    // write); a start tag holds each name once, so where a scan starts
    // changes nothing.
    [[gnu::always_inline]] int find(std::u16string_view uri, std::u16string_view localName) const {
        if (shape_) {
            if (uri.data() != checkedUri_) checkUri(uri);
            Memo::Slot& m = memo_->slot(shape_, localName.data());
            if (m.shape == shape_ && m.name == localName.data() && m.uri == uri.data() &&
                m.nameSize == localName.size() && m.uriSize == uri.size() && m.round == memo_->round() &&
                same(std::u16string_view(m.text.data(), m.nameSize), localName))
                return m.index;
            return remember(m, uri, localName);
        }
        return search(uri, localName);
    }
    // The slots answer for the memo's namespace text: a tag's first question
    // in another text makes it the memo's.
    [[gnu::noinline]] bool checkUri(std::u16string_view uri) const {
        if (!memo_->sameUri(uri)) memo_->takeUri(uri);
        checkedUri_ = uri.data();
        return true;
    }
    // Asks the names, and keeps the answer for the tags of the same shape.
    [[gnu::noinline]] int remember(Memo::Slot& m, std::u16string_view uri,
                                   std::u16string_view localName) const {
        const int i = search(uri, localName);
        if (localName.size() <= Memo::kName && uri.size() <= std::uint32_t(-1)) {
            m.shape = shape_;
            m.name = localName.data();
            m.uri = uri.data();
            m.nameSize = std::uint32_t(localName.size());
            m.uriSize = std::uint32_t(uri.size());
            m.round = memo_->round();
            m.index = i;
            std::copy(localName.begin(), localName.end(), m.text.begin());
        }
        return i;
    }
    [[gnu::noinline]] int search(std::u16string_view uri, std::u16string_view localName) const {
        if (count_ < 0 && !fill()) return a_.getIndex(uri, localName);
        const unsigned h = slot(localName);
        const std::uint64_t bit = std::uint64_t(1) << h;
        // Most names asked for are absent (a default is not written).
        if (!(present_ & bit)) return -1;
        if (!(shared_ & bit)) {
            const int i = slots_[h];
            const Entry& m = entries_[std::size_t(i)];
            return same(m.local(), localName) && sameUri(m, uri) ? i : -1;
        }
        return scan(uri, localName);
    }
    [[gnu::noinline]] int scan(std::u16string_view uri, std::u16string_view localName) const {
        for (int k = 0, i = next_; k < count_; ++k, ++i) {
            if (i >= count_) i = 0;
            const Entry& m = entries_[std::size_t(i)];
            if (same(m.local(), localName) && sameUri(m, uri)) {
                next_ = i + 1;
                return i;
            }
        }
        return -1;
    }
    // The readers' question, asked a million times a state: a kept answer
    // goes without a call of its own.
    std::u16string_view valueOf(std::u16string_view uri, std::u16string_view localName) const override {
        if (shape_ && (uri.data() == checkedUri_ || checkUri(uri))) {
            const Memo::Slot& m = memo_->slot(shape_, localName.data());
            if (m.shape == shape_ && m.name == localName.data() && m.uri == uri.data() &&
                m.nameSize == localName.size() && m.uriSize == uri.size() && m.round == memo_->round() &&
                same(std::u16string_view(m.text.data(), m.nameSize), localName)) {
                if (m.index < 0) return {};
                return count_ < 0 ? a_.getValue(m.index) : entries_[std::size_t(m.index)].value();
            }
        }
        return askedValue(uri, localName);
    }
    // A reader's list of names: its places are asked once a shape, and a tag
    // of that shape reads the values at those places.
    void valuesOf(std::u16string_view uri, const std::u16string_view* names, std::size_t count,
                  AskedNames& m, std::u16string_view* out) const override {
        // A tag of more names than the table holds has places past an int8.
        if (!shape_ || count > AskedNames::kMost || a_.getLength() > int(kIndexed)) {
            for (std::size_t k = 0; k < count; ++k) out[k] = valueOf(uri, names[k]);
            return;
        }
        if (uri.data() != checkedUri_) checkUri(uri);
        if (m.names != names || m.shape != shape_ || m.parse != memo_->id()) learn(uri, names, count, m);
        a_.values(m.index.data(), count, out);
    }
    [[gnu::noinline]] void learn(std::u16string_view uri, const std::u16string_view* names, std::size_t count,
                                 AskedNames& m) const {
        for (std::size_t k = 0; k < count; ++k) m.index[k] = std::int8_t(find(uri, names[k]));
        m.names = names;
        m.shape = shape_;
        m.parse = memo_->id();
    }
    [[gnu::noinline]] std::u16string_view askedValue(std::u16string_view uri,
                                                     std::u16string_view localName) const {
        const int i = find(uri, localName);
        return i < 0 ? std::u16string_view() : count_ < 0 ? a_.getValue(i) : entries_[std::size_t(i)].value();
    }
    std::u16string getURI(int i) const override { return std::u16string(a_.getURI(i)); }
    std::u16string getLocalName(int i) const override { return std::u16string(a_.getLocalName(i)); }
    std::u16string getQName(int i) const override { return std::u16string(a_.getQName(i)); }
    int getIndex(const std::u16string& qName) const override { return a_.getIndex(qName); }
    int getIndex(const std::u16string& uri, const std::u16string& localName) const override {
        return find(uri, localName);
    }
    std::u16string getType(const std::u16string& qName) const override {
        return std::u16string(a_.getType(qName));
    }
    std::u16string getType(const std::u16string& uri, const std::u16string& localName) const override {
        const int i = find(uri, localName);
        return i < 0 ? std::u16string() : std::u16string(a_.getType(i));
    }
    std::u16string getType(int i) const override { return std::u16string(a_.getType(i)); }
    std::u16string getValue(const std::u16string& qName) const override {
        return std::u16string(a_.getValue(qName));
    }
    std::u16string getValue(const std::u16string& uri, const std::u16string& localName) const override {
        const int i = find(uri, localName);
        return i < 0 ? std::u16string() : std::u16string(a_.getValue(i));
    }
    std::u16string getValue(int i) const override { return std::u16string(a_.getValue(i)); }

  private:
    [[gnu::always_inline]] static bool same(std::u16string_view a, std::u16string_view b) {
        return sysxml::equalText(a, b);
    }
    // One of 64 slots for a name, from its length and its first, second and
    // last units: the names of one element of the program's documents share
    // none.
    static unsigned slot(std::u16string_view name) {
        if (name.empty()) return 0;
        const unsigned second = name.size() > 1 ? unsigned(name[1]) : 0u;
        const unsigned h =
            unsigned(name.size()) + unsigned(name.back()) + unsigned(name.front()) + second * 4u;
        return (h ^ (h >> 6)) & 63u;
    }
    using Entry = sysxml::Attributes::Entry;
    // Reads the names into their slots; false for a tag with more than the
    // table holds.
    [[gnu::noinline]] bool fill() const {
        const int n = a_.getLength();
        if (n > int(kIndexed)) return false;
        a_.entries(entries_.data());
        for (int i = 0; i < n; ++i) {
            const unsigned h = slot(entries_[std::size_t(i)].local());
            const std::uint64_t bit = std::uint64_t(1) << h;
            if (present_ & bit) shared_ |= bit;
            present_ |= bit;
            slots_[h] = std::uint8_t(i);
        }
        count_ = n;
        return true;
    }
    // The attributes of a tag share one namespace text, and readers ask with
    // one text of theirs: the pair found equal once is not compared again.
    bool sameUri(const Entry& m, std::u16string_view uri) const {
        if (m.uriData == equalUri_ && uri.data() == askedUri_ && m.uriSize == uri.size()) return true;
        if (!same(m.uri(), uri)) return false;
        equalUri_ = m.uriData;
        askedUri_ = uri.data();
        return true;
    }
    static constexpr std::size_t kIndexed = 96;
    const sysxml::Attributes& a_;
    Memo* memo_;
    const std::uint64_t shape_;
    // The namespace text of this tag's questions found to be the memo's.
    mutable const char16_t* checkedUri_ = nullptr;
    mutable int count_ = -1;
    mutable int next_ = 0;
    mutable std::uint64_t present_ = 0;           // slots that hold a name
    mutable std::uint64_t shared_ = 0;            // slots that hold more than one
    mutable std::array<std::uint8_t, 64> slots_;  // a name's index, where present_ says so
    mutable const char16_t* equalUri_ = nullptr;
    mutable const char16_t* askedUri_ = nullptr;
    mutable std::array<Entry, kIndexed> entries_;
};

// The position prefix of every error text: line, ":", column, "; ".
std::string at(unsigned long line, unsigned long column) {
    return format8("%u:%u; ", line, column);
}

// Passes each event to the caller's handler; the first exception it throws
// is kept, with the position, as the parse's error.
class SAXContentHandler final : public sysxml::ContentHandler {
  public:
    SAXContentHandler(XML::ContentHandler& target, const sysxml::Reader& reader, std::string& error,
                      Memo* memo)
        : target_(target), reader_(reader), error_(error), memo_(memo) {}

    void startDocument() override {
        guard([&] { target_.startDocument(); });
    }
    void endDocument() override {
        guard([&] { target_.endDocument(); });
    }
    void startPrefixMapping(std::u16string_view prefix, std::u16string_view uri) override {
        guard([&] { target_.startPrefixMapping(std::u16string(prefix), std::u16string(uri)); });
    }
    void endPrefixMapping(std::u16string_view prefix) override {
        guard([&] { target_.endPrefixMapping(std::u16string(prefix)); });
    }
    void startElement(std::u16string_view uri, std::u16string_view localName, std::u16string_view qName,
                      const sysxml::Attributes& attributes) override {
        guard([&] {
            AttributesImpl a(attributes, memo_);
            target_.startElementView(uri, localName, qName, a);
        });
    }
    void endElement(std::u16string_view uri, std::u16string_view localName,
                    std::u16string_view qName) override {
        guard([&] { target_.endElementView(uri, localName, qName); });
    }
    void beginRun(std::uint64_t run) override {
        guard([&] { target_.beginRun(run); });
    }
    void endRun(std::uint64_t run) override {
        guard([&] { target_.endRun(run); });
    }
    bool repeatRun(std::uint64_t run) override {
        bool taken = false;
        guard([&] { taken = target_.repeatRun(run); });
        return taken;
    }
    void characters(std::u16string_view text) override {
        guard([&] { target_.characters(std::u16string(text)); });
    }
    void ignorableWhitespace(std::u16string_view text) override {
        guard([&] { target_.ignorableWhitespaceView(text); });
    }
    void processingInstruction(std::u16string_view target, std::u16string_view data) override {
        guard([&] { target_.processingInstruction(std::u16string(target), std::u16string(data)); });
    }
    void skippedEntity(std::u16string_view name) override {
        guard([&] { target_.skippedEntity(std::u16string(name)); });
    }

  private:
    template <typename F>
    void guard(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            error_ = at(reader_.line(), reader_.column()) + e.what();
            throw Stop{};
        }
    }

    XML::ContentHandler& target_;
    const sysxml::Reader& reader_;
    std::string& error_;
    Memo* memo_;
};

// The first report of any severity ends the parse.
class EHandler final : public sysxml::ErrorHandler {
  public:
    explicit EHandler(std::string& error) : error_(error) {}
    void warning(const sysxml::ParseError& e) override { error(e); }
    void error(const sysxml::ParseError& e) override {
        error_ = at(e.line, e.column) + toUtf8(e.message);
        throw Stop{};
    }
    void fatalError(const sysxml::ParseError& e) override { error(e); }

  private:
    std::string& error_;
};

std::atomic<std::size_t> s_liveParsers{0};

}  // namespace

class SAXParser::Impl {
  public:
    explicit Impl(std::shared_ptr<Schemas::Impl> set)
        : schemas(std::move(set)), reader(schemas ? schemas->cache() : nullptr) {
        if (schemas) reader.setEntityResolver(schemas.get());
        s_liveParsers.fetch_add(1, std::memory_order_relaxed);
    }
    ~Impl() { s_liveParsers.fetch_sub(1, std::memory_order_relaxed); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void parse(const void* data, std::size_t size, std::u16string_view name) {
        DefaultHandler stand_in;  // the document is still read and validated
        std::string error;
        // A reader numbers the shapes of all its documents as one: what the
        // memo learnt of one holds for the next, but not for another's.
        if (!memo) {
            memo = takeMemo();
            memo->begin();
        }
        SAXContentHandler content(handler ? *handler : stand_in, reader, error, memo.get());
        const bool spaces = handler && handler->takesWhitespace();
        if (spaces != takesSpaces) {
            reader.setFeature(sysxml::Reader::Feature::Whitespace, spaces);
            takesSpaces = spaces;
        }
        EHandler errors(error);
        reader.setContentHandler(&content);
        reader.setErrorHandler(&errors);
        struct Detach {
            sysxml::Reader& r;
            ~Detach() {
                r.setContentHandler(nullptr);
                r.setErrorHandler(nullptr);
            }
        } detach{reader};
        bool ok = false;
        try {
            ok = reader.parse(data, size, name);
        } catch (const Stop&) {
        }
        if (!ok) {
            // The document is named after the place, so that the chain of a
            // document that failed inside another names both files.
            if (!name.empty()) {
                const std::size_t semi = error.find("; ");
                error.insert(semi == std::string::npos ? error.size() : semi, " in " + toUtf8(name));
            }
            throw std::runtime_error("Could not read XML data " + error);
        }
    }

    std::shared_ptr<Schemas::Impl> schemas;
    XML::ContentHandler* handler = nullptr;
    sysxml::Reader reader;
    bool takesSpaces = true;  // the reader's whitespace feature
    MemoPtr memo;
};

SAXParser::SAXParser() : impl_(std::make_unique<Impl>(Schemas::global())) {}
SAXParser::~SAXParser() = default;

std::size_t SAXParser::liveParsers() {
    return s_liveParsers.load(std::memory_order_relaxed);
}

void SAXParser::setContentHandler(ContentHandler* handler) {
    impl_->handler = handler;
}

void SAXParser::setFeature(Feature feature) {
    switch (feature) {
        case Namespaces:
            impl_->reader.setFeature(sysxml::Reader::Feature::Namespaces, true);
            break;
        case NamespacePrefixes:
            impl_->reader.setFeature(sysxml::Reader::Feature::NamespacePrefixes, true);
            break;
        case SchemaValidation:
            impl_->reader.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
            break;
    }
}

void SAXParser::parse(const InputData& data) {
    impl_->parse(data.data(), data.size(), data.name());
}

void SAXParser::parseFile(std::u16string_view path) {
    MemMappedInputData data(FS::FileInfo{path});
    parse(data);
}

struct SAXParser::ReuseScope::Pool {
    std::vector<std::unique_ptr<SAXParser::Impl>> idle;
};

namespace {
thread_local SAXParser::ReuseScope::Pool* t_pool = nullptr;
}

SAXParser::ReuseScope::ReuseScope() : pool_(std::make_unique<Pool>()), previous_(t_pool) {
    t_pool = pool_.get();
}

SAXParser::ReuseScope::~ReuseScope() {
    t_pool = previous_;
}

namespace {

// The whole set once something built it, else the set of the root's
// namespace alone: a state's documents use a few of the set's namespaces,
// and compiling all of them costs more than reading the state. A document
// whose root is in none of them gets the whole set, and its errors.
std::shared_ptr<Schemas::Impl> setFor(const void* data, std::size_t size) {
    if (auto whole = Schemas::global()) return whole;
    if (auto own = Schemas::namespaceSet(Schemas::rootNamespace(data, size))) return own;
    return Schemas::programSet();
}

}  // namespace

void SAXParser::parseValidated(ContentHandler* handler, const FS::FileInfo& file, const InputData* data) {
    std::optional<MemMappedInputData> mapped;
    if (!data) data = &mapped.emplace(FS::FileInfo{file.path});
    std::shared_ptr<Schemas::Impl> set = setFor(data->data(), data->size());
    ReuseScope::Pool* pool = t_pool;
    std::unique_ptr<Impl> parser;
    if (pool) {
        auto& idle = pool->idle;
        for (auto it = idle.end(); it != idle.begin();) {
            --it;
            if ((*it)->schemas != set) continue;
            parser = std::move(*it);
            idle.erase(it);
            break;
        }
    }
    if (!parser) {
        parser = std::make_unique<Impl>(std::move(set));
        parser->reader.setFeature(sysxml::Reader::Feature::Namespaces, true);
        parser->reader.setFeature(sysxml::Reader::Feature::NamespacePrefixes, true);
        parser->reader.setFeature(sysxml::Reader::Feature::SchemaValidation, true);
    }
    parser->handler = handler;
    parser->parse(data->data(), data->size(), data->name());
    // Only a parser that finished its document goes back for the next one.
    parser->handler = nullptr;
    if (pool) pool->idle.push_back(std::move(parser));
}

}  // namespace MvLib::XML
