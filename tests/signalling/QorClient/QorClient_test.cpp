#include "Quvprotobuf/MessageFraming.h"
#include "QorClient/QorClient.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QorClient/CoreCallbackHandlers.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::SignalServer;

constexpr auto kWait = 30s;  // only a failing test waits this long

std::mutex g_lock;

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

std::vector<std::string> TakeLines() { return qortest::TraceLines::TakeOwn(); }

using qortest::EndsWith;

// Route-module records, copied on the response thread.
struct RouteRecord {
  uint32_t clientNo;
  int32_t reason;
  int32_t protoType;
  int32_t msgType;
  std::string data;
};
std::vector<RouteRecord> g_routes;  // guarded by g_lock

int RecordRoute(vantor::RouteMessageData* data) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_routes.push_back({data->clientNo, data->reason, data->protoType, data->msgType,
                      std::string(data->data ? data->data : "", static_cast<size_t>(data->dataLength))});
  return 0;
}

std::vector<std::pair<int, int>> g_keepAlive;  // guarded by g_lock
std::atomic<bool> g_logoutSeenBeforeStop{false};
SignalServer* g_server = nullptr;

bool ServerSaw(SignalServer* server, uint32_t proto_type) {
  for (const auto& m : server->Received()) {
    if (m.prototype() == proto_type) return true;
  }
  return false;
}

void RecordKeepAlive(vantor::ServiceCore*, int on, int interval) {
  if (on == 0 && g_server != nullptr) g_logoutSeenBeforeStop = ServerSaw(g_server, 21);
  std::lock_guard<std::mutex> guard(g_lock);
  g_keepAlive.emplace_back(on, interval);
}

void ReplaceKeepAliveSlot(vantor::CoreCallbackTable* table) {
  table->slot[vantor::kSlotKeepAliveHook] = vantor::ToCoreSlot(&RecordKeepAlive);
}

class QorClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    TakeLines();
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_routes.clear();
      g_keepAlive.clear();
    }
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
  }
  void TearDown() override {
    vantor::SetCoreCallbackTableHookForTest(nullptr);
    vantor::SetTraceClockForTest(nullptr);
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    vantor::g_bConnected = false;
    g_server = nullptr;
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }

  // Initialises with a general table whose log member captures every line.
  void Initialize() {
    table_ = vantor::QorGeneralCallbacks{};
    table_.logLine = &CaptureLine;
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    OpenTraceLog();
  }

  void Connect(SignalServer* server) {
    vantor::FlatLayerCore()->tcpClient().ConnectServer("127.0.0.1", server->port());
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server->open_connections() == 1; }, kWait));
    ASSERT_TRUE(SignalServer::WaitFor([] { return vantor::FlatLayerCore()->tcpClient().IsConnected(); }, kWait));
  }

  vantor::QorGeneralCallbacks table_{};
};

TEST_F(QorClientTest, InitializeRefusesNullTableAndSecondCore) {
  EXPECT_EQ(vantor::ERR_FLAT_NULL_TABLE, servicecoreInitialize(nullptr));
  Initialize();
  EXPECT_EQ(vantor::ERR_FLAT_CORE_EXISTS, servicecoreInitialize(&table_));
  EXPECT_TRUE(vantor::FlatLayerCore()->callStateMachine()->running());
  // Every trace line reaches the application's log member.
  TakeLines();
  QUV_LOG_INFO("probe line");
  // The core's threads may log at the same time.
  const auto lines = TakeLines();
  EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return EndsWith(l, "probe line"); }));
  EXPECT_EQ(0, unInitialize());
  EXPECT_EQ(nullptr, vantor::FlatLayerCore());
  EXPECT_TRUE(vantor::g_bLoggedOut);
}

TEST_F(QorClientTest, CallbackTableHoldsEachSlotsHandler) {
  vantor::CoreCallbackTable table;
  vantor::BuildCoreCallbackTable(&table);
  for (int i = 0; i < vantor::kCoreCallbackSlots; ++i) EXPECT_NE(nullptr, table.slot[i]) << "slot " << i;
  EXPECT_EQ(vantor::ToCoreSlot(&vantor::call_FloorEventNotify), table.slot[104]);
  EXPECT_EQ(vantor::ToCoreSlot(&vantor::registrationStateChanged), table.slot[1]);
  EXPECT_EQ(vantor::ToCoreSlot(&vantor::chatroom_updateMyChatroomMemberInfo_cb), table.slot[193]);
}

