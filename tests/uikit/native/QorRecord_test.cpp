// The teacher's class recorder over a pusher that records its calls: what it
// hands the pusher, what the page and telemetry hear, and how it restarts.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>

#include "AppDoc.h"
#include "KitFolders.h"
#include "business/Business.h"
#include "native/storage/LocalStorage.h"
#include "native/record/QorRecord.h"
#include "../business/business_test_support.h"
#include "../pulvar/pulvar_sink.h"
#include "qortest_temp_dir.h"
#include "recording_pusher.h"

namespace {

using recordtest::RecordingPusher;
using std::chrono::seconds;

// The texts a failure can carry. After a refused start the page gets the general one, while the
// telemetry record names the precise reason.
constexpr char kGeneral[] = "课程录制网络及其它出现异常,请退出教室重新进入";
constexpr char kNetwork[] = "网络问题课程录制失败，请检查网络，退出教室重新进入。";
constexpr char kDevices[] = "课程录制失败请先设置好麦克风和扬声器，退出教室重新进入。";
constexpr char kDisk[] = "课程录制磁盘空间不足，请检查磁盘空间，请退出教室重进";
constexpr char kDeviceError[] = "录制设备错误，请检查设备，退出教室重进";
constexpr char kNoUrl[] = "录制远程服务地址不存在，请退出教室重新进入。";
// Sits in the query of the push address as its signature, so one search for it shows whether the
// signature leaked.
constexpr char kMarker[] = "SIGMARKER77";

Json::Value Parse(const std::string& text) { return qortest::ParseJson(text); }

// One pusher record from the telemetry sink, cut down to the fields the tests compare; body is the
// parsed JSON text of the record.
struct Telemetry {
  std::string tag, level, func;
  int code;
  Json::Value body;
};

// 09:03:05 on 7 May 2024, local time.
std::chrono::system_clock::time_point May7() {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so May is 4. With tm_isdst at -1, mktime works
  // out itself whether daylight saving time applies.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 3;
  t.tm_sec = 5;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Runs the real recorder against a recording pusher, hand-fired timers and a clock that stands
// still until a test moves it. Recorder calls are queued on the runner, so a test drains it before
// looking at the outcome; pusher events are raised by hand.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recordtest::KitDataFolder();
    // The recorder keeps its state in globals, so each test begins by clearing what an earlier one
    // left.
    record::ResetForTest();
    WriteLocalStorageFile("active_hwd", "4194305");
    WriteLocalStorageFile("pushUrl", std::string("rtmp://127.0.0.1:1935/live/t?sign=") + kMarker);
    WriteLocalStorageFile("MicroDId", "Microphone (virtual)");
    WriteLocalStorageFile("SpeakerDId", "扬声器 (virtual)");
    now_ = May7();
    // The recorder may ask for the time on the runner's thread while a test moves the clock on its
    // own, hence the lock here and in At.
    record::SetWallClockForTest([this] {
      std::lock_guard<std::mutex> guard(clock_lock_);
      return now_;
    });
    client::business::SetResponseInstance(&page_);
  }
  void TearDown() override {
    // The runner goes before the page and the clock that its tasks use. The clock function
    // captures this fixture, so it must be taken out before the fixture dies.
    runner_.reset();
    client::business::ReleaseResponseInstance(&page_);
    record::SetWallClockForTest(nullptr);
    record::ResetForTest();
  }

