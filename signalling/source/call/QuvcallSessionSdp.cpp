#include "call/QuvcallSessionSdp.h"

#include <strings.h>

#include "Utility/common/TraceLog.h"

namespace vantor {
namespace {

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

const QuvRemoteCodec& QuvcallSessionSdp::emptyCodec() {
  static const QuvRemoteCodec kEmpty;
  return kEmpty;
}

const QuvRemoteCodec& QuvcallSessionSdp::findMatchingCodecbyStr(const std::string& name) const {
  if (m_RemoteCodecList.empty()) return emptyCodec();
  for (const QuvRemoteCodec& codec : m_RemoteCodecList) {
    if (SameName(codec.name, name)) {
      QUV_LOG_INFO("<%s>codectype=%s,return *Iter", m_sdpLogId.c_str(), name.c_str());
      return codec;
    }
  }
  QUV_LOG_ERR("<%s>codectype=%s,return emptyCodec", m_sdpLogId.c_str(), name.c_str());
  return emptyCodec();
}

const QuvRemoteCodec& QuvcallSessionSdp::findMatchingCodecbyStrAndRate(const std::string& name,
                                                                       int clock_rate) const {
  for (const QuvRemoteCodec& codec : m_RemoteCodecList) {
    if (SameName(codec.name, name) && codec.clockRate == clock_rate) return codec;
  }
  return emptyCodec();
}

const QuvRemoteCodec& QuvcallSessionSdp::findMatchingCodecbyStrAndMode(const std::string& name, int mode) const {
  for (const QuvRemoteCodec& codec : m_RemoteCodecList) {
    if (SameName(codec.name, name) && codec.packetizationMode == mode) return codec;
  }
  return emptyCodec();
}

const QuvRemoteCodec& QuvcallSessionSdp::findMatchingCodecbyStrAndProfile(const std::string& name, int mode,
                                                                          int indication, int compatibility) const {
  for (const QuvRemoteCodec& codec : m_RemoteCodecList) {
    if (SameName(codec.name, name) && codec.packetizationMode == mode && codec.profileIndication == indication &&
        codec.profileCompatibility == compatibility) {
      return codec;
    }
  }
  return emptyCodec();
}

const QuvRemoteCodec& QuvcallSessionSdp::findMatchingCodecbyStrAndIndex(const std::string& name,
                                                                        int media_index) const {
  for (const QuvRemoteCodec& codec : m_RemoteCodecList) {
    if (SameName(codec.name, name) && codec.mediaIndex == media_index) return codec;
  }
  return emptyCodec();
}

const QuvRemoteCodec& QuvcallSessionSdp::findMatchingCodecbyProfile(const std::string& name, int media_index,
                                                                    int indication, int compatibility) const {
  for (const QuvRemoteCodec& codec : m_RemoteCodecList) {
    if (SameName(codec.name, name) && codec.mediaIndex == media_index && codec.profileIndication == indication &&
        codec.profileCompatibility == compatibility) {
      return codec;
    }
  }
  return emptyCodec();
}

const QuvRemoteCodec& QuvcallSessionSdp::findMatchingCodecbyPT(int payload_type) const {
  for (const QuvRemoteCodec& codec : m_RemoteCodecList) {
    if (codec.payloadType == payload_type) return codec;
  }
  return emptyCodec();
}

bool QuvcallSessionSdp::hasCodecPT(int payload_type) const {
  return &findMatchingCodecbyPT(payload_type) != &emptyCodec();
}

}  // namespace vantor