// Each flat function of the lifecycle, trace, route, message and recording
// families before initialisation: 171003 and one ERR line, except the
// documented ones that work without a core.
TEST_F(QorClientTest, EveryFunctionRefusesWithoutCore) {
  uint32_t n = 0;
  const char* text = nullptr;
  static const vantor::QorChatroomCallbacks chatroom{};
  static const vantor::QorConferenceCallbacks conference{};
  struct Row {
    const char* name;
    std::function<int()> call;
    int result;     // expected result
    bool errLine;   // one "ret=171003" ERR line and nothing else
  };
  const Row rows[] = {
      {"unInitialize", [] { return unInitialize(); }, 171003, true},
      {"disConnectToQor", [&] { return disConnectToQor(&n); }, 171003, true},
      {"qorSendRouteMessage", [&] { return qorSendRouteMessage(&n, 32, 5, "x", 1, nullptr, true, -1, false); }, 171003,
       true},
      {"registerRouteMessageModule", [] { return registerRouteMessageModule(32, &RecordRoute); }, 171003, true},
      {"sendMessage", [&] { return sendMessage(&n, 32, "x", 1, 0, false); }, 171003, true},
      {"setClassId", [] { return setClassId(1, 2); }, 171003, true},
      {"setProductCode", [] { return setProductCode(3); }, 171003, true},
      {"setEnableSyncTimestamp", [] { return setEnableSyncTimestamp(true); }, 171003, true},
      {"setSyncTimestamp", [] { return setSyncTimestamp(5); }, 171003, true},
      {"operateMessage", [&] { return operateMessage(&n, "1", "m", 1); }, 171003, true},
      {"sendCmdToRest", [&] { return sendCmdToRest(&n, 1, "d", "u"); }, 171003, true},
      {"getCallMemberUUID", [&] { return getCallMemberUUID(&text, &text); }, 171003, true},
      {"startRecordP2P",
       [&] { return startRecordP2P(&n, "c", "t", "p", "f", "l", "r", "m", "ms", "u"); }, 171003, true},
      {"stopRecordP2P", [&] { return stopRecordP2P(&n, "c", "s"); }, 171003, true},
      {"recordP2pSwitchMember", [&] { return recordP2pSwitchMember(&n, "c", "s", "l", "m", "ms"); }, 171003, true},
      {"recordP2pGetFileList", [&] { return recordP2pGetFileList(&n, "c", "s"); }, 171003, true},
      {"recordP2pDelete", [&] { return recordP2pDelete(&n, "c", "s", "f", "p"); }, 171003, true},
      {"sendRawMsgToServer", [] { return vantor::sendRawMsgToServer(40, 1, "body"); }, 171003, true},
      {"sendRawMsgToUser", [] { return vantor::sendRawMsgToUser(40, 1, "body"); }, 171003, true},
      {"servicecoreConferenceInterface", [] { return vantor::servicecoreConferenceInterface(&conference); }, 171003,
       true},
      {"servicecoreChatroomInterface", [] { return servicecoreChatroomInterface(&chatroom); }, 171003, true},
      // Exceptions: these work without a core.
      {"servicecoreInitialize(NULL)", [] { return servicecoreInitialize(nullptr); }, 171002, false},

      {"setServerManageTraceFlag", [] { setServerManageTraceFlag(true); return 0; }, 0, false},
      {"getSDKVersion", [] { return getSDKVersion()[0] != '\0' ? 0 : -1; }, 0, false},
  };
  for (const Row& row : rows) {
    SetTraceLogCallback(&CaptureLine);  // servicecoreInitialize installs its own hook
    TakeLines();
    EXPECT_EQ(row.result, row.call()) << row.name;
    const auto lines = TakeLines();
    if (row.errLine) {
      ASSERT_EQ(1u, lines.size()) << row.name;
      EXPECT_NE(std::string::npos, lines[0].find(",ERR>")) << row.name << ": " << lines[0];
      EXPECT_TRUE(EndsWith(lines[0], "ret=171003")) << row.name << ": " << lines[0];
    } else {
      for (const auto& line : lines) EXPECT_EQ(std::string::npos, line.find(",ERR>")) << row.name << ": " << line;
    }
  }
  EXPECT_EQ(nullptr, vantor::FlatLayerCore());
}

