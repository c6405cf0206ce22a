// The main program's single instance, hand-over and sub-process paths, run
// as real processes of one user.

#include <gtest/gtest.h>
#include <signal.h>

#include "launcher_process.h"
#include "win32/synch.h"

namespace {

using launchertest::kQuietSpell;
using launchertest::WaitUntil;
using qortest::ProcessResult;
using qortest::Subprocess;

constexpr char kInstanceMutex[] = "D001106C-7688-43AA-BA22-2AEE07B20B69";

class QorClientTest : public ::testing::Test {
 protected:
  // Debugger output is standard error: the shell joins it to the output.
  std::unique_ptr<Subprocess> Start(const std::vector<std::string>& args,
                                    std::map<std::string, std::string> extra = {}, bool standin = true) {
    std::vector<std::string> shell_args{"-c", "exec \"$0\" \"$@\" 2>&1", QOR_CLIENT_PROGRAM};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return std::make_unique<Subprocess>("/bin/sh", shell_args, world_.Env(standin, std::move(extra)));
  }
  // A first instance whose kit runs until released.
  std::unique_ptr<Subprocess> StartFirst(const std::vector<std::string>& args = {},
                                         std::map<std::string, std::string> extra = {}) {
    extra.emplace("QOR_STANDIN_ENTER", "block");
    auto process = Start(args, std::move(extra));
    EXPECT_TRUE(world_.WaitForKitCall(process->pid(), "EnterClassRoom null"));
    return process;
  }
  std::size_t WindowQueries() const { return launchertest::Count(world_.KitLog(), " GetMainWindow\n"); }

  void TearDown() override {
    setenv("QOR_OBJECT_NAMESPACE", world_.Namespace().c_str(), 1);
    qor::win32::UnlinkNamedObject(kInstanceMutex);
    unsetenv("QOR_OBJECT_NAMESPACE");
  }

  launchertest::LauncherWorld world_;
};

TEST_F(QorClientTest, ASecondStartHandsOverAndWakesTheFirstOnesWatcher) {
  auto first = StartFirst({}, {{"QOR_STANDIN_WINDOW", "4096"}});
  for (std::size_t start = 1; start <= 2; ++start) {
    auto second = Start({});
    ProcessResult result = second->Wait();
    EXPECT_EQ(result.exit_code, 1) << result.output;
    // It registered its table and nothing else.
    EXPECT_EQ(world_.KitCalls(second->pid()), std::vector<std::string>{"SetCallBack"});
    // The watcher asked for the window and, having one, waits again.
    EXPECT_TRUE(WaitUntil([&] { return WindowQueries() == start; })) << start;
  }
  world_.Release();
  ProcessResult result = first->Wait();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(world_.KitCalls(first->pid()),
            (std::vector<std::string>{"SetCallBack", "Initialize language= reserver1= reserver2=0",
                                      "Initialize returned", "EnterClassRoom null", "GetMainWindow", "GetMainWindow",
                                      "Enter returned"}));
}

TEST_F(QorClientTest, TheWatcherEndsWhenTheKitHasNoWindow) {
  auto first = StartFirst();
  EXPECT_EQ(Start({})->Wait().exit_code, 1);
  EXPECT_TRUE(WaitUntil([&] { return WindowQueries() == 1; }));
  // Later starts still hand over, but nobody is woken.
  EXPECT_EQ(Start({})->Wait().exit_code, 1);
  EXPECT_TRUE(first->StillRunningAfter(kQuietSpell));
  EXPECT_EQ(WindowQueries(), 1u);
  world_.Release();
  EXPECT_EQ(first->Wait().exit_code, 0);
}

TEST_F(QorClientTest, UitestRunsAFullSecondInstanceAndOneWatcherWakes) {
  auto first = StartFirst();
  auto second = StartFirst({"--uitest"}, {{"QOR_STANDIN_WINDOW", "4096"}});
  EXPECT_TRUE(first->StillRunningAfter(std::chrono::milliseconds(0)));
  EXPECT_EQ(Start({})->Wait().exit_code, 1);
  EXPECT_TRUE(WaitUntil([&] { return WindowQueries() == 1; }));
  EXPECT_TRUE(second->StillRunningAfter(kQuietSpell));
  EXPECT_EQ(WindowQueries(), 1u);
  world_.Release();
  EXPECT_EQ(first->Wait().exit_code, 0);
  EXPECT_EQ(second->Wait().exit_code, 0);
}

TEST_F(QorClientTest, TheTypeSwitchSkipsTheSingleInstanceStep) {
  ProcessResult alone = Start({"--type=x"}, {{"QOR_STANDIN_CALLS", "0:-1,0:100,1,2,4:5"}})->Wait();
  EXPECT_EQ(alone.exit_code, 0) << alone.output;
  EXPECT_EQ(alone.output, "onEnterClassRoom-1\nonEnterClassRoom100\nonClassRoomWillClosed\nonClassRoomDidClosed\n");
  EXPECT_TRUE(std::filesystem::is_empty(world_.Runtime()));  // no event was made

  auto first = StartFirst();
  auto sub = Start({"--type=renderer", "--uitest"});
  ProcessResult result = sub->Wait();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(world_.KitCalls(sub->pid()),
            (std::vector<std::string>{"SetCallBack", "Initialize language= reserver1= reserver2=0",
                                      "Initialize returned", "EnterClassRoom null", "Enter returned"}));
  EXPECT_TRUE(first->StillRunningAfter(kQuietSpell));
  EXPECT_EQ(WindowQueries(), 0u);
  world_.Release();
  EXPECT_EQ(first->Wait().exit_code, 0);
}

TEST_F(QorClientTest, AnInstanceThatIsGoneLeavesTheNextStartFirst) {
  // The kit returns: the watcher is woken, joined, and the process ends.
  ProcessResult returned = Start({})->Wait();
  EXPECT_EQ(returned.exit_code, 0) << returned.output;
  EXPECT_EQ(WindowQueries(), 0u);

  auto killed = StartFirst();
  kill(killed->pid(), SIGKILL);
  killed->Wait();
  auto next = Start({});
  EXPECT_EQ(next->Wait().exit_code, 0);
  EXPECT_EQ(world_.KitCalls(next->pid()).back(), "Enter returned");
}

TEST_F(QorClientTest, WithTheKitItself) {
  auto first = Start({}, {}, false);
  // The kit's browser runs once its data folder is locked.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(world_.Path("xdg/VezaduvUiKit/SingletonLock")); }));
  EXPECT_EQ(Start({}, {}, false)->Wait().exit_code, 1);
  ProcessResult sub = Start({"--type=gpu-process"}, {}, false)->Wait();
  EXPECT_EQ(sub.exit_code, 0) << sub.output;
  ProcessResult result = first->Wait(kQuietSpell);
  EXPECT_TRUE(result.timed_out);
  EXPECT_NE(result.output.find("onEnterClassRoom100\n"), std::string::npos) << result.output;
}

}  // namespace
