// The chatroom requests as the signalling test server reads them, checked
// with protoc's schema-free decoder, and compressed room messages both ways.
#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "client/CallBackTables.h"
#include "decode_raw.h"
#include "exports_fixture.h"
#include "login/PushMsg.pb.h"
#include "login/SendMsg.pb.h"
#include "qortest_callback_tables.h"
#include "serviceChatroom/serviceChatroom.h"

namespace qortest::exports {
namespace {

// The frame's data is the message behind its varint length.
std::string Undelimit(const std::string& data) {
  size_t at = 0;
  uint64_t length = 0;
  // Seven bits of length come from each byte, lowest group first, and a clear top bit ends the
  // prefix: AC 02 gives 0x2C | 2 << 7 = 300. The shift limit stops the loop after ten bytes, the
  // longest varint.
  for (int shift = 0; at < data.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<uint8_t>(data[at++]);
    length |= uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80u) == 0) break;
  }
  // A mismatch is reported but the rest is still returned, so the field checks that follow can
  // show what arrived.
  EXPECT_EQ(data.size() - at, length);
  return data.substr(at);
}

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::string> g_contents;  // guarded by g_lock

// The content is copied into a string under the lock, so the test can read it after the callback
// has returned.
void OnMessage(const ChatroomMessage* m) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_contents.emplace_back(m->msgContent);
  g_changed.notify_all();
}

class ChatroomWireTest : public ExportsTest {
 protected:
  // The callback table is emptied before the base fixture takes the rest down.
  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_ChatRoomCallBackInterface);
    ExportsTest::TearDown();
  }
  // The raw decoding of the request sent under `serial`, behind a newline
  // so that "\nN: " finds field N anywhere.
  std::string Sent(uint32_t serial, uint32_t protoType, std::string* bytes = nullptr) {
    // Both the serial and the protoType must match. The expectations don't stop the test: with no
    // frame found, the body stays empty and the field checks fail too.
    MsgLiteInner frame;
    EXPECT_TRUE(ServerGot(serial, &frame));
    EXPECT_EQ(protoType, frame.prototype());
    EXPECT_EQ("", frame.protorouter());  // the message alone, no router
    const std::string body = Undelimit(frame.protodata());
    if (bytes != nullptr) *bytes = body;
    return "\n" + qortest::DecodeRaw(body);
  }
};

// Whole lines are compared, so "4: 6" doesn't match "4: 60". Nested fields are indented in the
// decoder's output and are not found.
bool Has(const std::string& raw, const std::string& field) { return raw.find("\n" + field + "\n") != std::string::npos; }
// A field counts as present whether it decodes as a scalar or string ("3: ") or as a nested
// message ("3 {").
bool HasField(const std::string& raw, int n) {
  return raw.find("\n" + std::to_string(n) + ": ") != std::string::npos ||
         raw.find("\n" + std::to_string(n) + " {") != std::string::npos;
}

