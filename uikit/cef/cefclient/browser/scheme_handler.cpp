#include "cef/cefclient/browser/scheme_handler.h"

#include <filesystem>

#include "KitFolders.h"
#include "cef/cefclient/browser/file_dialogs.h"

namespace client {
namespace {

constexpr char kScheme[] = "qorfile";
constexpr char kPrefix[] = "qorfile://";
constexpr char kDefaultMimeType[] = "document";

std::string Resolve(const std::string& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::string() : resolved.string();
}

}  // namespace

LocalFileRegistry& LocalFileRegistry::Get() {
  static LocalFileRegistry* registry = new LocalFileRegistry;
  return *registry;
}

void LocalFileRegistry::AddRoot(const std::string& folder) {
  std::string root = Resolve(folder);
  if (root.empty()) return;
  if (root.back() != '/') root += '/';
  std::lock_guard<std::mutex> guard(lock_);
  roots_.push_back(root);
}

void LocalFileRegistry::AddFile(const std::string& path) {
  const std::string file = Resolve(path);
  if (file.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  files_.push_back(file);
}

bool LocalFileRegistry::Allows(const std::string& path) const {
  const std::string file = Resolve(path);
  if (file.empty()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  for (const std::string& root : roots_) {
    if (file.compare(0, root.size(), root) == 0) return true;
  }
  for (const std::string& known : files_) {
    if (file == known) return true;
  }
  return false;
}

void LocalFileRegistry::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  roots_.clear();
  files_.clear();
}

std::string MimeTypeForPath(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return kDefaultMimeType;
  const std::string type = CefGetMimeType(path.substr(dot + 1));
  return type.empty() ? kDefaultMimeType : type;
}

void RegisterSchemeHandlers() {
  LocalFileRegistry& registry = LocalFileRegistry::Get();
  for (const std::string& folder : {GetModuleFolder(), GetDataFolder(), GetCourseFolder()}) {
    if (!folder.empty()) registry.AddRoot(folder);
  }
  SetChosenFileHook([](const std::string& path) { LocalFileRegistry::Get().AddFile(path); });
  CefRegisterSchemeHandlerFactory(kScheme, "", new QorSchemeHandlerFactory());
}

}  // namespace client

CefRefPtr<CefResourceHandler> QorSchemeHandlerFactory::Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                              const CefString&, CefRefPtr<CefRequest> request) {
  const std::string url = request ? request->GetURL() : std::string();
  const std::size_t at = url.find(client::kPrefix);
  if (at == std::string::npos) return nullptr;
  const std::string raw_path = url.substr(at + sizeof(client::kPrefix) - 1);
  const std::string path = CefURIDecode(raw_path, true, UU_SPACES);
  if (!client::LocalFileRegistry::Get().Allows(path)) return nullptr;
  CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForFile(path);
  if (!reader) return nullptr;
  return new CefStreamResourceHandler(client::MimeTypeForPath(raw_path), reader);
}
