// The room-server transport of the own path: the server lists the host gives,
// the REST login before a create or join, the choice and rotation of room
// servers, the request frames and paced keep-alives over the TCP core, and
// the core's events passed on to the room service and the host. Created and
// destroyed by tavlaInitialize and tavlaUninitialize; init starts the core's
// network thread on both paths.
//
// Threads: the host's thread (ServerAddrInit, start, stop, re-init), the
// login threads (syncRestRequest), the room service's request thread
// (tmSendRoomReq, tmSendKeepAlive), the core's network thread (the event
// functions) and the receive thread (recordRoomServer). The lists, the room
// maps, m_curRest and the current room server are guarded by lock_; no call
// out of this class (the core, the HTTP client, the room service, the file
// service, the host) is made while it is held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct cJSON;

namespace tavla {

class HttpClient;

// Failure codes of the REST login and the server lists.
constexpr int kErrRestNotJson = 368104;
constexpr int kErrRestBadServer = 368106;
constexpr int kErrRestNoServer = 368107;
constexpr int kErrRestTooLong = 368108;
constexpr int kErrRestNoAnswer = 368109;
constexpr int kErrRestStatus = 368110;
constexpr int kErrServerList = 368111;
constexpr int kErrRestSerialise = 368201;

// The request buffer holds the body and this much head.
constexpr size_t kRestHeadRoom = 1024;
constexpr int kRestConnectTries = 2;
// tmTraceFunc formats at most this many bytes, its zero included.
constexpr size_t kTraceTextBytes = 2048;

// The service's own waits; tests shorten them.
struct TransportServiceTimings {
  // Before a create tries the next room server.
  std::chrono::milliseconds nextRoomServerPause{500};
  // After the second failed connect to a REST server.
  std::chrono::milliseconds restConnectFailPause{100};
};
TransportServiceTimings& CurrentTransportServiceTimings();

struct ServerNode {
  int32_t valid = 1;  // 1 usable, 0 failed
  std::string host;   // host:port as given
};

class TransportService {
 public:
  enum ServerType { kRestServer = 0, kRoomServer = 1, kFileServer = 2, kServerTypes = 3 };

  // The process-wide instance, created on first use; destroyInstance (after
  // uninit) lets the next getInstance start anew.
  static TransportService* getInstance();
  static void destroyInstance();

  int init();
  void uninit();
  // Closes every connection and replaces the server lists from the JSON text
  // of tavlaSetSDKVars: 0, -1 or 368111.
  int ServerAddrInit(const char* serverAddrsJson);
  int parseServerJson(const char* json, int replace);
  int doParseServerJson(const cJSON* root, const char* key, int type, int replace);
  int doParseCurServerJson(const cJSON* root, const char* key, int type, int replace);
  // Marks failedHost failed and chooses the first usable server of the type
  // (recorded for roomId when it is 0 or more): 0 or -1.
  int getNextServerNode(int type, const std::string& failedHost, std::string& out, int64_t roomId);
  // Splits "host:port": 0, or -1 unless there is exactly one ':'.
  static int getIpPort(const std::string& hostPort, std::string& ip, int& port);
  int getRoomServer(int64_t roomId, int& connectMode, std::string& hostPort);
  int getRestServer(std::string& hostPort);
  // Hands the file service its file server, chosen as a room server is: the
  // room's "curFileServers" entry, else the first usable file server (for
  // roomId -1, the first usable one). 0, or -1 when the lists name none.
  int chooseFileServer(int64_t roomId);

  // Sends one request frame to the room's server: 0 sent, above 0 not yet,
  // below 0 failed. A create rotates through the room servers.
  int tmSendRoomReq(const uint8_t* frame, int length, int64_t roomId);
  // The REST login of a create or join: 0 or a failure code. The body holds
  // the authentication key and is never logged.
  int syncRestRequest(const char* body, int64_t roomId);
  int ParseRestResp(const char* json);
  int connectRestServer(HttpClient* client);
  // Seconds until the next keep-alive is due, or -1; onlyWhenDue 0 sends now.
  int tmSendKeepAlive(int64_t roomId, int onlyWhenDue);
  void tmStartNetwork(int64_t roomId);
  void tmStopNetwork();
  void tmReinitConnection();

  // Event functions of the TCP core; texts and bytes are valid during the
  // call only.
  static void tmOnMessage(const uint8_t* frame, int length, const char* ip, int port);
  static void onTcpConnectErr(int reason, const char* address, int port, int authType);
  static void onTcpConnectOK(const char* remoteIp, int remotePort, const char* localIp);
  static void tmTraceFunc(const char* file, int line, int level, const char* format, va_list args);

  // Keep-alives run while a room is entered.
  void tmSetKeepAlive(bool on) { keepAlive_ = on; }
  bool keepAliveOn() const { return keepAlive_.load(); }
  void tmCloseAll();
  // The room server chosen for a create serves the created room from now on.
  void recordRoomServer(int64_t roomId);

  // Copies for tests and logs.
  std::vector<ServerNode> servers(int type) const;
  std::map<int64_t, std::string> curServers(int type) const;
  std::string curRest() const;
  std::string currentRoomServer() const;

 private:
  friend struct std::default_delete<TransportService>;
  TransportService() = default;
  ~TransportService() = default;
  static bool ValidType(int type) { return type >= kRestServer && type < kServerTypes; }
  std::string curServerOf(int type, int64_t roomId) const;
  // Splits host:port and hands it to the file service: false when it does
  // not split.
  bool HandFileServer(const std::string& hostPort);

  mutable std::mutex lock_;
  std::vector<ServerNode> m_servers[kServerTypes];
  std::map<int64_t, std::string> m_curServer[kServerTypes];
  std::string m_curRest;
  std::string curRoomServer_;
  std::atomic<bool> keepAlive_{true};
};

}  // namespace tavla
