// Whiteboard rooms without the signalling SDK, through the exports: the REST
// login against a loopback login server, the room traffic over the SDK's own
// TCP connection to the room test server's listener, keep-alives on an
// injected clock, reconnection and re-join, and the authentication key kept
// out of every log line.
#include <cjson/cJSON.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../LogCapture.h"
#include "qortest_temp_dir.h"
#include "../sdk/SdkFixture.h"
#include "FileService.h"
#include "RestLoginPeer.h"
#include "RoomCore.h"
#include "RoomServer.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaSdk.h"
#include "TcpTransportCore.h"
#include "TransportService.h"
#include "WobFileServer.h"
#include "rpc_interface.pb.h"
#include "utility/TavlaTime.h"

namespace {

// The SDK's data folder, in the test process's own temporary folder.
std::string OwnPathData() { return (std::filesystem::temp_directory_path() / "own-path").string(); }

using testing::HasSubstr;
using testing::Not;

std::atomic<int64_t> g_nowMs{1700000000000};
int64_t TestClock() { return g_nowMs.load(); }

// Host callbacks as lines, in order.
class Calls {
 public:
  static Calls& Get() {
    static Calls calls;
    return calls;
  }
  void Add(std::string line) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(std::move(line));
    }
    cond_.notify_all();
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
  }
  size_t Size() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_.size();
  }
  // Waits for a line from `from` on that starts with `prefix`; the line.
  std::string Wait(const std::string& prefix, size_t from = 0) {
    std::unique_lock<std::mutex> hold(lock_);
    std::string found;
    cond_.wait_for(hold, tavlatest::kSdkWait, [&] {
      for (size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].rfind(prefix, 0) == 0) {
          found = lines_[i];
          return true;
        }
      return false;
    });
    return found;
  }
  size_t Count(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::string Dump() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
};

std::string Text(const char* t) { return t != nullptr ? t : ""; }

class OwnPathTest : public tavlatest::SdkTest {
 protected:
  static constexpr const char* kUser = "own-user";

  void SetUp() override {
    SdkTest::SetUp();
    Calls::Get().Clear();
    tavla::SetSignallingLibraryForTesting("libQuvsdk-nowhere.so");
    tavla::SetClockForTesting(&TestClock);
    tavla::CurrentRoomServiceTimings().queueWait = std::chrono::milliseconds(20);
    server.AttachCore(&core);
    ASSERT_TRUE(server.Start());
    core.EnsureRoom(kRoom);
    table.onJoinRoom = [](unsigned id, int code, const char* json) {
      Calls::Get().Add("onJoinRoom " + std::to_string(id) + " " + std::to_string(code) + " " + Text(json));
    };
    table.onCreateRoom = [](unsigned id, int code, int64_t room) {
      Calls::Get().Add("onCreateRoom " + std::to_string(id) + " " + std::to_string(code) + " " +
                       std::to_string(room));
    };
    table.onSyncRoomDataNotify = [](unsigned id, int code, int64_t room, const char*) {
      Calls::Get().Add("onSyncRoomDataNotify " + std::to_string(id) + " " + std::to_string(code) + " " +
                       std::to_string(room));
    };
    table.onTcpConnected = [](int reason, const char* ip, int port) {
      Calls::Get().Add("onTcpConnected " + std::to_string(reason) + " " + Text(ip) + " " + std::to_string(port));
    };
    table.onTcpConnectError = [](int reason, const char* ip, int port) {
      Calls::Get().Add("onTcpConnectError " + std::to_string(reason) + " " + Text(ip) + " " + std::to_string(port));
    };
    table.onMemberJoinNotify = [](int64_t room, const char* user) {
      Calls::Get().Add("onMemberJoinNotify " + std::to_string(room) + " " + Text(user));
    };
    ASSERT_EQ(0, Initialize());
    ASSERT_EQ(0, g_bRouteMessage.load());
  }

  void TearDown() override {
    if (tavla::SdkInitialized()) tavlaUninitialize();
    tavla::SetClockForTesting(nullptr);
    tavla::SetSignallingLibraryForTesting(nullptr);
    tavla::CurrentRoomServiceTimings() = tavla::RoomServiceTimings{};
    tavla::CurrentTransportServiceTimings() = tavla::TransportServiceTimings{};
    server.Stop();
    SdkTest::TearDown();
  }

