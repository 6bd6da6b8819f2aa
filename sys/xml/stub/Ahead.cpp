// Documents parsed ahead: workers record what their parser reports into flat
// lists, and the reader on the batch's thread replays them in order.
#include "sys/xml/stub/Ahead.h"

#include "sys/os/Workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace sysxml {

namespace ahead {

enum class Call : std::uint8_t {
    StartDocument,
    EndDocument,
    StartPrefix,
    EndPrefix,
    Start,
    End,
    Characters,
    Ignorable,
    Instruction,
    Skipped,
    Warning,
    Error,
    Fatal,
};

struct Span {
    std::size_t offset;
    std::size_t length;
};

// A start tag keeps its three names, then five texts an attribute: URI,
// local name, qualified name, type and value. A report keeps its message and
// its source's name, and its own position beside the reader's.
struct Entry {
    Call call;
    std::uint32_t texts;
    std::size_t first;
    Position at;
    Position reported;
};

struct Kept {
    std::vector<Entry> entries;
    std::vector<Span> spans;
    std::u16string chars;
    const std::atomic<bool>* abandon = nullptr;
    bool complete = false;
    bool result = false;

    std::u16string_view text(std::size_t i) const {
        const Span& s = spans[i];
        return std::u16string_view(chars).substr(s.offset, s.length);
    }
};

void recycle(Kept* k);

void KeptDeleter::operator()(Kept* k) const {
    recycle(k);
}

namespace {

// Ends a worker's parse when its batch goes.
struct Abandoned {};

constexpr int kAttributeTexts = 5;

class KeptAttributes final : public Attributes {
  public:
    KeptAttributes(const Kept& kept, std::size_t first, int count) : k_(kept), first_(first), n_(count) {}

    int getLength() const override { return n_; }
    std::u16string_view getURI(int i) const override { return field(i, 0); }
    std::u16string_view getLocalName(int i) const override { return field(i, 1); }
    std::u16string_view getQName(int i) const override { return field(i, 2); }
    int getIndex(std::u16string_view qName) const override {
        for (int i = 0; i < n_; ++i)
            if (field(i, 2) == qName) return i;
        return -1;
    }
    int getIndex(std::u16string_view uri, std::u16string_view localName) const override {
        for (int i = 0; i < n_; ++i)
            if (field(i, 1) == localName && field(i, 0) == uri) return i;
        return -1;
    }
    std::u16string_view getType(std::u16string_view qName) const override {
        return field(getIndex(qName), 3);
    }
    std::u16string_view getType(std::u16string_view uri, std::u16string_view localName) const override {
        return field(getIndex(uri, localName), 3);
    }
    std::u16string_view getType(int i) const override { return field(i, 3); }
    std::u16string_view getValue(std::u16string_view qName) const override {
        return field(getIndex(qName), 4);
    }
    std::u16string_view getValue(std::u16string_view uri, std::u16string_view localName) const override {
        return field(getIndex(uri, localName), 4);
    }
    std::u16string_view getValue(int i) const override { return field(i, 4); }

