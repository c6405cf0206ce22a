#pragma once
// A dump's file name with the class context read back from it. A tagged
// name ("<ssoid>_<classid>_<a_b_c_d>_<rol>_<time>.dmp") yields the values
// "ssoid", "class_id", "app_version" and "roler"; any other name none.

#include <map>
#include <string>

namespace crashreport {

class DumpName {
 public:
  explicit DumpName(const std::string& name);

  bool Tagged() const { return !values_.empty(); }
  // The value under key, or "".
  std::string Get(const std::string& key) const;
  // "&version=<app_version>&platform=win<roler>", or "" unless both are set.
  std::string VersionQuery() const;

 private:
  std::string name_;
  std::map<std::string, std::string> values_;
};

}  // namespace crashreport
