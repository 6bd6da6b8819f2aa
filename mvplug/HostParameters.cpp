/*
 * Keeps three things in step while parameters come and go: the slot in the plug-in's list, the
 * index the parameter is told and the count of its group. Changes are made to liveParameters()
 * under the parameter lock, and setParameterAt() is the central step that attachParameter() and
 * detachParameter() build on. These take the lock again while already holding it, so ParameterLock
 * has to allow nesting on one thread. Several readers ask emptyWithoutLock() first and skip the
 * lock for an empty slot.
 */
#include "mvplug/HostParameters.h"

#include <stdexcept>

#include "mvlib/Text.h"

namespace MvPlug {

namespace {
void checkIndex(int index, std::size_t size) {
    if (index < 0 || std::size_t(index) >= size)
        throw std::invalid_argument("index : " + std::to_string(index));
}
}  // namespace

// ---- ParameterGroup ---------------------------------------------------------

AudioPlugin::ParameterGroup::ParameterGroup(AudioPlugin& plugin, const std::u16string& groupName,
                                            ParameterGroup* parentGroup)
    : name(parentGroup ? parentGroup->name + u" " + groupName : groupName), parent(parentGroup) {
    // Held over both search and append, so two threads cannot add the same name twice. The full
    // name is compared: "Pitch" under the parent "Osc" looks for "Osc Pitch". A match at position
    // 2 gives id 3.
    Lock lock(plugin);
    auto& groups = plugin.groups_;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i]->name == name) {
            id = int32_t(i) + 1;
            return;
        }
    }
    groups.emplace_back(this);
    id = int32_t(groups.size());
}

// ---- Parameter ---------------------------------------------------------------

std::u16string AudioPlugin::Parameter::displayText() {
    return MvLib::format(u"%.02f", normalized());
}

bool AudioPlugin::Parameter::fromText(const std::u16string& text) {
    double v = 0.0;
    // Text without a leading number leaves the parameter as it was.
    if (MvLib::scanText(text, u"%lf", &v) != 1) return false;
    setNormalized(v);
    return true;
}

// The base keeps no index; a subclass that needs its place in the list overrides this.
void AudioPlugin::Parameter::setIndex(int) {}

// ---- The plug-in's list --------------------------------------------------------

// A published list may be freed under the parameter mutex: only the base's own
// is read without it (a published one has the same length).
bool AudioPlugin::emptyWithoutLock(int index) {
    // Throws for an index out of range, and so do the callers that start with this test. True
    // means surely empty; false only means that the caller must lock and look, as the slot may
    // still be null.
    checkIndex(index, parameters_.size());
    return liveParameters_.load(std::memory_order_acquire) == &parameters_ && !parameters_[std::size_t(index)];
}

AudioPlugin::ParameterRef AudioPlugin::parameter(int index) {
    if (emptyWithoutLock(index)) return nullptr;
    ParameterLock lock(*this);
    return liveParameters()[std::size_t(index)];
}

// A null p clears the slot. Putting the same parameter in again changes neither index nor count.
// Otherwise the old one is told -1 before the new one gets its index, and if both share a group
// its count ends where it began.
AudioPlugin::ParameterRef AudioPlugin::setParameterAt(int index, const ParameterRef& p) {
    ParameterLock lock(*this);
    ParameterList& list = liveParameters();
    checkIndex(index, list.size());
    ParameterRef previous = list[std::size_t(index)];
    list[std::size_t(index)] = p;
    dispatcher_->parameterSlotChanged(index);
    if (previous != p) {
        if (previous) {
            previous->setIndex(-1);
            if (previous->group) --previous->group->count;
        }
        if (p) {
            p->setIndex(index);
            if (p->group) ++p->group->count;
        }
    }
    return previous;
}

void AudioPlugin::addParameter(const ParameterRef& p) {
    if (!p) throw std::invalid_argument("null parameter");
    ParameterLock lock(*this);
    ParameterList& list = liveParameters();
    // Taken before the append: with three entries the new one gets index 3.
    const int index = int(list.size());
    list.push_back(p);
    dispatcher_->parameterSlotChanged(index);
    p->setIndex(index);
    if (p->group) ++p->group->count;
}

// Empties the slots but keeps the list's length, so the indices stay valid for later use.
void AudioPlugin::removeAllParameters() {
    ParameterLock lock(*this);
    for (ParameterRef& entry : liveParameters()) {
        if (entry) entry->setIndex(-2);
        entry = nullptr;
    }
}

void AudioPlugin::setNormalizedParameter(int index, double value) {
    if (emptyWithoutLock(index)) return;
    ParameterLock lock(*this);
    if (ParameterRef p = liveParameters()[std::size_t(index)]) p->setNormalized(value);
}

// An empty slot falls back to getParameter(), whether it was found empty with or without the lock.
double AudioPlugin::normalizedParameter(int index) {
    if (emptyWithoutLock(index)) return getParameter(index);
    ParameterLock lock(*this);
    if (ParameterRef p = liveParameters()[std::size_t(index)]) return p->normalized();
    return getParameter(index);
}

// Ignores an index out of range, where the other accessors throw.
void AudioPlugin::notifyParameter(int index) {
    ParameterLock lock(*this);
    ParameterList& list = liveParameters();
    if (index < 0 || std::size_t(index) >= list.size()) return;
    if (ParameterRef p = list[std::size_t(index)]) dispatcher_->automate(index, p->normalized());
}

AudioPlugin::ParameterRef AudioPlugin::attachParameter(int& hostIndex, const ParameterRef& p, int newIndex) {
    ParameterLock lock(*this);
    // Checked before the detach, so a bad index throws with the parameter still in its old place.
    // The value -1 is let through and means detach only.
    if (newIndex != -1 && (newIndex < 0 || std::size_t(newIndex) >= liveParameters().size()))
        throw std::invalid_argument("Invalid index : " + std::to_string(newIndex));
    detachParameter(hostIndex);
    if (newIndex == -1) return nullptr;
    hostIndex = newIndex;
    return setParameterAt(newIndex, p);
}

void AudioPlugin::detachParameter(int& hostIndex) {
    ParameterLock lock(*this);
    // Cleared before the slot is, so hostIndex already reads -1 when the parameter's setIndex()
    // runs. An old index outside the list needs no further work.
    const int old = std::exchange(hostIndex, -1);
    if (old >= 0 && std::size_t(old) < liveParameters().size()) setParameterAt(old, nullptr);
}

const std::vector<AudioPlugin::ParameterRef>& AudioPlugin::parameters() {
    ParameterLock lock(*this);
    return liveParameters();
}

}  // namespace MvPlug
