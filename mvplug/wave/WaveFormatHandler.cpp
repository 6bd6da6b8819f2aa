/*
 * Keeps one list of format handlers by weak pointer, so registration alone does not keep a handler
 * alive; its users must hold the shared pointer. Both functions work under the same lock and erase
 * expired entries as they walk. A handler whose dynamic type is already registered and alive is
 * not added; the live one is returned instead.
 */
#include "mvplug/wave/WaveFormatHandler.h"

#include "mvlib/ByteReader.h"

#include <mutex>
#include <typeinfo>
#include <vector>

namespace MvPlug {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::weak_ptr<WaveFormatHandler>> handlers;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::shared_ptr<WaveFormatHandler> WaveFormatHandler::registerHandler(std::shared_ptr<WaveFormatHandler> h) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.handlers.begin(); it != r.handlers.end();) {
        std::shared_ptr<WaveFormatHandler> live = it->lock();
        if (!live) {
            it = r.handlers.erase(it);
            continue;
        }
        const WaveFormatHandler& a = *live;
        const WaveFormatHandler& b = *h;
        if (typeid(a) == typeid(b)) return live;
        ++it;
    }
    r.handlers.push_back(h);
    return h;
}

std::shared_ptr<WaveFormatHandler> WaveFormatHandler::findHandler(MvLib::IO::ByteReader& bytes) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.handlers.begin(); it != r.handlers.end();) {
        std::shared_ptr<WaveFormatHandler> live = it->lock();
        if (!live) {
            it = r.handlers.erase(it);
            continue;
        }
        // Runs under the lock, so canLoad must not register or look up handlers: std::mutex is not
        // recursive.
        if (live->canLoad(bytes)) return live;
        ++it;
    }
    return nullptr;
}

}  // namespace MvPlug
