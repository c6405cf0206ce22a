// The chatroom slice of the flat layer: installing the chatroom table, the
// ten request functions' lines and refusals, and the answer trampolines of
// slots 184 to 193.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "qortest_trace_lines.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace {

using qortest::PointerText;

using vantor::g_chatroom_cbInterface;
using vantor::ServiceCore;

using Line = qortest::TraceLine;
// Lines of the calling thread only: the core's own threads log at any time.
std::vector<Line> TakeOwnLines() {
  // Records without a level are dropped, since the tests compare exact line counts. Taking also
  // empties the store, so a call whose result is ignored serves to discard what was logged so far.
  std::vector<Line> lines;
  for (Line& line : qortest::TakeOwnTraceLines()) {
    if (!line.level.empty()) lines.push_back(std::move(line));
  }
  return lines;
}
void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// Keeps the record of calls whole should a handler run on another thread than the test.
std::mutex g_lock;
std::vector<std::string> g_calls;  // guarded by g_lock
void Note(const std::string& call) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back(call);
}
// The swap reads and clears under one lock, so a call noted meanwhile lands either in this result
// or in the next one, and is not lost between the two steps.
std::vector<std::string> TakeCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> calls;
  calls.swap(g_calls);
  return calls;
}

void Plain(uint32_t c, int r) { Note(std::to_string(c) + "," + std::to_string(r)); }
// A null string is written as (null) and an empty one as '', because the trampolines turn a
// missing JSON into an empty string and the tests have to tell the two apart.
void WithJson(uint32_t c, int r, const char* j) {
  Note(std::to_string(c) + "," + std::to_string(r) + "," + (j != nullptr ? "'" + std::string(j) + "'" : "(null)"));
}
void Push(const char* j) { Note(j != nullptr ? j : "(null)"); }

// Handlers are shared by signature, so a recorded call shows the arguments but not which member
// was used. Tests that care about the member read its name from the trace line. A new member needs
// an entry here, or it stays null.
vantor::QorChatroomCallbacks FullTable() {
  vantor::QorChatroomCallbacks t{};
  t.on_wob_sendChatRoomMessage = &Plain;
  t.on_wob_enterChatroom = &WithJson;
  t.on_wob_exitChatroom = &Plain;
  t.on_wob_fetchChatroomInfo = &WithJson;
  t.on_wob_fetchChatroomMembers = &WithJson;
  t.on_wob_kickMember = &Plain;
  t.on_wob_updateChatroomInfo = &Plain;
  t.on_wob_updateChatRoomMemberRole = &Plain;
  t.on_wob_updateMemberOption = &Plain;
  t.on_wob_updateMyChatroomMemberInfo = &Plain;
  t.on_wob_Chatroom_ReceiveNoVersionMessage = &Push;
  return t;
}

// Gives each test an open, captured trace and an empty record of calls, with no core running. The
// core, the chatroom table and the trace settings are process-wide, so what a test changes has to
// be undone in TearDown or it reaches the next one.
class ChatroomFlatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes the logout wait out of unInitialize, which would otherwise slow each test that starts
    // a core.
    vantor::SetUnInitializeWaitForTest(0);
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
    // Both calls are made for their side effect: anything an earlier test or the opening of the
    // trace left behind would upset the exact counts below.
    TakeOwnLines();
    TakeCalls();
  }
  void TearDown() override {
    // The core goes first, while the zero wait still holds and the handlers and the capture are
    // still in place. Putting the wait back before this would make the shutdown use it.
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    g_chatroom_cbInterface = vantor::QorChatroomCallbacks{};
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
  }
  // Starts the core with an empty general table, then sets the capture and opens the trace again
  // so that the test does not depend on what the initialisation did to them. The lines of the
  // start itself are dropped. The caller gets the core the flat layer holds; TearDown shuts it
  // down.
  ServiceCore* StartCore() {
    // Static, so the table outlives this call whether or not the core keeps the pointer.
    static vantor::QorGeneralCallbacks empty{};
    EXPECT_EQ(0, servicecoreInitialize(&empty));
    SetTraceLogCallback(&CaptureLine);
    OpenTraceLog();
    TakeOwnLines();
    return vantor::FlatLayerCore();
  }
};

