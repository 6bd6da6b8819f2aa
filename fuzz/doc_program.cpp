/*
 * Hands each input to loadProgramData under the shared state-mode job, where standard exceptions
 * end quietly.
 */
#include "DocumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return DocFuzz::run(data, size, [](auto& job, const auto& file, const auto& input) {
        ZV::loadProgramData(job, file, input);
    });
}
