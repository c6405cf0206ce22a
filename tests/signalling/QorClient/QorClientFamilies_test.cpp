// The login, presence, message, group, file, tool and hardware-box flat
// functions: refusal without a core, pass-through to the service manager
// (against the signalling test server), to the file client and to the box
// link, and the behaviours of their own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "group/CreateGroupResp.pb.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/common/Base64.h"
#include "Utility/common/TraceLog.h"
#include "hardware/HardwareSignalManager.h"
#include "http/FileClient.h"
#include "pulvar/PulvarHelper.h"
#include "../../uikit/pulvar/pulvar_sink.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::SignalServer;
using vantor::TFILEClient;

constexpr auto kWait = 30s;  // only a failing test waits this long

// Guards the local log list in the file client test, which the transport lambda fills and the test
// body reads.
std::mutex g_lock;

// A plain function, because both places that take it want a C function pointer: the trace log's
// own callback, used while no core exists, and logLine in the callback table. Both feed the same
// store.
void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// Hands over the lines captured so far and starts afresh. Tests therefore also call it just to
// throw away earlier lines before the call they want to look at.
std::vector<std::string> TakeLines() { return qortest::TraceLines::Take(); }

using qortest::EndsWith;

// The part may stand anywhere in a line, so a match on "groupId=" says nothing about what follows
// it. Where the end matters, callers put the newline into the part or use EndsWith.
bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Worker threads of the file client held back by a test: their records wait
// in the client's map until the test runs or drops them.
class HeldWorkers {
 public:
  // Must be called before the transfer is queued. The starter stores the worker and returns true,
  // so the queueing call goes on as if a thread had started. It keeps a pointer to this object, so
  // Release or Drop has to remove it before the object goes away.
  void Hold() {
    TFILEClient::SetThreadStarterForTest([this](std::function<void()> worker) {
      std::lock_guard<std::mutex> guard(lock_);
      held_.push_back(std::move(worker));
      return true;
    });
  }
  // Runs every held worker on this thread and starts later ones normally.
  void Release() {
    // The starter is reset first, so that a transfer started by one of the workers below gets a
    // real thread instead of landing in the list again.
    TFILEClient::SetThreadStarterForTest(nullptr);
    std::vector<std::function<void()>> all;
    {
      // The list is swapped out under the lock and run without it, so a worker that takes long
      // never blocks the lock. With nothing held the loop does nothing, which lets TearDown call
      // this for tests that never held a worker.
      std::lock_guard<std::mutex> guard(lock_);
      all.swap(held_);
    }
    for (auto& worker : all) worker();
  }
  // Throws the held workers away without running them. The records they would have read stay in
  // the client's map, so a test that drops workers erases its records itself.
  void Drop() {
    TFILEClient::SetThreadStarterForTest(nullptr);
    std::lock_guard<std::mutex> guard(lock_);
    held_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::function<void()>> held_;  // guarded by lock_
};

// Fixture for state that is shared by the whole process: the core, the connection flags, the trace
// callback, the captured lines and the hardware manager. SetUp brings the flags and the trace to a
// known state, and TearDown undoes what a test left behind. A test starts without a core and
// creates one when it needs it.
class FlatFamiliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the normal wait, unInitialize in TearDown could hold up each test for the logout.
    // TearDown puts the normal value back once the core is gone.
    vantor::SetUnInitializeWaitForTest(0);
    // The store of captured lines outlives a test, so lines from the previous one are dropped
    // here.
    TakeLines();
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    // Needed for the tests without a core, where no callback table has been passed in yet and
    // refusals must still be captured.
    SetTraceLogCallback(&CaptureLine);
    vantor::g_bConnected = false;
    vantor::g_bLoggedOut = false;
    vantor::g_bBackground = false;
  }
  void TearDown() override {
    // Comes before unInitialize, so that the held workers run while the core and its file client
    // still exist.
    held_.Release();
    // Tests of the refusals never create a core, so there may be nothing to shut down.
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    vantor::g_bConnected = false;
    // The hardware functions work without a core, as setHardwareAnswerCallback shows, so their
    // manager is destroyed separately from unInitialize.
    vantor::HardwareSignalManager::DestroyInstance();
    // The server stops after the core has been shut down, so the client still has its peer while
    // it logs out.
    server_.Stop();
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }

  // A test that calls Hold need not release: TearDown does so in any case.
  HeldWorkers held_;
  // Where downloads write: never the folder the tests run from.
  qortest::TempDir dir_;

  // The ASSERT here leaves only this helper when it fails. The calling test goes on, so its own
  // checks must be the ones that stop it.
  void Initialize() {
    table_ = vantor::QorGeneralCallbacks{};
    table_.logLine = &CaptureLine;
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    OpenTraceLog();
  }

  // A core connected to the signalling test server.
  void InitializeConnected() {
    // The server has to run first, because its port is known only afterwards and is needed for
    // ConnectServer.
    ASSERT_TRUE(server_.Start());
    Initialize();
    core()->tcpClient().ConnectServer("127.0.0.1", server_.port());
    // Both ends are waited for, since they learn of the connection at different moments. The
    // server's count shows that it accepted exactly one client; IsConnected shows that the core
    // will now let requests through.
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 1; }, kWait));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return core()->tcpClient().IsConnected(); }, kWait));
  }

  // The record a queueing call stored, while its worker is held back.
  vantor::MediaInfo RecordFor(uint32_t id) {
    vantor::MediaThreadInfo info;
    // Needs held workers, otherwise a worker could finish with the record before it is looked up.
    // The record is returned by value, so it stays usable after the map entry is gone. If there is
    // none, the test fails and the caller gets a default-constructed record.
    EXPECT_EQ(0, core()->fileClient()->MediaThreadInfoMapFind(id, &info)) << "no record " << id;
    return info.media;
  }

  // The frame the server received with this client number.
  bool ServerGot(uint32_t serial, MsgLiteInner* out) {
    // Polls the frames received so far and picks one by number, so the order of arrival does not
    // matter. The output is written only on a match; after kWait without one the result is false.
    // Tests also use it as a barrier, to be sure that a request is out before they count frames.
    return SignalServer::WaitFor(
        [&] {
          for (const auto& m : server_.Received()) {
            if (m.protoclientno() == serial) {
              *out = m;
              return true;
            }
          }
          return false;
        },
        kWait);
  }

  // Looked up anew on each call, because the core comes into being with servicecoreInitialize and
  // is null before it.
  static vantor::ServiceCore* core() { return vantor::FlatLayerCore(); }

  // Not listening until a test calls Start. TearDown calls Stop in any case.
  SignalServer server_;
  vantor::QorGeneralCallbacks table_{};
};

// Callbacks for calls that need a non-null function but whose answer is of no interest.
void NoAnswer(int32_t, const char*) {}
void NoRest(uint32_t, int, const char*) {}

