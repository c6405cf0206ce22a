/*
 * Wraps std::filesystem for callers that hold paths as wide texts. A path goes through Native on
 * its way in, and listed entries come back through Wide, so both directions rest on the UTF-8
 * converters here. The std::filesystem operations are given an error_code, which the functions
 * turn into their plain results. Copying builds on the recursive listing, and moving on copying
 * and removing.
 */
#include "native/storage/FileSystem.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace vantor {
namespace filesystem {
namespace fs = std::filesystem;

namespace {

// Wide texts hold code points; the file system takes UTF-8 bytes.
fs::path Native(const std::wstring& path) {
  // Replacing single bytes after the conversion is sound: in UTF-8 the byte of "\" never occurs
  // inside a longer sequence.
  std::string text = ToUtf8(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return fs::path(text);
}

std::wstring Wide(const fs::path& path) { return FromUtf8(path.string()); }

void LogError(const char* what, const std::error_code& ec) {
  LOG4CPLUS_ERROR(log4cplus::Logger::getRoot(), what << ec.message());
}

}  // namespace

// The lead byte gives the sequence length n and the top bits of the code point; each following
// byte adds six more. E4 B8 AD: 0x4, then 0x138, then 0x4E2D. Bytes that form no sequence become
// U+FFFD, so bad input never fails the call.
std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The text ends before the sequence can. One U+FFFD stands for everything left, and the loop
    // below never reads past the end.
    if (i + n > text.size()) {
      out.push_back(0xFFFD);
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: C3
      // 41 gives U+FFFD and "A".
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += n;
  }
  return out;
}

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t cp = static_cast<uint32_t>(wc);
    // Surrogates and values above 0x10FFFF have no UTF-8 form; they are written as U+FFFD, the
    // bytes EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool create_directory(const std::wstring& path) {
  // Both separators are made one first, so that the search for the last component sees either.
  // "a\b\c.txt" gives the folder "a/b", "a//b" gives "a", and "/x" gives "/".
  std::wstring text = path;
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
  }
  const size_t last = text.find_last_of(L'/');
  if (last == std::wstring::npos) return true;
  size_t end = last;
  while (end > 0 && text[end - 1] == L'/') --end;
  // Never cut into the root.
  const std::wstring folder = end == 0 ? std::wstring(L"/") : text.substr(0, end);
  std::error_code ec;
  const fs::path native = Native(folder);
  if (fs::exists(native, ec)) return false;
  fs::create_directories(native, ec);
  // The error code decides, not the return value of create_directories, which is also false when
  // someone else made the folder since the check above.
  if (ec) {
    LogError("create_directory ", ec);
    return false;
  }
  return true;
}

// False also when nothing exists at the path. A folder whose removal fails midway may already have
// lost part of its content.
bool remove_path(const std::wstring& path) {
  const fs::path native = Native(path);
  std::error_code ec;
  if (fs::is_regular_file(native, ec)) return fs::remove(native, ec);
  if (fs::is_directory(native, ec)) {
    fs::remove_all(native, ec);
    return !ec;
  }
  return false;
}

// Entries carry the folder's own path in front and come in no particular order. An error during
// the walk ends it, and what was gathered so far is returned; a missing folder gives an empty
// list.
std::vector<std::wstring> list_entries(const std::wstring& folder, bool recursive) {
  std::vector<std::wstring> out;
  const fs::path native = Native(folder);
  std::error_code ec;
  if (!fs::is_directory(native, ec)) return out;
  if (recursive) {
    fs::recursive_directory_iterator it(native, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) out.push_back(Wide(it->path()));
  } else {
    fs::directory_iterator it(native, ec), end;
    for (; !ec && it != end; it.increment(ec)) out.push_back(Wide(it->path()));
  }
  return out;
}

void for_each_entry(const std::wstring& folder, bool recursive, const std::function<void(const std::wstring&)>& fn) {
  if (!fn) return;
  // The list is complete before the first call, so fn may create or remove entries without
  // disturbing a running iterator.
  for (const std::wstring& entry : list_entries(folder, recursive)) fn(entry);
}

