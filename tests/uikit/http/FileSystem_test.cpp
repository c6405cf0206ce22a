#include "native/storage/FileSystem.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "qortest_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vantor::filesystem::FromUtf8;

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileSystem, CreateDirectoryMakesTheFolderThatHoldsThePath) {
  qortest::TempDir dir;
  namespace vfs = vantor::filesystem;
  EXPECT_TRUE(vfs::create_directory(FromUtf8(dir / "x/y/out.bin")));
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  EXPECT_FALSE(fs::exists(dir / "x/y/out.bin"));
  EXPECT_FALSE(vfs::create_directory(FromUtf8(dir / "x/y/out.bin")));  // it exists now
  // The folder holding y is x, which exists: nothing made.
  EXPECT_FALSE(vfs::create_directory(FromUtf8(dir / "x/z")));
  EXPECT_FALSE(fs::exists(dir / "x/z"));
  // Backslashes separate too, and a trailing one names the folder itself.
  EXPECT_TRUE(vfs::create_directory(FromUtf8(dir.path() + "\\a\\b\\c.txt")));
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  EXPECT_TRUE(vfs::create_directory(FromUtf8(dir.path() + "/d/e/")));
  EXPECT_TRUE(fs::is_directory(dir / "d/e"));
  EXPECT_TRUE(vfs::create_directory(L"plain.txt"));  // nothing to make
  EXPECT_FALSE(vfs::create_directory(L"/file-at-root"));  // the root is never cut away
}

TEST(FileSystem, CopyMoveRemoveAndSizes) {
  qortest::TempDir dir;
  namespace vfs = vantor::filesystem;
  Write(dir / "src/课件/页 1.txt", "abc");
  Write(dir / "src/a.txt", "12345");
  Write(dir / "target.txt", "keep");
  // A file never overwrites another.
  EXPECT_FALSE(vfs::copy_path(FromUtf8(dir / "src/a.txt"), FromUtf8(dir / "target.txt")));
  EXPECT_EQ("keep", Read(dir / "target.txt"));
  // A tree with non-ASCII names arrives whole in a missing destination.
  EXPECT_TRUE(vfs::copy_path(FromUtf8(dir / "src"), FromUtf8(dir / "out/copy")));
  EXPECT_EQ("abc", Read(dir / "out/copy/课件/页 1.txt"));
  EXPECT_EQ("12345", Read(dir / "out/copy/a.txt"));
  EXPECT_EQ(8u, vfs::path_size(FromUtf8(dir / "out/copy")));
  EXPECT_EQ(5u, vfs::path_size(FromUtf8(dir / "src/a.txt")));
  EXPECT_EQ(0u, vfs::path_size(FromUtf8(dir / "missing")));
  // An empty folder copies to false after making the destination.
  fs::create_directories(dir / "empty");
  EXPECT_FALSE(vfs::copy_path(FromUtf8(dir / "empty"), FromUtf8(dir / "empty-copy")));
  EXPECT_TRUE(fs::is_directory(dir / "empty-copy"));
  // Moving removes the source.
  EXPECT_TRUE(vfs::move_path(FromUtf8(dir / "src"), FromUtf8(dir / "moved")));
  EXPECT_FALSE(fs::exists(dir / "src"));
  EXPECT_EQ("abc", Read(dir / "moved/课件/页 1.txt"));
  EXPECT_EQ(3u, vfs::list_entries(FromUtf8(dir / "moved"), true).size());
  EXPECT_EQ(2u, vfs::list_entries(FromUtf8(dir / "moved"), false).size());
  EXPECT_TRUE(vfs::is_directory(FromUtf8(dir / "moved")));
  EXPECT_TRUE(vfs::is_file(FromUtf8(dir / "moved/a.txt")));
  EXPECT_FALSE(vfs::is_file(FromUtf8(dir / "moved")));
  EXPECT_GT(vfs::last_write_time(FromUtf8(dir / "moved/a.txt")), 1700000000);
  EXPECT_GT(vfs::available_space(FromUtf8(dir.path())), 0u);
  // Removing: a missing path is false, a tree goes whole.
  EXPECT_FALSE(vfs::remove_path(FromUtf8(dir / "missing")));
  EXPECT_TRUE(vfs::remove_path(FromUtf8(dir / "moved")));
  EXPECT_FALSE(vfs::exists(FromUtf8(dir / "moved")));
  EXPECT_FALSE(vfs::rename(FromUtf8(dir / "missing"), FromUtf8(dir / "other")));
}

