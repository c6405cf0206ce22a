#include "MorvaPlayer.h"

#include <mutex>

namespace morva_media_kit {
namespace {

std::mutex g_lock;
std::string g_playout_device;  // guarded by g_lock

}  // namespace

bool MorvaPlayer::SetPlayoutDevice(const char* device_id) {
  if (!device_id || !*device_id) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  g_playout_device = device_id;
  return true;
}

std::string MorvaPlayer::GetPlayoutDevice() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_playout_device;
}

}  // namespace morva_media_kit
