#pragma once
// Process-wide registry of readers for wave formats that the loader does not
// recognise by itself (REX loops).
#include "mvplug/wave/Wave.h"

#include <memory>

namespace MvLib::IO {
class ByteReader;
}

namespace MvPlug {

class WaveFormatHandler : public std::enable_shared_from_this<WaveFormatHandler> {
  public:
    virtual bool canLoad(MvLib::IO::ByteReader& bytes) = 0;
    virtual Wave load(MvLib::IO::ByteReader& bytes) = 0;

    // A live registered handler of the same class when there is one, else h (now registered).
    static std::shared_ptr<WaveFormatHandler> registerHandler(std::shared_ptr<WaveFormatHandler> h);
    // The first live handler, in registration order, that accepts the bytes.
    static std::shared_ptr<WaveFormatHandler> findHandler(MvLib::IO::ByteReader& bytes);

  protected:
    WaveFormatHandler() = default;
    // Handlers are owned through shared pointers only, which destroy the right class.
    ~WaveFormatHandler() = default;
};

}  // namespace MvPlug
