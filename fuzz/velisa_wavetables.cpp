// A Velisa wavetables bank as found on disk: refused with a text or read, and a
// bank that was read writes back as a file that reads the same.
#include <cstdlib>

#include "FuzzSupport.h"
#include "velisa/files/VelisaLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WavetableBank bank;
    int item = -1;
    bool swapped = false;
    if (const char* error = parseWavetableBank(data, size, bank, item, swapped)) {
        if (!error[0] || bank.count != 0) std::abort();
        return 0;
    }
    const auto bytes = writeWavetableBank(bank);
    WavetableBank again;
    if (parseWavetableBank(bytes.data(), bytes.size(), again, item, swapped) || swapped) std::abort();
    if (writeWavetableBank(again) != bytes) std::abort();
    return 0;
}
