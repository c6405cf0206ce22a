#pragma once
// The "qorfile" scheme: local files shown by the pages. Only files the kit
// has a reason to show are served: files under its roots (module, data and
// course folders, the whiteboard's data folder) and files it handed to the
// page itself (whiteboard backgrounds, document page images, files chosen in
// the Open dialog). Anything else gets no handler, so a page cannot read
// arbitrary files. The factory runs on the framework's IO thread.

#include <mutex>
#include <string>
#include <vector>

#include "cef/cef_scheme.h"

namespace client {

// Thread-safe; paths are compared after resolving links and "..".
class LocalFileRegistry {
 public:
  static LocalFileRegistry& Get();
  // A folder whose files may be served.
  void AddRoot(const std::string& folder);
  // One file that may be served.
  void AddFile(const std::string& path);
  bool Allows(const std::string& path) const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> roots_;
  std::vector<std::string> files_;
};

// Registers the factory for "qorfile" with the kit's folders as roots, and
// lets files chosen in the Open dialog be served.
void RegisterSchemeHandlers();

// The MIME type for a path by the extension behind its last "."; "document"
// when there is none or it is unknown.
std::string MimeTypeForPath(const std::string& path);

}  // namespace client

class QorSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& scheme_name, CefRefPtr<CefRequest> request) override;

 private:
  IMPLEMENT_REFCOUNTING(QorSchemeHandlerFactory);
};
