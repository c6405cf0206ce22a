// The in-house back-end: the class channel, roles, the member media map and
// the conference notifications. The SDK's conference service refuses member
// requests as yet, so the SDK calls are recorded through the back-end's call
// table and the SDK's callbacks are delivered as the SDK delivers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SdkCalls.h"
#include "VideoSdkVantorImpl.h"
#include "adapter_log_capture.h"
#include "qortest_temp_dir.h"
#include "rtmp_live_kit.h"

namespace {

using vantor::CVideoSdkVantorImpl;

std::mutex g_lock;
std::vector<std::string> g_calls;  // guarded by g_lock
int g_answer = 0;

void Note(const std::string& call) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back(call);
}
std::string S(const char* text) { return text ? text : "(null)"; }
std::string P(const void* p) { return p ? std::to_string(reinterpret_cast<uintptr_t>(p)) : "0"; }

vantor::VantorSdkCalls Recording() {
  vantor::VantorSdkCalls c = vantor::RealSdkCalls();
  c.MemberJoinConference = [](int*, const char* conf, const char* pwd, const char* user, const char* inviter,
                              int inviterType, const char* app, int media, int role, const char* phone, int join,
                              const char* terminal) {
    Note("Join " + S(conf) + " " + S(pwd) + " " + S(user) + " " + S(inviter) + " " + std::to_string(inviterType) +
         " " + S(app) + " " + std::to_string(media) + " " + std::to_string(role) + " " + S(phone) + " " +
         std::to_string(join) + " " + S(terminal));
    return g_answer;
  };
  c.MemberQuitConference = [](int*, const char* conf, const char*) {
    Note("Quit " + S(conf));
    return g_answer;
  };
  c.GetConferenceMemberInfoList = [](int*, const char* conf, int page, int size) {
    Note("List " + S(conf) + " " + std::to_string(page) + " " + std::to_string(size));
    return 0;
  };
  c.SetConferenceLiveClientRole = [](int role) {
    Note("Role " + std::to_string(role));
    return 0;
  };
  c.EnableVideoFrameCallBack = [](bool on) {
    Note(std::string("Frames ") + (on ? "1" : "0"));
    return 0;
  };
  c.ConferenceRequestMemberVideo = [](const char* conf, const char*, const char* member, void* view, int source,
                                      int w, int h, int, int) {
    Note("Request " + S(conf) + " " + S(member) + " " + P(view) + " " + std::to_string(source) + " " +
         std::to_string(w) + "x" + std::to_string(h));
    return 0;
  };
  c.ConferenceCancelMemberVideo = [](const char* conf, const char*, const char* member, int, int, int) {
    Note("Cancel " + S(conf) + " " + S(member));
    return 0;
  };
  c.SetEnableSyncTimestamp = [](bool on) {
    Note(std::string("Sync ") + (on ? "1" : "0"));
    return 0;
  };
  c.SetTraceFlag = [](int flag, const char* path) {
    Note("Trace " + std::to_string(flag) + " " + S(path));
    return 0;
  };
  c.GetSDKVersion = []() -> const char* { return "sdk-9"; };
  c.SetPulvarCDN = [](const char* address) { Note("Cdn " + S(address)); };
  c.SetSyncTimestamp = [](uint64_t time) {
    Note("Time " + std::to_string(time));
    return 0;
  };
  c.SetConfCallBackFuction = [](const ConfCallBackInterface*) { Note("Table"); };
  return c;
}

// Records every event in order.
class Events : public vantor::IVideoSdkEventHandler {
 public:
  void onError(int code, const char* text) override { Add("onError " + std::to_string(code) + " " + S(text)); }
  void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override {
    Add("onJoinChannelSuccess " + S(channel) + " " + std::to_string(uid) + " " + std::to_string(elapsed));
  }
  void onLeaveChannel(const vantor::RtcStats_& stats) override {
    vantor::RtcStats_ zero;
    Add(std::string("onLeaveChannel ") + (std::memcmp(&stats, &zero, sizeof zero) == 0 ? "zero" : "set"));
  }
  void onUserJoined(unsigned int uid, int elapsed, int role) override {
    Add("onUserJoined " + std::to_string(uid) + " " + std::to_string(elapsed) + " " + std::to_string(role));
  }
  void onUserOffline(unsigned int uid, vantor::USER_OFFLINE_REASON_TYPE_ reason) override {
    Add("onUserOffline " + std::to_string(uid) + " " + std::to_string(reason));
  }
  void onUserEnableLocalVideo(unsigned int uid, bool on) override {
    Add("onUserEnableLocalVideo " + std::to_string(uid) + " " + std::to_string(on));
  }
  void onUserMuteVideo(unsigned int uid, bool on) override {
    Add("onUserMuteVideo " + std::to_string(uid) + " " + std::to_string(on));
  }
  void onUserMuteAudio(unsigned int uid, bool on) override {
    Add("onUserMuteAudio " + std::to_string(uid) + " " + std::to_string(on));
  }
  void onClientRoleChange(int from, int to) override {
    Add("onClientRoleChange " + std::to_string(from) + " " + std::to_string(to));
  }
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(e);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  std::mutex lock;
  std::vector<std::string> events;
};

