// What the conference service asks of the current call: its video and
// capture device, which sides of the far end are shown, its conference, and
// the contributing sources of the mixed conference audio.
#include <string>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

bool QuvCallStateMachine::CurrentSessionVideo(int* videoChannel, int* captureDeviceId) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  if (s == nullptr) return false;
  if (videoChannel != nullptr) *videoChannel = s->videoChannel;
  if (captureDeviceId != nullptr) *captureDeviceId = capture_id_;
  return true;
}

int QuvCallStateMachine::setRemoteShowSides(const char* callid, int camera, int share) {
  return setRemoteShow(callid, camera, share);
}

bool QuvCallStateMachine::remoteShown(const char* callid, bool* camera, bool* share) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindOrCurrentLocked(callid);
  if (s == nullptr) return false;
  *camera = s->showRemoteCamera;
  *share = s->showRemoteShare;
  return true;
}

bool QuvCallStateMachine::CurrentConferenceId(std::string* confId) {
  static const std::string kConferencePrefix = "nconf";
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  if (s == nullptr) return false;
  // (call layer) an outgoing session's m_confId is its called party, which
  // carries the prefix.
  if (!s->confId.empty() && s->confId != s->called) {
    *confId = s->confId;
    return true;
  }
  if (s->called.size() <= kConferencePrefix.size() || s->called.compare(0, kConferencePrefix.size(), kConferencePrefix) != 0) {
    return false;
  }
  *confId = s->called.substr(kConferencePrefix.size());
  return true;
}

void QuvCallStateMachine::CallEvt_QuvMediaConferenceParticipant(const uint32_t* csrcs, int count) {
  std::string list = "[";
  for (int i = 0; csrcs != nullptr && i < count; ++i) list += std::to_string(csrcs[i]) + ",";
  list += "]";
  QUV_LOG_INFO("count:%d, arrOfCSRCs=%s", count, list.c_str());
  std::string confId;
  if (core_ == nullptr || !CurrentConferenceId(&confId)) return;
  core_->parlix_getConfMemberListFromCSRCS(confId.c_str(), csrcs, count);
}

}  // namespace vantor
