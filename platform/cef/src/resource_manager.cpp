#include "cef/cef_resource_manager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// Every manager's URLs, counted, so that one manager's removal keeps the
// others' URLs.
struct Published {
  std::mutex lock;
  std::multiset<std::string> urls;
  std::function<void(const std::vector<std::string>&)> hook;
};

Published& P() {
  static auto* published = new Published;  // used until the process ends
  return *published;
}

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// A served body.
class ContentHandler : public CefResourceHandler {
 public:
  ContentHandler(std::string content, std::string mime_type)
      : content_(std::move(content)), mime_type_(std::move(mime_type)) {}
  CefString GetMimeType() override { return mime_type_; }
  int GetStatus() override { return 200; }
  std::string ReadAll() override { return content_; }

 private:
  std::string content_;
  std::string mime_type_;
  IMPLEMENT_REFCOUNTING(ContentHandler);
};

// The path below the folder, or empty when it would leave the folder.
std::string InsideFolder(const std::string& rest) {
  std::string path;
  std::stringstream parts(rest);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find('\\') != std::string::npos) return {};
    path += "/" + part;
  }
  return path;
}

}  // namespace

CefResourceManager::~CefResourceManager() { RemoveAllProviders(); }

void CefResourceManager::AddContentProvider(const std::string& url, const std::string& content,
                                            const std::string& mime_type, int order, const std::string& identifier) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    providers_.push_back({WithoutQuery(url), false, content, mime_type, order, identifier});
  }
  Publish();
}

void CefResourceManager::AddDirectoryProvider(const std::string& url_path, const std::string& directory_path,
                                              int order, const std::string& identifier) {
  std::string prefix = url_path;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  {
    std::lock_guard<std::mutex> guard(lock_);
    providers_.push_back({prefix, true, directory_path, "", order, identifier});
  }
  Publish();
}

void CefResourceManager::RemoveProviders(const std::string& identifier) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    providers_.erase(std::remove_if(providers_.begin(), providers_.end(),
                                    [&](const Provider& p) { return p.identifier == identifier; }),
                     providers_.end());
  }
  Publish();
}

void CefResourceManager::RemoveAllProviders() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    providers_.clear();
  }
  Publish();
}

const CefResourceManager::Provider* CefResourceManager::Find(const std::string& url) const {
  const std::string bare = WithoutQuery(url);
  const Provider* best = nullptr;
  for (const Provider& p : providers_) {
    const bool serves = p.folder ? bare.compare(0, p.url.size(), p.url) == 0 : bare == p.url;
    if (serves && (!best || p.order < best->order)) best = &p;
  }
  return best;
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                            CefRefPtr<CefRequest> request) {
  std::lock_guard<std::mutex> guard(lock_);
  return request && Find(request->GetURL()) ? RV_CONTINUE_ASYNC : RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                                     CefRefPtr<CefRequest> request) {
  if (!request) return nullptr;
  Provider found;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const Provider* p = Find(request->GetURL());
    if (!p) return nullptr;
    found = *p;
  }
  if (!found.folder) return new ContentHandler(found.content, found.mime_type);
  const std::string bare = WithoutQuery(request->GetURL());
  const std::string inside = InsideFolder(bare.substr(found.url.size()));
  if (inside.empty()) return nullptr;
  std::ifstream file(found.content + inside, std::ios::binary);
  if (!file) return nullptr;
  std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t dot = inside.rfind('.');
  std::string mime = dot == std::string::npos ? std::string() : CefGetMimeType(inside.substr(dot + 1));
  if (mime.empty()) mime = "application/octet-stream";
  return new ContentHandler(std::move(body), mime);
}

void CefResourceManager::Publish() {
  std::vector<std::string> mine;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Provider& p : providers_) mine.push_back(p.url);
  }
  Published& published = P();
  std::function<void(const std::vector<std::string>&)> hook;
  std::vector<std::string> all;
  {
    std::lock_guard<std::mutex> guard(published.lock);
    // This manager's entries are replaced by its current ones.
    for (const std::string& url : published_) {
      auto it = published.urls.find(url);
      if (it != published.urls.end()) published.urls.erase(it);
    }
    published_ = mine;
    for (const std::string& url : mine) published.urls.insert(url);
    std::set<std::string> distinct(published.urls.begin(), published.urls.end());
    all.assign(distinct.begin(), distinct.end());
    hook = published.hook;
  }
  if (hook) hook(all);
}

namespace qor::cef {

std::vector<std::string> ManagedUrls() {
  Published& published = P();
  std::lock_guard<std::mutex> guard(published.lock);
  std::set<std::string> distinct(published.urls.begin(), published.urls.end());
  return {distinct.begin(), distinct.end()};
}

void SetManagedUrlsHook(std::function<void(const std::vector<std::string>&)> hook) {
  Published& published = P();
  std::lock_guard<std::mutex> guard(published.lock);
  published.hook = std::move(hook);
}

}  // namespace qor::cef
