#include "business/BusinessRouting.h"

#include "base/MsgLite.pb.h"
#include "business/SignInManager.h"
#include "business/classManager.h"
#include "business/coursewareManager.h"
#include "business/interactiveManager.h"
#include "business/questionManager.h"
#include "business/timerManager.h"

namespace vantor {
namespace {

RequestProtoBase* ManagerOf(ResponseRoute route) {
  switch (route) {
    case ResponseRoute::kClassManager: return ClassManager::GetInstance();
    case ResponseRoute::kCoursewareManager: return CoursewareManager::GetInstance();
    case ResponseRoute::kInteractiveManager: return InteractiveManager::GetInstance();
    case ResponseRoute::kSignInManager: return SignInManager::GetInstance();
    default: return nullptr;
  }
}

int32_t ErrorCodeOf(const MsgLiteInner& envelope) {
  return envelope.has_protoerrorcode() ? static_cast<int32_t>(envelope.protoerrorcode()) : -1;
}

}  // namespace

void DeliverBusinessAnswer(ResponseRoute route, const MsgLiteInner& envelope) {
  RequestProtoBase* manager = ManagerOf(route);
  if (manager == nullptr) return;
  const std::string& data = envelope.protodata();
  // Client numbers are int32 on this side: one that reads negative is a bad
  // serial for the manager to refuse.
  manager->ReceiveMessageResp(static_cast<int32_t>(envelope.protoclientno()), data.empty() ? nullptr : data.data(),
                              static_cast<int32_t>(data.size()), ErrorCodeOf(envelope));
}

void DeliverBusinessNotification(ResponseRoute route, const MsgLiteInner& envelope) {
  RequestProtoBase* manager = ManagerOf(route);
  if (manager == nullptr) return;
  const std::string& data = envelope.protodata();
  manager->ReceiveMessageNtf(data.empty() ? nullptr : data.data(), static_cast<int32_t>(data.size()),
                             ErrorCodeOf(envelope));
}

void SetBusinessUserId(int64_t user_id) {
  ClassManager::GetInstance()->SetUserId(user_id);
  CoursewareManager::GetInstance()->SetUserId(user_id);
  InteractiveManager::GetInstance()->SetUserId(user_id);
  QuestionManager::GetInstance()->SetUserId(user_id);
  SignInManager::GetInstance()->SetUserId(user_id);
  TimerManager::GetInstance()->SetUserId(user_id);
}

}  // namespace vantor
