// The course registry and frame buffers shared with the whiteboard plug-in,
// within one process and across forked ones.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "util/qorsharmem.h"
#include "win32/filemap.h"
#include "win32/guid.h"
#include "win32/synch.h"

namespace {

using qor::qorsharmem;
using qor::RegistryEntry;
using qor::RegistryHead;

constexpr auto kChildWait = std::chrono::seconds(30);  // only a failing test waits this long

std::string FreshName() {
  GUID guid{};
  CoCreateGuid(&guid);
  return qor::win32::GuidToHex(guid);
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QOR_OBJECT_NAMESPACE", ("qortest-shm-" + std::to_string(getpid())).c_str(), 1);
    name_ = FreshName();
  }
  void TearDown() override {
    qor::win32::UnlinkNamedObject(qor::kRegistryMutexName);
    unsetenv("QOR_OBJECT_NAMESPACE");
  }

  static const RegistryHead* Head(const qorsharmem& registry) {
    return static_cast<const RegistryHead*>(registry.View());
  }
  static const RegistryEntry* Entries(const qorsharmem& registry) {
    return reinterpret_cast<const RegistryEntry*>(Head(registry) + 1);
  }
  static std::string Found(qorsharmem& registry, std::int32_t low, std::int32_t high) {
    char name[64];
    return registry.Find(low, high, name) ? std::string(name) : std::string("<none>");
  }

  std::string name_;
};

TEST_F(RegistryTest, FreshRegistryHoldsMarkerCountZeroThenZeros) {
  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  const auto* bytes = static_cast<const unsigned char*>(registry.View());
  EXPECT_EQ(0, std::memcmp(bytes, qor::kRegistryMarker, 64));
  EXPECT_EQ('\0', bytes[63]);
  EXPECT_EQ(0, Head(registry)->count);
  for (std::size_t i = 64; i < qor::kRegistrySize; ++i) ASSERT_EQ(0, bytes[i]) << "byte " << i;
}

TEST_F(RegistryTest, ClosedRegistryAnswersFalse) {
  qorsharmem registry;
  char name[64] = "untouched";
  EXPECT_FALSE(registry.Find(1, 0, name));
  EXPECT_FALSE(registry.Set(1, 0, "a"));
  EXPECT_FALSE(registry.Remove(1, 0));
  EXPECT_STREQ("untouched", name);
}

TEST_F(RegistryTest, SetFindRemoveKeepTheTablePacked) {
  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  ASSERT_TRUE(registry.Set(1, 0, "first"));
  ASSERT_TRUE(registry.Set(2, 0, "second"));
  ASSERT_TRUE(registry.Set(3, 0, "third"));
  EXPECT_EQ(3, Head(registry)->count);

  // Replacing keeps the count and the slot.
  ASSERT_TRUE(registry.Set(2, 0, "second-b"));
  EXPECT_EQ(3, Head(registry)->count);
  EXPECT_EQ("second-b", Found(registry, 2, 0));
  EXPECT_STREQ("second-b", Entries(registry)[1].name);

  ASSERT_TRUE(registry.Remove(2, 0));
  EXPECT_EQ(2, Head(registry)->count);
  EXPECT_EQ(1, Entries(registry)[0].key_low);
  EXPECT_STREQ("first", Entries(registry)[0].name);
  EXPECT_EQ(3, Entries(registry)[1].key_low);
  EXPECT_STREQ("third", Entries(registry)[1].name);
  EXPECT_EQ("<none>", Found(registry, 2, 0));

  // An absent key: nothing changes, still true.
  EXPECT_TRUE(registry.Remove(9, 9));
  EXPECT_EQ(2, Head(registry)->count);

  char name[64] = "untouched";
  EXPECT_FALSE(registry.Find(2, 0, name));
  EXPECT_STREQ("untouched", name);

  // Keys differ by either half.
  ASSERT_TRUE(registry.Set(1, 1, "other-high"));
  EXPECT_EQ("first", Found(registry, 1, 0));
  EXPECT_EQ("other-high", Found(registry, 1, 1));
}