// One handler for the process: the back-end never lets go of it.
Events& TheEvents() {
  static Events* events = new Events;
  return *events;
}

// The players' own reports of streams that cannot connect switch
// synchronised signalling off at times of their own: left out.
std::vector<std::string> WithoutSyncOff(std::vector<std::string> calls) {
  calls.erase(std::remove(calls.begin(), calls.end(), "Sync 0"), calls.end());
  return calls;
}

std::vector<std::string> TakeCalls() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> out;
  out.swap(g_calls);
  return out;
}

ConfMemberInfo Member(const char* id, int role, int state, std::vector<std::pair<std::string, int>> urls = {}) {
  ConfMemberInfo m{};
  std::snprintf(m.memberId, sizeof m.memberId, "%s", id);
  m.roleId = role;
  m.state = state;
  for (size_t i = 0; i < urls.size() && i < 5; ++i) {
    std::snprintf(m.urls1[i].url, sizeof m.urls1[i].url, "%s", urls[i].first.c_str());
    m.urls1[i].weight = urls[i].second;
    m.urls1[i].urlType = 1;
  }
  m.urls1Count = static_cast<int32_t>(urls.size());
  return m;
}

ConfNotifyMember NotifyMember(const char* id, int state, int role = 3, const char* ssrc = "", const char* url = "") {
  ConfNotifyMember m{};
  std::snprintf(m.memberId, sizeof m.memberId, "%s", id);
  m.state = state;
  m.roleId = role;
  std::snprintf(m.videoSsrc, sizeof m.videoSsrc, "%s", ssrc);
  std::snprintf(m.playUrl, sizeof m.playUrl, "%s", url);
  return m;
}

constexpr int kOnline = 0x100;

class InHouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls_ = Recording();
    vantor::SetSdkCallsForTesting(&calls_);
    g_answer = 0;
    sdk_ = CVideoSdkVantorImpl::GetSdkInstance();
    TakeCalls();
    TheEvents().Take();
  }
  void TearDown() override {
    sdk_->registerVideoFrameObserver(nullptr);
    sdk_->LeaveChannel();
    sdk_->SetClientRole(vantor::CLIENT_ROLE_AUDIENCE, nullptr);
    // Its players run threads of their own: left to the end of the process
    // they would outlive the statics they use.
    CVideoSdkVantorImpl::DestroySdkInstance();
    vantor::SetSdkCallsForTesting(nullptr);
  }
  // Joins `channel` as `uid` and delivers the join answer with a handler.
  void Joined(const char* channel = "conf-1", unsigned int uid = 100) {
    sdk_->Initialize(&TheEvents());
    ASSERT_TRUE(sdk_->JoinChannel(channel, uid, nullptr));
    std::thread([] { CVideoSdkVantorImpl::onMemberJoinConference(1, 200, nullptr, nullptr); }).join();
    ASSERT_TRUE(sdk_->InChannel());
    TakeCalls();
    TheEvents().Take();
  }
  void List(std::vector<ConfMemberInfo> members, int reason = 200) {
    CVideoSdkVantorImpl::onGetConferenceMemberInfoList(2, reason, "conf-1", static_cast<int>(members.size()),
                                                       members.data(), reason == 200 ? nullptr : "{\"e\":1}");
  }
  void Notify(int type, int action, const char* subject, std::vector<ConfNotifyMember> members = {},
              const char* conf = "conf-1", const char* url = "") {
    ConfNotification n{};
    n.type = type;
    n.action = action;
    std::snprintf(n.confId, sizeof n.confId, "%s", conf);
    std::snprintf(n.memberId, sizeof n.memberId, "%s", subject);
    std::snprintf(n.playUrl, sizeof n.playUrl, "%s", url);
    n.memberCount = static_cast<int32_t>(members.size());
    n.members = members.empty() ? nullptr : members.data();
    CVideoSdkVantorImpl::onReceivedConferenceNotification(&n, nullptr);
  }
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const auto& entry : sdk_->MediaUserMapCopy()) keys.push_back(entry.first);
    return keys;
  }

  // Outlives the fixture: the players' threads may still read it.
  static vantor::VantorSdkCalls& StaticCalls() {
    static auto* calls = new vantor::VantorSdkCalls{};
    return *calls;
  }
  vantor::VantorSdkCalls& calls_ = StaticCalls();
  CVideoSdkVantorImpl* sdk_ = nullptr;
};

