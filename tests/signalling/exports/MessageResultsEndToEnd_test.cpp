// Message operations, media sends and downloads end to end: the export
// returns, the signalling or file test server answers, and the application's
// message callback hears the result under the serial the export handed out.
#include <atomic>
#include <cstring>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "CloudServer.h"
#include "client/CallBackTables.h"
#include "client/SnMgr.h"
#include "exports_fixture.h"
#include "http/FileClient.h"
#include "http/FileClientCodes.h"
#include "qortest_callback_tables.h"

namespace {

using qortest::exports::ExportsTest;
using qortest::CloudAnswer;
using qortest::exports::kWait;

constexpr uint32_t kOperateType = 72;
const char* const kAttachUpload = "/2015-03-26/Corp/Vantor/Upload/Attach";
const char* const kAttachDownload = "/2015-03-26/Corp/Vantor/Download/Attach";

// One application call as the test keeps it.
struct Call {
  std::string member;
  unsigned serial = 0;
  int reason = 0;
  int kind = -1;
  std::string msgId, fileName, fileUrl, sender, extension;
  uint64_t offset = 0;
};

struct Seen {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<Call> calls;
  std::map<unsigned, std::vector<uint64_t>> progress;  // by serial: bytes done
  std::function<void(unsigned)> onProgress;           // set while no transfer runs

  void Add(Call call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
    cond.notify_all();
  }
  // The first call of `member` for `serial`.
  bool WaitFor(const std::string& member, unsigned serial, Call* out) {
    std::unique_lock<std::mutex> guard(lock);
    return cond.wait_for(guard, kWait, [&] {
      for (const Call& c : calls) {
        if (c.member == member && c.serial == serial) {
          *out = c;
          return true;
        }
      }
      return false;
    });
  }
  size_t CountFor(unsigned serial) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const Call& c : calls) n += c.serial == serial ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
    progress.clear();
    onProgress = nullptr;
  }
};
Seen g_seen;

Call FromMessage(const char* member, unsigned serial, int reason, const _QuvMessage* m) {
  Call c;
  c.member = member;
  c.serial = serial;
  c.reason = reason;
  if (m != nullptr) {
    c.msgId = m->msgId;
    c.fileName = m->fileName;
    c.fileUrl = m->fileUrl;
    c.sender = m->sender;
    c.offset = m->offset;
    c.extension = m->offsetJson != nullptr ? m->offsetJson : "";
  }
  return c;
}

void OnDelete(unsigned serial, int reason, int kind, const char* msgId) {
  Call c;
  c.member = "delete";
  c.serial = serial;
  c.reason = reason;
  c.kind = kind;
  c.msgId = msgId != nullptr ? msgId : "(null)";
  g_seen.Add(c);
}
void OnRead(unsigned serial, int reason) {
  Call c;
  c.member = "read";
  c.serial = serial;
  c.reason = reason;
  g_seen.Add(c);
}
void OnWithdraw(unsigned serial, int reason) {
  Call c;
  c.member = "withdraw";
  c.serial = serial;
  c.reason = reason;
  g_seen.Add(c);
}
void OnSendMedia(unsigned serial, int reason, const _QuvMessage* m, const void*) {
  g_seen.Add(FromMessage("media", serial, reason, m));
}
void OnDownloaded(unsigned serial, int reason, const _QuvMessage* m) {
  g_seen.Add(FromMessage("download", serial, reason, m));
}
void OnProgress(unsigned serial, uint64_t done, uint64_t, const _QuvMessage*) {
  std::function<void(unsigned)> hook;
  {
    std::lock_guard<std::mutex> guard(g_seen.lock);
    g_seen.progress[serial].push_back(done);
    hook = g_seen.onProgress;
  }
  if (hook) hook(serial);
}

void OnConnectState(_QuvConnectState) {}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 7) & 0xff);
  return bytes;
}