TEST_F(RegistryTest, The56thKeyIsRefusedAndNothingChanges) {
  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  for (int key = 0; key < qor::kRegistryMaxEntries; ++key) {
    ASSERT_TRUE(registry.Set(key, 7, ("course-" + std::to_string(key)).c_str())) << key;
  }
  std::vector<unsigned char> before(static_cast<const unsigned char*>(registry.View()),
                                    static_cast<const unsigned char*>(registry.View()) + qor::kRegistrySize);
  EXPECT_FALSE(registry.Set(100, 7, "one-too-many"));
  EXPECT_EQ(0, std::memcmp(before.data(), registry.View(), qor::kRegistrySize));
  EXPECT_EQ(qor::kRegistryMaxEntries, Head(registry)->count);
  // A full registry still renames an existing key.
  EXPECT_TRUE(registry.Set(54, 7, "renamed"));
  EXPECT_EQ("renamed", Found(registry, 54, 7));
}

TEST_F(RegistryTest, CourseIdHalvesAndNameLimits) {
  const std::int64_t course = (std::int64_t{1} << 32) + 2;
  EXPECT_EQ(2, qor::CourseKeyLow(course));
  EXPECT_EQ(1, qor::CourseKeyHigh(course));
  EXPECT_EQ(-1, qor::CourseKeyLow(0xFFFFFFFFll));

  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  const std::string longest(63, 'n');
  ASSERT_TRUE(registry.Set(qor::CourseKeyLow(course), qor::CourseKeyHigh(course), longest.c_str()));
  std::int64_t stored = 0;
  std::memcpy(&stored, &Entries(registry)[0], 8);  // the halves are the id's bytes
  EXPECT_EQ(course, stored);
  EXPECT_EQ(longest, Found(registry, 2, 1));
  EXPECT_FALSE(registry.Set(5, 0, std::string(64, 'n').c_str()));
  EXPECT_EQ(1, Head(registry)->count);
}

TEST_F(RegistryTest, InitializeAgainKeepsTheRegistryAndAnotherNameSwitches) {
  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  ASSERT_TRUE(registry.Set(4, 0, "kept"));
  const void* view = registry.View();
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  EXPECT_EQ(view, registry.View());
  EXPECT_EQ("kept", Found(registry, 4, 0));

  // A second opener of the same name sees the same entries, not a reset.
  qorsharmem other;
  ASSERT_TRUE(other.initialize(name_.c_str()));
  EXPECT_EQ("kept", Found(other, 4, 0));

  const std::string second = FreshName();
  ASSERT_TRUE(registry.initialize(second.c_str()));
  EXPECT_EQ(second, registry.GetName());
  EXPECT_EQ(0, Head(registry)->count);
  EXPECT_EQ("kept", Found(other, 4, 0));

  registry.Close();
  EXPECT_FALSE(registry.IsValid());
  EXPECT_EQ(second, registry.GetName());  // the name outlives Close
  EXPECT_EQ("<none>", Found(registry, 4, 0));
}

TEST_F(RegistryTest, ForeignMappingIsTakenOverAndBadCountsAreBounded) {
  HANDLE foreign = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name_.c_str());
  ASSERT_NE(nullptr, foreign);
  auto* junk = static_cast<unsigned char*>(MapViewOfFile(foreign, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, junk);
  std::memset(junk, 0xAB, 4096);

  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  EXPECT_EQ(0, std::memcmp(junk, qor::kRegistryMarker, 64));
  EXPECT_EQ(0, Head(registry)->count);
  ASSERT_TRUE(registry.Set(1, 0, "one"));

  // Another process's writes are not trusted to stay in bounds.
  reinterpret_cast<RegistryHead*>(junk)->count = 100000;
  EXPECT_EQ("one", Found(registry, 1, 0));
  EXPECT_FALSE(registry.Set(77, 0, "no-room"));
  reinterpret_cast<RegistryHead*>(junk)->count = -5;
  EXPECT_EQ("<none>", Found(registry, 1, 0));
  EXPECT_TRUE(registry.Remove(1, 0));

  UnmapViewOfFile(junk);
  CloseHandle(foreign);
}