int64_t FifthOfMarch() {
  struct tm date = {};
  date.tm_year = 2026 - 1900;
  date.tm_mon = 2;
  date.tm_mday = 5;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&date));
}

TEST_F(QorClientTest, TraceFileNameCarriesMonthAndDay) {
  vantor::SetTraceClockForTest(&FifthOfMarch);
  qortest::TempDir dir;
  const std::string base = dir / "x";
  setTraceFlag(true, base.c_str(), 12, nullptr, nullptr, -1, -1, 0, 10);
  QUV_LOG_INFO("into the file");
  const std::string file = dir / "x_3_5.log";
  EXPECT_NE(std::string::npos, qortest::ReadFile(file).find("into the file"));
  auto trace = vantor::GetTraceSettings();
  EXPECT_EQ(file, trace.mainLogPath);
  EXPECT_EQ(dir.path() + "/", trace.logDirectory);
  EXPECT_EQ(file + "_quvmediaConsole.log", trace.mediaConsoleLogPath);

  // With a core and level 25 the media trace follows; off closes both.
  Initialize();
  setTraceFlag(true, base.c_str(), 25, "second.log", nullptr, -1, -1, 0, 10);
  vantor::QuvCallStateMachine* machine = vantor::FlatLayerCore()->callStateMachine();
  EXPECT_TRUE(machine->mediaTraceOn());
  EXPECT_EQ(file + "_quvmediaConsole.log", machine->mediaTracePath());
  EXPECT_EQ("second.log", vantor::GetTraceSettings().secondLogPath);
  setTraceFlag(false, "", 12, nullptr, nullptr, -1, -1, 0, 10);
  EXPECT_FALSE(IsTraceLogEnabled());
  EXPECT_FALSE(machine->mediaTraceOn());
  trace = vantor::GetTraceSettings();
  EXPECT_EQ("_3_5.log", trace.mainLogPath);
  EXPECT_EQ("./", trace.logDirectory);
  const std::string version = getSDKVersion();
  EXPECT_EQ(0u, version.find("vantor_native_sdk v0.1.10.6#Linux#arm#"));
}

TEST_F(QorClientTest, UnInitializeWhileConnectedLogsOutWaitsAndStops) {
  SignalServer server;
  ASSERT_TRUE(server.Start());
  g_server = &server;
  vantor::SetCoreCallbackTableHookForTest(&ReplaceKeepAliveSlot);
  // The wait is a plain pause; a loaded machine may need longer than the
  // product's 300 ms to get the sign-out to the server.
  vantor::SetUnInitializeWaitForTest(10 * vantor::kUnInitializeLogoutWaitMs);
  Initialize();
  Connect(&server);
  vantor::g_bConnected = true;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, unInitialize());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
  EXPECT_TRUE(g_logoutSeenBeforeStop);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // The request thread turns the hook on after each request it sends; the
    // uninitialisation turns it off once, last.
    ASSERT_FALSE(g_keepAlive.empty());
    EXPECT_EQ(std::make_pair(0, 180000), g_keepAlive.back());
    for (size_t i = 0; i + 1 < g_keepAlive.size(); ++i) EXPECT_EQ(1, g_keepAlive[i].first);
  }
  EXPECT_EQ(nullptr, vantor::FlatLayerCore());
  EXPECT_FALSE(vantor::g_bConnected);
  uint32_t n = 0;
  EXPECT_EQ(vantor::ERR_FLAT_NO_CORE, qorSendRouteMessage(&n, 32, 5, "x", 1, nullptr, true, -1, false));
}

