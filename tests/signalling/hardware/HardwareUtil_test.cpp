#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "Utility/event.h"
#include "hardware/HardwareClock.h"
#include "hardware/HardwareJson.h"
#include "hardware/HardwareUtil.h"
#include "hardware/LoopThread.h"
#include "hardware/PeriodicTimer.h"

namespace {

using namespace std::chrono_literals;
using vantor::LoopThread;
using vantor::PeriodicTimer;
namespace hw = vantor::hwutil;

TEST(HardwareEvent, AutoResetWakesOneWaitAndManualStaysSignalled) {
  vantor::Event automatic(false, false);
  EXPECT_FALSE(automatic.Wait(0));
  automatic.Set();
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));
  vantor::Event manual(true, true);
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(1));
  std::thread setter([&] { automatic.Set(); });
  EXPECT_TRUE(automatic.Wait(vantor::Event::kInfinite, "waiter"));
  setter.join();
}

struct Counter {
  std::mutex lock;
  std::condition_variable changed;
  int calls = 0;
  int stop_after = -1;        // the procedure returns false on this call
  std::atomic<bool> hold{false};  // the procedure blocks while set
  std::atomic<bool> entered{false};
  std::vector<std::chrono::steady_clock::time_point> times;

  static bool Procedure(void* self) { return static_cast<Counter*>(self)->Call(); }
  static void Fire(void* self) { static_cast<Counter*>(self)->Call(); }
  bool Call() {
    entered = true;
    while (hold) std::this_thread::yield();
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    times.push_back(std::chrono::steady_clock::now());
    changed.notify_all();
    return calls != stop_after;
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 30s, [&] { return calls >= n; });
  }
  int count() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

TEST(HardwareLoopThread, AProcedureThatReturnsFalseEndsTheThreadWhichStartsAgain) {
  Counter counter;
  counter.stop_after = 3;
  LoopThread thread(&Counter::Procedure, &counter);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(counter.WaitFor(3));
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(counter.count(), 3);
  counter.stop_after = 5;
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(counter.WaitFor(5));
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(counter.count(), 5);
  LoopThread empty(nullptr, nullptr);
  ASSERT_TRUE(empty.Start());
  EXPECT_TRUE(empty.Stop());
}

TEST(HardwareLoopThread, StopGivesUpOnAProcedureThatKeepsRunning) {
  Counter counter;
  LoopThread thread(&Counter::Procedure, &counter);
  thread.set_join_wait_ms(50);
  counter.hold = true;
  ASSERT_TRUE(thread.Start());
  while (!counter.entered) std::this_thread::yield();
  EXPECT_FALSE(thread.Stop());
  // Once the procedure lets go the thread ends; the destructor joins it.
  counter.hold = false;
  ASSERT_TRUE(counter.WaitFor(1));
}

TEST(HardwarePeriodicTimer, FiresTwiceAtOnceThenOncePerInterval) {
  Counter slow;
  PeriodicTimer hourly(&Counter::Fire, &slow);
  ASSERT_TRUE(hourly.Start(3600 * 1000));
  ASSERT_TRUE(slow.WaitFor(2));
  EXPECT_TRUE(hourly.Stop());
  EXPECT_EQ(slow.count(), 2);

  Counter fast;
  PeriodicTimer timer(&Counter::Fire, &fast);
  ASSERT_TRUE(timer.Start(100));
  ASSERT_TRUE(fast.WaitFor(4));
  EXPECT_TRUE(timer.Stop());
  const int stopped_at = fast.count();
  std::lock_guard<std::mutex> guard(fast.lock);
  EXPECT_GE(fast.times[2] - fast.times[1], 100ms);
  EXPECT_GE(fast.times[3] - fast.times[2], 100ms);
  EXPECT_EQ(fast.calls, stopped_at);

  PeriodicTimer idle(nullptr, nullptr);
  ASSERT_TRUE(idle.Start(100));
  EXPECT_TRUE(idle.Stop());
}

std::atomic<uint32_t> g_ms{0};
uint32_t SteppedMs() { return g_ms; }

TEST(HardwareClock, CountsEachWrapOnce) {
  vantor::SetMillisecondSourceForTesting(&SteppedMs);
  g_ms = 0xFFFFFFF0;
  const uint64_t before = vantor::NowMs64();
  g_ms = 0x00000010;
  const uint64_t after = vantor::NowMs64();
  EXPECT_EQ(before, 0xFFFFFFF0ull);
  EXPECT_EQ(after, 0x100000010ull);
  // A reading from before the wrap, arriving late, is not a second wrap.
  g_ms = 0xFFFFFFF8;
  EXPECT_EQ(vantor::NowMs64(), 0xFFFFFFF8ull);
  g_ms = 0x20;
  EXPECT_EQ(vantor::NowMs64(), 0x100000020ull);
  // A small step back is not a wrap either.
  g_ms = 0x18;
  EXPECT_EQ(vantor::NowMs64(), 0x100000018ull);
  g_ms = 0x30;
  EXPECT_EQ(vantor::NowMs64(), 0x100000030ull);

  // Threads racing across a wrap count it once.
  for (int round = 0; round < 50; ++round) {
    vantor::SetMillisecondSourceForTesting(&SteppedMs);
    g_ms = 0xFFFFFFF0;
    vantor::NowMs64();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        if (t == 0) g_ms = 0x10;
        for (int i = 0; i < 100; ++i) vantor::NowMs64();
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(vantor::NowMs64(), 0x100000010ull) << round;
  }
  vantor::SetMillisecondSourceForTesting(nullptr);
}

