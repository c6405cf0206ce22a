// The trampolines of core callback slots 0 to 84 and 183: their trace lines
// and levels, what reaches the handlers, the connection state and the file
// bookkeeping.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <zlib.h>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "http/FileClient.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace {

using qortest::PointerText;

using vantor::g_cbInterface;
using vantor::ServiceCore;

std::mutex g_lock;
std::vector<std::string> g_calls;  // guarded by g_lock

void Note(const std::string& call) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back(call);
}

std::vector<std::string> TakeCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> calls;
  calls.swap(g_calls);
  return calls;
}

std::string Text(const char* text) { return text == nullptr ? "(null)" : "'" + std::string(text) + "'"; }

// Recording handlers, one per signature.
void OnPair(uint32_t c, int r) { Note("pair " + std::to_string(c) + "," + std::to_string(r)); }
void OnJson(uint32_t c, int r, const char* j) { Note("json " + std::to_string(c) + "," + std::to_string(r) + "," + Text(j)); }
void OnVersioned(uint32_t c, int r, uint64_t v) { Note("u64 " + std::to_string(c) + "," + std::to_string(r) + "," + std::to_string(v)); }
void OnPushVersion(uint64_t v, const char* j) { Note("push " + std::to_string(v) + "," + Text(j)); }
void OnPush(const char* j) { Note("push " + Text(j)); }
void OnVar(int v, const char* j) { Note("var " + std::to_string(v) + "," + Text(j)); }
void OnGetMsgVersion(uint64_t* v) { Note(v == nullptr ? "version null" : "version " + std::to_string(*v)); }
void OnUpload(uint32_t f, int r, uint64_t o, const char* url, const char* ext, const char* status) {
  Note("upload " + std::to_string(f) + "," + std::to_string(r) + "," + std::to_string(o) + "," + Text(url) + "," +
       Text(ext) + "," + Text(status));
}
void OnDownload(uint32_t f, int r, uint64_t o) {
  Note("download " + std::to_string(f) + "," + std::to_string(r) + "," + std::to_string(o));
}
void OnVtm(uint32_t f, int r, const char* url) { Note("vtm " + std::to_string(f) + "," + std::to_string(r) + "," + Text(url)); }
void OnConnect(uint32_t c, int r, const char* t, int a) {
  Note("connect " + std::to_string(c) + "," + std::to_string(r) + "," + Text(t) + "," + std::to_string(a));
}
void OnRest(uint32_t f, int r, const char* t) { Note("rest " + std::to_string(f) + "," + std::to_string(r) + "," + Text(t)); }
void OnRaw(int p, int m, const char* t) { Note("raw " + std::to_string(p) + "," + std::to_string(m) + "," + Text(t)); }

using Line = qortest::TraceLine;
std::vector<Line> TakeLines() { return qortest::TakeOwnTraceLines(); }

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

class CoreTrampolinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::BuildCoreCallbackTable(&table_);
    saved_ = g_cbInterface;
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
    qortest::TraceLines::Take();
    TakeCalls();
  }
  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::TFILEClient::SetDrainPollsForTest(vantor::TFILEClient::kDrainPolls);
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    g_cbInterface = saved_;
    vantor::g_bConnected = false;
    vantor::g_bLoggedOut = false;
    vantor::g_bBackground = false;
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
  }

  // Raises slot n as the core does, with the core given.
  template <typename... Args>
  void Raise(int n, ServiceCore* core, Args... args) {
    vantor::CoreSlotAs<void (*)(ServiceCore*, Args...)>(table_.slot[n])(core, args...);
  }

  // A core whose trace lines reach the capture.
  ServiceCore* StartCore() {
    vantor::SetUnInitializeWaitForTest(0);
    static vantor::QorGeneralCallbacks empty{};
    EXPECT_EQ(0, servicecoreInitialize(&empty));
    SetTraceLogCallback(&CaptureLine);
    OpenTraceLog();
    g_cbInterface = vantor::QorGeneralCallbacks{};
    return vantor::FlatLayerCore();
  }

  vantor::CoreCallbackTable table_;
  vantor::QorGeneralCallbacks saved_;
};

