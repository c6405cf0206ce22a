// The named event over the platform layer's unnamed events, with the debug
// lines of every signal, reset and wait.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Utility/common/TraceLog.h"
#include "Utility/event.h"
#include "qortest_trace_lines.h"

namespace {

// Fixture that catches the trace lines of each test. SetUp empties the capture buffer, hooks the
// capture callback in at debug level and opens the log, TearDown closes the log and puts the
// callback and level back, and the tests call Lines() after each step to check what that step
// wrote.
class NamedEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lines left from an earlier test would upset the exact counts below.
    qortest::TraceLines::Take();
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
  }
  void TearDown() override {
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
    SetTraceLogLevel(vantor::kTraceErr);
  }
  // The calling thread's event lines.
  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    // Taking empties the store, so a call returns just the lines since the last one.
    for (const qortest::TraceLine& line : qortest::TakeOwnTraceLines()) {
      if (line.message.find("Event::") == 0) out.push_back(line.message);
    }
    return out;
  }
};

TEST_F(NamedEventTest, AutoResetReleasesOneWaiterManualResetAllUntilReset) {
  vantor::Event automatic(false, false);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  // A successful wait adds 1 to the counter, and -1 waits without a limit.
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&] { through += automatic.Wait(-1, "auto"); });
  automatic.Set();
  // Exactly one waiter takes the signal; the other needs a second one.
  while (through.load() < 1) std::this_thread::yield();
  EXPECT_FALSE(automatic.Wait(0));
  EXPECT_EQ(1, through.load());
  automatic.Set();
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(2, through.load());

  vantor::Event manual(true, false);
  through = 0;
  waiters.clear();
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&] { through += manual.Wait(-1, "manual"); });
  // The signal stays set, so a thread that starts waiting after this line still gets through.
  manual.Set();
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(2, through.load());
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(20));
}

TEST_F(NamedEventTest, LinesNameTheWaitAndTheHandle) {
  vantor::Event event(false, false);
  event.Set();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(1u, lines.size());
  // Before any Wait the stored name is empty.
  EXPECT_EQ(0u, lines[0].find("Event::Set a Signal   handle("));

  // The Set above is still pending: this wait consumes it and the next one fails.
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  lines = Lines();
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(0u, lines[2].find("Event::Wait(0, ) handle("));
  EXPECT_EQ(0u, lines[3].find("Event::Wait a signal(0, ) handle("));
  EXPECT_EQ(lines[2].substr(lines[2].find("handle(")), lines[3].substr(lines[3].find("handle(")));

  event.Set();
  event.Reset();
  lines = Lines();
  ASSERT_EQ(2u, lines.size());
  // The unnamed waits have replaced the empty stored name by "no name".
  EXPECT_EQ(0u, lines[0].find("Event::Set a Signal no name  handle("));
  EXPECT_EQ(0u, lines[1].find("Event::Reset a signal handle("));

  std::thread setter([&] { event.Set(); });
  EXPECT_TRUE(event.Wait(-1, "Wait MakCall"));
  setter.join();
  event.Set();
  lines = Lines();
  // Two lines for the wait and one for the last Set; the setter thread's line is not among this
  // thread's lines.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(0u, lines[0].find("Event::Wait(-1, Wait MakCall) handle("));
  EXPECT_EQ(0u, lines[2].find("Event::Set a Signal Wait MakCall  handle("));
}

}  // namespace
