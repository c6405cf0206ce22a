#pragma once
// An array buffer in a page's script engine that native code writes frames
// into and the page's drawing script reads in place: one copy of a frame
// from the producer to the page. Its bytes are pinned while this holds the
// buffer: they keep their address and a page cannot detach them, so a
// writer never meets freed memory whatever the page does with the buffer.
//
// Made, replaced and released on the renderer thread. The bytes may be
// written on any thread under the owner's lock while this holds them.

#include <cstddef>
#include <cstdint>

#include "cef/cef_v8.h"

namespace client {

class PagePixelBuffer {
 public:
  PagePixelBuffer() = default;
  PagePixelBuffer(const PagePixelBuffer&) = delete;
  PagePixelBuffer& operator=(const PagePixelBuffer&) = delete;

  // The bytes of a buffer of `length` in `context` (entered), made anew
  // when there is none of that length in that context; null when the
  // engine refuses one. The bytes of a new buffer are zero.
  std::uint8_t* Ensure(CefRefPtr<CefV8Context> context, size_t length);
  bool Holds(size_t length) const { return bytes_ != nullptr && length_ == length; }
  CefRefPtr<CefV8Value> value() const { return value_; }
  std::uint8_t* bytes() const { return bytes_; }
  size_t length() const { return length_; }
  void Reset();

 private:
  CefRefPtr<CefV8Context> context_;
  CefRefPtr<CefV8Value> value_;
  std::uint8_t* bytes_ = nullptr;
  size_t length_ = 0;
};

}  // namespace client
