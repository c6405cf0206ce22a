#include "native/storage/LocalStorage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "native/storage/filesystem.h"
#include "qortest_temp_dir.h"
#include "qortest_shell.h"

namespace {

TEST(LocalStorage, KeysBecomeFileNamesInsideTheFolder) {
  struct Case {
    const char* key;
    const char* name;
  } cases[] = {
      {"active_hwd", "active_hwd"},
      {"crashCache", "crashCache"},
      {"a.b", "a.b"},
      {"../x", "%2E.%2Fx"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {".", "%2E"},
      {"..", "%2E."},
      {"line\nbreak", "line%0Abreak"},
      // "%" is escaped only where it spells an escape, or "%25".
      {"100%", "100%"},
      {"50%off", "50%off"},
      {"a%b", "a%b"},
      {"a%2fb", "a%2fb"},
      {"%2", "%2"},
      {"a%2Fb", "a%252Fb"},
      {"a%5Cb", "a%255Cb"},
      {"%00%1F%7F", "%2500%251F%257F"},
      {"%20%7E%80", "%20%7E%80"},
      {"%2Ex", "%252Ex"},
      {"a%2Ex", "a%2Ex"},
      {"%25", "%2525"},
      {"%%41", "%%41"},
      {"%E4%B8%AD", "%E4%B8%AD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(client::LocalStorageFileName(c.key), c.name) << c.key;
}

// Every key of up to five characters from those that escapes are made of
// names a file of its own.
TEST(LocalStorage, NoTwoKeysShareAFile) {
  const std::string alphabet = "%25EF0A./\n";
  std::map<std::string, std::string> owners;
  std::vector<std::string> keys{""};
  for (size_t length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& key : keys) {
      for (char c : alphabet) longer.push_back(key + c);
    }
    for (const std::string& key : longer) {
      const auto [at, fresh] = owners.emplace(client::LocalStorageFileName(key), key);
      EXPECT_TRUE(fresh) << "\"" << key << "\" and \"" << at->second << "\" share \"" << at->first << "\"";
    }
    keys.swap(longer);
  }
}

TEST(LocalStorage, WriteReadAndDelete) {
  qortest::TempDir dir;
  const std::string folder = dir / "data/localStorage/";
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "abc"), "");
  EXPECT_FALSE(std::filesystem::exists(folder));  // a read creates nothing

  client::WriteLocalStorageFileIn(folder, "abc", "xyz");
  EXPECT_EQ(std::filesystem::file_size(folder + "abc"), 3u);
  const std::string binary("a\r\nb\0c", 6);
  client::WriteLocalStorageFileIn(folder, "abc", binary);
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "abc"), binary);
  client::WriteLocalStorageFileIn(folder, "abc", "");
  EXPECT_FALSE(std::filesystem::exists(folder + "abc"));
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "abc"), "");

  client::WriteLocalStorageFileIn(folder, "../escape", "v");
  EXPECT_FALSE(std::filesystem::exists(dir / "data/escape"));
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "../escape"), "v");
  client::WriteLocalStorageFileIn(folder, "", "v");  // names no entry
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, ""), "");
}

TEST(LocalStorage, AKeyThatLooksEscapedIsAnEntryOfItsOwn) {
  qortest::TempDir dir;
  const std::string folder = dir / "localStorage/";
  client::WriteLocalStorageFileIn(folder, "a%2Fb", "1");
  client::WriteLocalStorageFileIn(folder, "a/b", "2");
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "a%2Fb"), "1");
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "a/b"), "2");
  client::WriteLocalStorageFileIn(folder, "a/b", "");
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "a%2Fb"), "1");
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "a/b"), "");
}

