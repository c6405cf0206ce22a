#pragma once
// Named shared memory between the kit and the whiteboard plug-in: a small
// registry from course id to the name of that course's frame buffer, and the
// frame buffers themselves. Both sides use these same classes; the byte
// layouts below are the contract between them and never change.

#include <cstddef>
#include <cstdint>
#include <string>

#include "win32/base.h"

namespace qor {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the shared layouts are little-endian");

// Registry mapping: head (marker, count, reserved), then packed entries.
constexpr std::size_t kRegistrySize = 4086;
constexpr int kRegistryMaxEntries = 55;
constexpr std::size_t kRegistryNameSize = 64;
constexpr char kRegistryMutexName[] = "{97D24675-9B41-4D69-B374-311397A354DA}";
// 63 ASCII characters and the NUL: tells an initialised registry from a
// fresh or foreign mapping of the same name.
constexpr char kRegistryMarker[] = "QorUiKit course frame registry, layout 1 (Vispen reads it too).";
static_assert(sizeof(kRegistryMarker) == 64, "the marker fills its 64 bytes");

struct RegistryHead {
  char marker[64];
  std::int32_t count;
  std::int32_t reserved;
};
struct RegistryEntry {
  std::int32_t key_low;
  std::int32_t key_high;
  char name[kRegistryNameSize];
};
static_assert(sizeof(RegistryHead) == 72, "registry head layout");
static_assert(sizeof(RegistryEntry) == 72, "registry entry layout");
static_assert(sizeof(RegistryHead) + kRegistryMaxEntries * sizeof(RegistryEntry) <= kRegistrySize,
              "the registry holds its entries");
static_assert(sizeof(RegistryHead) + (kRegistryMaxEntries + 1) * sizeof(RegistryEntry) > kRegistrySize,
              "and no more");

// Frame buffer mapping: header, then RGBA pixels, rows without gaps.
constexpr std::int32_t kFrameBufferSize = 16777216;
struct FrameHeader {
  std::int32_t width;
  std::int32_t height;
  std::int32_t length;  // bytes of pixel data
  std::int32_t reserved;
  std::uint64_t counter;  // raised after each complete write
};
static_assert(sizeof(FrameHeader) == 24, "frame header layout");
constexpr std::int32_t kFrameMaxLength = kFrameBufferSize - 32;

// The two key halves are the bytes of the 64-bit course id.
inline std::int32_t CourseKeyLow(std::int64_t course_id) {
  return static_cast<std::int32_t>(static_cast<std::uint64_t>(course_id) & 0xFFFFFFFFu);
}
inline std::int32_t CourseKeyHigh(std::int64_t course_id) {
  return static_cast<std::int32_t>(static_cast<std::uint64_t>(course_id) >> 32);
}

// One open block of named shared memory.
class _qor_course_mem {
 public:
  _qor_course_mem();
  ~_qor_course_mem();
  _qor_course_mem(const _qor_course_mem&) = delete;
  _qor_course_mem& operator=(const _qor_course_mem&) = delete;

  // Unmaps the view and closes the mapping; the name stays.
  void Close();

  HANDLE m_hMapFile;
  void* m_pBuf;
  std::string m_strName;
  std::int32_t m_nSize;
};

// The registry. Its own members are not locked: it is opened before any
// frame source starts. The named mutex guards the count and the entries
// across threads and processes; no call returns holding it.
class qorsharmem {
 public:
  // The process-wide registry, closed until initialize succeeds.
  static qorsharmem* GetInstance();

  // A registry of its own (the plug-in's copy, tests).
  qorsharmem();
  ~qorsharmem();
  qorsharmem(const qorsharmem&) = delete;
  qorsharmem& operator=(const qorsharmem&) = delete;

  // Opens the registry of that name, creating it (or taking over a mapping
  // without the marker) when no valid one exists. The same name again is a
  // no-op while open.
  bool initialize(const char* name);
  // Copies the key's name into the caller's 64-byte buffer; false (buffer
  // untouched) when the key is absent or the registry unusable.
  bool Find(std::int32_t key_low, std::int32_t key_high, char* name);
  // Stores the name, replacing an existing key's or appending. False when
  // full, when the name has 64 characters or more, or when unusable.
  bool Set(std::int32_t key_low, std::int32_t key_high, const char* name);
  // Removes the key's entry, keeping the others packed in their order; true
  // also when the key is absent.
  bool Remove(std::int32_t key_low, std::int32_t key_high);
  void Close();

  bool IsValid() const { return m_bValid; }
  const std::string& GetName() const { return m_mem.m_strName; }
  // The mapped registry bytes, null while closed (for the plug-in's
  // diagnostics and tests).
  const void* View() const { return m_mem.m_pBuf; }

 private:
  // Takes the named mutex; a holder that died without releasing leaves it
  // to us (the registry is small and each change is a few stores).
  bool Lock();
  void Unlock();
  RegistryHead* Head() const { return static_cast<RegistryHead*>(m_mem.m_pBuf); }
  RegistryEntry* Entries() const { return reinterpret_cast<RegistryEntry*>(Head() + 1); }
  // The count as stored, bounded: another process writes it.
  int Count() const;

  HANDLE m_hMutex;
  bool m_bValid;
  _qor_course_mem m_mem;
};

// Frame buffers. One writer each; readers poll the counter without a lock
// and may see a frame while it is overwritten.

// Creates a fresh buffer named by a new GUID (32 lower-case hexadecimal
// digits) and maps it writable into mem. False leaves mem closed.
bool CreateFrameBuffer(_qor_course_mem* mem);
// The step of a frame buffer's set-up that failed: the mapping itself, or
// its view (a mapping smaller than a frame buffer counts as a view failure).
enum class FrameBufferFailure { kNone, kMapping, kView };
// The same under a name of the caller's; `failed` (when given) tells which
// step failed.
bool CreateFrameBuffer(_qor_course_mem* mem, const std::string& name, FrameBufferFailure* failed = nullptr);
// Opens an existing buffer by name, read-only unless writable.
bool OpenFrameBuffer(_qor_course_mem* mem, const char* name, bool writable = false,
                     FrameBufferFailure* failed = nullptr);
// Writes one frame: width, height, length (bounded by kFrameMaxLength), the
// pixels at offset 24, then raises the counter. Returns the stored length.
std::int32_t WriteFrame(_qor_course_mem* mem, std::int32_t width, std::int32_t height, const void* pixels,
                        std::int64_t length);
// The whiteboard's length for a frame, width × height × 4, bounded.
std::int64_t WhiteboardFrameLength(std::int32_t width, std::int32_t height);
std::uint64_t ReadFrameCounter(const _qor_course_mem& mem);
// Copies the current frame's header and at most capacity pixel bytes (never
// more than its stored length); returns the bytes copied.
std::size_t ReadFrame(const _qor_course_mem& mem, FrameHeader* header, void* pixels, std::size_t capacity);

}  // namespace qor