class MessageResultsEndToEndTest : public ExportsTest {
 protected:
  void SetUp() override {
    g_seen.Clear();
    ExportsTest::SetUp();
    // Signed in: uploads carry the link id of the login answer.
    InitializeForLogin();
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    answer.set_connectorid("c-1");
    answer.set_linkid("LINK-7");
    qorpeer::AnswerRule login;
    login.payload = vantor::proto::EncodeDelimited(answer);
    server_.SetRule(20, login);
    // The connection adapter keeps the link id for a registered application.
    GeneralCallBackInterface general{};
    general.pfonConnectState = &OnConnectState;
    SetGeneralCallBackFuction(&general);
    LoginInfo info = AliceLogin();
    ASSERT_EQ(0, Login(&info, "1.0"));
    ASSERT_TRUE(WaitLoggedIn());
    ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
        [] { return quvsdk::CClientQor::instance().GetLinkId() == "LINK-7"; }, kWait));
    core()->fileClient()->SetFileServerAddress("127.0.0.1", cloud_.port());
    cloud_.AddSecret("Vantor", "rub580");
    MessageCallBackInterface table{};
    table.pfonDeleteMessage = &OnDelete;
    table.pfonReadMessage = &OnRead;
    table.pfonWithDrawMessage = &OnWithdraw;
    table.pfonSendMediaFile = &OnSendMedia;
    table.pfonDownloadFileComplete = &OnDownloaded;
    table.pfonRateOfProgressAttach = &OnProgress;
    SetMessageCallBackFunction(&table);
  }
  void TearDown() override {
    cloud_.ReleaseSilences();
    ExportsTest::TearDown();
    quvsdk::CClientQor::instance().SetLinkId("");
    qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_GeneralCallBackInterface);
    g_seen.Clear();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    qortest::WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }
  std::string DownloadUrl() const {
    return "http://127.0.0.1:" + std::to_string(cloud_.port()) + kAttachDownload;
  }
  static std::vector<uint64_t> Progress(unsigned serial) {
    std::lock_guard<std::mutex> guard(g_seen.lock);
    return g_seen.progress[serial];
  }

  qortest::CloudServer cloud_;
  qortest::TempDir dir_;
};

TEST_F(MessageResultsEndToEndTest, OperationsReachTheirMembersWithTheServersAnswer) {
  struct Row {
    const char* member;
    std::function<int(int*)> call;
    uint32_t error;  // 0: the server accepts
    int reason;
  };
  const Row rows[] = {
      {"delete", [](int* n) { return DeleteMessage(n, 0, "link|41"); }, 0, 200},
      {"read", [](int* n) { return ReadMessage(n, "link|42"); }, 0, 200},
      {"withdraw", [](int* n) { return WithDrawMessage(n, "link|43", nullptr); }, 0, 200},
      {"delete", [](int* n) { return DeleteMessage(n, 0, "link|44"); }, 580011, 580011},
      {"read", [](int* n) { return ReadMessage(n, "link|45"); }, 580013, 580013},
      {"withdraw", [](int* n) { return WithDrawMessage(n, "link|46", nullptr); }, 580012, 580012},
  };
  std::vector<int> serials;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.member) + " " + std::to_string(row.error));
    if (row.error != 0) {
      qorpeer::AnswerRule refuse;
      refuse.kind = qorpeer::AnswerRule::Kind::kError;
      refuse.error_code = row.error;
      server_.QueueRule(kOperateType, refuse);
    }
    int serial = 0;
    ASSERT_EQ(0, row.call(&serial));
    ASSERT_GT(serial, 0);
    serials.push_back(serial);
    Call call;
    ASSERT_TRUE(g_seen.WaitFor(row.member, static_cast<unsigned>(serial), &call));
    EXPECT_EQ(row.reason, call.reason);
    if (std::string(row.member) == "delete") {
      EXPECT_EQ(0, call.kind);
      EXPECT_EQ(row.error == 0 ? "link|41" : "link|44", call.msgId);
    }
  }
  // Each answer called once; the requests' records are gone with them.
  for (int serial : serials) {
    EXPECT_EQ(1u, g_seen.CountFor(static_cast<unsigned>(serial))) << serial;
    // The adapter lets go of the record once the event is queued, which its
    // delivery may overtake.
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor(
        [&] { return quvsdk::CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false) == nullptr; }, kWait))
        << serial;
  }
  // A request that cannot go out keeps nothing.
  int unsent = 0;
  EXPECT_NE(0, WithDrawMessage(&unsent, "", nullptr));
  ASSERT_GT(unsent, 0);
  EXPECT_EQ(nullptr, quvsdk::CSnMgr::instance().GetCache(static_cast<uint32_t>(unsent), false));
}

