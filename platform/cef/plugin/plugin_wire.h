#pragma once
// Records between the browser process and a plug-in process, over a stream
// socket of the two: a 32-bit length of what follows, one kind byte, then
// the kind's fields in this machine's byte order (both ends are one build
// on one machine).

#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qor::cef::plugin {

enum Kind : uint8_t {
  // browser -> plug-in process
  kCreate = 1,      // i32 id
  kDestroy = 2,     // i32 id
  kView = 3,        // i32 id, u64 parent window (0: the screen, ~0: none), i32 x, y, width, height, f32 scale
  kFocus = 4,       // i32 id, i32 has focus
  kInput = 5,       // i32 id, PP_QorInputEvent
  kMessage = 6,     // i32 id, i32 is string, text
  kGetSurface = 7,  // i32 id
  kRunCompletions = 8,  // i32 0: the flush completions pending now run (paced by the browser)
  // plug-in process -> browser
  kReady = 101,     // i32 loaded
  kCreated = 102,   // i32 id, i32 made
  kPosted = 103,    // i32 id, text
  kCursor = 104,    // i32 id, i32 type, width, height, hot x, hot y, BGRA pixels
  kPainted = 105,   // i32 id, i32 width, height, flushes, u64 window
  kSurface = 106,   // i32 id, i32 width, height, RGBA pixels
  kHandled = 107,   // i32 id, i32 handled
  kCompleted = 108,  // i32 0, i32 completions run
};

// No record is longer: a whole 4K surface and some.
constexpr uint32_t kMaxRecord = 64u * 1024 * 1024;

// Builds one record.
class Record {
 public:
  explicit Record(Kind kind) { bytes_.append(4, '\0').push_back(static_cast<char>(kind)); }
  template <class T>
  Record& Put(const T& value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Record& PutBytes(const void* data, size_t length) {
    bytes_.append(static_cast<const char*>(data), length);
    return *this;
  }
  // The record with its length in front.
  const std::string& Sealed() {
    const uint32_t length = static_cast<uint32_t>(bytes_.size() - 4);
    std::memcpy(&bytes_[0], &length, 4);
    return bytes_;
  }

 private:
  std::string bytes_;
};

// Reads the fields of one received record (kind byte first); reads past its
// end fail and leave the value zero.
class Reader {
 public:
  explicit Reader(const std::string& body) : body_(body) {}
  Kind kind() const { return body_.empty() ? Kind(0) : static_cast<Kind>(body_[0]); }
  template <class T>
  bool Get(T* value) {
    if (at_ + sizeof(T) > body_.size()) {
      *value = T{};
      return false;
    }
    std::memcpy(value, body_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  std::string Rest() {
    std::string rest = at_ < body_.size() ? body_.substr(at_) : std::string();
    at_ = body_.size();
    return rest;
  }

 private:
  const std::string& body_;
  size_t at_ = 1;
};

inline bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Takes whole records out of `buffer` (bytes received so far) into `body`;
// false when none is whole yet. `bad` is set for a length out of bounds.
inline bool TakeRecord(std::string* buffer, std::string* body, bool* bad) {
  *bad = false;
  if (buffer->size() < 4) return false;
  uint32_t length;
  std::memcpy(&length, buffer->data(), 4);
  if (length == 0 || length > kMaxRecord) {
    *bad = true;
    return false;
  }
  if (buffer->size() < 4 + static_cast<size_t>(length)) return false;
  body->assign(*buffer, 4, length);
  buffer->erase(0, 4 + static_cast<size_t>(length));
  return true;
}

}  // namespace qor::cef::plugin
