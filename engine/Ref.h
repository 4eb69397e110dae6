// Intrusive reference counting for engine objects (nodes, actions, frames, textures).
// Ptr<T> is the owning handle; plain T* is a non-owning view that is valid while some Ptr
// keeps the object alive. Objects start with a count of zero, so `make<T>()` hands out the
// first owner and a raw `this` can always be turned back into a Ptr. WeakPtr<T> watches an
// object without owning it and reads null once the object is gone.
#pragma once

#include <cstddef>
#include <utility>

namespace engine {

namespace detail {
// Outlives its object while a WeakPtr watches it; the object counts as one holder.
struct Lifeline {
    int holders = 1;
    bool isAlive = true;
    // Out of line: inlined, the compiler cannot see that only the last holder deletes.
    static void drop(Lifeline* line);
};
}  // namespace detail

template <class T>
class WeakPtr;

class Ref {
  public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() {
        if (lifeline) {
            lifeline->isAlive = false;
            detail::Lifeline::drop(lifeline);
        }
    }

    void retain() const { ++refCount; }
    void release() const {
        if (--refCount == 0) delete this;
    }
    int referenceCount() const { return refCount; }  // for tests and diagnostics

  private:
    template <class T>
    friend class WeakPtr;
    // Made on first watch, so objects nobody watches pay one null pointer.
    detail::Lifeline* watch() const {
        if (!lifeline) lifeline = new detail::Lifeline;
        ++lifeline->holders;
        return lifeline;
    }

    mutable int refCount = 0;
    mutable detail::Lifeline* lifeline = nullptr;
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

// A non-owning view that knows when its object has been deleted: get() is then nullptr.
template <class T>
class WeakPtr {
  public:
    WeakPtr() = default;
    WeakPtr(T* object) : p(object), line(object ? object->watch() : nullptr) {}
    WeakPtr(const WeakPtr& other) : p(other.p), line(other.line) {
        if (line) ++line->holders;
    }
    WeakPtr(WeakPtr&& other) noexcept
        : p(std::exchange(other.p, nullptr)), line(std::exchange(other.line, nullptr)) {}
    ~WeakPtr() {
        if (line) detail::Lifeline::drop(line);
    }

    WeakPtr& operator=(WeakPtr other) noexcept {
        std::swap(p, other.p);
        std::swap(line, other.line);
        return *this;
    }

    T* get() const { return line && line->isAlive ? p : nullptr; }
    void reset() { WeakPtr().swap(*this); }
    void swap(WeakPtr& other) noexcept {
        std::swap(p, other.p);
        std::swap(line, other.line);
    }

  private:
    T* p = nullptr;
    detail::Lifeline* line = nullptr;
};

}  // namespace engine
