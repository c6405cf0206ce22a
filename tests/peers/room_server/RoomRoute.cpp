/*
 * Joins signalling connections to the room core through a request hook. The hook finds or creates
 * the connection's link, unwraps the payload and hands the inner frame to the core with its serial
 * and message type. The core replies through that link, which wraps each frame again and sends it
 * on the request or the notify module.
 */
#include "RoomRoute.h"

#include <map>
#include <memory>
#include <mutex>

#include "ProtobufCoder.h"
#include "RoomCore.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"

namespace qorpeer {
namespace {

// The route wrapper as the signalling SDK reads it: length-prefixed inside
// protoData.
std::string Wrap(int32_t msgType, const std::string& frame) {
  comm::MsgDataInner wrapper;
  // A negative type leaves the field unset, and the hook below reads an unset field back as -1.
  if (msgType >= 0) wrapper.set_msgtype(static_cast<uint32_t>(msgType));
  wrapper.set_data(frame);
  vantor::TProtobufCoder coder;
  if (coder.EncodeMessage(&wrapper) != 0) return std::string();
  return std::string(coder.data(), coder.size());
}

// One signalling connection as the room core sees it.
class RouteLink : public RoomPeer {
 public:
  RouteLink(SignalServer& server, int connection) : server_(server), connection_(connection) {}
  bool Answer(uint32_t serial, int32_t msgType, const std::string& frame, uint32_t routeCode) override {
    return Send(RoomRoute::kRequestModule, serial, routeCode, Wrap(msgType, frame));
  }
  bool Fail(uint32_t serial, int32_t, uint32_t code) override {
    // Carries the serial and the code but no payload, so the client gets no frame to decode.
    MsgLiteInner answer;
    answer.set_prototype(RoomRoute::kRequestModule);
    answer.set_protoclientno(serial);
    answer.set_protoerrorcode(code);
    return server_.SendTo(connection_, answer);
  }
  bool Notify(int32_t msgType, const std::string& frame) override {
    MsgLiteInner note;
    note.set_prototype(RoomRoute::kNotifyModule);
    note.set_protodata(Wrap(msgType, frame));
    return server_.SendTo(connection_, note);
  }
  bool Raw(uint32_t serial, int32_t msgType, const std::string& bytes) override {
    // Serial 0 means the bytes answer no request, so they leave as a notification.
    if (serial == 0) return Notify(msgType, bytes);
    return Send(RoomRoute::kRequestModule, serial, 200, Wrap(msgType, bytes));
  }
  int id() const override { return connection_; }

 private:
  bool Send(uint32_t module, uint32_t serial, uint32_t code, const std::string& payload) {
    MsgLiteInner answer;
    answer.set_prototype(module);
    answer.set_protoclientno(serial);
    answer.set_protoerrorcode(code);
    answer.set_protodata(payload);
    return server_.SendTo(connection_, answer);
  }

  SignalServer& server_;
  const int connection_;
};

}  // namespace

RoomRoute::RoomRoute(SignalServer& server, RoomCore& core) : server_(server), core_(core) {
  // One link per connection, so that a member's notifications follow it.
  auto links = std::make_shared<std::pair<std::mutex, std::map<int, std::shared_ptr<RouteLink>>>>();
  // The handler shares ownership of the link map but reaches the front end through `this`, which
  // must stay in place while requests can arrive.
  server_.SetHandler(kRequestModule, [this, links](int connection, const MsgLiteInner& request) {
    std::shared_ptr<RouteLink> link;
    {
      // Held for the lookup only, not during the core's work. The first request creates the link,
      // later ones reuse it.
      std::lock_guard<std::mutex> hold(links->first);
      auto& slot = links->second[connection];
      if (!slot) slot = std::make_shared<RouteLink>(server_, connection);
      link = slot;
    }
    comm::MsgDataInner wrapper;
    const std::string& payload = request.protodata();
    // A wrapper that fails to decode is dropped without an answer.
    if (vantor::TProtobufCoder::DecodeMessage(&wrapper, payload.data(), static_cast<int>(payload.size())) != 0)
      return;
    core_.OnFrame(link, wrapper.data(), request.protoclientno(),
                  wrapper.has_msgtype() ? static_cast<int32_t>(wrapper.msgtype()) : -1);
  });
}

}  // namespace qorpeer