  // The offset counts from 09:03:05 and not from the previous call: At(50) followed by At(100)
  // leaves the clock at 100 seconds, not 150.
  void At(int seconds_after) {
    std::lock_guard<std::mutex> guard(clock_lock_);
    now_ = May7() + seconds(seconds_after);
  }
  void Drain() { runner_->Drain(); }
  // Create and start, then the pusher's "Started".
  void Recording() {
    // Both calls only queue work. Without the drain the "Started" event could arrive before the
    // pusher had been created and started.
    record::initRecord();
    record::startRecord(1234);
    Drain();
    pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STARTED, "Started");
  }
  // Checks the envelope of each event while parsing it, so a call also proves that the page heard
  // nothing but record states since the last Clear.
  std::vector<Json::Value> RecordStates() {
    std::vector<Json::Value> out;
    for (const auto& e : page_.Events()) {
      EXPECT_EQ("onRecordState", e.name);
      EXPECT_EQ(200, e.code);
      EXPECT_EQ(-1, e.serial);
      EXPECT_NE(std::string::npos, e.json.find("\n   \"desc\""));  // styled
      out.push_back(Parse(e.json));
    }
    return out;
  }
  // Json values compare as whole objects, so an event with an extra or missing key differs from
  // the one built here.
  static Json::Value State(int status, int errorcode, const std::string& desc) {
    Json::Value v;
    v["status"] = status;
    v["errorcode"] = errorcode;
    v["desc"] = desc;
    return v;
  }
  // The sink holds events of other tags too, which are skipped. It is not cleared between the rows
  // of a table, so the result covers the whole test so far.
  std::vector<Telemetry> Records() {
    std::vector<Telemetry> out;
    for (const Json::Value& a : sink_.Events()) {
      if (a[1].asString() != "zud_nimboPusher") continue;
      out.push_back({a[1].asString(), a[4].asString(), a[2].asString(), a[5].asInt(), Parse(a[8].asString())});
    }
    return out;
  }
  // Compares the full recorded text, arguments included: "SetLogLevel" alone would not match
  // "SetLogLevel 32".
  int Count(const std::string& name) {
    int n = 0;
    for (const auto& c : pusher_.Names()) n += c == name;
    return n;
  }

  qortest::PulvarSink sink_;
  businesstest::LogCapture log_{"Recorder"};
  businesstest::Receiver page_;
  RecordingPusher pusher_;
  recordtest::Timers timers_;
  std::mutex clock_lock_;
  std::chrono::system_clock::time_point now_;
  // Declared last, so that it is built after the pusher, page and timers its tasks work with, and
  // would be destroyed before them.
  std::unique_ptr<recordtest::RecorderRunner> runner_ = std::make_unique<recordtest::RecorderRunner>();
};

