// The own path's transport service: the host's server lists, the host:port
// texts, the REST login against a loopback login server, and the keep-alive
// and start rules against the room test server's TCP listener.
#include "TransportService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../LogCapture.h"
#include "../sdk/SdkFixture.h"
#include "FileService.h"
#include "HttpClient.h"
#include "RestLoginPeer.h"
#include "RoomServer.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TcpTransportCore.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using tavla::TransportService;

std::vector<std::string> Hosts(const std::vector<tavla::ServerNode>& nodes) {
  std::vector<std::string> hosts;
  for (const auto& n : nodes) hosts.push_back(n.host);
  return hosts;
}

class TransportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TransportService::destroyInstance();
    svc = TransportService::getInstance();
  }
  void TearDown() override {
    svc->uninit();
    TransportService::destroyInstance();
    tavla::CurrentHttpTimings() = tavla::HttpTimings{};
    tavla::CurrentTransportServiceTimings() = tavla::TransportServiceTimings{};
  }
  TransportService* svc = nullptr;
};

TEST_F(TransportServiceTest, ServerListsFromTheHost) {
  const std::string full =
      R"({"restServers":["r:1","r:2"],"roomServers":["a:1","b:2"],"fileServers":["f:1"],)"
      R"("curRoomServers":[{"roomId":7,"server":"a:1"}],"curFileServers":[{"roomId":7,"server":"f:1"}]})";
  struct Case {
    const char* name;
    const char* json;
    int ret;
    std::vector<std::string> rest, room, file;
    std::map<int64_t, std::string> curRoom;
    std::string curRest;
  } const cases[] = {
      {"only restServers empties the others", R"({"restServers":["r:1"]})", 0, {"r:1"}, {}, {}, {}, ""},
      {"an empty room list", R"({"restServers":["r:1"],"roomServers":[]})", 368111, {"r:1"}, {}, {}, {}, ""},
      {"a non-string entry keeps the entries before it", R"({"roomServers":["a:1",5,"c:3"],"fileServers":["f:1"]})",
       368111, {}, {"a:1"}, {"f:1"}, {}, ""},
      {"room map: missing keys repeat the entry before, ids of 0 or less ignored",
       R"({"roomServers":["a:1"],"curRoomServers":[{"roomId":7,"server":"a:1"},{"roomId":8},)"
       R"({"roomId":0,"server":"b:2"},{"roomId":-3,"server":"b:2"},{"server":"c:3"},{"roomId":9}]})",
       0, {}, {"a:1"}, {}, {{7, "a:1"}, {8, "a:1"}, {9, "c:3"}}, ""},
      {"room map: ids past 32 bits keep their value, one past 64 bits is no id",
       R"({"roomServers":["a:1"],"curRoomServers":[{"roomId":8589934593,"server":"a:1"},)"
       R"({"roomId":1e30,"server":"b:2"}]})",
       0, {}, {"a:1"}, {}, {{8589934593, "a:1"}}, ""},
      {"curRestServer", R"({"restServers":["r:1","r:2"],"curRestServer":"r:2"})", 0, {"r:1", "r:2"}, {}, {}, {},
       "r:2"},
      {"null", nullptr, -1, {}, {}, {}, {}, ""},
      {"not JSON", "restServers", -1, {}, {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, svc->ServerAddrInit(full.c_str())) << c.name;
    ASSERT_EQ(1u, svc->curServers(TransportService::kRoomServer).size()) << c.name;
    EXPECT_EQ(c.ret, svc->ServerAddrInit(c.json)) << c.name;
    if (c.ret == -1) continue;  // nothing loaded, nothing emptied
    EXPECT_EQ(c.rest, Hosts(svc->servers(TransportService::kRestServer))) << c.name;
    EXPECT_EQ(c.room, Hosts(svc->servers(TransportService::kRoomServer))) << c.name;
    EXPECT_EQ(c.file, Hosts(svc->servers(TransportService::kFileServer))) << c.name;
    EXPECT_EQ(c.curRoom, svc->curServers(TransportService::kRoomServer)) << c.name;
    EXPECT_TRUE(svc->curServers(TransportService::kFileServer).empty()) << c.name;
    EXPECT_EQ(c.curRest, svc->curRest()) << c.name;
  }

  // Without replacing, a chosen REST server stays.
  ASSERT_EQ(0, svc->ServerAddrInit(R"({"curRestServer":"r:2"})"));
  tavlatest::LogCapture log;
  EXPECT_EQ(0, svc->parseServerJson(R"({"curRestServer":"r:9"})", 0));
  EXPECT_EQ("r:2", svc->curRest());
  EXPECT_THAT(log.Take(), HasSubstr("replace is 0, and current m_curRest has value"));
}

TEST_F(TransportServiceTest, ChoosingServersMarksTheFailedOnesAndRecordsTheRoom) {
  ASSERT_EQ(0, svc->ServerAddrInit(R"({"restServers":["r:1","r:2"],"roomServers":["a:1","b:2"],)"
                                   R"("fileServers":["127.0.0.1:8088"]})"));
  std::string host;
  EXPECT_EQ(0, svc->getNextServerNode(TransportService::kRoomServer, "a:1", host, 5));
  EXPECT_EQ("b:2", host);
  EXPECT_EQ((std::map<int64_t, std::string>{{5, "b:2"}}), svc->curServers(TransportService::kRoomServer));
  EXPECT_EQ(-1, svc->getNextServerNode(TransportService::kRoomServer, "b:2", host, 5));
  EXPECT_EQ(0, svc->getNextServerNode(TransportService::kRestServer, "r:1", host, -1));
  EXPECT_EQ("r:2", svc->curRest());
  EXPECT_EQ(0, svc->getNextServerNode(TransportService::kFileServer, "", host, -1));
  EXPECT_EQ("127.0.0.1", tavla::FileService::getInstance()->serverIp());
  EXPECT_EQ(8088, tavla::FileService::getInstance()->serverPort());
  EXPECT_EQ(-1, svc->getNextServerNode(3, "", host, -1));
  // Loading the list again makes its servers usable again.
  ASSERT_EQ(0, svc->ServerAddrInit(R"({"roomServers":["a:1","b:2"]})"));
  EXPECT_EQ(0, svc->getNextServerNode(TransportService::kRoomServer, "", host, -1));
  EXPECT_EQ("a:1", host);
  tavla::FileService::destroyInstance();
}

// The file service's server: the list's first when the list loads, a
// room's own "curFileServers" entry when the room is chosen, none once a
// list names no file server.
TEST_F(TransportServiceTest, TheFileServerIsChosenFromTheLoadedList) {
  tavla::FileService* files = tavla::FileService::getInstance();
  ASSERT_EQ(0, svc->ServerAddrInit(R"({"fileServers":["127.0.0.1:8088","127.0.0.1:8089"],)"
                                   R"("curFileServers":[{"roomId":7,"server":"127.0.0.2:9000"}]})"));
  EXPECT_EQ("127.0.0.1", files->serverIp());
  EXPECT_EQ(8088, files->serverPort());
  EXPECT_EQ(0, svc->chooseFileServer(7));
  EXPECT_EQ("127.0.0.2", files->serverIp());
  EXPECT_EQ(9000, files->serverPort());
  EXPECT_EQ(0, svc->chooseFileServer(8));
  EXPECT_EQ("127.0.0.1", files->serverIp());
  EXPECT_EQ(8088, files->serverPort());
  EXPECT_EQ("127.0.0.1:8088", svc->curServers(TransportService::kFileServer).at(8));
  ASSERT_EQ(0, svc->ServerAddrInit(R"({"restServers":["r:1"]})"));
  EXPECT_EQ("", files->serverIp());
  EXPECT_EQ(-1, svc->chooseFileServer(7));
  tavla::FileService::destroyInstance();
}

TEST(TransportServiceHostPort, SplitsAtExactlyOneColon) {
  const struct {
    const char* text;
    int ret;
    const char* ip;
    int port;
    const char* line;
  } cases[] = {
      {"10.0.0.1:8080", 0, "10.0.0.1", 8080, nullptr},
      {"host", -1, "", 0, "wrong server format, host, size: 1"},
      {"h:1:2", -1, "", 0, "wrong server format, h:1:2, size: 3"},
      {"h:x", 0, "h", 0, nullptr},
  };
  for (const auto& c : cases) {
    tavlatest::LogCapture log;
    std::string ip;
    int port = -7;
    EXPECT_EQ(c.ret, TransportService::getIpPort(c.text, ip, port)) << c.text;
    const std::string text = log.Take();
    if (c.ret == 0) {
      EXPECT_EQ(c.ip, ip) << c.text;
      EXPECT_EQ(c.port, port) << c.text;
    }
    if (c.line != nullptr) {
      EXPECT_THAT(text, HasSubstr(c.line)) << c.text;
    }
  }
}

// ---- REST login ----

TEST_F(TransportServiceTest, RestLoginAnswers) {
  qortest::RestLoginPeer rest;
  const std::string oversize = R"({"statusCode":"0","pad":")" + std::string(11000, 'x') + "\"}";
  struct Case {
    const char* name;
    qortest::ScriptedHttpPeer::Script answer;
    int ret;
    const char* roomList;  // the room list after the login, comma-joined
    const char* line;
  } const cases[] = {
      {"text 0 with one room server", rest.Json(R"({"statusCode":"0","roomServers":["127.0.0.1:4501"]})"), 0,
       "127.0.0.1:4501", nullptr},
      {"text 1001", rest.Json(R"({"statusCode":"1001"})"), 1001, "old:1", "statusCode: 1001"},
      {"number 0", rest.Json(R"({"statusCode":0,"roomServers":["n:1"]})"), 0, "n:1", nullptr},
      {"number 1002", rest.Json(R"({"statusCode":1002})"), 1002, "old:1", nullptr},
      {"no statusCode", rest.Json(R"({"roomServers":["m:1"]})"), 0, "m:1", "no statusCode!!"},
      {"over the answer buffer", rest.Json(oversize), 368108, "old:1", nullptr},
      {"silence past the receive time-out", rest.Silence(), 368109, "old:1", nullptr},
      {"status 404", rest.Reply(404, "{}"), 368110, "old:1", nullptr},
      {"closed without an answer", rest.CloseAtOnce(), 368110, "old:1", nullptr},
      {"not JSON", rest.Json("<html>"), 368104, "old:1", "failed parse json: <html>"},
      {"statusCode neither text nor number", rest.Json(R"({"statusCode":true})"), 368104, "old:1", nullptr},
  };
  for (const Case& c : cases) rest.Push(c.answer);
  const std::string list = R"({"restServers":[")" + rest.HostPort() + R"("],"roomServers":["old:1"]})";
  const std::string body = "{\n\t\"roomId\":\t\"17\"\n}";
  size_t index = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(0, svc->ServerAddrInit(list.c_str()));
    // Only the silent peer is meant to outlast the receive time-out; a loaded
    // machine may take longer than that to answer the others.
    tavla::CurrentHttpTimings().recvTimeOut = std::chrono::milliseconds(c.ret == 368109 ? 300 : 20000);
    tavlatest::LogCapture log;
    EXPECT_EQ(c.ret, svc->syncRestRequest(body.c_str(), 17)) << c.name;
    const std::string text = log.Take();
    if (c.line != nullptr) {
      EXPECT_THAT(text, HasSubstr(c.line)) << c.name;
    }
    std::string joined;
    for (const auto& h : Hosts(svc->servers(TransportService::kRoomServer))) joined += (joined.empty() ? "" : ",") + h;
    EXPECT_EQ(c.roomList, joined) << c.name;
    ASSERT_TRUE(rest.WaitRequest(index)) << c.name;
    const auto request = rest.RequestAt(index++);
    EXPECT_EQ("GET http://" + rest.HostPort() + "/rest/auth HTTP/1.1", request.requestLine) << c.name;
    EXPECT_EQ(rest.HostPort(), request.Header("Host")) << c.name;
    EXPECT_EQ("application/json", request.Header("Content-Type")) << c.name;
    EXPECT_EQ(body, request.body) << c.name;
  }
  EXPECT_EQ(-1, svc->syncRestRequest(nullptr, 17));
}

