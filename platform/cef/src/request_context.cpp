#include "cef/cef_request_context.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "cef/cef_task.h"

namespace {

class CookieManagerImpl : public CefCookieManager {
 public:
  explicit CookieManagerImpl(bool blocking) : blocking_(blocking) {}
  bool IsBlocking() override { return blocking_; }

 private:
  const bool blocking_;
  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

class ExtensionImpl : public CefExtension {
 public:
  ExtensionImpl(CefString id, CefString path, std::map<CefString, CefString> manifest, CefRequestContext* loader)
      : id_(std::move(id)), path_(std::move(path)), manifest_(std::move(manifest)), loader_(loader) {}
  CefString GetIdentifier() override { return id_; }
  CefString GetPath() override { return path_; }
  std::map<CefString, CefString> GetManifest() override { return manifest_; }
  CefRefPtr<CefRequestContext> GetLoaderContext() override { return loader_; }

 private:
  const CefString id_;
  const CefString path_;
  const std::map<CefString, CefString> manifest_;
  CefRequestContext* loader_;  // the context keeps its extensions, not the reverse
  IMPLEMENT_REFCOUNTING(ExtensionImpl);
};

// Reads the string members of a JSON object into flat "a.b" keys; enough
// for the manifest members the framework's users read.
class FlatJson {
 public:
  explicit FlatJson(const std::string& text) : text_(text) {}
  bool Parse(std::map<CefString, CefString>& out) {
    Skip();
    return Object("", out);
  }

 private:
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool String(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\' && pos_ + 1 < text_.size()) c = text_[++pos_];
      out += c;
    }
    return false;
  }
  bool Value(const std::string& key, std::map<CefString, CefString>& out) {
    Skip();
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == '"') {
      std::string value;
      if (!String(value)) return false;
      out[key] = value;
      return true;
    }
    if (text_[pos_] == '{') return Object(key + ".", out);
    int depth = 0;
    for (; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') {
        if (depth == 0) return true;
        --depth;
      }
      if (c == ',' && depth == 0) return true;
    }
    return false;
  }
  bool Object(const std::string& prefix, std::map<CefString, CefString>& out) {
    if (pos_ >= text_.size() || text_[pos_] != '{') return false;
    ++pos_;
    for (;;) {
      Skip();
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      std::string key;
      if (!String(key)) return false;
      Skip();
      if (pos_ >= text_.size() || text_[pos_] != ':') return false;
      ++pos_;
      if (!Value(prefix + key, out)) return false;
      Skip();
      if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    }
  }
  const std::string& text_;
  std::size_t pos_ = 0;
};

std::mutex g_global_lock;

}  // namespace

CefRefPtr<CefCookieManager> CefCookieManager::GetBlockingManager() { return new CookieManagerImpl(true); }

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  std::lock_guard<std::mutex> guard(g_global_lock);
  static CefRequestContext* global = [] {
    auto* context = new CefRequestContext;
    context->global_ = true;
    context->AddRef();  // lives for the process
    return context;
  }();
  return global;
}

namespace {
void Announce(CefRefPtr<CefRequestContext> context) {
  CefRefPtr<CefRequestContextHandler> handler = context->GetHandler();
  if (!handler) return;
  auto run = [context, handler] { handler->OnRequestContextInitialized(context); };
  if (!CefPostTask(TID_UI, qor::cef::MakeTask(run))) run();
}
}  // namespace

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(const CefRequestContextSettings& settings,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  CefRefPtr<CefRequestContext> context(new CefRequestContext);
  context->cache_path_ = settings.cache_path;
  context->handler_ = std::move(handler);
  Announce(context);
  return context;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(CefRefPtr<CefRequestContext> other,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  CefRefPtr<CefRequestContext> context(new CefRequestContext);
  if (other) context->cache_path_ = other->cache_path_;
  context->handler_ = std::move(handler);
  Announce(context);
  return context;
}

void CefRequestContext::LoadExtension(const CefString& root_directory, CefRefPtr<CefExtensionHandler> handler) {
  CefRefPtr<CefRequestContext> self(this);
  auto load = [self, root_directory, handler] {
    std::ifstream in(root_directory + "/manifest.json");
    std::stringstream text;
    text << in.rdbuf();
    std::map<CefString, CefString> manifest;
    if (!in || !FlatJson(text.str()).Parse(manifest)) {
      if (handler) handler->OnExtensionLoadFailed(-1);
      return;
    }
    // The identifier is derived from the folder, as unpacked extensions are.
    std::size_t hash = std::hash<std::string>()(root_directory);
    std::string id;
    for (int i = 0; i < 32; ++i) {
      id += static_cast<char>('a' + (hash & 0x0F));
      hash = (hash >> 4) | (hash << 60);
    }
    CefRefPtr<CefExtension> extension(new ExtensionImpl(id, root_directory, manifest, self.get()));
    self->extensions_.push_back(extension);
    if (handler) handler->OnExtensionLoaded(extension);
  };
  if (!CefPostTask(TID_UI, qor::cef::MakeTask(load))) load();
}

std::vector<CefRefPtr<CefExtension>> CefRequestContext::GetExtensions() const { return extensions_; }
