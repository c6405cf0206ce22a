// Every test process of the suite runs apart from every other one on the
// machine: a network namespace of its own (only its loopback, up, with the
// multicast route on it), a mount namespace with a private /dev/shm (and
// private folders for X servers' sockets and keymaps), and a
// private TMPDIR (with XDG_RUNTIME_DIR in it) that is removed when the
// process is gone, however it ends.
// What it starts (servers, peer programs, WebKit's processes) inherits all
// of it, so tests bind fixed ports and name shared memory freely.
//
// The move runs from the program's pre-initialisation array: before any
// library's static initialiser, so before any thread a library could start
// (a thread started earlier would stay in the machine's namespace, and
// unshare refuses a user namespace to a threaded process). A normal user
// gets the namespaces through a user namespace of their own. Where neither
// can be made the process says so in one line and runs as before.
//
// A test program started by a test (a child of an isolated process) finds
// QOR_TEST_ISOLATED set and stays where its parent is, so that it reaches
// the parent's servers.
#include "qortest_isolation.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

// Set by the pre-initialisation step; the environment is only written later
// (glibc installs the process's environment after that step, and would drop
// what was set before).
bool g_isolated = false;
bool g_inherited = false;
bool g_skipped = false;
char g_tmpdir[512];
char g_note[512];

void Note(const char* format, ...) {
  if (g_note[0] != '\0') return;  // the first reason is the one that counts
  va_list args;
  va_start(args, format);
  vsnprintf(g_note, sizeof g_note, format, args);
  va_end(args);
}

const char* EnvOf(char** envp, const char* name) {
  const size_t n = strlen(name);
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
    if (strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  }
  return nullptr;
}

int Threads() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

bool WriteText(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = write(fd, text, strlen(text));
  close(fd);
  return n == static_cast<ssize_t>(strlen(text));
}

// The loopback up, and 224.0.0.0/4 routed through it.
bool LoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Note("socket: %s", strerror(errno));
    return false;
  }
  ifreq request{};
  strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  rtentry route{};
  auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  destination->sin_family = AF_INET;
  destination->sin_addr.s_addr = htonl(0xE0000000);
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  mask->sin_family = AF_INET;
  mask->sin_addr.s_addr = htonl(0xF0000000);
  reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
  route.rt_flags = RTF_UP;
  char device[] = "lo";
  route.rt_dev = device;
  ok = ok && ioctl(fd, SIOCADDRT, &route) == 0;
  if (!ok) Note("loopback set-up: %s", strerror(errno));
  close(fd);
  return ok;
}

// A normal user keeps no capability in the user namespace once it is set
// up, so that files and permissions behave for the tests as for that user.
void DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  syscall(SYS_capset, &header, data);
}

// The namespaces: as root directly; else, or where root may not (a
// container), inside a user namespace that maps the user to itself.
bool EnterNamespaces() {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) == 0) return true;
  const int direct = errno;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
    Note("unshare: %s; with a user namespace: %s", strerror(direct), strerror(errno));
    return false;
  }
  char map[64];
  snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(uid), static_cast<unsigned>(uid));
  bool ok = WriteText("/proc/self/uid_map", map);
  // A gid map needs setgroups denied first (unless root maps it).
  WriteText("/proc/self/setgroups", "deny");
  snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(gid), static_cast<unsigned>(gid));
  ok = WriteText("/proc/self/gid_map", map) && ok;
  if (!ok) Note("user namespace map: %s", strerror(errno));
  return ok;
}

// /dev/shm of this process tree alone; its objects go with the tree.
// False when the mounts of this tree could reach the machine's.
bool PrivateShm() {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    Note("private mounts: %s", strerror(errno));
    return false;
  }
  if (mount("qortest-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
    Note("private /dev/shm: %s", strerror(errno));
  }
  return true;
}

char g_x_note[256];

