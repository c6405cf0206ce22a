#pragma once
// Process-wide values that initialisation fixes for the rest of the kit:
// folders (UTF-8, each ending with "/"), the launcher's callbacks and the
// kit's version. Written by the entry calls before the kit's threads start.

#include <string>

struct qor_callbacks;

namespace client {

// Fixes the folders: module folder from the executable, data, record and
// course folders by the UI test mode; creates the data and record folders.
void InitKitFolders();

std::string GetModuleFolder();
std::string GetDataFolder();
std::string GetRecordFolder();
std::string GetCourseFolder();
// The kit's own file, whose version block gives the kit's version.
std::string GetKitFile();

// Copies slots 0 to 3 of the table; null clears nothing.
void SetLauncherCallbacks(const qor_callbacks* callbacks);
// Calls onEnterClassRoom / onClassRoomWillClosed when the launcher set them.
void NotifyEnterClassRoom(int code);
void NotifyClassRoomWillClosed();

// Four decimal numbers joined by "."; "0.0.0.0" when the kit file has no
// readable version. Computed once per process.
std::string GetUiKitVersion();
// The version text of a file, or "0.0.0.0".
std::string ReadFileVersion(const std::string& file);

}  // namespace client
