#pragma once
// Screenshots of the window the user is looking at: the top-level window of
// the X display under the pointer, cut out of a copy of the screen and saved
// as a JPEG file in the folder "Screenshots" on the user's desktop, under a
// name the page chose, never overwriting an earlier file.
//
// Nothing is kept between calls and nothing is logged: the codes are the
// only reports. Every function may run on any thread; two requests at once
// share only the file system, so two requests under one name at the same
// moment may choose the same free file name.

#include <functional>
#include <string>

#include "gdi/capture.h"

namespace screen_capture {

enum ErrorCode {
  kSuccess = 1000,          // the file exists at the chosen path
  kNoDesktop = 1001,        // the user's desktop folder could not be determined
  kNoWindow = 1002,         // no window under the pointer
  kNotSaved = 1003,         // no file after saving (or a name that is not a file name)
  kNoFolder = 1004,         // the screenshot folder could not be created
};

// An image encoder's class id: the image writer it stands for.
using EncoderClsid = qor::gdi::ImageFormat;

// The body of a screenshot's worker thread: ScreenShot, then the callback
// (when set) with its code, on the calling thread.
void ScreenShotTask(const std::string& name, const std::function<void(ErrorCode)>& callback);
// A name holding a path separator ("/" or "\") gives kNotSaved before
// anything is made or captured: the name must stay inside "Screenshots".
ErrorCode ScreenShot(const std::string& name);
// On kSuccess *path names a file that did not exist: <desktop>/Screenshots/
// shot_<name>.jpg, else shot_<name>(1).jpg, (2) and so on. The folder is made
// with its missing parents.
ErrorCode MakeScreenShotPath(std::string* path, const std::string& name);
// Saves the window under the pointer (its outer rectangle less one pixel at
// the top and left and four at the right and bottom) at JPEG quality 100.
ErrorCode CaptureWindowUnderCursor(const std::string& path);
// The encoder's index for a MIME type (exact, case-sensitive), with its class
// id in *clsid; -1 when there is none.
int GetEncoderClsid(const wchar_t* format, EncoderClsid* clsid);
// The desktop folder: XDG_DESKTOP_DIR of the user's "user-dirs.dirs", else
// "Desktop" in the home folder; false without a home folder.
bool GetDesktopDirectory(std::string* out);

}  // namespace screen_capture
