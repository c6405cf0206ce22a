// The room test server's room core through its two front ends, with plain
// clients that speak the room's frames (TCP) or the signalling envelope
// (route): answers, relays with the room's numbering, catch-up, scripted
// failures and played members.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ProtobufCoder.h"
#include "RoomCore.h"
#include "RoomRoute.h"
#include "RoomServer.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "protocodec/FrameCutter.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"

namespace {

using google::protobuf::Message;
using qorpeer::RoomCore;
using qorpeer::RoomRule;

// Opens a blocking loopback connection for both client classes below. It returns -1 when the
// connection fails; otherwise the caller owns the descriptor and must close it.
int ConnectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // A read that gets nothing for 30 seconds fails, and the readers below treat that like a closed
  // connection. A frame that never comes therefore fails the test instead of hanging it.
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// A decoded frame from the server; `decoded` false for a frame the codec
// refuses.
struct Got {
  std::string name;
  std::shared_ptr<Message> msg;
  bool decoded = false;
  // The message must be set before this is called. A reference cast throws std::bad_cast on a
  // different type, so an unexpected frame ends the test rather than being read as the wrong
  // message.
  template <typename T>
  const T& As() const {
    return dynamic_cast<const T&>(*msg);
  }
};

// Takes exactly one whole frame, as cut from the stream. A refused frame leaves the name empty if
// the codec built no message, so comparing the name is enough to notice it.
Got Decode(const std::string& frame) {
  tavla::ProtoCodec codec;
  Got got;
  got.decoded = codec.decode(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int32_t>(frame.size())) ==
                tavla::kDecodeOk;
  // The message passes from the codec to the shared pointer. The codec's pointer is then cleared
  // so that only the returned value refers to it.
  if (codec.message != nullptr) {
    got.name = codec.message->GetDescriptor()->name();
    got.msg.reset(codec.message);
    codec.message = nullptr;
  }
  return got;
}

// A member's client on the TCP listener.
class TcpMember {
 public:
  // A failed connection leaves the descriptor at -1 and is not reported here; ok() tells it.
  TcpMember(uint16_t port, std::string user) : fd_(ConnectTo(port)), user_(std::move(user)) {}
  ~TcpMember() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Finds the `head` field by reflection, so one method serves every request type that has such a
  // field. It creates the header if absent and writes this member's user id into the caller's own
  // message, which can therefore be sent again by the same or another member.
  void Send(Message& msg) {
    if (auto* head = dynamic_cast<ReqHeader*>(msg.GetReflection()->MutableMessage(
            &msg, msg.GetDescriptor()->FindFieldByName("head"))))
      head->set_userid(user_);
    const std::string frame = RoomCore::Encode(msg);
    // With MSG_NOSIGNAL a closed peer gives a failed send instead of a signal that would end the
    // test process. A failed ASSERT here returns from Send only; the calling test goes on.
    ASSERT_EQ(static_cast<ssize_t>(frame.size()), send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL));
  }
  // The next frame; keep-alives are skipped.
  Got Next() {
    // The buffer is tried before the socket is read. One read can bring an answer and a relay
    // together, and reading first would then block although a whole frame is already held.
    while (true) {
      size_t bytes = 0;
      const auto cut = tavla::CutFrame(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size(), &bytes);
      if (cut == tavla::FrameCut::kKeepAlive) {
        buffer_.erase(0, bytes);
        continue;
      }
      if (cut == tavla::FrameCut::kFrame) {
        const std::string frame = buffer_.substr(0, bytes);
        buffer_.erase(0, bytes);
        return Decode(frame);
      }
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // A close, an error and a time-out all give an empty result: no name, no message, not
      // decoded.
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Joins and takes the answer.
  JoinRoomResp Join(int64_t room, int32_t role = 1) {
    // The next frame is taken as the answer, so nothing else may be waiting unread on this
    // connection. Without any message a default response is returned, which lets the caller's
    // checks fail without touching a null pointer.
    JoinRoomReq join;
    join.mutable_head()->set_roomid(room);
    join.set_roleid(role);
    Send(join);
    Got got = Next();
    EXPECT_EQ("JoinRoomResp", got.name);
    return got.msg ? got.As<JoinRoomResp>() : JoinRoomResp();
  }

 private:
  int fd_;
  std::string user_;
  std::string buffer_;
};

// Builds a stroke without a user id; the sending client or the core supplies it. The page goes in
// as text, so page 1 becomes "1", while page turns carry a number.
TavlaDrawReq Stroke(int64_t room, const std::string& id, int32_t reqId, int32_t doc = 0, int32_t page = 1) {
  TavlaDrawReq draw;
  draw.mutable_head()->set_roomid(room);
  draw.mutable_head()->set_reqid(reqId);
  draw.mutable_data()->set_drawid(id);
  draw.mutable_data()->set_docid(doc);
  draw.mutable_data()->set_pageindex(std::to_string(page));
  return draw;
}

class RoomServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock reads the fixture's field on each call, so a test moves the room's time by
    // assigning to it.
    core.SetClock([this] { return now; });
    tcp.AttachCore(&core);
    ASSERT_TRUE(tcp.Start());
  }
  // The server is stopped before the members are destroyed, while the core and the clock's field
  // still exist.
  void TearDown() override { tcp.Stop(); }

