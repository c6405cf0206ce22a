// The kit's class callbacks as the SDK calls them, with the answers and
// notices the signalling server sends.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "KitFolders.h"
#include "QorUiKit.h"
#include "business/Business.h"
#include "IVantorSignalSdk.h"
#include "business/CBusiDataMgr.h"
#include "business_test_support.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/http/HttpDownLoadManager.h"
#include "native/tavla/TavlaMgr.h"
#include "../native/recording_pusher.h"
#include "../pulvar/pulvar_sink.h"
#ifdef QOR_SIGNAL_SERVER
#include "h5courseware.pb.h"
#include "kit_h5_room.h"
#endif
#include "qortest_temp_dir.h"
#include "util/MarkFile.h"
#include "runner_drain.h"

namespace {

namespace fs = std::filesystem;
using businesstest::Event;
using businesstest::InteractionReceiver;
using businesstest::LogCapture;
using businesstest::Receiver;
using client::CBusiDataMgr;

std::atomic<int> g_launcher_code{-1};
void OnLauncherEnter(std::int32_t code) { g_launcher_code = code; }

const ClassCallBackInterface& Slots() { return client::business::GetClassCallBacks(); }
CBusiDataMgr* busi() { return CBusiDataMgr::GetInstance(); }

// Telemetry records: tag, level or event name, code and the text the call gave.
struct Record {
  std::string tag, event;
  int code;
  std::string message;
};
std::vector<Record> Records(const qortest::PulvarSink& sink) {
  std::vector<Record> out;
  for (const Json::Value& a : sink.Events()) out.push_back({a[1].asString(), a[4].asString(), a[5].asInt(), a[8].asString()});
  return out;
}
bool HasRecord(const qortest::PulvarSink& sink, const std::string& tag, const std::string& event, int code,
               const std::string& message) {
  for (const Record& r : Records(sink)) {
    if (r.tag == tag && r.event == event && r.code == code && r.message == message) return true;
  }
  return false;
}

class BusinessCallBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client::business::SetFoldersForTesting(dir_.path() + "/", course_);
    fs::create_directories(course_);
    client::business::SetResponseInstance(&receiver_);
    qor_callbacks callbacks{};
    callbacks.onEnterClassRoom = &OnLauncherEnter;
    client::SetLauncherCallbacks(&callbacks);
    g_launcher_code = -1;
    busi()->SetRole(client::kRoleNone);
    busi()->SetClassId(0);
    busi()->SetUserClassId(0);
    busi()->SetMainClassId(0);
    busi()->SetClassStatus(0);
    busi()->SetUserFolderId(0);
    busi()->SetUserId("3000000005");
    // Earlier tests end leave steps (a whiteboard room left) that nobody
    // waited for: a wait here must end by this test's answer only.
    busi()->ClearLeaveStep();
  }
  void TearDown() override {
    busi()->StopHeartBeat();
    // A class entry starts the course downloader.
    vantor::HttpDownLoadManager::GetInstance()->stop();
    client::business::ReleaseResponseInstance(&receiver_);
    client::business::SetFoldersForTesting("", "");
  }

  qortest::PulvarSink sink_;
  qortest::TempDir dir_;
  std::string course_ = dir_.path() + "/course";
  Receiver receiver_;
};

constexpr char kEntered[] = R"({"status":0,)"
                            R"("classInfo":{"classId":5001,"mainClassId":5000,"status":2,"schoolId":"s1",)"
                            R"("classFolderId":11,"mainClassFolderId":12},)"
                            R"("userInfoExt":{"role":"teacher","userClassId":5001,)"
                            R"("userInfo":{"userId":3000000005,"userFolderId":99}},)"
                            R"("microphoneInfo":{"microphoneMember":[{"role":"teacher","userId":4294967297},)"
                            R"({"role":"assistant","userId":8},{"role":"student","userId":9}]}})";

