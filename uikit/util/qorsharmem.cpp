#include "util/qorsharmem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "win32/filemap.h"
#include "win32/guid.h"
#include "win32/synch.h"

namespace qor {
namespace {

// Bytes rewritten when a registry is (re)initialised: head and entry 0.
constexpr std::size_t kRegistryResetBytes = sizeof(RegistryHead) + sizeof(RegistryEntry);

FrameHeader* Frame(const _qor_course_mem& mem) { return static_cast<FrameHeader*>(mem.m_pBuf); }

bool MapWhole(_qor_course_mem* mem, DWORD access, std::size_t at_least) {
  if (qor::win32::FileMappingSize(mem->m_hMapFile) < at_least) return false;
  mem->m_pBuf = MapViewOfFile(mem->m_hMapFile, access, 0, 0, 0);
  return mem->m_pBuf != nullptr;
}

}  // namespace

_qor_course_mem::_qor_course_mem() : m_hMapFile(nullptr), m_pBuf(nullptr), m_nSize(kFrameBufferSize) {}

_qor_course_mem::~_qor_course_mem() {
  Close();
  m_strName.clear();
}

void _qor_course_mem::Close() {
  if (m_pBuf) UnmapViewOfFile(m_pBuf);
  if (m_hMapFile) CloseHandle(m_hMapFile);
  m_pBuf = nullptr;
  m_hMapFile = nullptr;
}

qorsharmem* qorsharmem::GetInstance() {
  static qorsharmem instance;
  return &instance;
}

qorsharmem::qorsharmem() : m_hMutex(nullptr), m_bValid(false) {}

qorsharmem::~qorsharmem() {
  Close();
  m_mem.m_strName.clear();
}

bool qorsharmem::initialize(const char* name) {
  if (!name || !*name) return false;
  if (!m_mem.m_strName.empty()) {
    if (m_mem.m_strName != name) {
      Close();
    } else if (m_mem.m_pBuf) {
      return true;
    }
  }
  if (!m_hMutex) m_hMutex = CreateMutexA(nullptr, FALSE, kRegistryMutexName);
  if (!m_hMutex || !Lock()) return false;

  m_mem.m_hMapFile = OpenFileMappingA(FILE_MAP_ALL_ACCESS, TRUE, name);
  if (m_mem.m_hMapFile) {
    if (MapWhole(&m_mem, FILE_MAP_ALL_ACCESS, kRegistrySize) &&
        std::memcmp(m_mem.m_pBuf, kRegistryMarker, sizeof(kRegistryMarker)) == 0) {
      m_bValid = true;
      m_mem.m_strName = name;
      Unlock();
      return true;
    }
    m_mem.Close();
    m_bValid = false;
  }

  m_mem.m_hMapFile = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                        static_cast<DWORD>(kRegistrySize), name);
  if (!m_mem.m_hMapFile) {
    Unlock();
    return false;
  }
  // A mapping of that name smaller than a registry (someone else's) cannot
  // be taken over.
  if (!MapWhole(&m_mem, FILE_MAP_ALL_ACCESS, kRegistrySize)) {
    Unlock();
    Close();
    return false;
  }
  unsigned char fresh[kRegistryResetBytes] = {};
  std::memcpy(fresh, kRegistryMarker, sizeof(kRegistryMarker));
  std::memcpy(m_mem.m_pBuf, fresh, sizeof(fresh));
  m_bValid = true;
  m_mem.m_strName = name;
  Unlock();
  return true;
}