  std::string RoomHost() const { return "127.0.0.1:" + std::to_string(server.port()); }
  std::string LoginAnswer(const std::string& roomServers) {
    return R"({"statusCode":"0","roomServers":[)" + roomServers + "]}";
  }
  int Vars(const std::string& key = "key-1") {
    const std::string list = R"({"restServers":[")" + rest.HostPort() + R"("]})";
    return tavlaSetSDKVars(kUser, key.c_str(), "app-1", OwnPathData().c_str(), list.c_str());
  }
  // Joins kRoom; the line of the join's report.
  std::string Join(const char* password = "", const char* report = "onJoinRoom 0 200") {
    unsigned id = 99;
    EXPECT_EQ(0, joinRoom(&id, kRoom, password, 1));
    return Calls::Get().Wait(report);
  }
  void Advance(std::chrono::milliseconds by) { g_nowMs += by.count(); }
  tavla::ServiceManage* Room() { return tavla::ServiceManage::getInstance(); }
  // Waits until the room service reached `state`.
  static bool WaitState(int32_t state) {
    return WaitFor([&] { return tavla::ServiceManage::getInstance()->roomState.load() == state; });
  }

  static constexpr int64_t kRoom = 2000;
  qorpeer::RoomCore core;
  qorpeer::RoomServer server;
  qortest::RestLoginPeer rest;
};

TEST_F(OwnPathTest, AJoinLogsInOverRestAndEntersOverTheOwnConnection) {
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  ASSERT_EQ(0, Vars());
  const std::string joined = Join();
  ASSERT_FALSE(joined.empty()) << Calls::Get().Dump();
  EXPECT_TRUE(WaitState(tavla::kInRoom));

  // The login: the formatted body with the room, the user, the application
  // and the key, all as texts.
  ASSERT_TRUE(rest.WaitRequest(0));
  const auto login = rest.RequestAt(0);
  EXPECT_EQ("GET http://" + rest.HostPort() + "/rest/auth HTTP/1.1", login.requestLine);
  EXPECT_EQ(rest.HostPort(), login.Header("Host"));
  EXPECT_EQ("application/json", login.Header("Content-Type"));
  EXPECT_EQ("{\n\t\"roomId\":\t\"2000\",\n\t\"userId\":\t\"own-user\",\n\t\"appId\":\t\"app-1\",\n\t\"authKey\":\t\"key-1\"\n}",
            login.body);

  // The connection was made for the join and the host heard of it first.
  const std::string connected = "onTcpConnected 0 127.0.0.1 " + std::to_string(server.port());
  EXPECT_EQ(connected, Calls::Get().Wait("onTcpConnected"));
  EXPECT_EQ((std::vector<std::string>{kUser}), core.Members(kRoom));
  EXPECT_EQ(1u, tavla::TransportService::getInstance()->servers(tavla::TransportService::kRoomServer).size());

  // A second answer to the answered join is dropped; the notice behind it
  // shows it was read.
  JoinRoomResp again;
  again.mutable_head()->set_reqid(0);
  again.mutable_head()->set_roomid(kRoom);
  again.mutable_head()->set_respcode(0);
  ASSERT_TRUE(server.WriteToAll(qorpeer::RoomCore::Encode(again)));
  core.PlayMember(kRoom, "late-user");
  EXPECT_EQ("onMemberJoinNotify 2000 late-user", Calls::Get().Wait("onMemberJoinNotify"));
  EXPECT_EQ(1u, Calls::Get().Count("onJoinRoom"));
}

