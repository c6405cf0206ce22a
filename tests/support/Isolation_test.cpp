// The test main's isolation: each test process has a network of its own
// (two of them bind the same fixed ports at once and each talks to itself),
// a private /dev/shm and a private TMPDIR that goes with the process, even a
// killed one.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "qortest_isolation.h"
#include "qortest_server_start.h"
#include "qortest_subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint16_t kFixedPort = 47000;

std::string Link(const std::string& path) {
  std::error_code error;
  return fs::read_symlink(path, error).string();
}

// Set only in the processes that a test below starts.
std::string Role() {
  const char* role = std::getenv("QORTEST_ISOLATION_ROLE");
  return role != nullptr ? role : "";
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// This process's other programs: a copy of itself with the role set, and
// the test main's marker taken away, so that it makes a namespace of its own.
qortest::Subprocess Peer(const std::string& test, const std::string& role) {
  return qortest::Subprocess("/proc/self/exe", {"--gtest_filter=" + test},
                             {{"QOR_TEST_ISOLATED", ""}, {"QORTEST_ISOLATION_ROLE", role}});
}

TEST(TestIsolation, EveryThreadIsInTheProcesssOwnNetwork) {
  if (!qortest::Isolated()) GTEST_SKIP() << "no network namespace: " << qortest::IsolationNote();
  const std::string own = Link("/proc/self/ns/net");
  ASSERT_FALSE(own.empty());
  // CTest, which started this process, stays in the machine's network.
  const std::string parent = Link("/proc/" + std::to_string(getppid()) + "/ns/net");
  if (!parent.empty() && Role().empty()) {
    EXPECT_NE(own, parent);
  }
  // A thread of a library started before the move would still be there.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    EXPECT_EQ(own, Link(task.path().string() + "/ns/net")) << task.path();
  }
  // The loopback alone, up.
  struct if_nameindex* names = if_nameindex();
  ASSERT_NE(nullptr, names);
  std::vector<std::string> interfaces;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) interfaces.push_back(n->if_name);
  if_freenameindex(names);
  EXPECT_EQ(std::vector<std::string>{"lo"}, interfaces);
  // /dev/shm is a file system of this process tree's own: CTest's is
  // another one.
  EXPECT_STREQ("", qortest::IsolationNote());
  struct stat own_shm {}, parent_shm {};
  ASSERT_EQ(0, stat("/dev/shm", &own_shm));
  if (Role().empty() && stat(("/proc/" + std::to_string(getppid()) + "/root/dev/shm").c_str(), &parent_shm) == 0) {
    EXPECT_NE(own_shm.st_dev, parent_shm.st_dev);
  }
}

// X servers of separate trees all take display :0, and keep their socket
// file and compiled keymap in these folders by that number: each tree has
// them to itself, and the machine's stay as they were.
TEST(TestIsolation, XServersFoldersAreTheTreesOwn) {
  if (!qortest::Isolated()) GTEST_SKIP() << "no network namespace: " << qortest::IsolationNote();
  for (const char* folder : {"/tmp/.X11-unix", "/var/lib/xkb"}) {
    struct stat own {}, machine {};
    if (stat(folder, &own) != 0) continue;  // no X on this machine
    EXPECT_EQ(01777u, own.st_mode & 07777) << folder;
    const std::string outside = "/proc/" + std::to_string(getppid()) + "/root" + folder;
    if (Role().empty() && stat(outside.c_str(), &machine) == 0) {
      EXPECT_NE(own.st_dev, machine.st_dev) << folder;
    }
  }
}