TEST_F(RegistryTest, MappingTooSmallForARegistryIsRefused) {
  HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name_.c_str());
  ASSERT_NE(nullptr, small);
  qorsharmem registry;
  EXPECT_FALSE(registry.initialize(name_.c_str()));
  EXPECT_FALSE(registry.Set(1, 0, "a"));
  CloseHandle(small);
  // Once the foreign mapping is gone the name works.
  EXPECT_TRUE(registry.initialize(name_.c_str()));
}

TEST(FrameBufferTest, FrameLengthIsBoundedAndTheCounterCarries) {
  qor::_qor_course_mem writer;
  EXPECT_EQ(qor::kFrameBufferSize, writer.m_nSize);
  ASSERT_TRUE(qor::CreateFrameBuffer(&writer));
  ASSERT_EQ(32u, writer.m_strName.size());
  EXPECT_EQ(std::string::npos, writer.m_strName.find_first_not_of("0123456789abcdef"));
  EXPECT_EQ(0u, qor::ReadFrameCounter(writer));

  const std::int64_t length = qor::WhiteboardFrameLength(4000, 2000);
  EXPECT_EQ(16777184, length);
  EXPECT_EQ(0, qor::WhiteboardFrameLength(-1, 10));
  std::vector<unsigned char> pixels(static_cast<std::size_t>(qor::kFrameMaxLength), 0x5A);
  pixels.back() = 0x77;
  EXPECT_EQ(16777184, qor::WriteFrame(&writer, 4000, 2000, pixels.data(), 32000000));
  const auto* header = static_cast<const qor::FrameHeader*>(writer.m_pBuf);
  EXPECT_EQ(4000, header->width);
  EXPECT_EQ(2000, header->height);
  EXPECT_EQ(16777184, header->length);
  EXPECT_EQ(0x77, static_cast<const unsigned char*>(writer.m_pBuf)[24 + 16777184 - 1]);
  EXPECT_EQ(1u, qor::ReadFrameCounter(writer));

  static_cast<qor::FrameHeader*>(writer.m_pBuf)->counter = 0xFFFFFFFFull;
  qor::WriteFrame(&writer, 2, 1, pixels.data(), 8);
  EXPECT_EQ(0x100000000ull, qor::ReadFrameCounter(writer));
  const auto* words = static_cast<const std::uint32_t*>(writer.m_pBuf);
  EXPECT_EQ(0u, words[4]);
  EXPECT_EQ(1u, words[5]);

  // A reader copies no more than asked and no more than stored.
  qor::_qor_course_mem reader;
  ASSERT_TRUE(qor::OpenFrameBuffer(&reader, writer.m_strName.c_str()));
  std::vector<unsigned char> out(64, 0);
  qor::FrameHeader seen{};
  EXPECT_EQ(8u, qor::ReadFrame(reader, &seen, out.data(), out.size()));
  EXPECT_EQ(2, seen.width);
  EXPECT_EQ(4u, qor::ReadFrame(reader, nullptr, out.data(), 4));
  reader.Close();
  EXPECT_EQ(nullptr, reader.m_pBuf);
}

// Reads one byte from fd within the wait; -1 on time-out or error.
int ReadByte(int fd) {
  struct pollfd poller {fd, POLLIN, 0};
  const int ms = static_cast<int>(std::chrono::milliseconds(kChildWait).count());
  unsigned char byte = 0;
  if (poll(&poller, 1, ms) != 1 || read(fd, &byte, 1) != 1) return -1;
  return byte;
}

