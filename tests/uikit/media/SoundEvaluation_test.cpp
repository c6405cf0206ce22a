/*
 * Tests speech evaluation at two levels against a controllable speech library: the evaluator
 * itself, and the wrapper that hands results to a plain function. A test starts an evaluation,
 * feeds it PCM and stops it; the stop blocks until the engine's result or a three-second time-out
 * has been handed on. The evaluator tests replace the clock with a tick they move by hand, so a
 * stop has to run on another thread while the test advances time. Results and log lines arrive
 * from other threads and are therefore kept under locks and read as copies. Dropped results leave
 * no callback, so the log lines are what proves why they were dropped.
 */
#include "native/speech/SoundEvaluation.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native/logging/ModuleLoggers.h"
#include "native/speech/VantorAISound.h"
#include "qortest_temp_dir.h"
#include "ssound_test.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Upper bound for waits on other threads, in real time. It is reached only when something fails,
// so its size does not slow a passing run.
constexpr auto kLimit = 120s;
// Key and secret are distinctive texts because FailuresGiveTheirCodes searches the log lines for
// them.
constexpr char kAppKey[] = "ab12";
constexpr char kSecret[] = "0123456789abcdef0123456789ABCDEF";

// Every line of the two speech loggers, from any thread.
class Lines : public log4cplus::Appender {
 public:
  // log4cplus needs this call in the destructor of the derived appender: it closes the appender
  // while the derived part still exists.
  ~Lines() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> Snapshot() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  // Counts lines, not occurrences: a line holding the text twice adds one.
  int Containing(const std::string& text) {
    int n = 0;
    for (const std::string& line : Snapshot()) n += line.find(text) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(event.getMessage());
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// What an evaluator handed on.
class Results : public ISoundEvaluationCallback {
 public:
  // Copies exactly size bytes during the call, so the message needs no terminating NUL and may go
  // away afterwards.
  int32_t on_result(int32_t type, const void* message, int32_t size) override {
    std::lock_guard<std::mutex> guard(lock_);
    got_.emplace_back(type, std::string(static_cast<const char*>(message), size));
    changed_.notify_all();
    return 0;
  }
  std::vector<std::pair<int, std::string>> Snapshot() {
    std::lock_guard<std::mutex> guard(lock_);
    return got_;
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kLimit, [&] { return got_.size() >= n; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<int, std::string>> got_;
};

// Polls against the real clock, never the test tick. The condition is tried before the limit is
// looked at, so it is checked at least once.
template <typename Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A 440 Hz sine at 16 kHz with a peak of 8000: 1600 samples are 100 ms, or 3200 bytes.
std::vector<int16_t> Tone(int samples) {
  std::vector<int16_t> pcm(samples);
  for (int i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
  return pcm;
}

class EvaluatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ssound_test::Reset();
    // Both settings have to be in the environment before a start, which creates the engine;
    // without the secret it returns kNoEngineCreated.
    setenv(SoundEvaluation::kAppKeySetting, kAppKey, 1);
    setenv(SoundEvaluation::kSecretKeySetting, kSecret, 1);
    for (const char* name : {client::logger_names::kVantorAISound, client::logger_names::kVantorAISoundEvaluation}) {
      log4cplus::Logger logger = log4cplus::Logger::getInstance(name);
      logger.addAppender(lines_);
      // The level is lowered as well, or the logger could discard lines before they reach the
      // appender.
      logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    }
    evaluation_.set_callback(&results_);
    evaluation_.set_resource_path("/data/");
    // From here on time stands still for the evaluator until a test changes tick_.
    evaluation_.set_clock_for_testing([this] { return tick_.load(); });
  }
  void TearDown() override {
    // The loggers belong to the process, so this test's appender has to be taken off or later
    // tests would still write to it.
    for (const char* name : {client::logger_names::kVantorAISound, client::logger_names::kVantorAISoundEvaluation}) {
      log4cplus::Logger::getInstance(name).removeAppender(lines_);
    }
    ssound_test::Reset();
  }
  Lines& lines() { return *static_cast<Lines*>(lines_.get()); }
  void Feed() {
    const std::vector<int16_t> pcm = Tone(1600);
    ASSERT_EQ(evaluation_.feed(pcm.data(), static_cast<int>(pcm.size() * 2)), 0);
  }
  // Stops on another thread and returns once the wait has begun.
  std::future<int> StopAsync() {
    auto stopped = std::async(std::launch::async, [this] { return evaluation_.stop(); });
    // The tick must not move before this point: a wait that began after the move would count its
    // three seconds from the later value. Zero means that no wait is recorded, which is why the
    // tick starts at 1000.
    EXPECT_TRUE(Eventually([this] { return evaluation_.wait_start_for_testing() != 0; }));
    return stopped;
  }
  // Lets the timer look at the tick at least once more.
  void LetTimerPoll() {
    const uint64_t polls = evaluation_.polls_for_testing();
    // Two more polls are needed, since one already under way may have read the tick before the
    // change. From a count of 7 it waits for 9, and the last of these began after the call.
    ASSERT_TRUE(Eventually([&] { return evaluation_.polls_for_testing() >= polls + 2; }));
  }

  log4cplus::SharedAppenderPtr lines_{new Lines};
  std::atomic<uint32_t> tick_{1000};
  Results results_;
  // Declared last and so destroyed first, while the callback and the tick it uses still exist.
  SoundEvaluation evaluation_;
};

TEST_F(EvaluatorTest, WithoutAResultTheTimeOutComesAfterThreeSecondsOfTick) {
  ssound_test::SetControls({0ms, /*withhold=*/true});
  ASSERT_EQ(evaluation_.start("{}"), 0);
  Feed();
  auto stopped = StopAsync();
  // One millisecond short of the limit. The polls that follow must see this tick and still deliver
  // nothing.
  tick_ = 1000 + 2999;
  LetTimerPoll();
  EXPECT_TRUE(results_.Snapshot().empty());
  tick_ = 1000 + 3000;
  ASSERT_EQ(stopped.get(), 0);  // the time-out is handed on before stop returns
  const auto got = results_.Snapshot();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 0);
  EXPECT_EQ(got[0].second, "{\"result\":{\"overall\":-1}}\n");
  // 25 characters of JSON and the line feed; the size handed on counts no terminating NUL.
  EXPECT_EQ(got[0].second.size(), 26u);

  // The engine's result after the time-out is late.
  ssound_test::ReleaseWithheld();
  ASSERT_TRUE(Eventually([] { return ssound_test::ResultsGiven() == 1; }));
  EXPECT_EQ(results_.Snapshot().size(), 1u);
  EXPECT_EQ(lines().Containing("callback late wait overtime result drop id ssr"), 1);

  // Another stop waits again and times out again.
  auto again = StopAsync();
  // The second wait began at tick 4000, so it runs out at 7000.
  tick_ = tick_ + 3000;
  ASSERT_EQ(again.get(), 0);
  ASSERT_EQ(results_.Snapshot().size(), 2u);
  EXPECT_EQ(results_.Snapshot()[1].second, SoundEvaluation::TimeoutResult());
}

TEST_F(EvaluatorTest, TheEnginesResultEndsTheWaitOnceEvenWhenRepeated) {
  ssound_test::SetControls({0ms, /*withhold=*/true, /*duplicate=*/true});
  ASSERT_EQ(evaluation_.start("{\"ai_se_type\":1,\"commit_text\":\"hello\"}"), 0);
  Feed();
  auto stopped = StopAsync();
  // 100 ms before the time-out would fall due, so only the released result can end this wait.
  tick_ = 1000 + 2900;
  LetTimerPoll();
  ssound_test::ReleaseWithheld();
  ASSERT_EQ(stopped.get(), 0);
  // The library has now given the result twice, yet one delivery is expected below: the repeat
  // finds the wait already over.
  ASSERT_TRUE(Eventually([] { return ssound_test::ResultsGiven() == 2; }));
  // Far past the limit: a wait left running would add a time-out to the results.
  tick_ = 1000 + 10000;
  const auto got = results_.Snapshot();
  ASSERT_EQ(got.size(), 1u);
  Json::Value result;
  ASSERT_TRUE(Json::Reader().parse(got[0].second, result));
  EXPECT_EQ(result["coreType"].asString(), "en.sent.score");
  EXPECT_EQ(result["refText"].asString(), "hello");
  EXPECT_GT(result["result"]["overall"].asInt(), 0);
  EXPECT_EQ(lines().Containing("wait result overtime"), 0);

  // A stop after a delivered result does not wait.
  EXPECT_EQ(evaluation_.stop(), SoundEvaluation::kWaitStillRecorded);
  // The line shows 1000, the start of the first wait, although the tick is now 11000: a delivered
  // result leaves that start recorded, whereas a time-out lets the next stop wait again.
  EXPECT_EQ(lines().Containing("stop succ timer start fail time 1000"), 1);
}

// A library that answers at once must not lose its result to the moment
// between its stop and the start of the wait (the tick stands still, so
// only the engine's result can end these waits).
TEST_F(EvaluatorTest, AResultRightAfterTheStopIsNotLost) {
  for (int i = 0; i < 20; ++i) {
    // A new evaluator for each round, so that no recorded wait start carries over and every stop
    // really waits.
    SoundEvaluation evaluation;
    evaluation.set_callback(&results_);
    evaluation.set_clock_for_testing([this] { return tick_.load(); });
    ASSERT_EQ(evaluation.start("{}"), 0);
    auto stopped = std::async(std::launch::async, [&] { return evaluation.stop(); });
    const bool in_time = stopped.wait_for(kLimit) == std::future_status::ready;
    // If the result was lost, the moved tick lets the stop time out; otherwise get() below would
    // block for good.
    if (!in_time) tick_ = tick_ + 3000;
    EXPECT_TRUE(in_time) << i;
    EXPECT_EQ(stopped.get(), 0);
  }
  const auto got = results_.Snapshot();
  ASSERT_EQ(got.size(), 20u);
  for (const auto& result : got) EXPECT_NE(result.second, SoundEvaluation::TimeoutResult());
}

// A result that arrives before any stop finds no wait to end and is logged like a late one. The
// tick never moves here, so the later stop can end only through the engine's second result.
TEST_F(EvaluatorTest, EarlyAndForeignResultsAreDropped) {
  ssound_test::SetControls({0ms, false, false, false, /*early_result=*/true});
  ASSERT_EQ(evaluation_.start("{}"), 0);
  Feed();
  ASSERT_TRUE(Eventually([] { return ssound_test::ResultsGiven() == 1; }));
  EXPECT_EQ(lines().Containing("callback late wait overtime result drop id"), 1);
  auto stopped = StopAsync();
  ASSERT_EQ(stopped.get(), 0);
  ASSERT_EQ(results_.Snapshot().size(), 1u);  // the result of the stop
  EXPECT_NE(results_.Snapshot()[0].second, SoundEvaluation::TimeoutResult());
}

TEST_F(EvaluatorTest, AResultOfAnotherRequestIsDropped) {
  ssound_test::SetControls({0ms, false, false, /*foreign_id=*/true});
  ASSERT_EQ(evaluation_.start("{}"), 0);
  Feed();
  auto stopped = StopAsync();
  // The foreign result has to come while the wait is still running. Had the tick moved first, the
  // result could have been dropped as late instead of for its id.
  ASSERT_TRUE(Eventually([] { return ssound_test::ResultsGiven() == 1; }));
  tick_ = tick_ + 3000;
  ASSERT_EQ(stopped.get(), 0);
  ASSERT_EQ(results_.Snapshot().size(), 1u);
  EXPECT_EQ(results_.Snapshot()[0].second, SoundEvaluation::TimeoutResult());
  EXPECT_EQ(lines().Containing("callback error cur_id ssr"), 1);
}

// The type picks the scoring core: 1 gives sentence, 2 gives pred, and 5, like a missing type,
// falls back to word. A type given as the string "2" does not count as a number and falls back
// too.
TEST_F(EvaluatorTest, TheRequestFollowsTheParameter) {
  bool ok = false;
  EXPECT_EQ(SoundEvaluation::request_text("{}", &ok),
            "{\"app\":{\"userId\":\"vantorAIsound\"},\"audio\":{\"audioType\":\"wav\",\"channel\":1,"
            "\"sampleBytes\":2,\"sampleRate\":16000},\"coreProvideType\":\"native\",\"request\":{\"coreType\":"
            "\"en.word.score\",\"rank\":100,\"refText\":\"\"}}\n");
  EXPECT_TRUE(ok);
  const struct {
    const char* param;
    const char* core;
  } cases[] = {{"{\"ai_se_type\":1}", "en.sent.score"},
               {"{\"ai_se_type\":2}", "en.pred.score"},
               {"{\"ai_se_type\":5}", "en.word.score"},
               {"{\"ai_se_type\":\"2\",\"commit_text\":\"x\"}", "en.word.score"}};
  for (const auto& c : cases) {
    Json::Value request;
    ASSERT_TRUE(Json::Reader().parse(SoundEvaluation::request_text(c.param, &ok), request)) << c.param;
    EXPECT_EQ(request["request"]["coreType"].asString(), c.core) << c.param;
  }
  SoundEvaluation::request_text("not json", &ok);
  EXPECT_FALSE(ok);

  Json::Value config;
  ASSERT_TRUE(Json::Reader().parse(evaluation_.config_text(), config));
  EXPECT_EQ(config["prof"]["output"].asString(), "/data/\\singsound.log");
  EXPECT_EQ(config["logLevel"].asInt(), 4);
  // The model path is appended to the resource path with no separator added, so the path that is
  // set must end in a slash.
  EXPECT_EQ(config["native"]["en.word.score"]["res"].asString(), "/data/eval/bin/eng.wrd.pydnn.16bit");
  EXPECT_EQ(config["native"]["en.pcha.score"]["res"].asString(), "/data/eval/bin/eng.pcha.pydnn.16bit");
  EXPECT_EQ(config["native"].size(), 5u);
}

// The steps build on each other: feed and stop come before any start, then come a parameter that
// cannot be parsed, a start the library refuses and a stop it fails. Each sets its own control,
// replacing the previous one.
TEST_F(EvaluatorTest, FailuresGiveTheirCodes) {
  const std::vector<int16_t> pcm = Tone(160);
  EXPECT_EQ(evaluation_.feed(pcm.data(), 320), SoundEvaluation::kNoEngine);
  EXPECT_EQ(evaluation_.stop(), SoundEvaluation::kNoEngine);
  EXPECT_EQ(evaluation_.start("not json"), SoundEvaluation::kRequestNotStarted);
  EXPECT_EQ(ssound_test::Stops(), 0);  // nothing started, nothing stopped
  ssound_test::SetControls({0ms, false, false, false, false, /*refuse_start=*/true});
  EXPECT_EQ(evaluation_.start("{}"), SoundEvaluation::kRequestNotStarted);
  EXPECT_EQ(ssound_test::Stops(), 1);  // the refused request's engine is stopped
  ssound_test::SetControls({0ms, false, false, false, false, false, /*fail_stop=*/true});
  ASSERT_EQ(evaluation_.start("{}"), 0);
  EXPECT_EQ(evaluation_.stop(), SoundEvaluation::kStopFailed);
  EXPECT_EQ(ssound_test::LiveEngines(), 1);  // each start replaced the engine

  unsetenv(SoundEvaluation::kSecretKeySetting);
  // The environment is read at each start. This failed start also gives up the engine of the
  // previous one, so feeding finds none and no engine is left alive.
  EXPECT_EQ(evaluation_.start("{}"), SoundEvaluation::kNoEngineCreated);
  EXPECT_EQ(evaluation_.feed(pcm.data(), 320), SoundEvaluation::kNoEngine);
  EXPECT_EQ(ssound_test::LiveEngines(), 0);
  for (const std::string& line : lines().Snapshot()) {
    EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    EXPECT_EQ(line.find(kAppKey), std::string::npos) << line;
  }
}

// The wrapper, as the read-aloud object drives it.
std::mutex g_lock;
std::condition_variable g_changed;
// The result function is a bare function pointer with no context argument, so what it receives has
// to be kept in globals guarded by g_lock.
std::vector<std::pair<int, std::string>> g_got;

int Collect(int type, const void* data, int length) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_got.emplace_back(type, std::string(static_cast<const char*>(data), length));
  g_changed.notify_all();
  return 0;
}

class WrapperTest : public EvaluatorTest {
 protected:
  void SetUp() override {
    EvaluatorTest::SetUp();
    // The globals outlast each test; without clearing them, results of an earlier test would be
    // counted here.
    std::lock_guard<std::mutex> guard(g_lock);
    g_got.clear();
  }
  static std::vector<std::pair<int, std::string>> Got() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_got;
  }
};

