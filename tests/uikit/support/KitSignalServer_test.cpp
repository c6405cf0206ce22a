// The fixture itself: the kit's shared SDK signs in at the server program
// and its requests arrive there whole.
#include "kit_signal_server.h"

#include <gtest/gtest.h>

#include "QuvsdkGroupExports.h"
#include "base/MsgData.pb.h"
#include "group/SendGroupMsg.pb.h"
#include "login/UserAuth.pb.h"

namespace {

using qortest::KitSignalServer;
using qortest::ServerFrame;

constexpr uint32_t kLogin = 20;
constexpr uint32_t kGroup = 14;

TEST(KitSignalServerTest, SignsTheSharedSdkInAndSeesItsRequests) {
  KitSignalServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.SignIn(42, "alice"));
  ServerFrame login;
  ASSERT_TRUE(server.WaitFor(kLogin, &login));

  // The request as the server read it, answered by the rule set above.
  ASSERT_TRUE(server.SetRule(kGroup, KitSignalServer::Error(500)));
  char id[128] = {};
  int serial = 0;
  ASSERT_EQ(0, SendGroupMessage(&serial, "7", "", "hello", 1, "", id, "Ann", ""));
  ServerFrame sent;
  ASSERT_TRUE(server.WaitFor(kGroup, &sent));
  EXPECT_EQ(static_cast<uint32_t>(serial), sent.frame.protoclientno());
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(KitSignalServer::Body(sent, &wrapper));
  EXPECT_EQ(3u, wrapper.msgtype());
  group::SendGroupMsgInner message;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &message));
  EXPECT_EQ(7u, message.groupid());
  EXPECT_EQ("Ann", message.nickname());
  EXPECT_EQ("hello", message.msgcontent());
  EXPECT_EQ(std::string(id), message.msgid());
  EXPECT_GT(sent.connection, 0);
}

}  // namespace