  int64_t now = 1700000000000;
  // The core is declared before the server that holds a pointer to it, so it is destroyed after
  // it.
  RoomCore core;
  qorpeer::RoomServer tcp;
};

TEST_F(RoomServerTest, JoinAnswersTheRoomAndTellsTheOthers) {
  core.SetVersion("2.1");
  // Document, current page and state are put in before anyone joins, because the join answer is
  // where they are checked.
  core.AddDoc(1000, {1001, "http://files/1001", "png", 12, "slides.pptx", 77, 3});
  core.SetCurrent(1000, 1001, 3, {0.0f, 0.5f});
  core.SetState(1000, "isShow", "true");
  TcpMember u1(tcp.port(), "u1"), u2(tcp.port(), "u2");
  ASSERT_TRUE(u1.ok() && u2.ok());

  const JoinRoomResp first = u1.Join(1000);
  EXPECT_EQ(0, first.head().respcode());
  EXPECT_EQ(1000, first.head().roomid());
  // Only one document was added, yet two are expected: a room also has document 0, listed first
  // and with 50 pages.
  ASSERT_EQ(2, first.docdata_size());
  EXPECT_EQ(0, first.docdata(0).docid());
  EXPECT_EQ(50, first.docdata(0).totalpage());
  EXPECT_EQ("slides.pptx", first.docdata(1).filename());
  EXPECT_EQ(77, first.docdata(1).timestamp());
  EXPECT_EQ(1001, first.curdocid());
  EXPECT_EQ(3, first.curpageindex());
  EXPECT_EQ(2, first.curpageposition_size());
  EXPECT_EQ("2.1", first.version());
  // States travel as a flat list in which each key is followed by its value.
  EXPECT_EQ((std::vector<std::string>{"isShow", "true"}),
            std::vector<std::string>(first.states().begin(), first.states().end()));

  // Join takes u2's own answer off u2's connection, so the notice about u2 is the next frame on
  // u1's.
  u2.Join(1000, 2);
  const Got joined = u1.Next();
  ASSERT_EQ("MemberJoinNotify", joined.name);
  EXPECT_EQ("u2", joined.As<MemberJoinNotify>().userid());

  GetRoomMemberReq who;
  who.mutable_head()->set_roomid(1000);
  who.mutable_head()->set_reqid(9);
  u1.Send(who);
  const Got members = u1.Next();
  ASSERT_EQ("GetRoomMemberResp", members.name);
  EXPECT_EQ(9, members.As<GetRoomMemberResp>().head().reqid());
  // The roles are those given on joining: u1 used the default 1, u2 passed 2.
  EXPECT_EQ(R"([{"userId":"u1","roleId":1},{"userId":"u2","roleId":2}])", members.As<GetRoomMemberResp>().roleinfo());

  LeaveRoomReq leave;
  leave.mutable_head()->set_roomid(1000);
  u2.Send(leave);
  EXPECT_EQ("LeaveRoomResp", u2.Next().name);
  const Got left = u1.Next();
  ASSERT_EQ("MemberLeaveNotify", left.name);
  EXPECT_EQ("u2", left.As<MemberLeaveNotify>().userid());
  // The core is asked only after both the leaver's answer and the other member's notice have
  // arrived, so the leave has been handled by then.
  EXPECT_EQ((std::vector<std::string>{"u1"}), core.Members(1000));
}

