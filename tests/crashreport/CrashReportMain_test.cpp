// The reporter as a program: its single instance, its wait for the client
// and the console lines of one pass.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "CrashReportConfig.h"
#include "HttpTestServer.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "win32/synch.h"

namespace {

using namespace std::chrono_literals;

// A process that creates and owns the client-alive mutex, as the UI kit's
// browser process does during a class, until told to release it or killed.
class ClientStandIn {
 public:
  // One pipe runs each way: the child reports on ready, the test gives its orders on go. The
  // constructor returns only once the child has reported or died, so held() is settled by then.
  ClientStandIn() {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      // TRUE asks for ownership at creation. The forked child inherits the QOR_OBJECT_NAMESPACE
      // that SetUp set, the same value Start hands to the reporter.
      HANDLE alive = CreateMutexA(nullptr, TRUE, crashreport::kClientAliveMutex);
      char c = alive ? '1' : '0';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      // The first byte means release. An end of file instead skips the release, so the child then
      // ends while still owning the mutex.
      if (read(go[0], &c, 1) == 1) ReleaseMutex(alive);
      // Stays alive with the handle open until killed or the pipe closes.
      while (read(go[0], &c, 1) > 0) {
      }
      // _exit leaves out the exit handlers and the buffered output that fork copied from the test
      // process.
      _exit(0);
    }
    // With this write end left open, the read below would block forever if the child died before
    // reporting.
    close(ready[1]);
    close(go[0]);
    release_fd_ = go[1];
    char c = 0;
    held_ = read(ready[0], &c, 1) == 1 && c == '1';
    close(ready[0]);
  }
  ~ClientStandIn() {
    if (release_fd_ >= 0) close(release_fd_);
    // Kill sets pid_ to -1, and kill() with -1 would signal every process it may reach, hence the
    // check.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool held() const { return held_; }
  // The child lives on with its handle open after the release, so the waiting reporter sees a
  // normal hand-over and not an abandoned mutex.
  void Release() {
    char c = 'r';
    EXPECT_EQ(write(release_fd_, &c, 1), 1);
  }
  // The owner dies without releasing. waitpid makes sure it is gone on return, and clearing pid_
  // keeps the destructor off a number the system may reuse.
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

// Runs the real reporter program in a namespace made from the test's process id, so test processes
// running side by side don't meet on the same mutex names.
class CrashReportProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ns_ = "qortest-crash-" + std::to_string(getpid());
    setenv("QOR_OBJECT_NAMESPACE", ns_.c_str(), 1);
  }
  void TearDown() override {
    // The tests of one process share a namespace, so names left behind by a killed owner would
    // reach the next test.
    qor::win32::UnlinkNamedObject(crashreport::kClientAliveMutex);
    qor::win32::UnlinkNamedObject(crashreport::kSingleInstanceMutex);
    unsetenv("QOR_OBJECT_NAMESPACE");
  }

  // insert() keeps existing keys: env can add variables but not replace the data folder or the
  // namespace. exec puts the reporter in the shell's place, so the handle watches the reporter
  // itself, started in cwd_, where a test puts config.xml.
  std::unique_ptr<qortest::Subprocess> Start(const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> all{{"XDG_DATA_HOME", home_.path()}, {"QOR_OBJECT_NAMESPACE", ns_}};
    all.insert(env.begin(), env.end());
    return std::make_unique<qortest::Subprocess>(
        "/bin/sh", std::vector<std::string>{"-c", "cd '" + cwd_.path() + "' && exec '" QOR_CRASH_REPORT_PROGRAM "'"},
        all);
  }

  std::string DumpDir() const { return home_.path() + "/VezaduvUiKit/User Data/Crashpad/reports"; }

  std::string ns_;
  qortest::TempDir home_;
  qortest::TempDir cwd_;
};

// Nothing holds the client mutex and cwd_ has no config.xml, so the whole output is fixed,
// misspelling included.
TEST_F(CrashReportProgram, WithoutAClientOnePassRunsAtOnce) {
  auto run = Start();
  const auto result = run->Wait(60s);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output,
            "QorClientCrashReport start.\n"
            "Mutex not exists \n"
            "begin upload\n"
            "Error. Open config faild = 2\n"
            "QorClientCrashReport end.\n");
  // A later run is not taken for a second copy.
  EXPECT_EQ(Start()->Wait(60s).output, result.output);
}

TEST_F(CrashReportProgram, WaitsForTheClientAndASecondCopyEndsSilently) {
  ClientStandIn client;
  ASSERT_TRUE(client.held());
  auto first = Start();
  // The second copy may start only after this line; started together, either of the two could
  // become the one that ends silently.
  ASSERT_TRUE(first->WaitForOutput("QorClientCrashReport start.\n", 60s));
  const auto second = Start()->Wait(60s);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.output, "");
  EXPECT_TRUE(first->StillRunningAfter(0ms));
  client.Release();
  const auto result = first->Wait(60s);
  EXPECT_EQ(result.exit_code, 0);
  // Only the beginning is compared, which shows that the wait ended by a release and that the
  // upload step followed.
  EXPECT_EQ(result.output.rfind("QorClientCrashReport start.\nWAIT_OBJECT_0 \nbegin upload\n", 0), 0u)
      << result.output;
}

