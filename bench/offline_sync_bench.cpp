// Draining an offline backlog through the SDK's exports: a login that
// announces 1,000 unread messages, fetched ten to a sync request from the
// signalling test server, until the application hears "offline complete".
// Baseline: 100 raw route-message round trips of the same size as one sync
// answer, one after the other, through the same SDK and server.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "base/MsgLite.pb.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/Quvsdk.h"
#include "login/PushMsgNotify.pb.h"
#include "login/SyncMsg.pb.h"
#include "login/SyncMsgResp.pb.h"
#include "login/UserAuthResp.pb.h"
#include "servicecore/ServiceCore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kBacklog = 1000;
constexpr int kRoundTrips = 100;
constexpr auto kWait = std::chrono::seconds(120);

std::mutex g_lock;
std::condition_variable g_cond;
uint64_t g_offline = 0;  // guarded by g_lock
bool g_complete = false;
int g_routes = 0;

void OnOffline(const _QuvMessage*) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_offline;
}
void OnComplete() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_complete = true;
  }
  g_cond.notify_all();
}
void OnState(_QuvConnectState) {}
int OnRoute(vantor::RouteMessageData*) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_routes;
  }
  g_cond.notify_all();
  return 0;
}

template <typename Predicate>
bool Wait(Predicate done) {
  std::unique_lock<std::mutex> guard(g_lock);
  return g_cond.wait_for(guard, kWait, done);
}

InstantMessage Message(uint64_t version) {
  InstantMessage m;
  m.set_version(version);
  m.set_msgtype(1);
  m.set_msgid("m" + std::to_string(version));
  m.set_msgcontent("backlog message " + std::to_string(version));
  m.set_msgsender("bob");
  m.set_msgreceiver("alice");
  return m;
}

std::string SyncAnswer(const std::string& versions) {
  SyncMsgRespInner answer;
  std::stringstream list(versions);
  for (std::string item; std::getline(list, item, ',');) *answer.add_messages() = Message(std::stoull(item));
  return vantor::proto::EncodeDelimited(answer);
}

int Fail(const char* what) {
  std::fprintf(stderr, "offline sync bench: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  qorpeer::SignalServer server;
  if (!server.Start()) return Fail("no test server");
  size_t answer_size = 0;
  int sync_requests = 0;
  server.SetHandler(1127, [&](int connection, const MsgLiteInner& request) {
    SyncMsgInner sync;
    vantor::proto::DecodeDelimited(request.protodata(), &sync);
    MsgLiteInner out;
    out.set_prototype(1127);
    out.set_protoclientno(request.protoclientno());
    out.set_protoerrorcode(200);
    out.set_protodata(SyncAnswer(sync.version()));
    answer_size = out.protodata().size();
    ++sync_requests;
    server.SendTo(connection, out);
  });
  auth::UserAuthRespInner login;
  login.set_authstate(0);
  login.set_connectorid("c-1");
  login.set_version(kBacklog);
  qorpeer::AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(login);
  server.SetRule(20, rule);

  if (QUVSDK_Initialize() != 0) return Fail("initialisation failed");
  const std::string access = R"({"statusCode":0,"data":{"userId":"3000000009","connectors":[{"addr":"127.0.0.1:)" +
                             std::to_string(server.port()) + "\"}]}}";
  vantor::FlatLayerCore()->setBalanceFetcher([access](const std::string&, uint64_t, const std::string&,
                                                      std::string* out) {
    *out = access;
    return 0;
  });
  GeneralCallBackInterface general{};
  general.pfonConnectState = &OnState;
  SetGeneralCallBackFuction(&general);
  MessageCallBackInterface messages{};
  messages.pfonReceiveOfflineMessage = &OnOffline;
  messages.pfonOfflineMessageComplete = &OnComplete;
  SetMessageCallBackFunction(&messages);
  quvsdk::CClientQor::instance().SetLocalVersion("", 0);
  quvsdk::CClientQor::instance().SetNewestVersion("", 0);

  LoginInfo info{};
  info.authType = 1;
  info.ssoid = 99;
  info.role = 3;
  info.userName = "alice";
  info.realName = "Alice";
  info.tokenTypes35 = "t35";
  info.appId = "app-9";
  info.token = "t1";
  info.timestamp = "";
  info.tokenType4 = "t4";
  if (Login(&info, "1.0") != 0) return Fail("login refused");
  if (!qorpeer::SignalServer::WaitFor([] { return vantor::g_bAuthState.load(); }, kWait)) return Fail("no login");
  if (!qorpeer::SignalServer::WaitFor(
          [] { return quvsdk::CClientQor::instance().m_nSyncGapVersion == kBacklog; }, kWait)) {
    return Fail("no version from the login");
  }

  PushMsgNotifyInner announce;
  announce.set_version(kBacklog);
  const auto drain_start = Clock::now();
  if (server.PushOf(qorpeer::PushType::kMessageVersion, vantor::proto::EncodeDelimited(announce)) != 1) {
    return Fail("announce not pushed");
  }
  if (!Wait([] { return g_complete; })) return Fail("backlog not drained");
  const double drain_s = std::chrono::duration<double>(Clock::now() - drain_start).count();

  // The baseline: route messages the server echoes, one in flight.
  if (registerRouteMessageModule(32, &OnRoute) != 0) return Fail("route module refused");
  const std::string body(answer_size, 'r');
  const auto route_start = Clock::now();
  for (int i = 1; i <= kRoundTrips; ++i) {
    uint32_t serial = 0;
    if (qorSendRouteMessage(&serial, 32, 5, body.data(), static_cast<uint32_t>(body.size()), nullptr, true, -1,
                            false) != 0) {
      return Fail("route message refused");
    }
    if (!Wait([i] { return g_routes >= i; })) return Fail("route answer missing");
  }
  const double route_s = std::chrono::duration<double>(Clock::now() - route_start).count();
  QUVSDK_UnInitialize();

  uint64_t delivered = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    delivered = g_offline;
  }
  const double per_sync_ms = drain_s * 1000.0 / (sync_requests > 0 ? sync_requests : 1);
  const double per_route_ms = route_s * 1000.0 / kRoundTrips;
  std::printf("offline backlog: %llu messages in %d sync requests (answer %zu bytes), %.1f ms\n",
              static_cast<unsigned long long>(delivered), sync_requests, answer_size, drain_s * 1000.0);
  std::printf("  %.0f messages/s, %.3f ms per sync request\n", delivered / drain_s, per_sync_ms);
  std::printf("baseline: %d route round trips of %zu bytes, %.3f ms each (%.0f messages/s at ten a trip)\n",
              kRoundTrips, answer_size, per_route_ms, 10.0 * 1000.0 / per_route_ms);
  std::printf("sync request vs route round trip: %.2fx the time\n", per_sync_ms / per_route_ms);
  return delivered == kBacklog ? 0 : Fail("messages missing");
}
