#include "native/VantorAISound.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace vantor_ai_sound {
namespace {
std::mutex g_lock;
std::string g_work_folder;
}  // namespace

void SetWorkFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_work_folder = folder;
  }
  log4cplus::Logger logger = log4cplus::Logger::getInstance("[VantorAISound]");
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string base = folder;
  if (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty() || fs::exists(fs::u8path(base + "/eval"), ec)) return;
  fs::copy("./resource", fs::u8path(base), fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    LOG4CPLUS_WARN(logger, "copy resource failed: " << ec.message());
  }
}

std::string GetWorkFolder() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_work_folder;
}

}  // namespace vantor_ai_sound
