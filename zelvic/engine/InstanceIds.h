#pragma once
// The identifiers of the plug-in instances alive in this process. A host that
// duplicates a track hands the copy the original's chunk; the copy must not
// take over the original's identifier, or both would write the same samples
// folder.
#include <string>

namespace ZV::InstanceIds {

void add(const std::string& id);
void remove(const std::string& id);
// The identifier an instance holding current ends up with when a chunk names
// loaded: loaded when no other live instance holds it, else current.
std::string adopt(const std::string& current, const std::string& loaded);

}  // namespace ZV::InstanceIds
