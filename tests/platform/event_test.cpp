// Named auto-reset events shared by the processes of one user.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qortest_temp_dir.h"
#include "win32/event.h"
#include "win32/synch.h"

#include <thread>

namespace {

// Each test works in a runtime folder of its own, so names such as "ev" cannot meet events of
// another test or of the user's session. SetUp must have run before the first named event is
// created.
class NamedEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = getenv("XDG_RUNTIME_DIR");
    // A flag of its own, as an empty saved string cannot tell an unset variable from one set to
    // nothing. The value is copied because setenv may invalidate the pointer getenv gave.
    had_runtime_ = saved != nullptr;
    if (saved) saved_runtime_ = saved;
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_runtime_) setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  }

  // Runs `body` in a child process; its exit code.
  template <typename Body>
  int InChild(Body body) {
    const pid_t pid = fork();
    // _exit skips the exit handlers and stdio buffers inherited from the parent, so the child
    // prints no test results. A failed EXPECT in the child would go unnoticed by the parent, so
    // bodies report through their exit code.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 for a child ended by a signal, which no comparison with 0 can take for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  qortest::TempDir dir_;
  bool had_runtime_ = false;
  std::string saved_runtime_;
};

TEST_F(NamedEventTest, ExistsWhileAHandleIsOpenAndStartsAfreshAfterwards) {
  HANDLE first = CreateEventA(nullptr, FALSE, FALSE, "ev");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "ev");  // initial state ignored: it exists
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A timeout here proves that the TRUE passed for the second handle did not signal the existing
  // event.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);

  // Auto-reset, and several signals before a wait count once.
  ASSERT_TRUE(SetEvent(second));
  ASSERT_TRUE(SetEvent(second));
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  // Were signals counted, the second SetEvent would still be pending and this wait would succeed.
  EXPECT_EQ(WaitForSingleObject(first, 20), WAIT_TIMEOUT);

  // Signalled when its last handles close: the next creator still starts
  // without the signal.
  ASSERT_TRUE(SetEvent(first));
  CloseHandle(first);
  CloseHandle(second);
  HANDLE again = CreateEventA(nullptr, FALSE, FALSE, "ev");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  CloseHandle(again);
}

TEST_F(NamedEventTest, AnotherProcessSignalsAndAHolderThatDiedCountsNoMore) {
  HANDLE mine = CreateEventA(nullptr, FALSE, FALSE, "shared");
  ASSERT_NE(mine, nullptr);
  // `mine` stays open meanwhile, so the child has to find the name in use. Exit code 1 means it
  // did not, 2 that the signal failed.
  EXPECT_EQ(InChild([] {
              HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "shared");
              if (!event || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
              return SetEvent(event) ? 0 : 2;
            }),
            0);
  // InChild has already reaped the child, so the signal must outlast the process that sent it.
  EXPECT_EQ(WaitForSingleObject(mine, 5000), WAIT_OBJECT_0);
  CloseHandle(mine);

  // A holder that ends without closing (a crash) leaves nothing behind.
  EXPECT_EQ(InChild([] { return CreateEventA(nullptr, FALSE, FALSE, "crashed") ? 0 : 1; }), 0);
  HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, "crashed");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(fresh);
}

TEST_F(NamedEventTest, RefusedForms) {
  // Only the named form refuses manual reset; the unnamed one is used in the last test.
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "manual"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE unnamed = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_OBJECT_0);
  CloseHandle(unnamed);
  EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(nullptr));

  // No private runtime folder: no named event.
  unsetenv("XDG_RUNTIME_DIR");
  const char* tmp = getenv("TMPDIR");
  const std::string saved_tmp = tmp ? tmp : "";
  // With a regular file in TMPDIR's place no folder can be made below it, so falling back to the
  // temporary folder fails too.
  qortest::WriteFile(dir_ / "tmpfile", "x");
  setenv("TMPDIR", (dir_ / "tmpfile").c_str(), 1);
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "nowhere"), nullptr);
  // TearDown restores only XDG_RUNTIME_DIR, so TMPDIR has to be put back here.
  if (tmp) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(UnnamedEvent, ManualResetStaysSignalledUntilResetAutoResetReleasesOne) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(manual, nullptr);
  std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0); });
  EXPECT_TRUE(SetEvent(manual));
  // Joined before ResetEvent: a reset that came first could take the signal away from a waiter
  // that had not started yet, and the join would hang.
  waiter.join();
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
  CloseHandle(manual);

  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(automatic, nullptr);
  // The event was created signalled, so the timeout below comes from this reset alone.
  EXPECT_TRUE(ResetEvent(automatic));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  SetEvent(automatic);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  CloseHandle(automatic);
  EXPECT_FALSE(ResetEvent(automatic));
}

}  // namespace