TEST_F(BusinessCallBackTest, EnterAnswerFailedOrRefusedLeavesTheRecordAndTellsTheLauncher0) {
  busi()->SetClassId(77);
  Slots().onEnterClassRsp(3, nullptr, 500);
  std::vector<Event> events = receiver_.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("onEnterClassRsp", events[0].name);
  EXPECT_EQ("{\"status\" : 500}", events[0].json);
  EXPECT_EQ(500, events[0].code);
  EXPECT_EQ(-1, events[0].serial);
  EXPECT_TRUE(HasRecord(sink_, "zud_enterclass", "1", 6010001, "{\"code\":500}"));
  // The launcher waits for the entry's end, failed or not.
  EXPECT_EQ(0, g_launcher_code.load());

  // An answer that reports success on the wire but whose text does not parse.
  g_launcher_code = -1;
  Slots().onEnterClassRsp(5, "{not json", 200);
  EXPECT_EQ(0, g_launcher_code.load());
  EXPECT_EQ(77u, busi()->GetClassId());

  g_launcher_code = -1;
  receiver_.Clear();
  const std::string refused = R"({"status":3,"classInfo":{"classId":9}})";
  Slots().onEnterClassRsp(4, refused.c_str(), 200);
  events = receiver_.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(refused, events[0].json);
  EXPECT_EQ(200, events[0].code);
  EXPECT_TRUE(HasRecord(sink_, "zud_enterclass", "1", 6010000, "{\"serve_code\": 3 }"));
  EXPECT_TRUE(HasRecord(sink_, "zud_enterclass", "3", 6010001, "{ \"statu\" : 3 }"));
  EXPECT_EQ(77u, busi()->GetClassId());
  EXPECT_EQ(0, g_launcher_code.load());
  EXPECT_FALSE(fs::exists(dir_.path() + "/markfile.json"));
  // Every answer ends with the media record.
  const std::vector<Record> records = Records(sink_);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ("EVENT_CLASS_INIT_MEDIA_END", records.back().event);
  EXPECT_EQ(6010012, records.back().code);
}

TEST_F(BusinessCallBackTest, EnterAnswerFillsTheRecordCleansTheCourseFolderAndTellsTheLauncher) {
  recordtest::RecorderBench recorder;
  // The two class folders stay; a file, another folder and a link go, the
  // link's target with its content stays.
  qortest::TempDir outside;
  std::ofstream(outside.path() + "/keep.txt") << "x";
  fs::create_directories(course_ + "/11/a");
  fs::create_directories(course_ + "/12");
  fs::create_directories(course_ + "/13/b");
  std::ofstream(course_ + "/11/a/f.pdf") << "pdf";
  std::ofstream(course_ + "/loose.txt") << "x";
  fs::create_directory_symlink(outside.path(), course_ + "/link");
  std::ofstream(course_ + "/12.txt") << "x";

#ifdef QOR_SIGNAL_SERVER
  qortest::KitH5Room room;
  ASSERT_TRUE(room.Start());
#endif
  Slots().onEnterClassRsp(5, kEntered, 200);

  EXPECT_EQ(5001u, busi()->GetClassId());
  EXPECT_EQ(11u, busi()->GetClassFolderId());
  EXPECT_EQ(12u, busi()->GetMainClassFolderId());
  EXPECT_EQ(99u, busi()->GetUserFolderId());
  EXPECT_EQ(client::kClassBegun, busi()->GetClassStatus());
  EXPECT_EQ(client::kRoleTeacher, busi()->GetRole());
  EXPECT_EQ(1, busi()->GetTeacherUserId());  // low 32 bits
  EXPECT_EQ(8, busi()->GetAssistantUserId());

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(course_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"11", "12"}), left);
  EXPECT_TRUE(fs::exists(course_ + "/11/a/f.pdf"));
  EXPECT_TRUE(fs::exists(outside.path() + "/keep.txt"));

  MarkFile mark(dir_.path() + "/markfile.json");
  EXPECT_EQ("teacher", mark.GetRoler());
  EXPECT_EQ(5001, mark.GetClassId());
  EXPECT_EQ("3000000005", mark.GetSsoid());

  EXPECT_EQ((std::vector<std::string>{"Create", "InitParam", "StartRecord"}), recorder.Operations());
  EXPECT_EQ(200, g_launcher_code.load());
#ifdef QOR_SIGNAL_SERVER
  // The class's H5 courseware state is asked for, as user 3000000005 cut
  // to 32 bits.
  std::string body;
  ASSERT_TRUE(room.WaitCourseWare(2, &body));
  businesspb::H5OperateSyncReq sync;
  ASSERT_TRUE(qortest::KitH5Room::Decode(body, &sync));
  EXPECT_EQ(-1294967291, static_cast<int32_t>(sync.userid()));
  EXPECT_EQ(5001u, sync.classid());
