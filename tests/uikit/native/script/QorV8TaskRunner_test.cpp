// The kit's task runner: the renderer thread (this test's thread) and the
// worker "render_task_runner".
#include "native/script/QorV8TaskRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cef/cef_renderer.h"
#include "native/script/QorV8Helper.h"
#include "runner_drain.h"

namespace {

// Checks the two routes of the singleton task runner: kHeldRunner hands a closure to a worker
// thread, while kCefPost queues it for the renderer thread, here the test's own, until
// RunRendererTasks pumps it. The fixture starts the renderer and the runner before each test, then
// drains both queues before stopping them. The last test needs neither thread and covers the id
// counter and number check of the helper singleton.
class QorV8TaskRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::cef::StartRenderer(nullptr, nullptr);
    // The runner's own clock, whatever an earlier test left.
    QorV8TaskRunner::GetInstance()->SetClockForTesting(nullptr);
    // The singleton outlives each test and one test shuts it down, so it has to be started again
    // here.
    QorV8TaskRunner::GetInstance()->StartRunner();
  }
  void TearDown() override {
    qortest::DrainRendererAndWorker();
    qor::cef::StopRenderer();
    QorV8TaskRunner::GetInstance()->StopRunner();
  }
  static QorV8TaskRunner* runner() { return QorV8TaskRunner::GetInstance(); }
};

TEST_F(QorV8TaskRunnerTest, ModeOneRunsOnTheWorkerInPostingOrder) {
  std::promise<std::string> name;
  runner()->PostTask(QorV8TaskRunner::kHeldRunner, [&name] { name.set_value(qor::cef::CurrentThreadName()); });
  EXPECT_EQ("render_task_runner", name.get_future().get());

  // No lock is needed: only the worker appends, and this thread reads after closure 999 has
  // fulfilled the promise.
  std::vector<int> order;
  std::promise<void> done;
  for (int i = 0; i < 1000; ++i) {
    runner()->PostTask(QorV8TaskRunner::kHeldRunner, [&order, &done, i] {
      EXPECT_FALSE(qor::cef::OnRendererThread());
      order.push_back(i);
      if (i == 999) done.set_value();
    });
  }
  done.get_future().wait();
  ASSERT_EQ(1000u, order.size());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(i, order[i]);
}

TEST_F(QorV8TaskRunnerTest, ModeZeroRunsLaterOnTheRendererAndOtherModesDropTheClosure) {
  bool ran = false;
  // Storing the thread check, not plain true, lets one flag prove both that the closure ran and
  // where.
  runner()->PostTask(QorV8TaskRunner::kCefPost, [&ran] { ran = qor::cef::OnRendererThread(); });
  EXPECT_FALSE(ran);  // not inside the post, though this is the renderer thread
  qor::cef::RunRendererTasks(0);
  EXPECT_TRUE(ran);

  // The count works as a leak probe: a closure still kept by the runner would hold a copy and
  // raise it above 1.
  auto held = std::make_shared<int>(0);
  runner()->PostTask(2, [held] { ++*held; });
  runner()->PostDelayedTask(-1, [held] { ++*held; }, 5);
  EXPECT_EQ(1, held.use_count());  // destroyed unrun
  qortest::DrainRendererAndWorker();
  EXPECT_EQ(0, *held);
}

TEST_F(QorV8TaskRunnerTest, ADelayedClosureRunsNoSoonerThanItsDelay) {
  using Clock = std::chrono::steady_clock;
  // Taken before posting, so the measured spans can only exceed the real delays and a slow machine
  // cannot fail the lower bounds.
  const Clock::time_point posted = Clock::now();
  Clock::time_point renderer_ran{};
  runner()->PostDelayedTask(QorV8TaskRunner::kCefPost, [&] { renderer_ran = Clock::now(); }, 1000);
  std::promise<Clock::time_point> worker_ran;
  runner()->PostDelayedTask(QorV8TaskRunner::kHeldRunner, [&] { worker_ran.set_value(Clock::now()); }, 300);
  while (renderer_ran == Clock::time_point{}) qor::cef::RunRendererTasks(50);
  EXPECT_GE(renderer_ran - posted, std::chrono::milliseconds(1000));
  EXPECT_GE(worker_ran.get_future().get() - posted, std::chrono::milliseconds(300));
}

TEST_F(QorV8TaskRunnerTest, AfterShutdownModeOneThrowsAndModeZeroStillRuns) {
  runner()->Shutdown();
  EXPECT_FALSE(runner()->IsRunning());
  bool worker_ran = false;
  try {
    // The post throws in the caller, so the closure's flag must still be false at the end.
    runner()->PostTask(QorV8TaskRunner::kHeldRunner, [&worker_ran] { worker_ran = true; });
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ("runner not runing", e.what());
  }
  EXPECT_THROW(runner()->PostDelayedTask(QorV8TaskRunner::kHeldRunner, [] {}, 10), std::runtime_error);
  bool renderer_ran = false;
  runner()->PostTask(QorV8TaskRunner::kCefPost, [&renderer_ran] { renderer_ran = true; });
  qor::cef::RunRendererTasks(0);
  EXPECT_TRUE(renderer_ran);
  EXPECT_FALSE(worker_ran);
  runner()->Shutdown();  // a second time does nothing
}

TEST(QorV8HelperTest, IdsWrapToZeroBeforeTheLargestInt) {
  QorV8Helper* helper = QorV8Helper::GetInstance();
  // Two below the largest int, 2147483647: the next id is 2147483646, then 0, so the largest
  // itself is never handed out.
  helper->SetLastIdForTesting(2147483645);
  EXPECT_EQ(2147483646, helper->NextId());
  EXPECT_EQ(0, helper->NextId());
  EXPECT_EQ(1, helper->NextId());
  for (const char* text : {"0", "12345"}) EXPECT_TRUE(helper->IsNumber(text)) << text;
  for (const char* text : {"", "12a", "-1", " 1"}) EXPECT_FALSE(helper->IsNumber(text)) << text;
}

}  // namespace
