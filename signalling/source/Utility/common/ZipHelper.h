// Adding files and folders to a zip archive that minizip has open for
// writing. Entry names use "/" between folders.
#pragma once

#include <minizip/zip.h>

#include <string>

// Without a file path the entry is an empty folder entry ("name/").
// Returns false when the entry could not be written.
bool AddFileToZip(zipFile archive, const std::string& name_in_zip, const char* file_path);
// Adds every file below `folder` except `excluded` (the archive itself),
// under `prefix` + "/" + relative path. True when at least one file was added.
bool AddFolderToZip(zipFile archive, const std::string& folder, const std::string& prefix,
                    const std::string& excluded);
