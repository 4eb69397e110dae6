// Intrusive reference counting for engine objects (nodes, actions, frames, textures).
// Ptr<T> is the owning handle; plain T* is a non-owning view that is valid while some Ptr
// keeps the object alive. Objects start with a count of zero, so `make<T>()` hands out the
// first owner and a raw `this` can always be turned back into a Ptr.
#pragma once

#include <cstddef>
#include <utility>

namespace engine {

class Ref {
  public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain() const { ++refCount; }
    void release() const {
        if (--refCount == 0) delete this;
    }
    int referenceCount() const { return refCount; }  // for tests and diagnostics

  private:
    mutable int refCount = 0;
};

template <class T>
class Ptr {
  public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(T* object) : p(object) {
        if (p) p->retain();
    }
    Ptr(const Ptr& other) : Ptr(other.p) {}
    Ptr(Ptr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    template <class U>
    Ptr(const Ptr<U>& other) : Ptr(other.get()) {}
    ~Ptr() {
        if (p) p->release();
    }

    Ptr& operator=(Ptr other) noexcept {
        std::swap(p, other.p);
        return *this;
    }

    T* get() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }
    void reset() { Ptr().swap(*this); }
    void swap(Ptr& other) noexcept { std::swap(p, other.p); }

    friend bool operator==(const Ptr& a, const Ptr& b) { return a.p == b.p; }
    friend bool operator==(const Ptr& a, const T* b) { return a.p == b; }

  private:
    T* p = nullptr;
};

// Creates a reference-counted object and returns its first owner.
template <class T, class... Args>
Ptr<T> make(Args&&... args) {
    return Ptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace engine
