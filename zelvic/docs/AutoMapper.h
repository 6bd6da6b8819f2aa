#pragma once
// Lays groups out over keys and velocities by the tokens of their wave names,
// and the two passes that join groups: key-adjacent groups of one velocity
// layer, and twins that differ only by mirrored pan.
#include <cstdint>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "zelvic/model/AutoMapPresets.h"
#include "zelvic/model/Group.h"

namespace ZV {

class AutoMapper {
  public:
    enum Role : std::uint8_t {
        Ignore = 0,
        SetRoot = 1,
        SetSingleKey = 2,
        SetLowKey = 3,
        SetHighKey = 4,
        SetLowVelocity = 5,
        SetHighVelocity = 6,
        SetGroupName = 7
    };
    static const char16_t* const roleNames[8];

    struct Options : AutoMapOptions {
        std::int32_t octaveOffset = 0;  // of note-name tokens; not kept in presets
    };

    using GroupRef = MvLib::SharedRef<Group>;
    using Groups = std::vector<GroupRef>;

    // The texts between runs of "_", "-" and white space.
    static std::vector<std::u16string> tokens(const std::u16string& name);
    // New groups; the inputs stay as they are. A velocity token without a
    // number throws std::invalid_argument with the token.
    static Groups map(const Options& options, const Groups& groups);
    static void mergeAdjacentGroups(Groups& groups, bool relaxed);
    static void mergePanTwins(Groups& groups);
};

}  // namespace ZV
