// Allocation and copy rules of the request records: zero-filled records and
// owned texts from the C heap (freed by CSnMgr::DestroyCache), and the rule
// that a text fills a fixed field only when it fits whole.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

namespace quvsdk {

template <typename Record>
Record* AllocRecord() {
  void* memory = std::calloc(1, sizeof(Record));
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<Record*>(memory);
}

// Copied only when non-empty and shorter than the field; else left as it is.
template <size_t N>
void CopyIfShorter(char (&field)[N], const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  const size_t length = strnlen(text, N);
  if (length >= N) return;
  std::memcpy(field, text, length + 1);
}

// A heap copy of a non-empty text; null for a null or empty one.
inline char* DupText(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text, length + 1);
  return copy;
}

// count slots, each a copy of its member (null for a null or empty one);
// no list for a count of 0 or less.
inline char** DupList(const char* const* members, int count) {
  if (count <= 0) return nullptr;
  auto* list = static_cast<char**>(std::calloc(static_cast<size_t>(count), sizeof(char*)));
  if (list == nullptr) throw std::bad_alloc();
  for (int i = 0; members != nullptr && i < count; ++i) list[i] = DupText(members[i]);
  return list;
}

}  // namespace quvsdk
