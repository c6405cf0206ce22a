#pragma once
// The process's configuration: built-in defaults, then "config.xml" from the
// module folder, plus the few values the kit sets at run time.
//
// One object per process, created by the first GetInstance (which must come
// after the module folder is fixed) and never destroyed. Settings are read
// from any thread without a lock; the run-time setters are called before
// other threads read them (entry thread, or the browser thread before the
// first window).

#include <string>
#include <utility>
#include <vector>

namespace client {

struct WindowSetting {
  int width = 0;
  int height = 0;
  std::string url;    // page path: the part of a URL that selects the entry
  std::string title;
  std::string type;   // page type, "QOR_LOGIN" and the like
};

using PluginList = std::vector<std::pair<std::string, std::string>>;  // file, MIME type

class AppDoc {
 public:
  // The process's configuration object, created with the kit's module folder.
  static AppDoc* GetInstance();

  AppDoc();
  virtual ~AppDoc();
  AppDoc(const AppDoc&) = delete;
  AppDoc& operator=(const AppDoc&) = delete;

  virtual std::string GetMainUrl() = 0;
  virtual bool ApplyRedirect(std::string& url) = 0;
  virtual std::string GetModulePath() = 0;
  virtual const PluginList& GetPlugins() = 0;
  virtual bool GetWindowSetting(const std::string& url, WindowSetting& setting) = 0;
  virtual const std::string& GetMobiUrl() = 0;
  virtual const std::string& GetUserInfoUrl() = 0;
  virtual const std::string& GetMobiAppId() = 0;
  virtual const std::string& GetMobiAppKey() = 0;
  virtual const std::string& GetTestMode() = 0;
  virtual const std::string& GetUITestMode() = 0;
  virtual const std::string& GetWithControls() = 0;
  virtual const std::string& GetAgoraSDK() = 0;
  virtual const std::string& GetAppToken() = 0;
  virtual const std::string& GetAppId() = 0;
  virtual const std::string& GetServerIp() = 0;
  virtual int GetServerPort() = 0;
  // The whiteboard rooms' shared password ("TavlaRoomPassword" of
  // "business_info", or QOR_TAVLA_ROOM_PASSWORD); empty when not set.
  virtual const std::string& GetTavlaRoomPassword() = 0;
  virtual int GetDownloadSpeedLimit() = 0;
  virtual const std::wstring& GetTitle() = 0;
  virtual float GetScale() = 0;
  virtual void SetScale(float scale) = 0;
  virtual std::string GetTransitionPage() = 0;
  virtual void SetMainUrl(const std::string& url) = 0;
  virtual int GetIsRecord() = 0;
  virtual const std::string& GetDisplayBoardUrl() = 0;
  virtual int GetIsDisplayBoard() = 0;
  virtual int GetUseH5Tavla() = 0;
  virtual void SetUseCanvas(int unused) = 0;
  virtual bool GetUseCanvas() = 0;
  virtual void SetEnterParams(const char* params) = 0;
  virtual std::string GetEnterParams() = 0;
  virtual int GetIsResize() = 0;
  virtual bool IsConfigLoaded() = 0;
  virtual bool GetCdnPushUse() = 0;
  virtual const std::string& GetCdnPushKey() = 0;
  virtual const std::string& GetCdnPushHost() = 0;
  virtual const std::string& GetCdnPushAppName() = 0;
  // The background picture of the live transcoding (CdnPush Background).
  virtual std::string GetCdnPushBackground();
  // Where the pages are served from; empty for the local resource folder.
  virtual std::string GetDomain() { return {}; }
  // The client product's name, the module text of its own telemetry
  // records, and the product application name the kit reports itself under.
  virtual std::string GetProductName();
  virtual std::string GetProductAppName();
};

class AppDocIml : public AppDoc {
 public:
  // Reads module_folder + "config.xml"; module_folder ends with "/".
  explicit AppDocIml(std::string module_folder);

