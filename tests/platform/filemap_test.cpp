// Named memory mappings: sharing, lifetime as on Windows, holders that die.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/filemap.h"
#include "win32/synch.h"

namespace {

class FileMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. A forked child inherits the
    // variable and so shares the parent's names, which the test with the killed process relies on.
    setenv("QOR_OBJECT_NAMESPACE", ("qortest-fm-" + std::to_string(getpid())).c_str(), 1);
  }
  void TearDown() override { unsetenv("QOR_OBJECT_NAMESPACE"); }
  static HANDLE Create(const char* name, DWORD size) {
    // INVALID_HANDLE_VALUE asks for shared memory with no file behind it. The size goes into the
    // low half of a 64-bit value, with the high half 0.
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, size, name);
  }
  // Initialised while the fixture is built for a running test, so current_test_info() is not null
  // here.
  std::string name_ = std::string("map-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(FileMappingTest, HandlesOfOneNameShareBytesAndTheFirstSize) {
  HANDLE first = Create(name_.c_str(), 4086);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  HANDLE second = Create(name_.c_str(), 9000);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  // 4086 is no multiple of the page size, so this also shows that the size is kept to the byte and
  // neither rounded up to 4096 nor raised to 9000.
  EXPECT_EQ(4086u, qor::win32::FileMappingSize(second));

  auto* a = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(0, a[4085]);  // zero-filled
  std::strcpy(a, "shared");
  EXPECT_STREQ("shared", b);

  HANDLE reader = OpenFileMappingA(FILE_MAP_READ, FALSE, name_.c_str());
  ASSERT_NE(nullptr, reader);
  // A view cannot have more access than the handle it is made from.
  EXPECT_EQ(nullptr, MapViewOfFile(reader, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  const void* r = MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("shared", static_cast<const char*>(r));

  for (const void* view : {static_cast<const void*>(a), static_cast<const void*>(b), r}) {
    EXPECT_TRUE(UnmapViewOfFile(view));
  }
  // The address was unmapped in the loop above, so a second unmap has to report failure.
  EXPECT_FALSE(UnmapViewOfFile(a));
  for (HANDLE h : {first, second, reader}) CloseHandle(h);
}

TEST_F(FileMappingTest, TheNameLivesWhileAHandleOrViewIsOpen) {
  HANDLE handle = Create(name_.c_str(), 4096);
  ASSERT_NE(nullptr, handle);
  auto* view = static_cast<char*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  view[0] = 42;
  CloseHandle(handle);

  HANDLE again = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str());
  ASSERT_NE(nullptr, again) << "the view keeps the mapping";
  CloseHandle(again);
  // `again` is closed by now, which leaves the view as the last holder; unmapping it ends the
  // name.
  UnmapViewOfFile(view);

  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  HANDLE fresh = Create(name_.c_str(), 4096);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  auto* bytes = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // The 42 written through the first view must not reappear under the reused name.
  EXPECT_EQ(0, bytes[0]);
  UnmapViewOfFile(bytes);
  CloseHandle(fresh);
}

TEST_F(FileMappingTest, MappingOfAProcessThatDiedIsGone) {
  pid_t pid = fork();
  if (pid == 0) {
    HANDLE handle = Create(name_.c_str(), 4096);
    auto* view = handle ? static_cast<char*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    // A normal exit makes WIFSIGNALED false in the parent, so a failed set-up is not mistaken for
    // the kill.
    if (!view) _exit(1);
    view[0] = 7;
    kill(getpid(), SIGKILL);  // no clean-up of any kind
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  // Creating any mapping clears what the dead left behind.
  const std::string left = "/dev/shm/" + qor::win32::SharedObjectPrefix() + "-fm-" + name_;
  // Shows that the kill really left an object behind; otherwise the check after the next creation
  // would pass without proving anything.
  EXPECT_EQ(0, access(left.c_str(), F_OK));
  // A different name, so the clearing cannot be a mere side effect of reusing the dead process's
  // name.
  HANDLE other = Create((name_ + "-other").c_str(), 4096);
  ASSERT_NE(nullptr, other);
  EXPECT_NE(0, access(left.c_str(), F_OK));
  CloseHandle(other);

  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, name_.c_str()));
  HANDLE fresh = Create(name_.c_str(), 4096);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  auto* view = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  EXPECT_EQ(0, view[0]);
  UnmapViewOfFile(view);
  CloseHandle(fresh);
}

TEST_F(FileMappingTest, BadArgumentsAndUnnamedMappings) {
  EXPECT_EQ(nullptr, Create(name_.c_str(), 0));
  // A null file handle does not count as INVALID_HANDLE_VALUE and is refused.
  EXPECT_EQ(nullptr, CreateFileMappingA(nullptr, nullptr, PAGE_READWRITE, 0, 16, name_.c_str()));
  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, nullptr));
  EXPECT_EQ(nullptr, MapViewOfFile(reinterpret_cast<HANDLE>(0x1234), FILE_MAP_READ, 0, 0, 0));

  HANDLE unnamed = Create(nullptr, 8192);
  ASSERT_NE(nullptr, unnamed);
  EXPECT_EQ(nullptr, MapViewOfFile(unnamed, FILE_MAP_READ, 0, 100, 0));    // unaligned
  // Length 0 means up to the end, while an explicit length must fit: 8193 is one byte more than
  // the 8192 there are.
  EXPECT_EQ(nullptr, MapViewOfFile(unnamed, FILE_MAP_READ, 0, 0, 8193));   // past the end
  auto* a = static_cast<char*>(MapViewOfFile(unnamed, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // This view starts at offset 4096, so b[0] and a[4096] are the same byte.
  auto* b = static_cast<char*>(MapViewOfFile(unnamed, FILE_MAP_ALL_ACCESS, 0, 4096, 0));
  ASSERT_TRUE(a && b);
  a[4096] = 9;
  EXPECT_EQ(9, b[0]);
  UnmapViewOfFile(a);
  UnmapViewOfFile(b);
  CloseHandle(unnamed);
}

}  // namespace
