/*
 * Keeps the lists of waves, wave matrices, programs and performances that make up a bank, along
 * with its playback settings. Items are held by reference and told apart by address, and the add
 * methods drop null, the "none" placeholders and duplicates. The methods that add a program,
 * performance or matrix with its contents go down to the waves first and list the container last.
 * currentPerformance is a plain pointer beside the lists, so code that changes the performances
 * has to keep it pointing at a listed one or at the placeholder.
 */
#include "zelvic/model/Bank.h"

#include <algorithm>
#include <cwctype>

#include "mvplug/wave/Wave.h"

namespace ZV {

const std::array<const char16_t*, 3> progChangeModeNames = {u"Performance", u"Program", u"Off"};

namespace {

// A filter whose look-ups all miss, for loading without reuse of items already in memory.
class NothingLoaded : public LoadFilter {
  public:
    MvPlug::Wave* findExistingWave(const MvLib::FS::FileInfo&) override { return nullptr; }
    Program* findExistingProgram(const MvLib::FS::FileInfo&) override { return nullptr; }
    Performance* findExistingPerformance(const MvLib::FS::FileInfo&) override { return nullptr; }
    WaveMatrix* findExistingWaveMatrix(const MvLib::FS::FileInfo&) override { return nullptr; }
};

// Gives the same reply for any file and leaves the path passed by reference unchanged.
class FixedAnswer : public SaveFilter {
  public:
    explicit FixedAnswer(bool answer) : answer_(answer) {}
    bool mayOverwrite(const std::u16string&, std::u16string&, std::int32_t) override { return answer_; }

  private:
    bool answer_;
};

// Compares addresses, not contents: two waves loaded from the same file count as different items.
template <typename T, typename Ref>
bool listed(const std::vector<Ref>& list, const T* item) {
    return std::any_of(list.begin(), list.end(), [item](const Ref& r) { return r.get() == item; });
}

template <typename T, typename Ref>
void addUnique(std::vector<Ref>& list, T* item, const T* none) {
    if (!item || item == none || listed(list, item)) return;
    list.emplace_back(item);
}

template <typename T, typename Ref>
void removeFirst(std::vector<Ref>& list, const T* item) {
    auto it = std::find_if(list.begin(), list.end(), [item](const Ref& r) { return r.get() == item; });
    if (it != list.end()) list.erase(it);
}

// Returns the first match as a plain pointer, which adds no reference.
template <typename Ref>
auto findByPath(const std::vector<Ref>& list, const MvLib::FS::FileInfo& file)
    -> decltype(list.front().get()) {
    for (const Ref& r : list)
        if (Bank::samePath(r->path(), file.path)) return r.get();
    return nullptr;
}

// ASCII letters are mapped directly, 'b' (98) to 'B' (66); towupper, which depends on the C
// locale, handles the rest.
char32_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return char32_t(c - 32);
    return char32_t(std::towupper(wint_t(c)));
}

}  // namespace

LoadFilter& LoadFilter::loadedNothing() {
    static NothingLoaded f;
    return f;
}

SaveFilter& SaveFilter::overwriteAll() {
    static FixedAnswer f(true);
    return f;
}

SaveFilter& SaveFilter::overwriteNone() {
    static FixedAnswer f(false);
    return f;
}

Bank::Bank(const std::u16string& name)
    : MvPlug::SoundItem(name, 0, 0), currentPerformance(&Performance::none()) {}

Bank::Bank(const std::u16string& name, std::uint64_t fileTime, std::uint64_t fileSize)
    : MvPlug::SoundItem(name, fileTime, fileSize), currentPerformance(&Performance::none()) {}

// Copies references, not the items, so both banks show the same objects and an edit made through
// one is seen in the other.
Bank::Bank(const Bank& o) : Bank() {
    assign(o, true);
}

Bank::Bank(Bank&& o) noexcept : Bank() {
    *this = std::move(o);
}

Bank& Bank::operator=(const Bank& o) {
    assign(o, true);
    return *this;
}

Bank& Bank::operator=(Bank&& o) noexcept {
    MvPlug::SoundItem::operator=(o);
    // On self-assignment the clear() calls would empty the bank's own lists. They are there
    // because a moved-from vector has no guaranteed content.
    if (this != &o) {
        waves_ = std::move(o.waves_);
        waveMatrices_ = std::move(o.waveMatrices_);
        programs_ = std::move(o.programs_);
        performances_ = std::move(o.performances_);
        o.waves_.clear();
        o.waveMatrices_.clear();
        o.programs_.clear();
        o.performances_.clear();
    }
    copyFields(o, true);
    return *this;
}