TEST_F(TransportServiceTest, RestLoginMovesToTheNextServer) {
  tavla::CurrentTransportServiceTimings().restConnectFailPause = std::chrono::milliseconds(1);
  qortest::RefusingPort refusing, refusing2;
  qortest::RestLoginPeer rest;
  rest.Push(rest.Json(R"({"statusCode":"0","roomServers":["127.0.0.1:4501"]})"));
  const std::string two = R"({"restServers":[")" + refusing.HostPort() + R"(",")" + rest.HostPort() + R"("]})";
  ASSERT_EQ(0, svc->ServerAddrInit(two.c_str()));
  tavlatest::LogCapture log;
  EXPECT_EQ(0, svc->syncRestRequest("{}", -1));
  EXPECT_EQ(rest.HostPort(), svc->curRest());
  const std::string text = log.Take();
  EXPECT_THAT(text, HasSubstr("connect to rest server failed, retry"));
  EXPECT_THAT(text, HasSubstr("connect to rest server success"));
  // The failed one stays failed until the list is loaded again.
  EXPECT_EQ(0, svc->syncRestRequest("{}", -1));
  EXPECT_EQ(2u, rest.Connections());

  const std::string dead = R"({"restServers":[")" + refusing.HostPort() + R"(",")" + refusing2.HostPort() + R"("]})";
  ASSERT_EQ(0, svc->ServerAddrInit(dead.c_str()));
  EXPECT_EQ(368107, svc->syncRestRequest("{}", -1));
  ASSERT_EQ(0, svc->ServerAddrInit(R"({"restServers":["no-port"]})"));
  EXPECT_EQ(368106, svc->syncRestRequest("{}", -1));
}

