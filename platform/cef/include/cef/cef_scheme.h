#pragma once
// Scheme handler factories, stream readers and stream resource handlers,
// URI decoding and MIME types.

#include <cstdio>
#include <functional>
#include <string>

#include "cef/cef_browser.h"

class CEF_EXPORT CefRequest : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefRequest> Create(const CefString& url);
  CefString GetURL() const { return url_; }
  void SetURL(const CefString& url) { url_ = url; }

 private:
  CefString url_;
  IMPLEMENT_REFCOUNTING(CefRequest);
};

// Reads a file from its start.
class CEF_EXPORT CefStreamReader : public CefBaseRefCounted {
 public:
  // Null when the file cannot be opened for reading.
  static CefRefPtr<CefStreamReader> CreateForFile(const CefString& file_name);
  ~CefStreamReader() override;
  size_t Read(void* ptr, size_t size, size_t n);

 private:
  explicit CefStreamReader(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  IMPLEMENT_REFCOUNTING(CefStreamReader);
};

class CEF_EXPORT CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetMimeType() = 0;
  virtual int GetStatus() = 0;
  // The whole body, read on demand.
  virtual std::string ReadAll() = 0;
};

class CEF_EXPORT CefStreamResourceHandler : public CefResourceHandler {
 public:
  CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream)
      : mime_type_(mime_type), stream_(std::move(stream)) {}
  CefString GetMimeType() override { return mime_type_; }
  int GetStatus() override { return 200; }
  std::string ReadAll() override;

 private:
  CefString mime_type_;
  CefRefPtr<CefStreamReader> stream_;
  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};

class CEF_EXPORT CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
 public:
  // On the IO thread, for each request of the scheme; null: no handler.
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               const CefString& scheme_name, CefRefPtr<CefRequest> request) = 0;
};

CEF_EXPORT bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                                CefRefPtr<CefSchemeHandlerFactory> factory);
CEF_EXPORT bool CefClearSchemeHandlerFactories();

enum cef_uri_unescape_rule_t {
  UU_NONE = 0,
  UU_NORMAL = 1 << 0,
  UU_SPACES = 1 << 1,
  UU_PATH_SEPARATORS = 1 << 2,
  UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS = 1 << 3,
  UU_REPLACE_PLUS_WITH_SPACE = 1 << 4,
};

// Decodes percent escapes: with UU_SPACES alone "%20" becomes a space and
// escapes of other printable ASCII characters that are not URL-special
// are decoded too; separators and URL-special characters stay escaped.
CEF_EXPORT CefString CefURIDecode(const CefString& text, bool convert_to_utf8, cef_uri_unescape_rule_t rule);
// The MIME type of an extension (without the dot) from the system's
// media-types table; empty when unknown.
CEF_EXPORT CefString CefGetMimeType(const CefString& extension);

namespace qor::cef {
// Asks the factory registered for the URL's scheme on the IO thread, as a
// request would, and waits for its answer; null when none handles it.
CEF_EXPORT CefRefPtr<CefResourceHandler> ResolveSchemeRequest(const CefString& url);
}  // namespace qor::cef