Bank::~Bank() {
    // Fixes the order of release instead of leaving it to the order of the members: matrices go
    // before waves, performances before programs.
    waveMatrices_.clear();
    waves_.clear();
    performances_.clear();
    programs_.clear();
}

void Bank::assign(const Bank& o, bool withOutputs) {
    MvPlug::SoundItem::operator=(o);
    waves_ = o.waves_;
    waveMatrices_ = o.waveMatrices_;
    programs_ = o.programs_;
    performances_ = o.performances_;
    copyFields(o, withOutputs);
}

void Bank::copyFields(const Bank& o, bool withOutputs) {
    // Without this flag the target keeps its own output setup and takes over everything else.
    if (withOutputs) outputs = o.outputs;
    externalControllers = o.externalControllers;
    // A plain pointer, valid here because the callers have already taken over the source's
    // performance list.
    currentPerformance = o.currentPerformance;
    automationOffsets = o.automationOffsets;
    interpolation = o.interpolation;
    programChangeMode = o.programChangeMode;
    useBankSelect = o.useBankSelect;
}

bool Bank::isEmpty() const {
    return programs_.empty() && performances_.empty() && waves_.empty() && waveMatrices_.empty();
}

bool Bank::containsWave(const MvPlug::Wave* w) const {
    return listed(waves_, w);
}
bool Bank::containsWaveMatrix(const WaveMatrix* m) const {
    return listed(waveMatrices_, m);
}
bool Bank::containsProgram(const Program* p) const {
    return listed(programs_, p);
}
bool Bank::containsPerformance(const Performance* p) const {
    return listed(performances_, p);
}

// A change to any listed item marks the whole bank, so clearModified() must reach all four lists
// or the bank would still report a change.
bool Bank::isModified() const {
    if (MvPlug::SoundItem::isModified()) return true;
    for (const auto& p : performances_)
        if (p->isModified()) return true;
    for (const auto& p : programs_)
        if (p->isModified()) return true;
    for (const auto& w : waves_)
        if (w->isModified()) return true;
    for (const auto& m : waveMatrices_)
        if (m->isModified()) return true;
    return false;
}

void Bank::clearModified() {
    modCount_ = 0;
    for (const auto& p : performances_) p->clearModified();
    for (const auto& p : programs_) p->clearModified();
    for (const auto& w : waves_) w->clearModified();
    for (const auto& m : waveMatrices_) m->clearModified();
}

Bank& Bank::addWave(MvPlug::Wave* w) {
    addUnique(waves_, w, &MvPlug::Wave::none());
    return *this;
}

Bank& Bank::addWaveMatrix(WaveMatrix* m) {
    addUnique(waveMatrices_, m, &WaveMatrix::none());
    return *this;
}

Bank& Bank::addProgram(Program* p) {
    addUnique(programs_, p, &Program::none());
    return *this;
}

Bank& Bank::addPerformance(Performance* p) {
    addUnique(performances_, p, &Performance::none());
    return *this;
}

Bank& Bank::addSplitWave(const Split& s) {
    // Splits of other kinds are passed over, and wave() is not called on them.
    if (s.kind() == Split::KindWave) addWave(&s.wave());
    return *this;
}

Bank& Bank::addSplitWaves(const std::vector<Split>& splits) {
    for (const Split& s : splits) addSplitWave(s);
    return *this;
}

Bank& Bank::addGroupWaves(const Group& g) {
    return addSplitWaves(g.splits());
}

Bank& Bank::addGroupWaves(const std::vector<MvLib::SharedRef<Group>>& groups) {
    for (const auto& g : groups) addGroupWaves(*g);
    return *this;
}

Bank& Bank::addProgramWithWaves(Program* p) {
    // A program already listed ends the call here, so waves its groups have gained since are not
    // picked up.
    if (!p || p == &Program::none() || containsProgram(p)) return *this;
    addGroupWaves(p->groups());
    return addProgram(p);
}

Bank& Bank::addSlotPrograms(const std::vector<MvLib::SharedRef<ProgramSlot>>& slots) {
    for (const auto& s : slots) addSlotProgram(*s);
    return *this;
}

