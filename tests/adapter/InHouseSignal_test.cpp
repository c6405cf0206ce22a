// The in-house back-end through the real signalling SDK signed in at the
// signalling test server: what a join and a leave send, what the server's
// answers raise, the member list and pushed notifications in the member
// map (also in bursts beside the page's calls), and the sync time.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IVideoSdk.h"
#include "SdkCalls.h"
#include "VideoSdkVantorImpl.h"
#include "adapter_log_capture.h"
#include "base/MsgData.pb.h"
#include "kit_signal_server.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"

#ifdef QOR_SIGNAL_SERVER

namespace {

using vantor::CVideoSdkVantorImpl;
using vantor::IVideoSdk;
constexpr uint32_t kConferenceType = 30;
constexpr uint32_t kNotificationPush = 31;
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
  void onUserJoined(unsigned int uid, int elapsed, int role) override {
    Add("joined " + std::to_string(uid) + " " + std::to_string(elapsed) + " " + std::to_string(role));
  }
  void onUserOffline(unsigned int uid, vantor::USER_OFFLINE_REASON_TYPE_ reason) override {
    Add("offline " + std::to_string(uid) + " " + std::to_string(static_cast<int>(reason)));
  }
  void onUserEnableLocalVideo(unsigned int uid, bool on) override {
    Add("camera " + std::to_string(uid) + " " + std::to_string(on));
  }
  void onUserMuteVideo(unsigned int uid, bool muted) override {
    Add("video " + std::to_string(uid) + " " + std::to_string(muted));
  }
  void onUserMuteAudio(unsigned int uid, bool muted) override {
    Add("audio " + std::to_string(uid) + " " + std::to_string(muted));
  }
  // The last event beginning with `prefix`, from index `from` on.
  std::string Wait(const std::string& prefix, size_t from = 0) {
    std::unique_lock<std::mutex> hold(lock_);
    std::string found;
    changed_.wait_for(hold, kWait, [&] {
      for (size_t i = from; i < seen_.size(); ++i)
        if (seen_[i].rfind(prefix, 0) == 0) found = seen_[i];
      return !found.empty();
    });
    return found;
  }
  // Waits until `done` holds, checked at each event and every 50 ms.
  bool WaitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(lock_);
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (true) {
      hold.unlock();
      if (done()) return true;
      hold.lock();
      if (std::chrono::steady_clock::now() >= until) return false;
      changed_.wait_for(hold, std::chrono::milliseconds(50));
    }
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_.size();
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

bool IsPath(const qortest::ServerFrame& f, const char* piece) {
  std::string p, j;
  return Request(f, &p, &j) && p.find(piece) != std::string::npos;
}

// A conference notification pushed by the server.
int PushNotification(qortest::KitSignalServer& server, int type, const std::string& json) {
  ConferenceNotificationInner notice;
  notice.set_var(type);
  notice.set_jsonstr(json);
  comm::MsgDataInner wrapper;
  wrapper.set_data(vantor::proto::EncodeDelimited(notice));
  return server.PushOf(kNotificationPush, vantor::proto::EncodeDelimited(wrapper));
}

std::vector<std::string> MapKeys(CVideoSdkVantorImpl* sdk) {
  std::vector<std::string> keys;
  for (const auto& entry : sdk->MediaUserMapCopy()) keys.push_back(entry.first);
  return keys;
}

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
  // The handler is the process's: it goes with the test's events.
  struct Drop {
    ~Drop() { CVideoSdkVantorImpl::ResetEventHandlerForTesting(); }
  } drop;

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


constexpr const char* kOk = R"({"statusCode":"000000"})";
// The members the server lists: oneself, the teacher (camera on, one
// address), a student with both mutes and no address, and one whose media
// is not online.
constexpr const char* kList =
    R"({"statusCode":"000000","members":[)"
    R"({"memberId":"3000000000","idType":2,"roleId":3,"state":256},)"
    R"({"memberId":"501","idType":2,"roleId":2,"state":260,)"
    R"("playUrls":{"liveUrls":[{"urlType":1,"url":"rtmp://127.0.0.1/live/501?k=1","weight":10}]}},)"
    R"({"memberId":"3000000001","idType":2,"roleId":3,"state":3145984},)"
    R"({"memberId":"777","idType":2,"roleId":3,"state":4}]})";

class InHouseServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.SignIn());
    // Each conference request is answered by the test.
    ASSERT_TRUE(server_.SetRule(kConferenceType, qortest::KitSignalServer::Silence()));
    ASSERT_TRUE(IVideoSdk::SetSdkType(1));
    sdk_ = CVideoSdkVantorImpl::GetSdkInstance();
    sdk_->Initialize(&events_);
  }
  void TearDown() override {
    // A null handler keeps the last one, which goes with events_.
    CVideoSdkVantorImpl::ResetEventHandlerForTesting();
    IVideoSdk::CloseIVideoSdk();
  }
  // Waits for the next request whose path holds `piece` and answers it
  // with `json`.
  void Answer(const char* piece, const std::string& json) {
    qortest::ServerFrame frame;
    size_t index = 0;
    ASSERT_TRUE(server_.WaitFor(
        kConferenceType, &frame, [&](const qortest::ServerFrame& f) { return IsPath(f, piece); }, next_, &index))
        << piece;
    next_ = index + 1;
    ASSERT_TRUE(server_.AnswerTo(frame, 200, ConferenceAnswer(json)));
  }

  qortest::KitSignalServer server_;
  Events events_;
  CVideoSdkVantorImpl* sdk_ = nullptr;
  size_t next_ = 0;
};

