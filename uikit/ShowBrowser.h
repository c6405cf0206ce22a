#pragma once
// The single place where the kit starts the browser framework, in every
// process: picks the application by process type, lets a sub-process run to
// its end, and in the browser process runs the browser until its last
// window closes and then ends the process.

#include <ctime>
#include <string>

#include "cef/cefclient/browser/root_window.h"

namespace client {

// Exit code when the browser framework cannot be initialised.
inline constexpr int kBrowserInitFailedExitCode = 3;
// How long TerminateProcessById waits for the process to go.
inline constexpr unsigned kTerminateWaitMs = 1000;
// The first window's size when the window table has no entry for its URL.
inline constexpr int kDefaultWindowWidth = 1112;
inline constexpr int kDefaultWindowHeight = 720;
// The system's default-position value for x and y.
inline constexpr int kDefaultWindowPosition = static_cast<int>(0x80000000u);

// 0 for a second entry while the browser runs; a sub-process's exit code;
// in the browser process it does not return.
int ShowBrowser(const std::string& start_page);
// Whether ShowBrowser is running in this process.
bool IsBrowserRunning();

// Flags and bounds of the first window, from the configuration and the
// screen's scale (read once per process).
void ApplyWindowConfig(RootWindowConfig& config, bool hide_controls);
void ApplyWindowConfig(RootWindowConfig& config, bool hide_controls, double scale);

// Sends "onNetStateChangeNtf" with the state JSON to the renderer of every
// root window that has a browser.
void OnNetStateChange(const std::string& state_json, int code);

// Terminates the process with exit code 0 and waits for it a little; for
// the calling process itself this does not return.
void TerminateProcessById(unsigned process_id);

// The browser log file's name for a moment: data folder + "console_" +
// "%d%d%d-%02d%02d%02d" (local time) + ".log".
std::string BrowserLogFileName(const std::string& data_folder, std::time_t moment);

}  // namespace client