Bank& Bank::addPerformanceWithSlots(Performance* p) {
    if (!p || p == &Performance::none() || containsPerformance(p)) return *this;
    addSlotPrograms(p->slots());
    return addPerformance(p);
}

Bank& Bank::addCellWave(const Cell& c) {
    // A cell holding the placeholder wave adds nothing, since addWave() filters it out.
    return addWave(&c.wave());
}

Bank& Bank::addCellWaves(const std::vector<Cell>& cells) {
    for (const Cell& c : cells) addCellWave(c);
    return *this;
}

Bank& Bank::addWaveMatrixWithWaves(WaveMatrix* m) {
    // The null test must stay first, because isNotNone() is called through the pointer.
    if (!m || !m->isNotNone() || containsWaveMatrix(m)) return *this;
    addCellWaves(m->cells());
    return addWaveMatrix(m);
}

Bank& Bank::removeProgram(const Program* p) {
    removeFirst(programs_, p);
    return *this;
}

Bank& Bank::removeWave(const MvPlug::Wave* w) {
    removeFirst(waves_, w);
    return *this;
}

Bank& Bank::removeWaveMatrix(const WaveMatrix* m) {
    removeFirst(waveMatrices_, m);
    return *this;
}

Bank& Bank::removePerformance(const Performance* p) {
    auto it = std::find_if(performances_.begin(), performances_.end(),
                           [p](const PerformanceRef& r) { return r.get() == p; });
    if (it == performances_.end()) return *this;
    // The position is taken before erase() invalidates the iterator. It then picks the new current
    // performance: of three, removing index 1 selects the one that moves up into its place, and
    // removing index 2 selects the new last one, index 1. An unknown performance changes nothing.
    std::size_t at = std::size_t(it - performances_.begin());
    performances_.erase(it);
    if (performances_.empty())
        currentPerformance = &Performance::none();
    else if (at == performances_.size())
        currentPerformance = performances_.back().get();
    else
        currentPerformance = performances_[at].get();
    return *this;
}

Bank& Bank::removeNoneWaves() {
    std::erase_if(waves_, [](const WaveRef& w) { return w.get() == &MvPlug::Wave::none(); });
    return *this;
}

void Bank::clear() {
    // Reset before the list lets go of its items, so the pointer does not outlive its target.
    // Settings such as outputs and interpolation are left as they are.
    currentPerformance = &Performance::none();
    performances_.clear();
    programs_.clear();
    waves_.clear();
    waveMatrices_.clear();
    MvPlug::SoundItem::operator=(MvPlug::SoundItem());
}

void Bank::merge(const Bank& other) {
    for (const auto& p : other.performances_) addPerformance(p.get());
    for (const auto& p : other.programs_) addProgram(p.get());
    for (const auto& m : other.waveMatrices_) addWaveMatrix(m.get());
    for (const auto& w : other.waves_) addWave(w.get());
    if (performances_.empty()) return;
    // The present selection survives a merge if it is listed; otherwise the first performance
    // takes over. The other bank's selection is not considered.
    if (!containsPerformance(currentPerformance)) currentPerformance = performances_.front().get();
}

MvPlug::Wave* Bank::findExistingWave(const MvLib::FS::FileInfo& f) {
    return findByPath(waves_, f);
}
Program* Bank::findExistingProgram(const MvLib::FS::FileInfo& f) {
    return findByPath(programs_, f);
}
Performance* Bank::findExistingPerformance(const MvLib::FS::FileInfo& f) {
    return findByPath(performances_, f);
}
WaveMatrix* Bank::findExistingWaveMatrix(const MvLib::FS::FileInfo& f) {
    return findByPath(waveMatrices_, f);
}

// Compares paths without regard to case or slash direction, so "C:\Kits\a.wav" equals
// "c:/kits/A.WAV". Nothing is normalized: "a//b" and "a/b" differ in length and do not match.
bool Bank::samePath(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x == y) continue;
        bool sx = x == u'\\' || x == u'/', sy = y == u'\\' || y == u'/';
        if (sx && sy) continue;
        // A separator matches only another separator; other characters are compared in upper case.
        if (sx || sy || upper(x) != upper(y)) return false;
    }
    return true;
}

}  // namespace ZV
