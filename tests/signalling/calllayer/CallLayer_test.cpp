// The call message and the protobuf call layer, against the signalling test
// server: frames are decoded on the test side with the generated messages
// (and protoc --decode_raw), never through the layer under test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../CategoryLines.h"
#include "CallFarEnd.h"
#include "P2PRelay.h"
#include "ProtobufCoder.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "call/CallMsg.h"
#include "call/QuvcallProtobufLayer.h"
#include "login/PushMsg.pb.h"
#include "login/SendMsg.pb.h"
#include "login/UserAuth.pb.h"
#include "decode_raw.h"
#include "qortest_trace_lines.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::SignalServer;
using vantor::CallMsg;
using vantor::QuvProtolBufCallLayer;
using vantor::SdpSession;

constexpr auto kWait = 30s;  // only a failing test waits this long

// Covers the cases the conversion has to tell apart: a connection line at session and at media
// level, two directions in one section, and a crypto line with and without a suffix after the key.
// The text "7078" occurs once, which the bridge test relies on when it swaps the port.
const char kAudioVideoSdp[] =
    "v=0\r\n"
    "o=- 123 1 IN IP4 10.0.0.1\r\n"
    "s=call\r\n"
    "c=IN IP4 10.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 7078 RTP/AVP 0 101\r\n"
    "c=IN IP4 10.0.0.2\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=sendrecv\r\n"
    "a=rtcp-mux\r\n"
    "a=fmtp:101 0-15\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AUDIOKEYsecret0123456789abcdefghijklmnop\r\n"
    "m=video 9078 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=sendonly\r\n"
    "a=recvonly\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:VIDEOKEYsecret0123456789abcdefghijklmnop|2^20\r\n";

// A text that does not decode fails the test here, yet the caller still gets a session object and
// not null.
std::unique_ptr<SdpSession> Sdp(const std::string& text) {
  auto sdp = std::make_unique<SdpSession>();
  EXPECT_TRUE(sdp->decode(text));
  return sdp;
}

// Removes one length prefix and checks that it accounts for every byte left, so a cut message or
// trailing bytes show up at the level where they occur.
std::string Bare(const std::string& prefixed) {
  uint32_t length = 0;
  int prefix = 0;
  EXPECT_TRUE(vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(prefixed.data()),
                                        static_cast<int>(prefixed.size()), &length, &prefix));
  EXPECT_EQ(prefixed.size(), prefix + length);
  return prefixed.substr(static_cast<size_t>(prefix));
}

// Puts a varint length before the serialized message, seven bits to a byte with the lowest first.
// A body of 300 bytes gets AC 02: 300 & 0x7F is 2C, the high bit marks that more follows, and 300
// >> 7 is 2. Partial serialization lets tests build messages with required fields unset.
std::string Prefixed(const google::protobuf::MessageLite& m) {
  std::string body = m.SerializePartialAsString();
  std::string out;
  uint64_t v = body.size();
  // The body runs before the test of v, so an empty message still gets its single 00 byte.
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v);
  return out + body;
}

// The three levels of a sent frame, decoded on the test side.
struct Decoded {
  MsgLiteInner lite;
  comm::MsgDataInner inner;
  CallEventDataInner event;
};
// Peels the frame from the outside in; each level's bytes carry a prefix of their own. The
// expectations do not stop the test, so a broken outer level also shows as failures further in.
Decoded DecodeFrame(const std::string& frame) {
  Decoded d;
  EXPECT_TRUE(d.lite.ParsePartialFromString(Bare(frame)));
  EXPECT_TRUE(d.inner.ParsePartialFromString(Bare(d.lite.protodata())));
  EXPECT_TRUE(d.event.ParsePartialFromString(Bare(d.inner.data())));
  return d;
}

// Builds an event as the server pushes it, from the inside out. No client number is set, since a
// frame with one is taken as the answer to a request and its event is not dispatched. Without a
// router the field stays absent instead of being present and empty.
std::string PushFrame(const CallEventDataInner& ev, const std::string& router = "") {
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(Prefixed(ev));
  MsgLiteInner lite;
  lite.set_prototype(34);
  lite.set_protodata(Prefixed(inner));
  if (!router.empty()) lite.set_protorouter(router);
  return Prefixed(lite);
}

// Fills the fields that the senders share, so that a test can tell "not sent for this id" from
// "was empty in the message".
CallMsg Outgoing(int id, const std::string& call_id = "call-1") {
  CallMsg msg(id, 0);
  msg.m_callid = call_id;
  msg.m_Caller = "alice";
  msg.m_Called = "bob";
  msg.m_disnumber = "Alice";
  return msg;
}

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// Trace lines at debug level into TraceLines for the life of the object.
class TraceCapture {
 public:
  TraceCapture() {
    // The captured lines are reached through static functions and outlive this object, so whatever
    // an earlier test left is thrown away first.
    qortest::TraceLines::Take();
    SetTraceLogLevel(vantor::kTraceDebug);
    // Installed before the log is opened, and taken out only after it is closed, so the log is not
    // open without the callback in between.
    SetTraceLogCallback(&CaptureLine);
    OpenTraceLog();
  }
  ~TraceCapture() {
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }
  // Callers count on the lines being taken out: a second call returns what was traced since the
  // first.
  std::vector<std::string> Own() { return qortest::TraceLines::TakeOwn(); }
};

