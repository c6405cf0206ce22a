// Folder and path helpers of the SDK interface. Paths take "/" and "\" as
// separators. Stateless apart from the test override of the exe folder.
#pragma once

#include <string>

namespace quvsdk {

// Creates every missing folder of path. A last component with a "." in it
// is a file name and is not created. False for an empty path or when a
// folder cannot be created.
bool CreateDirectories(const std::string& path);

// Full path of the running executable; without the extension it is cut
// before its last ".".
std::string GetExePath(bool withExtension);
// The running executable's folder with its trailing separator.
std::string GetExeDir();
// exe folder + sub-folder, ending in a separator, created when missing; the
// exe folder when it cannot be created.
std::string GetExeSubDir(const std::string& subFolder);

// False for an empty or missing path. With wantFolder: true for a folder;
// without: true for anything that is not a folder.
bool PathExists(const std::string& path, bool wantFolder);
// The part after the last "\" (else the last "/"); the whole path when
// neither occurs.
std::string GetFileName(const std::string& path);

// Test seam: the folder GetExeDir answers (empty: the real one).
void SetExeDirForTest(const std::string& folder);

}  // namespace quvsdk