// ---- keep-alive and start rules ----

TEST_F(TransportServiceTest, KeepAliveAndStartRules) {
  qorpeer::RoomServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(0, svc->init());
  const std::string list = R"({"roomServers":["127.0.0.1:)" + std::to_string(server.port()) +
                           R"("],"curRoomServers":[{"roomId":44,"server":"127.0.0.1:)" +
                           std::to_string(server.port()) + R"("}]})";
  ASSERT_EQ(0, svc->ServerAddrInit(list.c_str()));
  auto* room = tavla::ServiceManage::getInstance();
  room->curRoomId = 44;

  svc->tmSetKeepAlive(false);
  EXPECT_EQ(-1, svc->tmSendKeepAlive(44, 0));
  svc->tmSetKeepAlive(true);
  EXPECT_EQ(-1, svc->tmSendKeepAlive(0, 0));
  {
    tavlatest::LogCapture log;
    EXPECT_EQ(-1, svc->tmSendKeepAlive(45, 0));  // no server chosen for room 45
    EXPECT_THAT(log.Take(), HasSubstr("getIpPort Error: ret == -1"));
  }
  {
    tavlatest::LogCapture log;
    svc->tmSetKeepAlive(false);
    svc->tmStartNetwork(0);
    EXPECT_THAT(log.Take(), HasSubstr("tmStartNetwork(0) Error: roomId<=0"));
    EXPECT_FALSE(svc->keepAliveOn());
    EXPECT_EQ(44, room->curRoomId.load());
  }
  EXPECT_EQ(0u, server.AcceptedTotal());

  // The first start connects, the next one sends a keep-alive at once.
  svc->tmStartNetwork(44);
  EXPECT_TRUE(svc->keepAliveOn());
  ASSERT_TRUE(server.WaitFor([&] { return server.Connections() == 1; }));
  svc->tmStartNetwork(44);
  ASSERT_TRUE(server.WaitFor([&] { return server.KeepAlives() == 1; }));

  svc->tmStopNetwork();
  EXPECT_FALSE(svc->keepAliveOn());
  EXPECT_EQ(-1, room->curRoomId.load());
  ASSERT_TRUE(server.WaitFor([&] { return server.Connections() == 0; }));
  EXPECT_EQ(-1, svc->tmSendKeepAlive(44, 0));
  EXPECT_EQ(1u, server.AcceptedTotal());
  room->uninit();
  tavla::ServiceManage::destroyInstance();
}

