// The event record that carries one result from an adapter to the thread
// that calls the application, and the parameter of the delivery threads.
#pragma once

#include <cstdint>
#include <string>

namespace quvsdk {

class CClientQor;

// Copies are deep: each blob is reallocated with one extra zero byte, so a
// copy outlives its source. `items` is the exception: a heap array of heap
// texts that travels by pointer with the record to the procedure that
// delivers it, which owns it then (ReleaseItems); the destructor leaves it
// alone. A blob that was never set is null; one set with length 0 points
// at a single zero byte.
class CCallBackEvent {
 public:
  CCallBackEvent() = default;
  CCallBackEvent(const CCallBackEvent& other);
  CCallBackEvent& operator=(const CCallBackEvent& other);
  CCallBackEvent(CCallBackEvent&& other) noexcept;
  CCallBackEvent& operator=(CCallBackEvent&& other) noexcept;
  ~CCallBackEvent();

  // Each frees the old blob, allocates n + 1 zeroed bytes, records n as
  // the length and copies n bytes from source when it is not null.
  void SetData(const void* source, int32_t n);
  void SetExtra(const void* source, int32_t n);
  void SetArray(const void* source, int32_t n);
  void SetArray2(const void* source, int32_t n);

  // Takes a heap array of `count` heap texts made by MakeItems.
  static char** MakeItems(const char* const* texts, uint32_t count);
  // Frees `items` (count entries) and clears it.
  void ReleaseItems();

  uint32_t code = 0;
  int32_t reason = 0;
  uint32_t clientNo = 0;
  uint64_t version = 0;
  uint32_t count = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  int32_t dataLen = 0;
  int32_t extraLen = 0;
  char* data = nullptr;
  char* extra = nullptr;
  uint32_t value4 = 0;
  std::string text1;
  std::string text2;
  int32_t index = -1;
  void* pointer1 = nullptr;
  uint32_t value5 = 0;
  uint32_t value6 = 0;
  uint8_t flag = 0;
  char* arrayData = nullptr;
  int32_t arrayLen = 0;
  std::string text3;
  std::string text4;
  std::string text5;
  uint32_t value7 = 0;
  std::string text6;
  std::string text7;
  uint32_t type = 0;
  char** items = nullptr;
  std::string text8;
  char* array2Data = nullptr;
  int32_t array2Len = 0;
  uint32_t values[6] = {0, 0, 0, 0, 0, 0};
  std::string text9;
  int32_t pageValues[6] = {-1, -1, -1, -1, -1, -1};

 private:
  void CopyScalars(const CCallBackEvent& other);
  // Copies the texts of an lvalue, moves those of an rvalue.
  template <typename Source>
  void AssignTexts(Source&& other);
  void FreeBlobs();
};

// Carries the client object to a delivery thread; the thread frees it.
struct CallBackThreadParam {
  CClientQor* client = nullptr;
  // The receive-message thread's generation: a thread left behind by an
  // uninitialisation that timed out stops once a newer one exists.
  uint64_t generation = 0;
  // A callback-pool thread that starts as the pool's watcher.
  bool watcher = false;
};

}  // namespace quvsdk