TEST_F(InHouseTest, JoinCarriesTheMemberDetailsAndTheRoleDecidesTheRoleId) {
  adaptertest::LogCapture log;
  ASSERT_TRUE(sdk_->JoinChannel("conf-1", 4000000000u, "secret-key"));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Join conf-1  4000000000 (null) 2 (null) 1 3 (null) 0 Windows"}));
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("secret-key"), std::string::npos) << line;

  // Outside the channel a role is only stored and passed on.
  ASSERT_TRUE(sdk_->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr));
  EXPECT_TRUE(log.Has("SetClientRole Success.(Current is Not In Channel)"));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Role 1"}));
  ASSERT_TRUE(sdk_->JoinChannel("conf-1", 7, nullptr));
  EXPECT_TRUE(log.Has("JoinChannel : set to channel manager."));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Join conf-1  7 (null) 2 (null) 1 2 (null) 0 Windows"}));

  g_answer = 171005;
  EXPECT_FALSE(sdk_->JoinChannel("conf-1", 7, nullptr));
  EXPECT_TRUE(log.Has("ret=171005, Maybe Params Invaild"));
}

TEST_F(InHouseTest, LeaveBeforeAJoinStillQuitsAndAnswersReachTheHandler) {
  adaptertest::LogCapture log;
  g_answer = 5;
  EXPECT_FALSE(sdk_->LeaveChannel());
  EXPECT_TRUE(log.Has("LeaveCahnnel Failed"));
  EXPECT_TRUE(log.Has("Student LeaveChannel, Stop Rtmp Url"));
  EXPECT_TRUE(log.Has("Stop player 0"));
  EXPECT_TRUE(log.Has("Stop player 1"));
  EXPECT_EQ(TakeCalls().back().rfind("Quit", 0), 0u);
  g_answer = 0;

  Joined();
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>());
  // The join answer fetched the member list and told the page.
  CVideoSdkVantorImpl::onMemberJoinConference(1, 200, nullptr, nullptr);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"List conf-1 -1 -1"}));
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onJoinChannelSuccess conf-1 100 0"}));
  CVideoSdkVantorImpl::onMemberJoinConference(1, 403, nullptr, "{\"why\":1}");
  CVideoSdkVantorImpl::onMemberJoinConference(1, 404, nullptr, nullptr);
  CVideoSdkVantorImpl::onMemberQuitConference(1, 200, nullptr);
  CVideoSdkVantorImpl::onMemberQuitConference(1, 500, nullptr);
  CVideoSdkVantorImpl::onClassLiveErrorOther("conf-1", 9, nullptr);
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onError 403 {\"why\":1}", "onError 404 null",
                                                          "onLeaveChannel zero", "onError 500 null",
                                                          "onError 9 null"}));
  EXPECT_TRUE(sdk_->LeaveChannel());
  EXPECT_FALSE(sdk_->InChannel());
  EXPECT_EQ(sdk_->TeacherMemberId(), "");
}

TEST_F(InHouseTest, MemberListFillsTheMapAndRaisesFourEventsAMember) {
  Joined("conf-1", 100);
  List({Member("100", 2, kOnline | 0x4),                                  // self and teacher
        Member("200", 3, kOnline | 0x4 | 0x200000, {{"rtmp://a/1", 10}, {"rtmp://b/1", 30}}),
        Member("300", 3, 0x4),                                            // media offline
        Member("4000000001", 3, kOnline | 0x100000)});
  EXPECT_EQ(sdk_->TeacherMemberId(), "100");
  EXPECT_EQ(Keys(), std::vector<std::string>({"200", "4000000001"}));
  EXPECT_EQ(TheEvents().Take(),
            std::vector<std::string>({"onUserJoined 200 -1 2", "onUserEnableLocalVideo 200 1", "onUserMuteVideo 200 0",
                                      "onUserMuteAudio 200 1", "onUserJoined 4000000001 -1 2",
                                      "onUserEnableLocalVideo 4000000001 0", "onUserMuteVideo 4000000001 1",
                                      "onUserMuteAudio 4000000001 0"}));
  vantor::_UserMediaMember record;
  ASSERT_EQ(sdk_->MediaUserMapFind("200", record), 0);
  ASSERT_EQ(record.urls.size(), 2u);
  EXPECT_EQ(record.urls[1].url, "rtmp://b/1");
  EXPECT_EQ(record.urls[1].weight, 30);
  EXPECT_EQ(record.roleId, 3);
  ASSERT_EQ(sdk_->MediaUserMapFind("4000000001", record), 0);
  EXPECT_EQ(record.urls.size(), 5u);  // no addresses: five empty ones

  // A failed list reports and keeps the map.
  List({}, 500);
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onError 500 {\"e\":1}"}));
  EXPECT_EQ(Keys().size(), 2u);
}