// Entries that an earlier installation stored under a key with "%" in it
// are read, and written again, under the same file.
TEST(LocalStorage, EntriesWithAPercentSignOfEarlierInstallationsAreKept) {
  qortest::TempDir dir;
  const std::string folder = dir / "localStorage/";
  std::filesystem::create_directories(folder);
  for (const char* key : {"50%off", "progress_100%", "a%b"}) {
    SCOPED_TRACE(key);
    qortest::WriteFile(folder + key, "kept");
    EXPECT_EQ(client::ReadLocalStorageFileIn(folder, key), "kept");
    client::WriteLocalStorageFileIn(folder, key, "again");
    EXPECT_EQ(qortest::ReadFile(folder + key), "again");
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(3u, files);
}

// Names that an earlier installation wrote for keys the page encoded
// itself: each reads its entry. Where this writer names the key otherwise
// ("%2F" in the key), the earlier file is read until the key is written,
// and a removal hides it; the key with real slashes, whose name the
// earlier file also is, reads it as well.
TEST(LocalStorage, NamesOfEarlierInstallationsReadTheirEntries) {
  const struct {
    const char* key;
    bool renamed;
  } rows[] = {
      {"%E4%B8%AD%E6%96%87", false},  // encodeURIComponent("中文")
      {"course%20list", false},
      {"lastPage%3D3", false},
      {"https%3A%2F%2Fh.example%2Fx", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    qortest::TempDir dir;
    const std::string folder = dir / "localStorage/";
    std::filesystem::create_directories(folder);
    qortest::WriteFile(folder + row.key, "kept");
    EXPECT_EQ("kept", client::ReadLocalStorageFileIn(folder, row.key));
    client::WriteLocalStorageFileIn(folder, row.key, "again");
    EXPECT_EQ("again", client::ReadLocalStorageFileIn(folder, row.key));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(row.renamed ? 2u : 1u, files);
    client::WriteLocalStorageFileIn(folder, row.key, "");
    EXPECT_EQ("", client::ReadLocalStorageFileIn(folder, row.key));
    if (row.renamed) {
      EXPECT_EQ("kept", client::ReadLocalStorageFileIn(folder, "https%3A//h.example/x"));
      EXPECT_EQ("kept", qortest::ReadFile(folder + row.key));
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder + row.key));
    }
  }
}

constexpr char kPassphrase[] = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

TEST(EncryptedLocalStorage, KeepsTheFormatOfEarlierInstallations) {
  qortest::TempDir dir;
  const std::string folder = dir / "localStorage/";
  ASSERT_TRUE(client::WriteEncryptedLocalStorageFileIn(folder, "k", "hello", kPassphrase));
  EXPECT_EQ(qortest::ReadFile(folder + "k"), std::string("ZjSb1ng9Uks=\0", 13));
  // The same ciphertext from the openssl tool, under the key the pass
  // phrase derives.
  EXPECT_EQ(qortest::Shell("printf 'hello\\0\\0\\0' | openssl enc -des-cbc -nopad -provider legacy -provider default "
                  "-K 5edcc186e06d89d6 -iv 0000000000000000 | base64"),
            "ZjSb1ng9Uks=\n");
  EXPECT_EQ(client::ReadEncryptedLocalStorageFileIn(folder, "k", kPassphrase), "hello");
  // The plain read gives the stored text with its NUL.
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "k"), std::string("ZjSb1ng9Uks=\0", 13));

  struct Case {
    std::string value;
    size_t file_size;
    std::string read_back;
  } cases[] = {{"12345678", 13, "12345678"},
               {"123456789", 25, "123456789"},
               {"", 1, ""},
               {std::string("ab\0cd", 5), 13, "ab"},
               {"课件", 13, "课件"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(client::WriteEncryptedLocalStorageFileIn(folder, "e", c.value, kPassphrase));
    EXPECT_EQ(std::filesystem::file_size(folder + "e"), c.file_size) << c.value.size();
    EXPECT_EQ(client::ReadEncryptedLocalStorageFileIn(folder, "e", kPassphrase), c.read_back);
  }
  EXPECT_EQ(client::ReadEncryptedLocalStorageFileIn(folder, "absent", kPassphrase), "");
  // A damaged entry of five decoded bytes decrypts no partial block.
  qortest::WriteFile(folder + "damaged", "AAAAAAA=");
  EXPECT_EQ(client::ReadEncryptedLocalStorageFileIn(folder, "damaged", kPassphrase), "");
}

// A reader in another process racing rewrites sees one whole value or the
// other, never a mixture or a cut one.
TEST(LocalStorage, AReaderInAnotherProcessNeverSeesATornValue) {
  qortest::TempDir dir;
  const std::string folder = dir / "localStorage/";
  const std::string a(65536, 'a'), b(65536, 'b');
  client::WriteLocalStorageFileIn(folder, "k", a);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    for (;;) {
      const std::string seen = client::ReadLocalStorageFileIn(folder, "k");
      if (seen == "end") _exit(0);
      if (seen != a && seen != b) _exit(1);
    }
  }
  for (int i = 0; i < 1000; ++i) client::WriteLocalStorageFileIn(folder, "k", i % 2 ? a : b);
  client::WriteLocalStorageFileIn(folder, "k", "end");
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Nothing but the entry is left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(RemovePath, FilesTreesAndMissingPaths) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "file.txt", "x");
  qortest::WriteFile(dir / "tree/a/b.txt", "x");
  qortest::WriteFile(dir / "tree/c.txt", "x");
  EXPECT_TRUE(vantor::filesystem::remove_path(dir / "file.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "file.txt"));
  EXPECT_TRUE(vantor::filesystem::remove_path(dir / "tree"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
  EXPECT_FALSE(vantor::filesystem::remove_path(dir / "missing"));
}

}  // namespace
