// With the whole layer linked in (fuzzing) nothing is parsed ahead: every
// parse reads its own document.
#include "sys/xml/Xml.h"

namespace sysxml {

struct ParseAhead::Impl {};

ParseAhead::ParseAhead(std::vector<Block>, Parse, unsigned) {}
ParseAhead::~ParseAhead() = default;

std::size_t ParseAhead::replayed() const {
    return 0;
}

}  // namespace sysxml
