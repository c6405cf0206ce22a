#include "client/QuvsdkSettings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace quvsdk {
namespace {

constexpr const char* kDefaultMessageContentKey = "9b41e2c07d58f3a6b1d9e04c72a5f816";
constexpr const char* kMessageContentKeyVariable = "QUVSDK_MESSAGE_CONTENT_KEY";

struct Settings {
  std::optional<std::string> messageContentKey;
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

void ResetSdkSettings() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_settings = Settings{};
}

}  // namespace quvsdk