TEST_F(MessageResultsEndToEndTest, MediaSendsReportProgressAndTheirResultWithTheFileUrl) {
  const std::string file = Write("photo.jpg", Pattern(300));
  int plain = 0;
  ASSERT_EQ(0, SendMediaMessage(&plain, "bob", file.c_str(), 7, "", ""));
  ASSERT_GT(plain, 0);
  Call call;
  ASSERT_TRUE(g_seen.WaitFor("media", static_cast<unsigned>(plain), &call));
  EXPECT_EQ(200, call.reason);
  EXPECT_EQ(file, call.fileName);
  EXPECT_EQ(0u, call.fileUrl.rfind("http://files.example/", 0)) << call.fileUrl;
  EXPECT_EQ("\"offset\":\"300\"", call.extension);
  EXPECT_EQ(300u, call.offset);
  EXPECT_EQ(std::vector<uint64_t>{300}, Progress(static_cast<unsigned>(plain)));
  EXPECT_EQ(Pattern(300), cloud_.Uploaded("attach:" + call.fileUrl.substr(std::strlen("http://files.example/"))));

  // A resumed upload goes on where the server says; the caller's uuid is
  // the upload's token.
  const std::string big = Write("clip.bin", Pattern(5000));
  cloud_.Script(kAttachUpload, CloudAnswer::Json(R"({"statusCode":"0","offset":"1000"})"));
  int resumed = 0;
  ASSERT_EQ(0, SendMediaMessageEX(&resumed, "bob", big.c_str(), 7, "", "", R"({"offset":"1000"})", "", 0, "uuid-77",
                                  "clip.bin"));
  ASSERT_TRUE(g_seen.WaitFor("media", static_cast<unsigned>(resumed), &call));
  EXPECT_EQ(200, call.reason);
  EXPECT_EQ("http://files.example/uuid-77", call.fileUrl);
  EXPECT_EQ(5000u, call.offset);
  const auto requests = cloud_.RequestsTo(kAttachUpload);
  ASSERT_LE(2u, requests.size());
  EXPECT_EQ("1", requests[requests.size() - 2].query.at("isBreak"));
  EXPECT_EQ("bytes=1000-5000/5000", requests.back().Header("Range"));
  EXPECT_EQ("uuid-77", requests.back().query.at("token"));
  EXPECT_EQ(Pattern(5000).substr(1000), cloud_.Uploaded("attach:uuid-77").substr(1000));

  // A refusal reaches the application with the server's code.
  cloud_.Script(kAttachUpload, CloudAnswer::Json(R"({"statusCode":"7","statusMsg":"no room"})"));
  int refused = 0;
  ASSERT_EQ(0, SendMcmMediaMessage(&refused, "bob", file.c_str(), 7, "", "", "", false));
  ASSERT_TRUE(g_seen.WaitFor("media", static_cast<unsigned>(refused), &call));
  EXPECT_EQ(7, call.reason);

  for (int serial : {plain, resumed, refused}) EXPECT_EQ(1u, g_seen.CountFor(static_cast<unsigned>(serial)));
  // The company password travels signed, never in a log line.
  for (const auto& line : qortest::TraceLines::Take()) EXPECT_EQ(std::string::npos, line.find("rub580")) << line;
  EXPECT_FALSE(sdkLog_.Contains("rub580"));
}

TEST_F(MessageResultsEndToEndTest, CancellingARunningUploadEndsItWithTheStopCode) {
  const std::string file = Write("big.bin", Pattern(4 << 20));
  std::atomic<int> cancelled{-1};
  {
    std::lock_guard<std::mutex> guard(g_seen.lock);
    g_seen.onProgress = [&](unsigned serial) {
      int expected = -1;
      if (cancelled.compare_exchange_strong(expected, 0)) cancelled = CancelUploadOrDownloadNOW(static_cast<int>(serial));
    };
  }
  int serial = 0;
  ASSERT_EQ(0, SendMediaMessage(&serial, "bob", file.c_str(), 7, "", ""));
  Call call;
  ASSERT_TRUE(g_seen.WaitFor("media", static_cast<unsigned>(serial), &call));
  EXPECT_EQ(0, cancelled.load());
  EXPECT_EQ(vantor::kFileErrStopped, call.reason);
  EXPECT_LT(call.offset, uint64_t{4} << 20);
  // Nothing runs under the number once the worker is done.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return CancelUploadOrDownloadNOW(serial) == vantor::kFileErrNoRecord; }, kWait));
}

