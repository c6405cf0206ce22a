#pragma once
// The SDK's side of the telemetry library: it carries the library's bytes
// to the server as route messages and answers its requests for media
// statistics. One per process, held by the library's engine.
//
// The media kit's and media engine's telemetry callbacks are not bound yet:
// no media statistics are fetched, so getMediaStatistics answers empty.

#include <memory>
#include <vector>

#include "pulvar/PulvarSDK.h"

namespace pulvarsdk {

class PulvarEngineCallBack : public PulvarCallback, public std::enable_shared_from_this<PulvarEngineCallBack> {
 public:
  // Route message kind of the library's uploads.
  static constexpr int kProtoType = 39;
  static constexpr int kMsgType = 1;

  // Sends the first `length` bytes over the signalling connection; 0 and
  // nothing sent when length < 1. The flag has no effect.
  int sendData(const char* data, int length, int flag) override;
  std::vector<char> getMediaStatistics() override;
};

}  // namespace pulvarsdk
