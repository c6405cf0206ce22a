// The class manager: the class lifecycle requests, their answers and the
// class notifications (protoTypes 24 and 25). It also keeps the identity of
// the class the user is in, whose id routes every business message of
// every manager.
//
// Requests run on the caller's thread; replies and notifications on the
// service manager's response thread. The identity state may be read and
// written from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "business/common/RequestProtoBase.h"

namespace vantor {

class ClassManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 24;
  static constexpr int32_t kNotificationProtoType = 25;

  static ClassManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  // The router of every business request: "" while the class id is -1,
  // else the id with "%lld".
  void GetRouter(std::string* router) const;

  int64_t ClassId() const { return classId_.load(); }
  std::string SchoolId() const;
  std::string ClassCode() const;
  int64_t UserClassId() const { return userClassId_.load(); }
  int64_t MainClassId() const { return mainClassId_.load(); }

 private:
  ClassManager() : RequestProtoBase(kProtoType) {}

  std::atomic<int64_t> userClassId_{0};
  std::atomic<int64_t> mainClassId_{0};
  std::atomic<int64_t> classId_{kUnsetId};
  mutable std::mutex textLock_;
  std::string schoolId_;   // guarded by textLock_
  std::string classCode_;  // guarded by textLock_
};

}  // namespace vantor