TEST_F(QorClientTest, RouteMessageReachesServerAndAnswerReachesModule) {
  SignalServer server;
  ASSERT_TRUE(server.Start());
  AnswerRule silent;
  silent.kind = AnswerRule::Kind::kSilence;
  server.SetRule(33, silent);
  Initialize();
  Connect(&server);
  vantor::FlatLayerCore()->parlix_core_setAckTimeout(0, 1);
  ASSERT_EQ(0, registerRouteMessageModule(32, &RecordRoute));
  ASSERT_EQ(0, registerRouteMessageModule(33, &RecordRoute));
  EXPECT_EQ(-1, registerRouteMessageModule(32, &RecordRoute));
  EXPECT_EQ(0, registerRouteMessageModule(1000, &RecordRoute));
  EXPECT_EQ(-1, registerRouteMessageModule(1001, &RecordRoute));
  EXPECT_EQ(-1, registerRouteMessageModule(-1, &RecordRoute));
  ASSERT_EQ(0, setClassId(7000000001LL, 42));
  ASSERT_EQ(0, setProductCode(9));

  const std::string body("room\0bytes", 10);
  uint32_t n = 0;
  ASSERT_EQ(0, qorSendRouteMessage(&n, 32, 5, body.data(), static_cast<uint32_t>(body.size()), "router-1", true, -1,
                                   false));
  EXPECT_NE(0u, n);
  uint32_t silent_serial = 0;
  ASSERT_EQ(0, qorSendRouteMessage(&silent_serial, 33, 6, "q", 1, nullptr, true, -1, false));
  EXPECT_EQ(vantor::ERR_FLAT_BAD_ARGUMENT, qorSendRouteMessage(nullptr, 32, 5, "q", 1, nullptr, true, -1, false));
  EXPECT_EQ(vantor::ERR_FLAT_BAD_ARGUMENT, qorSendRouteMessage(&n, 32, 5, "q", 0, nullptr, true, -1, false));
  EXPECT_EQ(vantor::ERR_FLAT_BAD_ARGUMENT, sendMessage(nullptr, 32, "q", 1, 0, false));

  ASSERT_TRUE(SignalServer::WaitFor([&] { return ServerSaw(&server, 32); }, kWait));
  for (const auto& m : server.Received()) {
    if (m.prototype() != 32) continue;
    EXPECT_EQ(n, m.protoclientno());
    EXPECT_EQ("router-1", m.protorouter());
    comm::MsgDataInner payload;
    ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(m.protodata(), &payload));
    EXPECT_EQ(5u, payload.msgtype());
    EXPECT_EQ(body, payload.data());
    EXPECT_EQ(7000000001LL, payload.userclassid());
    EXPECT_EQ(42, payload.mainclassid());
    EXPECT_EQ(9, payload.productcode());
  }
  auto route_of = [](int32_t type) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto& r : g_routes) {
      if (r.protoType == type) return r;
    }
    return RouteRecord{0, 0, -1, 0, ""};
  };
  ASSERT_TRUE(SignalServer::WaitFor([&] { return route_of(32).protoType == 32; }, kWait));
  const RouteRecord answer = route_of(32);
  EXPECT_EQ(n, answer.clientNo);
  EXPECT_EQ(200, answer.reason);
  EXPECT_EQ(5, answer.msgType);
  EXPECT_EQ(body, answer.data);

  ASSERT_TRUE(SignalServer::WaitFor([&] { return route_of(33).protoType == 33; }, kWait));
  const RouteRecord timeout = route_of(33);
  EXPECT_EQ(silent_serial, timeout.clientNo);
  EXPECT_EQ(171137, timeout.reason);
  EXPECT_EQ(6, timeout.msgType);
}

using RegisterFn = int (*)(int32_t, vantor::RouteMessageHandler);
using SendExFn = int (*)(uint32_t*, int32_t, int32_t, const char*, uint32_t, const char*, bool, int32_t, bool);
using LifecycleFn = int (*)();

TEST_F(QorClientTest, LoadedLibraryResolvesRouteExportsByName) {
  void* library = dlopen(QOR_QUVSDK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  auto reg = reinterpret_cast<RegisterFn>(dlsym(library, "RegisterRouteMessageModule"));
  auto send = reinterpret_cast<SendExFn>(dlsym(library, "RouteModuleMessageEx"));
  auto init = reinterpret_cast<LifecycleFn>(dlsym(library, "QUVSDK_Initialize"));
  auto uninit = reinterpret_cast<LifecycleFn>(dlsym(library, "QUVSDK_UnInitialize"));
  ASSERT_TRUE(reg && send && init && uninit);
  // Internals stay hidden.
  EXPECT_EQ(nullptr, dlsym(library, "_Z19qorSendRouteMessagePjiiPKcjS1_bib"));
  EXPECT_EQ(nullptr, dlsym(library, "_Z21servicecoreInitializePKN6vantor19QorGeneralCallbacksE"));

  uint32_t n = 0;
  EXPECT_EQ(171003, send(&n, 32, 5, "abc", 3, nullptr, false, -1, false));
  EXPECT_EQ(171003, reg(32, &RecordRoute));
  ASSERT_EQ(0, init());
  EXPECT_EQ(0, reg(32, &RecordRoute));
  EXPECT_EQ(-1, reg(32, &RecordRoute));
  EXPECT_EQ(0, send(&n, 32, 5, "abc", 3, "router", false, -1, false));
  EXPECT_NE(0u, n);
  const uint32_t first = n;
  n = 0;
  EXPECT_EQ(0, send(&n, 32, 5, "abc", 3, nullptr, false, -1, false));
  EXPECT_NE(first, n);
  EXPECT_EQ(0, uninit());
  EXPECT_EQ(171003, send(&n, 32, 5, "abc", 3, nullptr, false, -1, false));
  // The loaded library keeps its own core: this one never had one.
  EXPECT_EQ(nullptr, vantor::FlatLayerCore());
}

}  // namespace

