#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

#include "PusherError.h"
#include "PusherLog.h"
#include "PusherSupport.h"
#include "qortest_temp_dir.h"

namespace nlp = nimboLivePusher;
using pushertest::EventRecorder;
using pushertest::Ev;
using pushertest::Event;
using pushertest::Param;
using pushertest::ScriptedRecording;
using pushertest::Stats;

namespace {

constexpr int kPusher = LIVE_PUSHER_MODULE_PUSHER;

struct Pusher {
  Pusher() : h(NimboPusher_Create()) { events.Attach(h); }
  ~Pusher() {
    if (h) NimboPusher_Destroy(h);
  }
  void* h;
  EventRecorder events;
};

// ---- InitParam ----

struct InitCase {
  const char* name;
  std::function<void(Param&)> edit;
  int result;
  std::function<void(const nlp::LivePusher::RecordConfigOption&)> check;
};

TEST(PusherInitParam, ChecksCopiesAndClamps) {
  using Config = nlp::LivePusher::RecordConfigOption;
  const InitCase cases[] = {
      {"fps 5", [](Param& p) { p.p.fps = 5; }, 0, [](const Config& c) { EXPECT_EQ(c.fps, 10); }},
      {"fps 29", [](Param& p) { p.p.fps = 29; }, 0, [](const Config& c) { EXPECT_EQ(c.fps, 29); }},
      {"fps 30", [](Param& p) { p.p.fps = 30; }, 0, [](const Config& c) { EXPECT_EQ(c.fps, 10); }},
      {"width 175", [](Param& p) { p.p.width = 175; }, 0, [](const Config& c) { EXPECT_EQ(c.width, 1280); }},
      {"width 1281", [](Param& p) { p.p.width = 1281; }, 0, [](const Config& c) { EXPECT_EQ(c.width, 1296); }},
      {"width 3841", [](Param& p) { p.p.width = 3841; }, 0, [](const Config& c) { EXPECT_EQ(c.width, 1280); }},
      {"height 1080", [](Param& p) { p.p.height = 1080; }, 0, [](const Config& c) { EXPECT_EQ(c.height, 1088); }},
      {"height 1921", [](Param& p) { p.p.height = 1921; }, 0, [](const Config& c) { EXPECT_EQ(c.height, 720); }},
      {"height 828", [](Param& p) { p.p.height = 828; }, 0, [](const Config& c) { EXPECT_EQ(c.height, 832); }},
      {"low rates",
       [](Param& p) {
         p.p.vbps = 100000;
         p.p.min_vbps = 10000;
         p.p.max_vbps = 10000000;
       },
       0,
       [](const Config& c) {
         EXPECT_EQ(c.vbps, 204800);
         EXPECT_EQ(c.min_vbps, 51200);
         EXPECT_EQ(c.max_vbps, 819200);
       }},
      {"min above rate", [](Param& p) { p.p.min_vbps = 500000; }, 0,
       [](const Config& c) { EXPECT_EQ(c.min_vbps, 409600); }},
      {"max below rate", [](Param& p) { p.p.max_vbps = 300000; }, 0,
       [](const Config& c) { EXPECT_EQ(c.max_vbps, 409600); }},
      {"desktop target", [](Param&) {}, 0, [](const Config& c) { EXPECT_EQ(c.captureTarget, u"desktop=12345"); }},
      {"window target", [](Param& p) { p.p.desktopCapture = 0; }, 0,
       [](const Config& c) { EXPECT_EQ(c.captureTarget, u"winid=12345"); }},
      {"recorder's record",
       [](Param&) {}, 0,
       [](const Config& c) {
         EXPECT_EQ(c.mode, 0);
         EXPECT_EQ(c.width, 1280);
         EXPECT_EQ(c.height, 832);
         EXPECT_EQ(c.fps, 15);
         EXPECT_EQ(c.vbps, 409600);
         EXPECT_EQ(c.min_vbps, 131072);
         EXPECT_EQ(c.max_vbps, 614400);
         EXPECT_EQ(c.enableScale, 1);
         EXPECT_EQ(c.desktopCapture, 1);
         EXPECT_EQ(c.enableAgc, 0);
         EXPECT_EQ(c.outputFormat, "flv");
         EXPECT_EQ(c.micName, u"Microphone (virtual)");
         EXPECT_EQ(c.speakerName, u"Speakers (virtual)");
         EXPECT_EQ(c.pushUrl, "rtmp://127.0.0.1:1935/live/s");
         EXPECT_TRUE(c.backupFileName.empty());
       }},
      {"mp4 and backup",
       [](Param& p) {
         p.p.useMp4 = 1;
         p.withBackup = true;
         p.backup = "/tmp/x.flv";
       },
       0,
       [](const Config& c) {
         EXPECT_EQ(c.outputFormat, "mp4");
         EXPECT_EQ(c.backupFileName, "/tmp/x.flv");
       }},
      {"mode 0 without devices",
       [](Param& p) {
         p.mic.clear();
         p.speaker.clear();
       },
       -1000, nullptr},
      {"mode 1 with a speaker only", [](Param& p) { p.p.mode = 1; p.mic.clear(); }, 0, nullptr},
      {"mode 2 without devices",
       [](Param& p) {
         p.p.mode = 2;
         p.mic.clear();
         p.speaker.clear();
       },
       0, nullptr},
      {"empty push URL", [](Param& p) { p.pushUrl.clear(); p.p.width = 1281; }, -1001,
       [](const Config& c) {
         EXPECT_EQ(c.width, 1296);
         EXPECT_EQ(c.captureTarget, u"desktop=12345");
         EXPECT_EQ(c.micName, u"Microphone (virtual)");
       }},
      {"empty backup name", [](Param& p) { p.withBackup = true; p.backup.clear(); }, -1001, nullptr},
  };
  for (const InitCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Param param;
    tc.edit(param);
    void* h = NimboPusher_Create();
    const NimboPusherParam* p = param.get();
    EXPECT_EQ(NimboPusher_InitParam(h, p), tc.result);
    if (tc.check) tc.check(Stats(h)->config);
    NimboPusher_Destroy(h);
  }
}

TEST(PusherInitParam, NullArgumentsGive910) {
  Param param;
  EXPECT_EQ(NimboPusher_InitParam(nullptr, param.get()), -910);
  void* h = NimboPusher_Create();
  EXPECT_EQ(NimboPusher_InitParam(h, nullptr), -910);
  for (int field = 0; field < 4; ++field) {
    NimboPusherParam p = *param.get();
    if (field == 0) p.speakerName = nullptr;
    if (field == 1) p.captureTarget = nullptr;
    if (field == 2) p.pushUrl = nullptr;
    if (field == 3) p.microphoneName = nullptr;
    EXPECT_EQ(NimboPusher_InitParam(h, &p), -910) << field;
  }
  // Partial copies stay, but nothing was posted: the status is still idle.
  EXPECT_EQ(Stats(h)->config.width, 1280);
  EXPECT_EQ(NimboPusher_InitParam(h, param.get()), 0);
  NimboPusher_Destroy(h);
}

TEST(PusherInitParam, SecondCallOnceAppliedGives1900) {
  Pusher pusher;
  Param param;
  ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
  EXPECT_EQ(pusher.events.WaitFor(1)[0], Ev(kPusher, 2, 5, 0, "Initial"));
  EXPECT_EQ(NimboPusher_InitParam(pusher.h, param.get()), -1900);
}

TEST(PusherInitParam, PushUrlIsLoggedWithoutItsQuery) {
  qortest::TempDir dir;
  nlp::CloseLogFileForTest();
  {
    Pusher pusher;
    NimboPusher_SetLogFileDir(pusher.h, dir.path().c_str());
    Param param;
    param.pushUrl = "rtmp://127.0.0.1:1935/live/s?sign=SECRETMARK&t=1";
    param.withBackup = true;
    param.backup = dir / "b.flv";
    ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
    pusher.events.WaitFor(1);
  }
  const std::string text = qortest::ReadFile(nlp::LogFilePathForTest());
  nlp::CloseLogFileForTest();
  nlp::SetLogDirectory(pushertest::DefaultLogDir());
  EXPECT_NE(text.find("NimboPusher InitParam pushUrl:rtmp://127.0.0.1:1935/live/s\n"), std::string::npos) << text;
  EXPECT_NE(text.find("NimboPusher InitParam height:832\n"), std::string::npos);
  EXPECT_NE(text.find("NimboPusher InitParam backupFileName:" + (dir / "b.flv")), std::string::npos);
  EXPECT_EQ(text.find("SECRETMARK"), std::string::npos);
}

// ---- status machine ----

TEST(PusherStatus, StartStopWithAScriptedRecording) {
  ScriptedRecording rec;
  Pusher pusher;
  EXPECT_EQ(NimboPusher_StartRecord(pusher.h), 0);
  EXPECT_EQ(pusher.events.WaitFor(1)[0], Ev(kPusher, 2, 0, -1, "State error in start(1)\n"));
  Param param;
  ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
  ASSERT_EQ(NimboPusher_StartRecord(pusher.h), 0);
  auto events = pusher.events.WaitFor(3);
  EXPECT_EQ(events[1], Ev(kPusher, 2, 5, 0, "Initial"));
  EXPECT_EQ(events[2], Ev(kPusher, 2, 8, 0, "Started"));
  EXPECT_EQ(Stats(pusher.h)->status.load(), nlp::PUSHER_STATUS_STARTED);

  NimboPusher_StartRecord(pusher.h);
  const auto before = std::chrono::steady_clock::now();
  NimboPusher_StopRecord(pusher.h);
  events = pusher.events.WaitFor(5);
  EXPECT_EQ(events[3], Ev(kPusher, 2, 0, -1, "State error in start(5)\n"));
  EXPECT_EQ(events[4], Ev(kPusher, 2, 9, 0, "Stopped1"));
  EXPECT_GE(events[4].at - before, std::chrono::milliseconds(100));
  EXPECT_EQ(rec.releases, 1);

  // Status 6: a second stop is a state error; InitParam is accepted again.
  NimboPusher_StopRecord(pusher.h);
  EXPECT_EQ(pusher.events.WaitFor(6)[5], Ev(kPusher, 2, 0, -1, "State error in stop(6)\n"));
  ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
  NimboPusher_InitParam(pusher.h, param.get());  // may pass before the first is applied
  NimboPusher_StartRecord(pusher.h);
  NimboPusher_StopRecord(pusher.h);
  pusher.events.WaitForDesc("Stopped1", 2);
  EXPECT_EQ(rec.opens, 2);
  EXPECT_EQ(rec.releases, 2);
}

TEST(PusherStatus, StopBeforeStartIsAStateError) {
  Pusher pusher;
  Param param;
  ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
  NimboPusher_StopRecord(pusher.h);
  auto events = pusher.events.WaitFor(2);
  EXPECT_EQ(events[1], Ev(kPusher, 2, 0, -1, "State error in stop(2)\n"));
  EXPECT_EQ(NimboPusher_InitParam(pusher.h, param.get()), -1900);
  // An initial message that was posted before the first was applied.
  Stats(pusher.h)->messages.push(std::make_shared<nlp::MediaMsg>(nlp::MEDIA_MESSAGE_INITIAL));
  events = pusher.events.WaitFor(3);
  EXPECT_EQ(events[2], Ev(kPusher, 2, 0, -1, "State error in initial(2)\n"));
}

TEST(PusherStatus, FailingStartReportsTheStepsErrorThenStopped2) {
  struct Case {
    bool ownEvent;
    std::vector<Event> expected;
  };
  const Case cases[] = {
      {true,
       {Ev(3, 1, -5, 0, "Open video device error\n"), Ev(kPusher, 2, 9, 0, "Stopped2")}},
      {false,
       {Ev(kPusher, 1, -1003, -1, "Started error(2)\n"), Ev(kPusher, 2, 9, 0, "Stopped2")}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.ownEvent);
    ScriptedRecording rec;
    rec.open = [&](nlp::LivePusher::RecordConfigOption& c) {
      if (tc.ownEvent) nlp::SendEvent(c, 3, 1, nlp::MapError(AVERROR(EIO)), 0, "Open video device error\n");
      return AVERROR(EIO);
    };
    Pusher pusher;
    Param param;
    ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
    NimboPusher_StartRecord(pusher.h);
    NimboPusher_StopRecord(pusher.h);
    pusher.events.WaitForDesc("Stopped2");
    auto events = pusher.events.Events();
    events.erase(events.begin());  // "Initial"
    EXPECT_EQ(events, tc.expected);
    EXPECT_EQ(rec.starts, 0);
    EXPECT_EQ(Stats(pusher.h)->status.load(), nlp::PUSHER_STATUS_STOPPED);
    // A new recording after the failed one.
    ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
  }
}

TEST(PusherStatus, DestroyWhileStartedDeliversStoppedFirst) {
  ScriptedRecording rec;
  EventRecorder events;
  void* h = NimboPusher_Create();
  events.Attach(h);
  Param param;
  ASSERT_EQ(NimboPusher_InitParam(h, param.get()), 0);
  NimboPusher_StartRecord(h);
  events.WaitForDesc("Started");
  // A worker that keeps raising events until the recording is released.
  nlp::LivePusher::RecordConfigOption* config = &Stats(h)->config;
  rec.workers.emplace_back([&rec, config] {
    while (!rec.stopping.load()) {
      nlp::SendEvent(*config, 8, 2, 0, 0, "worker");
      std::this_thread::yield();
    }
  });
  events.WaitForDesc("worker");
  EXPECT_EQ(NimboPusher_Destroy(h), 0);
  const size_t afterDestroy = events.Events().size();
  auto all = events.Events();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), Ev(kPusher, 2, 9, 0, "Stopped"));
  EXPECT_EQ(rec.releases, 1);
  EXPECT_EQ(all.size(), afterDestroy);
  EXPECT_EQ(NimboPusher_Destroy(nullptr), -910);
  EXPECT_EQ(NimboPusher_Version(nullptr), nullptr);
}

