// The H5 room of class 123456 on the route path: the room test server's H5
// front end beside the whiteboard's on the signalling test server, member A
// (H5 user 42, the room service's own user too) in this process and member
// B (43) played by the room server. H5 callbacks are written to the journal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../room/RouteFixture.h"
#include "H5Route.h"
#include "h5courseware.pb.h"
#include "h5interactive/H5InteractiveManager.h"
#include "h5interactive/TavlaH5Sdk.h"

namespace tavlatest {

class H5RoomTest : public RouteRoomTest {
 protected:
  static constexpr int64_t kClass = 123456;
  static constexpr const char* kClassText = "123456";
  static constexpr int kA = 42;

  void SetUp() override {
    RouteRoomTest::SetUp();
    if (HasFatalFailure()) return;
    h5route = std::make_unique<qorpeer::H5Route>(signal, h5core);
    // New identity vars leave no room current: the whiteboard room stays.
    svc->setSDKVars(std::to_string(kA), "key", "app", "");
    svc->curRoomId = kRouteRoom;
    vantor::H5InteractiveManager::getInstance()->resetForTesting();
    CH5TavlaMgr::getInstance()->resetForTesting();
    ASSERT_EQ(0, SetH5Callback(&Table()));
    h5core.EnsureRoom(kClass);
    h5core.PlayMember(kClass, "43");
  }
  void TearDown() override {
    vantor::SetH5Callbacks(TavlaH5CallbackTable{});
    RouteRoomTest::TearDown();
  }

  static std::string S(const char* text) { return text != nullptr ? text : "null"; }
  static std::string B(bool v) { return v ? "true" : "false"; }
  static const TavlaH5CallbackTable& Table() {
    static const TavlaH5CallbackTable table = [] {
      TavlaH5CallbackTable t{};
      t.onH5JoinRoomResp = [](int id, const char* reason, int result) {
        Journal::Get().Add("join(" + std::to_string(id) + "," + S(reason) + "," + std::to_string(result) + ")");
      };
      t.onH5LeaveRoomResp = [](int id, int result) {
        Journal::Get().Add("leave(" + std::to_string(id) + "," + std::to_string(result) + ")");
      };
      t.onH5TavlaStatuChangedRsp = [](int id, bool shown, int result) {
        Journal::Get().Add("showrsp(" + std::to_string(id) + "," + B(shown) + "," + std::to_string(result) + ")");
      };
      t.onH5TavlaStatuChangedNtf = [](int user, bool shown, int code) {
        Journal::Get().Add("showntf(" + std::to_string(user) + "," + B(shown) + "," + std::to_string(code) + ")");
      };
      t.onH5TavlaDataNtf = [](const char* json, int code) {
        Journal::Get().Add("wb " + std::to_string(code) + " " + S(json));
      };
      t.onH5CoursewareDataNtf = [](const char* json, int code) {
        Journal::Get().Add("cw " + std::to_string(code) + " " + S(json));
      };
      t.onH5CoursewareResp = [](int id, const char* json, int code) {
        Journal::Get().Add("cwrsp(" + std::to_string(id) + "," + std::to_string(code) + ") " + S(json));
      };
      t.onH5GroupPKResp = [](int id, const char* json, int code) {
        Journal::Get().Add("pkrsp(" + std::to_string(id) + "," + std::to_string(code) + ") " + S(json));
      };
      t.onH5GroupPKNtf = [](const char* json, int code) {
        Journal::Get().Add("pkntf " + std::to_string(code) + " " + S(json));
      };
      return t;
    }();
    return table;
  }

  // Journal lines that start with `prefix`, in order.
  static std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : Journal::Get().Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // Waits until `count` lines start with `prefix`.
  static bool WaitLines(const std::string& prefix, size_t count) {
    return Journal::Get().WaitFor([&](const std::vector<std::string>& lines) {
      size_t n = 0;
      for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) ++n;
      return n >= count;
    });
  }

  // A joins the H5 room and its answer has been handled: the room holds
  // documents, so the page state is the answer's last call.
  void JoinA() {
    const std::string pageState = R"(wb 200 {"type":"h5_wb_page")";
    const size_t before = Lines(pageState).size();
    int n = -1;
    ASSERT_EQ(0, JoinH5InteractiveReq(&n, kA, kClassText));
    ASSERT_TRUE(WaitLines("join(", 1)) << Journal::Get().Dump();
    ASSERT_TRUE(WaitLines(pageState, before + 1)) << Journal::Get().Dump();
  }

  // H5 whiteboard requests of A the room server received, by name.
  template <typename T>
  std::vector<T> Sent(const std::string& name) {
    std::vector<T> out;
    for (const auto& r : h5core.ReceivedOf(name)) out.push_back(static_cast<const T&>(*r.message));
    return out;
  }
  size_t SentCount(const std::string& name) { return h5core.ReceivedOf(name).size(); }
  bool WaitSent(const std::string& name, size_t count) { return h5core.WaitReceived(name, count); }

  // The courseware request `index` decoded as T.
  template <typename T>
  T CourseWare(size_t index) {
    T msg;
    const auto all = h5route->CourseWareRequests();
    if (index < all.size())
      EXPECT_EQ(0, vantor::TProtobufCoder::DecodeMessage(&msg, all[index].body.data(),
                                                         static_cast<int>(all[index].body.size())));
    return msg;
  }

  qorpeer::RoomCore h5core;
  std::unique_ptr<qorpeer::H5Route> h5route;
};

}  // namespace tavlatest