TEST_F(RecorderTest, CreatesOnceAndHandsThePusherTheClassRecord) {
  record::initRecord();
  record::initRecord();
  record::startRecord(1234);
  Drain();
  // The two inits must yield a single Create, and the log folder and the callback must be set
  // before the first InitParam.
  EXPECT_EQ(pusher_.Names(), (std::vector<std::string>{"Create", "SetLogLevel 32", "Version", "SetLogFileDir",
                                                        "SetRecordCallback", "InitParam", "StartRecord"}));
  EXPECT_EQ(client::GetDataFolder(), pusher_.logDir());
  const auto params = pusher_.Params();
  ASSERT_EQ(1u, params.size());
  const recordtest::Param& p = params[0];
  EXPECT_EQ(0, p.mode);
  EXPECT_EQ(u"Microphone (virtual)", p.microphone);
  EXPECT_EQ(u"扬声器 (virtual)", p.speaker);
  // The window travels as the text stored under active_hwd, not as a number.
  EXPECT_EQ(u"4194305", p.target);
  EXPECT_EQ(std::vector<int>({1, 1, 0, 0}), std::vector<int>({p.enableScale, p.desktopCapture, p.enableAgc, p.useMp4}));
  EXPECT_EQ(std::string("rtmp://127.0.0.1:1935/live/t?sign=") + kMarker, p.pushUrl);
  // The built-in teacher room is 1112 by 720.
  EXPECT_EQ(std::vector<int>({1280, 828, 15, 409600, 131072, 614400}),
            std::vector<int>({p.width, p.height, p.fps, p.vbps, p.min_vbps, p.max_vbps}));
  // Month and day carry no leading zero while the time does: 2024, 5 and 7 give 202457, then
  // 090305.
  EXPECT_EQ(client::GetRecordFolder() + "1234_202457-090305.flv", p.backup);

  // A second start in the same second (no "Started" yet) does not reuse a
  // backup that exists.
  std::ofstream(p.backup) << "earlier";
  // The clock has not moved, so the plain name comes up again; because that file now exists, the
  // name gets the suffix _1.
  record::startRecord(1234);
  Drain();
  ASSERT_EQ(2u, pusher_.Params().size());
  EXPECT_EQ(client::GetRecordFolder() + "1234_202457-090305_1.flv", pusher_.Params()[1].backup);
  // The clock is fixed, so a leftover file would make the next run's first backup end in _1 and
  // fail the check above.
  std::remove(p.backup.c_str());

  const auto records = Records();
  // One record for the creation, although init was called twice, and one for each of the two
  // starts.
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ("NimboPusher_Create", records[0].func);
  EXPECT_EQ("3", records[0].level);
  EXPECT_EQ(3030000, records[0].code);
  EXPECT_EQ("2.0.0.7", records[0].body["libNimboPusher ver"].asString());
  EXPECT_EQ("初始化成功", records[0].body["desc"].asString());
  EXPECT_EQ("NimboPusher_StartRecord", records[1].func);
  EXPECT_EQ(3030002, records[1].code);
  EXPECT_EQ("调用开始录制成功", records[1].body["desc"].asString());
  EXPECT_EQ("4194305", records[1].body["winId"].asString());
  // The address is cut at the question mark before it is reported, which drops the signature.
  EXPECT_EQ("rtmp://127.0.0.1:1935/live/t", records[1].body["pushUrl"].asString());
  EXPECT_TRUE(log_.AnyHas("libNimboPusher start record success. url : rtmp://127.0.0.1:1935/live/t "));
  EXPECT_TRUE(page_.Events().empty());  // the page hears of the start from the pusher

  // The signature is in no log line and no telemetry record, also when
  // things fail.
  pusher_.initResult = -1900;
  // Three failure paths run before the search: refused parameters, a network error and a stop.
  record::startRecord(1234);
  pusher_.Raise(LIVE_PUSHER_MODULE_NETWORK, LIVE_PUSHER_EVENT_ERROR, -10054, "push failed");
  record::stopRecord(true);
  Drain();
  for (const std::string& line : log_.All()) EXPECT_EQ(std::string::npos, line.find(kMarker)) << line;
  // Reads the sink's raw file and not Records, so the search also covers events of other tags.
  std::ifstream in(sink_.path());
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Shows first that the file does hold pusher records; otherwise the search for the marker would
  // pass on an empty file.
  EXPECT_NE(std::string::npos, all.find("zud_nimboPusher"));
  EXPECT_EQ(std::string::npos, all.find(kMarker));
}

