#include "KitFolders.h"

#include <mutex>
#include <vector>

#include "AppDoc.h"
#include "QorUiKit.h"
#include "cef/cef_file_util.h"
#include "win32/shell.h"
#include "win32/version.h"

namespace client {
namespace {

constexpr char kDataFolderName[] = "VezaduvUiKit";
constexpr char kRecordFolderName[] = "record";
constexpr char kCourseFolderName[] = "course";
constexpr char kKitFileName[] = "libQorUiKit.so";

struct KitState {
  std::mutex lock;
  std::string module_folder;
  std::string data_folder;
  std::string record_folder;
  std::string course_folder;
  std::string kit_file;
  void (*on_enter)(std::int32_t) = nullptr;
  void (*on_will_close)() = nullptr;
  void (*on_did_close)() = nullptr;
  void (*on_log)(std::int32_t, const char*) = nullptr;
};

KitState& State() {
  static KitState* state = new KitState;  // read by threads until the process ends
  return *state;
}

std::string Read(std::string KitState::*member) {
  KitState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.*member;
}

std::string ExecutableFolder() {
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, length < MAX_PATH ? length : MAX_PATH);
  const std::size_t cut = text.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

}  // namespace

void InitKitFolders() {
  const std::string module_folder = ExecutableFolder();
  {
    KitState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.module_folder = module_folder;
    state.kit_file = module_folder + kKitFileName;
  }
  // The configuration is read from the module folder, so it comes second.
  AppDoc* doc = AppDoc::GetInstance();
  std::string data_folder, course_folder;
  if (doc->GetUITestMode() == "1") {
    data_folder = module_folder;
    course_folder = module_folder + kCourseFolderName;
  } else {
    char local[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local) == S_OK) {
      data_folder = std::string(local) + "/" + kDataFolderName + "/";
      SHCreateDirectoryExA(nullptr, data_folder.c_str(), nullptr);
    }
    CefString temp;
    if (CefGetTempDirectory(temp)) course_folder = temp + "/" + kCourseFolderName;
  }
  const std::string record_folder = data_folder + kRecordFolderName + "/";
  SHCreateDirectoryExA(nullptr, record_folder.c_str(), nullptr);

  KitState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.data_folder = data_folder;
  state.record_folder = record_folder;
  state.course_folder = course_folder;
}

std::string GetModuleFolder() { return Read(&KitState::module_folder); }
std::string GetDataFolder() { return Read(&KitState::data_folder); }
std::string GetRecordFolder() { return Read(&KitState::record_folder); }
std::string GetCourseFolder() { return Read(&KitState::course_folder); }
std::string GetKitFile() { return Read(&KitState::kit_file); }

void SetLauncherCallbacks(const qor_callbacks* callbacks) {
  if (!callbacks) return;
  KitState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.on_enter = callbacks->onEnterClassRoom;
  state.on_will_close = callbacks->onClassRoomWillClosed;
  state.on_did_close = callbacks->onClassRoomDidClosed;
  state.on_log = callbacks->onLog;
}

void NotifyEnterClassRoom(int code) {
  void (*slot)(std::int32_t);
  {
    KitState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    slot = state.on_enter;
  }
  if (slot) slot(code);
}

void NotifyClassRoomWillClosed() {
  void (*slot)();
  {
    KitState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    slot = state.on_will_close;
  }
  if (slot) slot();
}

std::string ReadFileVersion(const std::string& file) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  if (size == 0) return "0.0.0.0";
  std::vector<char> block(size);
  void* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoA(file.c_str(), handle, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return "0.0.0.0";
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_string(info->dwFileVersionMS >> 16) + "." + std::to_string(info->dwFileVersionMS & 0xFFFF) +
         "." + std::to_string(info->dwFileVersionLS >> 16) + "." + std::to_string(info->dwFileVersionLS & 0xFFFF);
}

std::string GetUiKitVersion() {
  static const std::string version = ReadFileVersion(GetKitFile());
  return version;
}

}  // namespace client
