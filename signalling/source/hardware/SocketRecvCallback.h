// Receives every datagram of a hardware box socket as text, on that
// socket's receive thread and under its lock. The text is valid only
// during the call.
#pragma once

namespace vantor {

class SocketRecvCallback {
 public:
  virtual void OnRecv(const char* json) = 0;

 protected:
  ~SocketRecvCallback() = default;
};

}  // namespace vantor
