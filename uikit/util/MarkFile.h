#pragma once
// The marker file "markfile.json" in the kit's data folder: who was last in
// which class. Read once per log upload; never fails (a missing or broken
// file leaves empty texts and class id 0).

#include <cstdint>
#include <string>

class MarkFile {
 public:
  // Reads the data folder's marker file (the folder its writer uses, also
  // in UI test mode).
  MarkFile();
  explicit MarkFile(const std::string& path);

  std::string GetRoler() const { return role_; }
  std::int64_t GetClassId() const { return class_id_; }
  std::string GetSsoid() const { return ssoid_; }
  std::string GetAppVersion() const { return app_version_; }

 private:
  void Read();
  void Parse();

  std::string app_version_;
  std::int64_t class_id_ = 0;
  std::string role_;
  std::string ssoid_;
  std::string path_;
  std::string content_;
};