  private:
    std::u16string_view field(int i, int which) const {
        if (i < 0 || i >= n_) return u"";
        return k_.text(first_ + std::size_t(i) * kAttributeTexts + std::size_t(which));
    }
    const Kept& k_;
    std::size_t first_;
    int n_;
};

// The worker's block and the parse it fills, while its function runs.
struct Recording {
    const ParseAhead::Block* block = nullptr;
    Kept* kept = nullptr;
    bool taken = false;
};
thread_local Recording t_recording;

bool sameBlock(const ParseAhead::Block& b, const void* data, std::size_t size, std::u16string_view name) {
    return b.data == data && b.size == size && b.name == name;
}

}  // namespace

// ---- recording ----

namespace {

void addText(Kept& k, std::u16string_view s) {
    k.spans.push_back({k.chars.size(), s.size()});
    k.chars.append(s);
}

bool same(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           (a.data() == b.data() || a.empty() || std::memcmp(a.data(), b.data(), 2 * a.size()) == 0);
}

// A text equal to the one of an earlier span shares its units: every
// attribute of our documents repeats the element's namespace and its type.
void addAgain(Kept& k, std::u16string_view s, std::size_t earlier) {
    if (earlier < k.spans.size() && same(s, k.text(earlier)))
        k.spans.push_back(k.spans[earlier]);
    else
        addText(k, s);
}

// A local name, then a qualified name that ends in it after its prefix:
// the local name is the tail of the qualified name's units.
void addNames(Kept& k, std::u16string_view local, std::u16string_view q) {
    const std::size_t n = local.size();
    if (q.size() > n && q[q.size() - n - 1] == u':' && same(q.substr(q.size() - n), local)) {
        const std::size_t at = k.chars.size();
        k.chars.append(q);
        k.spans.push_back({at + q.size() - n, n});
        k.spans.push_back({at, q.size()});
    } else {
        addText(k, local);
        addText(k, q);
    }
}

Entry& add(Kept& k, Call call, Position at) {
    k.entries.push_back({call, 0, k.spans.size(), at, {}});
    return k.entries.back();
}

void addReport(Kept& k, Call call, Position at, const ParseError& e) {
    Entry& entry = add(k, call, at);
    entry.reported = {e.line, e.column};
    entry.texts = 2;
    addText(k, e.message);
    addText(k, e.systemId);
}

}  // namespace

Recorder::Recorder(Kept& kept, Where where, const void* reader, std::size_t bytes)
    : kept_(kept), where_(where), reader_(reader) {
    // About what our documents hold a byte: growing the lists as they fill
    // would copy them over and over.
    kept_.chars.reserve(bytes / 2);
    kept_.spans.reserve(bytes / 24);
    kept_.entries.reserve(bytes / 96);
}

void Recorder::startDocument() {
    add(kept_, Call::StartDocument, where_(reader_));
}
void Recorder::endDocument() {
    add(kept_, Call::EndDocument, where_(reader_));
}
void Recorder::startPrefixMapping(std::u16string_view prefix, std::u16string_view uri) {
    add(kept_, Call::StartPrefix, where_(reader_)).texts = 2;
    addText(kept_, prefix);
    addText(kept_, uri);
}
void Recorder::endPrefixMapping(std::u16string_view prefix) {
    add(kept_, Call::EndPrefix, where_(reader_)).texts = 1;
    addText(kept_, prefix);
}
void Recorder::startElement(std::u16string_view uri, std::u16string_view localName, std::u16string_view qName,
                            const Attributes& attributes) {
    if (kept_.abandon && kept_.abandon->load(std::memory_order_relaxed)) throw Abandoned{};
    const int n = attributes.getLength();
    const std::size_t element = kept_.spans.size();
    add(kept_, Call::Start, where_(reader_)).texts = std::uint32_t(3 + n * kAttributeTexts);
    addAgain(kept_, uri, lastUri_);
    lastUri_ = element;
    addNames(kept_, localName, qName);
    for (int i = 0; i < n; ++i) {
        addAgain(kept_, attributes.getURI(i), element);
        addNames(kept_, attributes.getLocalName(i), attributes.getQName(i));
        const std::size_t type = kept_.spans.size();
        addAgain(kept_, attributes.getType(i), lastType_);
        lastType_ = type;
        addText(kept_, attributes.getValue(i));
    }
}
void Recorder::endElement(std::u16string_view uri, std::u16string_view localName, std::u16string_view qName) {
    const std::size_t element = kept_.spans.size();
    add(kept_, Call::End, where_(reader_)).texts = 3;
    addAgain(kept_, uri, lastUri_);
    lastUri_ = element;
    addNames(kept_, localName, qName);
}
void Recorder::characters(std::u16string_view text) {
    add(kept_, Call::Characters, where_(reader_)).texts = 1;
    addText(kept_, text);
}
void Recorder::ignorableWhitespace(std::u16string_view text) {
    add(kept_, Call::Ignorable, where_(reader_)).texts = 1;
    addText(kept_, text);
}
void Recorder::processingInstruction(std::u16string_view target, std::u16string_view data) {
    add(kept_, Call::Instruction, where_(reader_)).texts = 2;
    addText(kept_, target);
    addText(kept_, data);
}
void Recorder::skippedEntity(std::u16string_view name) {
    add(kept_, Call::Skipped, where_(reader_)).texts = 1;
    addText(kept_, name);
}
void Recorder::warning(const ParseError& e) {
    addReport(kept_, Call::Warning, where_(reader_), e);
}
void Recorder::error(const ParseError& e) {
    addReport(kept_, Call::Error, where_(reader_), e);
}
void Recorder::fatalError(const ParseError& e) {
    addReport(kept_, Call::Fatal, where_(reader_), e);
}
void Recorder::finish(bool result) {
    kept_.result = result;
    kept_.complete = true;
}

Kept* recordingFor(const void* data, std::size_t size, std::u16string_view name) {
    Recording& r = t_recording;
    if (!r.block || r.taken || !sameBlock(*r.block, data, size, name)) return nullptr;
    r.taken = true;
    return r.kept;
}

// ---- replaying ----

bool replay(const Kept& k, ContentHandler* content, ErrorHandler* errors, Position& at, bool spaces) {
    for (const Entry& e : k.entries) {
        at = e.at;
        const std::size_t f = e.first;
        switch (e.call) {
            case Call::StartDocument:
                if (content) content->startDocument();
                break;
            case Call::EndDocument:
                if (content) content->endDocument();
                break;
            case Call::StartPrefix:
                if (content) content->startPrefixMapping(k.text(f), k.text(f + 1));
                break;
            case Call::EndPrefix:
                if (content) content->endPrefixMapping(k.text(f));
                break;
            case Call::Start:
                if (content) {
                    const KeptAttributes a(k, f + 3, int((e.texts - 3) / kAttributeTexts));
                    content->startElement(k.text(f), k.text(f + 1), k.text(f + 2), a);
                }
                break;
            case Call::End:
                if (content) content->endElement(k.text(f), k.text(f + 1), k.text(f + 2));
                break;
            case Call::Characters:
                if (content) content->characters(k.text(f));
                break;
            case Call::Ignorable:
                if (content && spaces) content->ignorableWhitespace(k.text(f));
                break;
            case Call::Instruction:
                if (content) content->processingInstruction(k.text(f), k.text(f + 1));
                break;
            case Call::Skipped:
                if (content) content->skippedEntity(k.text(f));
                break;
            case Call::Warning:
            case Call::Error:
            case Call::Fatal: {
                if (!errors) break;
                ParseError p;
                p.line = e.reported.line;
                p.column = e.reported.column;
                p.message = k.text(f);
                p.systemId = k.text(f + 1);
                if (e.call == Call::Warning)
                    errors->warning(p);
                else if (e.call == Call::Error)
                    errors->error(p);
                else
                    errors->fatalError(p);
                break;
            }
        }
    }
    at = {};
    return k.result;
}

}  // namespace ahead