int WaitChild(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST_F(RegistryTest, ChildProcessFindsEntriesAndFollowsFrames) {
  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  qor::_qor_course_mem frames;
  ASSERT_TRUE(qor::CreateFrameBuffer(&frames));
  const std::int64_t course = (std::int64_t{1} << 32) + 2;
  ASSERT_TRUE(registry.Set(qor::CourseKeyLow(course), qor::CourseKeyHigh(course), frames.m_strName.c_str()));

  int to_parent[2], to_child[2];
  ASSERT_EQ(0, pipe(to_parent));
  ASSERT_EQ(0, pipe(to_child));
  constexpr int kFrames = 3;
  pid_t pid = fork();
  if (pid == 0) {
    // As the plug-in: its own registry object, the name it was handed.
    qorsharmem plugin;
    char found[64] = {};
    if (!plugin.initialize(name_.c_str()) || !plugin.Find(2, 1, found)) _exit(2);
    qor::_qor_course_mem view;
    if (!qor::OpenFrameBuffer(&view, found)) _exit(3);
    std::uint64_t painted = qor::ReadFrameCounter(view);
    unsigned char ready = 1;
    if (write(to_parent[1], &ready, 1) != 1) _exit(4);
    for (int frame = 1; frame <= kFrames; ++frame) {
      if (ReadByte(to_child[0]) != frame) _exit(5);
      const std::uint64_t counter = qor::ReadFrameCounter(view);
      if (counter != painted + 1) _exit(6);
      painted = counter;
      unsigned char pixels[16] = {};
      qor::FrameHeader header{};
      if (qor::ReadFrame(view, &header, pixels, sizeof(pixels)) != 16 || header.width != 2 || pixels[15] != frame)
        _exit(7);
      unsigned char ack = static_cast<unsigned char>(frame);
      if (write(to_parent[1], &ack, 1) != 1) _exit(8);
    }
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  ASSERT_EQ(1, ReadByte(to_parent[0]));
  for (int frame = 1; frame <= kFrames; ++frame) {
    std::vector<unsigned char> pixels(16, static_cast<unsigned char>(frame));
    qor::WriteFrame(&frames, 2, 2, pixels.data(), 16);
    unsigned char go = static_cast<unsigned char>(frame);
    ASSERT_EQ(1, write(to_child[1], &go, 1));
    const int ack = ReadByte(to_parent[0]);
    EXPECT_EQ(frame, ack);
    if (ack != frame) break;  // the child's exit code tells why
  }
  EXPECT_EQ(0, WaitChild(pid));
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
}

TEST_F(RegistryTest, ProcessesStartingTogetherShareOneRegistry) {
  constexpr int kChildren = 4;
  constexpr int kKeysEach = 5;
  int ready[2], go[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(go));
  std::vector<pid_t> children;
  for (int child = 0; child < kChildren; ++child) {
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      qorsharmem registry;  // whoever comes first creates it
      if (!registry.initialize(name_.c_str())) _exit(2);
      for (int key = 0; key < kKeysEach; ++key) {
        if (!registry.Set(child, key, ("c" + std::to_string(child) + "-" + std::to_string(key)).c_str())) _exit(3);
      }
      unsigned char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(4);
      ReadByte(go[0]);  // keeps the registry open until the parent has looked
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(go[0]);
  for (int child = 0; child < kChildren; ++child) ASSERT_EQ(1, ReadByte(ready[0]));

  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  EXPECT_EQ(kChildren * kKeysEach, Head(registry)->count);
  for (int child = 0; child < kChildren; ++child) {
    for (int key = 0; key < kKeysEach; ++key) {
      EXPECT_EQ("c" + std::to_string(child) + "-" + std::to_string(key), Found(registry, child, key));
    }
  }
  close(go[1]);
  for (pid_t pid : children) EXPECT_EQ(0, WaitChild(pid));
  close(ready[0]);
  close(ready[1]);
}

TEST_F(RegistryTest, HolderKilledInsideTheMutexDoesNotLockOthersOut) {
  qorsharmem registry;
  ASSERT_TRUE(registry.initialize(name_.c_str()));
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t holder = fork();
  if (holder == 0) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, qor::kRegistryMutexName);
    if (!mutex || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) _exit(2);
    unsigned char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    for (;;) pause();
  }
  ASSERT_GT(holder, 0);
  ASSERT_EQ(1, ReadByte(ready[0]));
  kill(holder, SIGKILL);
  WaitChild(holder);

  EXPECT_TRUE(registry.Set(5, 0, "after"));
  EXPECT_EQ("after", Found(registry, 5, 0));

  // And the registry let go again: another process gets the mutex at once.
  pid_t other = fork();
  if (other == 0) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, qor::kRegistryMutexName);
    _exit(mutex && WaitForSingleObject(mutex, 2000) == WAIT_OBJECT_0 ? 0 : 1);
  }
  ASSERT_GT(other, 0);
  EXPECT_EQ(0, WaitChild(other));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