// The first two rows fail on the recorder's own checks, before any pusher call, so they carry
// error code 0 and no operation. The last two carry the pusher's result and the name of the call
// that refused.
TEST_F(RecorderTest, FailedStartsTellThePageAndTelemetry) {
  struct Row {
    const char* name;
    const char* url;
    const char* speaker;
    int initResult, startResult;
    int inits;  // calls of NimboPusher_InitParam
    int errorcode;
    const char* operation;
    const char* reason;
  };
  const Row rows[] = {
      {"no push address", "", "Speakers", 0, 0, 0, 0, "", kNoUrl},
      {"no speaker", "rtmp://127.0.0.1/live/x", "", 0, 0, 0, 0, "", kDevices},
      {"parameters refused", "rtmp://127.0.0.1/live/x", "Speakers", -1900, 0, 1, -1900, "NimboPusher_InitParam",
       "启动录制失败，请退出教室重新进入。"},
      {"start refused", "rtmp://127.0.0.1/live/x", "Speakers", 0, -1900, 1, -1900, "NimboPusher_StartRecord",
       "启动录制失败，请退出教室重新进入。"},
  };
  record::initRecord();
  Drain();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteLocalStorageFile("pushUrl", row.url);
    WriteLocalStorageFile("SpeakerDId", row.speaker);
    pusher_.initResult = row.initResult;
    pusher_.startResult = row.startResult;
    pusher_.Clear();
    page_.Clear();
    // Telemetry piles up over the rows, so each row counts from here and must add exactly one
    // record.
    const size_t before = Records().size();
    record::startRecord(1234);
    Drain();
    // With no address or no speaker the pusher must not be touched at all; a refused start still
    // shows one InitParam.
    EXPECT_EQ(row.inits, Count("InitParam"));
    EXPECT_EQ(RecordStates(), std::vector<Json::Value>{State(0, row.errorcode, kGeneral)});
    const auto records = Records();
    ASSERT_EQ(before + 1, records.size());
    const Telemetry& t = records.back();
    EXPECT_EQ("1", t.level);
    EXPECT_EQ(row.operation, t.func);
    EXPECT_EQ(3030003, t.code);
    EXPECT_EQ(row.errorcode, t.body["ret"].asInt());
    EXPECT_EQ("调用开始录制失败", t.body["desc"].asString());
    EXPECT_EQ(row.reason, t.body["reason"].asString());
    // Nothing retries a failed start.
    EXPECT_TRUE(timers_.Delays().empty());
    // A failed start is not a shutdown: the flag stays clear, so the next row can start again on
    // the same pusher.
    EXPECT_FALSE(record::g_shutdown.load());
  }
  EXPECT_TRUE(log_.AnyHas("libNimboPusher url error return."));
  EXPECT_TRUE(log_.AnyHas("libNimboPusher device error MicroDId.SpeakerDid."));
  EXPECT_TRUE(log_.AnyHas("libNimboPusher setparam fail."));
  EXPECT_TRUE(log_.AnyHas("libNimboPusher start record fail."));
}

// IsRecord 0 suppresses the start altogether. SettingWindow 0 gives a height of 720 in place of
// 828, and an empty configuration behaves as if both were switched on.
TEST_F(RecorderTest, RecordFlagAndWindowTableFromTheConfiguration) {
  struct Row {
    const char* xml;
    int starts;
    int height;
  };
  const Row rows[] = {{"<IsRecord>0</IsRecord>", 0, 0},
                      {"<IsRecord>1</IsRecord><SettingWindow>0</SettingWindow>", 1, 720},
                      {"", 1, 828}};
  record::initRecord();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.xml);
    qortest::TempDir module;
    std::ofstream(module.path() + "/config.xml") << "<?xml version=\"1.0\"?>" << row.xml;
    // The document lives to the end of the pass, beyond the drain, so the queued start still finds
    // it. The folder is declared earlier and therefore outlives it.
    auto doc = std::make_unique<client::AppDocIml>(module.path() + "/");
    pusher_.Clear();
    record::startRecord(77);
    Drain();
    EXPECT_EQ(row.starts, Count("StartRecord"));
    // A row without a start has no parameters to look at, and at(0) would throw on the empty list.
    if (row.starts) EXPECT_EQ(row.height, pusher_.Params().at(0).height);
  }
  // A class that is not to be recorded is no error, so the page is told nothing.
  EXPECT_TRUE(page_.Events().empty());
}