// Before initialisation every function of these families answers 171003
// with one ERR line, except the documented ones.
TEST_F(FlatFamiliesTest, EveryFunctionRefusesWithoutCore) {
  // One set of dummy arguments serves the whole table. The lambdas hold references to them, which
  // is fine because they run before this test body returns.
  uint32_t n = 0;
  char buf[64] = {};
  const char* members[] = {"m1"};
  const int16_t speech[160] = {};
  uint8_t amr[64] = {};
  int16_t pcm[160] = {};
  // One function with the result it must give without a core and the kind of trace output that
  // goes with it.
  struct Row {
    const char* name;
    std::function<int()> call;
    int result;
    // kErr171003 wants exactly one ERR line ending in ret=171003, kOneLine exactly one line of any
    // text, and kNoLine silence. kAnyInfo leaves the output unchecked.
    enum { kErr171003, kOneLine, kNoLine, kAnyInfo } lines;
  };
  const Row rows[] = {
      {"connectToQor",
       [&] {
         return connectToQor(&n, 1, "u", "r", "t", "a", 20, "i", 5, 0, 1, "ts", nullptr, nullptr, nullptr, "", "v", 0);
       },
       171003, Row::kErr171003},
      {"setPersonInfo", [&] { return setPersonInfo(&n, "n", 1, "b", "s", "r", "p"); }, 171003, Row::kErr171003},
      {"getPersonInfo", [&] { return getPersonInfo(&n, "u"); }, 171003, Row::kErr171003},
      {"getUserState", [&] { return getUserState(&n, members, 1); }, 171003, Row::kErr171003},
      {"setOnlineSubState", [&] { return setOnlineSubState(&n, 1); }, 171003, Row::kErr171003},
      {"getOnlineMultiDevice", [&] { return getOnlineMultiDevice(&n); }, 171003, Row::kErr171003},
      {"setTopContact", [&] { return setTopContact(&n, "c", true); }, 171003, Row::kErr171003},
      {"getTopContact", [&] { return getTopContact(&n); }, 171003, Row::kErr171003},
      {"queryMessageReceipt", [&] { return queryMessageReceipt(&n, "m", "1"); }, 171003, Row::kErr171003},
      {"publishPresence_RX", [&] { return publishPresence_RX(&n, 1, 2, "u"); }, 171003, Row::kErr171003},
      {"publishPresence", [&] { return publishPresence(&n, 1, 2, "u"); }, 171003, Row::kErr171003},
      {"qorSetMuteNotification", [&] { return qorSetMuteNotification(&n, "u", true); }, 171003, Row::kErr171003},
      {"qorSetPushDisplayDetail", [&] { return qorSetPushDisplayDetail(&n, 1); }, 171003, Row::kErr171003},
      {"qorsendMessage", [&] { return qorsendMessage(&n, 1, "r", "m", "u", false, "e"); }, 171003, Row::kErr171003},
      {"qorsendGroupMessage",
       [&] { return qorsendGroupMessage(&n, "g", 1, "c", buf, "n", "r", "u", false, "e"); }, 171003,
       Row::kErr171003},
      {"qorsendServiceMessage",
       [&] { return qorsendServiceMessage(&n, 1, 1, "c", "r", "d", "o", "e"); }, 171003, Row::kErr171003},
      {"qorsendEventMessage", [&] { return qorsendEventMessage(&n, 1, "u", "a", "o"); }, 171003, Row::kErr171003},
      {"sendMCMMessage", [&] { return sendMCMMessage(&n, 1, "o", "m", "u", "j", "p", "q"); }, 171003,
       Row::kErr171003},
      {"syncMessage", [&] { return syncMessage(&n, "1"); }, 171003, Row::kErr171003},
      {"setMcmOsUintAccount", [] { return setMcmOsUintAccount("o"); }, 171003, Row::kErr171003},
      {"confirmMessageVersion", [] { return confirmMessageVersion(5); }, 171003, Row::kErr171003},
      {"getRedpacketToken", [] { return getRedpacketToken(); }, 171003, Row::kErr171003},
      {"setConfirmMsgVersionFrequency", [] { return setConfirmMsgVersionFrequency(3); }, 171003, Row::kErr171003},
      {"uploadFile",
       [&] {
         return uploadFile(&n, "u", "id", "c", "p", "f", "r", "d", 1, 0, 1, "l", 0, false, "e", "n", "o");
       },
       171003, Row::kErr171003},
      {"uploadLogFile", [&] { return uploadLogFile(&n, "u", "f"); }, 171003, Row::kErr171003},
      {"downloadFile", [&] { return downloadFile(&n, "u", "t", "f", 0, 1); }, 171003, Row::kErr171003},
      {"downloadConfigFile", [&] { return downloadConfigFile(&n, "u", "t", "c", "f", 0, 1, 1); }, 171003,
       Row::kErr171003},
      {"reportDeviceInfo", [&] { return reportDeviceInfo(&n, "c", "p", "a", "m", "i", "ph", "t", 1, 2); }, 171003,
       Row::kErr171003},
      {"uploadVTMFile", [&] { return uploadVTMFile(&n, "c", "p", "f", "u"); }, 171003, Row::kErr171003},
      {"uploadVTMBuf",
       [&] { return uploadVTMBuf(&n, "c", "p", "f", reinterpret_cast<const unsigned char*>("x"), 1, "u"); },
       171003, Row::kErr171003},
      {"restCommonFunction", [&] { return restCommonFunction(&n, 1, false, "h", 1, "i", "t", "u", "c", &NoRest); },
       171003, Row::kErr171003},
      {"createGroup", [&] { return createGroup(&n, "g", 1, "p", "c", 1, "d", 1, 0, "gd", false); }, 171003,
       Row::kErr171003},
      {"dismissGroup", [&] { return dismissGroup(&n, "1"); }, 171003, Row::kErr171003},
      {"quitGroup", [&] { return quitGroup(&n, "1"); }, 171003, Row::kErr171003},
      {"joinGroup", [&] { return joinGroup(&n, "1", "d"); }, 171003, Row::kErr171003},
      {"replyRequestJoinGroup", [&] { return replyRequestJoinGroup(&n, "1", "m", 1, ""); }, 171003,
       Row::kErr171003},
      {"inviteJoinGroup", [&] { return inviteJoinGroup(&n, "1", "d", members, 1, 1); }, 171003, Row::kErr171003},
      {"replyInviteJoinGroup", [&] { return replyInviteJoinGroup(&n, "1", "i", 1); }, 171003, Row::kErr171003},
      {"queryOwnGroup", [&] { return queryOwnGroup(&n, "", 10, 0); }, 171003, Row::kErr171003},
      {"queryGroupDetail", [&] { return queryGroupDetail(&n, "1"); }, 171003, Row::kErr171003},
      {"queryGroupMemberDetail", [&] { return queryGroupMemberDetail(&n, "1"); }, 171003, Row::kErr171003},
      {"modifyGroup", [&] { return modifyGroup(&n, "1", "g", 1, "p", "c", 1, "d", 1, "gd"); }, 171003,
       Row::kErr171003},
      {"searchPubliGroups", [&] { return searchPubliGroups(&n, 1, "k", 1, 10); }, 171003, Row::kErr171003},
      {"queryGroupMember", [&] { return queryGroupMember(&n, "1", "", 10, 1); }, 171003, Row::kErr171003},
      {"deleteGroupMember", [&] { return deleteGroupMember(&n, "1", "m"); }, 171003, Row::kErr171003},
      {"queryGroupMemberCard", [&] { return queryGroupMemberCard(&n, "1", "m"); }, 171003, Row::kErr171003},
      {"modifyMemberCard", [&] { return modifyMemberCard(&n, "m", "d", "p", "ma", "r", "1"); }, 171003,
       Row::kErr171003},
      {"forbidMemberSpeak", [&] { return forbidMemberSpeak(&n, "1", "m", 1, 0, 1, 60); }, 171003, Row::kErr171003},
      {"setGroupMessageRule", [&] { return setGroupMessageRule(&n, "1", 1, 2); }, 171003, Row::kErr171003},
      {"setGroupMemberRole", [&] { return setGroupMemberRole(&n, "1", "m", 2); }, 171003, Row::kErr171003},
      {"setCompressLevel", [] { return setCompressLevel(5, 5); }, 171003, Row::kErr171003},
      {"compressFile2Gz", [] { return compressFile2Gz("a", "b"); }, 171003, Row::kErr171003},
      {"uncompressGz2File", [] { return uncompressGz2File("a", "b"); }, 171003, Row::kErr171003},
      {"uncompressBase64Tool", [&] { return uncompressBase64Tool(buf, sizeof buf, "eJw="); }, 171003,
       Row::kErr171003},
      {"encryptTool", [&] { return encryptTool(buf, sizeof buf, "x", "k"); }, 171003, Row::kErr171003},
      {"decryptTool", [&] { return decryptTool(buf, sizeof buf, "12345678", 8, "k"); }, 171003, Row::kErr171003},
      {"encryptBase64Tool", [&] { return encryptBase64Tool(buf, sizeof buf, "x", "k"); }, 171003, Row::kErr171003},
      {"decryptBase64Tool", [&] { return decryptBase64Tool(buf, sizeof buf, "AAAA", "k"); }, 171003,
       Row::kErr171003},
      // Exceptions.
      {"getSerialNunber", [] { return getSerialNunber(); }, -171003, Row::kOneLine},
      {"cancelUploadOrDownloadNOW", [] { return cancelUploadOrDownloadNOW(7); }, 0, Row::kOneLine},
      {"encodeWAVEFileToAMRFile", [] { return encodeWAVEFileToAMRFile("a.wav", "a.amr", 1, 16); }, 171005,
       Row::kOneLine},
      {"decodeAMRFileToWAVEFile", [] { return decodeAMRFileToWAVEFile("a.amr", "a.wav"); }, 171005, Row::kOneLine},
      {"encodeAmrNB", [&] { return encodeAmrNB(speech, 160, amr, 7); }, -1, Row::kOneLine},
      {"decodeAmrNB", [&] { return decodeAmrNB(amr, 1, pcm); }, -1, Row::kOneLine},
      {"getVersionAmrNB", [&] { return getVersionAmrNB(buf, 7); }, 0, Row::kOneLine},
      {"startAnalysisNetwork", [] { return startAnalysisNetwork("h", "a", "e", 1.0, nullptr); }, 171003, Row::kNoLine},
      {"setHardwareAnswerCallback", [] { return setHardwareAnswerCallback(&NoAnswer); }, 0, Row::kAnyInfo},
      {"setPulvarCDN", [] { setPulvarCDN(nullptr); return 0; }, 0, Row::kNoLine},
  };
  for (const Row& row : rows) {
    // Drops the lines of the row before, so the counts below belong to this call alone.
    TakeLines();
    EXPECT_EQ(row.result, row.call()) << row.name;
    const auto lines = TakeLines();
    switch (row.lines) {
      case Row::kErr171003:
        // An ASSERT rather than an EXPECT, because the next checks index lines[0] and must not run
        // on an empty list.
        ASSERT_EQ(1u, lines.size()) << row.name;
        EXPECT_NE(std::string::npos, lines[0].find(",ERR>")) << row.name << ": " << lines[0];
        EXPECT_TRUE(EndsWith(lines[0], "ret=171003")) << row.name << ": " << lines[0];
        break;
      // These functions have results of their own, for example -171003 from getSerialNunber, whose
      // positive results are serial numbers. Only the number of lines is fixed here.
      case Row::kOneLine:
        EXPECT_EQ(1u, lines.size()) << row.name;
        break;
      case Row::kNoLine:
        EXPECT_TRUE(lines.empty()) << row.name;
        break;
      case Row::kAnyInfo:
        break;
    }
  }
  // None of the calls above may have created a core on the way, and the refused connectToQor must
  // not have set the connection flag.
  EXPECT_EQ(nullptr, vantor::FlatLayerCore());
  EXPECT_FALSE(vantor::g_bConnected);
}

