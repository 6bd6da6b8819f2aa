/*
 * Keeps one process-wide multiset of id strings behind one mutex, with adopt making its check and
 * its swap under a single lock.
 */
#include "zelvic/engine/InstanceIds.h"

#include <mutex>
#include <set>

namespace ZV::InstanceIds {

namespace {
std::mutex& guard() {
    static std::mutex m;
    return m;
}
std::multiset<std::string>& live() {
    static std::multiset<std::string> ids;
    return ids;
}
}  // namespace

void add(const std::string& id) {
    std::lock_guard<std::mutex> lock(guard());
    live().insert(id);
}

void remove(const std::string& id) {
    std::lock_guard<std::mutex> lock(guard());
    // Erasing by iterator drops one copy; erasing by value would also drop the equal ids that
    // others added.
    auto it = live().find(id);
    if (it != live().end()) live().erase(it);
}

std::string adopt(const std::string& current, const std::string& loaded) {
    std::lock_guard<std::mutex> lock(guard());
    if (loaded == current || live().count(loaded)) return current;
    auto it = live().find(current);
    if (it != live().end()) live().erase(it);
    live().insert(loaded);
    return loaded;
}

}  // namespace ZV::InstanceIds
