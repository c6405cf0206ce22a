#pragma once
// Request contexts (cache and cookie storage of browsers), their handlers,
// cookie managers and extensions.

#include <map>
#include <vector>

#include "cef/cef_browser.h"

class CefExtension;
class CefExtensionHandler;
class CefRequestContextHandler;

struct CefRequestContextSettings {
  CefString cache_path;
  bool persist_session_cookies = false;
};

enum cef_plugin_policy_t {
  PLUGIN_POLICY_ALLOW,
  PLUGIN_POLICY_DETECT_IMPORTANT,
  PLUGIN_POLICY_BLOCK,
  PLUGIN_POLICY_DISABLE,
};

class CEF_EXPORT CefWebPluginInfo : public CefBaseRefCounted {
 public:
  CefString name;
  CefString path;

 private:
  IMPLEMENT_REFCOUNTING(CefWebPluginInfo);
};

class CEF_EXPORT CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // A manager that neither stores nor sends cookies.
  static CefRefPtr<CefCookieManager> GetBlockingManager();
  virtual bool IsBlocking() = 0;
};

class CEF_EXPORT CefExtension : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetIdentifier() = 0;
  virtual CefString GetPath() = 0;
  // The manifest's members as flat "a.b" keys with text values.
  virtual std::map<CefString, CefString> GetManifest() = 0;
  virtual CefRefPtr<CefRequestContext> GetLoaderContext() = 0;
};

class CEF_EXPORT CefExtensionHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnExtensionLoadFailed(int /*result*/) {}
  virtual void OnExtensionLoaded(CefRefPtr<CefExtension> /*extension*/) {}
  virtual CefRefPtr<CefBrowser> GetActiveBrowser(CefRefPtr<CefExtension> /*extension*/,
                                                 CefRefPtr<CefBrowser> /*browser*/, bool /*include_incognito*/) {
    return nullptr;
  }
};

class CEF_EXPORT CefRequestContextHandler : public virtual CefBaseRefCounted {
 public:
  // On the UI thread, after the context was made.
  virtual void OnRequestContextInitialized(CefRefPtr<CefRequestContext> /*context*/) {}
  virtual CefRefPtr<CefCookieManager> GetCookieManager() { return nullptr; }
  virtual bool OnBeforePluginLoad(const CefString& /*mime_type*/, const CefString& /*plugin_url*/,
                                  bool /*is_main_frame*/, const CefString& /*top_origin_url*/,
                                  CefRefPtr<CefWebPluginInfo> /*plugin_info*/, cef_plugin_policy_t* /*policy*/) {
    return false;
  }
};

class CEF_EXPORT CefRequestContext : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefRequestContext> GetGlobalContext();
  static CefRefPtr<CefRequestContext> CreateContext(const CefRequestContextSettings& settings,
                                                    CefRefPtr<CefRequestContextHandler> handler);
  // Shares the other context's storage.
  static CefRefPtr<CefRequestContext> CreateContext(CefRefPtr<CefRequestContext> other,
                                                    CefRefPtr<CefRequestContextHandler> handler);

  bool IsGlobal() const { return global_; }
  CefString GetCachePath() const { return cache_path_; }
  CefRefPtr<CefRequestContextHandler> GetHandler() const { return handler_; }
  // Loads the extension folder (its "manifest.json") asynchronously on the
  // UI thread and reports to the handler.
  void LoadExtension(const CefString& root_directory, CefRefPtr<CefExtensionHandler> handler);
  std::vector<CefRefPtr<CefExtension>> GetExtensions() const;

 private:
  CefRequestContext() = default;

  bool global_ = false;
  CefString cache_path_;
  CefRefPtr<CefRequestContextHandler> handler_;
  mutable std::vector<CefRefPtr<CefExtension>> extensions_;
  IMPLEMENT_REFCOUNTING(CefRequestContext);
};