TEST_F(RecorderTest, NetworkErrorsRestartUntilThreeFallWithinTwoMinutes) {
  struct Row {
    std::vector<int> at;
    bool shutsDown;
  };
  // The window slides over the last three errors. In the third row the error at 200 makes a span
  // of 0 to 200, too long, so the recorder restarts; the one at 238 makes 119 to 238, which is 119
  // seconds, and shuts it down. In the second row the three errors span 260 seconds.
  const Row rows[] = {{{0, 50, 100}, true}, {{0, 130, 260}, false}, {{0, 119, 200, 238}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.at));
    record::ResetForTest();
    pusher_.Clear();
    page_.Clear();
    Recording();
    ASSERT_EQ(RecordStates(), std::vector<Json::Value>{State(1, 0, "课堂录制准备开始")});
    EXPECT_TRUE(record::g_recording.load());
    // Drops the "Started" state just checked, so that the next look at the page shows the effect
    // of the errors alone.
    page_.Clear();
    for (size_t i = 0; i < row.at.size(); ++i) {
      At(row.at[i]);
      const bool last = i + 1 == row.at.size();
      pusher_.Raise(LIVE_PUSHER_MODULE_NETWORK, LIVE_PUSHER_EVENT_ERROR, -10054, "Network error");
      Drain();
      // Each error stops the recording exactly once, whether or not a restart follows.
      EXPECT_EQ(static_cast<int>(i + 1), Count("StopRecord"));
      pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STOPPED, "Stopped1");
      EXPECT_FALSE(record::g_recording.load());
      if (last && row.shutsDown) {
        EXPECT_TRUE(record::g_shutdown.load());
        // After the shutdown the stopped event must not schedule a retry, or the recorder would
        // come back after the page was told to re-enter.
        EXPECT_TRUE(timers_.Delays().empty());
        EXPECT_EQ(RecordStates(), std::vector<Json::Value>{State(0, -10054, kNetwork)});
        break;
      }
      // Errors that still lead to a restart are kept from the page; it hears only of the one that
      // ends the recording.
      EXPECT_TRUE(page_.Events().empty());
      // The retry is set by the stopped event, 5 seconds ahead, and runs here only because FireAll
      // triggers it.
      EXPECT_EQ(timers_.Delays(), std::vector<int64_t>{5000});
      timers_.FireAll();
      Drain();
      // The first start plus one for each restart: after the first error, with i at 0, there are
      // 2.
      EXPECT_EQ(static_cast<int>(i + 2), Count("StartRecord"));
      pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STARTED, "Started");
      page_.Clear();
    }
    // Old errors stay in the list. The third row ends with 4 entries although only the last three
    // decide.
    EXPECT_EQ(row.at.size(), record::g_networkErrors.size());
    const auto records = Records();
    ASSERT_FALSE(records.empty());
    bool counted = false;
    for (const Telemetry& t : records) {
      // The running count goes into each error record, so the record of the last error carries the
      // number of errors in the row. The 18 checked below is the network module's number.
      if (t.func == "NimboPusher_Error" && t.body["error_times"].asInt() == static_cast<int>(row.at.size())) {
        counted = t.code == 3030003 && t.body["desc"].asString() == "Network error" &&
                  t.body["ELivePusherModuleType"].asInt() == 18 && t.body["errorCode"].asInt() == -10054;
      }
    }
    EXPECT_TRUE(counted);
    Drain();
  }
}