  std::string GetMainUrl() override;
  bool ApplyRedirect(std::string& url) override;
  std::string GetModulePath() override { return module_folder_; }
  const PluginList& GetPlugins() override { return plugins_; }
  bool GetWindowSetting(const std::string& url, WindowSetting& setting) override;
  const std::string& GetMobiUrl() override { return mobi_url_; }
  const std::string& GetUserInfoUrl() override { return userinfo_url_; }
  const std::string& GetMobiAppId() override { return mobi_app_id_; }
  const std::string& GetMobiAppKey() override { return mobi_app_key_; }
  const std::string& GetTestMode() override { return test_mode_; }
  const std::string& GetUITestMode() override { return ui_test_mode_; }
  const std::string& GetWithControls() override { return with_controls_; }
  const std::string& GetAgoraSDK() override { return agora_sdk_; }
  const std::string& GetAppToken() override { return app_token_; }
  const std::string& GetAppId() override { return app_id_; }
  const std::string& GetServerIp() override { return server_ip_; }
  int GetServerPort() override { return server_port_; }
  const std::string& GetTavlaRoomPassword() override { return tavla_room_password_; }
  int GetDownloadSpeedLimit() override { return download_speed_limit_; }
  const std::wstring& GetTitle() override { return title_; }
  float GetScale() override { return scale_; }
  void SetScale(float scale) override { scale_ = scale; }
  std::string GetTransitionPage() override { return "student/index.html#/transition"; }
  void SetMainUrl(const std::string& url) override { main_url_ = url; }
  int GetIsRecord() override { return is_record_; }
  const std::string& GetDisplayBoardUrl() override { return display_board_url_; }
  int GetIsDisplayBoard() override { return is_display_board_; }
  int GetUseH5Tavla() override { return use_h5_tavla_; }
  void SetUseCanvas(int) override { use_canvas_ = true; }
  bool GetUseCanvas() override { return use_canvas_; }
  void SetEnterParams(const char* params) override {
    if (params) enter_params_ = params;
  }
  std::string GetEnterParams() override { return enter_params_; }
  int GetIsResize() override { return is_resize_; }
  bool IsConfigLoaded() override { return config_loaded_; }
  bool GetCdnPushUse() override { return cdn_push_use_; }
  const std::string& GetCdnPushKey() override { return cdn_push_key_; }
  const std::string& GetCdnPushHost() override { return cdn_push_host_; }
  const std::string& GetCdnPushAppName() override { return cdn_push_app_name_; }
  std::string GetCdnPushBackground() override { return cdn_push_background_; }
  std::string GetDomain() override { return domain_; }
  std::string GetProductName() override { return product_name_; }
  std::string GetProductAppName() override { return product_app_name_; }

  const std::vector<std::pair<std::string, std::string>>& GetRedirects() const { return redirects_; }
  const std::vector<WindowSetting>& GetWindowTable() const { return windows_; }

 private:
  void ApplyEnvironment();
  void LoadConfigXml();

  std::string module_folder_;
  std::string main_url_ = "login/index.html";
  std::string test_mode_ = "0";
  std::string ui_test_mode_ = "0";
  std::string with_controls_ = "0";
  std::string setting_window_ = "1";
  std::string agora_sdk_ = "yes";
  int is_record_ = 1;
  bool use_canvas_ = false;
  int download_speed_limit_ = 0;
  std::string mobi_url_;
  std::string mobi_app_id_;
  std::string mobi_app_key_;
  std::string app_token_;
  std::string app_id_;
  std::string server_ip_;
  int server_port_ = 443;
  std::string tavla_room_password_;
  std::string display_board_url_;
  int is_display_board_ = 1;
  int use_h5_tavla_ = 1;
  std::string domain_;
  std::string userinfo_url_;
  int is_resize_ = 0;
  bool cdn_push_use_ = true;
  std::string cdn_push_key_;
  std::string cdn_push_host_;
  std::string cdn_push_app_name_ = "live";
  std::string cdn_push_background_;
  std::string product_name_;
  std::string product_app_name_;
  std::wstring title_;
  float scale_ = 1.0f;
  std::string enter_params_;
  bool config_loaded_ = false;
  PluginList plugins_;
  std::vector<WindowSetting> windows_;
  std::vector<std::pair<std::string, std::string>> redirects_;
};

}  // namespace client
