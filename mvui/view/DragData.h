#pragma once
// The data of outgoing drags. Item drags stay inside the process: the record
// they carry lives in the registry of live drags, and only its token travels,
// so nothing read from drag bytes is ever taken for an address and no other
// program is offered the record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mvui/view/BaseObject.h"
#include "mvui/view/DragContainer.h"

namespace MvUi {

// What an item drag carries: an explicit kind, the dragged item type by
// name and the editor it comes from. The fields are pointer-sized.
struct InternalDrag {
    enum : uintptr_t { kItems = 4 };
    uintptr_t kind = kItems;
    const char* typeName = nullptr;
    const void* editor = nullptr;
};

// The data an outgoing drag offers: typed byte strings and, for an item
// drag, the in-process record.
class DropSource : public BaseObject {
  public:
    enum : int { kFilePath = 0, kText = 1, kPrivate = 2 };
    struct Entry {
        std::vector<uint8_t> bytes;
        int type;
    };

    DropSource() = default;
    // Registers the record for as long as the source lives.
    explicit DropSource(const InternalDrag& record);
    // The same for a payload of another kind.
    explicit DropSource(std::shared_ptr<DragPayload> payload);
    ~DropSource() override;
    DropSource(const DropSource&) = delete;
    DropSource& operator=(const DropSource&) = delete;

    void addText(std::u16string_view text);
    void addData(const void* data, std::size_t size, int type);

    // 0 for a drag without a record.
    uint64_t token() const { return token_; }

    std::vector<Entry> entries;

  private:
    uint64_t token_ = 0;
};

// What a drag of the source looks like to a target of this process.
MvLib::SharedRef<DragContainer> containerOf(const DropSource& source, Frame* frame = nullptr);

// The live item record a container's private data names, null when the drag
// is over or the container holds something else.
const InternalDrag* internalDrag(DragContainer* data);

}  // namespace MvUi
