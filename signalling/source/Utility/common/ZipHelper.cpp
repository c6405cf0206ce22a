/*
 * Writes files into an open minizip archive as compressed entries. AddFolderToZip walks a tree and
 * passes each file it can stat to AddFileToZip, which opens an entry, copies the file in chunks
 * and closes the entry again. A file that fails does not stop the walk.
 */
#include "Utility/common/ZipHelper.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

namespace {
constexpr size_t kCopyChunk = 16384;
}

bool AddFileToZip(zipFile archive, const std::string& name_in_zip, const char* file_path) {
  zip_fileinfo info = {};
  const std::string name = file_path ? name_in_zip : name_in_zip + "/";
  if (zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK) {
    return false;
  }
  bool ok = true;
  if (file_path != nullptr) {
    FILE* f = std::fopen(file_path, "rb");
    // The entry is already open, so a failure here only clears the flag and still reaches the
    // close below.
    if (f == nullptr) {
      ok = false;
    } else {
      std::vector<char> chunk(kCopyChunk);
      size_t got;
      while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        if (zipWriteInFileInZip(archive, chunk.data(), static_cast<unsigned>(got)) != ZIP_OK) {
          ok = false;
          break;
        }
      }
      std::fclose(f);
    }
  }
  // The close stands first so that it also runs after a failed copy; with `ok` in front, && would
  // skip it.
  return zipCloseFileInZip(archive) == ZIP_OK && ok;
}

bool AddFolderToZip(zipFile archive, const std::string& folder, const std::string& prefix,
                    const std::string& excluded) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool added = false;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    const std::string entry_name = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The call stands left of ||, otherwise nothing more would be added after the first success.
      added = AddFolderToZip(archive, path, entry_name, excluded) || added;
    } else if (path != excluded) {
      added = AddFileToZip(archive, entry_name, path.c_str()) || added;
    }
  }
  closedir(dir);
  return added;
}
