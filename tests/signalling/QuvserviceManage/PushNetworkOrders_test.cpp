// Network orders pushed by the server, carried out by a real service core:
// a transfer moves the signalling connection and rewrites the server file;
// an address that does not parse changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "base/MsgLite.pb.h"
#include "login/IpTransfer.pb.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::SignalServer;
using vantor::ServiceCore;

constexpr auto kWait = 30s;  // only a failing test waits this long

std::string ServerXml(int connector_port) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerAddr version=\"7\">\n<Connector>\n"
         "<server><host>127.0.0.1</host><port>" +
         std::to_string(connector_port) +
         "</port></server>\n</Connector>\n"
         "<LVS><server><host>lvs.example</host><port>80</port></server></LVS>\n"
         "<FileServer><server><host>files.example</host><port>8080</port></server></FileServer>\n</ServerAddr>\n";
}

MsgLiteInner TransferPush(const std::string& ip, int port, int policy) {
  IpTransferInner order;
  order.set_ip(ip);
  if (port >= 0) order.set_port(static_cast<uint32_t>(port));
  order.set_policy(static_cast<uint32_t>(policy));
  MsgLiteInner envelope;
  envelope.set_prototype(2);
  envelope.set_protoerrorcode(200);
  envelope.set_protodata(vantor::proto::EncodeDelimited(order));
  return envelope;
}

class PushNetworkOrdersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TcpClientTimings timings;
    timings.reconnect_interval = 50ms;
    timings.connect_timeout = 2s;
    ServiceCore::SetTcpTimings(timings);
    ASSERT_TRUE(old_server_.Start());
    ASSERT_TRUE(new_server_.Start());
    vantor::CoreCallbackTable table{};
    core_.reset(vantor::parlix_core_new(&table, 0, 0, 0));
    path_ = dir_ / "servers.xml";
    qortest::WriteFile(path_, ServerXml(old_server_.port()));
    ASSERT_EQ(0, core_->parlix_core_set_ServerArr(path_.c_str(), 5002002, 0));
    // A logged-in session: only that one is moved at once.
    vantor::g_bConnected = true;
    vantor::g_bAuthState = true;
  }
  void TearDown() override {
    core_->parlix_core_uninit();
    core_.reset();
    old_server_.Stop();
    new_server_.Stop();
    ServiceCore::SetTcpTimings(TcpClientTimings());
    vantor::g_bConnected = false;
    vantor::g_bAuthState = false;
  }

  SignalServer old_server_, new_server_;
  std::unique_ptr<ServiceCore> core_;
  qortest::TempDir dir_;
  std::string path_;
};

TEST_F(PushNetworkOrdersTest, TransferWithPolicyOneMovesToTheNewConnector) {
  const std::string before = qortest::ReadFile(path_);
  vantor::QuvserviceManage* manager = core_->serviceManager();
  // Malformed addresses: nothing moves, nothing is written.
  EXPECT_EQ(171030, manager->onPushIpTransfer(TransferPush("127.0.0.1:port", new_server_.port(), 1)));
  EXPECT_EQ(171030, manager->onPushIpTransfer(TransferPush("127.0.0.1", 0, 1)));
  EXPECT_EQ(171030, manager->onPushIpTransfer(TransferPush("127.0.0.1\n<host>", new_server_.port(), 1)));
  EXPECT_EQ(before, qortest::ReadFile(path_));
  EXPECT_EQ(static_cast<size_t>(3), core_->ProxyAddrListSnapshot().size());
  EXPECT_EQ(old_server_.port(), manager->servicePort());

  ASSERT_EQ(200, manager->onPushIpTransfer(TransferPush("127.0.0.1", new_server_.port(), 1)));
  EXPECT_EQ("127.0.0.1", manager->serviceAddress());
  EXPECT_EQ(new_server_.port(), manager->servicePort());
  // The relogin goes to the new connector.
  ASSERT_TRUE(SignalServer::WaitFor([&] { return new_server_.accepted() >= 1; }, kWait));
  // The file now names the new connector as the preferred one; the old
  // file stays beside it as ".bak".
  const std::string after = qortest::ReadFile(path_);
  EXPECT_NE(std::string::npos, after.find("<port>" + std::to_string(new_server_.port()) + "</port>"));
  EXPECT_NE(std::string::npos, after.find("<port>" + std::to_string(old_server_.port()) + "</port>"));
  EXPECT_EQ(before, qortest::ReadFile(path_ + ".bak"));
  int preferred = 0;
  for (const auto& r : core_->ProxyAddrListSnapshot()) {
    if (r.type == vantor::kServerConnector && r.priority == 2) {
      ++preferred;
      EXPECT_EQ(new_server_.port(), r.port);
    }
  }
  EXPECT_EQ(1, preferred);
}

}  // namespace
