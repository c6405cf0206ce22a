/*
 * Runs the single service object from two threads and checks that its request ids never repeat,
 * then reads back the user id and key it was given. A second test fills a request record and has
 * the service stamp message codes on it. Both tests use the same instance, so what one sets is
 * still there for the other.
 */
#include "ServiceManage.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "ReqMessage.h"
#include "rpc_interface.pb.h"

namespace {

TEST(RequestIdentity, ThreadsTakeDistinctIds) {
  auto* service = tavla::ServiceManage::getInstance();
  constexpr int kEach = 5000;
  std::vector<int32_t> a, b;
  std::thread ta([&] {
    for (int i = 0; i < kEach; ++i) a.push_back(service->getRequestID());
  });
  std::thread tb([&] {
    for (int i = 0; i < kEach; ++i) b.push_back(service->getRequestID());
  });
  ta.join();
  tb.join();
  std::set<int32_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  // The set drops repeats, so 10000 entries mean no id was handed out twice across the threads.
  EXPECT_EQ(all.size(), 2u * kEach);
  EXPECT_GT(*all.begin(), 0);

  service->setSDKVars("u-9", "k", "app", "/tmp");
  std::string user, key;
  EXPECT_EQ(service->getUserId(user), "u-9");
  EXPECT_EQ(service->getAuthKey(key), "k");
}

TEST(ReqMessageRecord, FrameAndCodes) {
  ReqMessage fresh;
  EXPECT_EQ(fresh.msgType, -1);
  EXPECT_EQ(fresh.roomId, -1);
  EXPECT_TRUE(fresh.data.empty());
  const uint8_t bytes[] = {1, 2, 3};
  fresh.setData(bytes, 3);
  EXPECT_EQ(fresh.data, (std::vector<uint8_t>{1, 2, 3}));
  fresh.setData(bytes, 0);
  EXPECT_TRUE(fresh.data.empty());

  auto* service = tavla::ServiceManage::getInstance();
  ReqMessage req;
  {
    tavlatest::LogCapture log;
    service->setMsgType(&req, TavlaDrawReq(), -1);
    EXPECT_NE(log.Take().find("setMsgType(),typename=TavlaDrawReq\n"), std::string::npos);
  }
  EXPECT_EQ(req.msgType, 11);
  service->setMsgType(&req, DrawUndoReq(), 1);
  EXPECT_EQ(req.msgType, 13);
  service->setMsgType(&req, DrawUndoReq(), -1);
  EXPECT_EQ(req.msgType, 14);
  // For this message the call writes -1 over the 14 left by the call before.
  service->setMsgType(&req, RoomSetStateReq(), -1);
  EXPECT_EQ(req.msgType, -1);
}

}  // namespace