// A plain TCP connection to the test server that writes frames and reads
// whole frames back.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A constructor cannot use the ASSERT macros, so the outcome is kept for the test to check
    // through connected().
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Bounds the wait in recv to ten seconds, so a reply that does not come gives a failed test
    // and not a hanging one.
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
  // would end the whole test program. A partial send counts as failure.
  bool Write(const std::string& bytes) { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size(); }
  // One whole frame, prefix included; empty on time-out.
  std::string ReadFrame() {
    // TCP keeps no message borders: one recv may bring half a frame or several. The buffer is
    // therefore looked at before the socket is read, and bytes beyond the returned frame stay in
    // buffer_ for the next call.
    for (;;) {
      uint32_t length = 0;
      int prefix = 0;
      // Goes on to recv until the prefix parses and the buffer holds everything it announces. A
      // prefix 05 needs six bytes in all.
      if (vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(buffer_.data()), static_cast<int>(buffer_.size()),
                                    &length, &prefix) &&
          buffer_.size() >= prefix + length) {
        std::string frame = buffer_.substr(0, prefix + length);
        buffer_.erase(0, prefix + length);
        // Recognised by shape: a prefix of 2 and a two-byte body. The loop then looks at the
        // buffer again, as the wanted frame may already be in it.
        if (frame.size() == 3 && frame[0] == 0x02) continue;  // keep-alive
        return frame;
      }
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // Zero means the peer closed and a negative value a time-out or an error; the caller sees an
      // empty string for both.
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

// Fixes what a copied message shares and what it owns. The SDP is duplicated, while the event
// object, the parameter pointer and whatever the callback refers to stay common to both messages.
TEST(CallMsg, CopyKeepsTimerOwnsSdpAndSharesEvent) {
  CallMsg original(301, 7);
  original.m_timerId = 42;
  original.m_pData = Sdp(kAudioVideoSdp);
  int param = 0;
  original.m_pEventParam = &param;
  int runs = 0;
  original.fun = [&runs] { ++runs; };

  auto copy = std::make_unique<CallMsg>(original);
  EXPECT_EQ(301, copy->GetId());
  EXPECT_EQ(7u, copy->GetStatus());
  EXPECT_EQ(42u, copy->m_timerId);
  ASSERT_NE(nullptr, copy->m_pData);
  // Different pointers with equal encodings show a deep copy; a shared session would pass the
  // encoding check alone.
  EXPECT_NE(original.m_pData.get(), copy->m_pData.get());
  EXPECT_EQ(original.m_pData->encode(), copy->m_pData->encode());
  EXPECT_EQ(&param, copy->m_pEventParam);
  copy->fun();
  EXPECT_EQ(1, runs);
  EXPECT_EQ(original.Event, copy->Event);

  // A Set through the copy on another thread releases a Wait on the original.
  std::thread setter([event = copy->Event] { event->Set(); });
  EXPECT_TRUE(original.Event->Wait(10000));
  setter.join();

  // The original goes; the copy's SDP stays its own.
  original.m_pData.reset();
  EXPECT_NE(std::string::npos, copy->m_pData->encode().find("m=audio 7078"));

  // Assigning a message without SDP drops the target's.
  CallMsg bare(2, 0);
  *copy = bare;
  // Assignment replaces everything, the event included. A target that kept its old SDP would
  // describe media that the new message does not have.
  EXPECT_EQ(nullptr, copy->m_pData);
  EXPECT_EQ(2, copy->GetId());
  EXPECT_EQ(bare.Event, copy->Event);
}

// Runs the layer against an echo: what a test sends comes back over the same connection as if the
// far end had sent it, so one sent frame exercises both directions.
class CallLayerServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every call-signalling frame comes back to its sender as a push.
    server_.SetHandler(34, [this](int connection, const MsgLiteInner& request) {
      MsgLiteInner push;
      push.set_prototype(34);
      push.set_protodata(request.protodata());
      if (request.has_protorouter()) push.set_protorouter(request.protorouter());
      server_.SendTo(connection, push);
    });
    ASSERT_TRUE(server_.Start());
    client_ = std::make_unique<RawClient>(server_.port());
    ASSERT_TRUE(client_->connected());
  }

  SignalServer server_;
  std::unique_ptr<RawClient> client_;
};

// Sends each call message id through one layer, checks the wire form with the generated messages,
// then lets a second layer read the echo. Sent ids, wire events and received ids are three
// separate numberings: 100 goes out as event 1 and arrives as id 0, while 120 goes out as 17 and
// arrives as 16.
TEST_F(CallLayerServer, EverySenderDecodesInASecondLayer) {
  struct Row {
    int sent;
    uint32_t callevent;
    int result;
    int received_id;
  };
  // The last two rows can be sent but not received: events 16 and 20 are refused with -1, so their
  // received_id is not compared.
  const Row rows[] = {
      {100, 1, 0, 0},   {101, 13, 0, 1},  {102, 2, 0, 2},  {104, 4, 0, 4},   {106, 6, 0, 6},
      {107, 7, 0, 7},   {108, 8, 0, 8},   {110, 10, 0, 10}, {111, 11, 0, 11}, {120, 17, 0, 16},
      {121, 18, 0, 17}, {113, 16, -1, -1}, {119, 20, -1, -1},
  };
  uint32_t client_no = 500;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sent);
    CallMsg msg = Outgoing(row.sent, "call-" + std::to_string(row.sent));
    // The status of a rejection travels as the event's cause text and must come back as the number
    // 486.
    if (row.sent == 110) msg.SetStatus(486);
    QuvProtolBufCallLayer sender;
    ASSERT_EQ(0, sender.SendDataProcess(++client_no, msg));
    // Taken before the write, so that the count is also the index of this row's frame in the
    // server's list.
    const size_t before = server_.received_count();
    ASSERT_TRUE(client_->Write(sender.m_req->frameData));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.received_count() > before; }, kWait));
    const MsgLiteInner got = server_.ReceivedAt(before);
    EXPECT_EQ(34u, got.prototype());
    EXPECT_EQ(client_no, got.protoclientno());
    comm::MsgDataInner inner;
    ASSERT_TRUE(inner.ParsePartialFromString(Bare(got.protodata())));
    CallEventDataInner ev;
    ASSERT_TRUE(ev.ParsePartialFromString(Bare(inner.data())));
    EXPECT_EQ(row.callevent, ev.callevent());
    EXPECT_EQ(msg.m_callid, ev.callid());

    // Read for refused rows as well; an echo left in the connection would be taken for the next
    // row's.
    const std::string push = client_->ReadFrame();
    ASSERT_FALSE(push.empty());
    QuvProtolBufCallLayer receiver;
    EXPECT_EQ(row.result, receiver.ReceiveDataProcess(push.data(), static_cast<int>(push.size())));
    if (row.result != 0) continue;
    // A fresh message has id 0 too, so for the invite row it is the call id below that proves the
    // event was dispatched.
    EXPECT_EQ(row.received_id, receiver.m_msg.GetId());
    EXPECT_EQ(msg.m_callid, receiver.m_msg.m_callid);
    EXPECT_EQ("bob", receiver.m_msg.m_Called);
    if (row.sent == 110) {
      EXPECT_EQ(486u, receiver.m_msg.GetStatus());
    }
  }
}