TEST_F(ChatroomWireTest, RequestFieldsAsTheServerReadsThem) {
  InitializeConnected();

  uint32_t s = 0;
  ASSERT_EQ(0, wob_enterChatroom(&s, "r1", "nick", nullptr, nullptr, 0));
  std::string raw = Sent(s, 161);
  EXPECT_TRUE(Has(raw, "1: \"r1\"")) << raw;
  EXPECT_TRUE(Has(raw, "2: \"nick\"")) << raw;
  // Zero is still written, so the server can tell a given 0 from a field left out, as the null
  // third text is.
  EXPECT_TRUE(Has(raw, "4: 0")) << raw;
  EXPECT_FALSE(HasField(raw, 3)) << raw;

  s = 0;
  // A fifth argument of 0 leaves field 4 out, while 60 in the next call puts it on the wire.
  ASSERT_EQ(0, wob_updateMemberOption(&s, "r1", "u1", 2, 0, nullptr, 1));
  raw = Sent(s, 168);
  EXPECT_FALSE(HasField(raw, 4)) << raw;
  EXPECT_TRUE(Has(raw, "3: 2") && Has(raw, "5: 1")) << raw;
  s = 0;
  ASSERT_EQ(0, wob_updateMemberOption(&s, "r1", "u1", 2, 60, nullptr, 1));
  EXPECT_TRUE(Has(Sent(s, 168), "4: 60"));

  s = 0;
  ASSERT_EQ(0, wob_exitChatroom(&s, "r1", "bye", 0));
  raw = Sent(s, 169);
  EXPECT_TRUE(Has(raw, "3: \"bye\"") && Has(raw, "2: 0")) << raw;

  // -1 is the 32-bit pattern: a five-byte varint, not a ten-byte one.
  s = 0;
  std::string bytes;
  ASSERT_EQ(0, wob_updateChatroomInfo(&s, "r1", nullptr, nullptr, nullptr, -1, nullptr, 0));
  raw = Sent(s, 164, &bytes);
  EXPECT_TRUE(Has(raw, "5: 4294967295")) << raw;
  // 0x28 is field 5 as a varint (5 << 3 | 0). Four FF bytes hold 28 bits and 0F the last four of
  // 4294967295. A sign-extended -1 would go on with a fifth FF.
  EXPECT_NE(std::string::npos, bytes.find(std::string("\x28\xff\xff\xff\xff\x0f", 6)));
  EXPECT_EQ(std::string::npos, bytes.find(std::string("\x28\xff\xff\xff\xff\xff", 6)));

  s = 0;
  ASSERT_EQ(0, wob_fetchChatroomMembers(&s, "r1", nullptr, 0, 0));
  raw = Sent(s, 163);
  EXPECT_TRUE(Has(raw, "3: 0") && Has(raw, "4: 0")) << raw;
  EXPECT_FALSE(HasField(raw, 2)) << raw;

  // A kick names a member: without one nothing leaves.
  const size_t before = server_.Received().size();
  s = 0;
  EXPECT_EQ(171130, wob_kickMember(&s, "r1", "", nullptr, 0));
  s = 0;
  ASSERT_EQ(0, wob_fetchChatroomInfo(&s, "r1"));
  Sent(s, 162);
  EXPECT_EQ(before + 1, server_.Received().size());
}

TEST_F(ChatroomWireTest, LongMessagesLeaveCompressedAndArriveWhole) {
  InitializeConnected();
  struct Row {
    size_t size;
    bool compressed;
  };
  // The rows sit on both sides of the limit: 200 bytes leave as they are, 201 are compressed.
  for (const Row& row : {Row{200, false}, Row{201, true}, Row{300, true}}) {
    std::string text;
    // The letters a to w repeat, which compresses well and still shows a lost or shifted piece.
    for (size_t i = 0; i < row.size; ++i) text += static_cast<char>('a' + i % 23);
    // Lines traced earlier are drained, so the later take holds what this send wrote.
    qortest::TraceLines::Take();
    uint32_t s = 0;
    ASSERT_EQ(0, wob_sendChatRoomMessage(&s, 1, text.c_str(), "room", nullptr, 0, nullptr));
    std::string bytes;
    const std::string raw = Sent(s, 160, &bytes);
    SendMsgInner message;
    ASSERT_TRUE(message.ParseFromString(bytes));
    bool lineSeen = false;
    for (const std::string& line : qortest::TraceLines::Take()) {
      // destlen must equal the size of the content on the wire, and the line end after sourlen
      // keeps a longer number from matching.
      if (line.find("compress ret=0,destlen=" + std::to_string(message.msgcontent().size()) +
                    ",sourlen=" + std::to_string(row.size) + "\r\n") != std::string::npos) {
        lineSeen = true;
      }
    }
    EXPECT_EQ(row.compressed, lineSeen) << row.size;
    // Field 8 carries the plain length just for compressed content; its absence marks content to
    // be read as it stands.
    EXPECT_EQ(row.compressed, Has(raw, "8: " + std::to_string(row.size))) << raw;
    if (!row.compressed) {
      EXPECT_EQ(text, message.msgcontent());
      continue;
    }
    // The server's own inflate gives the text back.
    std::string plain(row.size, '\0');
    // uncompress reads size as the room available and overwrites it with the length produced,
    // hence the substr below.
    uLongf size = plain.size();
    ASSERT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(&plain[0]), &size,
                               reinterpret_cast<const Bytef*>(message.msgcontent().data()),
                               message.msgcontent().size()));
    EXPECT_EQ(text, plain.substr(0, size));
  }
}

