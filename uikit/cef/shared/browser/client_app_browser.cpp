#include "cef/shared/browser/client_app_browser.h"

#include <log4cplus/loggingmacros.h>

#include <cctype>
#include <cstdint>

#include "AppDoc.h"

namespace client {

ClientAppBrowser::ClientAppBrowser()
    : logger_(log4cplus::Logger::getInstance(
          "ClientAppBrowser." + std::to_string(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(this))))) {
  LOG4CPLUS_DEBUG(logger_, "new ClientAppBrowser");
}

ClientAppBrowser::~ClientAppBrowser() { LOG4CPLUS_DEBUG(logger_, "delete ClientAppBrowser"); }

std::string PlatformPluginFile(const std::string& file_text) {
  const std::size_t cut = file_text.find(';');
  std::string name = file_text.substr(0, cut);
  const std::string rest = cut == std::string::npos ? "" : file_text.substr(cut);
  if (name.size() <= 4) return file_text;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".dll") return file_text;
  name.resize(name.size() - 4);
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, base) + "lib" + name.substr(base) + ".so" + rest;
}

std::string ClientAppBrowser::PluginSwitchValue() {
  std::string value;
  for (const auto& [file, type] : AppDoc::GetInstance()->GetPlugins()) {
    if (!value.empty()) value += ",";
    value += "plugin/" + PlatformPluginFile(file) + type;
  }
  return value;
}

void ClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                     CefRefPtr<CefCommandLine> command_line) {
  LOG4CPLUS_DEBUG(logger_, "OnBeforeCommandLineProcessing");
  if (!process_type.empty() || !command_line) return;
  if (command_line->HasSwitch("off-screen-rendering-enabled") && !command_line->HasSwitch("shared-texture-enabled") &&
      !command_line->HasSwitch("enable-gpu")) {
    command_line->AppendSwitch("disable-gpu");
    command_line->AppendSwitch("disable-gpu-compositing");
  }
  if (command_line->HasSwitch("use-views") && !command_line->HasSwitch("top-chrome-md")) {
    command_line->AppendSwitchWithValue("top-chrome-md", "non-material");
  }
  if (!command_line->HasSwitch("cache-path") && !command_line->HasSwitch("disable-gpu-shader-disk-cache")) {
    command_line->AppendSwitch("disable-gpu-shader-disk-cache");
  }
  command_line->AppendSwitch("--disable-low-res-tiling");
  command_line->AppendSwitch("--disable-gpu-watchdog");
  command_line->AppendSwitchWithValue("ignore-gpu-blacklist", "1");
  command_line->AppendSwitch("--disable-pinch");
  command_line->AppendSwitchWithValue("autoplay-policy", "no-user-gesture-required");
  const std::string plugins = PluginSwitchValue();
  if (!command_line->HasSwitch("course-in-canvas") && !plugins.empty()) {
    command_line->AppendSwitchWithValue("--register-pepper-plugins", plugins);
  }
}

void ClientAppBrowser::OnContextInitialized() {
  BuildCrashInfoJson("browser");
  LOG4CPLUS_DEBUG(logger_, "OnContextInitialized");
  const std::string crl_sets = CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("crl-sets-path");
  if (!crl_sets.empty()) CefLoadCRLSets(crl_sets);
}

}  // namespace client
