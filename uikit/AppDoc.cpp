#include "AppDoc.h"

#include <tinyxml.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "KitFolders.h"
#include "native/logging/ModuleLoggers.h"

namespace client {
namespace {

// Built-in values of the deployment settings. The keys and secrets can be
// replaced by the environment variable named beside them, or by config.xml.
constexpr char kDefaultMobiUrl[] = "https://mobi.vezaduv.com/";
constexpr char kDefaultMobiAppId[] = "184";
constexpr char kDefaultMobiAppKey[] = "c2a75e19f0b84d36a9e1c05b7d2f4a83";
constexpr char kEnvMobiAppKey[] = "QOR_MOBI_APPKEY";
constexpr char kDefaultAppToken[] = "7b41c03e95d2f8a6e17c4b09d3e5a286";
constexpr char kEnvAppToken[] = "QOR_BUSINESS_APPTOKEN";
constexpr char kDefaultAppId[] = "3e9d70b1c4f6a25e8b0cd71e5c8b6d27";
constexpr char kEnvAppId[] = "QOR_BUSINESS_APPID";
constexpr char kDefaultServerIp[] = "access.vezaduv.com";
constexpr char kDefaultDisplayBoardUrl[] = "http://board.vezaduv.com/";
constexpr char kDefaultUserInfoUrl[] = "https://user.vezaduv.com/";
constexpr char kDefaultCdnPushKey[] = "5d0b93e7a1c64f28b7e30d9c1a6f25b4";
constexpr char kEnvCdnPushKey[] = "QOR_CDNPUSH_KEY";
constexpr char kEnvTavlaRoomPassword[] = "QOR_TAVLA_ROOM_PASSWORD";
constexpr char kDefaultCdnPushHost[] = "push.vezaduv.com";
constexpr wchar_t kDefaultTitle[] = L"Vezaduv Classroom";
constexpr char kConfigFile[] = "config.xml";
constexpr char kDefaultProductName[] = "QorClient";
constexpr char kDefaultProductAppName[] = "vezaduv_classroom";

// Window-table entries that every configuration starts with; the timetable
// entry must stay ahead of the login entry, as lookups take the first match.
const WindowSetting kBuiltInWindows[] = {
    {1000, 600, "login/index.html#/timetable", "", "QOR_TIMETABLE"},
    {700, 420, "login/index.html", "", "QOR_LOGIN"},
    {1112, 720, "room/index.html", "", "QOR_ROOM_TEACHER"},
    {1280, 720, "student/index.html", "", "QOR_ROOM_STUDENT"},
    {800, 500, "check/index.html", "", "QOR_HARD_CHECK"},
};
// Size of a configured window entry that lacks width or height.
constexpr int kDefaultWindowWidth = 1112;
constexpr int kDefaultWindowHeight = 720;

std::mutex g_instance_lock;
AppDoc* g_instance = nullptr;

// Leading white space, a sign and decimal digits; the rest is ignored.
// False when no digit leads or the value leaves the 32-bit range.
bool ParseDecimal(const char* text, int* out) {
  if (!text) return false;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

int ParseLenient(const char* text) {
  int value = 0;
  return ParseDecimal(text, &value) ? value : 0;
}

const char* ElementText(const TiXmlElement* element) {
  return element ? element->GetText() : nullptr;
}

void ReadText(const TiXmlElement* element, std::string& out) {
  if (const char* text = ElementText(element)) out = text;
}

void ReadInt(const TiXmlElement* element, int& out) {
  int value;
  if (ParseDecimal(ElementText(element), &value)) out = value;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

AppDoc* AppDoc::GetInstance() {
  static std::mutex create_lock;
  std::lock_guard<std::mutex> create(create_lock);
  {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    if (g_instance) return g_instance;
  }
  // Registers itself and lives until the process ends; kept in a list of
  // its own, since a later configuration object may take its place.
  static auto* made = new std::vector<AppDoc*>();
  made->push_back(new AppDocIml(GetModuleFolder()));
  std::lock_guard<std::mutex> guard(g_instance_lock);
  return g_instance;
}

std::string AppDoc::GetCdnPushBackground() { return kDefaultLiveBackgroundUrl; }

std::string AppDoc::GetProductName() { return kDefaultProductName; }
std::string AppDoc::GetProductAppName() { return kDefaultProductAppName; }

AppDoc::AppDoc() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  g_instance = this;  // the newest configuration object is the process's
}

AppDoc::~AppDoc() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  if (g_instance == this) g_instance = nullptr;
}

AppDocIml::AppDocIml(std::string module_folder)
    : module_folder_(std::move(module_folder)),
      mobi_url_(kDefaultMobiUrl),
      mobi_app_id_(kDefaultMobiAppId),
      mobi_app_key_(kDefaultMobiAppKey),
      app_token_(kDefaultAppToken),
      app_id_(kDefaultAppId),
      server_ip_(kDefaultServerIp),
      display_board_url_(kDefaultDisplayBoardUrl),
      userinfo_url_(kDefaultUserInfoUrl),
      cdn_push_key_(kDefaultCdnPushKey),
      cdn_push_host_(kDefaultCdnPushHost),
      cdn_push_background_(kDefaultLiveBackgroundUrl),
      product_name_(kDefaultProductName),
      product_app_name_(kDefaultProductAppName),
      title_(kDefaultTitle),
      plugins_{{"Vispen.dll;", "application/x-ppapi-tavla"}},
      windows_(std::begin(kBuiltInWindows), std::end(kBuiltInWindows)) {
  ApplyEnvironment();
  LoadConfigXml();
}

void AppDocIml::ApplyEnvironment() {
  const std::pair<const char*, std::string*> secrets[] = {
      {kEnvMobiAppKey, &mobi_app_key_},
      {kEnvAppToken, &app_token_},
      {kEnvAppId, &app_id_},
      {kEnvCdnPushKey, &cdn_push_key_},
      {kEnvTavlaRoomPassword, &tavla_room_password_},
  };
  for (const auto& [name, setting] : secrets) {
    const char* value = std::getenv(name);
    if (value && *value) *setting = value;
  }
}

void AppDocIml::LoadConfigXml() {
  const std::string path = module_folder_ + kConfigFile;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  TiXmlDocument doc;
  const bool parsed = doc.LoadFile(file, TIXML_ENCODING_UTF8);
  std::fclose(file);
  config_loaded_ = parsed;
  if (!parsed) return;

  ReadText(doc.FirstChildElement("mainurl"), main_url_);
  ReadText(doc.FirstChildElement("TestMode"), test_mode_);
  ReadText(doc.FirstChildElement("UITestMode"), ui_test_mode_);
  ReadInt(doc.FirstChildElement("IsRecord"), is_record_);
  {
    int value;
    if (ParseDecimal(ElementText(doc.FirstChildElement("UseCanvas")), &value)) use_canvas_ = value != 0;
  }
  ReadText(doc.FirstChildElement("WithControls"), with_controls_);
  ReadText(doc.FirstChildElement("SettingWindow"), setting_window_);
  ReadText(doc.FirstChildElement("AgoraSDK"), agora_sdk_);
  if (const TiXmlElement* speed = doc.FirstChildElement("speedlimit")) {
    const char* type = speed->Attribute("type");
    int kb = 0;
    if (type && std::string(type) == "download" && ParseDecimal(speed->Attribute("kbpersec"), &kb) &&
        kb <= INT_MAX / 1024 && kb >= INT_MIN / 1024) {
      download_speed_limit_ = kb * 1024;
    }
  }
  if (const TiXmlElement* mobi = doc.FirstChildElement("mobi")) {
    ReadText(mobi->FirstChildElement("URL"), mobi_url_);
    ReadText(mobi->FirstChildElement("AppID"), mobi_app_id_);
    ReadText(mobi->FirstChildElement("AppKey"), mobi_app_key_);
  }
  if (const TiXmlElement* business = doc.FirstChildElement("business_info")) {
    ReadText(business->FirstChildElement("AppToken"), app_token_);
    ReadText(business->FirstChildElement("AppID"), app_id_);
    ReadText(business->FirstChildElement("ServerIP"), server_ip_);
    ReadText(business->FirstChildElement("TavlaRoomPassword"), tavla_room_password_);
    ReadText(business->FirstChildElement("DisplayBoardURL"), display_board_url_);
    if (const char* port = ElementText(business->FirstChildElement("ServerPort"))) {
      server_port_ = ParseLenient(port);
    }
  }
  ReadInt(doc.FirstChildElement("IsDisplayBoard"), is_display_board_);
  ReadInt(doc.FirstChildElement("UseH5Tavla"), use_h5_tavla_);
  if (const TiXmlElement* plugins = doc.FirstChildElement("plugins")) {
    for (const TiXmlElement* e = plugins->FirstChildElement(); e; e = e->NextSiblingElement()) {
      const char* file_text = e->Attribute("file");
      const char* type = e->Attribute("type");
      plugins_.emplace_back(file_text ? file_text : "", type ? type : "");
    }
  }
  if (const TiXmlElement* table = doc.FirstChildElement("window_setting")) {
    for (const TiXmlElement* e = table->FirstChildElement(); e; e = e->NextSiblingElement()) {
      WindowSetting setting;
      setting.width = kDefaultWindowWidth;
      setting.height = kDefaultWindowHeight;
      if (const char* url = e->Attribute("url")) setting.url = url;
      if (const char* title = e->Attribute("title")) setting.title = title;
      ParseDecimal(e->Attribute("width"), &setting.width);
      ParseDecimal(e->Attribute("height"), &setting.height);
      if (const char* type = e->GetText()) setting.type = type;
      windows_.push_back(setting);
    }
  }
  ReadText(doc.FirstChildElement("domain"), domain_);
  if (const TiXmlElement* redirects = doc.FirstChildElement("redirect")) {
    for (const TiXmlElement* e = redirects->FirstChildElement(); e; e = e->NextSiblingElement()) {
      const char* key_text = e->Attribute("url");
      const char* target_text = e->Attribute("redirect");
      std::string key = key_text ? key_text : "";
      std::string target = target_text ? target_text : "";
      redirects_.emplace_back(key, target);
      // The redirected page keeps the size and page type of the page it replaces.
      for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (EndsWith(windows_[i].url, key)) {
          WindowSetting copy = windows_[i];
          copy.url = target;
          windows_.push_back(copy);
          break;
        }
      }
    }
  }
  ReadText(doc.FirstChildElement("userinfo_url"), userinfo_url_);
  ReadInt(doc.FirstChildElement("IsResize"), is_resize_);
  if (const TiXmlElement* cdn = doc.FirstChildElement("CdnPush")) {
    if (const char* use = ElementText(cdn->FirstChildElement("Use"))) cdn_push_use_ = ParseLenient(use) >= 1;
    ReadText(cdn->FirstChildElement("Key"), cdn_push_key_);
    ReadText(cdn->FirstChildElement("Host"), cdn_push_host_);
    ReadText(cdn->FirstChildElement("AppName"), cdn_push_app_name_);
    ReadText(cdn->FirstChildElement("Background"), cdn_push_background_);
  }
  if (const TiXmlElement* product = doc.FirstChildElement("product")) {
    ReadText(product->FirstChildElement("Name"), product_name_);
    ReadText(product->FirstChildElement("AppName"), product_app_name_);
  }
}

std::string AppDocIml::GetMainUrl() {
  std::string url = main_url_;
  if (ApplyRedirect(url)) return url;
  // A complete address (the device-check page) is not a page path.
  if (main_url_.find("://") != std::string::npos) return main_url_;
  if (domain_.empty()) return module_folder_ + "res/" + main_url_;
  return domain_ + "/" + main_url_;
}

bool AppDocIml::ApplyRedirect(std::string& url) {
  for (const auto& [key, target] : redirects_) {
    const std::size_t at = url.find(key);
    if (at == std::string::npos) continue;
    url = target + url.substr(at + key.size());
    return true;
  }
  return false;
}

bool AppDocIml::GetWindowSetting(const std::string& url, WindowSetting& setting) {
  if (setting_window_ == "0") return false;
  for (const WindowSetting& entry : windows_) {
    if (url.find(entry.url) != std::string::npos) {
      setting = entry;
      return true;
    }
  }
  return false;
}

}  // namespace client
