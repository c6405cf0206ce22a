// The page's read-aloud object on the in-process renderer: argument checks,
// the start and failure results delivered inside the call, a recorder's
// 10-ms blocks at 16 kHz into the engine, and the engine's results reaching
// every page from the engine's thread. The kit's own recorder keeps a
// device table of its own inside its shared library, which this program
// cannot fill, so the recorder here plays a tone in its place: silence for
// the device "quiet".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "IDeviceManagers.h"
#include "KitFolders.h"
#include "util/SteadyStopwatch.h"
#include "native/storage/LocalStorage.h"
#include "native/pages/V8AISound.h"
#include "native/speech/VantorAISound.h"
#include "../v8imsdk_fixture.h"

namespace {

using qortest::im::V8IMSDKTest;

std::mutex g_lock;
std::vector<std::string> g_notes;  // guarded by g_lock
std::atomic<int> g_start_answer{0};
std::atomic<long long> g_fed_level{0};
std::atomic<int> g_blocks{0};
std::atomic<int> g_odd_blocks{0};

void Note(const std::string& text) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_notes.push_back(text);
}
std::vector<std::string> TakeNotes() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> taken;
  taken.swap(g_notes);
  return taken;
}

// An engine that notes its calls and sums what it is fed; its result comes
// from a thread of its own.
class NotingEngine : public vantor_ai_sound::IVantorAISound {
 public:
  explicit NotingEngine(vantor_ai_sound::VantorAIResultCallback callback) : callback_(callback) {
    Note("create");
  }
  ~NotingEngine() override {
    if (result_.joinable()) result_.join();
    Note("delete");
  }
  int32_t IVantorAISoundStart(const char* param) override {
    Note(std::string("start ") + param);
    return g_start_answer.load();
  }
  int32_t IVantorAISoundStop() override {
    Note("stop");
    result_ = std::thread([cb = callback_] {
      const char text[] = "{\"score\":87}";
      cb(0, text, static_cast<int>(sizeof text - 1));
    });
    return 0;
  }
  int32_t IVantorAISoundFeed(const void* data, int32_t size) override {
    const int16_t* s = static_cast<const int16_t*>(data);
    long long sum = 0;
    for (int32_t i = 0; i < size / 2; ++i) sum += std::abs(static_cast<int>(s[i]));
    g_fed_level += sum;
    ++g_blocks;
    if (size != 320) ++g_odd_blocks;
    return 0;
  }

 private:
  vantor_ai_sound::VantorAIResultCallback callback_;
  std::thread result_;
};

vantor_ai_sound::IVantorAISound* MakeNoting(vantor_ai_sound::VantorAIFunctionType,
                                            vantor_ai_sound::VantorAIResultCallback callback) {
  return new NotingEngine(callback);
}

