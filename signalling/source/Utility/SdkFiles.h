// Folder and path helpers of the SDK interface. Paths take "/" and "\" as
// separators. Stateless apart from the test override of the exe folder.
#pragma once

#include <string>

namespace quvsdk {

// Creates every missing folder of path. A last component with a "." in it
// is a file name and is not created. False for an empty path or when a
// folder cannot be created.
bool CreateDirectories(const std::string& path);

// The running executable's folder with its trailing separator.
std::string GetExeDir();

// Test seam: the folder GetExeDir answers (empty: the real one).
void SetExeDirForTest(const std::string& folder);

}  // namespace quvsdk
