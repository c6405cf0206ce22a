#pragma once
// The speech-evaluation wrapper's work folder.

#include <string>

namespace vantor_ai_sound {
// Keeps the folder as the engine's work folder. When it has no "eval"
// entry, copies "./resource" (relative to the current folder) into it.
void SetWorkFolder(const std::string& folder);
// The folder last set, empty before.
std::string GetWorkFolder();
}  // namespace vantor_ai_sound