// 10-ms blocks of a 440 Hz tone at the asked rate, from a thread of its
// own, in step with the clock.
class ToneRecorder : public morva_media_kit::MorvaAudioDeviceInterface {
 public:
  ~ToneRecorder() override {
    StopAudioRecord();
    Note("recorder destroyed");
  }
  int StartAudioRecord(morva_media_kit::MorvaAudioRecordCallback* sink, int rate, int channels) override {
    Note("record " + std::to_string(rate) + " " + std::to_string(channels));
    StopAudioRecord();
    running_ = true;
    thread_ = std::thread([this, sink, rate, channels] {
      std::vector<int16_t> block(static_cast<size_t>(rate / 100 * channels));
      auto next = std::chrono::steady_clock::now();
      for (long n = 0; running_; ++n) {
        for (size_t i = 0; i < block.size(); ++i)
          block[i] = silent_ ? 0 : static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (n * rate / 100 + i) / rate));
        sink->OnAudioRecordData(block.data(), block.size() / channels, 2, channels, rate, 0);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
    return 0;
  }
  int StopAudioRecord() override {
    running_ = false;
    if (thread_.joinable()) {
      thread_.join();
      Note("record stopped");
    }
    return 0;
  }
  int SetMicrophoneVolume(unsigned int) override { return 0; }
  int SetRecordingDevice(const char* id) override {
    Note(std::string("device ") + id);
    silent_ = std::string(id) == "quiet";
    return 0;
  }

 private:
  std::atomic<bool> running_{false};
  std::atomic<bool> silent_{false};
  std::thread thread_;
};

morva_media_kit::MorvaAudioDeviceInterface* MakeRecorder() { return new ToneRecorder; }

// The adapter's microphones: only "loud".
struct FirstMic : vantor::IAudioInputManager {
  unsigned GetVolume() override { return 0; }
  bool SetVolume(unsigned) override { return true; }
  unsigned GetDeviceCount() override { return 1; }
  const char* GetCurDeviceID() override { return "loud"; }
  bool SetCurDevice(const char*) override { return true; }
  bool GetDevice(unsigned index, char* name, char* id) override {
    if (index != 0) return false;
    std::snprintf(name, 512, "Mic loud");
    std::snprintf(id, 512, "loud");
    return true;
  }
  void TestAudInputDevice(bool, int, int) override {}
};

class AISoundTest : public V8IMSDKTest {
 protected:
  static void SetUpTestSuite() {
    if (client::GetDataFolder().empty()) {
      static auto* home = new qortest::TempDir;  // the folders are fixed once per process
      setenv("XDG_DATA_HOME", home->path().c_str(), 1);
      client::InitKitFolders();
    }
  }
  void SetUp() override {
    ::WriteLocalStorageFile("MicroDId", "");
    client::V8AISound::SetRecorderFactoryForTesting(&MakeRecorder);
    vantor::IAudioInputManager::SetInstanceForTesting(&mic_);
    vantor_ai_sound::IVantorAISound::SetFactoryForTesting(&MakeNoting);
    g_start_answer = 0;
    g_fed_level = 0;
    g_blocks = 0;
    g_odd_blocks = 0;
    TakeNotes();
    V8IMSDKTest::SetUp();
    pages_ = LoadPage();
    for (auto& page : pages_) Eval(page, "qorAISound.onAISoundResult = keep; 0");
  }
  void TearDown() override {
    qor::cef::RunRendererTasks(0);
    pages_.clear();
    V8IMSDKTest::TearDown();
    vantor_ai_sound::IVantorAISound::SetFactoryForTesting(nullptr);
    vantor::IAudioInputManager::SetInstanceForTesting(nullptr);
    client::V8AISound::SetRecorderFactoryForTesting(nullptr);
  }
  // The call's result and what the page received during it.
  std::string Start(const std::string& argument, size_t page = 0) {
    return Json(pages_[page], "(function() { got = []; var r = qorAISound.RealTimeSoundStart(" + argument +
                                  "); return [r, got]; })()");
  }

  FirstMic mic_;
  std::vector<CefRefPtr<CefV8Context>> pages_;
};

// Arguments: each wrong form throws its text and starts nothing.
TEST_F(AISoundTest, WrongArgumentsThrowAndStartNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invalid arguments; expecting Json String arguments"},
      {"5", "Invalid arguments; expecting Json String arguments"},
      {"'{}', '{}'", "Invalid arguments; expecting Json String arguments"},
      {"'not json'", "Invalid arguments; Json String Format Error "},
      {"'{\"mode_type\":\"0\"}'", "Invalid arguments; Json String Format Error "},
      {"'{\"mode_type\":0,\"mode_func_type\":99999999999}'", "Invalid arguments; Json String Format Error "},
      {"'{\"mode_type\":0,\"mode_func_type\":1,\"param\":{}}'", "Invalid arguments; Json String Format Error "},
      {"'{\"mode_type\":-1}'", "Invalid arguments; Invalid Mode Type"},
      {"'{\"mode_type\":4}'", "Invalid arguments; Invalid Mode Type"},
      {"'{\"mode_type\":0,\"mode_func_type\":4}'", "Invalid arguments; Invalid Mode Type"},
      {"'{\"mode_type\":1}'", "DO Not Implement Function !!"},
  };
  for (const auto& [argument, text] : cases) {
    EXPECT_EQ(std::string("throw:") + text, Start(argument)) << argument;
  }
  EXPECT_EQ(TakeNotes(), std::vector<std::string>());
  // A number for the result function throws and keeps the earlier one.
  EXPECT_EQ("throw:Invalid attribute, must a function", Eval(pages_[0], "qorAISound.onAISoundResult = 5; 0"));
  EXPECT_EQ("[true,[[\"{\\\"error_code\\\":1001,\\\"mode_type\\\":3}\\n\"]]]",
            Start("'{\"mode_type\":0,\"mode_func_type\":3}'"));
}