// The join's 200 asks the server for the member list; its media-online
// members other than oneself become records with four events each, the
// teacher id is set, and a member without addresses gets five empty ones.
// A pushed quit removes its member; a failed list after a second join
// raises the error and keeps the map.
TEST_F(InHouseServerTest, TheServersMemberListAndNotificationsFillTheMap) {
  ASSERT_TRUE(sdk_->JoinChannel("conf-m", 3000000000u, nullptr));
  Answer("Member/Join", kOk);
  ASSERT_EQ(events_.Wait("join"), "join conf-m 3000000000 0");
  const size_t from = events_.Count();
  Answer("Member/List", kList);
  ASSERT_EQ(events_.Wait("audio 3000000001"), "audio 3000000001 1");
  std::vector<std::string> seen = events_.Seen();
  seen.erase(seen.begin(), seen.begin() + static_cast<long>(from));
  EXPECT_EQ(seen, (std::vector<std::string>{"joined 501 -1 1", "camera 501 1", "video 501 0", "audio 501 0",
                                            "joined 3000000001 -1 2", "camera 3000000001 0",
                                            "video 3000000001 1", "audio 3000000001 1"}));
  EXPECT_EQ(MapKeys(sdk_), (std::vector<std::string>{"3000000001", "501"}));
  vantor::_UserMediaMember teacher, student;
  ASSERT_EQ(sdk_->MediaUserMapFind("501", teacher), 0);
  ASSERT_EQ(teacher.urls.size(), 1u);
  EXPECT_EQ(teacher.urls[0].url, "rtmp://127.0.0.1/live/501?k=1");
  EXPECT_EQ(teacher.urls[0].weight, 10);
  ASSERT_EQ(sdk_->MediaUserMapFind("3000000001", student), 0);
  ASSERT_EQ(student.urls.size(), 5u);
  for (const auto& url : student.urls) EXPECT_TRUE(url.url.empty());
  EXPECT_EQ(sdk_->TeacherMemberId(), "501");

  // A quit pushed by the server.
  ASSERT_EQ(1, PushNotification(server_, 3, R"({"confId":"conf-m","memberIdType":2,"memberId":"3000000001"})"));
  EXPECT_EQ(events_.Wait("offline"), "offline 3000000001 " + std::to_string(vantor::USER_OFFLINE_BECOME_AUDIENCE));
  EXPECT_EQ(MapKeys(sdk_), (std::vector<std::string>{"501"}));

  ASSERT_TRUE(sdk_->LeaveChannel());
  Answer("Member/Quit", kOk);
  ASSERT_FALSE(events_.Wait("leave").empty());
  // The join starts from an empty map; a member announced before the list
  // stays when the list fails.
  ASSERT_TRUE(sdk_->JoinChannel("conf-m", 3000000000u, nullptr));
  EXPECT_TRUE(MapKeys(sdk_).empty());
  Answer("Member/Join", kOk);
  ASSERT_EQ(1, PushNotification(server_, 5,
                                R"({"action":-1,"confId":"conf-m","members":[{"memberId":"8001","memberIdType":2,)"
                                R"("roleId":3,"state":256,"playUrl":"rtmp://h/8001"}]})"));
  ASSERT_EQ(events_.Wait("joined 8001"), "joined 8001 -1 2");
  const size_t before = events_.Count();
  Answer("Member/List", R"({"statusCode":"100001","message":"no list"})");
  const std::string error = events_.Wait("error", before);
  EXPECT_EQ(error.rfind("error ", 0), 0u) << error;
  EXPECT_EQ(error.find("error 200 "), std::string::npos) << error;
  EXPECT_EQ(MapKeys(sdk_), (std::vector<std::string>{"8001"}));
}

// Lists and notifications arrive in bursts while the page joins, leaves and
// switches roles on its own thread; once the bursts are over, a last join
// and its list, members added and removed, the map holds exactly the
// members left.
TEST_F(InHouseServerTest, BurstsDuringJoinsLeavesAndRoleChangesLeaveExactlyTheMembersLeft) {
  constexpr int kRounds = 12;
  constexpr int kBurst = 20;
  std::atomic<bool> done{false};
  // Answers every conference request: joins and quits 200, lists kList.
  std::thread answering([&] {
    size_t next = 0;
    while (!done.load()) {
      qortest::ServerFrame frame;
      size_t index = 0;
      if (!server_.WaitFor(kConferenceType, &frame, {}, next, &index)) break;
      next = index + 1;
      std::string path, json;
      const bool list = Request(frame, &path, &json) && path.find("Member/List") != std::string::npos;
      server_.AnswerTo(frame, 200, ConferenceAnswer(list ? kList : kOk));
    }
  });
  std::thread pushing([&] {
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kBurst; ++i) {
        const std::string id = std::to_string(9000 + round * kBurst + i);
        PushNotification(server_, 5,
                         R"({"action":-1,"confId":"conf-b","members":[{"memberId":")" + id +
                             R"(","memberIdType":2,"roleId":3,"state":256,"playUrl":"rtmp://h/)" + id + R"("}]})");
        if (i % 2 == 0) PushNotification(server_, 3, R"({"confId":"conf-b","memberId":")" + id + R"("})");
      }
    }
  });
  // Ends both threads whichever way the test leaves; a last request wakes
  // the answering thread.
  struct Finish {
    std::function<void()> run;
    ~Finish() { run(); }
  } finish{[&] {
    if (pushing.joinable()) pushing.join();
    done = true;
    sdk_->LeaveChannel();
    answering.join();
  }};
  // Each round joins as audience and, once the join succeeded as a page
  // waits for it, leaves; rounds 0 and 6 switch to broadcaster and back in
  // between (each switch of the SDK's stage waits for a media call's answer
  // or release, which no media server gives here). The audience role set
  // again outside the channel keeps every join an audience join: a
  // broadcaster's join waits for a media call.
  for (int round = 0; round < kRounds; ++round) {
    const size_t before = events_.Count();
    sdk_->JoinChannel("conf-b", 3000000000u, nullptr);
    ASSERT_FALSE(events_.Wait("join conf-b", before).empty());
    if (round % 6 == 0) {
      sdk_->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr);
      sdk_->SetClientRole(vantor::CLIENT_ROLE_AUDIENCE, nullptr);
    }
    sdk_->LeaveChannel();
    sdk_->SetClientRole(vantor::CLIENT_ROLE_AUDIENCE, nullptr);
  }
  // Every join answered asks for a list; once each list's last event has
  // come, nothing of the bursts is left in flight.
  auto count = [&](const char* piece) {
    size_t n = 0;
    for (const qortest::ServerFrame& f : server_.ReceivedOf(kConferenceType)) n += IsPath(f, piece);
    return n;
  };
  auto lists_seen = [&] {
    size_t n = 0;
    for (const std::string& e : events_.Seen()) n += e == "audio 3000000001 1";
    return n;
  };
  const size_t joins = kRounds;
  ASSERT_TRUE(events_.WaitUntil([&] {
    return count("Member/Join") == joins && count("Member/List") == joins && lists_seen() == joins;
  })) << count("Member/Join") << " joins, " << count("Member/List") << " lists asked, " << lists_seen()
      << " lists seen";
  // The rounds can end before the bursts do (a loaded machine slows the
  // pushing thread more than the page's thread): every update announces
  // its member and every quit removes one, so once all of them have come
  // none can land after the last list.
  pushing.join();
  auto burst_seen = [&] {
    size_t n = 0;
    for (const std::string& e : events_.Seen()) n += e.rfind("joined 9", 0) == 0 || e.rfind("offline 9", 0) == 0;
    return n;
  };
  const size_t burst = kRounds * kBurst + kRounds * kBurst / 2;
  ASSERT_TRUE(events_.WaitUntil([&] { return burst_seen() == burst; })) << burst_seen() << " of " << burst;

  // The last join: its list, then two members added and one of them and
  // the student removed.
  sdk_->SetClientRole(vantor::CLIENT_ROLE_AUDIENCE, nullptr);
  const size_t from = events_.Count();
  ASSERT_TRUE(sdk_->JoinChannel("conf-b", 3000000000u, nullptr));
  ASSERT_EQ(events_.Wait("audio 3000000001", from), "audio 3000000001 1");
  for (const char* id : {"8001", "8002"})
    PushNotification(server_, 5,
                     std::string(R"({"action":-1,"confId":"conf-b","members":[{"memberId":")") + id +
                         R"(","memberIdType":2,"roleId":3,"state":256,"playUrl":"rtmp://h/x"}]})");
  PushNotification(server_, 3, R"({"confId":"conf-b","memberId":"8001"})");
  PushNotification(server_, 3, R"({"confId":"conf-b","memberId":"3000000001"})");
  ASSERT_EQ(events_.Wait("offline 3000000001", from), "offline 3000000001 " +
                                                          std::to_string(vantor::USER_OFFLINE_BECOME_AUDIENCE));
  // Each notification's own event: they need not come in the order pushed.
  ASSERT_FALSE(events_.Wait("joined 8002", from).empty());
  ASSERT_FALSE(events_.Wait("offline 8001", from).empty());
  EXPECT_EQ(MapKeys(sdk_), (std::vector<std::string>{"501", "8002"}));
  EXPECT_EQ(sdk_->TeacherMemberId(), "501");
}