TEST_F(InHouseTest, RolesInTheChannelMoveTheTeachersVideo) {
  adaptertest::LogCapture log;
  Joined("conf-1", 100);
  // Without a teacher record the change fails and the role stays.
  EXPECT_FALSE(sdk_->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr));
  EXPECT_TRUE(log.Has("SetClientRole Not Found Teacher Media User, 未找到老师的用户信息"));
  EXPECT_EQ(sdk_->GetClientRole(), vantor::CLIENT_ROLE_AUDIENCE);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>());

  List({Member("500", 2, kOnline, {{"rtmp://127.0.0.1:1/live/teacher", 10}})});
  void* view = reinterpret_cast<void*>(0x1234);
  vantor::CVideoSdkVantorImpl::_UserValue value{};
  value.pointer = view;
  ASSERT_EQ(sdk_->UpdateUserMediaMap("500", CVideoSdkVantorImpl::kUserMediaView, value), 0);
  TheEvents().Take();
  ASSERT_TRUE(sdk_->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr));
  EXPECT_TRUE(log.Has("Stop player 0"));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Sync 0", "Role 1", "Request conf-1 500 4660 1 320x240"}));
  // Off the mic: the RTC video goes, the teacher's stream starts on the
  // first player (reported to telemetry) and signalling follows its time.
  ASSERT_TRUE(sdk_->SetClientRole(vantor::CLIENT_ROLE_AUDIENCE, nullptr));
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Cancel conf-1 500",
                                                                   "Cdn rtmp://127.0.0.1:1/live/teacher", "Sync 1",
                                                                   "Role 2"}));
  EXPECT_EQ(sdk_->PlayerUser(0), "500");
  EXPECT_TRUE(log.Has("Start player 0 member 500 rtmp://127.0.0.1:1/live/teacher"));

  // The SDK's own role change for a member who is not the teacher.
  std::thread([] { CVideoSdkVantorImpl::onClientRoleChange(2, 1); }).join();
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Request conf-1 500 4660 1 320x240"}));
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onClientRoleChange 2 1"}));
}

TEST_F(InHouseTest, NotificationTable) {
  adaptertest::LogCapture log;
  Joined("conf-1", 100);
  List({Member("200", 3, kOnline), Member("300", 3, kOnline), Member("400", 3, kOnline)});
  TheEvents().Take();

  // Another conference's notification is dropped while in the channel.
  Notify(3, 0, "200", {}, "conf-2");
  EXPECT_TRUE(log.Has("onReceivedConferenceNotification, confID is conf-2 current confID is conf-1"));
  EXPECT_EQ(Keys().size(), 3u);

  // MemberQuit.
  Notify(3, 0, "200");
  EXPECT_EQ(Keys(), std::vector<std::string>({"300", "400"}));
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onUserOffline 200 2"}));

  // Member info update: a new SSRC re-requests into the saved (null) view;
  // media offline removes; a new online member joins, role 1 becomes teacher.
  Notify(5, -1, "300", {NotifyMember("300", kOnline, 3, "ssrc-7"), NotifyMember("400", 0),
                        NotifyMember("600", kOnline, 2, "", "rtmp://t/6"), NotifyMember("100", kOnline)});
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Request conf-1 300 0 1 320x240"}));
  vantor::_UserMediaMember record;
  ASSERT_EQ(sdk_->MediaUserMapFind("300", record), 0);
  EXPECT_EQ(record.videoSsrc, "ssrc-7");
  ASSERT_EQ(sdk_->MediaUserMapFind("600", record), 0);
  EXPECT_EQ(record.urls.size(), 5u);
  EXPECT_EQ(record.urls[0].url, "rtmp://t/6");
  EXPECT_EQ(sdk_->TeacherMemberId(), "600");
  EXPECT_EQ(Keys(), std::vector<std::string>({"300", "600"}));
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onUserOffline 400 2", "onUserJoined 600 -1 1"}));
  EXPECT_TRUE(log.Has("The member 100 is myself, continue"));

  // Actions by table; 51 raises three events in order; self subjects only
  // log; the own id followed by digits is not self.
  const std::vector<ConfNotifyMember> listed = {NotifyMember("300", kOnline | 0x4 | 0x200000), NotifyMember("9", 0)};
  for (int action : {5, 6, 12, 13, 15, 16, 51}) Notify(5, action, "1000", listed);
  EXPECT_EQ(TheEvents().Take(),
            std::vector<std::string>({"onUserMuteAudio 300 1", "onUserMuteAudio 300 0", "onUserEnableLocalVideo 300 0",
                                      "onUserEnableLocalVideo 300 1", "onUserMuteVideo 300 1", "onUserMuteVideo 300 0",
                                      "onUserEnableLocalVideo 300 1", "onUserMuteVideo 300 0",
                                      "onUserMuteAudio 300 1"}));
  Notify(5, 13, "100", listed);
  EXPECT_TRUE(log.Has("onReceivedConferenceNotification() is self notify"));
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>());

  // StartLive changes the address; StopLive removes, or logs a miss.
  Notify(17, 69, "300", {}, "conf-1", "rtmp://new/3");
  ASSERT_EQ(sdk_->MediaUserMapFind("300", record), 0);
  EXPECT_EQ(record.urls[0].url, "rtmp://new/3");
  EXPECT_TRUE(log.Has("Error Render On View, Error"));
  Notify(17, 70, "300");
  EXPECT_EQ(Keys(), std::vector<std::string>({"600"}));
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onUserOffline 300 2"}));
  Notify(17, 70, "300");
  EXPECT_TRUE(log.Has("StopLive Error, Not Found UserMedia Info"));
  // An unlisted member-update action is handled as a live one.
  Notify(5, 70, "600");
  EXPECT_EQ(Keys(), std::vector<std::string>());
}