TEST_F(ChatroomFlatTest, InstallingTheTableNeedsATableAndACore) {
  // No core is running yet, and still the answer is 171002 and not 171003: the null check comes
  // before the core check, and it writes no line.
  EXPECT_EQ(171002, servicecoreChatroomInterface(nullptr));
  EXPECT_TRUE(TakeOwnLines().empty());

  StartCore();
  const vantor::QorChatroomCallbacks full = FullTable();
  ASSERT_EQ(0, servicecoreChatroomInterface(&full));
  const auto lines = TakeOwnLines();
  static const char* const kNames[] = {
      "on_wob_sendChatRoomMessage",      "on_wob_enterChatroom",
      "on_wob_exitChatroom",             "on_wob_fetchChatroomInfo",
      "on_wob_fetchChatroomMembers",     "on_wob_kickMember",
      "on_wob_updateChatroomInfo",       "on_wob_updateChatRoomMemberRole",
      "on_wob_updateMemberOption",       "on_wob_updateMyChatroomMemberInfo",
      "on_wob_Chatroom_ReceiveNoVersionMessage",
  };
  ASSERT_EQ(11u, lines.size());
  // Reads the table as an array of pointers, which holds only while its members are plain function
  // pointers in the order of kNames. A member inserted in the struct has to be inserted at the
  // same place in the list, or the names and the addresses no longer match.
  auto* const* members = reinterpret_cast<void* const*>(&full);
  for (size_t i = 0; i < 11; ++i) {
    char expected[160];
    // Formats the address with %p just as the trace line shows it, so the comparison does not
    // depend on how the platform prints pointers.
    std::snprintf(expected, sizeof expected, "g_chatroom_cbInterface %s=%p", kNames[i], members[i]);
    EXPECT_EQ("INFO", lines[i].level) << i;
    EXPECT_EQ(expected, lines[i].message) << i;
  }
  EXPECT_EQ(&Push, g_chatroom_cbInterface.on_wob_Chatroom_ReceiveNoVersionMessage);

  // Without a core a table is refused and the installed one stays.
  unInitialize();
  // The trace is opened and hooked again after the shutdown so that the refusal's line is seen;
  // the lines of the shutdown are thrown away.
  OpenTraceLog();
  SetTraceLogCallback(&CaptureLine);
  TakeOwnLines();
  // An all-null table: had it been installed in spite of the refusal, the handlers checked at the
  // end would have become null.
  const vantor::QorChatroomCallbacks other{};
  EXPECT_EQ(171002, servicecoreChatroomInterface(nullptr));
  EXPECT_EQ(171003, servicecoreChatroomInterface(&other));
  const auto refused = TakeOwnLines();
  // One line for two refused calls: the null table is turned away silently, the missing core is
  // logged.
  ASSERT_EQ(1u, refused.size());
  EXPECT_EQ("ERR", refused[0].level);
  EXPECT_EQ("ret=171003", refused[0].message);
  EXPECT_EQ(&Plain, g_chatroom_cbInterface.on_wob_kickMember);
  EXPECT_EQ(&WithJson, g_chatroom_cbInterface.on_wob_enterChatroom);
}

// One request function with fixed arguments and the tail of the line it has to write. The call
// takes the serial cell from outside, so the same row serves with and without a core.
struct RequestRow {
  const char* name;
  std::function<int(uint32_t*)> call;
  std::string line;  // after "ret=%d,clientno=%u,"
};