#endif

  const std::vector<Event> events = receiver_.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(kEntered, events[0].json);
  EXPECT_EQ(200, events[0].code);
  EXPECT_EQ(-1, events[0].serial);
  EXPECT_TRUE(HasRecord(sink_, "zud_enterclass", "1", 6010000, "{\"serve_code\": 0 }"));
  // The answer's own last record; the recorder reports from its runner.
  std::vector<Record> answer = Records(sink_);
  answer.erase(std::remove_if(answer.begin(), answer.end(), [](const Record& r) { return r.tag == "zud_nimboPusher"; }),
               answer.end());
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ("EVENT_CLASS_INIT_MEDIA_END", answer.back().event);
  // The entry started the heartbeat.
  LogCapture beats("BusinessHeartBeat");
  busi()->StopHeartBeat();
  EXPECT_TRUE(beats.AnyHas("BusinessHeartBeat thread end."));
}

TEST_F(BusinessCallBackTest, EnterAnswerWithoutACourseFolderOrUserFolderDeletesNothing) {
  // The teacher's entry into a begun class starts the recording.
  recordtest::RecorderBench recorder;
  client::business::SetFoldersForTesting(dir_.path() + "/", "");
  std::ofstream(dir_.path() + "/stay.txt") << "x";
  std::string answer = kEntered;
  answer.replace(answer.find(",\"userFolderId\":99"), 18, "");
  LogCapture business("business");
  Slots().onEnterClassRsp(6, answer.c_str(), 200);
  EXPECT_TRUE(fs::exists(dir_.path() + "/stay.txt"));
  EXPECT_TRUE(business.MineHas("onEnterClassRsp : userFolderId is null "));
  EXPECT_TRUE(HasRecord(sink_, "zud_enterclass", "1", 0, "onEnterClassRsp : userFolderId is null"));
}

TEST_F(BusinessCallBackTest, PrepareAnswerFillsTheRecordWithoutTheEntrySideEffects) {
  recordtest::RecorderBench recorder;
  Slots().onPrepareClassRsp(7, kEntered, 200);
  EXPECT_EQ(5001u, busi()->GetClassId());
  EXPECT_EQ(11u, busi()->GetClassFolderId());
  EXPECT_EQ(-1, g_launcher_code.load());
  EXPECT_TRUE(recorder.Operations().empty());
  EXPECT_FALSE(fs::exists(dir_.path() + "/markfile.json"));
  Slots().onPrepareClassRsp(8, "", 404);
  // Threads of earlier tests may still report their own events.
  std::vector<Event> events;
  for (const Event& e : receiver_.Events()) {
    if (e.name == "onPrepareClassRsp") events.push_back(e);
  }
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("{\"status\" : 404}", events[1].json);
  // A failed preparation is no entry: the launcher hears nothing of it.
  EXPECT_EQ(-1, g_launcher_code.load());
}

class BusinessMemberNoticeTest : public BusinessCallBackTest {
 protected:
  void SetUp() override {
    BusinessCallBackTest::SetUp();
    app_ = new client::ClientAppRenderer;
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  }
  void TearDown() override {
    Drain();
    qor::cef::StopRenderer();
    app_ = nullptr;
    // The renderer application started the signalling SDK.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    QorV8TaskRunner::GetInstance()->StopRunner();
    BusinessCallBackTest::TearDown();
  }
  // The user-centre work the notices queued on the kit's worker, once run.
  static uint64_t Drain() {
    // Counted before the drain posts its own markers.
    static uint64_t seen = 0;
    const uint64_t queued = QorV8TaskRunner::GetInstance()->WorkerPostsForTesting() - seen;
    qortest::DrainRendererAndWorker();
    seen = QorV8TaskRunner::GetInstance()->WorkerPostsForTesting();
    return queued;
  }
  CefRefPtr<client::ClientAppRenderer> app_;
};

TEST_F(BusinessMemberNoticeTest, AnAssistantDropsOtherSubClassesATeacherDoesNot) {
  const std::string other = R"({"userClassId":8,"memberDetail":{"role":"student","userId":5}})";
  busi()->SetUserClassId(7);
  Drain();
  for (auto slot : {Slots().onEnterClassNtf, Slots().onEnterSubClassNtf, Slots().onLeaveSubClassNtf}) {
    busi()->SetRole(client::kRoleAssistant);
    slot(other.c_str(), 0);
    EXPECT_EQ(0u, Drain());
    EXPECT_TRUE(receiver_.Events().empty());
    busi()->SetRole(client::kRoleTeacher);
    slot(other.c_str(), 0);
    EXPECT_GT(Drain(), 0u);
    ASSERT_EQ(1u, receiver_.Events().size());
    receiver_.Clear();
  }
}