// Another member shares a document: its pages come from the file server
// the loaded list names for the room (the list's first one is dead). With
// that server gone, every page of the next document fails after its three
// tries and the document is reported failed.
TEST_F(OwnPathTest, ASharedDocumentsPagesComeFromTheRoomsFileServer) {
  auto files = std::make_unique<qortest::WobFileServer>();
  auto name = [](int doc, int page) { return "2000-" + std::to_string(doc) + "_" + std::to_string(page) + ".png"; };
  for (int page = 1; page <= 3; ++page) files->SetFile(name(1801, page), {std::string("\x89PNG\r\n\x1a\n", 8)});
  qortest::TempDir data;
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  const std::string list = R"({"restServers":[")" + rest.HostPort() + R"("],"fileServers":["127.0.0.1:1"],)" +
                           R"("curFileServers":[{"roomId":2000,"server":"127.0.0.1:)" +
                           std::to_string(files->port()) + R"("}]})";
  ASSERT_EQ(0, tavlaSetSDKVars(kUser, "key-1", "app-1", data.path().c_str(), list.c_str()));
  g_tavlacbInterface.onDocPngOne = [](int code, int64_t room, int doc, int page, int count) {
    Calls::Get().Add("onDocPngOne " + std::to_string(code) + " " + std::to_string(room) + " " + std::to_string(doc) +
                     " " + std::to_string(page) + " " + std::to_string(count));
  };
  g_tavlacbInterface.onDocPngReady = [](int code, int64_t room, int doc, int count) {
    Calls::Get().Add("onDocPngReady " + std::to_string(code) + " " + std::to_string(room) + " " +
                     std::to_string(doc) + " " + std::to_string(count));
  };
  ASSERT_FALSE(Join().empty()) << Calls::Get().Dump();
  ASSERT_TRUE(WaitState(tavla::kInRoom));
  core.PlayMember(kRoom, "B");
  auto share = [&](int doc, int pages) {
    ShareDocReq req;
    req.mutable_head();
    req.set_docid(doc);
    req.set_pageindex(1);
    req.set_pagenum(pages);
    req.set_localdocpath("b.pdf");
    core.PlayRequest(kRoom, "B", req);
  };
  share(1801, 3);
  EXPECT_EQ("onDocPngReady 200 2000 1801 3", Calls::Get().Wait("onDocPngReady")) << Calls::Get().Dump();
  for (int page = 1; page <= 3; ++page)
    EXPECT_EQ(1u, Calls::Get().Count("onDocPngOne 200 2000 1801 " + std::to_string(page) + " 3")) << page;

  files.reset();
  const size_t tried = tavla::FileService::getInstance()->startedDownloads().size();
  share(1802, 2);
  EXPECT_EQ("onDocPngReady 368220 2000 1802 2", Calls::Get().Wait("onDocPngReady 368220")) << Calls::Get().Dump();
  for (int page = 1; page <= 2; ++page)
    EXPECT_EQ(1u, Calls::Get().Count("onDocPngOne 368212 2000 1802 " + std::to_string(page) + " 2")) << page;
  EXPECT_EQ(tried + 6, tavla::FileService::getInstance()->startedDownloads().size());
}