TEST_F(FlatFamiliesTest, ConnectSetsTheIntentOnlyWithACore) {
  // The three flags start as the opposite of what a login with a core leaves behind, so a change
  // made by the refused call would show.
  vantor::g_bConnected = false;
  vantor::g_bLoggedOut = true;
  vantor::g_bBackground = true;
  uint32_t n = 0;
  EXPECT_EQ(171003, connectToQor(&n, 1, "u", "r", "t", "a", 20, "i", 5, 0, 1, "", nullptr, nullptr, nullptr, "", "",
                                 0));
  EXPECT_FALSE(vantor::g_bConnected);
  EXPECT_TRUE(vantor::g_bLoggedOut);
  EXPECT_TRUE(vantor::g_bBackground);

  Initialize();
  // Set again after Initialize, so that the call below starts from known values and the change can
  // only come from it.
  vantor::g_bLoggedOut = true;
  vantor::g_bBackground = true;
  // A login without a full name is refused at once.
  n = 0;
  const int ret = connectToQor(&n, 1, "u", nullptr, "t", "a", 20, "i", 5, 0, 1, "", nullptr, nullptr, nullptr, "",
                               "", 0);
  // The exact code is left open. It must be neither 0, which means the request was queued, nor
  // 200, the reason the callbacks report for success.
  EXPECT_NE(0, ret);
  EXPECT_NE(200, ret);
  // The flags record that the application wants to be connected, not that it is, so even a refused
  // login sets them.
  EXPECT_TRUE(vantor::g_bConnected);
  EXPECT_FALSE(vantor::g_bLoggedOut);
  EXPECT_FALSE(vantor::g_bBackground);
  const auto lines = TakeLines();
  // The same number has to appear in the trace line, built here from the returned value because
  // that value is not fixed above.
  EXPECT_TRUE(AnyLineHas(lines, "[network] ret=" + std::to_string(ret) + ",clientno=")) << ret;
}

