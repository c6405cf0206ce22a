#include "native/devices/ScreenCapture.h"

#include <X11/Xlib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "native/storage/FileSystem.h"

namespace screen_capture {
namespace {

constexpr char kFolder[] = "Screenshots";
constexpr char kPrefix[] = "shot_";
constexpr int kQuality = 100;
// The window rectangle less this at the top and left, and less the rest of
// kTrim at the right and bottom.
constexpr int kInset = 1;
constexpr int kTrim = 5;
// Windows nest far less deep than this; the walk down stops here whatever
// the server reports.
constexpr int kMaxWindowDepth = 64;

struct Encoder {
  const wchar_t* mime;
  EncoderClsid clsid;
};
// In the order the system lists its encoders.
constexpr Encoder kEncoders[] = {
    {L"image/bmp", qor::gdi::ImageFormat::kBmp},
    {L"image/jpeg", qor::gdi::ImageFormat::kJpeg},
    {L"image/png", qor::gdi::ImageFormat::kPng},
};

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

bool Exists(const std::string& path) {
  return vantor::filesystem::exists(vantor::filesystem::FromUtf8(path));
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return std::string();
}

// XDG_DESKTOP_DIR="$HOME/..." or an absolute path; anything else is ignored.
std::string UserDirsDesktop(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file = config && *config == '/' ? std::string(config) : home.empty() ? std::string() : home + "/.config";
  if (file.empty()) return std::string();
  std::ifstream in(file + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) continue;
    const std::string value = line.substr(key.size(), end - key.size());
    if (value.compare(0, 6, "$HOME/") == 0) return home.empty() ? std::string() : home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return std::string();
}

}  // namespace

void ScreenShotTask(const std::string& name, const std::function<void(ErrorCode)>& callback) {
  const ErrorCode code = ScreenShot(name);
  if (callback) callback(code);
}

ErrorCode ScreenShot(const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos) return kNotSaved;
  std::string path;
  const ErrorCode made = MakeScreenShotPath(&path, name);
  if (made != kSuccess) return made;
  // GDI+ has nothing to start here: the writers need no session.
  return CaptureWindowUnderCursor(path);
}

ErrorCode MakeScreenShotPath(std::string* path, const std::string& name) {
  std::string folder;
  if (!GetDesktopDirectory(&folder)) return kNoDesktop;
  folder += "/";
  folder += kFolder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return kNoFolder;
  const std::string base = folder + "/" + kPrefix + name;
  std::string extension = ".jpg";
  for (int counter = 0; Exists(base + extension);) extension = "(" + std::to_string(++counter) + ").jpg";
  *path = base + extension;
  return kSuccess;
}

ErrorCode CaptureWindowUnderCursor(const std::string& path) {
  int left = 0, top = 0, width = 0, height = 0;
  {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return kNoWindow;
    const Window root = DefaultRootWindow(display.get());
    Window root_seen = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display.get(), root, &root_seen, &child, &root_x, &root_y, &x, &y, &mask) || child == 0)
      return kNoWindow;
    // The system reports the deepest window at the point, not its top-level
    // ancestor: a browser view, a plug-in's window.
    Window window = child;
    for (int depth = 0; depth < kMaxWindowDepth; ++depth) {
      child = 0;
      if (!XQueryPointer(display.get(), window, &root_seen, &child, &root_x, &root_y, &x, &y, &mask) || child == 0)
        break;
      window = child;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), window, &attributes)) return kNoWindow;
    // The outer rectangle, border included, in screen coordinates.
    Window unused = 0;
    int inside_x = 0, inside_y = 0;
    if (!XTranslateCoordinates(display.get(), window, root, 0, 0, &inside_x, &inside_y, &unused)) return kNoWindow;
    left = inside_x - attributes.border_width;
    top = inside_y - attributes.border_width;
    width = attributes.width + 2 * attributes.border_width;
    height = attributes.height + 2 * attributes.border_width;
  }
  EncoderClsid clsid{};
  if (GetEncoderClsid(L"image/jpeg", &clsid) < 0) return kNotSaved;
  // What lies off the screen comes out black, as a copy of the screen gives it.
  qor::gdi::ScreenImage image;
  std::string error;
  if (!qor::gdi::CaptureScreen(left + kInset, top + kInset, width - kTrim, height - kTrim, &image, &error))
    return kNotSaved;
  qor::gdi::SaveImage(image, path, clsid, &error, kQuality);
  return Exists(path) ? kSuccess : kNotSaved;
}

int GetEncoderClsid(const wchar_t* format, EncoderClsid* clsid) {
  if (!format || !clsid) return -1;
  for (size_t i = 0; i < sizeof kEncoders / sizeof kEncoders[0]; ++i) {
    if (std::wcscmp(kEncoders[i].mime, format) == 0) {
      *clsid = kEncoders[i].clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool GetDesktopDirectory(std::string* out) {
  if (!out) return false;
  const std::string home = HomeFolder();
  std::string desktop = UserDirsDesktop(home);
  if (desktop.empty()) {
    if (home.empty()) return false;
    desktop = home + "/Desktop";
  }
  *out = desktop;
  return true;
}

}  // namespace screen_capture
