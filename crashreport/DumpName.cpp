#include "DumpName.h"

#include <regex>

namespace crashreport {

DumpName::DumpName(const std::string& name) : name_(name) {
  static const std::regex kTagged(R"((\d*)_(\d*)_(\d*_\d*_\d*_\d*)_(\w*)_[^;$]*)");
  std::smatch match;
  if (!std::regex_match(name_, match, kTagged)) return;
  values_["ssoid"] = match[1];
  values_["class_id"] = match[2];
  values_["app_version"] = match[3];
  values_["roler"] = match[4];
}

std::string DumpName::Get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

std::string DumpName::VersionQuery() const {
  const std::string version = Get("app_version");
  const std::string roler = Get("roler");
  if (version.empty() || roler.empty()) return {};
  return "&version=" + version + "&platform=win" + roler;
}

}  // namespace crashreport