// Each request function of the message and group families: the server
// receives one frame with the function's client number that carries its
// text arguments, and the function returns the manager's result.
TEST_F(FlatFamiliesTest, MessageAndGroupRequestsReachTheServer) {
  InitializeConnected();
  // No login takes place in this test, so the user name that a login would have set is given
  // directly.
  core()->serviceManager()->setLoginUserName("alice");
  char msgId[64] = {};
  const char* members[] = {"mem-inv-1", "mem-inv-2"};
  // One request with the texts to look for in its frame. Where the list is empty, the row checks
  // the result, the serial, the arrival of the frame and the trace line.
  struct Row {
    const char* name;
    std::function<int(uint32_t*)> call;
    std::vector<std::string> carried;  // texts the frame must carry
  };
  const std::vector<Row> rows = {
      {"setPersonInfo", [](uint32_t* n) { return setPersonInfo(n, "nick-p1", 1, "bday-p1", "sig-p1", "reg-p1", "ph-p1"); },
       {"nick-p1", "bday-p1", "sig-p1", "reg-p1", "ph-p1"}},
      {"getPersonInfo", [](uint32_t* n) { return getPersonInfo(n, "user-p2"); }, {"user-p2"}},
      {"getUserState", [&](uint32_t* n) { return getUserState(n, members, 2); }, {"mem-inv-1", "mem-inv-2"}},
      {"setOnlineSubState", [](uint32_t* n) { return setOnlineSubState(n, 3); }, {}},
      {"publishPresence", [](uint32_t* n) { return publishPresence(n, 1, 2, "ud-pres"); }, {"ud-pres"}},
      {"publishPresence_RX", [](uint32_t* n) { return publishPresence_RX(n, 1, 2, "ud-prx"); }, {"ud-prx"}},
      {"qorSetMuteNotification", [](uint32_t* n) { return qorSetMuteNotification(n, "acc-mute", true); },
       {"acc-mute"}},
      {"qorSetPushDisplayDetail", [](uint32_t* n) { return qorSetPushDisplayDetail(n, 1); }, {}},
      {"qorsendMessage", [](uint32_t* n) { return qorsendMessage(n, 1, "rcv-m", "body-m", "ud-m", false, "opt-m"); },
       {"rcv-m", "body-m"}},
      {"qorsendGroupMessage",
       [&](uint32_t* n) { return qorsendGroupMessage(n, "4711", 1, "gbody", msgId, "gnick", "", "gud", false, ""); },
       {"gbody"}},
      {"sendMCMMessage", [](uint32_t* n) { return sendMCMMessage(n, 1, "osu-1", "mcm-body", "", "", "", ""); },
       {"osu-1"}},
      {"syncMessage", [](uint32_t* n) { return syncMessage(n, "12345"); }, {}},
      {"createGroup",
       [](uint32_t* n) { return createGroup(n, "grp-name", 1, "prov-x", "city-x", 1, "decl-x", 1, 0, "dom-x", false); },
       {"grp-name", "prov-x", "city-x", "decl-x"}},
      {"dismissGroup", [](uint32_t* n) { return dismissGroup(n, "1001"); }, {"1001"}},
      {"quitGroup", [](uint32_t* n) { return quitGroup(n, "1002"); }, {"1002"}},
      {"joinGroup", [](uint32_t* n) { return joinGroup(n, "1003", "hello-join"); }, {"1003", "hello-join"}},
      {"replyRequestJoinGroup", [](uint32_t* n) { return replyRequestJoinGroup(n, "1004", "77", 1, ""); }, {}},
      {"inviteJoinGroup", [&](uint32_t* n) { return inviteJoinGroup(n, "1005", "decl-inv", members, 2, 1); },
       {"mem-inv-1", "mem-inv-2"}},
      {"replyInviteJoinGroup", [](uint32_t* n) { return replyInviteJoinGroup(n, "1006", "inviter-x", 1); }, {}},
      {"queryOwnGroup", [](uint32_t* n) { return queryOwnGroup(n, "", 20, 0); }, {}},
      {"queryGroupDetail", [](uint32_t* n) { return queryGroupDetail(n, "1007"); }, {"1007"}},
      {"queryGroupMemberDetail", [](uint32_t* n) { return queryGroupMemberDetail(n, "1008"); }, {"1008"}},
      {"modifyGroup", [](uint32_t* n) { return modifyGroup(n, "1009", "grp-new", 0, nullptr, nullptr, 0, nullptr, 0, nullptr); },
       {"grp-new"}},
      {"searchPubliGroups", [](uint32_t* n) { return searchPubliGroups(n, 1, "kw-search", 1, 10); }, {"kw-search"}},
      {"queryGroupMember", [](uint32_t* n) { return queryGroupMember(n, "1010", nullptr, 10, 0); }, {}},
      {"deleteGroupMember", [](uint32_t* n) { return deleteGroupMember(n, "1011", "1001,1002"); }, {}},
      {"queryGroupMemberCard", [](uint32_t* n) { return queryGroupMemberCard(n, "1012", "78"); }, {}},
      {"modifyMemberCard",
       [](uint32_t* n) { return modifyMemberCard(n, "79", "disp-x", "ph-x", "mail-x", "rem-x", "1013"); },
       {"disp-x", "mail-x", "rem-x"}},
      {"forbidMemberSpeak", [](uint32_t* n) { return forbidMemberSpeak(n, "1014", nullptr, 1, 1, 0, 5000000000ull); }, {}},
      {"setGroupMessageRule", [](uint32_t* n) { return setGroupMessageRule(n, "1015", 1, 2); }, {}},
      {"setGroupMemberRole", [](uint32_t* n) { return setGroupMemberRole(n, "1016", "80", 7); }, {}},
      {"getOnlineMultiDevice", [](uint32_t* n) { return getOnlineMultiDevice(n); }, {}},
      {"setTopContact", [](uint32_t* n) { return setTopContact(n, "top-c", true); }, {"top-c"}},
      {"getTopContact", [](uint32_t* n) { return getTopContact(n); }, {}},
      {"queryMessageReceipt", [](uint32_t* n) { return queryMessageReceipt(n, "msg-rcpt", "1"); }, {"msg-rcpt"}},
      {"qorsendServiceMessage", [](uint32_t* n) { return qorsendServiceMessage(n, 1, 1, "c", "r", "d", "o", "e"); },
       {}},
      {"qorsendEventMessage", [](uint32_t* n) { return qorsendEventMessage(n, 1, "u", "a", "o"); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TakeLines();
    // Starts at 0, so a value other than 0 afterwards proves that the call gave the request a
    // number. That number is then the key for finding the frame.
    uint32_t serial = 0;
    ASSERT_EQ(0, row.call(&serial));
    ASSERT_NE(0u, serial);
    MsgLiteInner frame;
    ASSERT_TRUE(ServerGot(serial, &frame));
    // Protobuf writes text fields as their plain bytes, also inside nested messages, so a
    // substring search finds them without decoding the inner message. A number field is binary and
    // would not be found this way.
    const std::string bytes = frame.SerializeAsString();
    for (const auto& text : row.carried) EXPECT_NE(std::string::npos, bytes.find(text)) << text;
    EXPECT_TRUE(AnyLineHas(TakeLines(), "ret=0,clientno=" + std::to_string(serial)));
  }
  // The 64-bit duration shows in full.
  uint32_t serial = 0;
  // 5000000000 does not fit into 32 bits. Cut to 32 bits it would show as 705032704, so the line
  // proves that the value keeps its full width.
  ASSERT_EQ(0, forbidMemberSpeak(&serial, "1017", "81", 1, 0, 2, 5000000000ull));
  EXPECT_TRUE(AnyLineHas(TakeLines(), "forbidType=2, forbidDuration=5000000000"));
  // A null client-number pointer shows as 4294967295.
  quitGroup(nullptr, "1018");
  // 4294967295 is the largest uint32_t. It stands in the line only; with a null pointer there is
  // nowhere to write a serial.
  EXPECT_TRUE(AnyLineHas(TakeLines(), "clientno=4294967295,groupid=1018"));
  // The presence lines show a missing userdata as NULL.
  for (auto* presence : {&publishPresence, &publishPresence_RX}) {
    uint32_t n = 0;
    const int ret = presence(&n, 1, 2, nullptr);
    // The newline belongs to the searched text, so NULL must be the last thing in the line.
    EXPECT_TRUE(AnyLineHas(TakeLines(), "type=1,subtype=2,userdata=NULL\n"));
    // Out before the count below is taken.
    MsgLiteInner sent;
    // Whether a missing userdata is accepted is left open here, as the line is what counts. A
    // frame is expected only if the call returned 0.
    if (ret == 0) EXPECT_TRUE(ServerGot(n, &sent));
  }

  // Requests the service manager has none for: refused, nothing sent.
  MsgLiteInner forbid;
  ASSERT_TRUE(ServerGot(serial, &forbid));
  // Taken after the frames above have arrived. A late one would otherwise be counted as if one of
  // the refused calls had sent it.
  const size_t before = server_.Received().size();
  struct Refused {
    const char* name;
    std::function<int()> call;
  };
  const Refused refused[] = {
      {"confirmMessageVersion", [] { return confirmMessageVersion(9); }},
      {"getRedpacketToken", [] { return getRedpacketToken(); }},
  };
  for (const Refused& r : refused) {
    TakeLines();
    EXPECT_EQ(171005, r.call()) << r.name;
    const auto lines = TakeLines();
    // The line must carry the result and be of level ERR, just like a refusal for a missing core,
    // but with 171005 as its code.
    EXPECT_TRUE(AnyLineHas(lines, "ret=171005")) << r.name;
    EXPECT_TRUE(AnyLineHas(lines, ",ERR>")) << r.name;
  }
  // Requests leave in order: once a later one is out, a refused one that had
  // been queued would be out as well.
  uint32_t marker = 0;
  ASSERT_EQ(0, getTopContact(&marker));
  MsgLiteInner last;
  ASSERT_TRUE(ServerGot(marker, &last));
  // The single extra frame is the marker itself. If there were two more, one of the refused calls
  // would have sent something.
  EXPECT_EQ(before + 1, server_.Received().size());
}

// Answers of the two routed requests, as the application's callbacks get them.
std::mutex g_answerLock;
// At file scope because the callback table takes plain functions with no context argument, so they
// have no other place to leave their results.
std::vector<std::string> g_answers;  // guarded by g_answerLock
// Keeps the answer as one text such as "operate 12 200", so the test can sort and compare the
// answers as strings.
void OnOperate(uint32_t clientno, int reason) {
  std::lock_guard<std::mutex> guard(g_answerLock);
  g_answers.push_back("operate " + std::to_string(clientno) + " " + std::to_string(reason));
}
void OnCmdToRest(uint32_t clientno, int reason) {
  std::lock_guard<std::mutex> guard(g_answerLock);
  g_answers.push_back("rest " + std::to_string(clientno) + " " + std::to_string(reason));
}

std::vector<std::string> g_created;  // guarded by g_answerLock
void OnCreateGroup(uint32_t clientno, int reason, const char* groupId) {
  std::lock_guard<std::mutex> guard(g_answerLock);
  // The brackets make an empty id visible: "5 200 []" is an answer without a group. The id is
  // joined as a C string, so the callback relies on getting "" and not null in that case.
  g_created.push_back(std::to_string(clientno) + " " + std::to_string(reason) + " [" + groupId + "]");
}

// The new group's id reaches the application as text, and "" when the
// server's answer names none.
TEST_F(FlatFamiliesTest, CreatedGroupIdReachesTheApplicationAsText) {
  ASSERT_TRUE(server_.Start());
  CreateGroupRespInner with_id;
  // Larger than 32 bits can hold, so an id that was shortened on its way to the text would differ.
  with_id.set_groupid(12345678901234ull);
  // The answers are queued in this order: the first createGroup gets the one with an id, the
  // second the one whose id was never set.
  for (const std::string& data :
       {vantor::proto::EncodeDelimited(with_id), vantor::proto::EncodeDelimited(CreateGroupRespInner())}) {
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(1);
    wrapper.set_data(data);
    qorpeer::AnswerRule answer;
    // The answer is nested twice: the length-delimited group response becomes the data of a
    // MsgDataInner, which is length-delimited again as the payload of the frame.
    answer.payload = vantor::proto::EncodeDelimited(wrapper);
    // Queued before the client connects, so the answers are ready when the requests arrive. Each
    // request uses up one of them.
    server_.QueueRule(14, answer);
  }
  // Built by hand instead of through Initialize, because the table handed to servicecoreInitialize
  // must already hold onCreateGroup.
  table_ = vantor::QorGeneralCallbacks{};
  table_.logLine = &CaptureLine;
  table_.onCreateGroup = &OnCreateGroup;
  ASSERT_EQ(0, servicecoreInitialize(&table_));
  OpenTraceLog();
  core()->tcpClient().ConnectServer("127.0.0.1", server_.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core()->tcpClient().IsConnected(); }, kWait));
  {
    // The list is global and outlives a test, so it is emptied before the first request goes out.
    std::lock_guard<std::mutex> guard(g_answerLock);
    g_created.clear();
  }
  TakeLines();
  uint32_t first = 0, second = 0;
  ASSERT_EQ(0, createGroup(&first, "grp-a", 1, "", "", 1, "", 1, 0, "", false));
  // The second request waits for the first answer. With that, the order in g_created and the
  // pairing of requests with queued answers are both certain.
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(g_answerLock);
        return g_created.size() == 1;
      },
      kWait));
  ASSERT_EQ(0, createGroup(&second, "grp-b", 1, "", "", 1, "", 1, 0, "", false));
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(g_answerLock);
        return g_created.size() == 2;
      },
      kWait));
  {
    std::lock_guard<std::mutex> guard(g_answerLock);
    EXPECT_EQ((std::vector<std::string>{std::to_string(first) + " 200 [12345678901234]",
                                        std::to_string(second) + " 200 []"}),
              g_created);
  }
  const auto lines = TakeLines();
  EXPECT_TRUE(AnyLineHas(lines, "clientno=" + std::to_string(first) + ",reason=200,groupId=12345678901234"));
  // A plain search for "groupId=" would also match a line with an id behind it. Only a line that
  // ends right there shows that the id was empty.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find("onCreateGroup=") != std::string::npos &&
           EndsWith(l, "clientno=" + std::to_string(second) + ",reason=200,groupId=");
  }));
}