// ---- events ----

TEST(PusherEvents, FirstErrorRulesAcrossThreads) {
  Pusher pusher;
  auto& c = Stats(pusher.h)->config;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&c, i] { nlp::SendEvent(c, 6 + (i % 3), 1, -1 - i, 0, "error %d", i); });
  }
  for (auto& t : threads) t.join();
  auto events = pusher.events.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(c.firstErrorCode, events[0].code);
  // A network error after a first error is dropped; state events still pass.
  nlp::SendEvent(c, 18, 1, -907, 0, "net");
  nlp::SendEvent(c, 16, 2, 0, 0, "state");
  events = pusher.events.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].desc, "state");
}

TEST(PusherEvents, NetworkErrorsPassUntilAFirstErrorAndKeepTheFirstCode) {
  Pusher pusher;
  auto& c = Stats(pusher.h)->config;
  nlp::SendEvent(c, 18, 1, -907, 0, "net one");
  nlp::SendEvent(c, 18, 1, -32, 0, "net two");
  nlp::SendEvent(c, 8, 1, -5, 0, "video");
  nlp::SendEvent(c, 17, 1, -28, 0, "backup");
  auto events = pusher.events.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], Ev(18, 1, -907, 0, "net one"));
  EXPECT_EQ(events[1], Ev(18, 1, -32, 0, "net two"));
  EXPECT_EQ(events[2], Ev(8, 1, -5, 0, "video"));
  EXPECT_EQ(c.firstNetworkErrorCode, -907);
  EXPECT_EQ(c.firstErrorCode, -5);
}