// Unlike network errors, these reach the page at the first occurrence, with the pusher's code and
// a text for the cause, and the recorder restarts all the same.
TEST_F(RecorderTest, ErrorsOfOtherModulesNameTheirCauseAndRestartAfterTheStop) {
  struct Row {
    ELivePusherModuleType module;
    int code;
    const char* text;
  };
  const Row rows[] = {{LIVE_PUSHER_MODULE_BACKUP, -28, kDisk},
                      {LIVE_PUSHER_MODULE_MICROPHONE, -1, kDevices},
                      {LIVE_PUSHER_MODULE_SPEAKER, -5, kDeviceError},
                      {LIVE_PUSHER_MODULE_VIDEO_ENCODER, -12, kGeneral}};
  // Started once for the whole table: each pass ends with a "Started" event, which leaves the
  // recorder running for the next row.
  Recording();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    page_.Clear();
    pusher_.Clear();
    // The pusher may give no message, so the handler has to cope with a null text.
    pusher_.Raise(row.module, LIVE_PUSHER_EVENT_ERROR, row.code, nullptr);
    Drain();
    EXPECT_EQ(RecordStates(), std::vector<Json::Value>{State(0, row.code, row.text)});
    EXPECT_EQ(pusher_.Operations(), std::vector<std::string>{"StopRecord"});
    EXPECT_TRUE(timers_.Delays().empty());  // not before the stopped event
    pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STOPPED, "Stopped1");
    // The stop alone sets no timer. Only the stopped event does, so a new start cannot overlap a
    // recording that is still closing.
    EXPECT_EQ(timers_.Delays(), std::vector<int64_t>{5000});
    timers_.FireAll();
    Drain();
    EXPECT_EQ(pusher_.Operations(), (std::vector<std::string>{"StopRecord", "InitParam", "StartRecord"}));
    pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STARTED, "Started");
  }
  EXPECT_TRUE(log_.AnyHas("libNimboPusher , except other error."));
  // Events that are neither errors nor start and stop are only logged.
  page_.Clear();
  pusher_.Clear();
  // An error event with code 0 does not count as an error: no stop, no restart and no word to the
  // page.
  pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_ERROR, 0, "not an error");
  pusher_.Raise(LIVE_PUSHER_MODULE_MICROPHONE, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_AUDIO_NOT_SYNC, "sync");
  Drain();
  EXPECT_TRUE(page_.Events().empty());
  EXPECT_TRUE(pusher_.Names().empty());
  EXPECT_TRUE(log_.AnyHas("libNimboPusher callback module 1 type 2 code 100, sync"));
}

TEST_F(RecorderTest, StopsRetriesAndShutdown) {
  Recording();
  // A retry while recording does nothing.
  pusher_.Clear();
  // The recording flag is still set after "Started", and the retry checks it before it touches the
  // pusher.
  record::retry_record();
  Drain();
  EXPECT_TRUE(pusher_.Names().empty());

  // A failed stop without shutdown retries after 10 s; with shutdown not.
  pusher_.stopResult = -1;
  record::stopRecord(true);
  Drain();
  EXPECT_TRUE(timers_.Delays().empty());
  // The argument says whether the recorder is to stay down. With false, a refused stop is worth
  // another attempt, here 10 seconds later against the 5 after a stopped event.
  record::stopRecord(false);
  Drain();
  EXPECT_EQ(timers_.Delays(), std::vector<int64_t>{10000});
  EXPECT_TRUE(log_.AnyHas("libNimboPusher stop record fail."));
  // The refused stop brought no stopped event, so the recording flag is still set and the fired
  // retry ends without a new start.
  timers_.FireAll();
  Drain();
  EXPECT_EQ(0, Count("InitParam"));  // still recording

  // A stopped event after a stop with shutdown schedules nothing, and a
  // retry once shut down does nothing.
  pusher_.stopResult = 0;
  record::stopRecord(true);
  Drain();
  pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STOPPED, "Stopped1");
  EXPECT_TRUE(timers_.Delays().empty());
  record::retry_record();
  Drain();
  EXPECT_EQ(0, Count("InitParam"));
  // The second call finds no pusher any more, so Destroy runs once.
  record::unitRecord();
  record::unitRecord();
  Drain();
  EXPECT_EQ(1, Count("Destroy"));
  EXPECT_EQ(nullptr, record::g_pusher);

  // Without a pusher a stop only keeps the flag.
  pusher_.Clear();
  // The flag was true from the stop with shutdown; this call sets it back to false although there
  // is nothing to stop.
  record::stopRecord(false);
  Drain();
  EXPECT_FALSE(record::g_shutdown.load());
  EXPECT_TRUE(pusher_.Names().empty());

  const auto records = Records();
  int failed = 0, stopped = 0;
  for (const Telemetry& t : records) {
    if (t.func != "NimboPusher_StopRecord") continue;
    if (t.code == 3030004 && t.level == "1" && t.body["reason"] == "libNimboPusher stop record fail") failed++;
    if (t.code == 3030005 && t.level == "3" && t.body["desc"] == "调用停止录制成功。") stopped++;
  }
  // Two stops ran with the result -1 and one with 0. The stop without a pusher leaves no record,
  // so it adds to neither count.
  EXPECT_EQ(2, failed);
  EXPECT_EQ(1, stopped);
}

