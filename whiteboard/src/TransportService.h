// The room-server transport of the own path: the server lists, the REST
// login and the TCP connection to the room's server. Created and destroyed
// by tavlaInitialize and tavlaUninitialize.
#pragma once

#include <atomic>
#include <string>

#include <cstdint>
#include <memory>

namespace tavla {

class TransportService {
 public:
  // The process-wide instance, created on first use; destroyInstance (after
  // uninit) lets the next getInstance start anew.
  static TransportService* getInstance();
  static void destroyInstance();

  int init();
  void uninit();
  // Replaces the server lists from the JSON text of tavlaSetSDKVars; 0 or
  // the parser's code.
  int ServerAddrInit(const char* serverAddrsJson);
  void tmStartNetwork(int64_t roomId);
  void tmStopNetwork();
  void tmReinitConnection();
  // Sends one request frame to the room's server: 0 sent, above 0 not yet,
  // below 0 failed.
  int tmSendRoomReq(const uint8_t* frame, int length, int64_t roomId);
  // Keeps the room's connection alive; onlyWhenDue 0 sends at once.
  void tmSendKeepAlive(int64_t roomId, int onlyWhenDue);
  // The REST login of a create or join (own path): 0 or a failure code.
  int syncRestRequest(const std::string& body, int64_t roomId);
  // Keep-alives run while a room is entered.
  void tmSetKeepAlive(bool on);
  bool keepAliveOn() const { return keepAlive_.load(); }
  // Closes every connection to a room server.
  void tmCloseAll();
  // The server now in use serves this room from now on.
  void recordRoomServer(int64_t roomId);

 private:
  friend struct std::default_delete<TransportService>;
  TransportService() = default;
  ~TransportService() = default;
  std::atomic<bool> keepAlive_{false};
};

}  // namespace tavla