TEST_F(FlatFamiliesTest, OperateMessageAndCmdToRestReachTheServerAndAnswerBack) {
  ASSERT_TRUE(server_.Start());
  // As in the test above, the callbacks have to be in the table before the core is initialised, so
  // Initialize is not used.
  table_ = vantor::QorGeneralCallbacks{};
  table_.logLine = &CaptureLine;
  table_.onOperateMessage = &OnOperate;
  table_.onSendCmdToRest = &OnCmdToRest;
  ASSERT_EQ(0, servicecoreInitialize(&table_));
  OpenTraceLog();
  core()->tcpClient().ConnectServer("127.0.0.1", server_.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core()->tcpClient().IsConnected(); }, kWait));
  {
    std::lock_guard<std::mutex> guard(g_answerLock);
    g_answers.clear();
  }
  uint32_t operate = 0, rest = 0;
  ASSERT_EQ(0, operateMessage(&operate, "ver-77", "msg-op-1", 2));
  ASSERT_EQ(0, sendCmdToRest(&rest, 9, "cmd-data-1", "ud"));
  MsgLiteInner frame;
  ASSERT_TRUE(ServerGot(operate, &frame));
  // The frame types tell the two requests apart: 72 for operateMessage and 125 for sendCmdToRest
  // below.
  EXPECT_EQ(72u, frame.prototype());
  EXPECT_NE(std::string::npos, frame.protodata().find("msg-op-1"));
  ASSERT_TRUE(ServerGot(rest, &frame));
  EXPECT_EQ(125u, frame.prototype());
  EXPECT_NE(std::string::npos, frame.protodata().find("cmd-data-1"));
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(g_answerLock);
        return g_answers.size() == 2;
      },
      kWait));
  // Held until the test body ends, which is before TearDown shuts the core down, so a callback at
  // that point can still take the lock.
  std::lock_guard<std::mutex> guard(g_answerLock);
  // The two answers may come in either order. Sorting puts "operate" before "rest", so one fixed
  // list is enough for the comparison.
  std::sort(g_answers.begin(), g_answers.end());
  EXPECT_EQ((std::vector<std::string>{"operate " + std::to_string(operate) + " 200",
                                      "rest " + std::to_string(rest) + " 200"}),
            g_answers);
}