// The callers only post, and the order of posting is the order the pusher sees. A mute that comes
// before the pusher exists is applied after its creation and before the first InitParam.
TEST_F(RecorderTest, EveryPusherCallRunsOnTheRunnerInPostingOrder) {
  record::muteMicrophone(true);  // before the pusher exists: kept
  record::initRecord();
  record::startRecord(1234);
  record::muteMicrophone(false);
  // The stopped event that the pusher raises during its stop is taken by the
  // stop task.
  pusher_.onStop = [this] {
    // The event comes from a second thread while the stop call is still running and waiting for it
    // in join. A handler that waited for the runner would therefore deadlock here.
    std::thread event([this] {
      pusher_.Raise(LIVE_PUSHER_MODULE_PUSHER, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_STOPPED, "Stopped1");
    });
    event.join();
  };
  record::stopRecord(true);
  // Destroy must come after the stop has finished, which holds because the stop task waits for the
  // stopped event before the next task runs.
  record::unitRecord();
  Drain();
  EXPECT_EQ(pusher_.Names(),
            (std::vector<std::string>{"Create", "SetLogLevel 32", "Version", "SetLogFileDir", "SetRecordCallback",
                                      "muteMicrophone 1", "InitParam", "StartRecord", "muteMicrophone 0",
                                      "StopRecord", "Destroy"}));
  const std::thread::id worker = runner_->worker_id();
  EXPECT_NE(runner_->id(), worker);
  for (const auto& call : pusher_.Calls()) EXPECT_EQ(worker, call.thread) << call.name;
  // Empty, because the stop task took the event out; one left behind could end the wait of a later
  // stop too early.
  EXPECT_EQ(0u, record::g_stopEvents.Size());

  // Without a stopped event the stop task gives up after its wait.
  record::initRecord();
  pusher_.onStop = nullptr;
  // Finishes the creation first, so that the time measured below is that of the stop alone. The
  // pusher had to be made anew after the unitRecord above.
  Drain();
  const auto before = std::chrono::steady_clock::now();
  record::stopRecord(true);
  Drain();
  // Only a lower bound is checked, so a slow machine cannot make this fail.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));

  // Once the runner is gone a call is logged and dropped, not thrown into
  // the caller's thread.
  runner_->Stop();
  pusher_.Clear();
  EXPECT_NO_THROW(record::stopRecord(true));
  EXPECT_NO_THROW(record::muteMicrophone(true));
  // The text must match the log line letter for letter, its spelling included.
  EXPECT_TRUE(log_.AnyHas("record stopRecord not posted: runner not runing"));
  EXPECT_TRUE(pusher_.Names().empty());
}

// After the failed creation none of the setup calls follow. The start is still attempted but gets
// no further than InitParam.
TEST_F(RecorderTest, ACreationFailureIsReportedAndLaterStartsFail) {
  pusher_.createFails = true;
  record::initRecord();
  record::startRecord(1234);
  Drain();
  EXPECT_EQ(pusher_.Names(), (std::vector<std::string>{"Create", "InitParam"}));
  EXPECT_TRUE(log_.AnyHas("libNimboPusher create fail."));
  const auto records = Records();
  ASSERT_FALSE(records.empty());
  // Creation reports 3030001 on failure, against 3030000 on success.
  EXPECT_EQ(3030001, records[0].code);
  EXPECT_EQ("初始化失败", records[0].body["desc"].asString());
}

}  // namespace