// ---- the batch ----

namespace {
thread_local ParseAhead::Impl* t_batch = nullptr;
}

struct ParseAhead::Impl {
    enum class State { Waiting, Running, Done };
    struct Slot {
        Block block;
        State state = State::Waiting;
        bool dropped = false;
        ahead::KeptPtr kept;
    };

    std::vector<Slot> slots;
    Parse parse;
    std::mutex guard;
    // Workers wait for room in the window, the reader for its block: one
    // wake-up for each, not every thread at every change.
    std::condition_variable roomMade;
    std::condition_variable parsed;
    std::size_t next = 0;    // the next block for a worker
    std::size_t cursor = 0;  // the next block the reader may take
    std::size_t replayed = 0;
    std::atomic<bool> abandon{false};
    std::optional<Sys::Os::WorkerGroup> workers;
    Impl* previous = nullptr;

    // How far the workers may run ahead of the reader: bounds what is kept.
    static constexpr std::size_t kWindow = 64;
    // Replayed parses whose lists the next ones fill again: freeing and
    // faulting in fresh pages for every document costs more than the parse.
    static constexpr std::size_t kSpares = 8;
    std::mutex spareGuard;
    std::vector<std::unique_ptr<ahead::Kept>> spares;

    ahead::Kept* fresh() {
        {
            std::lock_guard lock(spareGuard);
            if (!spares.empty()) {
                ahead::Kept* k = spares.back().release();
                spares.pop_back();
                return k;
            }
        }
        return new ahead::Kept;
    }