TEST_F(BusinessMemberNoticeTest, LeaveAndEndNoticesOfAnotherClassStayOffThePage) {
  busi()->SetRole(client::kRoleTeacher);
  busi()->SetClassId(5001);
  LogCapture business("business");
  Slots().onLeaveClassNtf(R"({"userIdExt":{"classId":6000}})", 0);
  EXPECT_TRUE(business.MineHas("onLeaveClassNtf: 不在同一个班级，不上报H5"));
  EXPECT_TRUE(receiver_.Events().empty());
  Slots().onLeaveClassNtf(R"({"userIdExt":{"classId":5001}})", 0);
  EXPECT_EQ(1u, receiver_.Events().size());
  receiver_.Clear();

  LogCapture beats("BusinessHeartBeat");
  busi()->StartHeartBeat();
  Slots().onEndClassNtf(R"({"userIdExt":{"classId":6000}})", 0);
  EXPECT_TRUE(beats.AnyHas("BusinessHeartBeat thread end."));  // stopped before it returned
  EXPECT_TRUE(receiver_.Events().empty());
  EXPECT_TRUE(HasRecord(sink_, "zud_endclass", "3", 0, ""));
  Slots().onEndClassNtf(R"({"userIdExt":{"classId":5001}})", 0);
  EXPECT_EQ(1u, receiver_.Events().size());
  // A class id that cannot be read counts as class 0.
  Slots().onDeleteClassNtf("not json", 0);
  EXPECT_EQ(1u, receiver_.Events().size());
}

TEST_F(BusinessCallBackTest, SerialsGroupsLeaveStepAndOddTexts) {
  Slots().onGroupInitInfoRsp(42, R"({"groupInfo":{"groupId":31}})", 200);
  Slots().onGroupIconMetaRsp(42, "{}", 200);
  Slots().onMatchUserGroupingRsp(43, R"({"groupMeta":{"groupId":32.5}})", 200);
  Slots().onConnectionError(171147, nullptr);
  Slots().onNamedEventRsp(44, nullptr, "{}", 1);
  Slots().onNamedEventNtf("onSetConfigNtf", "{\"a\":1}", 2);
  Slots().onBusinessHeartbeatRsp(45, "{}", 200);
  const std::vector<Event> events = receiver_.Events();
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ("onGroupInitInfoRsp", events[0].name);
  EXPECT_EQ(42, events[0].serial);
  EXPECT_EQ(31, busi()->GetGroupId());  // 32.5 is not an int
  EXPECT_EQ(-1, events[1].serial);
  EXPECT_EQ("onConnectionError", events[3].name);
  EXPECT_EQ("", events[3].json);
  EXPECT_EQ(171147, events[3].code);
  EXPECT_EQ("onSetConfigNtf", events[4].name);
  EXPECT_EQ(-1, events[4].serial);

  receiver_.Clear();
  auto waiter = std::async(std::launch::async, [] { return busi()->WaitLeaveStep(60000); });
  // The leave answer wakes the class tear-down's wait.
  while (waiter.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    Slots().onLeaveClassRsp(46, "{}", 200, 0);
  }
  EXPECT_TRUE(waiter.get());
  for (const Event& e : receiver_.Events()) ADD_FAILURE() << "told " << e.name << " " << e.json;
  EXPECT_TRUE(HasRecord(sink_, "zud_leaveclass", "3", 6010102, "200"));
  EXPECT_TRUE(HasRecord(sink_, "mediastatus", "EVENT_CLASS_EXIT_MEDIA", 6060530, ""));
}

TEST_F(BusinessCallBackTest, BeginAndEndAnswersMoveTheStatusAndTheTeachersRecording) {
  recordtest::RecorderBench recorder;
  busi()->SetRole(client::kRoleTeacher);
  busi()->SetClassId(5001);
  Slots().onBeginClassRsp(1, "{}", 500);
  EXPECT_EQ(client::kClassBegun, busi()->GetClassStatus());
  Slots().onEndClassRsp(2, "{}", 200);
  EXPECT_EQ(client::kClassEnded, busi()->GetClassStatus());
  EXPECT_EQ((std::vector<std::string>{"Create", "InitParam", "StartRecord", "StopRecord", "Destroy"}),
            recorder.Operations());
  recorder.Clear();
  busi()->SetRole(client::kRoleStudent);
  Slots().onBeginClassRsp(3, "{}", 200);
  Slots().onEndClassRsp(4, "{}", 200);
  EXPECT_TRUE(recorder.Operations().empty());
}

