// The whiteboard library in the kit's process, on the route of the kit's
// shared signalling SDK, signed in to the signalling test server behind
// which the room test server answers (whiteboard room on module 32, H5
// room on 44, H5 courseware on 48).
//
//   qortest::KitH5Room room;
//   ASSERT_TRUE(room.Start());
//   room.server.RoomCommand("core h5 rule JoinRoomReq error 500");
//   ... the kit calls the library ...
//   room.server.WaitRoomLine({"44 2 JoinRoomReq", "roomid: 123"});
//   std::string body;
//   ASSERT_TRUE(room.WaitCourseWare(2, &body));   // framed businesspb message
#pragma once

#include <cstdint>
#include <string>

#include "ProtobufCoder.h"
#include "TavlaCallbackInterface.h"
#include "TavlaSdk.h"
#include "base/MsgData.pb.h"
#include "kit_signal_server.h"

namespace qortest {

class KitH5Room {
 public:
  static constexpr uint32_t kCourseWareModule = 48;

  KitH5Room() = default;
  KitH5Room(const KitH5Room&) = delete;
  KitH5Room& operator=(const KitH5Room&) = delete;
  ~KitH5Room() { Stop(); }

  // Starts the server and signs the SDK in; with `initialize`, starts the
  // library too (with an empty host table), which binds it to the SDK's
  // route.
  bool Start(bool initialize = true) {
    if (!server.Start(KitSignalServer::kUserId, true) || !server.SignIn()) return false;
    if (!initialize) return true;
    // The pages of earlier tests start the library with their whiteboard
    // objects and leave it running.
    tavlaUninitialize();
    TavlaCallbackInterface none{};
    initialized_ = tavlaInitialize(&none) == 0;
    return initialized_;
  }
  void Stop() {
    if (initialized_) tavlaUninitialize();
    initialized_ = false;
    server.Stop();
  }

  // The courseware request of `msgType`, from index `from` of the server's
  // frames on; its body (framed as the library frames it) and index.
  bool WaitCourseWare(int32_t msgType, std::string* body, size_t from = 0, size_t* index = nullptr) {
    ServerFrame frame;
    const bool found = server.WaitFor(
        kCourseWareModule, &frame,
        [&](const ServerFrame& f) {
          comm::MsgDataInner wrapper;
          return Wrapper(f, &wrapper) && wrapper.has_msgtype() && static_cast<int32_t>(wrapper.msgtype()) == msgType;
        },
        from, index);
    comm::MsgDataInner wrapper;
    if (!found || !Wrapper(frame, &wrapper)) return false;
    if (body != nullptr) *body = wrapper.data();
    return true;
  }
  size_t CourseWareCount() { return server.ReceivedOf(kCourseWareModule).size(); }

  template <class Message>
  static bool Decode(const std::string& body, Message* message) {
    return vantor::TProtobufCoder::DecodeMessage(message, body.data(), static_cast<int>(body.size())) == 0;
  }
  // A message framed for "cw answer" and "cw push".
  static std::string Framed(const google::protobuf::MessageLite& message) {
    vantor::TProtobufCoder coder;
    if (coder.EncodeMessage(&message) != 0) return std::string();
    return KitSignalServer::HexOf(std::string(coder.data(), coder.size()));
  }

  KitSignalServer server;

 private:
  static bool Wrapper(const ServerFrame& f, comm::MsgDataInner* wrapper) {
    const std::string& p = f.frame.protodata();
    return vantor::TProtobufCoder::DecodeMessage(wrapper, p.data(), static_cast<int>(p.size())) == 0;
  }

  bool initialized_ = false;
};

}  // namespace qortest
