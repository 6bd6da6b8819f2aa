#pragma once
// Intrusive reference counting, the handle over it, modification counting
// and memory-usage reporting: the bases of model items, views and actions.
#include <atomic>
#include <cstddef>
#include <utility>

namespace MvLib {

// Count is int (plain: the user-interface thread or the engine mutex guards
// it) or std::atomic<int> (objects shared across threads). A new object
// starts with one reference, owned by whoever created it.
// GCC 12 reports "free-nonheap-object" for the inlined `delete this` when the
// counted base is not the first base of the object; the virtual deleting
// destructor adjusts the pointer, so the report is false.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
template <typename Count, typename Value = int>
class _RefCounted {
  public:
    _RefCounted() = default;
    _RefCounted(const _RefCounted&) {}  // a copy is a new object: count 1
    _RefCounted& operator=(const _RefCounted&) { return *this; }
    virtual ~_RefCounted() = default;

    void addRef() const { ++refCount_; }
    // Deletes the object when the last reference goes. The virtual
    // destructor finds the whole object even when this base is not first;
    // g++ 12 warns otherwise after inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
    void release() const {
        if (--refCount_ == 0) delete this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    Value refCount() const { return refCount_; }

  private:
    mutable Count refCount_{1};
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

using RefCounted = _RefCounted<int, int>;
using AtomicRefCounted = _RefCounted<std::atomic<int>, int>;

// One-pointer handle: adds a reference when it takes a non-null pointer and
// releases it when it lets go. adopt() takes over the creator's reference.
template <typename T>
class SharedRef {
  public:
    SharedRef() = default;
    SharedRef(std::nullptr_t) {}
    SharedRef(T* p) : p_(p) {
        if (p_) p_->addRef();
    }
    SharedRef(const SharedRef& o) : SharedRef(o.p_) {}
    template <typename U>
    SharedRef(const SharedRef<U>& o) : SharedRef(o.get()) {}
    SharedRef(SharedRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~SharedRef() {
        if (p_) p_->release();
    }
    // Takes the new reference before releasing the old, so self-assignment is safe.
    SharedRef& operator=(const SharedRef& o) {
        reset(o.p_);
        return *this;
    }
    SharedRef& operator=(SharedRef&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old) old->release();
        }
        return *this;
    }
    void reset(T* p = nullptr) {
        if (p) p->addRef();
        T* old = std::exchange(p_, p);
        if (old) old->release();
    }
    // Wraps a freshly created object without adding a reference.
    static SharedRef adopt(T* p) {
        SharedRef r;
        r.p_ = p;
        return r;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.p_ == b.p_; }
    friend bool operator==(const SharedRef& a, std::nullptr_t) { return a.p_ == nullptr; }

  private:
    T* p_ = nullptr;
};

// Creates an object and hands out its first reference.
template <typename T, typename... Args>
SharedRef<T> makeRef(Args&&... args) {
    return SharedRef<T>::adopt(new T(std::forward<Args>(args)...));
}

// Changes since the last save; containers override to include children.
class ModCounted {
  public:
    virtual ~ModCounted() = default;
    virtual bool isModified() const { return modCount_ != 0; }
    virtual void touch() { ++modCount_; }
    virtual void clearModified() { modCount_ = 0; }
    int modCount() const { return modCount_; }
    // Undo puts an item's count back with the state it exchanges, so an item
    // that was saved before an edit reads as saved again after its undo.
    void setModCount(int n) { modCount_ = n; }
    void swapModCount(ModCounted& o) { std::swap(modCount_, o.modCount_); }

  protected:
    int modCount_ = 0;
};

class MemUsage {
  public:
    virtual ~MemUsage() = default;
    virtual std::size_t memUsage() const = 0;
};

}  // namespace MvLib