TEST_F(WrapperTest, CreationNeedsTypeZeroAndAResultFunction) {
  using vantor_ai_sound::IVantorAISound;
  // Each of the three refused types logs its own line, and the missing function logs a different
  // one, which gives the counts 3 and 1 below.
  for (int type : {1, 2, 3}) {
    EXPECT_EQ(IVantorAISound::IVantorAISoundCreate(static_cast<vantor_ai_sound::VantorAIFunctionType>(type), &Collect),
              nullptr);
  }
  EXPECT_EQ(IVantorAISound::IVantorAISoundCreate(vantor_ai_sound::kVantorAISpeechEvaluation, nullptr), nullptr);
  EXPECT_EQ(lines().Containing("create ai sound module fail call back NULL"), 1);
  EXPECT_EQ(lines().Containing("create ai sound module fail type is support. "), 3);
}

TEST_F(WrapperTest, OneResultPerEvaluationFedFromAnotherThread) {
  using vantor_ai_sound::IVantorAISound;
  IVantorAISound* sound = IVantorAISound::IVantorAISoundCreate(vantor_ai_sound::kVantorAISpeechEvaluation, &Collect);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->IVantorAISoundStart("{\"ai_se_type\":2,\"commit_text\":\"apple\"}"), 0);
  std::thread recorder([sound] {
    const std::vector<int16_t> pcm = Tone(16000);  // a second of speech
    const char* bytes = reinterpret_cast<const char*>(pcm.data());
    // 16000 samples are 32000 bytes, so this makes ten feeds of 100 ms each. The engine's duration
    // of 1000 ms shows that all of them arrived.
    for (size_t at = 0; at < pcm.size() * 2; at += 3200) EXPECT_EQ(sound->IVantorAISoundFeed(bytes + at, 3200), 0);
  });
  // All the audio has to be in before the stop, or the duration would come out shorter.
  recorder.join();
  ASSERT_EQ(sound->IVantorAISoundStop(), 0);
  ASSERT_TRUE(Eventually([] { return !Got().empty(); }));
  // The caller owns the wrapper. The results are read after it is gone, so a second one delivered
  // up to then would show.
  delete sound;
  const auto got = Got();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 0);
  Json::Value result;
  ASSERT_TRUE(Json::Reader().parse(got[0].second, result));
  EXPECT_EQ(result["refText"].asString(), "apple");
  EXPECT_EQ(result["result"]["duration"].asInt(), 1000);
}

