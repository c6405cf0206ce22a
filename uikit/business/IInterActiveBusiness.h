#pragma once
// A receiver of interaction events from the business bridge (the page's
// interaction object). Called on the SDK's response thread under the
// bridge's interaction lock; the texts are valid during the call only.

class IInterActiveBusiness {
 public:
  virtual void InterActiveNotify(const char* name, const char* json, int code) = 0;
  virtual void InterActiveResponse(const char* name, int serial, const char* json, int code) = 0;

 protected:
  ~IInterActiveBusiness() = default;
};