// Binds TCP and UDP 127.0.0.1:47000 and talks to itself over both. Started
// by the next test as "peer", it holds the ports until told to go on
// (SIGUSR1), so that two such processes hold them at the same time.
TEST(TestIsolation, FixedPortsReachTheProcessItself) {
  if (!qortest::Isolated()) GTEST_SKIP() << "no network namespace: " << qortest::IsolationNote();
  sigset_t go;
  sigemptyset(&go);
  sigaddset(&go, SIGUSR1);
  ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &go, nullptr));
  const sockaddr_in at = Loopback(kFixedPort);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at)) << std::strerror(errno);
  ASSERT_EQ(0, listen(listener, 1));
  ASSERT_EQ(0, bind(udp, reinterpret_cast<const sockaddr*>(&at), sizeof at)) << std::strerror(errno);
  if (Role() == "peer") {
    std::printf("bound\n");
    std::fflush(stdout);
    const timespec limit{static_cast<time_t>(qortest::StartLimit().count() / 1000), 0};
    ASSERT_EQ(SIGUSR1, sigtimedwait(&go, nullptr, &limit));
  }
  const std::string mine = std::to_string(getpid());
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(0, connect(client, reinterpret_cast<const sockaddr*>(&at), sizeof at));
  const int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(static_cast<ssize_t>(mine.size()), send(client, mine.data(), mine.size(), MSG_NOSIGNAL));
  char got[32] = {};
  ASSERT_GT(recv(accepted, got, sizeof got - 1, 0), 0);
  EXPECT_EQ(mine, got);
  ASSERT_EQ(static_cast<ssize_t>(mine.size()),
            sendto(udp, mine.data(), mine.size(), 0, reinterpret_cast<const sockaddr*>(&at), sizeof at));
  char datagram[32] = {};
  ASSERT_GT(recv(udp, datagram, sizeof datagram - 1, 0), 0);
  EXPECT_EQ(mine, datagram);
  for (int fd : {client, accepted, listener, udp}) close(fd);
  std::printf("own %s %s\n", got, datagram);
}

TEST(TestIsolation, TwoProcessesHoldTheSameFixedPortsAtOnce) {
  if (!qortest::Isolated()) GTEST_SKIP() << "no network namespace: " << qortest::IsolationNote();
  qortest::Subprocess first = Peer("TestIsolation.FixedPortsReachTheProcessItself", "peer");
  qortest::Subprocess second = Peer("TestIsolation.FixedPortsReachTheProcessItself", "peer");
  ASSERT_TRUE(first.WaitForOutput("bound\n", qortest::StartLimit())) << first.Output();
  ASSERT_TRUE(second.WaitForOutput("bound\n", qortest::StartLimit())) << second.Output();
  kill(first.pid(), SIGUSR1);
  kill(second.pid(), SIGUSR1);
  for (auto* peer : {&first, &second}) {
    const pid_t pid = peer->pid();
    const qortest::ProcessResult result = peer->Wait(qortest::StartLimit());
    EXPECT_EQ(0, result.exit_code) << result.output;
    // Each got its own connection and its own datagram back.
    const std::string own = std::to_string(pid);
    EXPECT_NE(std::string::npos, result.output.find("own " + own + " " + own + "\n")) << result.output;
  }
}

// The process's TMPDIR is a fresh folder of its own. Started by the next
// test as "killed", it names it and dies without a chance to clean up.
TEST(TestIsolation, TheTemporaryFolderIsFreshAndOwn) {
  const char* tmpdir = std::getenv("TMPDIR");
  ASSERT_NE(nullptr, tmpdir);
  EXPECT_NE(std::string::npos, fs::path(tmpdir).filename().string().find("qortest-" + std::to_string(getpid())));
  ASSERT_TRUE(fs::is_directory(tmpdir));
  // Nothing but the runtime folder, empty too.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(nullptr, runtime);
  EXPECT_EQ(std::string(tmpdir) + "/run", runtime);
  EXPECT_TRUE(fs::is_empty(runtime));
  for (const auto& entry : fs::directory_iterator(tmpdir)) {
    // Test processes that earlier tests of this one started had folders of
    // their own in it, which their sweepers remove.
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "run" || name.rfind("qortest-", 0) == 0) << name;
  }
  std::printf("tmpdir %s\n", tmpdir);
  std::fflush(stdout);
  if (Role() == "killed") raise(SIGKILL);
}

TEST(TestIsolation, AKilledProcesssTemporaryFolderGoes) {
  qortest::Subprocess peer = Peer("TestIsolation.TheTemporaryFolderIsFreshAndOwn", "killed");
  ASSERT_TRUE(peer.WaitForOutput("tmpdir ", qortest::StartLimit())) << peer.Output();
  const qortest::ProcessResult result = peer.Wait(qortest::StartLimit());
  EXPECT_EQ(-1, result.exit_code);
  const size_t at = result.output.find("tmpdir ");
  const std::string folder = result.output.substr(at + 7, result.output.find('\n', at) - at - 7);
  ASSERT_FALSE(folder.empty());
  // The sweeper removes it once the process is gone.
  EXPECT_TRUE(qortest::WaitUntil([&] { return !fs::exists(folder); }, qortest::StartLimit())) << folder;
}

}  // namespace