TEST_F(FlatFamiliesTest, FileFunctionsPassTheirValuesToTheFileClient) {
  Initialize();
  // From here on the workers wait, so each record can be read as the queueing call stored it, and
  // no transfer goes out during the checks.
  held_.Hold();
  std::vector<std::pair<uint32_t, std::string>> logs;
  // Replaces the real upload of log files. It notes the number and the file name and reports
  // success.
  core()->fileClient()->SetLogUploadTransport([&](uint32_t i, const std::string& file, const std::string&) {
    std::lock_guard<std::mutex> guard(g_lock);
    logs.emplace_back(i, file);
    return 0;
  });
  // The zero in the middle shows that the buffer is taken by its length of 5. Treated as C text it
  // would end after three bytes.
  const unsigned char vtm[] = {1, 2, 3, 0, 5};
  const std::string local = dir_ / "local.bin";
  struct Row {
    const char* name;
    std::function<int(uint32_t*)> call;
    std::function<void(const vantor::MediaInfo&)> check;
  };
  const std::vector<Row> rows = {
      {"downloadFile",
       [&](uint32_t* n) { return downloadFile(n, "http://h/f", "tok", local.c_str(), 5000000000ull, 2); },
       [&](const vantor::MediaInfo& m) {
         EXPECT_STREQ("http://h/f", m.fileUrl);
         EXPECT_STREQ("tok", m.uuid);
         EXPECT_EQ(local, m.fileName);
         // An offset beyond 32 bits, to show that resuming a large download keeps the exact
         // position.
         EXPECT_EQ(5000000000ull, m.offset);
         EXPECT_EQ(2, m.msgType);
       }},
      {"uploadVTMFile", [](uint32_t* n) { return uploadVTMFile(n, "co", "pw", "v.mp4", "http://cb"); },
       [](const vantor::MediaInfo& m) {
         EXPECT_STREQ("co", m.companyId);
         EXPECT_STREQ("pw", m.companyPwd);
         EXPECT_STREQ("v.mp4", m.fileName);
         EXPECT_EQ("http://cb", m.domain);
       }},
      {"uploadVTMBuf", [&](uint32_t* n) { return uploadVTMBuf(n, "co", "pw", "b.bin", vtm, sizeof vtm, "http://cb"); },
       [](const vantor::MediaInfo& m) {
         EXPECT_STREQ("co", m.companyId);
         EXPECT_STREQ("b.bin", m.fileName);
         // An ASSERT inside the lambda only leaves the lambda. That is enough to keep the next
         // line from using a null pointer.
         ASSERT_TRUE(m.buf != nullptr);
         EXPECT_EQ(std::string("\x01\x02\x03\x00\x05", 5), *m.buf);
         EXPECT_EQ(5, m.intParam1);
       }},
      {"reportDeviceInfo",
       [](uint32_t* n) { return reportDeviceInfo(n, "co", "pw", "agent", "mac", "imsi", "phone", "dtok", 12500, -45250); },
       [](const vantor::MediaInfo& m) {
         // The agent, device and token texts are not looked at here. The position is checked after
         // the loop, as it goes to two globals and not into the record.
         EXPECT_STREQ("co", m.companyId);
         EXPECT_STREQ("pw", m.companyPwd);
       }},
      {"restCommonFunction",
       [](uint32_t* n) { return restCommonFunction(n, 2, true, "127.0.0.1", 8443, "rid", "rtok", "/api", "{}", nullptr); },
       [](const vantor::MediaInfo& m) {
         // A REST call borrows the fields of a file transfer: the host is kept in fileName, the id
         // in companyId, the token in companyPwd, the path in fileUrl and the body in domain. The
         // numbers go to intParam2 (the 2), mcmType (true as 1) and msgType (port 8443). A change
         // to one of these fields therefore touches both uses.
         EXPECT_STREQ("127.0.0.1", m.fileName);
         EXPECT_STREQ("rid", m.companyId);
         EXPECT_STREQ("rtok", m.companyPwd);
         EXPECT_STREQ("/api", m.fileUrl);
         EXPECT_EQ("{}", m.domain);
         EXPECT_EQ(2, m.intParam2);
         EXPECT_EQ(1, m.mcmType);
         EXPECT_EQ(8443, m.msgType);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t n = 0;
    ASSERT_EQ(0, row.call(&n));
    ASSERT_NE(0u, n);
    row.check(RecordFor(n));
  }
  // The position is kept in degrees.
  EXPECT_FLOAT_EQ(12.5f, vantor::g_latitude.load());
  // The call takes thousandths of a degree: 12500 becomes 12.5 and -45250 becomes -45.25. The
  // negative value shows that the sign survives.
  EXPECT_FLOAT_EQ(-45.25f, vantor::g_longitude.load());

  uint32_t log_id = 0;
  ASSERT_EQ(0, uploadLogFile(&log_id, "http://h/log", "trace.gz"));
  {
    // There is no wait here although the workers are held: uploadLogFile is expected to have
    // called the transport by the time it returns.
    std::lock_guard<std::mutex> guard(g_lock);
    ASSERT_EQ(1u, logs.size());
    EXPECT_EQ(log_id, logs[0].first);
    EXPECT_EQ("trace.gz", logs[0].second);
  }
  EXPECT_EQ(171250, uploadLogFile(&log_id, "http://h/log", ""));
  // Required texts.
  uint32_t id = 0;
  // The refusal codes depend on the function as well as on the argument. downloadFile answers
  // 171030 for a null file name and 171250 for an empty address, while uploadVTMFile answers
  // 171250 for a null file name.
  EXPECT_EQ(171030, downloadFile(&id, "http://h/f", "tok", nullptr, 0, 1));
  EXPECT_EQ(171250, downloadFile(&id, "", "tok", "f", 0, 1));
  EXPECT_EQ(171250, uploadVTMFile(&id, "co", "pw", nullptr, ""));
  EXPECT_EQ(171250, restCommonFunction(&id, 1, false, "h", 1, "i", "", "/u", "{}", nullptr));

  // The value is stored as given, with no range check, so even a negative frequency is accepted
  // and kept.
  EXPECT_EQ(0, setConfirmMsgVersionFrequency(-7));
  EXPECT_EQ(-7, core()->m_ConfirmPushMegVerFrequency.load());
}

TEST_F(FlatFamiliesTest, SerialsAndCancellation) {
  Initialize();
  // Two calls must give two different positive numbers. Negative results are left for errors, such
  // as -171003 without a core.
  const int32_t a = getSerialNunber();
  const int32_t b = getSerialNunber();
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_NE(a, b);
  // No transfer was queued under this number, which is an error of its own once a core exists.
  // Without a core the same function answers 0.
  EXPECT_EQ(171256, cancelUploadOrDownloadNOW(987654));

  // A transfer cancelled before its worker read its record never runs.
  held_.Hold();
  uint32_t id = 0;
  ASSERT_EQ(0, downloadFile(&id, "http://h/f", "tok", "f.bin", 0, 1));
  ASSERT_TRUE(core()->fileClient()->HasTransfer(id));
  // The same id cannot be queued twice.
  uint32_t same = id;
  EXPECT_EQ(171255, downloadFile(&same, "http://h/f", "tok", "f.bin", 0, 1));
  EXPECT_EQ(0, cancelUploadOrDownloadNOW(id));
  // Starts at -1, so the 0 expected below must have been written by GetProcessStatus.
  int status = -1;
  EXPECT_EQ(0, core()->fileClient()->GetProcessStatus(id, &status));
  EXPECT_EQ(0, status);
  // Runs the held worker on this thread. It finds its transfer cancelled, and the record has to
  // leave the map without a download having taken place.
  held_.Release();
  EXPECT_TRUE(SignalServer::WaitFor([&] { return !core()->fileClient()->HasTransfer(id); }, kWait));
}

// Answers of the REST calls, as the HTTP side reports them through slot 84.
std::mutex g_restLock;
// The letter tells which callback ran and the number which call it was told about, so a mix-up of
// the two shows as a wrong pair.
std::vector<std::pair<char, uint32_t>> g_restAnswers;  // guarded by g_restLock
std::vector<int> g_restAReasons;  // guarded by g_restLock
// Also keeps the reason, because the test checks how the HTTP side's result is translated for the
// application.
void RestA(uint32_t id, int reason, const char*) {
  std::lock_guard<std::mutex> guard(g_restLock);
  g_restAnswers.emplace_back('A', id);
  g_restAReasons.push_back(reason);
}
void RestB(uint32_t id, int, const char*) {
  std::lock_guard<std::mutex> guard(g_restLock);
  g_restAnswers.emplace_back('B', id);
}

TEST_F(FlatFamiliesTest, RestAnswersGoToTheirOwnCallback) {
  Initialize();
  // Both calls are in flight before either answers.
  held_.Hold();
  {
    // Global like the other answer lists, so leftovers of an earlier run are removed first.
    std::lock_guard<std::mutex> guard(g_restLock);
    g_restAnswers.clear();
    g_restAReasons.clear();
  }
  uint32_t first = 0, second = 0;
  ASSERT_EQ(0, restCommonFunction(&first, 1, false, "127.0.0.1", 80, "id", "tok", "/a", "{}", &RestA));
  ASSERT_EQ(0, restCommonFunction(&second, 1, false, "127.0.0.1", 80, "id", "tok", "/b", "{}", &RestB));
  // The answers, as the REST calls report them.
  using Slot84 = void (*)(vantor::ServiceCore*, uint32_t, int, uint64_t, const char*, const char*);
  // The answers come in reverse order on purpose. If the last callback given were used for
  // everything, or the callbacks were taken in turn, the first call's answer would end up at
  // RestB.
  for (uint32_t id : {second, first}) {
    // The slot is handed out without its real type, so the cast has to match the slot's signature
    // exactly; a call through a wrong function type is undefined. The result 0 passed here must
    // reach the application as reason 200.
    reinterpret_cast<Slot84>(core()->callbackSlot(84))(core(), id, 0, 0, nullptr, "{\"ok\":1}");
    // Done by hand because the workers are dropped below and will not clear their records.
    core()->fileClient()->MediaThreadInfoMapErase(id);
  }
  // The real requests must not go out, since the answers have already been given above.
  held_.Drop();
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(g_restLock);
        // The callbacks may run on another thread, so the test waits for both before it compares.
        return g_restAnswers.size() == 2;
      },
      kWait));
  std::lock_guard<std::mutex> guard(g_restLock);
  for (const auto& answer : g_restAnswers) {
    EXPECT_EQ(answer.first == 'A' ? first : second, answer.second) << answer.first;
  }
  // One entry proves that RestA ran exactly once, and 200 that the success result 0 was
  // translated.
  EXPECT_EQ(std::vector<int>{200}, g_restAReasons);
  // A call made without a callback is answered through the last one given.
  EXPECT_EQ(&RestB, vantor::TakeRestCommonCallback(424242));
  // A refused call still leaves its callback as the last one given.
  uint32_t refused = 0;
  // Refused for its empty token, after the callback was noted. That is why the next line finds
  // RestA although the call was never queued.
  EXPECT_EQ(171250, restCommonFunction(&refused, 1, false, "127.0.0.1", 80, "id", "", "/c", "{}", &RestA));
  EXPECT_EQ(&RestA, vantor::TakeRestCommonCallback(refused));
}

