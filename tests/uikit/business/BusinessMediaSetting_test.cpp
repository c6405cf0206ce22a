// The stored device choices put into effect on the adapter's managers and
// the media kit's shared output; the teacher's recording on a device change.
#include "business/BusinessMediaSetting.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IDeviceManagers.h"
#include "KitFolders.h"
#include "MorvaPlayer.h"
#include "business/CBusiDataMgr.h"
#include "native/storage/LocalStorage.h"
#include "native/record/QorRecord.h"
#include "../native/recording_pusher.h"
#include "native/tavla/TavlaMgr.h"
#include "qortest_temp_dir.h"

namespace {

namespace biz = client::business;
using client::CBusiDataMgr;

std::vector<std::string> g_calls;  // every manager's calls, in order

// The three managers recording their calls; the speaker lists `devices`.
class Input : public vantor::IAudioInputManager {
 public:
  unsigned int GetVolume() override { return 0; }
  void TestAudInputDevice(bool, int, int) override {}
  bool SetVolume(unsigned int volume) override { return Note("mic.SetVolume " + std::to_string(volume)); }
  unsigned int GetDeviceCount() override { return 0; }
  const char* GetCurDeviceID() override { return ""; }
  bool SetCurDevice(const char* id) override { return Note(std::string("mic.SetCurDevice ") + id); }
  bool GetDevice(unsigned int, char*, char*) override { return false; }
  static bool Note(const std::string& call) {
    g_calls.push_back(call);
    return true;
  }
};
class Playout : public vantor::IAudioPlayoutManager {
 public:
  unsigned int GetVolume() override { return 0; }
  bool SetVolume(unsigned int) override { return false; }
  void TestPlaybackDevice(bool, const char*, double*, bool) override {}
  unsigned int GetDeviceCount() override {
    Input::Note("speaker.GetDeviceCount");
    return static_cast<unsigned int>(devices.size());
  }
  const char* GetCurDeviceID() override { return ""; }
  bool SetCurDevice(const char* id) override { return Input::Note(std::string("speaker.SetCurDevice ") + id); }
  bool GetDevice(unsigned int index, char* name, char* id) override {
    Input::Note("speaker.GetDevice " + std::to_string(index));
    if (index >= devices.size()) return false;
    std::strcpy(name, "Speaker");
    std::strcpy(id, devices[index].c_str());
    return true;
  }
  std::vector<std::string> devices;
};
class Camera : public vantor::IVideoCameraManager {
 public:
  unsigned int GetDeviceCount() override { return 0; }
  const char* GetCurDeviceID() override { return ""; }
  bool SetCurDevice(const char* id) override { return Input::Note(std::string("camera.SetCurDevice ") + id); }
  bool GetDevice(unsigned int, char*, char*) override { return false; }
  int TestCameraDevice(void*, bool) override { return -1; }
  void SetTestNetworkCallBack(NetworkStateCallBack) override {}
  void TestNetworkState(const char*, const char*, const char*, double) override {}
  char* GetNetworkState() override { return nullptr; }
};

// The kit's data folder under a folder of the test's own, so that its local
// storage is the test's.
class MediaSettingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static qortest::TempDir* home = new qortest::TempDir;  // kept for the process: the folders are fixed once
    setenv("XDG_DATA_HOME", home->path().c_str(), 1);
    client::InitKitFolders();
  }
  void SetUp() override {
    ASSERT_FALSE(client::GetDataFolder().empty());
    for (const char* key : {"CameraDId", "MicroDId", "MicroVolume", "SpeakerDId"}) WriteLocalStorageFile(key, "");
    g_calls.clear();
    vantor::IAudioInputManager::SetInstanceForTesting(&input_);
    vantor::IAudioPlayoutManager::SetInstanceForTesting(&playout_);
    vantor::IVideoCameraManager::SetInstanceForTesting(&camera_);
  }
  void TearDown() override {
    vantor::IAudioInputManager::SetInstanceForTesting(nullptr);
    vantor::IAudioPlayoutManager::SetInstanceForTesting(nullptr);
    vantor::IVideoCameraManager::SetInstanceForTesting(nullptr);
  }
  Input input_;
  Playout playout_;
  Camera camera_;
};

