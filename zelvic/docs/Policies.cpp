/*
 * One stateless policy object, built on first use and shared by all callers, refuses to locate or
 * skip.
 */
#include "zelvic/docs/Policies.h"

namespace ZV {

namespace {
class FindNothing final : public FindMissing {
  public:
    bool locate(std::u16string&) override { return false; }
    bool skipFailed(const std::u16string&) override { return false; }
};
}  // namespace

FindMissing& FindMissing::findNothing() {
    static FindNothing policy;
    return policy;
}

}  // namespace ZV
