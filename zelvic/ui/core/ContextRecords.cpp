/*
 * Registers records by type name: constructing one enters it in the editor's map, and destroying
 * it takes out only its own entry.
 */
#include "zelvic/ui/core/ContextRecords.h"

#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

ContextRecord::ContextRecord(Editor& e, const char* name) : editor(e), typeName(name) {
    e.contexts.enter(*this);
}

ContextRecord::~ContextRecord() {
    editor.contexts.remove(*this);
}

ContextRecords::~ContextRecords() {
    owned_.clear();
}

ContextRecord* ContextRecords::find(std::string_view typeName) const {
    auto it = map_.find(typeName);
    return it == map_.end() ? nullptr : it->second;
}

void ContextRecords::enter(ContextRecord& record) {
    // A later record replaces an earlier one, which does not come back when the later one goes.
    map_[record.typeName] = &record;
}

void ContextRecords::remove(ContextRecord& record) {
    auto it = map_.find(std::string_view(record.typeName));
    if (it != map_.end() && it->second == &record) map_.erase(it);
}

}  // namespace ZV::Ui
