#include "win32/filemap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "handle_table.h"
#include "win32/synch.h"

namespace qor::win32 {
namespace {

constexpr char kShmFolder[] = "/dev/shm/";
// Rounds of open-or-create before giving up while others create and remove
// the same name at the same moment.
constexpr int kCreateAttempts = 16;

// The memory behind a mapping, shared by its handle and its views. A named
// one holds a shared lock on its file for as long as it lives.
struct Backing {
  int fd = -1;
  std::string path;  // empty for a mapping of this process alone
  dev_t dev = 0;
  ino_t ino = 0;
  std::size_t size = 0;
  bool writable = true;
  pid_t owner = 0;  // a forked child must not drop its parent's lock

  ~Backing() {
    if (fd < 0) return;
    if (!path.empty() && owner == getpid()) {
      flock(fd, LOCK_UN);
      // The last holder removes the name, as Windows drops a mapping with
      // its last handle.
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NameIsStill()) unlink(path.c_str());
    }
    close(fd);
  }

  bool NameIsStill() const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
  }
};

class MappingObject : public HandleObject {
 public:
  explicit MappingObject(std::shared_ptr<Backing> backing) : backing_(std::move(backing)) {}
  const std::shared_ptr<Backing>& backing() const { return backing_; }

 private:
  std::shared_ptr<Backing> backing_;
};

struct View {
  std::shared_ptr<Backing> backing;
  std::size_t length;
};

struct ViewTable {
  std::mutex lock;
  std::map<const void*, View> views;
};

ViewTable& Views() {
  static ViewTable* table = new ViewTable;  // views may be unmapped during exit
  return *table;
}

std::string MappingPath(const char* name) {
  std::string mapped;
  for (const char* p = name; *p; ++p) mapped += (*p == '/' || *p == '\\') ? '_' : *p;
  return kShmFolder + SharedObjectPrefix() + "-fm-" + mapped;
}

std::shared_ptr<Backing> Adopt(int fd, const std::string& path, bool writable) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  auto backing = std::make_shared<Backing>();
  backing->fd = fd;
  backing->path = path;
  backing->dev = st.st_dev;
  backing->ino = st.st_ino;
  backing->size = static_cast<std::size_t>(st.st_size);
  backing->writable = writable;
  backing->owner = getpid();
  return backing;
}

enum class OpenResult { kOpened, kAbsent, kRetry, kFailed };

// Opens the live mapping at path. A file that nobody holds is what remains
// of holders that died: it is removed and reported absent.
OpenResult OpenExisting(const std::string& path, bool writable, std::shared_ptr<Backing>* out) {
  int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? OpenResult::kAbsent : OpenResult::kFailed;
  struct stat st {};
  auto same_file = [&] {
    struct stat now {};
    return fstat(fd, &st) == 0 && stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
           now.st_ino == st.st_ino;
  };
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Holding it alone, nobody can replace the name under us.
    if (same_file()) unlink(path.c_str());
    close(fd);
    return OpenResult::kAbsent;
  }
  if (flock(fd, LOCK_SH) != 0) {
    close(fd);
    return OpenResult::kFailed;
  }
  if (!same_file()) {  // removed by its last holder meanwhile
    close(fd);
    return OpenResult::kRetry;
  }
  *out = Adopt(fd, path, writable);
  return *out ? OpenResult::kOpened : OpenResult::kFailed;
}

// Creates the mapping under a private name, sized and locked, then gives it
// the real name in one step, so nobody sees it half made.
OpenResult CreateNew(const std::string& path, std::size_t size, std::shared_ptr<Backing>* out) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return OpenResult::kFailed;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 || flock(fd, LOCK_SH) != 0) {
    unlink(temp.c_str());
    close(fd);
    return OpenResult::kFailed;
  }
  const int linked = link(temp.c_str(), path.c_str());
  const int link_error = errno;
  unlink(temp.c_str());
  if (linked != 0) {
    close(fd);
    return link_error == EEXIST ? OpenResult::kRetry : OpenResult::kFailed;
  }
  *out = Adopt(fd, path, true);
  return *out ? OpenResult::kOpened : OpenResult::kFailed;
}