TEST_F(ChatroomWireTest, ACompressedPushReachesTheApplicationAsItsText) {
  InitializeConnected();
  ChatRoomCallBackInterface table{};
  table.pfon_wob_Chatroom_ReceiveNoVersionMessage = &OnMessage;
  ASSERT_EQ(0, SetChatRoomCallBackFuction(&table));
  {
    // The vector outlives a single test, so contents left from earlier must go before the wait
    // below looks for a first entry.
    std::lock_guard<std::mutex> guard(g_lock);
    g_contents.clear();
  }
  const std::string text(300, 'q');
  const vantor::proto::PackedContent packed = vantor::proto::PackContent(text);
  ASSERT_TRUE(packed.compressed);
  PushMsgInner push;
  push.set_msgcontent(packed.bytes);
  // The receiver gets the length before packing, 300 here, not the size of the packed bytes.
  push.set_msgcontentlen(packed.plainLen);
  push.set_msgreceiver("room");
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kChatroomNotification, vantor::proto::EncodeDelimited(push)));
  std::unique_lock<std::mutex> guard(g_lock);
  // The predicate is checked before waiting, so a message that arrived before the lock was taken
  // is not missed. The lock is released during the wait, which lets OnMessage in.
  ASSERT_TRUE(g_changed.wait_for(guard, kWait, [] { return !g_contents.empty(); }));
  EXPECT_EQ(text, g_contents[0]);
}

TEST_F(ChatroomWireTest, RememberedRoomTexts) {
  Initialize();
  vantor::QorserviceChatroom* chatroom = core()->chatroom();
  ASSERT_EQ(chatroom, vantor::QorserviceChatroom::Instance());
  uint32_t s = 0;
  // Not connected: the texts are stored whatever the send gave.
  wob_enterChatroom(&s, "r1", "nick", "info", nullptr, 1);
  auto room = chatroom->rememberedRoom();
  EXPECT_EQ("r1", room.roomId);
  EXPECT_EQ("nick", room.nickName);
  EXPECT_EQ("info", room.infoExt);
  EXPECT_EQ(1, room.needNotify);

  // A new enter starts afresh; the own-member update adds without clearing.
  s = 0;
  wob_enterChatroom(&s, "r2", nullptr, nullptr, nullptr, 0);
  room = chatroom->rememberedRoom();
  EXPECT_EQ("r2", room.roomId);
  EXPECT_EQ("", room.nickName);
  EXPECT_EQ(0, room.needNotify);
  s = 0;
  wob_updateMyChatroomMemberInfo(&s, "r2", "n2", nullptr);
  room = chatroom->rememberedRoom();
  EXPECT_EQ("n2", room.nickName);
  EXPECT_EQ("r2", room.roomId);

  // A null serial pointer is allowed here, and the room is still forgotten.
  wob_exitChatroom(nullptr, "r2", nullptr, 0);
  room = chatroom->rememberedRoom();
  EXPECT_EQ("", room.roomId);
  EXPECT_EQ("", room.nickName);

  // The exit answer forgets as well.
  s = 0;
  wob_enterChatroom(&s, "r3", "x", nullptr, nullptr, 1);
  // 169 is the exit request's type, and the answer is handed in directly because no server is
  // connected.
  chatroom->ManageChatroomResp(1, 200, 169, nullptr, 0);
  room = chatroom->rememberedRoom();
  EXPECT_EQ("", room.roomId);
  EXPECT_EQ("", room.nickName);
  EXPECT_EQ(0, room.needNotify);
}

}  // namespace
}  // namespace qortest::exports