TEST_F(InHouseTest, KicksAndQuitsWithoutAHandler) {
  adaptertest::LogCapture log;
  Joined("conf-1", 100);
  List({Member("200", 3, kOnline)});
  TheEvents().Take();
  // A kick naming self ends the handling before the next member.
  ConfNotifyKickedMember kicked[2] = {};
  std::snprintf(kicked[0].memberId, sizeof kicked[0].memberId, "100");
  std::snprintf(kicked[1].memberId, sizeof kicked[1].memberId, "200");
  ConfNotification n{};
  n.type = 4;
  std::snprintf(n.confId, sizeof n.confId, "conf-1");
  n.kickedMembers = kicked;
  n.kickedMemberCount = 2;
  CVideoSdkVantorImpl::onReceivedConferenceNotification(&n, nullptr);
  EXPECT_TRUE(log.Has("Be Kicked Is Self, Now Do What?"));
  EXPECT_EQ(Keys(), std::vector<std::string>({"200"}));
  // A member not in the map playing on the second player stops it; on the
  // first, it keeps playing.
  std::snprintf(kicked[0].memberId, sizeof kicked[0].memberId, "700");
  n.kickedMemberCount = 1;
  sdk_->SetPlayerUserForTesting(1, "700");
  CVideoSdkVantorImpl::onReceivedConferenceNotification(&n, nullptr);
  EXPECT_TRUE(log.Has("Stop player 1"));
  sdk_->SetPlayerUserForTesting(1, "");
  sdk_->SetPlayerUserForTesting(0, "700");
  const size_t before = log.Lines().size();
  CVideoSdkVantorImpl::onReceivedConferenceNotification(&n, nullptr);
  for (size_t i = before; i < log.Lines().size(); ++i) EXPECT_EQ(log.Lines()[i].find("Stop player"), std::string::npos);
  sdk_->SetPlayerUserForTesting(0, "");
  // A kicked map member leaves with its event.
  std::snprintf(kicked[0].memberId, sizeof kicked[0].memberId, "200");
  CVideoSdkVantorImpl::onReceivedConferenceNotification(&n, nullptr);
  EXPECT_EQ(Keys(), std::vector<std::string>());
  EXPECT_EQ(TheEvents().Take(), std::vector<std::string>({"onUserOffline 200 2"}));
}

TEST_F(InHouseTest, LogFilterTableAndVersion) {
  struct Row {
    unsigned int filter;
    int flag;
    int level;
  };
  for (const Row& row : {Row{0, 0, 0}, Row{2063, 25, 3}, Row{15, 15, 3}, Row{14, 11, 3}, Row{12, 10, 2},
                         Row{8, 10, 1}, Row{7, 0, 0}}) {
    SCOPED_TRACE(row.filter);
    ASSERT_TRUE(sdk_->SetLogFilter(row.filter, "/var/log/qor/sdk.log"));
    const auto setting = sdk_->LastLogSetting();
    EXPECT_EQ(setting.traceFlag, row.flag);
    EXPECT_EQ(setting.kitLevel, row.level);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Trace " + std::to_string(row.flag) + " /var/log/qor/sdk.log"}));
  }
  EXPECT_EQ(sdk_->LastLogSetting().kitFile, "/var/log/qor/rtmp_log.log");
  sdk_->SetLogFilter(2063, "\\var\\log\\sdk.log");
  EXPECT_EQ(sdk_->LastLogSetting().kitFile, "/var/log/rtmp_log.log");
  sdk_->SetLogFilter(2063, "sdk.log");
  EXPECT_EQ(sdk_->LastLogSetting().kitFile, "./rtmp_log.log");
  sdk_->SetLogFilter(2063, "");
  EXPECT_EQ(sdk_->LastLogSetting().kitFile, "");

  const std::string version = sdk_->GetSDKVersion();
  EXPECT_EQ(version.rfind("1.0.0.21#", 0), 0u) << version;
  EXPECT_EQ(version.substr(version.size() - 8), " | sdk-9");
  calls_.GetSDKVersion = []() -> const char* { return nullptr; };
  EXPECT_EQ(std::string(sdk_->GetSDKVersion()).substr(std::string(sdk_->GetSDKVersion()).size() - 13),
            " | no version");
  // A second GetSdkInstance registers nothing.
  TakeCalls();
  EXPECT_EQ(CVideoSdkVantorImpl::GetSdkInstance(), sdk_);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>());
}