TEST_F(CrashReportProgram, AKilledClientIsAbandonedAndFailedUploadsStillEndWithZero) {
  qortest::HttpTestServer server;
  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string path = "/Lumaroom/AppKey/" + key + "/BusinessSystem/PulvarCrashLog";
  server.SetAnswer(path, {500, "down"});
  qortest::WriteFile(DumpDir() + "/0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp", std::string(2097152, 'd'));
  // The reporter is another process and reads the real clock, so the age is set against time().
  // One hour is past the 600 seconds under which a dump gets renamed, so its path stays known.
  const std::time_t old = std::time(nullptr) - 3600;
  timespec times[2] = {{old, 0}, {old, 0}};
  utimensat(AT_FDCWD, (DumpDir() + "/0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp").c_str(), times, 0);
  qortest::WriteFile(cwd_ / "config.xml", "<crash autoDelete=\"1\" auth=\"1\"/>");

  ClientStandIn client;
  ASSERT_TRUE(client.held());
  auto run = Start({{"QOR_CLOUD_ENDPOINT", server.BaseUrl()}, {"QOR_CLOUD_APPKEY", key}});
  ASSERT_TRUE(run->WaitForOutput("QorClientCrashReport start.\n", 60s));
  client.Kill();
  const auto result = run->Wait(60s);
  EXPECT_EQ(result.exit_code, 0);
  // The 500 is a finished transfer: hence "No error" beside the server's own text.
  EXPECT_EQ(result.output,
            "QorClientCrashReport start.\n"
            "WAIT_ABANDONED\n"
            "begin upload\n"
            "error string :No error\n"
            "response : down\n"
            "host : " + server.BaseUrl() + "\n"
            "QorClientCrashReport end.\n");
  const auto requests = server.Requests();
  // An error answer is not sent again, unlike a stalled transfer.
  ASSERT_EQ(requests.size(), 1u);
  // The client program's own version block, read beside the reporter.
  EXPECT_TRUE(std::regex_match(requests[0].query.at("version"), std::regex("\\d+_\\d+_\\d+_\\d+")));
  EXPECT_NE(requests[0].query.at("version"), "0_0_0_0");
  // There is no marker file, so no role follows "win".
  EXPECT_EQ(requests[0].query.at("platform"), "win");
  // autoDelete is on, yet a failed upload leaves the dump for a later pass.
  EXPECT_TRUE(std::filesystem::exists(DumpDir() + "/0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp"));
}

TEST_F(CrashReportProgram, DeeplyNestedMarkerOrConfigRunsAsIfTheFileWereMissing) {
  qortest::HttpTestServer server;
  const std::string key = "0123456789abcdef0123456789abcdef";
  server.SetAnswer("/Lumaroom/AppKey/" + key + "/BusinessSystem/PulvarCrashLog", {200, "{\"code\":0}"});
  const std::string dump = DumpDir() + "/0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp";
  const std::string marker = home_.path() + "/VezaduvUiKit/markfile.json";
  // One pass over a fresh dump; the dump is gone once it was uploaded.
  auto pass = [&]() {
    qortest::WriteFile(dump, std::string(2097152, 'd'));
    const std::time_t old = std::time(nullptr) - 3600;
    timespec times[2] = {{old, 0}, {old, 0}};
    utimensat(AT_FDCWD, dump.c_str(), times, 0);
    // The server keeps its requests over all passes, so each pass is checked by the growth of one.
    const size_t before = server.Requests().size();
    const auto result = Start({{"QOR_CLOUD_ENDPOINT", server.BaseUrl()}, {"QOR_CLOUD_APPKEY", key}})->Wait(60s);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(server.Requests().size(), before + 1) << result.output;
    EXPECT_FALSE(std::filesystem::exists(dump)) << "uploaded and deleted";
    return result.output;
  };
  // The first pass has neither marker nor config.xml; its output is the measure for the other two.
  const std::string missing = pass();
  EXPECT_NE(missing.find("Error. Open config faild = 2\n"), std::string::npos) << missing;

  // A marker 1,000 deep (it names "roler", so it is parsed), within the
  // 1023 bytes a marker may have.
  qortest::WriteFile(marker, std::string(1000, '[') + "\"roler\"");
  // The marker is 1000 brackets and the 7 characters of the quoted word, 1007 bytes, so it is not
  // turned away for its size.
  EXPECT_EQ(pass(), missing);
  EXPECT_EQ(server.Requests().back().query.count("platform") ? server.Requests().back().query.at("platform") : "",
            "win") << "no role taken from it";
  // Removed so that the last pass differs from the first by its configuration alone.
  std::filesystem::remove(marker);

  // A configuration 50,000 deep: refused as not loadable, defaults kept.
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  for (int i = 0; i < 50000; ++i) deep += "</a>";
  qortest::WriteFile(cwd_ / "config.xml", deep);
  std::string expected = missing;
  // 29 is the length of the replaced line with its line feed; every other line must stay the same.
  expected.replace(expected.find("Error. Open config faild = 2\n"), 29, "Error. Load config faild = 0\n");
  EXPECT_EQ(pass(), expected);
}

}  // namespace