TEST_F(BusinessCallBackTest, InteractionNoticesAndAnswersGoToInteractionReceiversOnly) {
  InteractionReceiver interaction;
  client::business::SetInteractiveInstance(&interaction);
  const std::string onWheat = R"({"msg":{"uuid":"u-1","category":10,"userId":3000000005},"targetUserId":[42]})";
  Slots().onInteractiveNtf(onWheat.c_str(), 0);
  Slots().onInteractiveRsp(17, "{\"r\":1}", 200);
  Slots().onQueryInteractiveRsp(18, nullptr, 200);
  Slots().onInteractiveNtf("{bad", 0);
  client::business::ReleaseInteractiveInstance(&interaction);
  Slots().onInteractiveRsp(19, "{}", 200);

  EXPECT_TRUE(receiver_.Events().empty());
  const std::vector<Event> events = interaction.Events();
  ASSERT_EQ(4u, events.size());
  EXPECT_EQ("onInteractiveNtf", events[0].name);
  EXPECT_EQ(onWheat, events[0].json);
  EXPECT_EQ("onInteractiveRsp", events[1].name);
  EXPECT_EQ(17, events[1].serial);
  EXPECT_EQ("onQueryInteractiveRsp", events[2].name);
  EXPECT_EQ(18, events[2].serial);
  EXPECT_EQ("", events[2].json);
  EXPECT_TRUE(HasRecord(sink_, "zud_interactive", "EVENT_CLASS_ON_WHEAT", 6060531, onWheat));
  EXPECT_TRUE(HasRecord(sink_, "zud_interactive", "3", 3020011, onWheat));
  EXPECT_TRUE(HasRecord(sink_, "zud_interactive", "3", 3020012, "{\"r\":1}"));
  EXPECT_TRUE(HasRecord(sink_, "zud_Interactive", "1", 0, "Json error"));
}

TEST_F(BusinessCallBackTest, BroadcastReachesEveryReceiverInSetOrderAndNoneAfterRelease) {
  client::business::ReleaseResponseInstance(&receiver_);
  struct Ordered : IBusiness {
    std::vector<IBusiness*>* order = nullptr;
    void OnResponse(const char*, const char*, int, int) override { order->push_back(this); }
  };
  std::vector<IBusiness*> order;
  Ordered two[2];
  for (Ordered& r : two) {
    r.order = &order;
    client::business::SetResponseInstance(&r);
  }
  client::business::NotifyResponse("e1", "{}", 1, -1);
  client::business::NotifyResponse("e2", "{}", 1, -1);
  std::vector<IBusiness*> expected = {&two[0], &two[1]};
  std::sort(expected.begin(), expected.end());  // the set orders by address
  expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_EQ(expected, order);
  for (Ordered& r : two) client::business::ReleaseResponseInstance(&r);

  Receiver more[2];
  client::business::SetResponseInstance(&more[0]);
  client::business::SetResponseInstance(&more[1]);
  std::atomic<bool> stop{false};
  std::thread traffic([&] {
    while (!stop) Slots().onSendMsgNtf("{}", 0);
  });
  while (more[0].Events().size() < 50) std::this_thread::yield();
  client::business::ReleaseResponseInstance(&more[0]);
  const size_t frozen = more[0].Events().size();
  while (more[1].Events().size() < frozen + 50) std::this_thread::yield();
  stop = true;
  traffic.join();
  EXPECT_EQ(frozen, more[0].Events().size());
  client::business::ReleaseResponseInstance(&more[1]);
}

TEST_F(BusinessCallBackTest, UnfilledSlotsStayNull) {
  const auto* slots = reinterpret_cast<void* const*>(&Slots());
  static_assert(sizeof(ClassCallBackInterface) == 56 * sizeof(void*));
  for (int i = 0; i < 56; ++i) {
    const bool reserved = i == 2 || i == 3 || i == 10 || i == 21 || i == 23 || i == 24 || i == 27 || i == 28 ||
                          i == 54 || i == 55;
    EXPECT_EQ(reserved, slots[i] == nullptr) << "slot " << i;
  }
}

}  // namespace