// The live kit's log file is really opened beside the log path, whichever
// separator the path uses, and in the working folder for a bare name.
TEST_F(InHouseTest, LiveKitLogLandsBesideTheLogPath) {
  qortest::TempDir dir;
  ASSERT_TRUE(sdk_->SetLogFilter(15, (dir / "sdk.log").c_str()));
  EXPECT_TRUE(std::filesystem::exists(dir / "rtmp_log.log"));
  std::string backslashed = dir / "sub";
  std::filesystem::create_directories(backslashed);
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  // A backslash-only path names the same folder with "/".
  ASSERT_TRUE(sdk_->SetLogFilter(15, (backslashed + "\\sdk.log").c_str()));
  EXPECT_EQ(sdk_->LastLogSetting().kitFile, dir / "sub/rtmp_log.log");
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/rtmp_log.log"));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path() + "/sub");
  std::filesystem::remove(dir / "sub/rtmp_log.log");
  ASSERT_TRUE(sdk_->SetLogFilter(15, "sdk.log"));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/rtmp_log.log"));
  // The kit lets go of the file before the folder goes.
  sdk_->SetLogFilter(0, "");
  vantor_live_kit::RtmpLiveKitLog::Close();
  std::filesystem::current_path(previous);
}

// Pictures reach the page's observer with the member's uid.
class Frames : public vantor::IVideoFrameObserver {
 public:
  bool onCaptureVideoFrame(VideoFrame&) override { return false; }
  bool onRenderVideoFrame(unsigned int uid, VideoFrame& f) override {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(std::to_string(uid) + " " + std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
                   std::to_string(f.strideY) + "," + std::to_string(f.strideU) + "," + std::to_string(f.strideV) +
                   " " + P(f.planeY) + " " + P(f.pixels) + " " + std::to_string(f.pixelBytes) + " r" +
                   std::to_string(f.rotation) + " t" + std::to_string(f.timestampMs));
    return true;
  }
  std::mutex lock;
  std::vector<std::string> seen;
};

TEST_F(InHouseTest, FramesReachTheObserverWithTheMembersUid) {
  Frames frames;
  uint8_t pixels[32] = {0};
  morva_media_kit::MorvaVideoFrame frame;
  frame.width = 4;
  frame.height = 2;
  frame.reserved[0] = 16;
  frame.data = pixels;
  frame.size = 32;
  frame.rotation = 90;
  frame.timestamp = 123;
  char user[64] = "4000000001";
  sdk_->onMorvaRtmpVideoFrame(frame, user);  // no observer: dropped
  ASSERT_EQ(sdk_->registerVideoFrameObserver(&frames), 0);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Frames 1"}));
  std::thread([&] { sdk_->onMorvaRtmpVideoFrame(frame, user); }).join();
  CVideoSdkVantorImpl::onMediaVideoStream("200", pixels, 16, 2, 2, 8);
  // A live-kit picture: userData is the uid, the observer's answer returns.
  vantor_live_kit::IVideoFrameObserver::VideoFrame live{};
  live.type = 1;
  live.width = 4;
  live.height = 2;
  live.reserved[0] = 16;
  live.buffer = pixels;
  live.bufferSize = 32;
  live.rotation = 180;
  live.renderTimeMs = 5000000000LL;
  vantor_live_kit::IVideoFrameObserver* kit = sdk_;
  EXPECT_FALSE(kit->onCaptureVideoFrame(live));
  EXPECT_TRUE(kit->onRenderVideoFrame(live, 77));
  const std::string at = P(pixels);
  EXPECT_EQ(frames.seen, std::vector<std::string>({"4000000001 4x2 16,0,0 0 " + at + " 32 r90 t123",
                                                   "200 2x2 0,0,0 0 " + at + " 16 r0 t0",
                                                   "77 4x2 16,0,0 0 " + at + " 32 r180 t5000000000"}));
  sdk_->registerVideoFrameObserver(nullptr);
  EXPECT_FALSE(kit->onRenderVideoFrame(live, 77));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>({"Frames 0"}));
}

