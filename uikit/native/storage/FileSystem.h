#pragma once
// The kit's file and folder operations. Paths are wide texts in which "\"
// and "/" both separate components ("\" is written as "/" here). No
// operation throws: failures end in the result (false, 0 or an empty list);
// only create_directory and rename log theirs, at ERROR on the root logger
// with the system's text. Stateless; any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantor {
namespace filesystem {

// Creates, with its missing parents, the folder that will hold `path` (the
// path without its last component; a path ending in a separator names the
// folder itself). False when that folder already exists or cannot be made;
// true when a path has no separator (nothing to make).
bool create_directory(const std::wstring& path);
// A file, or a folder with everything below it.
bool remove_path(const std::wstring& path);
// Never overwrites a file; copying a folder merges into the destination.
bool copy_path(const std::wstring& source, const std::wstring& destination);
bool move_path(const std::wstring& source, const std::wstring& destination);
bool rename(const std::wstring& from, const std::wstring& to);
bool exists(const std::wstring& path);
bool is_file(const std::wstring& path);
bool is_directory(const std::wstring& path);
// A file's size, or the sum of the regular files in a folder's tree.
uint64_t path_size(const std::wstring& path);
int64_t last_write_time(const std::wstring& path);
std::vector<std::wstring> list_entries(const std::wstring& folder, bool recursive);
void for_each_entry(const std::wstring& folder, bool recursive, const std::function<void(const std::wstring&)>& fn);
uint64_t available_space(const std::wstring& path);

// UTF-8 to and from the wide form the operations take.
std::wstring FromUtf8(const std::string& text);
std::string ToUtf8(const std::wstring& text);

}  // namespace filesystem
}  // namespace vantor