// A start records the chosen microphone at 16 kHz mono into the engine in
// 320-byte blocks and tells the page 1001 before it returns; kind 3 starts
// nothing; a second start releases the first pair before making the next;
// a stop stops the recorder, then the engine, whose result reaches both
// pages from its own thread.
TEST_F(AISoundTest, StartRecordsIntoTheEngineAndTheResultReachesEveryPage) {
  EXPECT_EQ("[true,[[\"{\\\"error_code\\\":1001,\\\"mode_type\\\":1}\\n\"]]]",
            Start("'{\"mode_type\":0,\"mode_func_type\":1,\"param\":\"read me\"}'"));
  // Without a stored choice the adapter's first microphone ("loud") records.
  EXPECT_EQ(TakeNotes(), std::vector<std::string>({"create", "device loud",
                                                   "start {\"ai_se_type\":1,\"commit_text\":\"read me\"}",
                                                   "record 16000 1"}));
  ASSERT_TRUE(RunUntil([] { return g_blocks.load() >= 20; }));
  EXPECT_EQ(g_odd_blocks.load(), 0);
  EXPECT_GT(g_fed_level.load(), 0);

  EXPECT_EQ("[true,[[\"{\\\"error_code\\\":1001,\\\"mode_type\\\":3}\\n\"]]]",
            Start("'{\"mode_type\":0,\"mode_func_type\":3}'"));
  EXPECT_EQ(TakeNotes(), std::vector<std::string>());

  EXPECT_EQ("[true,[[\"{\\\"error_code\\\":1001,\\\"mode_type\\\":0}\\n\"]]]", Start("'{\"mode_type\":0}'"));
  // The first pair goes, recorder first, before the next is made.
  EXPECT_EQ(TakeNotes(), std::vector<std::string>({"record stopped", "recorder destroyed", "delete", "create",
                                                   "device loud", "start {\"ai_se_type\":0,\"commit_text\":\"\"}",
                                                   "record 16000 1"}));

  Eval(pages_[0], "got = []; 0");
  Eval(pages_[1], "got = []; 0");
  EXPECT_EQ("true", Json(pages_[0], "qorAISound.RealTimeSoundStop()"));
  const std::string expected = "[[\"{\\\"data\\\":{\\\"score\\\":87},\\\"error_code\\\":0,\\\"mode_type\\\":0}\\n\"]]";
  ASSERT_TRUE(RunUntil([&] { return Json(pages_[0], "got") == expected && Json(pages_[1], "got") == expected; }));
  // Stopped: no more audio reaches the engine.
  const int blocks = g_blocks.load();
  qor::cef::RunRendererTasks(50);
  EXPECT_EQ(g_blocks.load(), blocks);
  // The recorder stops before the engine.
  EXPECT_EQ(TakeNotes(), std::vector<std::string>({"record stopped", "stop"}));
}

// A stored choice is the recorder's device: the silent one gives silence.
TEST_F(AISoundTest, TheStoredMicrophoneIsRecorded) {
  ::WriteLocalStorageFile("MicroDId", "quiet");
  Start("'{\"mode_type\":0,\"mode_func_type\":2,\"param\":\"x\"}'");
  ASSERT_TRUE(RunUntil([] { return g_blocks.load() >= 20; }));
  EXPECT_EQ(g_fed_level.load(), 0);
  EXPECT_EQ(TakeNotes()[1], "device quiet");
  ::WriteLocalStorageFile("MicroDId", "");
}

// An engine that does not start: 2001 inside the call, false, both
// released, and the call is not timed however long it took. Each call's
// line shows its arguments.
TEST_F(AISoundTest, AFailedStartGives2001AndReleasesBoth) {
  g_start_answer = -998;
  SteadyStopwatch::SetClockForTesting(&qortest::im::SteppingNow);
  qortest::im::g_step_ns = 12 * 1000000;
  EXPECT_EQ("[false,[[\"{\\\"error_code\\\":2001,\\\"mode_type\\\":1}\\n\"]]]",
            Start("'{\"mode_type\":0,\"mode_func_type\":1,\"param\":\"p\"}'"));
  EXPECT_EQ(0, capture_->Containing("H5CallCpp Elapsed"));
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL,
                               "Execute RealTimeSoundStart: [\"{\\\"mode_type\\\":0,\\\"mode_func_type\\\":1,"
                               "\\\"param\\\":\\\"p\\\"}\"]"));
  // A stop is timed.
  Json(pages_[0], "qorAISound.RealTimeSoundStop()");
  EXPECT_EQ(1, capture_->Containing("client::V8AISound::Execute  RealTimeSoundStop H5CallCpp Elapsed 12"));
  qortest::im::g_step_ns = 0;
  SteadyStopwatch::SetClockForTesting(nullptr);
  EXPECT_EQ(TakeNotes(), std::vector<std::string>({"create", "device loud",
                                                   "start {\"ai_se_type\":1,\"commit_text\":\"p\"}",
                                                   "recorder destroyed", "delete"}));
  EXPECT_EQ(1, capture_->Count(log4cplus::ERROR_LOG_LEVEL, "IVantorAISoundStart ERROR: -998"));
  qor::cef::RunRendererTasks(50);
  EXPECT_EQ(g_blocks.load(), 0);
}

