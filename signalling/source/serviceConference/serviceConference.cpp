#include "serviceConference/serviceConference.h"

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

}  // namespace vantor