// Optional strings are passed as null in several rows and must show as blank. The message content
// appears by its size alone, "hi" as <2 bytes>. The texts are compared literally, including the
// closing newline and the blank before notifyExt in the rows for updateChatroomInfo,
// updateChatRoomMemberRole and updateMemberOption.
std::vector<RequestRow> RequestRows() {
  return {
      {"wob_sendChatRoomMessage",
       [](uint32_t* n) { return wob_sendChatRoomMessage(n, 3, "hi", "room-1", nullptr, 1, "opt"); },
       "msgType=3,msgContent=<2 bytes>,msgReceiver=room-1,msgDomain=,isAnonymity=1,extOpts=opt\n"},
      {"wob_enterChatroom", [](uint32_t* n) { return wob_enterChatroom(n, "room-1", "nick", nullptr, "ne", 1); },
       "roomid=room-1,nickName=nick,infoExt=,notifyExt=ne,needNotify=1\n"},
      {"wob_exitChatroom", [](uint32_t* n) { return wob_exitChatroom(n, "room-1", nullptr, 0); },
       "roomId=room-1,notifyExt=,needNotify=0\n"},
      {"wob_fetchChatroomInfo", [](uint32_t* n) { return wob_fetchChatroomInfo(n, "room-1"); }, "roomId=room-1\n"},
      {"wob_fetchChatroomMembers", [](uint32_t* n) { return wob_fetchChatroomMembers(n, "room-1", "u1", 2, 20); },
       "roomId=room-1,userid=u1,type=2,pageSize=20\n"},
      {"wob_kickMember", [](uint32_t* n) { return wob_kickMember(n, "room-1", "u2", "bye", 1); },
       "roomId=room-1,userid=u2,notifyExt=bye,needNotify=1\n"},
      {"wob_updateChatroomInfo",
       [](uint32_t* n) { return wob_updateChatroomInfo(n, "room-1", "Name", "ann", "ext", 1, nullptr, 0); },
       "roomId=room-1,roomName=Name,announcement=ann,roomExt=ext,allMuteMode=1, notifyExt=,needNotify=0\n"},
      {"wob_updateChatRoomMemberRole",
       [](uint32_t* n) { return wob_updateChatRoomMemberRole(n, "room-1", "u3", 2, "x", 1); },
       "roomId=room-1,userid=u3,type=2, notifyExt=x,needNotify=1\n"},
      {"wob_updateMemberOption",
       [](uint32_t* n) { return wob_updateMemberOption(n, "room-1", "u4", 1, 60, nullptr, 0); },
       "roomId=room-1,userid=u4,state=1,muteDuration=60, notifyExt=,needNotify=0\n"},
      {"wob_updateMyChatroomMemberInfo",
       [](uint32_t* n) { return wob_updateMyChatroomMemberInfo(n, "room-1", "me", nullptr); },
       "roomId=room-1,nickName=me,infoExt=\n"},
  };
}

TEST_F(ChatroomFlatTest, RequestsWithoutACoreSendNothingAndKeepTheSerial) {
  for (const RequestRow& row : RequestRows()) {
    // A recognisable value: if the function wrote a serial before it looked for the core, 4242
    // would be gone.
    uint32_t serial = 4242;
    EXPECT_EQ(171003, row.call(&serial)) << row.name;
    EXPECT_EQ(4242u, serial) << row.name;
    const auto lines = TakeOwnLines();
    ASSERT_EQ(1u, lines.size()) << row.name;
    EXPECT_EQ("ERR", lines[0].level) << row.name;
    EXPECT_EQ("ret=171003", lines[0].message) << row.name;
  }
}