TEST(PusherEvents, DescriptionIsCutAndANullCallbackSilences) {
  Pusher pusher;
  auto& c = Stats(pusher.h)->config;
  const std::string big(6000, 'd');
  nlp::SendEvent(c, 16, 2, 0, 0, "%s", big.c_str());
  nlp::SendEvent(c, 16, 2, 0, 0, "%s", "");  // empty: nothing sent
  auto events = pusher.events.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].desc, std::string(5119, 'd'));

  NimboPusher_SetRecordCallback(pusher.h, nullptr, nullptr);
  nlp::SendEvent(c, 8, 1, -5, 0, "silenced");
  EXPECT_EQ(c.firstErrorCode, 0);  // nothing recorded while silenced
  NimboPusher_SetRecordCallback(pusher.h, &pusher.events, &EventRecorder::Callback);
  nlp::SendEvent(c, 8, 1, -5, 0, "heard");
  events = pusher.events.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], Ev(8, 1, -5, 0, "heard"));
}

// ---- mute and UnInitParam ----

TEST(PusherMute, FlagAndUnInitParam) {
  ScriptedRecording rec;
  qortest::TempDir dir;
  nlp::CloseLogFileForTest();
  Pusher pusher;
  NimboPusher_SetLogLevel(pusher.h, 32);
  NimboPusher_SetLogFileDir(pusher.h, dir.path().c_str());
  EXPECT_EQ(NimboPusher_GetMicrophoneMuteStatus(pusher.h), 0);
  EXPECT_EQ(NimboPusher_muteMicrophone(pusher.h, 1), 0);
  EXPECT_EQ(NimboPusher_GetMicrophoneMuteStatus(pusher.h), 1);
  EXPECT_EQ(NimboPusher_muteMicrophone(pusher.h, 2), 0);
  EXPECT_EQ(NimboPusher_GetMicrophoneMuteStatus(pusher.h), 0);

  Param param;
  ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
  pusher.events.WaitForDesc("Initial");
  NimboPusher_muteMicrophone(pusher.h, 1);
  EXPECT_EQ(NimboPusher_UnInitParam(pusher.h), 0);  // status 2: clears
  EXPECT_EQ(NimboPusher_GetMicrophoneMuteStatus(pusher.h), 0);
  EXPECT_EQ(Stats(pusher.h)->scratch.fps, 15);
  EXPECT_EQ(Stats(pusher.h)->scratch.width, 0);
  EXPECT_EQ(Stats(pusher.h)->config.width, 1280);  // the stored parameters stay

  NimboPusher_StartRecord(pusher.h);
  pusher.events.WaitForDesc("Started");
  NimboPusher_muteMicrophone(pusher.h, 1);
  EXPECT_EQ(NimboPusher_UnInitParam(pusher.h), 0);  // status 5: only logs
  EXPECT_EQ(NimboPusher_GetMicrophoneMuteStatus(pusher.h), 1);
  const std::string text = qortest::ReadFile(nlp::LogFilePathForTest());
  nlp::CloseLogFileForTest();
  nlp::SetLogDirectory(pushertest::DefaultLogDir());
  nlp::SetLogThreshold(nlp::kDefaultLogThreshold);
  EXPECT_NE(text.find("NimboPusher uninitParma status:5\n"), std::string::npos);
  EXPECT_NE(text.find("NimboPusher muteMicrophone:2\n"), std::string::npos);
  EXPECT_NE(text.find("NimboPusher Microphone mute status:1\n"), std::string::npos);

  for (auto fn : {NimboPusher_UnInitParam, NimboPusher_StartRecord, NimboPusher_StopRecord,
                  NimboPusher_GetMicrophoneMuteStatus}) {
    EXPECT_EQ(fn(nullptr), -910);
  }
  EXPECT_EQ(NimboPusher_muteMicrophone(nullptr, 1), -910);
  EXPECT_EQ(NimboPusher_SetRecordCallback(nullptr, nullptr, nullptr), -910);
  NimboPusher_SetLogLevel(nullptr, 48);
  NimboPusher_SetLogFileDir(nullptr, "/tmp");
  EXPECT_EQ(nlp::LogThreshold(), nlp::kDefaultLogThreshold);
}