// Root-logger lines while it lives.
class RootLines : public log4cplus::Appender {
 public:
  ~RootLines() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> lines;

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    if (event.getLogLevel() == log4cplus::ERROR_LOG_LEVEL) lines.push_back(event.getMessage());
  }
};

// The entry walk follows the listing; a move whose copy fails takes back
// what reached the destination; the two logged failures write one ERROR
// line each with the system's text.
TEST(FileSystem, EntryWalkFailedMovesAndLoggedFailures) {
  qortest::TempDir dir;
  namespace vfs = vantor::filesystem;
  Write(dir / "tree/a.txt", "a");
  Write(dir / "tree/sub/b.txt", "b");
  std::vector<std::wstring> walked;
  vfs::for_each_entry(FromUtf8(dir / "tree"), true, [&](const std::wstring& entry) { walked.push_back(entry); });
  EXPECT_EQ(vfs::list_entries(FromUtf8(dir / "tree"), true), walked);
  EXPECT_EQ(3u, walked.size());
  walked.clear();
  vfs::for_each_entry(FromUtf8(dir / "tree/a.txt"), true, [&](const std::wstring& entry) { walked.push_back(entry); });
  EXPECT_TRUE(walked.empty());
  vfs::for_each_entry(FromUtf8(dir / "tree"), false, nullptr);  // no function: nothing happens

  // An empty folder copies to false after making the destination, which the
  // move then removes again; the source stays.
  fs::create_directories(dir / "empty");
  EXPECT_FALSE(vfs::move_path(FromUtf8(dir / "empty"), FromUtf8(dir / "out/empty")));
  EXPECT_FALSE(fs::exists(dir / "out/empty"));
  EXPECT_TRUE(fs::is_directory(dir / "empty"));

  auto* lines = new RootLines;
  log4cplus::SharedAppenderPtr appender(lines);
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  root.addAppender(appender);
  // Failed copies and removals say so by their result alone.
  EXPECT_FALSE(vfs::copy_path(FromUtf8(dir / "tree/a.txt"), FromUtf8(dir / "tree/sub/b.txt")));
  EXPECT_FALSE(vfs::copy_path(FromUtf8(dir / "missing"), FromUtf8(dir / "copy")));
  EXPECT_FALSE(vfs::copy_path(FromUtf8(dir / "tree"), FromUtf8(dir / "tree/a.txt/inside")));
  EXPECT_FALSE(vfs::remove_path(FromUtf8(dir / "missing")));
  EXPECT_TRUE(lines->lines.empty());
  EXPECT_FALSE(vfs::rename(FromUtf8(dir / "missing"), FromUtf8(dir / "other")));
  // A file where a folder should be.
  EXPECT_FALSE(vfs::create_directory(FromUtf8(dir / "tree/a.txt/x/y.bin")));
  root.removeAppender(appender);
  const std::vector<std::string> expected = {
      "rename " + std::make_error_code(std::errc::no_such_file_or_directory).message(),
      "create_directory " + std::make_error_code(std::errc::not_a_directory).message()};
  EXPECT_EQ(expected, lines->lines);
}

TEST(FileSystem, Utf8RoundTripsAndBadBytesBecomeReplacements) {
  const std::string text = "课件/页 1 \xF0\x9F\x98\x80.txt";
  EXPECT_EQ(text, vantor::filesystem::ToUtf8(FromUtf8(text)));
  EXPECT_EQ(std::wstring(L"a\xFFFD" L"b"), FromUtf8("a\xC3" "b"));
  EXPECT_EQ(std::wstring(L"\xFFFD"), FromUtf8("\xE4\xB8"));
}

}  // namespace
