#pragma once
// A receiver of page events from the business bridge: the name of the page
// event, its JSON text, the result code and the request's serial (-1 when
// the result has none). Called on the SDK's callback threads; the texts
// are valid during the call only.

class IBusiness {
 public:
  virtual void OnResponse(const char* name, const char* json, int code, int serial) = 0;

 protected:
  ~IBusiness() = default;
};
