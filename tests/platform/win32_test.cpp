#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "qortest_temp_dir.h"
#include "win32/guid.h"
#include "win32/process.h"
#include "win32/shell.h"
#include "win32/synch.h"
#include "win32/version.h"

namespace {

std::string UniqueName(const char* tag) {
  return std::string("test-") + tag + "-" + std::to_string(getpid());
}

class NamedMutexTest : public ::testing::Test {
 protected:
  void TearDown() override { qor::win32::UnlinkNamedObject(name_.c_str()); }
  std::string name_ = UniqueName(::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// Runs fn in a forked child and returns its exit code.
template <typename Fn>
int InChild(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(NamedMutexTest, OwnerHoldsItAgainstOtherProcessesUntilReleased) {
  HANDLE owner = CreateMutexA(nullptr, TRUE, name_.c_str());
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  auto try_in_child = [&] {
    return InChild([&] {
      HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name_.c_str());
      if (!h) return 10;
      DWORD rc = WaitForSingleObject(h, 0);
      return rc == WAIT_TIMEOUT ? 1 : rc == WAIT_OBJECT_0 ? 0 : 20;
    });
  };
  EXPECT_EQ(try_in_child(), 1);  // held
  EXPECT_TRUE(ReleaseMutex(owner));
  EXPECT_EQ(try_in_child(), 0);  // free

  HANDLE again = CreateMutexA(nullptr, TRUE, name_.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(ReleaseMutex(again));
  EXPECT_TRUE(CloseHandle(again));
  EXPECT_TRUE(CloseHandle(owner));
  EXPECT_FALSE(CloseHandle(owner));
}

TEST_F(NamedMutexTest, HolderThatDiesLeavesItAbandoned) {
  ASSERT_EQ(InChild([&] {
              HANDLE h = CreateMutexA(nullptr, TRUE, name_.c_str());
              return h && WaitForSingleObject(h, 0) == WAIT_OBJECT_0 ? 0 : 1;  // recursive: still owned
            }),
            0);
  HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name_.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

TEST_F(NamedMutexTest, MissingNameAndForeignRelease) {
  SetLastError(0);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name_.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE h = CreateMutexA(nullptr, TRUE, name_.c_str());
  std::thread other([&] { EXPECT_FALSE(ReleaseMutex(h)); });
  other.join();
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234), 0), WAIT_FAILED);
}

TEST(Win32Folders, LocalAppDataFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::string restore = saved ? saved : "";
  char path[MAX_PATH];
  setenv("XDG_DATA_HOME", "/data/home/", 1);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_STREQ(path, "/data/home");
  unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::string(path), std::string(std::getenv("HOME")) + "/.local/share");
  if (saved) setenv("XDG_DATA_HOME", restore.c_str(), 1);
}

TEST(Win32Folders, CreateDirectoryMakesParentsAndReportsExisting) {
  qortest::TempDir dir;
  const std::string nested = dir / "a/b/c";
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, nested.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, nested.c_str(), nullptr), ERROR_ALREADY_EXISTS);
  qortest::WriteFile(dir / "file", "x");
  EXPECT_NE(SHCreateDirectoryExA(nullptr, (dir / "file/sub").c_str(), nullptr), ERROR_SUCCESS);
}

TEST(Win32Module, ModuleFileNameIsTheExecutable) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::filesystem::path(std::string(path, n)).filename(), "platform_tests");
  char small[4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Win32Module, AHostedProcessNamesItsProgramAndAModuleIsFoundByItsAddress) {
  char path[MAX_PATH];
  // A module: the library that holds the address, not the executable.
  DWORD n = GetModuleFileNameA(reinterpret_cast<HINSTANCE>(&GetModuleFileNameA), path, sizeof(path));
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::filesystem::path(std::string(path, n)).filename(), "libqor_win32.so");
  EXPECT_EQ(path[0], '/');

  qor::win32::SetProgramPath("/opt/kit/bin/QorClient");
  n = GetModuleFileNameA(nullptr, path, sizeof(path));
  EXPECT_EQ(std::string(path, n), "/opt/kit/bin/QorClient");
  qor::win32::SetProgramPath(nullptr);
  n = GetModuleFileNameA(nullptr, path, sizeof(path));
  EXPECT_EQ(std::filesystem::path(std::string(path, n)).filename(), "platform_tests");
}

TEST(Win32Version, ReadsTheFixedVersionOfALibrary) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(QOR_UIKIT_FILE, &handle);
  ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(QOR_UIKIT_FILE, handle, size, block.data()));
  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(info->dwFileVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(info->dwFileVersionLS, (0u << 16) | 1u);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo", &fixed, &length));
}

TEST(Win32Version, FilesWithoutAVersionBlock) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "text", "not an ELF file at all, just text");
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof(exe));
  for (const std::string& file : {dir / "text", dir / "missing", std::string(exe)}) {
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), &handle), 0u) << file;
  }
}

TEST(Win32Guid, HexTextsAreLowerCaseAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    GUID guid{};
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    std::string hex = qor::win32::GuidToHex(guid);
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(hex);
  }
  EXPECT_EQ(seen.size(), 50u);
  GUID fixed{0x0A0B0C0D, 0x0E0F, 0x1011, {0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}};
  EXPECT_EQ(qor::win32::GuidToHex(fixed), "0a0b0c0d0e0f10111213141516171819");
}

TEST(Win32Process, TerminateAnotherProcessAndWaitForIt) {
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForProcess(process, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(process, 0));
  EXPECT_EQ(WaitForProcess(process, 2000), WAIT_OBJECT_0);
  CloseHandle(process);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child)), nullptr);
}

}  // namespace
