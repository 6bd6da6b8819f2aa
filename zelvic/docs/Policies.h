#pragma once
// The missing-file policy of loads: asked when a referenced file was found
// nowhere, and when loading one has failed. The reuse and overwrite policies
// are the model's (ZV::LoadFilter, ZV::SaveFilter in zelvic/model/Bank.h).
#include <string>

namespace ZV {

class FindMissing {
  public:
    virtual ~FindMissing() = default;
    // path holds where the file was last looked for; the policy may replace
    // it with where the file is and answer true, or give up with false.
    virtual bool locate(std::u16string& path) = 0;
    // Asked with the load's exception still current. True: go on with a
    // "<none>" item in its place; false: the load fails.
    virtual bool skipFailed(const std::u16string& path) = 0;

    // Gives up on every question, so a missing or failed file ends the load.
    static FindMissing& findNothing();
};

}  // namespace ZV