TEST_F(InHouseTest, MemberVideoRoutesByRoleAndTheTeachersStreamSwitchesAddress) {
  adaptertest::LogCapture log;
  Frames frames;
  Joined("conf-1", 100);
  // Without an observer nothing is requested.
  EXPECT_EQ(sdk_->RequestMemberVideo("200"), 0);
  EXPECT_TRUE(log.Has("observer is null, not register video callback, return"));
  EXPECT_EQ(sdk_->SetUrl(1, 0, 0), -1);  // no teacher record
  sdk_->registerVideoFrameObserver(&frames);
  List({Member("500", 2, kOnline, {{"rtmp://127.0.0.1:1/live/a", 10}, {"rtmp://127.0.0.1:1/live/b", 0},
                                   {"rtmp://127.0.0.1:1/live/c", 30}}),
        Member("200", 3, kOnline), Member("300", 3, kOnline, {{"rtmp://127.0.0.1:1/live/s", 5}})});
  TakeCalls();
  // Audience: a member without an address waits; the teacher plays on the
  // first player with its CDN report.
  EXPECT_TRUE(log.Has("Not Real RequestMemberVideo(RTMP) , Because Not Found Rtmp PlayUrl"));
  EXPECT_EQ(sdk_->PlayerUser(0), "500");
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>());
  EXPECT_EQ(sdk_->RequestMemberVideo("500"), 1);
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Cdn rtmp://127.0.0.1:1/live/a"}));

  // The first player's states switch synchronised signalling; its sync
  // time goes on whole.
  char first[64] = "500";
  char other[64] = "200";
  sdk_->onMOrvaRtmpStatus(morva_media_kit::kMorvaPlayerPlaying, 0, "", first);
  sdk_->onMOrvaRtmpStatus(morva_media_kit::kMorvaPlayerPlaying, 0, "", other);
  sdk_->onMOrvaRtmpStatus(morva_media_kit::kMorvaPlayerBuffering, 0, "", first);
  sdk_->onMorvaRtmpSyncTime(5000000000ULL);
  const std::vector<std::string> states = TakeCalls();
  EXPECT_EQ(WithoutSyncOff(states), std::vector<std::string>({"Sync 1", "Time 5000000000"}));
  const auto on = std::find(states.begin(), states.end(), "Sync 1");
  EXPECT_NE(std::find(on, states.end(), "Sync 0"), states.end());
  EXPECT_TRUE(log.Has("Start sync time stamp."));

  // Index 0 failed: the copy keeps weights 0 and 30; a draw of 0 takes the
  // weight-0 address; the map keeps all three.
  CVideoSdkVantorImpl::SetRandomForTesting([] { return 0u; });
  sdk_->onMOrvaRtmpStatus(static_cast<morva_media_kit::MorvaPlayerState>(6), 0, "", first);
  CVideoSdkVantorImpl::SetRandomForTesting({});
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Cdn rtmp://127.0.0.1:1/live/b"}));
  EXPECT_TRUE(log.Has("New teacher CDN address 0"));
  vantor::_UserMediaMember record;
  ASSERT_EQ(sdk_->MediaUserMapFind("500", record), 0);
  EXPECT_EQ(record.urls.size(), 3u);
  // A member whose only address failed stays stopped.
  char student[64] = "300";
  sdk_->onMOrvaRtmpStatus(static_cast<morva_media_kit::MorvaPlayerState>(6), 0, "", student);
  EXPECT_TRUE(log.Has("Get student rtmp index error, index is 0 size is 0"));

  // SetUrl restarts the teacher's stream; another role id is refused.
  EXPECT_EQ(sdk_->SetUrl(7, 0, 2), 0);
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Cdn rtmp://127.0.0.1:1/live/c"}));

  // Broadcaster: real-time video is requested and cancelled instead.
  ASSERT_TRUE(sdk_->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr));
  TakeCalls();
  EXPECT_EQ(sdk_->RequestMemberVideo("200"), 1);
  EXPECT_EQ(sdk_->StopMemberVideo("200"), 1);
  EXPECT_EQ(WithoutSyncOff(TakeCalls()),
            std::vector<std::string>({"Request conf-1 200 0 1 320x240", "Cancel conf-1 200"}));
  vantor::_UserMediaMember odd;
  odd.memberId = "500";
  odd.roleId = 4;
  sdk_->MediaUserMapInsert("500", odd);
  EXPECT_EQ(sdk_->SetUrl(1, 0, 0), -2);
  EXPECT_TRUE(log.Has("Unknown role type"));
}