namespace {

struct MemberCall {
  std::string what;
  uint32_t clientno;
  int reason;
  std::string text;
};
std::vector<MemberCall> g_members;  // guarded by g_lock

void OnGetPersonInfo(uint32_t c, int r, const char* j) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_members.push_back({"onGetPersonInfo", c, r, j ? j : "(null)"});
}
void OnConnect(uint32_t c, int r, const char* t, int) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_members.push_back({"onConnect", c, r, t ? t : "(null)"});
}
void OnFloorEvent(const char* callid, int, int event) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_members.push_back({"onFloorEventNotify", 0, event, callid ? callid : "(null)"});
}
void OnConferenceDelete(uint32_t c, const char* conf, int r, const char*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_members.push_back({"onDeleteConference", c, r, conf ? conf : "(null)"});
}
void OnChatroomEnter(uint32_t c, int r, const char* j) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_members.push_back({"on_wob_enterChatroom", c, r, j ? j : "(null)"});
}

TEST_F(QorClientTest, HandlersForwardToTheirMembersAndSkipEmptyOnes) {
  table_ = vantor::QorGeneralCallbacks{};
  table_.onGetPersonInfo = &OnGetPersonInfo;
  table_.onConnect = &OnConnect;
  table_.onFloorEventNotify = &OnFloorEvent;
  ASSERT_EQ(0, servicecoreInitialize(&table_));
  vantor::QorConferenceCallbacks conference{};
  conference.onDeleteConference = &OnConferenceDelete;
  ASSERT_EQ(0, vantor::servicecoreConferenceInterface(&conference));
  vantor::QorChatroomCallbacks chatroom{};
  chatroom.on_wob_enterChatroom = &OnChatroomEnter;
  ASSERT_EQ(0, servicecoreChatroomInterface(&chatroom));
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_members.clear();
  }
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  vantor::getPersonInfo_state_cb(core, 7, 200, nullptr);
  vantor::getUserState_state_cb(core, 8, 200, "{}");  // no member: only logged
  vantor::call_FloorEventNotify(core, nullptr, 1, 3, 0);
  vantor::call_FloorEventNotify(core, "internal", 1, 4, 1);  // goes to the conference service
  vantor::Conference_Delete_cb(core, 9, "conf-1", 0, "{}");
  vantor::chatroom_enter_cb(core, 10, 200, nullptr);
  vantor::g_bLoggedOut = true;
  vantor::registrationStateChanged(core, 11, 200, 0, nullptr);
  vantor::g_bLoggedOut = false;
  vantor::registrationStateChanged(core, 12, 200, 0, "ok");
  std::lock_guard<std::mutex> guard(g_lock);
  ASSERT_EQ(6u, g_members.size());
  EXPECT_EQ("onGetPersonInfo", g_members[0].what);
  EXPECT_EQ("", g_members[0].text);
  EXPECT_EQ("onFloorEventNotify", g_members[1].what);
  EXPECT_EQ(3, g_members[1].reason);
  EXPECT_EQ("", g_members[1].text);
  EXPECT_EQ("conf-1", g_members[2].text);
  EXPECT_EQ("on_wob_enterChatroom", g_members[3].what);
  EXPECT_EQ("", g_members[3].text);
  // Not connected: a logged-out user hears 171006, otherwise no network.
  EXPECT_EQ(171006, g_members[4].reason);
  EXPECT_EQ(171004, g_members[5].reason);
  EXPECT_EQ("ok", g_members[5].text);
}

}  // namespace
