/*
 * Checks the file-backed key store: a key is turned into a file name, and the value is kept as
 * that file's bytes in a given folder. The folder is passed with its trailing slash because names
 * are appended to it as plain text. The last test covers removal of files and whole trees.
 */
#include "native/LocalStorage.h"

#include <gtest/gtest.h>

#include "native/filesystem.h"
#include "qortest_temp_dir.h"

namespace {

TEST(LocalStorage, KeysBecomeFileNamesInsideTheFolder) {
  // Separators and control characters become %XX, while a dot is escaped just at the start: "a.b"
  // stays, but ".." becomes "%2E.", so no key can name the folder itself or its parent.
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
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(client::LocalStorageFileName(c.key), c.name) << c.key;
}

TEST(LocalStorage, WriteReadAndDelete) {
  qortest::TempDir dir;
  const std::string folder = dir / "data/localStorage/";
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "abc"), "");
  EXPECT_FALSE(std::filesystem::exists(folder));  // a read creates nothing

  client::WriteLocalStorageFileIn(folder, "abc", "xyz");
  EXPECT_EQ(std::filesystem::file_size(folder + "abc"), 3u);
  // The length is given because the literal holds a NUL. The bytes must come back unchanged, which
  // a text-mode conversion of \r\n would break.
  const std::string binary("a\r\nb\0c", 6);
  client::WriteLocalStorageFileIn(folder, "abc", binary);
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "abc"), binary);
  // Writing an empty value deletes the entry, so empty and missing read the same.
  client::WriteLocalStorageFileIn(folder, "abc", "");
  EXPECT_FALSE(std::filesystem::exists(folder + "abc"));
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "abc"), "");

  client::WriteLocalStorageFileIn(folder, "../escape", "v");
  // Unescaped, this key would climb from data/localStorage/ to data/escape.
  EXPECT_FALSE(std::filesystem::exists(dir / "data/escape"));
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, "../escape"), "v");
  client::WriteLocalStorageFileIn(folder, "", "v");  // names no entry
  EXPECT_EQ(client::ReadLocalStorageFileIn(folder, ""), "");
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
