// The in-house back-end through the real signalling SDK signed in at the
// signalling test server: what a join and a leave send, and what the
// server's answers raise.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "IVideoSdk.h"
#include "SdkCalls.h"
#include "VideoSdkVantorImpl.h"
#include "adapter_log_capture.h"
#include "base/MsgData.pb.h"
#include "kit_signal_server.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"

#ifdef QOR_SIGNAL_SERVER

namespace {

using vantor::CVideoSdkVantorImpl;
using vantor::IVideoSdk;
constexpr uint32_t kConferenceType = 30;
constexpr std::chrono::seconds kWait{60};

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

std::string Unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::string();
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

// The server's answer to a conference request: `json` in the response.
std::string ConferenceAnswer(const std::string& json) {
  ConferenceMessageRespInner resp;
  resp.set_res(Base64(json));
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(3);
  wrapper.set_data(vantor::proto::EncodeDelimited(resp));
  return vantor::proto::EncodeDelimited(wrapper);
}

// The path and JSON body of a conference request.
bool Request(const qortest::ServerFrame& frame, std::string* path, std::string* json) {
  comm::MsgDataInner wrapper;
  if (!qortest::KitSignalServer::Body(frame, &wrapper)) return false;
  ConferenceMessageInner request;
  if (vantor::proto::DecodeDelimited(wrapper.data(), &request) != vantor::proto::DecodeStatus::kOk) return false;
  *path = request.path();
  // The SDK prints its JSON with tabs and line breaks.
  std::string text = Unbase64(request.content());
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }), text.end());
  *json = text;
  return true;
}

class Events : public vantor::IVideoSdkEventHandler {
 public:
  void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override {
    Add("join " + std::string(channel) + " " + std::to_string(uid) + " " + std::to_string(elapsed));
  }
  void onLeaveChannel(const vantor::RtcStats_& s) override {
    Add("leave " + std::to_string(s.duration) + " " + std::to_string(s.userCount));
  }
  void onError(int code, const char* text) override { Add("error " + std::to_string(code) + " " + text); }
  std::string Wait(const std::string& prefix) {
    std::unique_lock<std::mutex> hold(lock_);
    std::string found;
    changed_.wait_for(hold, kWait, [&] {
      for (const std::string& e : seen_)
        if (e.rfind(prefix, 0) == 0) found = e;
      return !found.empty();
    });
    return found;
  }

 private:
  void Add(std::string text) {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.push_back(std::move(text));
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

// As audience the join names the uid's text as user, inviter id type 2,
// role 3, join state 0 and terminal "Windows"; the server's 200 makes the
// page's join event, and a leave's 200 its leave event with zero totals.
// A broadcaster's join asks for role 2; a refused join reaches the page as
// an error.
TEST(InHouseSignalTest, JoinAndLeaveAgainstTheSignallingServer) {
  qortest::KitSignalServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.SignIn());
  ASSERT_TRUE(server.SetRule(kConferenceType, qortest::KitSignalServer::Ok(ConferenceAnswer(
                                                   R"({"statusCode":"000000","joinState":2})"))));
  adaptertest::LogCapture log;
  ASSERT_TRUE(IVideoSdk::SetSdkType(1));
  CVideoSdkVantorImpl* sdk = CVideoSdkVantorImpl::GetSdkInstance();
  Events events;
  sdk->Initialize(&events);

  // Before any join: the misspelt line, and the quit goes ahead.
  sdk->LeaveChannel();
  EXPECT_TRUE(log.Has("LeaveCahnnel Failed"));

  ASSERT_TRUE(sdk->JoinChannel("conf-9", 3000000000u, nullptr));
  qortest::ServerFrame frame;
  ASSERT_TRUE(server.WaitFor(kConferenceType, &frame, [](const qortest::ServerFrame& f) {
    std::string path, json;
    return Request(f, &path, &json) && path.find("Member/Join") != std::string::npos;
  }));
  std::string path, json;
  ASSERT_TRUE(Request(frame, &path, &json));
  EXPECT_EQ(path, "/REST/Conference/Member/Join?source=SDK");
  for (const char* piece : {"\"confId\":\"conf-9\"", "\"userName\":\"3000000000\"", "\"inviterIdType\":2",
                            "\"roleId\":3", "\"joinState\":0", "\"terminalUA\":\"Windows\""})
    EXPECT_NE(json.find(piece), std::string::npos) << piece << " in " << json;
  EXPECT_EQ(events.Wait("join"), "join conf-9 3000000000 0");
  EXPECT_TRUE(log.Has("GetConferenceMemberInfoList(conf-9, -1, -1)"));

  ASSERT_TRUE(sdk->LeaveChannel());
  EXPECT_EQ(events.Wait("leave"), "leave 0 0");

  // A broadcaster's join (role set outside the channel) asks for role 2.
  sdk->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr);  // the SDK's answer, outside a conference
  EXPECT_EQ(sdk->GetClientRole(), vantor::CLIENT_ROLE_BROADCASTER);
  size_t from = server.ReceivedOf(kConferenceType).size();
  ASSERT_TRUE(server.SetRule(kConferenceType, qortest::KitSignalServer::Ok(ConferenceAnswer(
                                                   R"({"statusCode":"100001","message":"refused"})"))));
  ASSERT_TRUE(sdk->JoinChannel("conf-10", 7, nullptr));
  ASSERT_TRUE(server.WaitFor(
      kConferenceType, &frame,
      [](const qortest::ServerFrame& f) {
        std::string p, j;
        return Request(f, &p, &j) && p.find("Member/Join") != std::string::npos;
      },
      from));
  ASSERT_TRUE(Request(frame, &path, &json));
  EXPECT_NE(json.find("\"roleId\":2"), std::string::npos) << json;
  const std::string error = events.Wait("error");
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("error 200 "), std::string::npos) << error;
  sdk->Initialize(nullptr);
  IVideoSdk::CloseIVideoSdk();
}

}  // namespace

#endif  // QOR_SIGNAL_SERVER
