// The teacher's recording through the business bridge with the live pusher:
// the class window and both tones pushed to nginx and kept in the backup,
// and the page's microphone mute heard in it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <filesystem>
#include <thread>

#include "KitFolders.h"
#include "MediaProbe.h"
#include "NginxRtmpServer.h"
#include "TestWindow.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "devices/VirtualDevices.h"
#include "native/LocalStorage.h"
#include "../business/business_test_support.h"
#include "../pulvar/pulvar_sink.h"
#include "qortest_xvfb.h"
#include "LivePusher.h"
#include "Recording.h"
#include "recording_pusher.h"
#include "../v8imsdk_fixture.h"

namespace {

namespace fs = std::filesystem;

// Waits for the recorder's page event and returns it.
Json::Value WaitForRecordState(businesstest::Receiver& page) {
  for (size_t n = 1;; ++n) {
    if (!page.WaitForEvents(n)) return {};
    const auto events = page.Events();
    for (const auto& e : events) {
      if (e.name == "onRecordState") return qortest::ParseJson(e.json);
    }
  }
}

TEST(RecorderLive, ABegunClassIsPushedAndBackedUpUntilItsEnd) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  pushertest::HoldXServer();
  devices::AudioDevice mic;
  mic.name = "Microphone (virtual)";
  mic.guid = "{mic-1}";
  mic.toneHz = 440;
  mic.toneLevel = 0.3;
  mic.channels = 2;
  devices::AudioDevice speaker = mic;
  speaker.name = "扬声器 (virtual)";
  speaker.guid = "{spk-1}";
  speaker.toneHz = 1000;
  devices::SetMicrophones({mic});
  devices::SetSpeakers({speaker});
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  pushertest::TestWindow window(100, 80, 556, 360);
  ASSERT_TRUE(window.ok());

  const std::string record_folder = [] {
    recordtest::KitDataFolder();
    return client::GetRecordFolder();
  }();
  for (const auto& old : fs::directory_iterator(record_folder)) fs::remove(old.path());
  record::ResetForTest();
  WriteLocalStorageFile("active_hwd", std::to_string(window.id()));
  WriteLocalStorageFile("pushUrl", nginx.Url("class") + "?sign=abc");
  WriteLocalStorageFile("MicroDId", mic.name);
  WriteLocalStorageFile("SpeakerDId", speaker.name);
  businesstest::Receiver page;
  client::business::SetResponseInstance(&page);
  recordtest::RecorderRunner runner;

  client::CBusiDataMgr* busi = client::CBusiDataMgr::GetInstance();
  busi->SetRole(client::kRoleTeacher);
  busi->SetClassId(1234);
  busi->SetClassStatus(client::kClassNotBegun);
  client::business::GetClassCallBacks().onBeginClassRsp(1, "{}", 200);
  const Json::Value state = WaitForRecordState(page);
  EXPECT_EQ(1, state["status"].asInt()) << state.toStyledString();
  EXPECT_EQ("课堂录制准备开始", state["desc"].asString());

  // The live stream reads from nginx while the class goes on.
  EXPECT_EQ("h264", pushertest::ProbeStream(nginx.Url("class"), "v:0")["codec_name"]);
  EXPECT_EQ("aac", pushertest::ProbeStream(nginx.Url("class"), "a:0")["codec_name"]);

  client::business::GetClassCallBacks().onEndClassRsp(2, "{}", 200);
  runner.Drain();
  EXPECT_EQ(nullptr, record::g_pusher);
  EXPECT_TRUE(record::g_shutdown.load());
  EXPECT_FALSE(record::g_recording.load());
  client::business::ReleaseResponseInstance(&page);
  std::string states;
  for (const auto& e : page.Events()) {
    if (e.name == "onRecordState") states += e.json;
  }

  while (nginx.AccessLog().find("PUBLISH") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One backup per start: a loaded machine may see the recorder restart
  // after a pusher error, and every backup must then be complete.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(record_folder)) {
    EXPECT_EQ(0u, entry.path().filename().string().rfind("1234_", 0)) << entry.path();
    files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty()) << states;
  if (files.size() > 1) std::printf("the recorder restarted: %s\n", states.c_str());
  files.push_back(nginx.RecordedFile("class"));
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    auto v = pushertest::ProbeStream(file, "v:0");
    EXPECT_EQ("h264", v["codec_name"]);
    EXPECT_EQ("1280", v["width"]);
    EXPECT_EQ("832", v["height"]);
    EXPECT_EQ("aac", pushertest::ProbeStream(file, "a:0")["codec_name"]);
    // Complete: every frame decodes without a complaint.
    EXPECT_EQ("", pushertest::RunCommand("ffprobe -v error -show_frames -of compact '" + file + "' 2>&1 >/dev/null"));
  }
  devices::SetMicrophones({});
  devices::SetSpeakers({});
  record::ResetForTest();
}