bool qorsharmem::Lock() {
  const DWORD result = WaitForSingleObject(m_hMutex, INFINITE);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void qorsharmem::Unlock() { ReleaseMutex(m_hMutex); }

int qorsharmem::Count() const { return std::clamp<std::int32_t>(Head()->count, 0, kRegistryMaxEntries); }

bool qorsharmem::Find(std::int32_t key_low, std::int32_t key_high, char* name) {
  if (!m_bValid || !name || !Lock()) return false;
  const int count = Count();
  RegistryEntry* entries = Entries();
  for (int i = 0; i < count; ++i) {
    if (entries[i].key_low == key_low && entries[i].key_high == key_high) {
      const std::size_t length = strnlen(entries[i].name, kRegistryNameSize - 1);
      std::memcpy(name, entries[i].name, length);
      name[length] = '\0';
      Unlock();
      return true;
    }
  }
  Unlock();
  return false;
}

bool qorsharmem::Set(std::int32_t key_low, std::int32_t key_high, const char* name) {
  if (!m_bValid || !name) return false;
  const std::size_t length = strnlen(name, kRegistryNameSize);
  if (length >= kRegistryNameSize) {
    std::printf("qorsharmem::Set refused a name of %zu characters or more\n", length);
    return false;
  }
  if (!Lock()) return false;
  const int count = Count();
  RegistryEntry* entries = Entries();
  bool matched = false;
  for (int i = 0; i < count; ++i) {
    if (entries[i].key_low == key_low && entries[i].key_high == key_high) {
      std::memset(entries[i].name, 0, kRegistryNameSize);
      std::memcpy(entries[i].name, name, length);
      matched = true;
    }
  }
  if (!matched && count < kRegistryMaxEntries) {
    RegistryEntry& entry = entries[count];
    entry.key_low = key_low;
    entry.key_high = key_high;
    std::memset(entry.name, 0, kRegistryNameSize);
    std::memcpy(entry.name, name, length);
    Head()->count = count + 1;
    matched = true;
  }
  Unlock();
  return matched;
}

bool qorsharmem::Remove(std::int32_t key_low, std::int32_t key_high) {
  if (!m_bValid || !Lock()) return false;
  const int count = Count();
  RegistryEntry* entries = Entries();
  for (int i = 0; i < count; ++i) {
    if (entries[i].key_low == key_low && entries[i].key_high == key_high) {
      std::memmove(&entries[i], &entries[i + 1], (count - i - 1) * sizeof(RegistryEntry));
      Head()->count = count - 1;
      break;
    }
  }
  Unlock();
  return true;
}

void qorsharmem::Close() {
  m_mem.Close();
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = nullptr;
  m_bValid = false;
}

bool CreateFrameBuffer(_qor_course_mem* mem) {
  GUID guid{};
  if (CoCreateGuid(&guid) != 0) return false;
  return CreateFrameBuffer(mem, qor::win32::GuidToHex(guid));
}

namespace {

// Maps the opened mapping whole; on failure mem ends closed and `failed`
// names the step.
bool MapFrameBuffer(_qor_course_mem* mem, DWORD access, const std::string& name, FrameBufferFailure* failed) {
  FrameBufferFailure step = FrameBufferFailure::kNone;
  if (!mem->m_hMapFile) {
    step = FrameBufferFailure::kMapping;
  } else if (!MapWhole(mem, access, kFrameBufferSize)) {
    step = FrameBufferFailure::kView;
  }
  if (failed) *failed = step;
  if (step != FrameBufferFailure::kNone) {
    mem->Close();
    return false;
  }
  mem->m_strName = name;
  return true;
}

}  // namespace

bool CreateFrameBuffer(_qor_course_mem* mem, const std::string& name, FrameBufferFailure* failed) {
  if (failed) *failed = FrameBufferFailure::kMapping;
  if (name.empty()) return false;
  mem->Close();
  mem->m_hMapFile = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                       static_cast<DWORD>(mem->m_nSize), name.c_str());
  return MapFrameBuffer(mem, FILE_MAP_ALL_ACCESS, name, failed);
}

bool OpenFrameBuffer(_qor_course_mem* mem, const char* name, bool writable, FrameBufferFailure* failed) {
  if (failed) *failed = FrameBufferFailure::kMapping;
  if (!name || !*name) return false;
  mem->Close();
  const DWORD access = writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ;
  mem->m_hMapFile = OpenFileMappingA(access, FALSE, name);
  return MapFrameBuffer(mem, access, name, failed);
}

std::int64_t WhiteboardFrameLength(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return std::min<std::int64_t>(static_cast<std::int64_t>(width) * height * 4, kFrameMaxLength);
}

std::int32_t WriteFrame(_qor_course_mem* mem, std::int32_t width, std::int32_t height, const void* pixels,
                        std::int64_t length) {
  FrameHeader* frame = Frame(*mem);
  if (!frame) return 0;
  const auto stored = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, kFrameMaxLength));
  frame->width = width;
  frame->height = height;
  frame->length = stored;
  if (pixels && stored > 0) std::memcpy(frame + 1, pixels, static_cast<std::size_t>(stored));
  // One writer: a plain increment, published after the pixels.
  const std::uint64_t counter = __atomic_load_n(&frame->counter, __ATOMIC_RELAXED);
  __atomic_store_n(&frame->counter, counter + 1, __ATOMIC_RELEASE);
  return stored;
}

std::uint64_t ReadFrameCounter(const _qor_course_mem& mem) {
  const FrameHeader* frame = Frame(mem);
  return frame ? __atomic_load_n(&frame->counter, __ATOMIC_ACQUIRE) : 0;
}

std::size_t ReadFrame(const _qor_course_mem& mem, FrameHeader* header, void* pixels, std::size_t capacity) {
  const FrameHeader* frame = Frame(mem);
  if (!frame) return 0;
  FrameHeader copy{};
  copy.counter = __atomic_load_n(&frame->counter, __ATOMIC_ACQUIRE);
  copy.width = frame->width;
  copy.height = frame->height;
  copy.length = frame->length;
  if (header) *header = copy;
  const std::size_t length = static_cast<std::size_t>(std::clamp<std::int32_t>(copy.length, 0, kFrameMaxLength));
  const std::size_t bytes = std::min(length, capacity);
  if (pixels && bytes) std::memcpy(pixels, frame + 1, bytes);
  return bytes;
}

}  // namespace qor