TEST_F(MessageResultsEndToEndTest, DownloadsCarryTheirMessageAndResumeFromTheOffset) {
  const std::string bytes = Pattern(6000);
  cloud_.SetDownload("Vantor", bytes);
  const std::string target = dir_ / "got.bin";
  int whole = 0;
  ASSERT_EQ(0, DownloadFileMessage(&whole, "bob", "alice", DownloadUrl().c_str(), target.c_str(), "link|51", 7));
  ASSERT_GT(whole, 0);
  Call call;
  ASSERT_TRUE(g_seen.WaitFor("download", static_cast<unsigned>(whole), &call));
  EXPECT_EQ(200, call.reason);
  EXPECT_EQ("link|51", call.msgId);
  EXPECT_EQ("bob", call.sender);
  EXPECT_EQ(target, call.fileName);
  EXPECT_EQ(DownloadUrl(), call.fileUrl);
  EXPECT_EQ(6000u, call.offset);
  EXPECT_EQ(bytes, qortest::ReadFile(target));
  ASSERT_FALSE(Progress(static_cast<unsigned>(whole)).empty());
  EXPECT_EQ(6000u, Progress(static_cast<unsigned>(whole)).back());
  EXPECT_TRUE(cloud_.RequestsTo(kAttachDownload).back().Header("Range").empty());
  // The plain export makes up a token of its own for the request.
  const std::string made_up = cloud_.RequestsTo(kAttachDownload).back().query.at("token");
  EXPECT_TRUE(std::regex_match(made_up, std::regex("[0-9a-fA-F]{32}"))) << made_up;

  // The file server checks the caller's token: the rest of a file that
  // holds its first 1000 bytes comes with the right one only.
  cloud_.SetDownload("Vantor", bytes, "tok-52");
  const std::string part = dir_ / "part.bin";
  qortest::WriteFile(part, bytes.substr(0, 1000));
  int rest = 0;
  ASSERT_EQ(0, DownloadFileMessageEX(&rest, "bob", "alice", DownloadUrl().c_str(), part.c_str(), "link|52", 7,
                                     R"({"offset":"1000"})", "tok-52"));
  ASSERT_TRUE(g_seen.WaitFor("download", static_cast<unsigned>(rest), &call));
  EXPECT_EQ(200, call.reason);
  EXPECT_EQ("link|52", call.msgId);
  EXPECT_EQ("bytes=1000-", cloud_.RequestsTo(kAttachDownload).back().Header("Range"));
  EXPECT_EQ("tok-52", cloud_.RequestsTo(kAttachDownload).back().query.at("token"));
  EXPECT_EQ(bytes, qortest::ReadFile(part));
  int forged = 0;
  ASSERT_EQ(0, DownloadFileMessageEX(&forged, "bob", "alice", DownloadUrl().c_str(), (dir_ / "forged.bin").c_str(),
                                     "link|54", 7, "", "tok-53"));
  ASSERT_TRUE(g_seen.WaitFor("download", static_cast<unsigned>(forged), &call));
  EXPECT_EQ(403, call.reason);
  for (const auto& line : qortest::TraceLines::Take()) EXPECT_EQ(std::string::npos, line.find("tok-5")) << line;

  // A refusal reaches the application with the server's status.
  cloud_.Script(kAttachDownload, CloudAnswer::Json("", 404));
  int missing = 0;
  ASSERT_EQ(0, DownloadFileMessage(&missing, "bob", "alice", DownloadUrl().c_str(), (dir_ / "no.bin").c_str(),
                                   "link|53", 7));
  ASSERT_TRUE(g_seen.WaitFor("download", static_cast<unsigned>(missing), &call));
  EXPECT_EQ(404, call.reason);
  EXPECT_EQ("link|53", call.msgId);

  for (int serial : {whole, rest, forged, missing}) EXPECT_EQ(1u, g_seen.CountFor(static_cast<unsigned>(serial)));
}

TEST_F(MessageResultsEndToEndTest, AnswersNobodyListensToLeaveNoRecordBehind) {
  // A table without the members: the answers reach nobody.
  MessageCallBackInterface none{};
  SetMessageCallBackFunction(&none);
  constexpr int kOperations = 10000;
  for (int i = 0; i < kOperations; ++i) {
    int serial = 0;
    const std::string id = "link|" + std::to_string(i);
    const int ret = i % 3 == 0   ? ReadMessage(&serial, id.c_str())
                    : i % 3 == 1 ? DeleteMessage(&serial, 0, id.c_str())
                                 : WithDrawMessage(&serial, id.c_str(), nullptr);
    ASSERT_EQ(0, ret) << i;
  }
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(Write("p" + std::to_string(i) + ".jpg", Pattern(200)));
    int serial = 0;
    ASSERT_EQ(0, SendMediaMessage(&serial, "bob", files.back().c_str(), 7, "", ""));
  }
  ASSERT_TRUE(cloud_.WaitForRequests(3, kWait));
  // Every answer arrives and takes its record with it.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return quvsdk::CSnMgr::instance().GetCacheSize() == 0; }, kWait))
      << quvsdk::CSnMgr::instance().GetCacheSize() << " records left";
  size_t operations = 0;
  for (const auto& m : server_.Received()) operations += m.prototype() == kOperateType ? 1 : 0;
  EXPECT_EQ(static_cast<size_t>(kOperations), operations);
  // Without any table, the same.
  qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
  int serial = 0;
  ASSERT_EQ(0, ReadMessage(&serial, "link|x"));
  ASSERT_EQ(0, SendMediaMessage(&serial, "bob", files[0].c_str(), 7, "", ""));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return quvsdk::CSnMgr::instance().GetCacheSize() == 0; }, kWait));
}

}  // namespace