// The page's MuteLocalAudio, on the media object of a page of the kit's
// renderer, reaches the class recording's microphone: the backup's sound is
// the microphone's tone, then silence while muted, then the tone again.
class RecorderMuteTest : public qortest::im::V8IMSDKTest {
 protected:
  void SetUp() override {
    recordtest::KitDataFolder();
    V8IMSDKTest::SetUp();
    QorV8TaskRunner::GetInstance()->StartRunner();
  }
  void TearDown() override {
    if (QorV8TaskRunner::GetInstance()->IsRunning()) {
      std::promise<void> done;
      auto ran = done.get_future();
      QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner, [&done] { done.set_value(); });
      ran.wait();
      QorV8TaskRunner::GetInstance()->StopRunner();
    }
    V8IMSDKTest::TearDown();
  }
};

// The recording's count of encoded audio frames (1024 samples each), read
// as the pusher's own tests read it; -1 before a recording runs.
int64_t EncodedAudioFrames() {
  std::promise<void*> handle;
  auto got = handle.get_future();
  QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner,
                                           [&handle] { handle.set_value(record::g_pusher); });
  auto* stats = static_cast<nimboLivePusher::LivePusher::LivePusherStats*>(got.get());
  if (!stats || stats->status.load() != nimboLivePusher::PUSHER_STATUS_STARTED || !stats->recording) return -1;
  return stats->recording->audioFramesEncoded.load();
}

bool EncodedReaches(int64_t frames) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (EncodedAudioFrames() < frames) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(RecorderMuteTest, ThePagesMuteSilencesTheRecordedMicrophone) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  pushertest::HoldXServer();
  devices::AudioDevice mic;
  mic.name = "Microphone (virtual)";
  mic.guid = "{mic-1}";
  mic.toneHz = 440;
  mic.toneLevel = 0.3;
  devices::AudioDevice speaker;  // plays nothing: the sound is the microphone's
  speaker.name = "Speakers (virtual)";
  speaker.guid = "{spk-1}";
  devices::SetMicrophones({mic});
  devices::SetSpeakers({speaker});
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  pushertest::TestWindow window(100, 80, 556, 360);
  ASSERT_TRUE(window.ok());
  const std::string folder = client::GetRecordFolder();
  std::error_code ec;
  for (const auto& old : fs::directory_iterator(folder, ec)) fs::remove(old.path());
  record::ResetForTest();
  WriteLocalStorageFile("active_hwd", std::to_string(window.id()));
  WriteLocalStorageFile("pushUrl", nginx.Url("mute") + "?sign=abc");
  WriteLocalStorageFile("MicroDId", mic.name);
  WriteLocalStorageFile("SpeakerDId", speaker.name);
  CefRefPtr<CefV8Context> page = LoadPage()[0];
  ASSERT_EQ(Json(page, "typeof qorMediaModule"), "\"object\"");

  client::CBusiDataMgr* busi = client::CBusiDataMgr::GetInstance();
  busi->SetRole(client::kRoleTeacher);
  busi->SetClassId(4321);
  busi->SetClassStatus(client::kClassNotBegun);
  client::business::GetClassCallBacks().onBeginClassRsp(1, "{}", 200);
  // Tone, then the page mutes, then it unmutes: each stretch a few
  // seconds of the backup.
  // About 2.3 s of tone, 4.6 s muted, 2.3 s of tone again.
  ASSERT_TRUE(EncodedReaches(100));
  Json(page, "qorMediaModule.MuteLocalAudio(true)");
  const int64_t muted = EncodedAudioFrames();
  ASSERT_TRUE(EncodedReaches(muted + 200));
  Json(page, "qorMediaModule.MuteLocalAudio(false)");
  const int64_t unmuted = EncodedAudioFrames();
  ASSERT_TRUE(EncodedReaches(unmuted + 100));
  client::business::GetClassCallBacks().onEndClassRsp(2, "{}", 200);
  std::promise<void> done;
  auto ran = done.get_future();
  QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner, [&done] { done.set_value(); });
  ran.wait();
  ASSERT_EQ(nullptr, record::g_pusher);

  std::string backup;
  for (const auto& entry : fs::directory_iterator(folder, ec)) backup = entry.path();
  ASSERT_FALSE(backup.empty());
  const std::string raw =
      pushertest::RunCommand("ffmpeg -v error -i '" + backup + "' -vn -ac 1 -ar 44100 -f s16le - 2>/dev/null");
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  // Quarter seconds, each loud (the tone) or quiet.
  std::string shape;
  for (size_t at = 0; at + 11025 <= s.size(); at += 11025) {
    double power = 0;
    for (size_t i = at; i < at + 11025; ++i) power += static_cast<double>(s[i]) * s[i];
    const double rms = std::sqrt(power / 11025);
    shape += rms > 2000 ? 'T' : rms < 100 ? '.' : '?';
  }
  // The tone at first, a muted stretch of at least a second, the tone again
  // at the end.
  const size_t first_quiet = shape.find("....");
  ASSERT_NE(first_quiet, std::string::npos) << shape;
  EXPECT_NE(shape.substr(0, first_quiet).find("TTTT"), std::string::npos) << shape;
  EXPECT_NE(shape.substr(first_quiet).find("TTTT"), std::string::npos) << shape;
  EXPECT_EQ(pushertest::ToneFrequency(backup, 0.5, 0.5) > 400, true) << shape;
  busi->SetRole(client::kRoleNone);
  devices::SetMicrophones({});
  devices::SetSpeakers({});
  record::ResetForTest();
}

}  // namespace