TEST(HardwareJson, FieldsByAnyCaseAsNumberOrText) {
  struct Case {
    const char* json;
    const char* key;
    const char* text;
    int32_t number;
  } cases[] = {
      {R"({"cmd":83886081})", "cmd", "83886081", 83886081},
      {R"({"cmd":"83886081"})", "cmd", "83886081", 83886081},
      {R"({"CMD":7})", "cmd", "7", 7},
      {R"({"hardwareId":"B1"})", "HARDWAREID", "B1", 0},
      {R"({"x":[1,2]})", "x", "[1,2]", 0},
      {R"({"cmd":1})", "missing", "", 0},
      {"not json", "cmd", "", 0},
      {"[1,2]", "cmd", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hw::GetJsonText(c.json, c.key), c.text) << c.json;
    EXPECT_EQ(hw::GetJsonInt(c.json, c.key), c.number) << c.json;
  }
}

TEST(HardwareJson, SettersAddOrReplaceAndLeaveBrokenTextAlone) {
  std::string empty;
  hw::SetJsonInt(empty, "cmd", 83886091);
  EXPECT_EQ(empty, "{\n\t\"cmd\":\t83886091\n}");
  std::string text = R"({"cmd":1,"UserId":"old"})";
  hw::SetJsonText(text, "userid", "42");
  EXPECT_EQ(hw::GetJsonText(text, "userId"), "42");
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_EQ(hw::GetJsonInt(text, "cmd"), 1);
  std::string broken = "{\"cmd\":";
  hw::SetJsonText(broken, "a", "b");
  hw::SetJsonInt(broken, "a", 1);
  EXPECT_EQ(broken, "{\"cmd\":");
  std::string array = "[1]";
  hw::SetJsonInt(array, "a", 1);
  EXPECT_EQ(array, "[1]");

  std::string list;
  hw::AppendJsonText(list, "ids", "a");
  hw::AppendJsonText(list, "ids", "");
  hw::AppendJsonText(list, "ids", "b");
  EXPECT_EQ(hw::GetJsonTextArray(list, "ids"), (std::vector<std::string>{"a", "b"}));
  std::string nested;
  hw::AppendJsonText2(nested, "box", "ids", "c");
  hw::AppendJsonText2(nested, "", "ids", "d");
  EXPECT_EQ(hw::GetJsonText(nested, "box"), R"({"ids":["c"]})");
}

TEST(HardwareUtil, TimeTextBuffersAndGuids) {
  EXPECT_EQ(hw::FormatTime("yyyy-MM-dd hh:mm:ss.zzz", 2024, 1, 2, 3, 4, 5, 6), "2024-01-02 03:04:05.006");
  EXPECT_EQ(hw::FormatTime("yy/mm/dd", 2024, 1, 2, 3, 4, 5, 6), "2024/01/02");
  // Fields fill the tokens in order, whatever the tokens say.
  EXPECT_EQ(hw::FormatTime("dd.mm.yyyy", 2024, 1, 2, 3, 4, 5, 6), "2024.01.0002");
  EXPECT_EQ(hw::FormatTime("100% %s %n hh", 2024, 1, 2, 3, 4, 5, 6), "100% %s %n 2024");
  EXPECT_EQ(hw::FormatTimeW(L"yyyy-mm-dd hh:mm:ss", 2024, 1, 2, 3, 4, 5), L"2024-01-02 03:04:05");

  char buffer[64];
  const std::string sixty_four(64, 'a');
  EXPECT_TRUE(hw::CopyToBuffer(sixty_four, buffer, sizeof(buffer)));
  EXPECT_EQ(std::string(buffer), std::string(63, 'a'));
  EXPECT_FALSE(hw::CopyToBuffer("", buffer, sizeof(buffer)));
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_FALSE(hw::CopyCStringToBuffer(nullptr, buffer, sizeof(buffer)));

  const std::string guid = hw::NewGuidText();
  EXPECT_TRUE(std::regex_match(guid, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << guid;
  EXPECT_NE(guid, hw::NewGuidText());

  EXPECT_EQ(hw::ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(hw::IntToText(-5), "-5");
  EXPECT_EQ(hw::TextToInt(""), 0);
  EXPECT_EQ(hw::TextToInt("12x"), 12);
  EXPECT_EQ(hw::UInt64ToText(18446744073709551615ull), "18446744073709551615");
  EXPECT_EQ(hw::TextToInt64("-9000000000"), -9000000000ll);
  EXPECT_EQ(hw::FloatToText(1.5f), "1.500000");
  EXPECT_EQ(hw::Utf8ToWide("a\xC3\xA9\xE4\xB8\xAD"), L"a\u00E9\u4E2D");
  EXPECT_EQ(hw::WideToUtf8(L"a\u00E9\u4E2D"), "a\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(hw::Utf8ToWide("\xE4\xB8"), L"\uFFFD\uFFFD");
  EXPECT_EQ(hw::ChangeCase("aBc", true), "ABC");
  EXPECT_EQ(hw::ExeDir().back(), '/');
  EXPECT_EQ(hw::FormatText("%d-%s", 3, "x"), "3-x");
}

}  // namespace
