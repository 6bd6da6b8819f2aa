#pragma once
// Records that the views of one list share (the shared control panes of its
// rows), kept by the editor under the record's type name so that rows made
// anywhere in the list find them.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZV::Ui {

class Editor;

class ContextRecord {
  public:
    // Enters itself in the editor's map under typeName, which must outlive it.
    ContextRecord(Editor& editor, const char* typeName);
    virtual ~ContextRecord();
    ContextRecord(const ContextRecord&) = delete;
    ContextRecord& operator=(const ContextRecord&) = delete;

    Editor& editor;
    const char* const typeName;
};

class ContextRecords {
  public:
    ContextRecords() = default;
    ~ContextRecords();
    ContextRecords(const ContextRecords&) = delete;
    ContextRecords& operator=(const ContextRecords&) = delete;

    ContextRecord* find(std::string_view typeName) const;
    // The record of type R, made on first use when nobody registered one;
    // a record made here lives as long as the editor.
    template <typename R>
    R& get(Editor& editor) {
        if (auto* r = dynamic_cast<R*>(find(R::kTypeName))) return *r;
        auto made = std::make_unique<R>(editor);
        R& r = *made;
        owned_.push_back(std::move(made));
        return r;
    }

    // The newest record of a type wins; removing a record that is no longer
    // the entry leaves the entry alone.
    void enter(ContextRecord& record);
    void remove(ContextRecord& record);
    std::size_t size() const { return map_.size(); }

  private:
    std::map<std::string, ContextRecord*, std::less<>> map_;
    // Declared last: destroyed first, while the map they leave still stands.
    std::vector<std::unique_ptr<ContextRecord>> owned_;
};

}  // namespace ZV::Ui
