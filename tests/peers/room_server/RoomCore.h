// The whiteboard room test server's room core: rooms with their members,
// documents (page counts, newest stroke times), strokes by page and state
// pairs. It answers every request of the room protocol, relays each member's
// requests to the room (the sender included, except a delete or a clear),
// stamping the stroke time and numbering the relays 1, 2, 3, ... per room in
// the relayed header's reqID, serves stroke catch-up by time or page, pushes
// notifications and can play members of its own.
//
// Front ends (the TCP listener, the signalling server's route hook) hand it
// frames with a Peer that writes answers and notifications back in their own
// form. A test scripts answers per request name: fields, codes, silence,
// delay, a route error or a malformed frame.
//
// Every method is safe from any thread. Writes to peers happen under the
// core's lock, so relays leave in the order of their numbers.
#pragma once

#include <google/protobuf/message.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorpeer {

// One link to a member's client.
class RoomPeer {
 public:
  virtual ~RoomPeer() = default;
  // The answer to a request that came on this link. `serial` and `msgType`
  // are those the request travelled with, `routeCode` the transport's
  // success code (route front end only).
  virtual bool Answer(uint32_t serial, int32_t msgType, const std::string& frame, uint32_t routeCode) = 0;
  // A failure of the transport instead of an answer; only the route front
  // end has one, the TCP front end sends nothing.
  virtual bool Fail(uint32_t serial, int32_t msgType, uint32_t code) = 0;
  // A notification (a relayed request, a member event, a push).
  virtual bool Notify(int32_t msgType, const std::string& frame) = 0;
  // Raw bytes in the front end's own framing, for malformed answers.
  virtual bool Raw(uint32_t serial, int32_t msgType, const std::string& bytes) = 0;
  virtual int id() const = 0;
};

// How the core answers one request name.
struct RoomRule {
  enum class Kind {
    kAnswer,      // apply, answer, relay
    kSilence,     // apply and relay, answer nothing
    kError,       // answer `code` as respCode; nothing applied or relayed
    kRouteError,  // the transport fails the request with `code`
    kMalformed,   // apply and relay, answer with a frame that cannot be decoded
  };
  Kind kind = Kind::kAnswer;
  int32_t code = 0;
  // The route front end's success code of an answer (0 or 200).
  uint32_t routeCode = 200;
  // The whole handling waits this long (on the core's timer thread).
  std::chrono::milliseconds delay{0};
  // Changes the answer before it leaves.
  std::function<void(google::protobuf::Message& answer)> edit;
  // Runs on the core's timer thread once the handling is over (the answer
  // has left), free to push or play requests: what a server sends after
  // its answer.
  std::function<void()> after;
};

// One request as the core received it.
struct RoomReceived {
  int peer = 0;  // the peer's id; 0 for a played member
  std::string user;
  std::string name;  // the message's type name
  uint32_t serial = 0;
  int32_t msgType = -1;
  std::shared_ptr<google::protobuf::Message> message;
};

struct RoomDoc {
  int32_t id = 0;
  std::string url;
  std::string ext;
  int32_t totalPage = 0;
  std::string filename;
  int64_t timestamp = 0;  // newest stroke time
  int32_t currentPage = 1;
};

class RoomCore {
 public:
  RoomCore();
  ~RoomCore();
  RoomCore(const RoomCore&) = delete;
  RoomCore& operator=(const RoomCore&) = delete;

  // ---- input from the front ends ----
  // A whole frame (length word included) from `peer`.
  void OnFrame(const std::shared_ptr<RoomPeer>& peer, const std::string& frame, uint32_t serial = 0,
               int32_t msgType = -1);
  // The link is gone: its members leave their rooms quietly.
  void OnClosed(const std::shared_ptr<RoomPeer>& peer);

  // ---- scripting ----
  void SetRule(const std::string& requestName, RoomRule rule);
  // Used once, before the standing rule; queued rules go in order.
  void QueueRule(const std::string& requestName, RoomRule rule);
  // Relays keep the sender's reqID instead of the room's numbering.
  void SetKeepSenderSequence(bool keep);
  // Version text of create and join answers; empty leaves it out.
  void SetVersion(const std::string& version);
  // Role ids and authority sets of create answers.
  void SetRoleAuthorities(std::vector<int32_t> roles, std::vector<int32_t> authorities);
  // Clock of stroke times and state updates, milliseconds since 1970.
  void SetClock(std::function<int64_t()> clock);
  // Room id of the next create.
  void SetNextRoomId(int64_t id);