TEST_F(OwnPathTest, KeepAlivesGoAtOnceOnStartAndThenEveryInterval) {
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  ASSERT_EQ(0, Vars());
  ASSERT_FALSE(Join().empty());
  const size_t before = server.KeepAlives();
  tavlaStartNetwork(kRoom);
  ASSERT_TRUE(server.WaitFor([&] { return server.KeepAlives() == before + 1; }));
  // Due only once the interval has passed on the injected clock; the request
  // thread's idle passes send it.
  Advance(tavla::CurrentTransportTimings().keepAliveInterval);
  ASSERT_TRUE(server.WaitFor([&] { return server.KeepAlives() == before + 2; }));
  Advance(tavla::CurrentTransportTimings().keepAliveInterval);
  ASSERT_TRUE(server.WaitFor([&] { return server.KeepAlives() == before + 3; }));
  EXPECT_EQ(1u, server.AcceptedTotal());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(OwnPathTest, TheRoomServiceOutlivesTheLoginThreadThatUsesIt) {
  rest.Push(qortest::RestLoginPeer::Silence());
  ASSERT_EQ(0, Vars());
  unsigned id = 99;
  ASSERT_EQ(0, joinRoom(&id, kRoom, "", 1));
  ASSERT_TRUE(rest.WaitRequest(0));  // the login thread waits for its answer now
  qortest::TempDir dir;
  const std::string trace = dir.path() + "/trace.log";
  tavla::SetTraceFlag(1, trace.c_str(), tavla::kLogTrace);
  std::atomic<bool> gone{false};
  std::thread ending([&] {
    tavlaUninitialize();
    gone = true;
  });
  // Either the service waits for the login thread, or it went without.
  bool seen = false;
  for (const auto end = std::chrono::steady_clock::now() + tavlatest::kSdkWait;
       !seen && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    seen = gone.load() || ReadAll(trace).find("wait for 1 login threads") != std::string::npos;
  }
  const bool goneFirst = gone.load();
  rest.ReleaseSilences();
  ending.join();
  tavla::SetTraceFlag(0, nullptr, tavla::kLogError);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(goneFirst);
  EXPECT_THAT(Calls::Get().Wait("onJoinRoom"), HasSubstr("onJoinRoom 0 "));
}

TEST_F(OwnPathTest, LoginRefusalsReachTheHost) {
  rest.Push(rest.Json(R"({"statusCode":"1001"})"));
  ASSERT_EQ(0, Vars());
  unsigned id = 99;
  ASSERT_EQ(0, joinRoom(&id, kRoom, "", 1));
  EXPECT_EQ("onJoinRoom 0 1001 ", Calls::Get().Wait("onJoinRoom"));
  EXPECT_TRUE(WaitState(tavla::kNotInRoom));
  EXPECT_EQ(0u, server.AcceptedTotal());

  // No REST server left: 368107.
  tavla::CurrentTransportServiceTimings().restConnectFailPause = std::chrono::milliseconds(1);
  qortest::RefusingPort refusing;
  const std::string dead = R"({"restServers":[")" + refusing.HostPort() + R"("]})";
  ASSERT_EQ(0, tavlaSetSDKVars(kUser, "k", "app-1", OwnPathData().c_str(), dead.c_str()));
  const size_t from = Calls::Get().Size();
  ASSERT_EQ(0, createRoom(&id, 1, 10, "", 1));
  EXPECT_EQ("onCreateRoom " + std::to_string(id) + " 368107 -1", Calls::Get().Wait("onCreateRoom", from));
}

TEST_F(OwnPathTest, ACreateMovesToTheNextRoomServerAfterTwoRefusedSends) {
  qortest::RefusingPort refusing;
  rest.Push(rest.Json(LoginAnswer("\"" + refusing.HostPort() + "\",\"" + RoomHost() + "\"")));
  ASSERT_EQ(0, Vars());
  unsigned id = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, createRoom(&id, 1, 10, "", 1));
  ASSERT_TRUE(core.WaitReceived("CreateRoomReq", 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ("onCreateRoom " + std::to_string(id) + " 200 1000", Calls::Get().Wait("onCreateRoom"));

  ASSERT_TRUE(rest.WaitRequest(0));
  EXPECT_THAT(rest.RequestAt(0).body, HasSubstr("\"roomId\":\t\"-1\""));
  auto* transport = tavla::TransportService::getInstance();
  const auto nodes = transport->servers(tavla::TransportService::kRoomServer);
  ASSERT_EQ(2u, nodes.size());
  EXPECT_EQ(0, nodes[0].valid);
  EXPECT_EQ(1, nodes[1].valid);
  EXPECT_EQ(RoomHost(), transport->currentRoomServer());
  EXPECT_EQ(RoomHost(), transport->curServers(tavla::TransportService::kRoomServer)[1000]);
}

TEST_F(OwnPathTest, ASilentServerTimesTheJoinOutAndAStrictJoinIsAcceptedAfter) {
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  ASSERT_EQ(0, Vars());
  qorpeer::RoomRule silent;
  silent.kind = qorpeer::RoomRule::Kind::kSilence;
  core.QueueRule("JoinRoomReq", silent);
  unsigned id = 99;
  ASSERT_EQ(0, joinRoom(&id, kRoom, "", 1));
  ASSERT_TRUE(core.WaitReceived("JoinRoomReq", 1));
  Advance(std::chrono::seconds(tavla::kDefaultRequestTimeOutSec));
  EXPECT_EQ("onJoinRoom 0 368501 ", Calls::Get().Wait("onJoinRoom"));
  EXPECT_TRUE(WaitState(tavla::kNotInRoom));

  setRoomStrictMode(1);
  const size_t from = Calls::Get().Size();
  ASSERT_EQ(0, joinRoom(&id, kRoom, "", 1));
  EXPECT_THAT(Calls::Get().Wait("onJoinRoom", from), HasSubstr("onJoinRoom 0 200"));
  setRoomStrictMode(0);
}

TEST_F(OwnPathTest, APasswordRoomIsRejoinedAfterTheServerDropsTheConnection) {
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  ASSERT_EQ(0, Vars());
  // The first connect of a password room's join already re-joins: both
  // answers come as room data.
  ASSERT_FALSE(Join("pw", "onSyncRoomDataNotify").empty()) << Calls::Get().Dump();
  ASSERT_TRUE(core.WaitReceived("JoinRoomReq", 2));
  ASSERT_TRUE(WaitState(tavla::kInRoom));
  ASSERT_FALSE(Calls::Get().Wait("onSyncRoomDataNotify 1 200 2000").empty()) << Calls::Get().Dump();
  EXPECT_EQ(2u, Calls::Get().Count("onSyncRoomDataNotify"));
  EXPECT_EQ(0u, Calls::Get().Count("onJoinRoom"));
  std::vector<uint32_t> ids;
  for (const auto& r : core.ReceivedOf("JoinRoomReq")) ids.push_back(static_cast<const JoinRoomReq&>(*r.message).head().reqid());

  const size_t from = Calls::Get().Size();
  server.CloseAll();
  const std::string port = std::to_string(server.port());
  EXPECT_EQ("onTcpConnectError 170057 127.0.0.1 " + port, Calls::Get().Wait("onTcpConnectError", from));
  Advance(tavla::CurrentTransportTimings().keepAliveInterval);
  EXPECT_EQ("onTcpConnected 0 127.0.0.1 " + port, Calls::Get().Wait("onTcpConnected", from));
  ASSERT_TRUE(core.WaitReceived("JoinRoomReq", 3));
  const auto rejoin = core.ReceivedOf("JoinRoomReq").back();
  const auto& req = static_cast<const JoinRoomReq&>(*rejoin.message);
  EXPECT_EQ(kRoom, req.head().roomid());
  EXPECT_EQ("pw", req.password());
  EXPECT_THAT(ids, Not(testing::Contains(req.head().reqid())));
  const std::string report = "onSyncRoomDataNotify " + std::to_string(req.head().reqid()) + " 200 2000";
  EXPECT_EQ(report, Calls::Get().Wait(report, from));
}

TEST_F(OwnPathTest, ARoomWithoutPasswordIsNotRejoined) {
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  ASSERT_EQ(0, Vars());
  ASSERT_FALSE(Join().empty());
  const size_t from = Calls::Get().Size();
  server.CloseAll();
  ASSERT_FALSE(Calls::Get().Wait("onTcpConnectError", from).empty());
  tavlatest::LogCapture log;
  Advance(tavla::CurrentTransportTimings().keepAliveInterval);
  ASSERT_FALSE(Calls::Get().Wait("onTcpConnected", from).empty());
  EXPECT_THAT(log.Take(), HasSubstr("reJoinRoom info is not complete"));
  EXPECT_EQ(1u, core.ReceivedOf("JoinRoomReq").size());
}

TEST_F(OwnPathTest, StopCloseAndReinitReconnects) {
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  ASSERT_EQ(0, Vars());
  ASSERT_FALSE(Join().empty());
  auto* transport = tavla::TransportService::getInstance();

  size_t from = Calls::Get().Size();
  tavlaReinitConnection();
  EXPECT_FALSE(Calls::Get().Wait("onTcpConnected", from).empty());
  EXPECT_TRUE(server.WaitFor([&] { return server.AcceptedTotal() == 2 && server.Connections() == 1; }));

  tavlaStopNetwork();
  EXPECT_TRUE(server.WaitFor([&] { return server.Connections() == 0; }));
  EXPECT_FALSE(transport->keepAliveOn());
  EXPECT_EQ(-1, Room()->curRoomId.load());
  const size_t keepAlives = server.KeepAlives();
  EXPECT_EQ(-1, transport->tmSendKeepAlive(kRoom, 0));
  {
    tavlatest::LogCapture log;
    tavlaStartNetwork(0);
    EXPECT_THAT(log.Take(), HasSubstr("tmStartNetwork(0) Error: roomId<=0"));
  }
  EXPECT_FALSE(transport->keepAliveOn());
  EXPECT_EQ(-1, Room()->curRoomId.load());
  EXPECT_EQ(keepAlives, server.KeepAlives());
  EXPECT_EQ(2u, server.AcceptedTotal());
}

TEST_F(OwnPathTest, TheKeyTravelsButIsNeverLogged) {
  const std::string marker = "AUTH-MARKER-7f3e1c";
  rest.Push(rest.Json(LoginAnswer("\"" + RoomHost() + "\"")));
  std::string text;
  {
    tavlatest::LogCapture log;  // threshold 0: every line
    ASSERT_EQ(0, Vars(marker));
    ASSERT_FALSE(Join("pw", "onSyncRoomDataNotify").empty());
    ASSERT_TRUE(core.WaitReceived("JoinRoomReq", 2));
    unsigned id = 0;
    ASSERT_EQ(0, gotoPage(&id, kRoom, 2));
    ASSERT_TRUE(core.WaitReceived("GotoPageReq", 1));
    text = log.Take();
  }
  EXPECT_THAT(text, HasSubstr("tmOnMessage,len="));  // the log was on
  EXPECT_THAT(text, Not(HasSubstr(marker)));
  ASSERT_TRUE(rest.WaitRequest(0));
  EXPECT_THAT(rest.RequestAt(0).body, HasSubstr("\"authKey\":\t\"" + marker + "\""));
  const auto received = core.Received();
  ASSERT_GE(received.size(), 3u);
  for (const auto& r : received) {
    const auto* field = r.message->GetDescriptor()->FindFieldByName("head");
    ASSERT_NE(nullptr, field) << r.name;
    const auto& head = static_cast<const ReqHeader&>(r.message->GetReflection()->GetMessage(*r.message, field));
    EXPECT_EQ(marker, head.authkey()) << r.name;
  }
}

}  // namespace