TEST_F(CoreTrampolinesTest, EachTrampolineWritesItsLineAtItsLevelAndCallsItsHandler) {
  g_cbInterface = vantor::QorGeneralCallbacks{};
  g_cbInterface.onSetPersonInfo = &OnVersioned;
  g_cbInterface.onGetPersonInfo = &OnJson;
  g_cbInterface.onDismissGroup = &OnPair;
  g_cbInterface.onReceiveMessage = &OnPushVersion;
  g_cbInterface.onReceiveFriendsPublishPresence = &OnPush;
  g_cbInterface.onReceiveMultimediaMeetingMessage = &OnVar;
  g_cbInterface.onGetMsgVersion = &OnGetMsgVersion;
  g_cbInterface.onUploadFile = &OnUpload;
  g_cbInterface.onDownloadConfigFile = &OnDownload;
  g_cbInterface.onUploadVTMFileOrBuf = &OnVtm;
  g_cbInterface.onSyncMessage = &OnJson;
  g_cbInterface.onForbidMemberSpeakGroup = &OnJson;
  g_cbInterface.onReportDevice = &OnPair;
  g_cbInterface.onSendMessage = &OnJson;
  uint64_t version = 41;
  const std::string json = "{\"groupId\":\"g1\"}";
  vantor::MediaThreadInfo upload;
  upload.media.offsetJson = "{\"offset\":\"12\"}";
  upload.media.statusMsg = "done";

  const struct {
    const char* name;
    std::function<void()> raise;
    const char* level;
    std::string line;
    std::vector<std::string> calls;
  } kRows[] = {
      {"reason 200", [&] { Raise(4, nullptr, 7u, 200, uint64_t{9}); }, "INFO",
       "onSetPersonInfo=" + PointerText(&OnVersioned) + ",clientno=7,reason=200,version=9", {"u64 7,200,9"}},
      {"reason 0 unchanged", [&] { Raise(25, nullptr, 7u, 0); }, "INFO",
       "onDismissGroup=" + PointerText(&OnPair) + ",clientno=7,reason=0", {"pair 7,0"}},
      {"reason 171137", [&] { Raise(5, nullptr, 8u, 171137, json.c_str()); }, "ERR",
       "onGetPersonInfo=" + PointerText(&OnJson) + ",clientno=8,reason=171137,jsonString=" + json, {"json 8,171137,'" + json + "'"}},
      {"null json", [&] { Raise(5, nullptr, 8u, 200, static_cast<const char*>(nullptr)); }, "INFO",
       "onGetPersonInfo=" + PointerText(&OnJson) + ",clientno=8,reason=200,jsonString=", {"json 8,200,''"}},
      {"push", [&] { Raise(66, nullptr, uint64_t{99}, json.c_str()); }, "INFO",
       "onReceiveMessage=" + PointerText(&OnPushVersion) + ",ver=99,jsonString=" + json, {"push 99,'" + json + "'"}},
      {"push null", [&] { Raise(70, nullptr, static_cast<const char*>(nullptr)); }, "INFO",
       "onReceiveFriendsPublishPresence=" + PointerText(&OnPush) + ",jsonString=", {"push ''"}},
      {"meeting null json", [&] { Raise(45, nullptr, 201, static_cast<const char*>(nullptr)); }, "INFO",
       "onReceiveMultimediaMeetingMessage=" + PointerText(&OnVar) + ",var=201,jsonString=NULL", {"var 201,''"}},
      {"null handler", [&] { Raise(12, nullptr, 3u, 200, json.c_str()); }, "INFO",
       "onQueryMessageReceipt=0x(nil),clientno=3,reason=200,jsonString=" + json, {}},
      {"msg version", [&] { Raise(72, nullptr, &version); }, "INFO",
       "onGetMsgVersion=" + PointerText(&OnGetMsgVersion) + ",version=41", {"version 41"}},
      {"msg version null", [&] { Raise(72, nullptr, static_cast<uint64_t*>(nullptr)); }, "INFO",
       "onGetMsgVersion=" + PointerText(&OnGetMsgVersion) + ",version=18446744073709551615", {"version null"}},
      {"upload 0 as 200",
       [&] { Raise(73, nullptr, 5u, 0, uint64_t{12}, static_cast<const void*>(&upload), static_cast<const char*>(nullptr)); },
       "INFO", "onUploadFile=" + PointerText(&OnUpload) + ",fileIdOut=5,reason=0,offset=12,fileUrl=NULL, statusMsg=done",
       {"upload 5,200,12,'','{\"offset\":\"12\"}','done'"}},
      {"upload without record",
       [&] { Raise(73, nullptr, 5u, 7, uint64_t{0}, static_cast<const void*>(nullptr), "u"); },
       "ERR", "onUploadFile=" + PointerText(&OnUpload) + ",fileIdOut=5,reason=7,offset=0,fileUrl=u, statusMsg=",
       {"upload 5,7,0,'u','',''"}},
      {"config download 0 as 200", [&] { Raise(76, nullptr, 6u, 0, uint64_t{3}, static_cast<const void*>(nullptr)); },
       "INFO", "onDownloadConfigFile=" + PointerText(&OnDownload) + ",fileIdOut=6,reason=0,offset=3,pInfo=(nil)",
       {"download 6,200,3"}},
      {"vtm", [&] { Raise(83, nullptr, 9u, 0, static_cast<const void*>(nullptr), static_cast<const char*>(nullptr)); },
       "INFO", "onUploadVTMFileOrBuf=" + PointerText(&OnVtm) + ",fileIdOut=9,reason=0,pInfo=(nil),downurl=NULL",
       {"vtm 9,200,(null)"}},
      {"sync count logged only", [&] { Raise(17, nullptr, 2u, 200, json.c_str(), 3); }, "INFO",
       "onSyncMessage=" + PointerText(&OnJson) + ",clientno=2,reason=200,jsonString=" + json + ",msgCount=3",
       {"json 2,200,'" + json + "'"}},
      {"forbid message", [&] { Raise(41, nullptr, 4u, 200, static_cast<const char*>(nullptr)); }, "INFO",
       "onForbidMemberSpeakGroup=" + PointerText(&OnJson) + ",clientno=4,reason=200, retMessage=", {"json 4,200,''"}},
      {"send message", [&] { Raise(18, nullptr, 11u, 200, json.c_str()); }, "INFO",
       "onSendMessage=" + PointerText(&OnJson) + ",clientno=11,reason=200,jsonString=" + json, {"json 11,200,'" + json + "'"}},
      {"public groups", [&] { Raise(35, nullptr, 1u, 0, "{}"); }, "INFO", "clientno=1,reason=0,jsonString={}", {}},
      {"will close", [&] { Raise(3, nullptr); }, "INFO", "onWillCloseTcp=0x(nil)", {}},
  };
  for (const auto& row : kRows) {
    row.raise();
    const auto lines = TakeLines();
    ASSERT_EQ(1u, lines.size()) << row.name;
    EXPECT_EQ(row.level, lines[0].level) << row.name;
    EXPECT_EQ(row.line, lines[0].message) << row.name;
    EXPECT_EQ(row.calls, TakeCalls()) << row.name;
  }

  // The device report writes a line before and after its call.
  Raise(14, nullptr, 21u, 0);
  const auto report = TakeLines();
  ASSERT_EQ(2u, report.size());
  EXPECT_EQ("onReportDevice=" + PointerText(&OnPair) + ",start ret=0,msgId=21", report[0].message);
  EXPECT_EQ("end ret=0,msgId=21", report[1].message);
  EXPECT_EQ(std::vector<std::string>{"pair 21,200"}, TakeCalls());

  // Slots 0, 63, 79 and 80 do nothing.
  Raise(0, nullptr, 1, 2);
  Raise(63, nullptr);
  Raise(79, nullptr, "h", 1);
  Raise(80, nullptr, "h", 1);
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(CoreTrampolinesTest, RestResultsGoToTheRequestsOwnCallbackWithZeroAs200) {
  ServiceCore* core = StartCore();
  // The request's own worker is held back: only the raised slot reports.
  vantor::TFILEClient::SetThreadStarterForTest([](std::function<void()>) { return true; });
  uint32_t fileId = 0;
  restCommonFunction(&fileId, 0, false, "127.0.0.1", 1, "id", "token", "/p", "{}", &OnRest);
  vantor::TFILEClient::SetThreadStarterForTest(nullptr);
  // The held transfer never leaves the map: closing must not wait for it.
  vantor::TFILEClient::SetDrainPollsForTest(0);
  TakeLines();
  TakeCalls();
  Raise(84, core, fileId, 0, uint64_t{0}, static_cast<const char*>(nullptr), static_cast<const char*>(nullptr));
  auto lines = TakeLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("onRestCommonFunction=" + PointerText(&OnRest) + ",fileIdOut=" + std::to_string(fileId) +
                ",reason=0,offset=0,fileUrl=NULL",
            lines[0].message);
  EXPECT_EQ(std::vector<std::string>{"rest " + std::to_string(fileId) + ",200,''"}, TakeCalls());
}

TEST_F(CoreTrampolinesTest, ConnectionStateTellsTheApplicationWhyItStopsReconnecting) {
  ServiceCore* core = StartCore();
  g_cbInterface.onConnect = &OnConnect;
  const struct {
    bool connected, loggedOut, background;
    int reason;
    const char* text;
    std::string call;
    bool pauses;
  } kRows[] = {
      {false, false, false, 200, "{}", "connect 0,171004,'{}',0", true},
      {false, true, true, 200, nullptr, "connect 0,171006,'',0", true},
      {false, false, true, 200, "t", "connect 0,171007,'t',0", true},
      {true, false, false, 200, "t", "connect 0,200,'t',-1", false},
  };
  for (const auto& row : kRows) {
    vantor::g_bConnected = row.connected;
    vantor::g_bLoggedOut = row.loggedOut;
    vantor::g_bBackground = row.background;
    Raise(1, core, 0u, row.reason, 0, row.text);
    EXPECT_EQ(std::vector<std::string>{row.call}, TakeCalls());
    bool paused = false;
    bool notRelogin = false;
    for (const Line& line : TakeLines()) {
      paused = paused || line.message.find("pause network") != std::string::npos;
      notRelogin = notRelogin || line.message.find("not auto relogin") != std::string::npos;
    }
    EXPECT_EQ(row.pauses, paused) << row.call;
    EXPECT_EQ(row.pauses, notRelogin) << row.call;
  }

  // The authentication handling stops the report: nothing is called.
  vantor::g_bConnected = true;
  Raise(1, core, 0u, 100018, 0, "{}");
  EXPECT_TRUE(TakeCalls().empty());
  // All connectors tried: an extra error line, then the report.
  vantor::g_NetworkType = 0;
  Raise(1, core, 0u, 171151, 0, "{}");
  bool extra = false;
  for (const Line& line : TakeLines()) {
    if (line.message ==
        "[network] Network error : The maximum number of retries for all connectors has been reached.") {
      extra = line.level == "ERR";
    }
  }
  EXPECT_TRUE(extra);
  const auto calls = TakeCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0u, calls[0].rfind("connect 0,171151,'{}',", 0)) << calls[0];
}

