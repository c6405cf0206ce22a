// A record of the share history: type 1 holds the id of a document shared or
// removed. Held by shared pointers in DrawContext::handleEvents.
#pragma once

#include <cstdint>

namespace tavla {

constexpr uint16_t kHandleEventShare = 1;

class HandleEvent {
 public:
  // Takes ownership of `data`, which for type 1 is a heap int.
  HandleEvent(uint16_t type, void* data) : type(type), data(data) {}
  static HandleEvent* shareRecord(int32_t docId) { return new HandleEvent(kHandleEventShare, new int32_t(docId)); }
  ~HandleEvent();
  HandleEvent(const HandleEvent&) = delete;
  HandleEvent& operator=(const HandleEvent&) = delete;

  int32_t docId() const { return type == kHandleEventShare && data ? *static_cast<int32_t*>(data) : -1; }

  uint16_t type;
  void* data;
};

// File-type code of page images to file suffix.
const char* imageTypeSuffix(int imageType);

}  // namespace tavla