TEST_F(RoomServerTest, AStreamWrittenByteByByteIsCutIntoWholeFramesAndKeepAlivesEchoed) {
  const int fd = ConnectTo(tcp.port());
  ASSERT_GE(fd, 0);
  // Two joins and a keep-alive between them, one byte per write.
  std::string stream;
  // The four zero bytes go in after room 1000's join only, which puts the keep-alive between the
  // two frames.
  for (int64_t room : {1000, 1001}) {
    JoinRoomReq join;
    join.mutable_head()->set_roomid(room);
    join.mutable_head()->set_userid("u1");
    stream += RoomCore::Encode(join);
    if (room == 1000) stream += std::string(4, '\0');
  }
  // No write holds a whole frame or even a whole length field, so the server has to keep partial
  // input between reads and find the frame borders itself.
  for (char byte : stream) ASSERT_EQ(1, send(fd, &byte, 1, MSG_NOSIGNAL));
  ASSERT_TRUE(core.WaitReceived("JoinRoomReq", 2));
  ASSERT_TRUE(tcp.WaitFor([&] { return tcp.KeepAlives() >= 1; }));
  // Both answers arrive whole, and the keep-alive comes back.
  std::string got;
  size_t frames = 0, keepAlives = 0;
  // Only the two answers are counted towards the end. An echo may turn up before, between or after
  // them, and is counted on the way.
  while (frames < 2) {
    size_t bytes = 0;
    const auto cut = tavla::CutFrame(reinterpret_cast<const uint8_t*>(got.data()), got.size(), &bytes);
    if (cut == tavla::FrameCut::kKeepAlive) {
      ++keepAlives;
    } else if (cut == tavla::FrameCut::kFrame) {
      const Got answer = Decode(got.substr(0, bytes));
      EXPECT_EQ("JoinRoomResp", answer.name);
      // Answers on one connection keep the order of the requests: room 1000 first, then 1001.
      EXPECT_EQ(frames == 0 ? 1000 : 1001, answer.As<JoinRoomResp>().head().roomid());
      ++frames;
    } else {
      char chunk[4096];
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      ASSERT_GT(n, 0);
      got.append(chunk, static_cast<size_t>(n));
      // Nothing was cut in this branch, so the erase below is skipped and the cut is tried again
      // with the longer buffer.
      continue;
    }
    got.erase(0, bytes);
  }
  // The echo may follow the second answer.
  while (keepAlives == 0) {
    if (got.size() >= 4) {
      EXPECT_EQ(std::string(4, '\0'), got.substr(0, 4));
      break;
    }
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    ASSERT_GT(n, 0);
    got.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
}

TEST_F(RoomServerTest, RelaysAreNumberedPerRoomAndStamped) {
  TcpMember u1(tcp.port(), "u1"), u2(tcp.port(), "u2");
  u1.Join(1000);
  u2.Join(1000);
  // The notice about u2 has to be taken off first, or it would be read below in place of the
  // stroke's answer.
  ASSERT_EQ("MemberJoinNotify", u1.Next().name);

  // The number 41 belongs to the client and comes back in the answer alone. The relay carries the
  // room's number instead, which is 1 for the first relay.
  auto draw = Stroke(1000, "s1", 41);
  u1.Send(draw);
  const Got answer = u1.Next();
  ASSERT_EQ("TavlaDrawResp", answer.name);
  EXPECT_EQ(41, answer.As<TavlaDrawResp>().head().reqid());
  // The sender hears its own stroke back, numbered by the room.
  for (TcpMember* m : {&u1, &u2}) {
    const Got relay = m->Next();
    ASSERT_EQ("TavlaDrawReq", relay.name);
    EXPECT_EQ(1, relay.As<TavlaDrawReq>().head().reqid());
    EXPECT_EQ("u1", relay.As<TavlaDrawReq>().head().userid());
    // The stroke was sent without a time; the relay has the value of the test's clock.
    EXPECT_EQ(now, relay.As<TavlaDrawReq>().data().timestamp());
  }
  // The count is shared by the whole room: this relay has another type and another sender and
  // still takes 2, not a new 1. As with the stroke, the sender gets its answer before the relay.
  GotoPageReq turn;
  turn.mutable_head()->set_roomid(1000);
  turn.mutable_head()->set_reqid(42);
  turn.set_docid(0);
  turn.set_pageindex(4);
  u2.Send(turn);
  EXPECT_EQ(4, u2.Next().As<GotoPageResp>().pageindex());
  EXPECT_EQ(2, u2.Next().As<GotoPageReq>().head().reqid());
  EXPECT_EQ(2, u1.Next().As<GotoPageReq>().head().reqid());
  // The pair is document, then page, so the turn to page 4 of document 0 is now the room's
  // position.
  EXPECT_EQ(std::make_pair(0, 4), core.Current(1000));

  // A clear goes to the others only; with the switch the sender's id stays.
  core.SetKeepSenderSequence(true);
  ClearRoomReq clear;
  clear.mutable_head()->set_roomid(1000);
  clear.mutable_head()->set_reqid(43);
  u1.Send(clear);
  EXPECT_EQ("ClearRoomResp", u1.Next().name);
  const Got cleared = u2.Next();
  ASSERT_EQ("ClearRoomReq", cleared.name);
  EXPECT_EQ(43, cleared.As<ClearRoomReq>().head().reqid());
  // The stroke s1 drawn on document 0, page 1 earlier in this test is gone after the clear.
  EXPECT_TRUE(core.StrokeIds(1000, 0, 1).empty());
}

TEST_F(RoomServerTest, CatchUpByTimeOrPage) {
  TcpMember u1(tcp.port(), "u1");
  u1.Join(1000);
  for (int i = 1; i <= 3; ++i) {
    // The clock is moved before each send, so s1, s2 and s3 are stamped 1000, 2000 and 3000. The
    // first two lie on page 1, the third on page 2.
    now = 1000 * i;
    auto draw = Stroke(1000, "s" + std::to_string(i), i, 0, i == 3 ? 2 : 1);
    u1.Send(draw);
    // Both frames are taken in every round, otherwise the next round would read this round's relay
    // as its answer.
    EXPECT_EQ("TavlaDrawResp", u1.Next().name);
    EXPECT_EQ("TavlaDrawReq", u1.Next().name);
  }
  // The document's own time follows the last stroke drawn on it.
  EXPECT_EQ(3000, core.Doc(1000, 0)->timestamp);

  // By time, only later strokes count and the page is ignored: since 1500 gives s2 (2000) on page
  // 1 and s3 (3000) on page 2, although page 2 was asked for. Since 3000 gives nothing, because s3
  // has exactly that stamp. By page, page 1 gives s1 and s2.
  struct Case {
    SyncRoomDataReq::SyncType type;
    int32_t page;
    int64_t since;
    std::vector<std::string> ids;
  } cases[] = {
      {SyncRoomDataReq::BY_TIMESTAMP, 2, 1500, {"s2", "s3"}},
      {SyncRoomDataReq::BY_TIMESTAMP, 2, 3000, {}},
      {SyncRoomDataReq::BY_PAGE, 1, 0, {"s1", "s2"}},
  };
  for (const Case& c : cases) {
    SyncRoomDataReq sync;
    sync.mutable_head()->set_roomid(1000);
    sync.set_docid(0);
    sync.set_synctype(c.type);
    sync.set_syncpage(c.page);
    sync.set_timestamp(c.since);
    u1.Send(sync);
    const Got got = u1.Next();
    ASSERT_EQ("SyncRoomDataResp", got.name);
    std::vector<std::string> ids;
    for (const DrawData& d : got.As<SyncRoomDataResp>().data()) ids.push_back(d.drawid());
    EXPECT_EQ(c.ids, ids) << c.type << " " << c.since;
  }

  // Deleting one stroke and clearing a page.
  TavlaDeleteDrawReq del;
  del.mutable_head()->set_roomid(1000);
  del.set_docid(0);
  del.set_pageindex(1);
  del.set_drawid("s1");
  // Type 1 goes with a stroke id and removes that stroke alone, so s2 stays on page 1.
  del.set_type(1);
  u1.Send(del);
  EXPECT_EQ(1, u1.Next().As<TavlaDeleteDrawResp>().type());
  EXPECT_EQ("TavlaDeleteDrawReq", u1.Next().name);
  EXPECT_EQ((std::vector<std::string>{"s2"}), core.StrokeIds(1000, 0, 1));
  // Type 2 needs no stroke id and empties the named page. The check on s3 shows that page 2 of the
  // same document is left as it was.
  del.set_type(2);
  del.clear_drawid();
  u1.Send(del);
  EXPECT_EQ(2, u1.Next().As<TavlaDeleteDrawResp>().type());
  EXPECT_TRUE(core.StrokeIds(1000, 0, 1).empty());
  EXPECT_EQ((std::vector<std::string>{"s3"}), core.StrokeIds(1000, 0, 2));
}

TEST_F(RoomServerTest, DocumentsAndStates) {
  TcpMember u1(tcp.port(), "u1"), u2(tcp.port(), "u2");
  u1.Join(1000);
  u2.Join(1000);
  ASSERT_EQ("MemberJoinNotify", u1.Next().name);
  // Adding a document through the core sends the members nothing; the next frame u2 reads below is
  // already the share of document 7.
  core.AddDoc(1000, {1002, "", "", 4, "b.pdf", 555, 1});

  // Document 7 is not in the room yet. Sharing it with a local path adds it, with the nine pages
  // named in the request.
  ShareDocReq local;
  local.mutable_head()->set_roomid(1000);
  local.set_docid(7);
  local.set_localdocpath("/home/u1/notes.pdf");
  local.set_pagenum(9);
  local.set_pageindex(2);
  u1.Send(local);
  const ShareDocResp shared = u1.Next().As<ShareDocResp>();
  EXPECT_EQ(7, shared.docid());
  EXPECT_EQ(2, shared.pageindex());
  EXPECT_EQ(9, core.Doc(1000, 7)->totalPage);
  EXPECT_EQ("/home/u1/notes.pdf", u2.Next().As<ShareDocReq>().localdocpath());
  EXPECT_EQ("ShareDocReq", u1.Next().name);

  // No page or time is given here. The answer and the relay take them from the document as it was
  // added: page 1 and time 555.
  ShareDocReq pdf;
  pdf.mutable_head()->set_roomid(1000);
  pdf.set_docid(1002);
  u1.Send(pdf);
  const ShareDocResp second = u1.Next().As<ShareDocResp>();
  EXPECT_EQ(1, second.pageindex());
  EXPECT_EQ(555, second.timestamp());
  EXPECT_EQ(555, u2.Next().As<ShareDocReq>().timestamp());
  // Takes u1's copy of its own relay, so that u1's next frame is the one about the removal.
  u1.Next();

  // Removing the shown document shows the one named next.
  RemoveShareDocReq remove;
  remove.mutable_head()->set_roomid(1000);
  remove.set_bedeleteddocid(1002);
  remove.set_beshareddocid(7);
  remove.set_pageindex(2);
  u2.Send(remove);
  const RemoveShareDocResp removed = u2.Next().As<RemoveShareDocResp>();
  EXPECT_EQ(1002, removed.deleteddocid());
  EXPECT_EQ(7, removed.shareddocid());
  // Only the presence of a time is checked, not its value.
  EXPECT_TRUE(removed.has_timestamp());
  EXPECT_FALSE(core.Doc(1000, 1002).has_value());
  EXPECT_EQ(std::make_pair(7, 2), core.Current(1000));
  EXPECT_EQ("RemoveShareDocReq", u1.Next().name);

  RoomSetStateReq state;
  state.mutable_head()->set_roomid(1000);
  state.set_key("isShow");
  state.set_value("true");
  u1.Send(state);
  const RoomSetStateResp set = u1.Next().As<RoomSetStateResp>();
  EXPECT_EQ("true", set.valuenow());
  EXPECT_EQ(static_cast<uint64_t>(now), set.updatetimestamp());
  Got got;
  // The remover's copy of its own relay may still lie before the state notice, so frames of the
  // removal are passed over. A time-out gives an empty name, which ends the loop and fails the
  // check after it.
  do {
    got = u2.Next();
  } while (got.name == "RemoveShareDocReq" || got.name == "RemoveShareDocResp");
  ASSERT_EQ("RoomSetStateNotify", got.name);
  EXPECT_EQ("true", got.As<RoomSetStateNotify>().valuenow());
}

TEST_F(RoomServerTest, ScriptedAnswers) {
  TcpMember u1(tcp.port(), "u1");
  u1.Join(1000);
  // Rules queued under one request name are used up in order, one per request. The four page turns
  // sent below meet the refusal, the silence, the broken answer and the late answer in turn.
  RoomRule refuse;
  refuse.kind = RoomRule::Kind::kError;
  refuse.code = 408;
  core.QueueRule("GotoPageReq", refuse);
  RoomRule silent;
  silent.kind = RoomRule::Kind::kSilence;
  core.QueueRule("GotoPageReq", silent);
  RoomRule broken;
  broken.kind = RoomRule::Kind::kMalformed;
  core.QueueRule("GotoPageReq", broken);
  RoomRule late;
  // The kind is left at its default, so this request is answered normally, only later and with the
  // edit applied.
  late.delay = std::chrono::milliseconds(50);
  // The cast holds because the rule is queued for page turns alone, and their answer is always a
  // GotoPageResp.
  late.edit = [](Message& answer) { static_cast<GotoPageResp&>(answer).set_pageindex(99); };
  core.QueueRule("GotoPageReq", late);

  GotoPageReq turn;
  turn.mutable_head()->set_roomid(1000);
  turn.set_docid(0);
  turn.set_pageindex(2);
  u1.Send(turn);  // refused: nothing applied or relayed
  const Got refused = u1.Next();
  ASSERT_EQ("GotoPageResp", refused.name);
  EXPECT_EQ(408, refused.As<GotoPageResp>().head().respcode());
  // The room still stands at document 0, page 1, where it began, so the refused turn to page 2 had
  // no effect.
  EXPECT_EQ(std::make_pair(0, 1), core.Current(1000));

  u1.Send(turn);  // silent: applied and relayed, not answered
  EXPECT_EQ("GotoPageReq", u1.Next().name);
  u1.Send(turn);  // malformed answer, then the relay
  // The broken answer is still cut as one frame and only its decoding fails. The stream stays in
  // step, and the relay behind it reads normally.
  EXPECT_FALSE(u1.Next().decoded);
  EXPECT_EQ("GotoPageReq", u1.Next().name);
  u1.Send(turn);  // late, with a scripted field
  const Got edited = u1.Next();
  ASSERT_EQ("GotoPageResp", edited.name);
  EXPECT_EQ(99, edited.As<GotoPageResp>().pageindex());
  // The relay comes after the answer even when the answer is held back by 50 milliseconds.
  EXPECT_EQ("GotoPageReq", u1.Next().name);
  // Refused and unanswered requests are recorded as received too.
  EXPECT_EQ(4u, core.ReceivedOf("GotoPageReq").size());

  // A room the server does not hold.
  LeaveRoomReq leave;
  leave.mutable_head()->set_roomid(5);
  u1.Send(leave);
  EXPECT_EQ(404, u1.Next().As<LeaveRoomResp>().head().respcode());
}

TEST_F(RoomServerTest, PlayedMembersDrawUnderGivenNumbers) {
  TcpMember u1(tcp.port(), "u1");
  u1.Join(1000);
  // A played member has no connection of its own, yet the others are told of it as of a real one.
  core.PlayMember(1000, "u2");
  EXPECT_EQ("u2", u1.Next().As<MemberJoinNotify>().userid());
  // The strokes are built with room 0 and request number 0. What u1 receives has room 1000, user
  // u2 and the given number, and the frames keep the played order 5, 7, 6 rather than being
  // sorted.
  for (int32_t seq : {5, 7, 6}) core.PlayRequest(1000, "u2", Stroke(0, "p" + std::to_string(seq), 0), seq);
  for (int32_t seq : {5, 7, 6}) {
    const Got got = u1.Next();
    ASSERT_EQ("TavlaDrawReq", got.name);
    EXPECT_EQ(seq, got.As<TavlaDrawReq>().head().reqid());
    EXPECT_EQ("u2", got.As<TavlaDrawReq>().head().userid());
    EXPECT_EQ(1000, got.As<TavlaDrawReq>().head().roomid());
  }
  // The room's own numbering goes on after the highest given one.
  core.PlayRequest(1000, "u2", Stroke(0, "p8", 0));
  EXPECT_EQ(8, u1.Next().As<TavlaDrawReq>().head().reqid());

  KickoutNotify kick;
  kick.mutable_head()->set_roomid(1000);
  kick.set_userid("u1");
  EXPECT_EQ(1, core.Push(1000, "u1", kick));
  EXPECT_EQ("KickoutNotify", u1.Next().name);
}

// The route front end: the signalling envelope with the route wrapper.
class RouteClient {
 public:
  explicit RouteClient(uint16_t port) : fd_(ConnectTo(port)) {}
  ~RouteClient() {
    if (fd_ >= 0) close(fd_);
  }
  // Packs from the inside out: the room frame goes into the wrapper with its message type, and the
  // wrapper goes into the envelope with the client's serial. The serial is what an answer is
  // matched by. The router field is the room number as text, such as "1000".
  void Send(uint32_t serial, int32_t msgType, Message& msg, const std::string& user) {
    if (auto* head = dynamic_cast<ReqHeader*>(msg.GetReflection()->MutableMessage(
            &msg, msg.GetDescriptor()->FindFieldByName("head"))))
      head->set_userid(user);
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(static_cast<uint32_t>(msgType));
    wrapper.set_data(RoomCore::Encode(msg));
    vantor::TProtobufCoder inner;
    ASSERT_EQ(0, inner.EncodeMessage(&wrapper));
    MsgLiteInner envelope;
    envelope.set_prototype(32);
    envelope.set_protoclientno(serial);
    envelope.set_protorouter(std::to_string(ReqHead(msg).roomid()));
    // The length is passed along because the encoded bytes may contain zeros, at which a plain C
    // string would end.
    envelope.set_protodata(std::string(inner.data(), inner.size()));
    vantor::TProtobufCoder outer;
    ASSERT_EQ(0, outer.EncodeMessage(&envelope));
    ASSERT_EQ(static_cast<ssize_t>(outer.size()), send(fd_, outer.data(), outer.size(), MSG_NOSIGNAL));
  }
  // The next envelope, with the frame its wrapper carries.
  bool Next(MsgLiteInner* envelope, comm::MsgDataInner* wrapper) {
    while (true) {
      uint32_t body = 0;
      int prefix = 0;
      // The length prefix itself may be incomplete, so it is parsed first and then compared with
      // what is held. A two-byte prefix announcing 300 bytes needs 302 in the buffer.
      if (vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(buffer_.data()),
                                    static_cast<int>(buffer_.size()), &body, &prefix) &&
          buffer_.size() >= prefix + body) {
        envelope->Clear();
        const bool ok =
            vantor::TProtobufCoder::DecodeMessage(envelope, buffer_.data(), static_cast<int>(prefix + body)) == 0;
        // The bytes are removed before the result is looked at, so an envelope that fails to
        // decode is not met again by the next call.
        buffer_.erase(0, prefix + body);
        if (!ok) return false;
        const std::string& p = envelope->protodata();
        // The tests reuse one wrapper for many reads; clearing it keeps the previous payload from
        // showing through when this envelope has none.
        wrapper->Clear();
        return p.empty() || vantor::TProtobufCoder::DecodeMessage(wrapper, p.data(), static_cast<int>(p.size())) == 0;
      }
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  static const ReqHeader& ReqHead(const Message& msg) {
    return dynamic_cast<const ReqHeader&>(
        msg.GetReflection()->GetMessage(msg, msg.GetDescriptor()->FindFieldByName("head")));
  }
  int fd_;
  std::string buffer_;
};

TEST(RoomRouteTest, AnswersOnTheRequestModuleAndRelaysOnTheNotifyModule) {
  RoomCore core;
  qorpeer::SignalServer signal;
  // The route is built on the server before Start, so it is in place when the first client
  // connects.
  qorpeer::RoomRoute route(signal, core);
  ASSERT_TRUE(signal.Start());
  RouteClient a(signal.port()), b(signal.port());
  MsgLiteInner env;
  comm::MsgDataInner wrapper;
  JoinRoomReq join;
  join.mutable_head()->set_roomid(1000);
  a.Send(5, 2, join, "u1");
  ASSERT_TRUE(a.Next(&env, &wrapper));
  EXPECT_EQ(32u, env.prototype());
  EXPECT_EQ(5u, env.protoclientno());
  // Success is 200 in the envelope, unlike the frame's own header, where the TCP tests expect 0.
  EXPECT_EQ(200u, env.protoerrorcode());
  EXPECT_EQ(2u, wrapper.msgtype());
  EXPECT_EQ("JoinRoomResp", Decode(wrapper.data()).name);
  b.Send(6, 2, join, "u2");
  // This read takes b's join answer out of the way. The next one overwrites the same envelope with
  // the notice that a receives about u2.
  ASSERT_TRUE(b.Next(&env, &wrapper));
  ASSERT_TRUE(a.Next(&env, &wrapper));
  EXPECT_EQ(33u, env.prototype());
  // A pushed envelope answers no request, so it has no client number at all.
  EXPECT_FALSE(env.has_protoclientno());
  EXPECT_EQ("MemberJoinNotify", Decode(wrapper.data()).name);

  auto draw = Stroke(1000, "s1", 77);
  a.Send(8, 11, draw, "u1");
  ASSERT_TRUE(a.Next(&env, &wrapper));
  EXPECT_EQ(8u, env.protoclientno());
  EXPECT_EQ("TavlaDrawResp", Decode(wrapper.data()).name);
  ASSERT_TRUE(b.Next(&env, &wrapper));
  EXPECT_EQ(33u, env.prototype());
  // The relay keeps the message type under which the stroke was sent, 11, while its module changes
  // from 32 to 33.
  EXPECT_EQ(11u, wrapper.msgtype());
  const Got relay = Decode(wrapper.data());
  ASSERT_EQ("TavlaDrawReq", relay.name);
  EXPECT_EQ(1, relay.As<TavlaDrawReq>().head().reqid());

  // The transport refuses a request: an error code and no payload.
  RoomRule fail;
  fail.kind = RoomRule::Kind::kRouteError;
  // For this kind of rule the code appears in the envelope. The kError rule in the TCP test puts
  // its code in the answer's header instead.
  fail.code = 408;
  core.QueueRule("GotoPageReq", fail);
  GotoPageReq turn;
  turn.mutable_head()->set_roomid(1000);
  b.Send(9, 10, turn, "u2");
  ASSERT_TRUE(b.Next(&env, &wrapper));
  EXPECT_EQ(9u, env.protoclientno());
  EXPECT_EQ(408u, env.protoerrorcode());
  EXPECT_FALSE(env.has_protodata());
  // The server is stopped while the route and the core it works with are still alive.
  signal.Stop();
}

}  // namespace