// Results from another thread: text that is not JSON comes without "data";
// a released page logs its line while the other still receives; a page
// function taking 12 ms gives one slow-call warning.
TEST_F(AISoundTest, ResultsFromTheEngineThread) {
  client::V8ScriptObject::SetClockForTesting(&qortest::im::SteppingNow);
  Eval(pages_[1], "qorAISound.onAISoundResult = function(r) { advance(12); got.push(r); }; got = []; 0");
  Eval(pages_[0], "got = []; 0");
  std::thread([] { client::evaluateResultCallBack(0, "not json", 8); }).join();
  ASSERT_TRUE(RunUntil([&] { return Json(pages_[1], "got.length") == "1"; }));
  EXPECT_EQ("[[\"{\\\"error_code\\\":0,\\\"mode_type\\\":0}\\n\"]]", Json(pages_[0], "got"));
  EXPECT_EQ(1, capture_->Containing("client::V8AISound::OnProcessSDKMessage CefThread Elapsed 12"));

  // The iframe goes; the main page still receives.
  qor::cef::RendererRemoveFrame(browser_, "a");
  std::thread([] { client::evaluateResultCallBack(0, "{\"n\":2}", 7); }).join();
  ASSERT_TRUE(RunUntil([&] { return Json(pages_[0], "got.length") == "2"; }));
  EXPECT_EQ("\"{\\\"data\\\":{\\\"n\\\":2},\\\"error_code\\\":0,\\\"mode_type\\\":0}\\n\"",
            Json(pages_[0], "got[1][0]"));
  EXPECT_GE(capture_->Containing("OnProcessSDKMessage context is nullptr. maybe has released"), 1);
}

// Read-aloud objects come and go while the engine's thread broadcasts:
// each broadcast holds its own references, so none reaches a destroyed
// object (the sanitizer build shows it).
TEST_F(AISoundTest, ObjectsGoWhileTheEngineThreadBroadcasts) {
  Eval(pages_[0], "got = []; 0");
  std::atomic<bool> done{false};
  std::thread engine([&] {
    for (int i = 0; i < 1000; ++i) client::evaluateResultCallBack(0, "{\"n\":1}", 7);
    done = true;
  });
  for (int i = 0; !done; ++i) {
    CefRefPtr<client::V8AISound> sound = new client::V8AISound(app_->delegates(), 1000 + i);
    // Built as the page builds it: the object joins the live set.
    pages_[0]->Enter();
    sound->CreateObject();
    pages_[0]->Exit();
    if (i % 10 == 0) qor::cef::RunRendererTasks(0);
  }
  engine.join();
  qor::cef::RunRendererTasks(0);
  EXPECT_EQ(Json(pages_[0], "got.length > 0"), "true");
}

// The real engine, end to end: a tone read for a while scores, and the
// result reaches the page after the stop.
TEST_F(AISoundTest, TheEngineScoresTheRecordedTone) {
  vantor_ai_sound::IVantorAISound::SetFactoryForTesting(nullptr);
  setenv("QOR_SSOUND_APPKEY", "ab12", 1);
  setenv("QOR_SSOUND_SECRETKEY", "0123456789abcdef0123456789ABCDEF", 1);
  Eval(pages_[0], "got = []; 0");
  ASSERT_EQ("[true,[[\"{\\\"error_code\\\":1001,\\\"mode_type\\\":1}\\n\"]]]",
            Start("'{\"mode_type\":0,\"mode_func_type\":1,\"param\":\"hello\"}'"));
  qor::cef::RunRendererTasks(300);
  Eval(pages_[0], "got = []; 0");
  EXPECT_EQ("true", Json(pages_[0], "qorAISound.RealTimeSoundStop()"));
  ASSERT_TRUE(RunUntil([&] { return Json(pages_[0], "got.length") == "1"; }));
  EXPECT_EQ("\"hello true\"", Json(pages_[0], "JSON.parse(got[0][0]).data.refText + ' ' + "
                                                 "(JSON.parse(got[0][0]).data.result.overall > 0)"));
}

}  // namespace