// The first player's sync time goes to the SDK whole: with a time above
// 2^32 a notification stamped a second earlier plays at once, one stamped an
// hour later waits until synchronised signalling is switched off. Cut to 32
// bits the play position would lie 50 days back and hold both.
TEST_F(InHouseServerTest, ASyncTimeAbove32BitsReachesTheSdkWhole) {
  constexpr uint64_t kTime = 5000000000ULL;
  auto quit = [&](const char* id, uint64_t stamp) {
    ConferenceNotificationInner notice;
    notice.set_var(3);
    notice.set_jsonstr(std::string(R"({"confId":"conf-s","memberIdType":2,"memberId":")") + id + "\"}");
    comm::MsgDataInner wrapper;
    wrapper.set_data(vantor::proto::EncodeDelimited(notice));
    MsgLiteInner frame;
    frame.set_prototype(kNotificationPush);
    frame.set_protoerrorcode(200);
    frame.set_timestamp(stamp);
    frame.set_protodata(vantor::proto::EncodeDelimited(wrapper));
    return server_.Push(frame);
  };
  char teacher[64] = "501";
  sdk_->SetPlayerUserForTesting(0, teacher);
  sdk_->onMOrvaRtmpStatus(morva_media_kit::kMorvaPlayerPlaying, 0, "", teacher);
  sdk_->onMorvaRtmpSyncTime(kTime);
  ASSERT_EQ(1, quit("1001", kTime - 1000));
  EXPECT_EQ(events_.Wait("offline 1001"), "offline 1001 2");
  ASSERT_EQ(1, quit("1002", kTime + 3600 * 1000));
  ASSERT_EQ(1, quit("1003", kTime - 500));
  EXPECT_EQ(events_.Wait("offline 1003"), "offline 1003 2");
  // Pushed before the third, so it would have come first had it played.
  for (const std::string& e : events_.Seen()) EXPECT_NE(e, "offline 1002 2");
  sdk_->onMOrvaRtmpStatus(morva_media_kit::kMorvaPlayerBuffering, 0, "", teacher);
  EXPECT_EQ(events_.Wait("offline 1002"), "offline 1002 2");
}

}  // namespace

#endif  // QOR_SIGNAL_SERVER