TEST_F(FlatFamiliesTest, LogoutReleasesCallsStopsTransfersWipesCacheThenLogsOut) {
  InitializeConnected();
  std::vector<std::string> steps;
  held_.Hold();
  uint32_t id = 0;
  // A transfer that is still waiting, so that the logout has something to stop.
  ASSERT_EQ(0, downloadFile(&id, "http://h/f", "tok", "f.bin", 0, 1));
  // Called by the core at each step of the logout. Looking at the server's frames inside the step
  // proves the order on the wire and not just the order of the reports.
  core()->setLogoutStepObserverForTest([&](const char* step) {
    // When the transfers are told to stop, no logout has gone out yet.
    if (std::string(step) == "transfers stopped") {
      const auto received = server_.Received();
      EXPECT_FALSE(std::any_of(received.begin(), received.end(),
                               [](const MsgLiteInner& m) { return m.prototype() == 21; }));
    }
    steps.emplace_back(step);
  });
  uint32_t serial = 0;
  EXPECT_EQ(0, disConnectToQor(&serial));
  // The order matters: calls and transfers end and the cache is wiped before the logout is queued,
  // so nothing of the old session is still at work when the server learns of it.
  EXPECT_EQ((std::vector<std::string>{"calls released", "transfers stopped", "cache wiped", "logout queued"}), steps);
  int status = -1;
  EXPECT_EQ(0, core()->fileClient()->GetProcessStatus(id, &status));
  // The same state that cancelUploadOrDownloadNOW leaves behind, so a logout treats a waiting
  // transfer like a cancelled one.
  EXPECT_EQ(0, status);
  MsgLiteInner frame;
  ASSERT_TRUE(ServerGot(serial, &frame));
  // The type that the observer looked for above, which confirms that its check was made against
  // the right frame.
  EXPECT_EQ(21u, frame.prototype());
  // The observer refers to the local list of steps. It has to be gone before this body ends,
  // because TearDown still shuts the core down.
  core()->setLogoutStepObserverForTest(nullptr);
}

TEST_F(FlatFamiliesTest, UploadNamesTheFileByItsLastSegmentAndEncodesTheDomain) {
  Initialize();
  held_.Hold();
  // Set once for the whole test. It may appear in the records of type 3 only, which is checked for
  // each row.
  ASSERT_EQ(0, setMcmOsUintAccount("osu-42"));
  // A null name marks the row with the overlong file name, whose expected value is worked out in
  // the loop.
  struct Row {
    const char* fileName;
    const char* displayname;
    int mcmType;
    const char* name;  // expected upload name
  };
  // 300 characters without a separator: the last segment is the whole name, and the record keeps
  // the first 255 of them.
  const std::string long_name(300, 'n');
  const Row rows[] = {
      {"C:\\media\\clips/take\\v1.mp4", "", 1, "v1.mp4"},
      {"/var/tmp/a/b.jpg", nullptr, 2, "b.jpg"},
      {"plain.txt", "", 3, "plain.txt"},
      {"/x/y.txt", "shown.txt", 1, "shown.txt"},
      {long_name.c_str(), "", 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fileName);
    uint32_t id = 0;
    ASSERT_EQ(0, uploadFile(&id, "http://fs", "uuid-1", "co", "pw", row.fileName, "rcv", "dom-ä", 1, 7, row.mcmType,
                            "link-1", 90, true, "ext", row.displayname, "{}"));
    const vantor::MediaInfo r = RecordFor(id);
    if (row.name != nullptr) {
      EXPECT_STREQ(row.name, r.originalFileName);
    } else {
      EXPECT_EQ(std::string(255, 'n'), r.originalFileName);
    }
    // The path itself stays complete, also the one of 300 characters, because the worker needs it
    // to open the file. Only the name shown to the receiver is shortened.
    EXPECT_STREQ(row.fileName, r.fileName);
    // The account set above goes into uploads of type 3 and leaves the others empty.
    EXPECT_STREQ(row.mcmType == 3 ? "osu-42" : "", r.osUAcc);
    EXPECT_EQ(90, r.rotate);
    EXPECT_EQ(1, r.isAnonymity);
    EXPECT_EQ(7u, r.offset);
  }
  // The domain travels in Base64 from protocol 5002002 on, as it is before.
  const std::string domain = "dom-ä";
  // Base64 turns each started group of 3 bytes into 4 characters, and one more is needed for the
  // terminator. The domain has 6 bytes in UTF-8, as its last letter takes two: (6 + 2) / 3 = 2
  // groups, so 2 * 4 + 1 = 9.
  std::vector<char> b64(((domain.size() + 2) / 3) * 4 + 1);
  Base64Encode(b64.data(), reinterpret_cast<const unsigned char*>(domain.data()), static_cast<int>(domain.size()));
  // The limit itself, one above and one below. The lower version comes last, which shows that the
  // choice is made anew for each upload.
  for (int version : {5002002, 5002003, 5002001}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(0, setSdkVersion(version));
    uint32_t id = 0;
    ASSERT_EQ(0, uploadFile(&id, "http://fs", "uuid-1", "co", "pw", "f.txt", "rcv", domain.c_str(), 1, 0, 1, "link-1",
                            0, false, "", "", ""));
    EXPECT_EQ(version >= 5002002 ? std::string(b64.data()) : domain, RecordFor(id).domain);
  }
  uint32_t id = 0;
  // Without a file name there is nothing to take a last segment from, so the call is refused
  // before a record is made.
  EXPECT_EQ(171030, uploadFile(&id, "u", "id", "c", "p", nullptr, "r", "d", 1, 0, 1, "l", 0, false, "", "", ""));
}

