// The class heartbeat of an entered class as the signalling test server
// receives it: under the class protoType, with the class and the user.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "business/CBusiDataMgr.h"
#include "class/class.pb.h"
#include "kit_signal_server.h"

namespace {

using client::CBusiDataMgr;
using qortest::KitSignalServer;
using qortest::ServerFrame;

constexpr uint32_t kClassRequestProto = 24;
constexpr uint32_t kHeartBeatMsgType = 31;

class BusinessHeartBeatServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.SignIn());
  }
  void TearDown() override {
    CBusiDataMgr::GetInstance()->StopHeartBeat();
    CBusiDataMgr::SetHeartBeatIntervalForTesting(0);
  }
  KitSignalServer server_;
};

TEST_F(BusinessHeartBeatServerTest, EachBeatReachesTheServerWithTheEnteredClass) {
  // Above 2^32: the id must travel whole.
  constexpr uint64_t kClass = 7000000001ULL;
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  busi->SetClassId(kClass);
  CBusiDataMgr::SetHeartBeatIntervalForTesting(20);
  const size_t from = server_.received_count();
  busi->StartHeartBeat();
  auto isBeat = [](const ServerFrame& f) {
    comm::MsgDataInner wrapper;
    return KitSignalServer::Body(f, &wrapper) && wrapper.msgtype() == kHeartBeatMsgType;
  };
  ServerFrame first;
  ASSERT_TRUE(server_.WaitFor(kClassRequestProto, &first, isBeat, from));
  ServerFrame second;
  ASSERT_TRUE(server_.WaitFor(kClassRequestProto, &second,
                              [&](const ServerFrame& f) {
                                return isBeat(f) && f.frame.protoclientno() != first.frame.protoclientno();
                              },
                              from));
  busi->StopHeartBeat();
  for (const ServerFrame& beat : {first, second}) {
    comm::MsgDataInner wrapper;
    ASSERT_TRUE(KitSignalServer::Body(beat, &wrapper));
    businesspb::HeartBeatReq sent;
    ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &sent));
    EXPECT_EQ(kClass, sent.useridext().classid());
    EXPECT_EQ(std::stoull(KitSignalServer::kUserId), sent.useridext().userid());
  }
}

}  // namespace
