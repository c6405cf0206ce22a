#pragma once
// A client's resource manager: URLs that the kit serves itself, from memory
// or from a folder, instead of the network.
//
// WebKit has no per-request handler in the browser process. The layer's web
// extension sends every request for a URL that some manager serves to the
// layer's own scheme instead; its handler in the browser process asks the
// requesting browser's client (OnBeforeResourceLoad, then GetResourceHandler
// of a request handler that is a CefResourceHandlerProvider),
// and so its resource manager, for the answer. The URLs served are
// published to the web processes when providers come and go.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cef/cef_scheme.h"

class CEF_EXPORT CefResourceManager : public CefBaseRefCounted {
 public:
  CefResourceManager() = default;
  ~CefResourceManager() override;

  // Serves `url` (its query and fragment aside) with `content`.
  void AddContentProvider(const std::string& url, const std::string& content, const std::string& mime_type,
                          int order, const std::string& identifier);
  // Serves the URLs under `url_path` from the files under `directory_path`;
  // a path that leaves the folder is not served.
  void AddDirectoryProvider(const std::string& url_path, const std::string& directory_path, int order,
                            const std::string& identifier);
  void RemoveProviders(const std::string& identifier);
  void RemoveAllProviders();

  // Any thread. RV_CONTINUE_ASYNC when a provider serves the request (its
  // handler then comes from GetResourceHandler), RV_CONTINUE otherwise.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request);
  // The handler of the first provider, by order, that serves the request.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

 private:
  struct Provider {
    std::string url;  // a whole URL, or the start of the URLs of a folder
    bool folder = false;
    std::string content;  // or the folder's path
    std::string mime_type;
    int order = 0;
    std::string identifier;
  };
  const Provider* Find(const std::string& url) const;
  void Publish();

  mutable std::mutex lock_;
  std::vector<Provider> providers_;
  // What Publish last published for this manager.
  std::vector<std::string> published_;
  IMPLEMENT_REFCOUNTING(CefResourceManager);
};

// What a client's request handler adds when its client has a resource
// manager: the handler of a request the manager serves, on the IO thread.
class CEF_EXPORT CefResourceHandlerProvider {
 public:
  virtual ~CefResourceHandlerProvider() = default;
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                           CefRefPtr<CefRequest> request) = 0;
};

namespace qor::cef {
// The URLs (whole, or starts of) that any resource manager of the process
// serves now.
CEF_EXPORT std::vector<std::string> ManagedUrls();
// Called with the new list whenever it changes; the engine passes it on to
// the web processes.
CEF_EXPORT void SetManagedUrlsHook(std::function<void(const std::vector<std::string>&)> hook);
// The scheme that carries requests to the resource managers: the request's
// own URL escaped after "qorres:".
inline constexpr char kManagedScheme[] = "qorres";
}  // namespace qor::cef
