// The conference service of the service core. Its requests and answers
// arrive with the conference subsystem; until then the recording requests
// of a two-party call are refused as not supported.
#pragma once

#include <cstdint>

namespace vantor {

class ServiceCore;

constexpr int kConferenceNotSupported = 171005;
constexpr int kConferenceNotFound = 171600;

class QorserviceConference {
 public:
  explicit QorserviceConference(ServiceCore* core) : core_(core) {}
  QorserviceConference(const QorserviceConference&) = delete;
  QorserviceConference& operator=(const QorserviceConference&) = delete;

  void WipeCache() {}
  int AsynStartRecordP2P(uint32_t* clientno, const char* callid, const char* recordType, const char* outputPath,
                         const char* outputFilename, const char* layoutIdx, const char* resolutionIdx,
                         const char* model, const char* members, const char* rtmpPushUrl);
  int AsynStopRecordP2P(uint32_t* clientno, const char* callid, const char* sessionId);
  int AsynRecordP2pSwitchMember(uint32_t* clientno, const char* callid, const char* sessionId, const char* layoutIdx,
                                const char* model, const char* members);
  int AsynRecordP2pGetFileList(uint32_t* clientno, const char* callid, const char* sessionId);
  int AsynRecordP2pDelete(uint32_t* clientno, const char* callid, const char* sessionId, const char* fileName,
                          const char* prefix);
  // Events of the media calls that this service placed. No conference is
  // held yet, so an answered call finds no owner and is reported as an
  // internal error (171600) to the conference handlers.
  void ProcessCallAnswered(const char* callid);
  void ProcessCallReleased(const char* callid, int reason, int state, int callEvent);
  void ProcessFloorEventNotify(const char* callid, int callType, int event);

  // Answers and pushes handed on by the service manager. No conference
  // request of this service is in flight yet, so they are only logged.
  // Members of a conference named by the contributing sources of a stream;
  // the conference service has no member table to look them up in.
  int GetConfMemberListFromCSRCS(const char* conference_data, const uint32_t* csrcs, int count) {
    (void)conference_data, (void)csrcs, (void)count;
    return kConferenceNotSupported;
  }
  int ManageConferenceResp(uint32_t clientno, int reason, const char* json);
  int onAsynAgoraLiveResp(uint32_t clientno, int msgType, int reason, const char* json);
  int ReceivedConferenceNotification(int var, const char* json);

 private:
  ServiceCore* const core_;
};

}  // namespace vantor