// Window mode: the page gives each member's window. As audience the
// teacher plays on the first player (stopped first, reported to telemetry)
// and a student on the second; as broadcaster the RTC video is asked for
// the window.
TEST_F(InHouseTest, WindowModeRemoteVideoFollowsTheRoleAndKeepsTheView) {
  adaptertest::LogCapture log;
  Joined("conf-1", 100);
  List({Member("500", 2, kOnline, {{"rtmp://127.0.0.1:1/live/t", 10}}),
        Member("200", 3, kOnline, {{"rtmp://127.0.0.1:1/live/s", 5}}), Member("300", 3, kOnline)});
  TakeCalls();
  void* view = reinterpret_cast<void*>(0x5678);
  auto canvas = [&](unsigned int uid, void* v) {
    vantor::VideoCanvas c;
    c.view = v;
    c.uid = uid;
    return c;
  };
  // A null view, or any view while frames go to an observer: nothing.
  EXPECT_EQ(sdk_->SetupRemoteVideo(canvas(500, nullptr)), 0);
  Frames frames;
  sdk_->registerVideoFrameObserver(&frames);
  EXPECT_EQ(sdk_->SetupRemoteVideo(canvas(500, view)), 0);
  sdk_->registerVideoFrameObserver(nullptr);
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Frames 1", "Frames 0"}));
  EXPECT_EQ(sdk_->PlayerUser(0), "");
  EXPECT_EQ(sdk_->SetupRemoteVideo(canvas(999, view)), 0);
  EXPECT_TRUE(log.Has("SetupRemoteVideo Error, Not Found Local Member"));

  EXPECT_EQ(sdk_->SetupRemoteVideo(canvas(500, view)), 0);
  EXPECT_EQ(sdk_->PlayerUser(0), "500");
  EXPECT_TRUE(log.Has("SetupRemoteVideo: the last address is stopped first"));
  EXPECT_TRUE(log.Has("Start player 0 member 500 rtmp://127.0.0.1:1/live/t"));
  EXPECT_EQ(sdk_->SetupRemoteVideo(canvas(200, view)), 0);
  EXPECT_EQ(sdk_->PlayerUser(1), "200");
  EXPECT_TRUE(log.Has("Start player 1 member 200 rtmp://127.0.0.1:1/live/s"));
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Cdn rtmp://127.0.0.1:1/live/t"}));
  // Without an address the view waits in the record.
  EXPECT_EQ(sdk_->SetupRemoteVideo(canvas(300, view)), 0);
  EXPECT_TRUE(log.Has("Not Real SetupRemoteVideo , Because Not Found Rtmp PlayUrl, Save Member View, Wait Rtmp Url"));
  vantor::_UserMediaMember record;
  ASSERT_EQ(sdk_->MediaUserMapFind("300", record), 0);
  EXPECT_EQ(record.view, view);

  ASSERT_TRUE(sdk_->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr));
  TakeCalls();
  EXPECT_EQ(sdk_->SetupRemoteVideo(canvas(300, view)), 1);
  EXPECT_EQ(WithoutSyncOff(TakeCalls()), std::vector<std::string>({"Request conf-1 300 22136 1 320x240"}));
}

// Lists and notifications from SDK threads while the page joins, leaves and
// switches roles: the map ends with exactly the members left.
TEST_F(InHouseTest, BurstsFromSdkThreadsKeepTheMapConsistent) {
  Joined("conf-1", 100);
  List({Member("500", 2, kOnline)});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string id = std::to_string(1000 + t * 1000 + i);
        Notify(5, -1, "x", {NotifyMember(id.c_str(), kOnline, 3, "s")});
        if (i % 2 == 0) Notify(3, 0, id.c_str());
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    sdk_->SetClientRole(i % 2 ? vantor::CLIENT_ROLE_AUDIENCE : vantor::CLIENT_ROLE_BROADCASTER, nullptr);
    sdk_->registerVideoFrameObserver(nullptr);
  }
  for (std::thread& thread : threads) thread.join();
  // Members with an odd index stayed, with the teacher.
  EXPECT_EQ(Keys().size(), 1u + 4 * 100);
  TheEvents().Take();
  TakeCalls();
}

}  // namespace

namespace {

// Each weight takes a draw up to and including itself; the draw is the
// generator's value modulo the total.
TEST(WeightedPick, TakesTheDrawByLessThanOrEqual) {
  struct Row {
    std::vector<int> weights;
    uint32_t next;
    int index;
  };
  const Row rows[] = {
      {{}, 5, 0},             {{0, 30}, 0, 0},      {{0, 30}, 1, 1},       {{10, 0, 30}, 10, 0},
      {{10, 0, 30}, 11, 2},   {{10, 30}, 39, 1},    {{10, 30}, 40, 0},     {{0, 0}, 7, 0},
      {{-5, 3}, 1, 0},        {{5}, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.weights) + " " + std::to_string(row.next));
    CVideoSdkVantorImpl::SetRandomForTesting([&row] { return row.next; });
    EXPECT_EQ(CVideoSdkVantorImpl::GetRandomIndexByWeight(row.weights), row.index);
  }
  CVideoSdkVantorImpl::SetRandomForTesting({});
  for (int i = 0; i < 20; ++i) {
    const int index = CVideoSdkVantorImpl::GetRandomIndexByWeight({10, 0, 30});
    EXPECT_TRUE(index == 0 || index == 1 || index == 2) << index;
  }
}

}  // namespace
