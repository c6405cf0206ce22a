#include "serviceConference/serviceConference.h"

#include <cstring>

#include "Utility/common/TraceLog.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

int QorserviceConference::AsynStartRecordP2P(uint32_t*, const char*, const char*, const char*, const char*,
                                             const char*, const char*, const char*, const char*, const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::AsynStopRecordP2P(uint32_t*, const char*, const char*) { return kConferenceNotSupported; }

int QorserviceConference::AsynRecordP2pSwitchMember(uint32_t*, const char*, const char*, const char*, const char*,
                                                    const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::AsynRecordP2pGetFileList(uint32_t*, const char*, const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::AsynRecordP2pDelete(uint32_t*, const char*, const char*, const char*, const char*) {
  return kConferenceNotSupported;
}

int QorserviceConference::ManageConferenceResp(uint32_t clientno, int reason, const char* json) {
  QUV_LOG_INFO("Conference: clientno=%u,reason=%d,json=%zu bytes", clientno, reason, json ? std::strlen(json) : 0);
  return 0;
}

int QorserviceConference::onAsynAgoraLiveResp(uint32_t clientno, int msgType, int reason, const char* json) {
  QUV_LOG_INFO("Conference: clientno=%u,msgType=%d,reason=%d,json=%zu bytes", clientno, msgType, reason,
               json ? std::strlen(json) : 0);
  return 0;
}

int QorserviceConference::ReceivedConferenceNotification(int var, const char* json) {
  QUV_LOG_INFO("Conference: var=%d,json=%zu bytes", var, json ? std::strlen(json) : 0);
  return 0;
}

void QorserviceConference::ProcessCallAnswered(const char* callid) {
  QUV_LOG_INFO("Conference: answered callid=%s", callid != nullptr ? callid : "");
  using ClassLiveErrorFn = void (*)(ServiceCore*, const char*, int, const char*);
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<ClassLiveErrorFn>(core_->callbackSlot(164))) {
    fn(core_, "", kConferenceNotFound, "Internal Error, Make Call Success, But Not Found Conference");
  }
}

void QorserviceConference::ProcessCallReleased(const char* callid, int reason, int state, int callEvent) {
  QUV_LOG_INFO("Conference: released callid=%s,reason=%d,state=%d,callEvent=%d", callid != nullptr ? callid : "",
               reason, state, callEvent);
}

void QorserviceConference::ProcessFloorEventNotify(const char* callid, int callType, int event) {
  QUV_LOG_INFO("Conference: floor event callid=%s,callType=%d,event=%d", callid != nullptr ? callid : "", callType,
               event);
}

}  // namespace vantor
