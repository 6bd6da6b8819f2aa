#pragma once
// Start-up state shared by every instance in the process: the thread-local
// slots and the combined version number.
#include "mvlib/Version.h"

namespace MvPlug {

class AudioPlugin;

// A process-wide thread-local slot: each thread sees its own value.
template <typename T, int Id>
class ThreadSlot {
  public:
    static T* get() { return value_; }
    // Returns the previous value, which the caller puts back when done.
    static T* set(T* v) {
        T* old = value_;
        value_ = v;
        return old;
    }
    // Sets the slot for a scope and restores the previous value afterwards.
    class Scope {
      public:
        explicit Scope(T* v) : previous_(set(v)) {}
        ~Scope() { set(previous_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        T* previous_;
    };

  private:
    static inline thread_local T* value_ = nullptr;
};

// The plug-in instance that is current on this thread (set around each block
// and around the sampler's own work).
using CurrentPlugin = ThreadSlot<AudioPlugin, 0>;

// The editor shell's load-and-save progress screen current on this thread.
// Its type belongs to the editor shell, hence the opaque pointer.
struct ProgressScreenTag;
using CurrentProgressScreen = ThreadSlot<ProgressScreenTag, 1>;

// The combined version number the sampler writes into its documents and
// state: (major * 100 + minor) * 100 + patch of the plug-in file's version.
inline int versionNumber() {
    return MvLib::theVersionInfo().combined();
}

}  // namespace MvPlug
