#pragma once
// The toolkit's top-level view as the editor base uses it: a child window of
// the host's window with a property map, key handling and a preferred size.
#include <any>
#include <map>

#include "mvlib/RefCounted.h"
#include "mvui/Geometry.h"
#include "mvui/KeyCode.h"

namespace MvUi {

struct Size {
    double width = 0, height = 0;
};

// Read by the toolkit's knobs: true makes them follow linear mouse movement.
// Property keys compare by address.
extern const char kKnobModeProperty[];

class Frame : public MvLib::RefCounted {
  public:
    // Opens the frame's window as a child of parent with the given rectangle.
    virtual void open(void* parent, const Rect& rect) = 0;
    // Destroys the window.
    virtual void close() = 0;
    // Results above 0: the key was used.
    virtual int onKeyDown(const KeyCode& key) = 0;
    virtual int onKeyUp(const KeyCode& key) = 0;
    virtual void* nativeWindow() const = 0;
    virtual Size getPreferredSize() = 0;
    virtual void setViewSize(const Rect& rect) = 0;

    void setProperty(const void* key, std::any value) { properties_[key] = std::move(value); }
    template <typename T>
    T getProperty(const void* key, T defaultValue) const {
        auto it = properties_.find(key);
        if (it == properties_.end()) return defaultValue;
        if (const T* v = std::any_cast<T>(&it->second)) return *v;
        return defaultValue;
    }

  private:
    std::map<const void*, std::any> properties_;
};

}  // namespace MvUi
