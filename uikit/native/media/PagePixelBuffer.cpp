#include "native/media/PagePixelBuffer.h"

namespace client {

std::uint8_t* PagePixelBuffer::Ensure(CefRefPtr<CefV8Context> context, size_t length) {
  if (Holds(length) && context_ && context && context_->IsSame(context)) return bytes_;
  Reset();
  if (!context || length == 0) return nullptr;
  std::uint8_t* bytes = nullptr;
  // The engine's own memory (pages refuse buffers over outside memory);
  // taking its address pins it.
  CefRefPtr<CefV8Value> value = qor::cef::CreateFilledArrayBuffer(
      length, [&](void* made) { bytes = static_cast<std::uint8_t*>(made); }, [] {});
  if (!value || !bytes) return nullptr;
  context_ = context;
  value_ = value;
  bytes_ = bytes;
  length_ = length;
  return bytes_;
}

void PagePixelBuffer::Reset() {
  value_ = nullptr;
  context_ = nullptr;
  bytes_ = nullptr;
  length_ = 0;
}

}  // namespace client