TEST_F(CoreTrampolinesTest, DownloadHandsOnTheCoresCodeAndMarksTheBalancerOnItsError) {
  ServiceCore* core = StartCore();
  g_cbInterface.onDownloadFile = &OnDownload;
  qortest::TempDir dir;
  const std::string path = dir / "file.bin";
  qortest::WriteFile(path, "not gzip");
  vantor::DownloadFileRecord record;
  record.fileType = 6;
  record.localPath = path.c_str();
  Raise(75, core, 1u, 0, uint64_t{8}, static_cast<const vantor::DownloadFileRecord*>(&record));
  const auto calls = TakeCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_NE("download 1,200,8", calls[0]);  // the core's inflate error

  // A gzip file is inflated in place and reported as 200.
  {
    gzFile out = gzopen(path.c_str(), "wb");
    gzputs(out, "payload");
    gzclose(out);
  }
  Raise(75, core, 2u, 0, uint64_t{8}, static_cast<const vantor::DownloadFileRecord*>(&record));
  EXPECT_EQ(std::vector<std::string>{"download 2,200,8"}, TakeCalls());
  EXPECT_EQ("payload", qortest::ReadFile(path));

  TakeLines();
  Raise(75, core, 3u, 171251, uint64_t{0}, static_cast<const vantor::DownloadFileRecord*>(nullptr));
  EXPECT_EQ(std::vector<std::string>{"download 3,171251,0"}, TakeCalls());
  bool marked = false;
  for (const Line& line : TakeLines()) {
    marked = marked || line.message == "parlix_core_process_lvsserver_state,ip=127.0.0.1,port=0";
  }
  EXPECT_TRUE(marked);
}

TEST_F(CoreTrampolinesTest, RawMessagesReachTheRawHandler) {
  g_cbInterface = vantor::QorGeneralCallbacks{};
  EXPECT_EQ(0, vantor::recvRawMsgFromServer(40, 2, "m"));  // no handler: only the line
  EXPECT_TRUE(TakeCalls().empty());
  g_cbInterface.onRecvRawMsgFromServer = &OnRaw;
  EXPECT_EQ(0, vantor::recvRawMsgFromServer(40, 2, "m"));
  EXPECT_EQ(std::vector<std::string>{"raw 40,2,'m'"}, TakeCalls());
}

}  // namespace
