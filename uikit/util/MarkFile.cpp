#include "util/MarkFile.h"

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "KitFolders.h"
#include "util/JsonHelper.h"

namespace {
constexpr std::size_t kReadChunk = 4194304;
}  // namespace

MarkFile::MarkFile() : MarkFile(client::GetDataFolder() + "markfile.json") {}

MarkFile::MarkFile(const std::string& path) : path_(path) {
  Read();
  Parse();
}

void MarkFile::Read() {
  content_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    std::printf("open user info file failure: %s\n", path_.c_str());
    return;
  }
  std::vector<char> buffer(kReadChunk);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    content_.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
}

void MarkFile::Parse() {
  if (content_.empty() || content_.find("roler") == std::string::npos) return;
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(content_.data(), content_.data() + content_.size(), &root, &errors)) return;
  } catch (const std::exception&) {
    return;  // refused by the reader: as a file that does not parse
  }
  client::JsonGetString(root, "roler", role_);
  client::JsonGetInt64(root, "classid", class_id_);
  client::JsonGetString(root, "ssoid", ssoid_);
  client::JsonGetString(root, "app_version", app_version_);
}
