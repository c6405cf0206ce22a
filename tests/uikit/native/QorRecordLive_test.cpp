// The teacher's recording through the business bridge with the live pusher:
// the class window and both tones pushed to nginx and kept in the backup.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "KitFolders.h"
#include "MediaProbe.h"
#include "NginxRtmpServer.h"
#include "TestWindow.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "devices/VirtualDevices.h"
#include "native/storage/LocalStorage.h"
#include "../business/business_test_support.h"
#include "../pulvar/pulvar_sink.h"
#include "qortest_xvfb.h"
#include "recording_pusher.h"

namespace {

namespace fs = std::filesystem;

// Waits for the recorder's page event and returns it.
Json::Value WaitForRecordState(businesstest::Receiver& page) {
  // Each pass asks for one event more than the last and then rescans the whole list, so other
  // events that come before the record state are skipped. When the wait gives up, the result is a
  // null value: its status reads as 0 and its desc as empty, and the checks on it fail with a
  // plain mismatch.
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
  // The speaker starts as a copy of the microphone, so level and channel count agree; the pitch,
  // 1000 against 440, tells the two tones apart.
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
  // The scan after the class takes every file in this folder for a backup of this run, so files of
  // earlier runs have to go first.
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
  // The test calls no start function of the recorder: the response to beginning the class has to
  // set it off through the bridge.
  client::business::GetClassCallBacks().onBeginClassRsp(1, "{}", 200);
  const Json::Value state = WaitForRecordState(page);
  EXPECT_EQ(1, state["status"].asInt()) << state.toStyledString();
  EXPECT_EQ("课堂录制准备开始", state["desc"].asString());

  // The live stream reads from nginx while the class goes on.
  EXPECT_EQ("h264", pushertest::ProbeStream(nginx.Url("class"), "v:0")["codec_name"]);
  EXPECT_EQ("aac", pushertest::ProbeStream(nginx.Url("class"), "a:0")["codec_name"]);

  // The response to ending the class must both stop and destroy the pusher. That work runs on the
  // runner, so the globals are read only after the drain.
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

  // The file that nginx recorded is probed only once the access log shows the publishing session.
  while (nginx.AccessLog().find("PUBLISH") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One backup per start: a loaded machine may see the recorder restart
  // after a pusher error, and every backup must then be complete.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(record_folder)) {
    // rfind with position 0 matches at the start alone, so 0 means that the name begins with the
    // class id set above.
    EXPECT_EQ(0u, entry.path().filename().string().rfind("1234_", 0)) << entry.path();
    files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty()) << states;
  if (files.size() > 1) std::printf("the recorder restarted: %s\n", states.c_str());
  // The server's recording joins the backups, so the pushed stream and the local copies pass the
  // same checks.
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
  // Devices and recorder state are global to the process and would otherwise carry over into later
  // tests.
  devices::SetMicrophones({});
  devices::SetSpeakers({});
  record::ResetForTest();
}

}  // namespace
