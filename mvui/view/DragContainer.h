#pragma once
// What is dragged into a frame, as the views see it: files, text or the
// sampler's own items. Own items never travel as addresses: the drag's
// bytes hold a token that the registry of live drags of this process
// resolves to counted references, so a forged, stale or foreign token
// resolves to nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"

namespace MvUi {

class Frame;

enum DragType : uint32_t { kDragFiles = 1, kDragText = 2, kDragPrivate = 4 };

class DragContainer : public MvLib::_RefCounted<int, int> {
  public:
    explicit DragContainer(Frame* frame) : frame_(frame) {}
    // Exactly one of the masks 1, 2 and 4; any other mask is false.
    virtual bool hasType(uint32_t mask) = 0;
    // Each throws std::invalid_argument "Invalid type: <mask>" when the
    // container has no data of its type.
    virtual std::vector<std::u16string> getFiles() = 0;
    virtual std::vector<uint8_t> getData() = 0;
    virtual std::u16string getText() = 0;
    // The frame the drag came in through (not counted).
    Frame* getFrame() const { return frame_; }

  protected:
    [[noreturn]] static void invalidType(uint32_t mask);

  private:
    Frame* frame_;
};

// Sees a drag before the frame's views: answers a container to use instead
// (a counted reference), or null to keep the one given.
class DragInterceptor {
  public:
    virtual MvLib::SharedRef<DragContainer> onDropBegin(DragContainer* data) = 0;

  protected:
    ~DragInterceptor() = default;
};

// A payload of a live drag of ours; the kinds derive from it.
class DragPayload {
  public:
    virtual ~DragPayload() = default;
};

// A token for the payload, live until dropDrag; its bytes are what a
// container's getData gives. Only payloads made here are in the registry.
uint64_t registerDrag(std::shared_ptr<DragPayload> payload);
void dropDrag(uint64_t token);
std::vector<uint8_t> dragTokenBytes(uint64_t token);
// The payload of token bytes of a live drag of this process, or null.
std::shared_ptr<DragPayload> findDrag(const std::vector<uint8_t>& bytes);

// A container over lists given to it: tests, and the file dialogs' loads.
class ListDragContainer : public DragContainer {
  public:
    explicit ListDragContainer(Frame* frame) : DragContainer(frame) {}
    bool hasType(uint32_t mask) override;
    std::vector<std::u16string> getFiles() override;
    std::vector<uint8_t> getData() override;
    std::u16string getText() override;

    uint32_t types = 0;
    std::vector<std::u16string> files;
    std::vector<uint8_t> data;
    std::u16string text;
};

}  // namespace MvUi
