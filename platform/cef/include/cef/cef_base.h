/*
 * Gives framework objects an intrusive reference count and a smart pointer that drives it.
 * CefRefPtr calls AddRef and Release through the object's own interface, IMPLEMENT_REFCOUNTING
 * forwards those calls to a CefRefCount member, and the Release that drops the last reference
 * deletes the object.
 */
#pragma once
// Reference counting and the few base types of the browser framework.

#include <atomic>
#include <string>
#include <utility>

#define CEF_EXPORT __attribute__((visibility("default")))

// Texts cross the framework as UTF-8.
using CefString = std::string;

class CEF_EXPORT CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  // Protected, so holders of an interface pointer cannot delete the object and have to go through
  // Release.
  virtual ~CefBaseRefCounted() = default;
};

// Intrusive pointer to a reference-counted framework object.
template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr_) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  // Takes over the reference without touching the count and leaves the source null.
  CefRefPtr(CefRefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }
  // The by-value parameter already holds its own reference; after the swap its destructor releases
  // the old object, so self-assignment cannot drop the last reference early.
  CefRefPtr& operator=(CefRefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator==(const CefRefPtr& other) const { return ptr_ == other.ptr_; }
  bool operator!=(const CefRefPtr& other) const { return ptr_ != other.ptr_; }

 private:
  T* ptr_ = nullptr;
};

class CefRefCount {
 public:
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // fetch_sub returns the value before the decrement, so 1 means this call removed the last
  // reference.
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
  // A reference only while the count is above zero; false once the last one
  // went (the object is being destroyed), and nothing is taken then.
  bool AddRefIfAlive() const {
    int count = count_.load(std::memory_order_acquire);
    while (count > 0) {
      // A failed exchange reloads count, so the loop tests for zero again before retrying.
      if (count_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }

 private:
  // Starts at zero: the first CefRefPtr makes it 1, and until then AddRefIfAlive returns false.
  mutable std::atomic<int> count_{0};
};

// Leaves the class in a private section, so members declared after it are private.
#define IMPLEMENT_REFCOUNTING(ClassName)                   \
 public:                                                   \
  void AddRef() const override { ref_count_.AddRef(); }    \
  bool Release() const override {                          \
    if (ref_count_.Release()) {                            \
      delete static_cast<const ClassName*>(this);          \
      return true;                                         \
    }                                                      \
    return false;                                          \
  }                                                        \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); } \
                                                           \
 private:                                                  \
  CefRefCount ref_count_

#define DISALLOW_COPY_AND_ASSIGN(ClassName) \
  ClassName(const ClassName&) = delete;     \
  ClassName& operator=(const ClassName&) = delete