  // ---- rooms ----
  // Creates the room unless it exists: default whiteboard 0 of 50 pages,
  // shown at page 1.
  void EnsureRoom(int64_t room);
  bool HasRoom(int64_t room) const;
  void AddDoc(int64_t room, const RoomDoc& doc);
  std::optional<RoomDoc> Doc(int64_t room, int32_t docId) const;
  void SetCurrent(int64_t room, int32_t docId, int32_t page, std::vector<float> position = {});
  std::pair<int32_t, int32_t> Current(int64_t room) const;
  void SetState(int64_t room, const std::string& key, const std::string& value);
  std::vector<std::string> Members(int64_t room) const;
  // Strokes held for a page, in arrival order.
  std::vector<std::string> StrokeIds(int64_t room, int32_t docId, int32_t page) const;
  // Adds a stroke as if drawn earlier (no relay).
  void AddStroke(int64_t room, int32_t docId, int32_t page, const std::string& drawData);

  // ---- played members and pushes ----
  // A member without a link; the others hear that it joined.
  void PlayMember(int64_t room, const std::string& user);
  // The played member sends `request`: applied and relayed like a real one,
  // under `sequence` when given, else the room's next number.
  void PlayRequest(int64_t room, const std::string& user, const google::protobuf::Message& request,
                   std::optional<int32_t> sequence = std::nullopt);
  // A notification to one member (or every member when `user` is empty).
  int Push(int64_t room, const std::string& user, const google::protobuf::Message& message, int32_t msgType = -1);
  // Raw bytes as a notification to every member of the room.
  int PushRaw(int64_t room, const std::string& bytes);

  // ---- what arrived ----
  std::vector<RoomReceived> Received() const;
  std::vector<RoomReceived> ReceivedOf(const std::string& name) const;
  // Waits until `done` holds (checked on every arrival) or the wait ends.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds wait = kWait);
  bool WaitReceived(const std::string& name, size_t count, std::chrono::milliseconds wait = kWait);

  // A frame in the room's form, for tests and front ends.
  static std::string Encode(const google::protobuf::Message& message, int32_t sequence = 1);
  // A frame that announces a name longer than itself.
  static std::string MalformedFrame();

  static constexpr std::chrono::milliseconds kWait{30000};

 private:
  struct Member {
    std::string user;
    int32_t role = -1;
    std::shared_ptr<RoomPeer> peer;  // null for a played member
  };
  struct Stroke {
    int32_t docId = 0;
    int32_t page = 0;
    std::string drawId;
    int64_t timestamp = 0;
    std::string data;  // the DrawData, serialised
  };
  struct Room {
    int64_t id = 0;
    std::vector<Member> members;
    std::map<int32_t, RoomDoc> docs;
    int32_t curDoc = 0;
    int32_t curPage = 1;
    std::vector<float> position;
    std::vector<Stroke> strokes;
    std::vector<std::pair<std::string, std::string>> states;
    int32_t relaySeq = 0;
  };
  struct Request {
    std::shared_ptr<RoomPeer> peer;
    std::string user;
    uint32_t serial = 0;
    int32_t msgType = -1;
    std::optional<int32_t> sequence;
  };

  void Handle(const Request& req, std::shared_ptr<google::protobuf::Message> msg, const RoomRule& rule);
  // Caller holds lock_.
  RoomRule TakeRuleLocked(const std::string& name);
  void Schedule(std::chrono::milliseconds delay, std::function<void()> task);
  void TimerRun();

  // Under lock_.
  Room* FindRoom(int64_t room);
  Room& RoomOf(int64_t room);
  void AnswerLocked(const Request& req, google::protobuf::Message& answer, const RoomRule& rule);
  void RelayLocked(Room& room, const Request& req, google::protobuf::Message& msg, bool toSender);
  void NotifyLocked(Room& room, const std::string& exceptUser, const google::protobuf::Message& msg,
                    int32_t msgType);
  bool ApplyLocked(const Request& req, google::protobuf::Message& msg, google::protobuf::Message* answer,
                   int64_t* roomOut, bool* relay, bool* toSender);
  int64_t Now() const;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<int64_t, Room> rooms_;
  std::map<std::string, RoomRule> rules_;
  std::map<std::string, std::deque<RoomRule>> queued_;
  std::vector<RoomReceived> received_;
  bool keepSenderSeq_ = false;
  std::string version_;
  std::vector<int32_t> roles_, authorities_;
  std::function<int64_t()> clock_;
  int64_t nextRoomId_ = 1000;

  std::mutex timerLock_;
  std::condition_variable timerCond_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
  bool timerStop_ = false;
  std::thread timerThread_;
};

}  // namespace qorpeer