// The wrapper offers this test no clock to replace, so it really waits for three seconds.
TEST_F(WrapperTest, AResultThatNeverComesTimesOutAtTheRealThreeSeconds) {
  using vantor_ai_sound::IVantorAISound;
  ssound_test::SetControls({0ms, /*withhold=*/true});
  IVantorAISound* sound = IVantorAISound::IVantorAISoundCreate(vantor_ai_sound::kVantorAISpeechEvaluation, &Collect);
  ASSERT_EQ(sound->IVantorAISoundStart("{}"), 0);
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(sound->IVantorAISoundStop(), 0);
  // The wait counts a whole-millisecond tick, so its start may lie up to a
  // millisecond before the tick it read.
  EXPECT_GT(std::chrono::steady_clock::now() - begin, 2999ms);
  ASSERT_EQ(Got().size(), 1u);
  EXPECT_EQ(Got()[0].second, SoundEvaluation::TimeoutResult());
  // The engine's result comes after the wrapper went: it reaches nobody.
  delete sound;
  ssound_test::ReleaseWithheld();
  EXPECT_EQ(Got().size(), 1u);
  EXPECT_EQ(ssound_test::LiveEngines(), 0);
}

TEST(SpeechModels, AreCopiedOnceIntoTheDataFolder) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "run/resource/eval/bin/eng.wrd.pydnn.16bit", "model");
  const fs::path before = fs::current_path();
  // The models are looked up in resource/eval below the current folder, so the process has to move
  // there for the copy.
  fs::current_path(dir / "run");
  vantor_ai_sound::IVantorAISound::IVantorAISoundInit((dir / "data/").c_str());
  EXPECT_EQ(qortest::ReadFile(dir / "data/eval/bin/eng.wrd.pydnn.16bit"), "model");
  EXPECT_EQ(vantor_ai_sound::GetResourceFolder(), dir / "data/");
  // "eval" as a file or as an empty folder: nothing is copied.
  qortest::WriteFile(dir / "file/eval", "");
  vantor_ai_sound::IVantorAISound::IVantorAISoundInit((dir / "file/").c_str());
  // Whatever already stands at the target under the name eval, even an empty folder, counts as
  // copied. An incomplete folder is therefore not filled up.
  fs::create_directories(dir / "folder/eval");
  vantor_ai_sound::IVantorAISound::IVantorAISoundInit((dir / "folder/").c_str());
  // Goes back before the checks and before the temporary folder is removed, since the current
  // folder is shared by the whole process.
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(dir / "file/eval/bin"));
  EXPECT_FALSE(fs::exists(dir / "folder/eval/bin"));
}

}  // namespace