TEST_F(MediaSettingTest, StoredChoicesReachTheManagersInOrder) {
  WriteLocalStorageFile("CameraDId", "cam-2");
  WriteLocalStorageFile("MicroDId", "mic-1");
  WriteLocalStorageFile("MicroVolume", "50");
  WriteLocalStorageFile("SpeakerDId", "spk-3");
  biz::applyCurMediaSetting();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"camera.SetCurDevice cam-2", "mic.SetCurDevice mic-1",
                                               "mic.SetVolume 128", "speaker.SetCurDevice spk-3"}));
  EXPECT_EQ(morva_media_kit::MorvaPlayer::GetPlayoutDevice(), "spk-3");
}

TEST_F(MediaSettingTest, VolumeTextsOnTheDeviceScale) {
  struct Row {
    const char* stored;
    unsigned level;
  };
  // Leading digits; no number gives 0; percentages beyond the scale keep
  // to its ends.
  const Row rows[] = {{"50", 128}, {"100", 255}, {"0", 0}, {"abc", 0}, {"1", 3}, {"33x", 84}, {"250", 255}, {"-5", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    WriteLocalStorageFile("MicroVolume", row.stored);
    g_calls.clear();
    biz::applyCurMediaSetting();
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls[0], "mic.SetVolume " + std::to_string(row.level));
    EXPECT_EQ(ReadLocalStorageFile("MicroVolume"), row.stored);
  }
  // Nothing stored: the whole scale, and "100" is stored.
  WriteLocalStorageFile("MicroVolume", "");
  g_calls.clear();
  biz::applyCurMediaSetting();
  EXPECT_EQ(g_calls[0], "mic.SetVolume 255");
  EXPECT_EQ(ReadLocalStorageFile("MicroVolume"), "100");
}

TEST_F(MediaSettingTest, WithoutAStoredSpeakerTheFirstDeviceFeedsTheMediaKit) {
  morva_media_kit::MorvaPlayer::SetPlayoutDevice("before");
  biz::applyCurMediaSetting();  // no device at all
  EXPECT_EQ(g_calls, (std::vector<std::string>{"mic.SetVolume 255", "speaker.GetDeviceCount"}));
  EXPECT_EQ(morva_media_kit::MorvaPlayer::GetPlayoutDevice(), "before");

  playout_.devices = {"spk-a", "spk-b"};
  g_calls.clear();
  biz::applyCurMediaSetting();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"mic.SetVolume 255", "speaker.GetDeviceCount", "speaker.GetDevice 0"}));
  EXPECT_EQ(morva_media_kit::MorvaPlayer::GetPlayoutDevice(), "spk-a");
}

TEST_F(MediaSettingTest, RecordingStopsOnlyForTheOwnerOfABegunClass) {
  struct Row {
    int role;
    int status;
    bool stops;
  };
  const Row rows[] = {{client::kRoleStudent, client::kClassBegun, false},
                      {client::kRoleTeacher, client::kClassNotBegun, false},
                      {client::kRoleTeacher, client::kClassEnded, false},
                      {client::kRoleTeacher, client::kClassBegun, true}};
  recordtest::RecorderBench recorder;
  record::initRecord();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.role) + " " + std::to_string(row.status));
    CBusiDataMgr::GetInstance()->SetRole(row.role);
    CBusiDataMgr::GetInstance()->SetClassStatus(row.status);
    recorder.Clear();
    biz::StopRecordOnDeviceChange();
    EXPECT_EQ(recorder.Operations(), row.stops ? std::vector<std::string>{"StopRecord"} : std::vector<std::string>{});
  }
}

TEST_F(MediaSettingTest, AClassEntryAppliesTheStoredChoices) {
  WriteLocalStorageFile("MicroDId", "mic-9");
  qortest::TempDir dir;
  Json::Value answer;
  answer["classInfo"]["classId"] = 7;
  CBusiDataMgr::GetInstance()->OnEnterClass(answer, dir.path() + "/");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"mic.SetCurDevice mic-9", "mic.SetVolume 255", "speaker.GetDeviceCount"}));
  CBusiDataMgr::GetInstance()->StopHeartBeat();
  H5Course::CTransferMgr::GetInstance()->StopThread();
  H5Course::CTransferMgr::GetInstance()->WaitThreadExit();
}

}  // namespace