// X servers in separate network namespaces all take display :0 (its
// abstract socket is per namespace), so what they keep in the machine's
// folders by display number would be shared: the socket file, which each
// start replaces, and the keymap each compiles into "server-0.xkm", which
// another start can overwrite while this one reads it. Each process tree
// gets those two folders to itself.
void PrivateXFolders() {
  // Made by the first X server otherwise.
  if (mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
  for (const char* folder : {"/tmp/.X11-unix", "/var/lib/xkb"}) {
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // no X here
    if (mount("qortest-x", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0 && g_x_note[0] == '\0') {
      snprintf(g_x_note, sizeof g_x_note, "private %s: %s", folder, strerror(errno));
    }
  }
}

int OpenUp(const char* path, const struct stat*, int type, FTW*) {
  // A test may leave a folder it made unreadable to provoke an error.
  if (type == FTW_D || type == FTW_DNR) chmod(path, 0700);
  return 0;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

// A descriptor at 3 or above, so that the sweeper's stdio set-up leaves it.
int AboveStdio(int fd) {
  if (fd >= 3) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// A folder of the parent's TMPDIR for this process tree, and a sweeper
// process outside the namespaces that removes it once the last holder of
// this process's pipe is gone (the process, or a forked child of it), also
// after a crash or a kill.
void PrivateTmpdir(char** envp) {
  const char* parent = EnvOf(envp, "TMPDIR");
  if (parent == nullptr || parent[0] == '\0') parent = "/tmp";
  snprintf(g_tmpdir, sizeof g_tmpdir, "%s/qortest-%d-XXXXXX", parent, static_cast<int>(getpid()));
  if (mkdtemp(g_tmpdir) == nullptr) {
    g_tmpdir[0] = '\0';
    return;
  }
  // Others may pass through to what a test shares with a user it runs a
  // program as, as through /tmp; they cannot list it.
  chmod(g_tmpdir, 0711);
  int life[2];
  if (pipe2(life, O_CLOEXEC) != 0) return;
  life[0] = AboveStdio(life[0]);
  life[1] = AboveStdio(life[1]);
  const pid_t sweeper = fork();
  if (sweeper == 0) {
    // Holds none of the test's files, least of all CTest's output pipes.
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != life[0]) close(fd);
    }
    // Alone in a session of its own, so that a kill of the test's process
    // group does not take it along.
    setsid();
    if (fork() != 0) _exit(0);
    char c;
    while (read(life[0], &c, 1) < 0 && errno == EINTR) {
    }
    nftw(g_tmpdir, OpenUp, 16, FTW_PHYS);
    nftw(g_tmpdir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    _exit(0);
  }
  close(life[0]);
  if (sweeper > 0) waitpid(sweeper, nullptr, 0);
  // life[1] stays open (close-on-exec) for the life of the process.
}

bool WantsIsolation(int argc, char** argv) {
  // Listing the tests runs none: CTest's discovery needs no namespace.
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--gtest_list_tests") == 0) return false;
  }
  return true;
}

void Isolate(int argc, char** argv, char** envp) {
  const char* inherited = EnvOf(envp, "QOR_TEST_ISOLATED");
  if (inherited != nullptr && inherited[0] != '\0') {
    g_inherited = true;
    g_isolated = strcmp(inherited, "0") != 0;
    return;
  }
  if (!WantsIsolation(argc, argv)) {
    g_skipped = true;
    return;
  }
  PrivateTmpdir(envp);
  const int threads = Threads();
  if (threads != 1) {
    Note("%d threads run before the test main", threads);
    return;
  }
  const bool root = geteuid() == 0;
  if (!EnterNamespaces()) return;
  g_isolated = LoopbackUp();
  if (PrivateShm()) PrivateXFolders();
  if (!root) DropCapabilities();
}

__attribute__((section(".preinit_array"), used)) void (*const kIsolateEntry)(int, char**, char**) = Isolate;

// The environment, once glibc has installed it: before main, after the
// libraries' initialisers (none of which starts a test's child).
__attribute__((constructor(101))) void Announce() {
  if (g_inherited || g_skipped) return;
  if (g_tmpdir[0] != '\0') {
    setenv("TMPDIR", g_tmpdir, 1);
    // The runtime folder too (sockets, named events): a desktop session's
    // is shared by all its programs.
    char runtime[sizeof g_tmpdir + 8];
    snprintf(runtime, sizeof runtime, "%s/run", g_tmpdir);
    if (mkdir(runtime, 0700) == 0) setenv("XDG_RUNTIME_DIR", runtime, 1);
  }
  setenv("QOR_TEST_ISOLATED", g_isolated ? "1" : "0", 1);
  if (!g_isolated) {
    fprintf(stderr, "qortest: no network namespace (%s): this test shares the machine's network and /dev/shm\n",
            g_note[0] != '\0' ? g_note : "not made");
  } else if (g_note[0] != '\0') {
    fprintf(stderr, "qortest: %s: this test shares the machine's /dev/shm\n", g_note);
  }
  if (g_isolated && g_x_note[0] != '\0') {
    fprintf(stderr, "qortest: %s: X servers of other tests may share its files\n", g_x_note);
  }
}

}  // namespace

namespace qortest {

bool Isolated() { return g_isolated; }
const char* IsolationNote() { return g_note; }

}  // namespace qortest
