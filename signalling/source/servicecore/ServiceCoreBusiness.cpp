// The service core's side of the class business: the service manager's
// peer members that reach the classroom business managers.
#include "business/BusinessRouting.h"
#include "business/classManager.h"
#include "business/interactiveManager.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

void ServiceCore::OnAnswer(ResponseRoute route, const MsgLiteInner& envelope, const ReqMessage& /*item*/) {
  DeliverBusinessAnswer(route, envelope);
}

void ServiceCore::OnNotification(ResponseRoute route, const MsgLiteInner& envelope,
                                 const comm::MsgDataInner& /*payload*/) {
  DeliverBusinessNotification(route, envelope);
}

int64_t ServiceCore::ClassUserId() { return ClassManager::GetInstance()->UserId(); }

int64_t ServiceCore::ClassId() { return ClassManager::GetInstance()->ClassId(); }

void ServiceCore::AddMediaInfoRequest(int media_type, const std::string& json) {
  const ClassManager* cls = ClassManager::GetInstance();
  int32_t clientno = 0;
  InteractiveManager::GetInstance()->AddMediaInfoRequest(&clientno, cls->ClassId(), cls->SchoolId(), cls->ClassCode(),
                                                         media_type, json);
}

}  // namespace vantor