// Removes the mappings whose holders all died (a crash leaves its memory
// behind in /dev/shm, where nothing would ever reuse a GUID name).
void SweepAbandoned() {
  const std::string prefix = SharedObjectPrefix() + "-fm-";
  DIR* folder = opendir(kShmFolder);
  if (!folder) return;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.find(".new-") != std::string::npos) continue;
    const std::string path = kShmFolder + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {}, now {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && stat(path.c_str(), &now) == 0 &&
        st.st_dev == now.st_dev && st.st_ino == now.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(folder);
}

HANDLE NewHandle(std::shared_ptr<Backing> backing) {
  return RegisterHandle(new MappingObject(std::move(backing)));
}

}  // namespace

std::size_t FileMappingSize(HANDLE mapping) {
  auto* object = LookupHandleAs<MappingObject>(mapping);
  return object ? object->backing()->size : 0;
}

}  // namespace qor::win32

using qor::win32::Backing;
using qor::win32::MappingObject;
using qor::win32::OpenResult;

HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD size_high,
                          DWORD size_low, const char* name) {
  const std::size_t size = (static_cast<std::size_t>(size_high) << 32) | size_low;
  if (file != INVALID_HANDLE_VALUE || size == 0 || (protect & 0xFF) != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name || !*name) {
    int fd = memfd_create("qor-mapping", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      if (fd >= 0) close(fd);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto backing = qor::win32::Adopt(fd, std::string(), true);
    if (!backing) return nullptr;
    SetLastError(ERROR_SUCCESS);
    return qor::win32::NewHandle(std::move(backing));
  }
  const std::string path = qor::win32::MappingPath(name);
  for (int attempt = 0; attempt < qor::win32::kCreateAttempts; ++attempt) {
    std::shared_ptr<Backing> backing;
    OpenResult result = qor::win32::OpenExisting(path, true, &backing);
    if (result == OpenResult::kOpened) {
      HANDLE handle = qor::win32::NewHandle(std::move(backing));
      SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
    if (result == OpenResult::kAbsent) {
      qor::win32::SweepAbandoned();
      result = qor::win32::CreateNew(path, size, &backing);
    }
    if (result == OpenResult::kOpened) {
      HANDLE handle = qor::win32::NewHandle(std::move(backing));
      SetLastError(ERROR_SUCCESS);
      return handle;
    }
    if (result == OpenResult::kFailed) break;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

HANDLE OpenFileMappingA(DWORD access, BOOL, const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool writable = (access & FILE_MAP_WRITE) != 0;
  const std::string path = qor::win32::MappingPath(name);
  for (int attempt = 0; attempt < qor::win32::kCreateAttempts; ++attempt) {
    std::shared_ptr<Backing> backing;
    switch (qor::win32::OpenExisting(path, writable, &backing)) {
      case OpenResult::kOpened:
        SetLastError(ERROR_SUCCESS);
        return qor::win32::NewHandle(std::move(backing));
      case OpenResult::kAbsent:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
      case OpenResult::kRetry:
        continue;
      case OpenResult::kFailed:
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low, std::size_t bytes) {
  auto* object = qor::win32::LookupHandleAs<MappingObject>(mapping);
  if (!object) return nullptr;
  const std::shared_ptr<Backing>& backing = object->backing();
  const std::size_t offset = (static_cast<std::size_t>(offset_high) << 32) | offset_low;
  const bool write = (access & FILE_MAP_WRITE) != 0;
  if (write && !backing->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (offset % page != 0 || offset >= backing->size || bytes > backing->size - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::size_t length = bytes ? bytes : backing->size - offset;
  void* address = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, backing->fd,
                       static_cast<off_t>(offset));
  if (address == MAP_FAILED) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  qor::win32::ViewTable& table = qor::win32::Views();
  std::lock_guard<std::mutex> guard(table.lock);
  table.views[address] = qor::win32::View{backing, length};
  SetLastError(ERROR_SUCCESS);
  return address;
}

BOOL UnmapViewOfFile(const void* address) {
  std::shared_ptr<Backing> backing;  // released after the table's lock
  qor::win32::ViewTable& table = qor::win32::Views();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.views.find(address);
    if (it == table.views.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    munmap(const_cast<void*>(address), it->second.length);
    backing = std::move(it->second.backing);
    table.views.erase(it);
  }
  return TRUE;
}
