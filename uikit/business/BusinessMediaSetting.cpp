#include "business/BusinessMediaSetting.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdlib>
#include <string>

#include "IDeviceManagers.h"
#include "KitFolders.h"
#include "MorvaPlayer.h"
#include "business/CBusiDataMgr.h"
#include "native/storage/LocalStorage.h"
#include "native/record/QorRecord.h"

namespace client {
namespace business {
namespace {

constexpr unsigned kMaxMicVolume = 255;
constexpr size_t kDeviceText = 512;

}  // namespace

void applyCurMediaSetting() {
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  LOG4CPLUS_DEBUG(root, "applyCurMediaSetting start.");
  const std::string camera = ReadLocalStorageFile("CameraDId");
  const std::string micro = ReadLocalStorageFile("MicroDId");
  const std::string volume = ReadLocalStorageFile("MicroVolume");
  const std::string speaker = ReadLocalStorageFile("SpeakerDId");

  if (!camera.empty()) {
    if (vantor::IVideoCameraManager* cameras = vantor::IVideoCameraManager::GetInstance()) {
      cameras->SetCurDevice(camera.c_str());
    }
  }
  vantor::IAudioInputManager* input = vantor::IAudioInputManager::GetInstance();
  if (!micro.empty() && input) input->SetCurDevice(micro.c_str());
  if (volume.empty()) {
    if (input) input->SetVolume(kMaxMicVolume);
    // Without a data folder (the kit not started) there is no storage to
    // write to: a relative path would land wherever the process runs.
    if (!GetDataFolder().empty()) WriteLocalStorageFile("MicroVolume", "100");
  } else {
    // Leading digits; a text that is no number gives 0. Out-of-range
    // percentages are clamped so the scale's end holds.
    long percent = std::strtol(volume.c_str(), nullptr, 10);
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    const unsigned level = static_cast<unsigned>(percent * 255.0 / 100.0 + 0.5);
    if (input) input->SetVolume(level);
  }
  vantor::IAudioPlayoutManager* playout = vantor::IAudioPlayoutManager::GetInstance();
  if (speaker.empty()) {
    if (playout && playout->GetDeviceCount() > 0) {
      char name[kDeviceText] = {0};
      char id[kDeviceText] = {0};
      if (playout->GetDevice(0, name, id)) {
        id[kDeviceText - 1] = 0;
        morva_media_kit::MorvaPlayer::SetPlayoutDevice(id);
      }
    }
  } else {
    if (playout) playout->SetCurDevice(speaker.c_str());
    morva_media_kit::MorvaPlayer::SetPlayoutDevice(speaker.c_str());
  }
  LOG4CPLUS_DEBUG(root, "applyCurMediaSetting end.");
}

void StopRecordOnDeviceChange() {
  CBusiDataMgr* data = CBusiDataMgr::GetInstance();
  if (data->IsClassOwner() && data->GetClassStatus() == kClassBegun) record::stopRecord(false);
}

}  // namespace business
}  // namespace client