TEST_F(TransportServiceTest, TraceTextIsCutAndWrittenWithItsLevel) {
  tavlatest::LogCapture log;
  const std::string longText(3000, 'z');
  auto trace = [](int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TransportService::tmTraceFunc("core.c", 12, level, format, args);
    va_end(args);
  };
  trace(tavla::kLogInfo, "conn %d %s", 3, longText.c_str());
  const std::string text = log.Take();
  EXPECT_THAT(text, HasSubstr("conn 3 zzz"));
  EXPECT_THAT(text, HasSubstr(std::string(2047 - 7, 'z')));
  EXPECT_THAT(text, Not(HasSubstr(std::string(2047 - 6, 'z'))));
}

// Through the export: a refused list is what the host hears, and the data
// folder is only taken with a list that loaded.
class SdkVarsTest : public tavlatest::SdkTest {};

TEST_F(SdkVarsTest, ARefusedListIsReturnedAndTheFolderKept) {
  tavla::SetSignallingLibraryForTesting("libQuvsdk-nowhere.so");
  ASSERT_EQ(0, Initialize());
  ASSERT_EQ(0, tavlaSetSDKVars("u", "k", "app", "/tmp/first", R"({"restServers":["r:1"]})"));
  EXPECT_EQ(368111, tavlaSetSDKVars("u", "k", "app", "/tmp/second", R"({"roomServers":[]})"));
  EXPECT_EQ("/tmp/first/roomdata", tavla::FileService::getInstance()->GetDataPath());
  EXPECT_EQ(-1, tavlaSetSDKVars("u", "k", "app", "/tmp/third", "{"));
  EXPECT_EQ("/tmp/first/roomdata", tavla::FileService::getInstance()->GetDataPath());
  tavla::SetSignallingLibraryForTesting(nullptr);
}

}  // namespace
