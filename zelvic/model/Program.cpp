#include "zelvic/model/Program.h"

#include <algorithm>

#include "mvplug/wave/Wave.h"

namespace ZV {

Program::Program(const std::u16string& name) : MvPlug::SoundItem(name, 0, 0) {}

Program::Program(const Program& o)
    : MvPlug::SoundItem(o),
      RoundRobin(),
      range(o.range),
      interpolation(o.interpolation),
      icon(o.icon),
      midiProgram(o.midiProgram),
      groups_(o.groups_) {}

Program::Program(const Program& o, const std::u16string& newName) : Program(o) {
    name = newName;
    syncPathToName();
    cloneGroups();
}

Program& Program::operator=(const Program& o) {
    MvPlug::SoundItem::operator=(o);
    groups_ = o.groups_;
    icon = o.icon;
    range = o.range;
    interpolation = o.interpolation;
    midiProgram = o.midiProgram;
    return *this;
}

Program::~Program() = default;

bool Program::operator==(const Program& o) const {
    return fileInfo.time == o.fileInfo.time && fileInfo.size == o.fileInfo.size && path() == o.path() &&
           name == o.name && range == o.range && groups_ == o.groups_ && interpolation == o.interpolation &&
           icon == o.icon && midiProgram == o.midiProgram;
}

Program& Program::none() {
    static Program* p = new Program(u"<none>");
    return *p;
}

bool Program::isModified() const {
    if (!isNotNone()) return false;
    if (MvPlug::SoundItem::isModified()) return true;
    for (const GroupRef& g : groups_)
        if (g->isModified()) return true;
    return false;
}

void Program::clearModified() {
    modCount_ = 0;
    for (const GroupRef& g : groups_) g->clearModified();
}

std::size_t Program::memUsage() const {
    std::size_t n = 2 * (path().size() + name.size() + 60 + 2 * groups_.size());
    for (const GroupRef& g : groups_) n += g->memUsage();
    return n;
}

void Program::removeGroup(Group* g) {
    std::erase_if(groups_, [g](const GroupRef& r) { return r.get() == g; });
}

void Program::clear() {
    groups_.clear();
    name.clear();
    syncPathToName();
}

void Program::addSliceGroups(MvPlug::Wave& wave, std::int8_t start, std::int8_t end) {
    std::size_t position = 0;
    while (position < wave.loops.size()) {
        auto g = MvLib::makeRef<Group>(wave.name);
        g->tuning = TuningFixed;
        g->setLowKey(start);
        const std::size_t next = g->addSlices(wave, start, end, position, 1);
        // No split laid out: no slices left, or no room between start and end.
        if (g->hasNoWave()) break;
        g->setHighKey(g->splits().back().key);  // keeps the high fade's distance
        for (int shift : {36, 24, 12}) {
            if (!g->canShiftKeys(shift)) continue;
            g->transpose(shift, 0);
            break;
        }
        groups_.push_back(g);
        position = next;
    }
}

void Program::cloneGroups() {
    for (GroupRef& g : groups_) g = MvLib::makeRef<Group>(*g);
}

}  // namespace ZV
