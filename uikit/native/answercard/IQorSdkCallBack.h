#pragma once
// What an answer-card object receives from the question and timer bridge.
// Calls arrive on the SDK's response thread with the observer list locked:
// copy the arguments and post the work, never register or unregister from
// inside a call.

namespace client {

class IQorSdkCallBack {
 public:
  virtual ~IQorSdkCallBack() = default;
  // A question or timer result, named after its page event.
  virtual void OnSdkResponse(const char* function, const char* json, int code) = 0;
  // The answer to a point request, matched by its serial.
  virtual void OnSdkResponseV2(int serial, const char* json, int code) = 0;
};

}  // namespace client
