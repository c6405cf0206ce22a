#include "client/CallBackEvent.h"

#include <cstring>
#include <utility>

namespace quvsdk {
namespace {

// n + 1 zeroed bytes holding a copy of n bytes of source (when given).
char* NewBlob(const void* source, int32_t n) {
  if (n < 0) n = 0;
  char* blob = new char[static_cast<size_t>(n) + 1]();
  if (source != nullptr && n > 0) std::memcpy(blob, source, static_cast<size_t>(n));
  return blob;
}

char* CopyBlob(const char* blob, int32_t n) { return blob == nullptr ? nullptr : NewBlob(blob, n); }

void ReplaceBlob(char*& blob, int32_t& length, const void* source, int32_t n) {
  // The source may lie inside the old blob.
  char* fresh = NewBlob(source, n);
  delete[] blob;
  blob = fresh;
  length = n < 0 ? 0 : n;
}

}  // namespace

CCallBackEvent::CCallBackEvent(const CCallBackEvent& other) {
  CopyScalars(other);
  AssignTexts(other);
  data = CopyBlob(other.data, other.dataLen);
  extra = CopyBlob(other.extra, other.extraLen);
  arrayData = CopyBlob(other.arrayData, other.arrayLen);
  array2Data = CopyBlob(other.array2Data, other.array2Len);
}

CCallBackEvent& CCallBackEvent::operator=(const CCallBackEvent& other) {
  if (this != &other) {
    CCallBackEvent copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Member by member: records are moved into and out of the queues, and a
// default construction followed by an assignment writes each field twice.
CCallBackEvent::CCallBackEvent(CCallBackEvent&& other) noexcept
    : code(other.code),
      reason(other.reason),
      clientNo(other.clientNo),
      version(other.version),
      count(other.count),
      value1(other.value1),
      value2(other.value2),
      value3(other.value3),
      dataLen(other.dataLen),
      extraLen(other.extraLen),
      data(std::exchange(other.data, nullptr)),
      extra(std::exchange(other.extra, nullptr)),
      value4(other.value4),
      text1(std::move(other.text1)),
      text2(std::move(other.text2)),
      index(other.index),
      pointer1(other.pointer1),
      value5(other.value5),
      value6(other.value6),
      flag(other.flag),
      arrayData(std::exchange(other.arrayData, nullptr)),
      arrayLen(other.arrayLen),
      text3(std::move(other.text3)),
      text4(std::move(other.text4)),
      text5(std::move(other.text5)),
      value7(other.value7),
      text6(std::move(other.text6)),
      text7(std::move(other.text7)),
      type(other.type),
      items(std::exchange(other.items, nullptr)),
      text8(std::move(other.text8)),
      array2Data(std::exchange(other.array2Data, nullptr)),
      array2Len(other.array2Len),
      text9(std::move(other.text9)) {
  std::memcpy(values, other.values, sizeof values);
  std::memcpy(pageValues, other.pageValues, sizeof pageValues);
}

CCallBackEvent& CCallBackEvent::operator=(CCallBackEvent&& other) noexcept {
  if (this == &other) return *this;
  FreeBlobs();
  CopyScalars(other);
  AssignTexts(std::move(other));
  data = std::exchange(other.data, nullptr);
  extra = std::exchange(other.extra, nullptr);
  arrayData = std::exchange(other.arrayData, nullptr);
  array2Data = std::exchange(other.array2Data, nullptr);
  other.items = nullptr;
  return *this;
}

CCallBackEvent::~CCallBackEvent() { FreeBlobs(); }

void CCallBackEvent::FreeBlobs() {
  delete[] data;
  delete[] extra;
  delete[] arrayData;
  delete[] array2Data;
  data = extra = arrayData = array2Data = nullptr;
}

void CCallBackEvent::CopyScalars(const CCallBackEvent& other) {
  code = other.code;
  reason = other.reason;
  clientNo = other.clientNo;
  version = other.version;
  count = other.count;
  value1 = other.value1;
  value2 = other.value2;
  value3 = other.value3;
  dataLen = other.dataLen;
  extraLen = other.extraLen;
  value4 = other.value4;
  index = other.index;
  pointer1 = other.pointer1;
  value5 = other.value5;
  value6 = other.value6;
  flag = other.flag;
  arrayLen = other.arrayLen;
  value7 = other.value7;
  type = other.type;
  items = other.items;
  array2Len = other.array2Len;
  std::memcpy(values, other.values, sizeof values);
  std::memcpy(pageValues, other.pageValues, sizeof pageValues);
}

template <typename Source>
void CCallBackEvent::AssignTexts(Source&& other) {
  text1 = std::forward<Source>(other).text1;
  text2 = std::forward<Source>(other).text2;
  text3 = std::forward<Source>(other).text3;
  text4 = std::forward<Source>(other).text4;
  text5 = std::forward<Source>(other).text5;
  text6 = std::forward<Source>(other).text6;
  text7 = std::forward<Source>(other).text7;
  text8 = std::forward<Source>(other).text8;
  text9 = std::forward<Source>(other).text9;
}

void CCallBackEvent::SetData(const void* source, int32_t n) { ReplaceBlob(data, dataLen, source, n); }
void CCallBackEvent::SetExtra(const void* source, int32_t n) { ReplaceBlob(extra, extraLen, source, n); }
void CCallBackEvent::SetArray(const void* source, int32_t n) { ReplaceBlob(arrayData, arrayLen, source, n); }
void CCallBackEvent::SetArray2(const void* source, int32_t n) { ReplaceBlob(array2Data, array2Len, source, n); }

char** CCallBackEvent::MakeItems(const char* const* texts, uint32_t count) {
  if (count == 0) return nullptr;
  char** items = new char*[count]();
  for (uint32_t i = 0; i < count; ++i) {
    const char* text = texts != nullptr ? texts[i] : nullptr;
    if (text == nullptr) continue;
    const size_t length = std::strlen(text);
    items[i] = new char[length + 1];
    std::memcpy(items[i], text, length + 1);
  }
  return items;
}

void CCallBackEvent::ReleaseItems() {
  if (items == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) delete[] items[i];
  delete[] items;
  items = nullptr;
}

}  // namespace quvsdk
