#include "sys/xml/Xml.h"

#include <xercesc/util/PanicHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>

#include <mutex>
#include <stdexcept>

namespace sysxml {
namespace {

// The library's own initialisation is not thread-safe; this guard is, and it
// is constant-initialised so it outlives holders destroyed at exit.
constinit std::mutex guard;
constinit int count = 0;
constinit int inits = 0;

// The library's default panic handler ends the process, which a plug-in
// must never do to its host.
class ThrowingPanicHandler : public xercesc::PanicHandler {
  public:
    void panic(const PanicReasons reason) override {
        throw std::runtime_error(std::string("XML library failure: ") + getPanicReasonString(reason));
    }
};
ThrowingPanicHandler panicHandler;

}  // namespace

Platform::Platform() {
    std::lock_guard lock(guard);
    if (count == 0) {
        try {
            xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale, nullptr,
                                                  &panicHandler);
        } catch (const xercesc::XMLException&) {
            throw std::runtime_error("Could not initialise the XML library");
        }
        // The library may come with a network accessor; without one no URL
        // can be opened whatever a document or schema asks for.
        delete xercesc::XMLPlatformUtils::fgNetAccessor;
        xercesc::XMLPlatformUtils::fgNetAccessor = nullptr;
        ++inits;
    }
    ++count;
}

Platform::~Platform() {
    std::lock_guard lock(guard);
    if (--count == 0) xercesc::XMLPlatformUtils::Terminate();
}

int Platform::holders() {
    std::lock_guard lock(guard);
    return count;
}

int Platform::initialisations() {
    std::lock_guard lock(guard);
    return inits;
}

}  // namespace sysxml
