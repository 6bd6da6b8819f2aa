#pragma once
// The base of every COM-style object we implement ourselves: an atomic
// count from 1 and a query by our own interface ids.
#include <atomic>
#include <cstdint>

namespace MvLib {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// Our interface ids: one distinct object per interface.
struct InterfaceId {
    const char* name;
};
inline bool operator==(const InterfaceId& a, const InterfaceId& b) {
    return &a == &b;
}

class IUnknown {
  public:
    static const InterfaceId iid;
    virtual HRESULT QueryInterface(const InterfaceId& id, void** out) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

  protected:
    ~IUnknown() = default;
};
inline const InterfaceId IUnknown::iid{"IUnknown"};

// Interfaces derive from IUnknown and declare a static `iid`.
template <class... Interfaces>
class ComInterfaceBase : public Interfaces... {
    static_assert(sizeof...(Interfaces) >= 1);

  public:
    ComInterfaceBase() = default;
    ComInterfaceBase(const ComInterfaceBase&) = delete;
    ComInterfaceBase& operator=(const ComInterfaceBase&) = delete;
    virtual ~ComInterfaceBase() = default;

    HRESULT QueryInterface(const InterfaceId& id, void** out) override {
        if (!out) return E_NOINTERFACE;
        *out = nullptr;
        if (id == IUnknown::iid) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            ((id == Interfaces::iid && !*out ? (void)(*out = static_cast<Interfaces*>(this)) : (void)0), ...);
        }
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(count_.fetch_add(1) + 1); }
    // The thread that takes the count to 0 is the one that deletes.
    unsigned long Release() override {
        const int left = count_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return static_cast<unsigned long>(left);
    }
    int refCount() const { return count_.load(); }

  private:
    template <class T, class...>
    struct Head {
        using type = T;
    };
    using First = typename Head<Interfaces...>::type;
    std::atomic<int> count_{1};
};

}  // namespace MvLib