TEST(CallLayerFrame, ThreeNestedPrefixesAndTheRequest) {
  CallMsg msg = Outgoing(108, "cancel-7");
  QuvProtolBufCallLayer layer;
  ASSERT_EQ(0, layer.SendDataProcess(77, msg));
  // A reference into the layer's own request, valid as long as the layer lives and sends nothing
  // else.
  const std::string& frame = layer.m_req->frameData;
  const Decoded d = DecodeFrame(frame);
  EXPECT_EQ(34u, d.lite.prototype());
  EXPECT_EQ(77u, d.lite.protoclientno());
  EXPECT_FALSE(d.lite.has_protorouter());
  EXPECT_EQ(0u, d.inner.msgtype());
  EXPECT_EQ(8u, d.event.callevent());
  // The request repeats call id, client number and type beside the encoded bytes, so code handling
  // it need not decode the frame.
  EXPECT_EQ("cancel-7", layer.m_req->extraData);
  EXPECT_EQ(77, layer.m_req->clientNo);
  EXPECT_EQ(34, layer.m_req->protoType);

  // protoc reads each level once its prefix is cut.
  const std::string outer = qortest::DecodeRaw(Bare(frame));
  EXPECT_NE(std::string::npos, outer.find("1: 34")) << outer;
  EXPECT_NE(std::string::npos, outer.find("3: 77")) << outer;
  EXPECT_EQ(std::string::npos, outer.find("9: ")) << outer;
  const std::string middle = qortest::DecodeRaw(Bare(d.lite.protodata()));
  // A type of 0 is written out explicitly; a field left at its default would not show here.
  EXPECT_NE(std::string::npos, middle.find("1: 0")) << middle;
  const std::string event = qortest::DecodeRaw(Bare(d.inner.data()));
  EXPECT_NE(std::string::npos, event.find("1: 8")) << event;
  EXPECT_NE(std::string::npos, event.find("2: \"cancel-7\"")) << event;

  // A router goes into the envelope.
  msg.m_protoRouter = "gw-3";
  QuvProtolBufCallLayer routed;
  ASSERT_EQ(0, routed.SendDataProcess(78, msg));
  EXPECT_EQ("gw-3", DecodeFrame(routed.m_req->frameData).lite.protorouter());
  EXPECT_EQ("gw-3", routed.m_router);

  // Ids without a wire form are no error: the call returns 0 and leaves the frame empty. A caller
  // has to look at frameData to know whether there is anything to send.
  for (int id : {103, 114, 122, 99}) {
    QuvProtolBufCallLayer none;
    EXPECT_EQ(0, none.SendDataProcess(1, Outgoing(id)));
    EXPECT_TRUE(none.m_req->frameData.empty());
  }
}

// Separates fields that are sent even when empty from those left out. The receiver can tell the
// two apart, so a change in presence changes the protocol even if the values stay the same.
TEST(CallLayerFrame, PresenceAndValuesOfSentFields) {
  {  // Invite: empty caller absent, type 2 in isVoipCall only, role "0", isBfcp 0 absent.
    // Built directly and not with Outgoing, because caller and called have to be empty here.
    CallMsg msg(100, 0);
    msg.m_CallType = 2;
    QuvProtolBufCallLayer layer;
    ASSERT_EQ(0, layer.SendDataProcess(1, msg));
    const CallEventDataInner ev = DecodeFrame(layer.m_req->frameData).event;
    EXPECT_TRUE(ev.has_callid());
    EXPECT_EQ("", ev.callid());
    EXPECT_FALSE(ev.has_caller());
    EXPECT_FALSE(ev.has_called());
    // Type 2 is written to isVoipCall while callType stays absent; a reader that looks at callType
    // alone would see no type.
    EXPECT_EQ(2u, ev.isvoipcall());
    EXPECT_FALSE(ev.has_calltype());
    EXPECT_EQ("0", ev.clientrole());
    EXPECT_FALSE(ev.has_isbfcp());
    EXPECT_FALSE(ev.has_userdata());
    EXPECT_FALSE(ev.has_sdp());
  }
  {  // INFO carries cause and custom data even empty; the ping answer its cause.
    QuvProtolBufCallLayer info;
    ASSERT_EQ(0, info.SendDataProcess(1, Outgoing(111)));
    const CallEventDataInner ev = DecodeFrame(info.m_req->frameData).event;
    EXPECT_TRUE(ev.has_cause());
    EXPECT_TRUE(ev.has_customdata());
    // Outgoing did set a display number, so its absence shows that INFO leaves it out and not that
    // it was empty.
    EXPECT_FALSE(ev.has_disnumber());
    QuvProtolBufCallLayer ping;
    ASSERT_EQ(0, ping.SendDataProcess(1, Outgoing(113)));
    EXPECT_TRUE(DecodeFrame(ping.m_req->frameData).event.has_cause());
  }
  {  // The switch carries only the event and the call id.
    QuvProtolBufCallLayer layer;
    ASSERT_EQ(0, layer.SendDataProcess(1, Outgoing(119)));
    const CallEventDataInner ev = DecodeFrame(layer.m_req->frameData).event;
    // Comparing whole serializations catches any additional field, which checks of single fields
    // would not.
    CallEventDataInner only;
    only.set_callevent(20);
    only.set_callid("call-1");
    EXPECT_EQ(only.SerializePartialAsString(), ev.SerializePartialAsString());
  }
}