// ---- the message queue ----

TEST(PusherMessages, PostingBlocksWhileSixteenMessagesWait) {
  ScriptedRecording rec;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  rec.open = [&](nlp::LivePusher::RecordConfigOption&) {
    entered.set_value();
    released.wait();
    return 0;
  };
  Pusher pusher;
  Param param;
  ASSERT_EQ(NimboPusher_InitParam(pusher.h, param.get()), 0);
  NimboPusher_StartRecord(pusher.h);
  entered.get_future().wait();  // the control thread is busy in open
  for (int i = 0; i < 16; ++i) NimboPusher_StartRecord(pusher.h);
  EXPECT_EQ(Stats(pusher.h)->messages.size(), 16);
  auto blocked = std::async(std::launch::async, [&] { return NimboPusher_StopRecord(pusher.h); });
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(blocked.get(), 0);
  pusher.events.WaitForDesc("Stopped1");
  auto events = pusher.events.Events();
  // Initial, Started, 16 state errors in start(5), Stopped1: in posting order.
  ASSERT_EQ(events.size(), 19u);
  for (int i = 2; i < 18; ++i) EXPECT_EQ(events[i].desc, "State error in start(5)\n");
}

// ---- error mapping, version, exports ----

TEST(PusherErrors, MapsLibraryErrors) {
  const std::pair<int, int> table[] = {
      {AVERROR_HTTP_BAD_REQUEST, -400}, {AVERROR_HTTP_UNAUTHORIZED, -401}, {AVERROR_HTTP_FORBIDDEN, -403},
      {AVERROR_HTTP_NOT_FOUND, -404},   {AVERROR_HTTP_OTHER_4XX, -405},    {AVERROR_HTTP_SERVER_ERROR, -500},
      {AVERROR_BSF_NOT_FOUND, -900},    {AVERROR_BUG, -901},               {AVERROR_BUFFER_TOO_SMALL, -902},
      {AVERROR_DECODER_NOT_FOUND, -903}, {AVERROR_DEMUXER_NOT_FOUND, -904}, {AVERROR_ENCODER_NOT_FOUND, -905},
      {AVERROR_EOF, -906},              {AVERROR_EXIT, -907},              {AVERROR_EXTERNAL, -908},
      {AVERROR_FILTER_NOT_FOUND, -909}, {AVERROR_INVALIDDATA, -910},       {AVERROR_MUXER_NOT_FOUND, -911},
      {AVERROR_OPTION_NOT_FOUND, -912}, {AVERROR_PATCHWELCOME, -913},      {AVERROR_PROTOCOL_NOT_FOUND, -914},
      {AVERROR_STREAM_NOT_FOUND, -915}, {AVERROR_BUG2, -960},              {AVERROR_UNKNOWN, -961},
      {AVERROR_OUTPUT_CHANGED, -964},   {-2000, -1999},                    {-22, -22},
      {-5, -5},                         {-28, -28},                        {-1999, -1999},
      {0, 0},
  };
  for (const auto& [av, code] : table) EXPECT_EQ(nlp::MapError(av), code) << av;
}

