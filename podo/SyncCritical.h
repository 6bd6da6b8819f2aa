#pragma once
// The instance lock of the maker's plug-ins: a recursive critical section
// (the owning thread may enter again and leaves as often as it entered) and
// its scoped guard.
#include <mutex>

class podoSyncCritical {
  public:
    // spinCount: tries before the caller sleeps on a busy section.
    explicit podoSyncCritical(int spinCount = 0) : spinCount_(spinCount) {}
    virtual ~podoSyncCritical() = default;
    podoSyncCritical(const podoSyncCritical&) = delete;
    podoSyncCritical& operator=(const podoSyncCritical&) = delete;

    // Enters when free or already owned by this thread, without waiting.
    virtual bool tryEnter() { return mutex_.try_lock(); }
    virtual void enter();
    virtual void leave() { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
    int spinCount_;
};

class podoSyncCriticalFunc {
  public:
    explicit podoSyncCriticalFunc(podoSyncCritical* section) : section_(section) {
        if (section_) section_->enter();
    }
    virtual ~podoSyncCriticalFunc() {
        if (section_) section_->leave();
    }
    podoSyncCriticalFunc(const podoSyncCriticalFunc&) = delete;
    podoSyncCriticalFunc& operator=(const podoSyncCriticalFunc&) = delete;

  private:
    podoSyncCritical* section_;
};

// Spin count of every section of the multi-effect.
constexpr int kPodoSpinCount = 1024;