TEST_F(FlatFamiliesTest, HardwareKeysComeFromTheManagerWithACoreAndCdnIsKept) {
  Initialize();
  int32_t key = 0;
  EXPECT_EQ(-1, hardwareAppCommand(&key, "{\"cmd\":1}"));  // link not paired
  // The key is set although the command failed. It comes from the same counter as the serial
  // numbers, so the next serial is one higher.
  const int32_t next = getSerialNunber();
  EXPECT_EQ(key + 1, next);
  // Records the calls made to the pulvar layer, so it has to exist before setPulvarCDN is called.
  qortest::PulvarSink sink;
  setPulvarCDN("cdn-7");
  setPulvarCDN(nullptr);
  const auto strings = sink.Args("BaseInfo::setString");
  // Two calls but one record: the null address was not passed on and so does not replace "cdn-7".
  ASSERT_EQ(1u, strings.size());
  EXPECT_EQ("cdn", strings[0][0].asString());
  EXPECT_EQ("cdn-7", strings[0][1].asString());
}

// Builds input for uncompressBase64Tool: the text is compressed by zlib and then written as
// Base64.
std::string Deflated(const std::string& text) {
  // The upper limit for the compressed size. compress replaces it by the real size, to which the
  // buffer is then cut.
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  out.resize(size);
  // Room for the Base64 text and its terminator: 13 compressed bytes make 5 groups, so 5 * 4 + 1 =
  // 21.
  std::vector<char> b64(((out.size() + 2) / 3) * 4 + 1);
  Base64Encode(b64.data(), reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
  return b64.data();
}

TEST_F(FlatFamiliesTest, ToolsForwardAndLogNoSecretsNorMoreThanInflated) {
  Initialize();
  // The first argument is the level for text, the second the one for files. They are judged one by
  // one: 0 is refused for text, yet the 5 for files takes effect.
  EXPECT_EQ(171030, setCompressLevel(0, 5));
  EXPECT_EQ(5, core()->fileCompressLevel());
  EXPECT_EQ(0, setCompressLevel(3, 4));
  EXPECT_EQ(3, core()->textCompressLevel());

  qortest::TempDir dir;
  const std::string plain = dir / "p.txt", gz = dir / "p.gz", back = dir / "back.txt";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before it is compressed.
  std::ofstream(plain) << "some log text\n";
  EXPECT_EQ(0, compressFile2Gz(plain.c_str(), gz.c_str()));
  EXPECT_EQ(0, uncompressGz2File(gz.c_str(), back.c_str()));
  std::ifstream in(back);
  EXPECT_EQ("some log text\n", std::string(std::istreambuf_iterator<char>(in), {}));

  // Exactly as large as the inflated text: no zero follows it, and the
  // line shows no more than it.
  const std::string b64 = Deflated("hello");
  // Two char arrays lie next to each other without a gap. A read past the 5 bytes of data, as with
  // a missing terminator, would run straight into SENTINEL and show up in the line.
  struct {
    char data[5];
    char after[9];
  } out = {{}, "SENTINEL"};
  TakeLines();
  EXPECT_EQ(0, uncompressBase64Tool(out.data, 5, b64.c_str()));
  // The length is given because the output has no terminator.
  EXPECT_EQ("hello", std::string(out.data, 5));
  const auto lines = TakeLines();
  EXPECT_TRUE(AnyLineHas(lines, "outData=hello,outSize=5"));
  EXPECT_FALSE(AnyLineHas(lines, "SENTINEL"));

  char cipher[64] = {}, clear[64] = {};
  EXPECT_EQ(171030, encryptTool(cipher, 13, "abcde", "k"));
  // For these 5 characters 14 bytes are the smallest output that is accepted, and 13 are refused.
  // The result 8 is the length of the cipher text, which decryptTool needs because such bytes may
  // contain zeros.
  EXPECT_EQ(8, encryptTool(cipher, 14, "abcde", "k"));
  EXPECT_EQ(0, decryptTool(clear, sizeof clear, cipher, 8, "k"));
  EXPECT_STREQ("abcde", clear);
}

// No password, token, key or clear text given to these functions reaches a
// trace line.
TEST_F(FlatFamiliesTest, NoSecretReachesATraceLine) {
  InitializeConnected();
  // No transfer goes out while the lines are collected. The workers run in TearDown, after the
  // check.
  held_.Hold();
  // Logins without a server list ask the access system: keep it on loopback.
  core()->parlix_core_set_accessServer("127.0.0.1", 1, 0);
  // Configuration downloads have a transport of their own, which is replaced here by one that does
  // nothing and reports success.
  core()->fileClient()->SetConfigDownloadTransport([](uint32_t, const std::string&, const std::string&) { return 0; });
  // A text that cannot occur in a line by chance, so each hit below is a leak. It is passed as
  // password, token, key and clear text.
  const std::string s = "SECRET-9c1e";
  const char* secret = s.c_str();
  TakeLines();
  uint32_t n = 0;
  char out[256] = {};
  char cipher[256] = {};
  connectToQor(&n, 1, "u", "Real Name", secret, "a", 20, "i", 5, 0, 1, "", nullptr, nullptr, nullptr, "", "", 0);
  // Reset before each call, so that the next one gets a number of its own and is not refused as a
  // duplicate.
  n = 0;
  connectToQor(&n, 1, "u", "Real Name", secret, "a", 20, "i", 5, 1, 1, "", nullptr, nullptr, nullptr, "", "", 0);
  n = 0;
  uploadFile(&n, "http://fs", "uuid", "co", secret, "f.txt", "r", "d", 1, 0, 1, "l", 0, false, "", "", "");
  n = 0;
  downloadFile(&n, "http://h/f", secret, (dir_ / "f").c_str(), 0, 1);
  n = 0;
  downloadConfigFile(&n, "http://h/c", secret, "co", "c.xml", 0, 1, 1);
  n = 0;
  reportDeviceInfo(&n, "co", secret, "agent", "mac", "imsi", "phone", secret, 1, 2);
  n = 0;
  uploadVTMFile(&n, "co", secret, "v.mp4", "");
  n = 0;
  uploadVTMBuf(&n, "co", secret, "b", reinterpret_cast<const unsigned char*>("x"), 1, "");
  n = 0;
  restCommonFunction(&n, 1, false, "127.0.0.1", 80, "id", secret, "/u", "{}", nullptr);
  encryptTool(cipher, sizeof cipher, secret, secret);
  // Works on the first 16 bytes of the cipher text. Its result does not matter, since the clear
  // text that must not leak is checked through the Base64 pair below.
  decryptTool(out, sizeof out, cipher, 16, secret);
  encryptBase64Tool(cipher, sizeof cipher, secret, secret);
  decryptBase64Tool(out, sizeof out, cipher, secret);
  ASSERT_STREQ(secret, out);  // the round trip worked, so the clear text was there to leak
  // Other threads may still be writing lines for the calls above, and there is no event that marks
  // the last one, so they get a moment to finish.
  std::this_thread::sleep_for(200ms);
  const auto lines = TakeLines();
  // Without any lines the loop below would pass without having checked anything.
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_EQ(std::string::npos, line.find("SECRET-9c1e")) << line;
}

}  // namespace