TEST(PusherExports, ExactlyTheTwelveFunctions) {
  void* h = NimboPusher_Create();
  EXPECT_STREQ(NimboPusher_Version(h), "1.0.29.2");
  NimboPusher_Destroy(h);

  FILE* p = popen(("nm -DC --defined-only '" + std::string(QOR_NIMB_LIVE_PUSHER) + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (fgets(line, sizeof(line), p)) {
    std::string s(line);
    if (s.size() < 20) continue;
    char kind = s[17];
    if (kind != 'T' && kind != 'W' && kind != 'D' && kind != 'B' && kind != 'V' && kind != 'R' && kind != 'i')
      continue;
    std::string name = s.substr(19);
    name.erase(name.find_last_not_of("\n") + 1);
    names.insert(name);
  }
  pclose(p);
  const std::set<std::string> expected = {
      "NimboPusher_Create",          "NimboPusher_Destroy",       "NimboPusher_Version",
      "NimboPusher_SetLogLevel",     "NimboPusher_SetLogFileDir", "NimboPusher_InitParam",
      "NimboPusher_UnInitParam",     "NimboPusher_SetRecordCallback", "NimboPusher_StartRecord",
      "NimboPusher_StopRecord",      "NimboPusher_muteMicrophone", "NimboPusher_GetMicrophoneMuteStatus",
  };
  EXPECT_EQ(names, expected);
}

}  // namespace