TEST_F(ChatroomFlatTest, RequestsLogTheirArgumentsAfterTheCall) {
  StartCore();
  for (const RequestRow& row : RequestRows()) {
    // A serial that is not zero is taken as the caller's own and comes back in the line as 900. A
    // cell holding 0 is filled with a new number instead, as the room-9 request further down
    // shows.
    uint32_t serial = 900;
    EXPECT_EQ(0, row.call(&serial)) << row.name;
    bool found = false;
    for (const Line& line : TakeOwnLines()) {
      // The layers below may log on this thread as well, so lines are picked by function name. The
      // found flag is needed because a missing line would otherwise pass unnoticed.
      if (line.function != row.name) continue;
      found = true;
      EXPECT_EQ("INFO", line.level) << row.name;
      EXPECT_EQ("ret=0,clientno=900," + row.line, line.message) << row.name;
    }
    EXPECT_TRUE(found) << row.name;
  }

  // Refusals of the chatroom service pass through, at the error level; a
  // caller without a serial cell reads as all bits set.
  struct Refusal {
    const char* name;
    std::function<int()> call;
    std::string line;
  };
  // Each row lacks one required id: an empty receiver, a null room, an empty user. Null and empty
  // are refused alike with 171130, and both read as blank in the line.
  const Refusal refusals[] = {
      {"wob_sendChatRoomMessage", [] { return wob_sendChatRoomMessage(nullptr, 1, "hi", "", nullptr, 0, nullptr); },
       "ret=171130,clientno=4294967295,msgType=1,msgContent=<2 bytes>,msgReceiver=,msgDomain=,isAnonymity=0,extOpts=\n"},
      {"wob_enterChatroom", [] { return wob_enterChatroom(nullptr, nullptr, nullptr, nullptr, nullptr, 0); },
       "ret=171130,clientno=4294967295,roomid=,nickName=,infoExt=,notifyExt=,needNotify=0\n"},
      {"wob_kickMember", [] { return wob_kickMember(nullptr, "room-1", "", nullptr, 0); },
       "ret=171130,clientno=4294967295,roomId=room-1,userid=,notifyExt=,needNotify=0\n"},
  };
  for (const Refusal& row : refusals) {
    EXPECT_EQ(171130, row.call()) << row.name;
    bool found = false;
    for (const Line& line : TakeOwnLines()) {
      if (line.function != row.name) continue;
      found = true;
      EXPECT_EQ("ERR", line.level) << row.name;
      EXPECT_EQ(row.line, line.message) << row.name;
    }
    EXPECT_TRUE(found) << row.name;
  }
}

