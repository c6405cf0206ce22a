#include "client/QuvsdkSettings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace quvsdk {
namespace {

constexpr const char* kDefaultMessageContentKey = "9b41e2c07d58f3a6b1d9e04c72a5f816";
constexpr const char* kMessageContentKeyVariable = "QUVSDK_MESSAGE_CONTENT_KEY";
constexpr const char* kDefaultMediaCompanyId = "Vantor";
constexpr const char* kDefaultMediaCompanyPassword = "rub580";
constexpr const char* kMediaCompanyIdVariable = "QUVSDK_MEDIA_COMPANY_ID";
constexpr const char* kMediaCompanyPasswordVariable = "QUVSDK_MEDIA_COMPANY_PASSWORD";

struct Settings {
  std::optional<std::string> messageContentKey;
  std::optional<std::string> mediaCompanyId;
  std::optional<std::string> mediaCompanyPassword;
};

std::mutex g_lock;
Settings g_settings;  // guarded by g_lock

std::string FromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string GetMessageContentKey() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_settings.messageContentKey) {
    g_settings.messageContentKey = FromEnvironment(kMessageContentKeyVariable, kDefaultMessageContentKey);
  }
  return *g_settings.messageContentKey;
}

void SetMessageContentKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_settings.messageContentKey = key;
}

std::string GetMediaCompanyId() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_settings.mediaCompanyId) {
    g_settings.mediaCompanyId = FromEnvironment(kMediaCompanyIdVariable, kDefaultMediaCompanyId);
  }
  return *g_settings.mediaCompanyId;
}

std::string GetMediaCompanyPassword() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_settings.mediaCompanyPassword) {
    g_settings.mediaCompanyPassword = FromEnvironment(kMediaCompanyPasswordVariable, kDefaultMediaCompanyPassword);
  }
  return *g_settings.mediaCompanyPassword;
}

void SetMediaCompany(const std::string& id, const std::string& password) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_settings.mediaCompanyId = id;
  g_settings.mediaCompanyPassword = password;
}

void ResetSdkSettings() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_settings = Settings{};
}

}  // namespace quvsdk