TEST(CallLayerReceive, FieldsTypesRoutersAndRejectCauses) {
  // The frame is a local of this lambda, so the checks made on the returned layer read what the
  // layer has kept of it after the bytes are gone.
  auto receive = [](const CallEventDataInner& ev, const std::string& router, int* result) {
    auto layer = std::make_unique<QuvProtolBufCallLayer>();
    const std::string frame = PushFrame(ev, router);
    *result = layer->ReceiveDataProcess(frame.data(), static_cast<int>(frame.size()));
    return layer;
  };
  int result = 0;
  // Reject causes.
  for (auto [cause, status] : std::vector<std::pair<const char*, uint32_t>>{{"603", 603}, {"12ab", 12}, {nullptr, 0}}) {
    CallEventDataInner ev;
    ev.set_callevent(10);
    ev.set_callid("r");
    if (cause != nullptr) ev.set_cause(cause);
    auto layer = receive(ev, "", &result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(10, layer->m_msg.GetId());
    EXPECT_EQ(status, layer->m_msg.GetStatus());
  }
  // Type fallback and router, per event.
  struct Row {
    uint32_t callevent;
    int32_t type;
    bool takes_router;
  };
  // None of these events carries a call type, so the column shows the fallback: 999999 for an
  // invite and -1 for the others. The router in the envelope is taken over for events 1, 3 and 4
  // and ignored for 2, 6 and 7.
  for (const Row& row : {Row{1, 999999, true}, Row{2, -1, false}, Row{3, -1, true}, Row{4, -1, true},
                         Row{6, -1, false}, Row{7, -1, false}}) {
    SCOPED_TRACE(row.callevent);
    CallEventDataInner ev;
    ev.set_callevent(row.callevent);
    ev.set_callid("t");
    auto layer = receive(ev, "router-9", &result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(row.type, layer->m_msg.m_CallType);
    EXPECT_EQ(row.takes_router ? "router-9" : "", layer->m_msg.m_protoRouter);
  }
  // Invite fields; an event without callId gives an empty call id.
  CallEventDataInner invite;
  invite.set_callevent(1);
  invite.set_calltype(5);
  invite.set_caller("c");
  invite.set_userdata("confid=abc");
  invite.set_isbfcp(1);
  auto layer = receive(invite, "", &result);
  EXPECT_EQ(0, result);
  // The call id may be absent; the invite is dispatched all the same, so whoever handles it must
  // cope with an empty one.
  EXPECT_EQ("", layer->m_msg.m_callid);
  EXPECT_EQ(5, layer->m_msg.m_CallType);
  EXPECT_EQ("c", layer->m_msg.m_Caller);
  EXPECT_EQ("confid=abc", layer->m_msg.m_UserDataForInvite);
  EXPECT_EQ(1, layer->m_msg.m_isBfcp);
  // INFO and floor status.
  CallEventDataInner info;
  info.set_callevent(11);
  info.set_callid("i");
  info.set_cause("1");
  info.set_customdata("<xml/>");
  layer = receive(info, "", &result);
  EXPECT_EQ(11, layer->m_msg.GetId());
  EXPECT_EQ("1", layer->m_msg.m_Cause);
  EXPECT_EQ("<xml/>", layer->m_msg.m_QorCustomData);
  CallEventDataInner status;
  status.set_callevent(19);
  status.set_callid("s");
  status.set_cause("3");
  layer = receive(status, "", &result);
  // Here the received id is one below the wire event, 19 to 18, as with 15 to 14 below, whereas
  // INFO keeps its 11.
  EXPECT_EQ(18, layer->m_msg.GetId());
  EXPECT_EQ("3", layer->m_msg.m_Cause);
  CallEventDataInner ping;
  ping.set_callevent(15);
  ping.set_callid("p");
  EXPECT_EQ(14, receive(ping, "", &result)->m_msg.GetId());
}

// Walks through the ways a frame can end without a dispatched event. Three outcomes must stay
// apart: 171501 for bytes that cannot be decoded, 0 for frames that are merely passed over, and -1
// for unknown events.
TEST(CallLayerReceive, PathsAndRefusals) {
  TraceCapture trace;
  // Each call takes the lines captured so far, so a count covers what happened since the previous
  // call and a text can be looked for once only.
  auto lines_with = [&](const std::string& text) {
    int n = 0;
    for (const std::string& line : trace.Own()) n += line.find(text) != std::string::npos;
    return n;
  };
  QuvProtolBufCallLayer bad;
  // Every byte has the continuation bit set, so the length prefix never ends.
  const std::string garbage = "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff";
  EXPECT_EQ(171501, bad.ReceiveDataProcess(garbage.data(), static_cast<int>(garbage.size())));
  // The prefix announces 16 bytes and two follow.
  const std::string cut = std::string("\x10") + "\x08\x22";
  EXPECT_EQ(171501, bad.ReceiveDataProcess(cut.data(), static_cast<int>(cut.size())));
  EXPECT_EQ(171501, bad.ReceiveDataProcess(nullptr, 0));

  MsgLiteInner no_type;
  no_type.set_protorouter("x");
  std::string frame = Prefixed(no_type);
  QuvProtolBufCallLayer untyped;
  EXPECT_EQ(0, untyped.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
  // Id 0 is also what a received invite gets; the empty call id is the sign that nothing was
  // dispatched.
  EXPECT_EQ(0, untyped.m_msg.GetId());
  EXPECT_EQ("", untyped.m_msg.m_callid);

  // An answer to one of our own requests: logged, decoded, not dispatched.
  CallEventDataInner ev;
  ev.set_callevent(2);
  ev.set_callid("answered");
  MsgLiteInner answer;
  answer.set_prototype(34);
  answer.set_protoclientno(9);
  answer.set_protoerrorcode(200);
  // The event sits directly in the payload without the middle level. With a client number present
  // the frame counts as an answer, and the message stays untouched.
  answer.set_protodata(Prefixed(ev));
  frame = Prefixed(answer);
  QuvProtolBufCallLayer answered;
  // Discards the lines of the earlier cases, so the count below belongs to this frame.
  trace.Own();
  EXPECT_EQ(0, answered.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ("", answered.m_msg.m_callid);
  EXPECT_EQ(1, lines_with("prototype=34,protoerrorcode=200,protoclientno=9 "));

  MsgLiteInner empty;
  empty.set_prototype(34);
  frame = Prefixed(empty);
  QuvProtolBufCallLayer no_data;
  EXPECT_EQ(0, no_data.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
  // An envelope without payload is logged as an error, yet the call returns 0: the return value
  // alone does not reveal it.
  EXPECT_EQ(1, lines_with("Error: server protobuf not has protodatr, internal error"));

  // An event straight in protoData: warned about, still dispatched. Its
  // field 4 as a length-delimited run with a cut varint is unknown to the
  // event but a broken packed field to comm::MsgDataInner.
  CallEventDataInner alerting;
  alerting.set_callevent(2);
  alerting.set_callid("compat");
  MsgLiteInner compat;
  compat.set_prototype(34);
  {
    // The tail is 22 01 80: field 4 with wire type 2, a length of one, and a byte whose
    // continuation bit promises another that is not there. The event's parser skips it as an
    // unknown field, while the middle message tries to read it as numbers and fails.
    std::string body = alerting.SerializePartialAsString() + std::string("\x22\x01\x80", 3);
    std::string prefixed(1, static_cast<char>(body.size()));
    compat.set_protodata(prefixed + body);
  }
  frame = Prefixed(compat);
  // Proves the premise: if the middle message could be parsed from these bytes, the case below
  // would not reach the fallback at all.
  comm::MsgDataInner probe;
  EXPECT_FALSE(probe.ParsePartialFromString(Bare(compat.protodata())));
  {
    QuvProtolBufCallLayer layer;
    EXPECT_EQ(0, layer.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
    EXPECT_EQ(2, layer.m_msg.GetId());
    EXPECT_EQ("compat", layer.m_msg.m_callid);
    EXPECT_EQ(1, lines_with("WARING: server protobuf not has msgdata, internal error, but compatibility"));
  }

  // Another protoType: logged, not dispatched.
  CallEventDataInner bye;
  bye.set_callevent(7);
  bye.set_callid("other");
  frame = PushFrame(bye);
  // The envelope is taken apart and rebuilt with another type, so the event inside is a valid one
  // and the type alone decides that it is not dispatched.
  MsgLiteInner other;
  ASSERT_TRUE(other.ParsePartialFromString(Bare(frame)));
  other.set_prototype(35);
  frame = Prefixed(other);
  QuvProtolBufCallLayer other_type;
  EXPECT_EQ(0, other_type.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ(0, other_type.m_msg.GetId());
  EXPECT_EQ(1, lines_with("<other> protobuf: callevent=7"));

  // Events 5, 9, 12 and 14 are known and ignored with 0, while the others give -1. Both leave the
  // message as it was constructed.
  for (uint32_t callevent : {5u, 9u, 12u, 14u, 0u, 16u, 20u, 25u}) {
    SCOPED_TRACE(callevent);
    CallEventDataInner e;
    e.set_callevent(callevent);
    e.set_callid("x");
    frame = PushFrame(e);
    QuvProtolBufCallLayer layer;
    const bool ignored = callevent == 5 || callevent == 9 || callevent == 12 || callevent == 14;
    EXPECT_EQ(ignored ? 0 : -1, layer.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
    EXPECT_EQ(0, layer.m_msg.GetId());
    EXPECT_EQ("", layer.m_msg.m_callid);
  }
}

// --- SDP conversion ---

std::string SessionHead() { return "v=0\r\no=- 55 9 IN IP4 10.1.1.1\r\ns=conv\r\nc=IN IP4 10.1.1.1\r\nt=0 0\r\n"; }

// Turns six media sections into the protobuf form, which has room for one audio description, and
// back. The audio sections are merged into one; the first video section becomes the main one and
// later ones become channels. Six sections therefore return as four.
TEST(CallLayerSdp, AudioMergesVideoSplitsAndComesBack) {
  const std::string text = SessionHead() +
                           "m=audio 1000 RTP/AVP 0\r\nc=IN IP4 1.1.1.1\r\na=rtpmap:0 PCMU/8000\r\n"
                           "m=audio 2000 RTP/AVP 8\r\nc=IN IP4 2.2.2.2\r\na=rtpmap:8 PCMA/8000\r\na=x:y\r\n"
                           "m=video 3000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                           "m=video 3002 RTP/AVP 97\r\na=rtpmap:97 VP8/90000\r\n"
                           "m=video 3004 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\n"
                           "m=audio 4000 RTP/AVP 111\r\na=rtpmap:111 opus/48000/2\r\na=sendonly\r\na=recvonly\r\n"
                           "a=rtcp-mux\r\n";
  auto sdp = Sdp(text);
  SessionDesProtocolInner pb;
  ASSERT_EQ(0, QuvProtolBufCallLayer::SipSdp2ProtobufSdp(sdp.get(), &pb));
  // The last audio section supplies the port, while the formats of all three are collected in
  // order: 0, 8, 111.
  EXPECT_EQ("4000", pb.audiomedia().port());
  ASSERT_EQ(3, pb.audiomedia().formats_size());
  EXPECT_EQ("111", pb.audiomedia().formats(2).format());
  // The third audio section has no connection line, so the address of the second stays in force.
  EXPECT_EQ("2.2.2.2", pb.audioconnection().address());
  std::vector<std::string> names;
  for (const auto& a : pb.audioattributes()) names.push_back(a.name() + "/" + a.encodingname() + "/" + a.value());
  // Attributes are appended section by section. Of the two directions in the third section the
  // later one, recvonly, is what remains, and rtcp-mux is not carried over.
  EXPECT_EQ((std::vector<std::string>{"rtpmap/PCMU/", "rtpmap/PCMA/", "x//y", "rtpmap/opus/", "recvonly//"}), names);
  EXPECT_EQ(48000u, pb.audioattributes(3).clockrate());
  EXPECT_EQ("3000", pb.videomedia().port());
  ASSERT_EQ(2, pb.videochannels_size());
  EXPECT_EQ("3004", pb.videochannels(1).media().port());

  SdpSession back;
  ASSERT_EQ(0, QuvProtolBufCallLayer::ProtobufSdp2SipSdp(pb, &back));
  ASSERT_EQ(4u, back.media.size());
  EXPECT_EQ("audio", back.media[0]->mediaTypeName);
  EXPECT_EQ(3004, back.media[3]->port);
  // The session version was 9 in the text and does not survive the trip, unlike the session id.
  EXPECT_EQ(0u, back.sessionVersion);
  EXPECT_EQ(55u, back.sessionId);
  ASSERT_EQ(3u, back.media[0]->attributes->rtpMaps.size());
  EXPECT_STREQ("opus", back.media[0]->attributes->rtpMaps[2]->encodingName);
  // The "/2" of opus/48000/2 is lost on the way, so the count of channels reads as 0.
  EXPECT_EQ(0, back.media[0]->attributes->rtpMaps[2]->channels);
  EXPECT_TRUE(back.media[0]->attributes->recvOnly);
  EXPECT_FALSE(back.media[0]->attributes->sendOnly);
  EXPECT_FALSE(back.media[0]->attributes->rtcpMux);
}

TEST(CallLayerSdp, MissingPartsAndReceivedDefaults) {
  {  // A first video description without attributes is left out.
    // The section at port 3000 has no attributes and is skipped, which moves the one at 3002 up
    // into the main place and leaves no extra channel.
    auto sdp = Sdp(SessionHead() + "m=audio 1000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\nm=video 3000 RTP/AVP 96\r\n" +
                   "m=video 3002 RTP/AVP 97\r\na=rtpmap:97 VP8/90000\r\n");
    SessionDesProtocolInner pb;
    ASSERT_EQ(0, QuvProtolBufCallLayer::SipSdp2ProtobufSdp(sdp.get(), &pb));
    EXPECT_EQ("3002", pb.videomedia().port());
    EXPECT_EQ(0, pb.videochannels_size());
  }
  {  // Audio without attributes, or no session connection: 171502, no frame.
    // Either gap makes sending fail as a whole. The frame stays empty, so a half-converted offer
    // does not reach the wire.
    for (const std::string& text :
         {SessionHead() + "m=audio 1000 RTP/AVP 0\r\n",
          std::string("v=0\r\no=- 1 1 IN IP4 1.1.1.1\r\ns=x\r\nt=0 0\r\nm=audio 1000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")}) {
      CallMsg msg = Outgoing(100);
      msg.m_pData = Sdp(text);
      QuvProtolBufCallLayer layer;
      EXPECT_EQ(171502, layer.SendDataProcess(1, msg));
      EXPECT_TRUE(layer.m_req->frameData.empty());
    }
  }
  {  // Received: empty video attributes fail with the session kept; defaults.
    CallEventDataInner ev;
    ev.set_callevent(4);
    ev.set_callid("ok");
    SessionDesProtocolInner* pb = ev.mutable_sdp();
    // Creates an owner that is present but has no values, which brings out the default session id
    // 4294967295, that is 2^32 - 1.
    pb->mutable_owner();
    auto* audio = pb->mutable_audiomedia();
    audio->set_media("audio");
    // Ports are text in the protobuf form; the leading digits count, giving 7078.
    audio->set_port("7078x");
    audio->set_transport("RTP/AVP");
    auto* fmtp = pb->add_audioattributes();
    fmtp->set_name("fmtp");
    fmtp->set_value("101 0-15");
    pb->add_audioattributes()->set_name("sendrecv");
    // This attribute disappears in the conversion: fmtp stays as a plain entry, sendrecv becomes a
    // flag, and entries holds one element.
    auto* bad = pb->add_audioattributes();
    bad->set_name("rtpmap2");
    bad->set_value("rtpmap:1");
    pb->mutable_videomedia()->set_media("video");
    const std::string frame = PushFrame(ev);
    QuvProtolBufCallLayer layer;
    EXPECT_EQ(171502, layer.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
    // The error comes from the video part, after the audio had been converted. The session is
    // kept, so a caller must go by the return value and not by whether m_pData is set.
    ASSERT_NE(nullptr, layer.m_msg.m_pData);
    const SdpSession& s = *layer.m_msg.m_pData;
    EXPECT_EQ("callroutegw", s.sessionName);
    EXPECT_EQ(4294967295u, s.sessionId);
    ASSERT_EQ(1u, s.media.size());
    EXPECT_EQ(7078, s.media[0]->port);
    ASSERT_EQ(1u, s.media[0]->attributes->entries.size());
    EXPECT_STREQ("fmtp", s.media[0]->attributes->entries[0]->name);
    EXPECT_STREQ("101 0-15", s.media[0]->attributes->entries[0]->value);
    EXPECT_TRUE(s.media[0]->attributes->sendRecv);
  }
}

// Sends and receives an invite with media keys and a conference password, and collects both the
// category log and the trace. The secrets must be intact on the wire and masked wherever they are
// logged.
TEST(CallLayerSecrets, KeysAndConferencePasswordStayOutOfTraces) {
  // Set up before the first message, since the category log and the trace are captured separately
  // and both must cover the sending and the receiving side.
  auto category = std::make_unique<qortest::CategoryLines>("Conference");
  TraceCapture trace;

  CallMsg msg = Outgoing(100, "secret-call");
  msg.m_pData = Sdp(kAudioVideoSdp);
  msg.m_UserDataForInvite = "confid=c1;confpwd=secret;x=1";
  QuvProtolBufCallLayer sender;
  ASSERT_EQ(0, sender.SendDataProcess(3, msg));
  const CallEventDataInner ev = DecodeFrame(sender.m_req->frameData).event;
  EXPECT_EQ("confid=c1;confpwd=secret;x=1", ev.userdata());
  std::string values;
  for (const auto& a : ev.sdp().audioattributes()) values += a.value();
  for (const auto& a : ev.sdp().videoattributes()) values += a.value();
  // Masking has to work on a copy for the log; if it changed the message itself, the far end would
  // receive asterisks as keys.
  EXPECT_NE(std::string::npos, values.find("inline:AUDIOKEYsecret0123456789abcdefghijklmnop"));
  EXPECT_NE(std::string::npos, values.find("inline:VIDEOKEYsecret0123456789abcdefghijklmnop|2^20"));

  // The same invite received: its SDP and user data are logged as well.
  MsgLiteInner lite;
  ASSERT_TRUE(lite.ParsePartialFromString(Bare(sender.m_req->frameData)));
  // Turns the sent frame into a push. With the client number left in, the receiver would take it
  // for an answer and not dispatch the invite.
  lite.clear_protoclientno();
  const std::string push = Prefixed(lite);
  QuvProtolBufCallLayer receiver;
  ASSERT_EQ(0, receiver.ReceiveDataProcess(push.data(), static_cast<int>(push.size())));
  EXPECT_EQ("confid=c1;confpwd=secret;x=1", receiver.m_msg.m_UserDataForInvite);

  std::string all = category->Text();
  category.reset();
  const std::vector<std::string> lines = trace.Own();
  for (const std::string& line : lines) all += line + "\n";
  // The masked forms are looked for first. Without them an empty log would pass the checks below.
  EXPECT_NE(std::string::npos, all.find("Call invite, callid=(secret-call), sdp=("));
  EXPECT_NE(std::string::npos, all.find("inline:***"));
  EXPECT_NE(std::string::npos, all.find("confpwd=***"));
  EXPECT_NE(std::string::npos, all.find("attr0=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:***"));
  // Short beginnings of the keys are enough here, so a key that is masked only in its later part
  // is still found.
  for (const char* secret : {"AUDIOKEYsecret", "VIDEOKEYsecret", "confpwd=secret"}) {
    EXPECT_EQ(std::string::npos, all.find(secret)) << secret;
  }
}


// --- the scripted far end that call tests run against ---

class FarEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    client_ = std::make_unique<RawClient>(server_.port());
    ASSERT_TRUE(client_->connected());
  }
  // Sends one call message with a new client number. The SDP is copied into the message, so a test
  // can send the same offer several times. An ASSERT here leaves this function but not the test
  // that called it.
  void SendCall(int id, const std::string& call_id, const SdpSession* sdp = nullptr) {
    CallMsg msg = Outgoing(id, call_id);
    if (sdp != nullptr) msg.m_pData = std::make_unique<SdpSession>(*sdp);
    QuvProtolBufCallLayer layer;
    ASSERT_EQ(0, layer.SendDataProcess(++client_no_, msg));
    ASSERT_TRUE(client_->Write(layer.m_req->frameData));
  }
  // The next call message the client receives.
  std::unique_ptr<QuvProtolBufCallLayer> Next(int* result = nullptr) {
    // On a time-out the frame is empty: the test is marked failed, and the caller still gets a
    // layer, with a fresh message in it, instead of null.
    const std::string frame = client_->ReadFrame();
    auto layer = std::make_unique<QuvProtolBufCallLayer>();
    EXPECT_FALSE(frame.empty());
    const int ret = layer->ReceiveDataProcess(frame.data(), static_cast<int>(frame.size()));
    if (result != nullptr) *result = ret;
    return layer;
  }

  SignalServer server_;
  // Declared after server_, whose address it takes, so it is built later and destroyed earlier.
  qorpeer::CallFarEnd far_end_{&server_};
  std::unique_ptr<RawClient> client_;
  uint32_t client_no_ = 0;
};

// Follows one call through the scripted far end: invite, answer, acknowledgement, second invite,
// INFO and release. The order of the Next() calls matters, because each one takes the next frame
// from the same connection.
TEST_F(FarEndTest, AlertsAnswersAndClosesAsScripted) {
  qorpeer::CallScript script;
  script.answer_sdp = qorpeer::CallFarEnd::AudioAnswer(7100);
  script.call_type = 1;
  script.router = "gw-far";
  script.user_data = "confid=abc";
  far_end_.SetScript(script);
  auto offer = Sdp(kAudioVideoSdp);
  SendCall(100, "fe-1", offer.get());
  // The script names no replies to the invite, so the default sequence applies: alerting, then the
  // answer with the SDP.
  auto ringing = Next();
  EXPECT_EQ(2, ringing->m_msg.GetId());
  EXPECT_EQ(1, ringing->m_msg.m_CallType);
  auto answer = Next();
  EXPECT_EQ(4, answer->m_msg.GetId());
  EXPECT_EQ("gw-far", answer->m_msg.m_protoRouter);
  EXPECT_EQ("confid=abc", answer->m_msg.m_UserDataForInvite);
  ASSERT_NE(nullptr, answer->m_msg.m_pData);
  ASSERT_EQ(1u, answer->m_msg.m_pData->media.size());
  EXPECT_EQ(7100, answer->m_msg.m_pData->media[0]->port);

  // The far end saw the offer intact.
  const auto invites = far_end_.ReceivedOf(1);
  ASSERT_EQ(1u, invites.size());
  EXPECT_EQ("7078", invites[0].event.sdp().audiomedia().port());

  SendCall(106, "fe-1");
  // Waits until the far end has seen the acknowledgement before its script for this call is
  // exchanged.
  EXPECT_TRUE(far_end_.WaitForEvent(6, 1, kWait));
  // A re-INVITE gets its own answer SDP.
  script.reinvite_sdp = qorpeer::CallFarEnd::AudioAnswer(7200);
  far_end_.SetScriptFor("fe-1", script);
  SendCall(100, "fe-1", offer.get());
  // The second invite brings an answer at once, without another alerting; port 7200 in place of
  // 7100 shows which of the two scripted descriptions was used.
  auto reanswer = Next();
  EXPECT_EQ(4, reanswer->m_msg.GetId());
  EXPECT_EQ(7200, reanswer->m_msg.m_pData->media[0]->port);
  // Pushed INFO, then our release answered with 200 OK.
  ASSERT_TRUE(far_end_.Push("fe-1", 11, "1", "<media_control/>"));
  auto info = Next();
  EXPECT_EQ(11, info->m_msg.GetId());
  EXPECT_EQ("<media_control/>", info->m_msg.m_QorCustomData);
  SendCall(107, "fe-1");
  // The far end confirms a release with the same event that answers an invite, so a handler needs
  // the state of the call to tell them apart.
  EXPECT_EQ(4, Next()->m_msg.GetId());
  EXPECT_FALSE(far_end_.Push("unknown-call", 7));
}

// Absence cannot be observed directly, so the silent call goes first and a call that does get
// replies follows on the same connection. Any reply to the silent one would have to arrive before
// them.
TEST_F(FarEndTest, ProceedingRefusalAndSilence) {
  qorpeer::CallScript refuse;
  refuse.invite_replies = {3, 10};
  refuse.has_answer_sdp = false;
  refuse.refuse_cause = "486";
  far_end_.SetScriptFor("fe-refused", refuse);
  qorpeer::CallScript silent;
  silent.invite_replies = {};
  silent.answer_cancel = false;
  far_end_.SetScriptFor("fe-silent", silent);

  SendCall(100, "fe-silent");
  SendCall(108, "fe-silent");
  // Makes sure the far end has handled both messages of the silent call before the second call
  // starts.
  ASSERT_TRUE(far_end_.WaitForEvent(8, 1, kWait));
  SendCall(100, "fe-refused");
  // Nothing came for the silent call: the refused call's events are next.
  auto proceeding = Next();
  EXPECT_EQ(3, proceeding->m_msg.GetId());
  EXPECT_EQ("fe-refused", proceeding->m_msg.m_callid);
  // With has_answer_sdp false the proceeding event carries no description, and the message has a
  // null pointer, not an empty session.
  EXPECT_EQ(nullptr, proceeding->m_msg.m_pData);
  auto refused = Next();
  EXPECT_EQ(10, refused->m_msg.GetId());
  EXPECT_EQ(486u, refused->m_msg.GetStatus());
}


// With the bridge on, the far end holds the first invite until a second caller arrives, then
// answers each with the other's offer. The two callers use separate connections, so a reply sent
// to the wrong one is noticed.
TEST_F(FarEndTest, BridgeMakesTwoCallersEachOthersFarEnd) {
  far_end_.SetBridge(true);
  RawClient other(server_.port());
  ASSERT_TRUE(other.connected());
  auto offer_a = Sdp(kAudioVideoSdp);
  std::string text_b = kAudioVideoSdp;
  // The offers differ in the audio port alone; afterwards 7178 at A and 7078 at B show that the
  // descriptions were crossed and not returned to their owners.
  text_b.replace(text_b.find("7078"), 4, "7178");
  auto offer_b = Sdp(text_b);

  SendCall(100, "call-a", offer_a.get());
  EXPECT_EQ(2, Next()->m_msg.GetId());  // held with alerting
  {
    CallMsg msg = Outgoing(100, "call-b");
    msg.m_pData = std::make_unique<SdpSession>(*offer_b);
    QuvProtolBufCallLayer layer;
    // Written by hand because SendCall and Next are tied to client_. The call id in the reply is
    // B's own, not that of A.
    ASSERT_EQ(0, layer.SendDataProcess(900, msg));
    ASSERT_TRUE(other.Write(layer.m_req->frameData));
  }
  auto answer_a = Next();
  EXPECT_EQ(4, answer_a->m_msg.GetId());
  EXPECT_EQ("call-a", answer_a->m_msg.m_callid);
  ASSERT_NE(nullptr, answer_a->m_msg.m_pData);
  EXPECT_EQ(7178, answer_a->m_msg.m_pData->media[0]->port);
  std::string frame = other.ReadFrame();
  QuvProtolBufCallLayer answer_b;
  ASSERT_EQ(0, answer_b.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ(4, answer_b.m_msg.GetId());
  EXPECT_EQ("call-b", answer_b.m_msg.m_callid);
  EXPECT_EQ(7078, answer_b.m_msg.m_pData->media[0]->port);

  // A hangs up: A's release is answered, B gets a release.
  SendCall(107, "call-a");
  // Two different messages result from one release: A gets the confirmation, id 4, while B gets a
  // release, id 7, under its own call id.
  EXPECT_EQ(4, Next()->m_msg.GetId());
  frame = other.ReadFrame();
  QuvProtolBufCallLayer bye;
  ASSERT_EQ(0, bye.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ(7, bye.m_msg.GetId());
  EXPECT_EQ("call-b", bye.m_msg.m_callid);
}


// --- the P2P candidate message relay ---

TEST(P2PRelayTest, LoggedInReceiverGetsThePushSenderTheStatus) {
  SignalServer server;
  qorpeer::P2PRelay relay(&server, "");
  ASSERT_TRUE(server.Start());
  RawClient a(server.port()), b(server.port());
  ASSERT_TRUE(a.connected() && b.connected());
  // The relay learns from this exchange which connection belongs to which user. The answer is read
  // here, so it is out of the way before messages are sent.
  auto login = [](RawClient& client, int64_t user) {
    auth::UserAuthInner auth;
    auth.set_userid(user);
    MsgLiteInner request;
    request.set_prototype(20);
    request.set_protoclientno(1);
    request.set_protodata(Prefixed(auth));
    ASSERT_TRUE(client.Write(Prefixed(request)));
    MsgLiteInner answer;
    ASSERT_TRUE(answer.ParsePartialFromString(Bare(client.ReadFrame())));
    EXPECT_EQ(200u, answer.protoerrorcode());
  };
  login(a, 1001);
  login(b, 1002);
  // The message names its receiver but no sender; the relay has to supply that from the login of
  // the connection.
  auto send = [](RawClient& client, uint32_t client_no, const std::string& receiver) {
    SendMsgInner message;
    message.set_msgtype(13);
    message.set_msgreceiver(receiver);
    message.set_msgdomain("{\"callEvent\":1}");
    message.set_extopts("p2p");
    MsgLiteInner request;
    request.set_prototype(1129);
    request.set_protoclientno(client_no);
    request.set_protodata(Prefixed(message));
    EXPECT_TRUE(client.Write(Prefixed(request)));
  };
  send(a, 5, "1002");
  MsgLiteInner status;
  ASSERT_TRUE(status.ParsePartialFromString(Bare(a.ReadFrame())));
  // The client number ties the status to its request. The push to the receiver carries none, which
  // marks it as not being an answer.
  EXPECT_EQ(5u, status.protoclientno());
  EXPECT_EQ(200u, status.protoerrorcode());
  MsgLiteInner push;
  ASSERT_TRUE(push.ParsePartialFromString(Bare(b.ReadFrame())));
  EXPECT_EQ(1129u, push.prototype());
  EXPECT_FALSE(push.has_protoclientno());
  PushMsgInner pushed;
  ASSERT_TRUE(pushed.ParsePartialFromString(Bare(push.protodata())));
  EXPECT_EQ(13u, pushed.msgtype());
  EXPECT_EQ("1001", pushed.msgsender());
  EXPECT_EQ("{\"callEvent\":1}", pushed.msgdomain());

  // Refused: the sender gets the code, nothing is relayed; the next
  // accepted message is the first thing B receives.
  relay.SetRefusal(404);
  send(a, 6, "1002");
  ASSERT_TRUE(status.ParsePartialFromString(Bare(a.ReadFrame())));
  EXPECT_EQ(404u, status.protoerrorcode());
  relay.SetRefusal(0);
  send(b, 7, "1001");
  ASSERT_TRUE(status.ParsePartialFromString(Bare(b.ReadFrame())));
  // Had the refused message reached B, it would have been first in B's connection and would have
  // been read here in place of the status for number 7.
  EXPECT_EQ(7u, status.protoclientno());
  ASSERT_TRUE(push.ParsePartialFromString(Bare(a.ReadFrame())));
  ASSERT_TRUE(pushed.ParsePartialFromString(Bare(push.protodata())));
  EXPECT_EQ("1002", pushed.msgsender());
  // Two messages were accepted, one in each direction; the refused one is not counted as relayed.
  EXPECT_EQ(2u, relay.Relayed().size());
}

}  // namespace