TEST_F(ChatroomFlatTest, AnswerTrampolinesLogAndCallTheirMember) {
  // Assigned directly, since servicecoreChatroomInterface refuses a table while no core runs. The
  // trampolines are then called with a null core, which they have to bear.
  g_chatroom_cbInterface = FullTable();
  vantor::CoreCallbackTable table{};
  vantor::BuildCoreCallbackTable(&table);
  using PlainFn = void (*)(ServiceCore*, uint32_t, int);
  using JsonFn = void (*)(ServiceCore*, uint32_t, int, const char*);
  struct Row {
    int slot;
    const char* member;
    bool json;
  };
  // Slots 191 and 192 do not follow the callback table: there the member role comes before the
  // member option, here the option has the lower slot. The json flag also picks the signature the
  // slot is called through, so a wrong flag would call a function with the wrong parameters.
  const Row rows[] = {
      {184, "on_wob_sendChatRoomMessage", false},      {185, "on_wob_enterChatroom", true},
      {186, "on_wob_exitChatroom", false},             {187, "on_wob_fetchChatroomInfo", true},
      {188, "on_wob_fetchChatroomMembers", true},      {189, "on_wob_kickMember", false},
      {190, "on_wob_updateChatroomInfo", false},       {191, "on_wob_updateMemberOption", false},
      {192, "on_wob_updateChatRoomMemberRole", false}, {193, "on_wob_updateMyChatroomMemberInfo", false},
  };
  struct Reason {
    int reason;
    const char* level;
    const char* json;
  };
  // 0 and 200 both count as success and are logged at INFO, 171132 at ERR. The null JSON in the
  // last two rows checks that the handler gets an empty string.
  const Reason reasons[] = {{0, "INFO", R"({"a":1})"}, {200, "INFO", nullptr}, {171132, "ERR", nullptr}};
  for (const Row& row : rows) {
    for (const Reason& r : reasons) {
      const std::string tag = std::string(row.member) + "/" + std::to_string(r.reason);
      const void* handler = row.json ? reinterpret_cast<const void*>(&WithJson) : reinterpret_cast<const void*>(&Plain);
      // For slot 189 and reason 200 this gives "on_wob_kickMember=", the handler's address, then "
      // clientNo=7,reason=200" and at the end a blank and a newline.
      std::string expected = std::string(row.member) + "=" + PointerText(handler) + " clientNo=7,reason=" +
                             std::to_string(r.reason);
      if (row.json) {
        vantor::CoreSlotAs<JsonFn>(table.slot[row.slot])(nullptr, 7, r.reason, r.json);
        expected += std::string(" jsonString=") + (r.json != nullptr ? r.json : "");
      } else {
        vantor::CoreSlotAs<PlainFn>(table.slot[row.slot])(nullptr, 7, r.reason);
      }
      expected += " \n";
      const auto lines = TakeOwnLines();
      ASSERT_EQ(1u, lines.size()) << tag;
      EXPECT_EQ(r.level, lines[0].level) << tag;
      EXPECT_EQ(expected, lines[0].message) << tag;
      // A null JSON is expected as '' and not as (null): the trampoline replaces it before it
      // calls the handler.
      const std::string call = "7," + std::to_string(r.reason) +
                               (row.json ? ",'" + std::string(r.json != nullptr ? r.json : "") + "'" : "");
      // Compares the whole list, so a second call to the handler would fail as well as a missing
      // one.
      EXPECT_EQ(std::vector<std::string>{call}, TakeCalls()) << tag;
    }
  }

  // A missing member: the line shows it, nothing is called.
  g_chatroom_cbInterface.on_wob_kickMember = nullptr;
  // The level is not checked here, only that the line is still written, with a null address in it.
  vantor::CoreSlotAs<PlainFn>(table.slot[189])(nullptr, 8, 200);
  const auto lines = TakeOwnLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("on_wob_kickMember=" + PointerText(static_cast<void (*)()>(nullptr)) + " clientNo=8,reason=200 \n",
            lines[0].message);
  EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace

#include "Quvprotobuf/MessageFraming.h"
#include "login/PushMsg.pb.h"
#include "serviceChatroom/Quvprotobuf/EnterChatroomResp.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomMembersResp.pb.h"
#include "serviceChatroom/serviceChatroom.h"

namespace {

TEST_F(ChatroomFlatTest, AnswersReachTheirSlotsAsJson) {
  ServiceCore* core = StartCore();
  g_chatroom_cbInterface = FullTable();
  vantor::QorserviceChatroom* chatroom = core->chatroom();

  EnterChatroomRespInner room;
  room.set_creator("owner");
  room.set_onlinecount(3);
  // The service takes bodies with their length in front, which EncodeDelimited adds.
  const std::string body = vantor::proto::EncodeDelimited(room);
  struct Row {
    const char* name;
    int protoType;
    int reason;
    std::string data;
    int reported;
    std::string call;
  };
  // The prefix announces five bytes and only two follow, so the decode has to fail.
  const std::string garbage = "\x05\xff\xff";
  FetchChatroomMembersRespInner two;
  two.add_members()->set_userid("a");
  two.add_members()->set_userid("b");
  // A refused answer keeps its reason and its body is not passed on: 403 arrives with ''. A
  // successful answer whose body cannot be decoded becomes 171132, both as the return value and
  // for the handler. An empty body or an empty member list is still a success, with '' as JSON.
  // Type 170 belongs to no chatroom answer: it returns 0 and calls nobody.
  const Row rows[] = {
      {"enter", 161, 200, body, 200, "1,200,'{\n\t\"creator\":\t\"owner\",\n\t\"onlinecount\":\t3\n}'"},
      {"enter, no body", 161, 200, "", 200, "1,200,''"},
      {"enter, refused", 161, 403, body, 403, "1,403,''"},
      {"enter, undecodable", 161, 200, garbage, 171132, "1,171132,''"},
      {"info, undecodable", 162, 200, garbage, 171132, "1,171132,''"},
      {"members, none", 163, 200, vantor::proto::EncodeDelimited(FetchChatroomMembersRespInner{}), 200, "1,200,''"},
      {"kick", 167, 200, "", 200, "1,200"},
      {"outside", 170, 200, "", 0, ""},
  };
  for (const Row& row : rows) {
    // Feeds the answer straight into the service with client number 1, so the path from decoding
    // to the handler runs without a server.
    EXPECT_EQ(row.reported, chatroom->ManageChatroomResp(1, row.reason, row.protoType, row.data.data(),
                                                         static_cast<int>(row.data.size())))
        << row.name;
    const auto calls = TakeCalls();
    if (row.call.empty()) {
      EXPECT_TRUE(calls.empty()) << row.name;
    } else {
      EXPECT_EQ(std::vector<std::string>{row.call}, calls) << row.name;
    }
  }
  const std::string list = vantor::proto::EncodeDelimited(two);
  chatroom->ManageChatroomResp(2, 200, 163, list.data(), static_cast<int>(list.size()));
  const auto calls = TakeCalls();
  ASSERT_EQ(1u, calls.size());
  // Compares positions and not the whole text: the JSON has to keep the order in which the members
  // were added.
  EXPECT_LT(calls[0].find("\"a\""), calls[0].find("\"b\""));

  // Exit forgets the room, its answer again.
  uint32_t serial = 0;
  // The room is known as soon as the request is accepted; the test feeds in no answer before it
  // looks. The serial starts at 0 so that a number has to be assigned.
  ASSERT_EQ(0, wob_enterChatroom(&serial, "room-9", nullptr, nullptr, nullptr, 0));
  EXPECT_NE(0u, serial);
  EXPECT_EQ("room-9", chatroom->currentRoomId());
  ASSERT_EQ(0, wob_exitChatroom(nullptr, "room-9", nullptr, 0));
  EXPECT_EQ("", chatroom->currentRoomId());
}

TEST_F(ChatroomFlatTest, PushedMessagesKeepANoticeDomainPlain) {
  ServiceCore* core = StartCore();
  g_chatroom_cbInterface = FullTable();
  vantor::QorserviceChatroom* chatroom = core->chatroom();
  PushMsgInner notice;
  // Type 14 marks the notice whose domain is handed on as plain text. In the second message the
  // type is left unset, so its domain goes out in Base64, "dom" as ZG9t.
  notice.set_msgtype(14);
  notice.set_msgdomain(R"({"type":1})");
  PushMsgInner plain;
  plain.set_msgdomain("dom");
  const std::string a = vantor::proto::EncodeDelimited(notice);
  const std::string b = vantor::proto::EncodeDelimited(plain);
  EXPECT_EQ(0, chatroom->ReceivedChatroomNotification(159, a.data(), static_cast<int>(a.size())));
  EXPECT_EQ(0, chatroom->ReceivedChatroomNotification(160, b.data(), static_cast<int>(b.size())));
  // Type 161 is an answer and not a push: it returns 0 like the others, but adds no call, so three
  // deliveries leave two records.
  EXPECT_EQ(0, chatroom->ReceivedChatroomNotification(161, b.data(), static_cast<int>(b.size())));
  const auto calls = TakeCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_NE(std::string::npos, calls[0].find(R"("msgDomain":	"{\"type\":1}")")) << calls[0];
  EXPECT_NE(std::string::npos, calls[1].find(R"("msgDomain":	"ZG9t")")) << calls[1];
  // Fields the message did not carry still appear with their defaults, here type 1 and an empty
  // content.
  EXPECT_NE(std::string::npos, calls[1].find(R"("msgType":	1)")) << calls[1];
  EXPECT_NE(std::string::npos, calls[1].find(R"("msgContent":	"")")) << calls[1];
}

}  // namespace

#include "Quvprotobuf/ContentCodec.h"

namespace {

TEST_F(ChatroomFlatTest, PushedMessageTable) {
  ServiceCore* core = StartCore();
  g_chatroom_cbInterface = FullTable();
  vantor::QorserviceChatroom* chatroom = core->chatroom();
  using vantor::proto::Base64Encode;

  std::string withZero = std::string(250, 'z');
  // A zero byte inside the text: after unpacking, the content is expected to end there, so 240 of
  // the 250 characters remain.
  withZero[240] = '\0';
  const vantor::proto::PackedContent zeroPacked = vantor::proto::PackContent(withZero);
  // Without this the last row could pass on content that was never compressed and so never
  // unpacked.
  ASSERT_TRUE(zeroPacked.compressed);

  struct Row {
    const char* name;
    std::string content;
    uint32_t plainLen;  // 0: field 11 absent
    bool setLen;
    int result;
    std::string msgContent;  // Base64 expected
  };
  // Content that cannot be unpacked is not dropped: for a corrupt stream or an impossible length
  // the handler gets the received bytes themselves in Base64. A stated length of 0 means that the
  // content was not compressed.
  const Row rows[] = {
      {"length 0 is plain", "abc", 0, true, 200, Base64Encode("abc")},
      {"corrupt stream", "not zlib at all", 20, true, 171142, Base64Encode("not zlib at all")},
      {"absurd length", "xyz", 4294967295u, true, 171142, Base64Encode("xyz")},
      {"cut at zero byte", zeroPacked.bytes, zeroPacked.plainLen, true, 200, Base64Encode(std::string(240, 'z'))},
  };
  for (const Row& row : rows) {
    PushMsgInner push;
    push.set_msgcontent(row.content);
    if (row.setLen) push.set_msgcontentlen(row.plainLen);
    const std::string body = vantor::proto::EncodeDelimited(push);
    // The return value is 0 for the corrupt rows too; a failed unpacking does not fail the
    // notification.
    EXPECT_EQ(0, chatroom->ReceivedChatroomNotification(159, body.data(), static_cast<int>(body.size())));
    const auto calls = TakeCalls();
    ASSERT_EQ(1u, calls.size()) << row.name;
    EXPECT_NE(std::string::npos, calls[0].find("\"msgContent\":\t\"" + row.msgContent + "\"")) << row.name
                                                                                               << calls[0];
  }

  // Every key, in order, and a version past 32 bits.
  PushMsgInner full;
  // Above 2^32, which is 4294967296: a version cut to 32 bits would show as 1705032704.
  full.set_version(6000000000ull);
  full.set_msgtype(3);
  full.set_msgid("id");
  full.set_msgcontent("c");
  full.set_msgsender("s");
  full.set_msgreceiver("r");
  full.set_msgdomain("d");
  full.set_msgfilename("f");
  full.set_msgfileurl("u");
  full.set_msgdatecreated("dc");
  full.set_msgsendernick("n");
  full.set_msgfilesize("9");
  full.set_extopts("e");
  full.set_mcmevent(4);
  const std::string body = vantor::proto::EncodeDelimited(full);
  chatroom->ReceivedChatroomNotification(160, body.data(), static_cast<int>(body.size()));
  const auto calls = TakeCalls();
  ASSERT_EQ(1u, calls.size());
  // Compared as a whole because the order of the keys counts, and it is not the order of the
  // setters above. Only the content and the domain are in Base64, "c" as Yw== and "d" as ZA==; the
  // other strings are plain.
  const std::string expected =
      "{\n\t\"version\":\t6000000000,\n\t\"msgContent\":\t\"Yw==\",\n\t\"msgDateCreated\":\t\"dc\",\n"
      "\t\"msgDomain\":\t\"ZA==\",\n\t\"msgFileName\":\t\"f\",\n\t\"msgFileUrl\":\t\"u\",\n\t\"msgFileSize\":\t\"9\",\n"
      "\t\"msgId\":\t\"id\",\n\t\"msgReceiver\":\t\"r\",\n\t\"msgSender\":\t\"s\",\n\t\"msgSenderNick\":\t\"n\",\n"
      "\t\"msgType\":\t3,\n\t\"mcmEvent\":\t4,\n\t\"extOpts\":\t\"e\"\n}";
  EXPECT_EQ(expected, calls[0]);
}

}  // namespace