bool copy_path(const std::wstring& source, const std::wstring& destination) {
  const fs::path from = Native(source);
  const fs::path to = Native(destination);
  std::error_code ec;
  if (fs::is_regular_file(from, ec)) {
    // With copy_options::none an existing target is an error, so the result is false and the
    // target stays as it was.
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
  }
  if (!fs::is_directory(from, ec)) return false;
  if (!fs::is_directory(to, ec)) {
    fs::create_directories(to, ec);
    if (ec) return false;
  }
  // Listed in full before the first file is copied, with each folder ahead of its content, so a
  // target folder is there before its files. The path comes from the converted form, so each entry
  // starts with the prefix cut off below.
  const std::vector<std::wstring> entries = list_entries(Wide(from), true);
  if (entries.empty()) return false;
  const std::string prefix = from.string();
  for (const std::wstring& entry : entries) {
    const fs::path item = Native(entry);
    // From "./resource", the entry "./resource/eval/x" leaves "/eval/x" and then "eval/x". The
    // leading "/" has to go: joined to an absolute path, the destination would be dropped and the
    // target would be "/eval/x".
    std::string relative = item.string().substr(prefix.size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    const fs::path target = to / relative;
    // Each entry has its own error code, so one that cannot be copied, such as a file already
    // present, does not stop the rest. True therefore means that the source had entries, not that
    // each was copied.
    std::error_code step;
    if (fs::is_directory(item, step)) {
      if (!fs::exists(target, step)) fs::create_directories(target, step);
    } else if (fs::is_regular_file(item, step)) {
      fs::copy_file(item, target, fs::copy_options::none, step);
    }
  }
  return true;
}

bool move_path(const std::wstring& source, const std::wstring& destination) {
  if (copy_path(source, destination)) return remove_path(source);
  remove_path(destination);
  return false;
}

// An existing file at the new name is replaced. There is no fallback to copying, so a rename
// across file systems ends in false.
bool rename(const std::wstring& from, const std::wstring& to) {
  std::error_code ec;
  fs::rename(Native(from), Native(to), ec);
  if (ec) {
    LogError("rename ", ec);
    return false;
  }
  return true;
}

// A path that cannot be examined, for instance for lack of permission, counts as absent.
bool exists(const std::wstring& path) {
  std::error_code ec;
  return fs::exists(Native(path), ec) && !ec;
}

bool is_file(const std::wstring& path) {
  std::error_code ec;
  return fs::is_regular_file(Native(path), ec) && !ec;
}

bool is_directory(const std::wstring& path) {
  std::error_code ec;
  return fs::is_directory(Native(path), ec) && !ec;
}

uint64_t path_size(const std::wstring& path) {
  const fs::path native = Native(path);
  std::error_code ec;
  if (fs::is_regular_file(native, ec)) {
    const uintmax_t size = fs::file_size(native, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
  }
  if (!fs::is_directory(native, ec)) return 0;
  uint64_t total = 0;
  fs::recursive_directory_iterator it(native, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Kept apart from the iterator's code: a file that vanishes during the walk only leaves out
    // its own size. Its size is added only without an error, because file_size then returns the
    // largest value and would wrap the total.
    std::error_code one;
    if (!it->is_regular_file(one)) continue;
    const uintmax_t size = it->file_size(one);
    if (!one) total += size;
  }
  return total;
}

// The file clock may count from another epoch, so the file's age is carried over to the system
// clock: a file written 10 s ago gives the present time less 10 s, in seconds since 1970. 0 on
// failure.
int64_t last_write_time(const std::wstring& path) {
  std::error_code ec;
  const auto when = fs::last_write_time(Native(path), ec);
  if (ec) return 0;
  // Seconds of the system clock, which file times on this platform follow.
  const auto system = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          when - fs::file_time_type::clock::now());
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

uint64_t available_space(const std::wstring& path) {
  std::error_code ec;
  const fs::space_info info = fs::space(Native(path), ec);
  // The space an ordinary process may use, which can be less than what is free. A failed query, as
  // for a missing path, gives 0, just like a full disk.
  return ec ? 0 : static_cast<uint64_t>(info.available);
}

}  // namespace filesystem
}  // namespace vantor
