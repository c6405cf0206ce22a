#include "win32/app_model.h"

#include <mutex>

#include "win32/shell.h"

namespace qor::win32 {
namespace {
std::mutex g_lock;
std::wstring& AppId() {
  static std::wstring* app_id = new std::wstring;
  return *app_id;
}
}  // namespace

std::wstring CurrentProcessExplicitAppUserModelID() {
  std::lock_guard<std::mutex> guard(g_lock);
  return AppId();
}
}  // namespace qor::win32

long SetCurrentProcessExplicitAppUserModelID(const wchar_t* app_id) {
  if (!app_id || !*app_id) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(qor::win32::g_lock);
  qor::win32::AppId() = app_id;
  return S_OK;
}