    bool keep(ahead::Kept* k) {
        std::lock_guard lock(spareGuard);
        if (spares.size() >= kSpares) return false;
        k->entries.clear();
        k->spans.clear();
        k->chars.clear();
        k->abandon = nullptr;
        k->complete = false;
        k->result = false;
        spares.emplace_back(k);
        return true;
    }

    void work() {
        std::unique_lock lock(guard);
        for (;;) {
            roomMade.wait(lock, [&] {
                next = std::max(next, cursor);
                return abandon.load() || next >= slots.size() || next < cursor + kWindow;
            });
            if (abandon.load() || next >= slots.size()) return;
            Slot& slot = slots[next++];
            slot.state = State::Running;
            lock.unlock();
            ahead::KeptPtr kept(fresh());
            kept->abandon = &abandon;
            ahead::t_recording = {&slot.block, kept.get(), false};
            try {
                parse(slot.block);
            } catch (...) {
                // The document's own failure is in what was kept; any other
                // leaves the parse incomplete, and the reader parses it.
            }
            ahead::t_recording = {};
            lock.lock();
            if (kept->complete && !slot.dropped) slot.kept = std::move(kept);
            slot.state = State::Done;
            parsed.notify_one();
            if (kept) {
                lock.unlock();
                kept.reset();
                lock.lock();
            }
        }
    }

    ahead::KeptPtr take(const void* data, std::size_t size, std::u16string_view name) {
        std::unique_lock lock(guard);
        std::size_t j = cursor;
        while (j < slots.size() && !ahead::sameBlock(slots[j].block, data, size, name)) ++j;
        if (j == slots.size()) return nullptr;
        std::vector<ahead::KeptPtr> passed;
        for (std::size_t k = cursor; k < j; ++k) {
            slots[k].dropped = true;
            if (slots[k].kept) passed.push_back(std::move(slots[k].kept));
        }
        cursor = j + 1;
        roomMade.notify_all();
        Slot& slot = slots[j];
        if (slot.state == State::Waiting) {
            // Quicker to parse it here than to wait for a worker.
            slot.dropped = true;
            return nullptr;
        }
        parsed.wait(lock, [&] { return slot.state == State::Done; });
        if (slot.kept) ++replayed;
        return std::move(slot.kept);
    }
};

ParseAhead::ParseAhead(std::vector<Block> blocks, Parse parse, unsigned threads)
    : impl_(std::make_unique<Impl>()) {
    impl_->slots.resize(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) impl_->slots[i].block = std::move(blocks[i]);
    impl_->parse = std::move(parse);
    // Fewer workers, or none, when the process has no threads to spare:
    // the reader parses what they do not.
    const std::size_t n = std::min<std::size_t>(threads, impl_->slots.size());
    impl_->workers.emplace(unsigned(n), [this] { impl_->work(); });
    impl_->previous = t_batch;
    t_batch = impl_.get();
}

ParseAhead::~ParseAhead() {
    t_batch = impl_->previous;
    {
        std::lock_guard lock(impl_->guard);
        impl_->abandon = true;
    }
    impl_->roomMade.notify_all();
    impl_->workers.reset();
}

std::size_t ParseAhead::replayed() const {
    std::lock_guard lock(impl_->guard);
    return impl_->replayed;
}

namespace ahead {

KeptPtr take(const void* data, std::size_t size, std::u16string_view name) {
    return t_batch ? t_batch->take(data, size, name) : nullptr;
}

// On the batch's thread, a parse goes back to the batch for the workers.
void recycle(Kept* k) {
    if (!k) return;
    if (!t_batch || !t_batch->keep(k)) delete k;
}

}  // namespace ahead

}  // namespace sysxml
