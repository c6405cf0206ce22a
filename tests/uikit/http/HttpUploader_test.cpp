#include "native/http/HttpUploader.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "ScriptedHttpPeer.h"
#include "native/http/HttpDownloader.h"
#include "native/http/HttpUpLoadManager.h"
#include "qortest_temp_dir.h"

namespace {

using namespace std::chrono_literals;
using qortest::Answer;
using qortest::HttpTestServer;
using vantor::HttpUploader;
using vantor::HttpUpLoadManager;

constexpr char kPath[] = "/upload";
constexpr auto kLimit = 120s;

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131) % 251);
  return bytes;
}

const std::map<std::string, std::string> kParams = {{"folderId", "7"}, {"classId", "42"}, {"userId", "u"},
                                                    {"schoolId", "3"}, {"fileName", "a.pdf"}, {"auth", "k:1"}};

// What one upload reported, filled from whichever thread reports.
struct Outcome {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int64_t> progress;
  bool completed = false;
  bool success = false;
  void* user_data = nullptr;

  void Attach(HttpUploader& uploader) {
    uploader.setProgressCallback([this](int64_t, int64_t now, void*) {
      std::lock_guard<std::mutex> guard(lock);
      progress.push_back(now);
      return 0;
    });
    uploader.setCompleteCallback([this](int, bool ok, void* data) {
      std::lock_guard<std::mutex> guard(lock);
      completed = true;
      success = ok;
      user_data = data;
      changed.notify_all();
    });
  }
  bool WaitCompleted() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kLimit, [&] { return completed; });
  }
};

class UploaderTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.SetAnswer(kPath, Answer{200, "{}"}); }
  std::string File(size_t size) {
    const std::string path = dir_ / ("f" + std::to_string(size) + ".bin");
    qortest::WriteFile(path, Pattern(size));
    return path;
  }
  void Prepare(HttpUploader& uploader, const std::string& path,
               const std::map<std::string, std::string>& params = kParams) {
    uploader.setUrl(server_.BaseUrl() + kPath);
    uploader.setFilePath(path);
    uploader.setParams(params);
  }

  qortest::TempDir dir_;
  HttpTestServer server_;
};

TEST_F(UploaderTest, TheFormCarriesItsSevenPartsInOrderAndTheHeaders) {
  const std::string path = File(1000);
  HttpUploader uploader;
  Outcome outcome;
  outcome.Attach(uploader);
  Prepare(uploader, path);
  uploader.setUserData(9);
  ASSERT_NE(uploader.perform(0), nullptr);
  EXPECT_TRUE(outcome.completed);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.user_data, reinterpret_cast<void*>(9));
  ASSERT_EQ(server_.Requests().size(), 1u);
  const auto request = server_.Requests()[0];
  std::vector<std::pair<std::string, std::string>> parts;
  for (const auto& part : request.parts) parts.emplace_back(part.name, part.filename.empty() ? part.content : "");
  EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{{"action", "uploadFile"},
                                                                     {"folderId", "7"},
                                                                     {"classId", "42"},
                                                                     {"userId", "u"},
                                                                     {"schoolId", "3"},
                                                                     {"rootId", "7"},
                                                                     {"file", ""}}));
  EXPECT_EQ(request.parts.back().filename, "a.pdf");
  EXPECT_EQ(request.parts.back().content_type, "application/octet-stream");
  EXPECT_EQ(request.parts.back().content, Pattern(1000));
  EXPECT_EQ(request.Header("Authorization"), "k:1");
  EXPECT_FALSE(request.HasHeader("Expect"));

  // Missing values go out empty.
  HttpUploader bare;
  Prepare(bare, path, {{"folderId", "5"}, {"fileName", "b.bin"}});
  ASSERT_NE(bare.perform(0), nullptr);
  ASSERT_EQ(server_.Requests().size(), 2u);
  const auto second = server_.Requests()[1];
  ASSERT_EQ(second.parts.size(), 7u);
  EXPECT_EQ(second.parts[2].content, "");  // classId
  EXPECT_EQ(second.parts[5].content, "5");  // rootId
}

TEST_F(UploaderTest, TheHeadersOnTheWire) {
  // The byte-level peer shows header lines as sent, an empty one included.
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  qortest::ScriptedHttpPeer peer;
  peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(ok).Close());
  const std::string path = File(10);
  for (const char* auth : {"k:1", ""}) {
    HttpUploader uploader;
    auto params = kParams;
    params["auth"] = auth;
    Prepare(uploader, path, params);
    uploader.setUrl("http://127.0.0.1:" + std::to_string(peer.port()) + kPath);
    ASSERT_NE(uploader.perform(0), nullptr);
    EXPECT_FALSE(uploader.failed()) << uploader.errorText();
  }
  ASSERT_TRUE(peer.WaitDone(1, kLimit));
  for (size_t i = 0; i < 2; ++i) {
    const std::string head = peer.Received(i).substr(0, peer.Received(i).find("\r\n\r\n") + 2);
    EXPECT_NE(head.find(i == 0 ? "\r\nAuthorization:k:1\r\n" : "\r\nAuthorization:\r\n"), std::string::npos)
        << head;
    EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
  }
}

TEST_F(UploaderTest, ProgressComesOnlyAfterMoreThanHalfAMebibyte) {
  struct Case {
    size_t size;
    size_t most_reports;
  } cases[] = {{2000000, 3}, {511000, 0}};  // the smaller one's whole form stays within 512000 bytes
  for (const Case& c : cases) {
    HttpUploader uploader;
    Outcome outcome;
    outcome.Attach(uploader);
    Prepare(uploader, File(c.size));
    ASSERT_NE(uploader.perform(0), nullptr);
    EXPECT_TRUE(outcome.success) << c.size;
    EXPECT_LE(outcome.progress.size(), c.most_reports) << c.size;
    int64_t last = 0;
    for (int64_t now : outcome.progress) {
      EXPECT_GT(now - last, HttpUploader::kProgressStep) << c.size;
      last = now;
    }
    if (c.most_reports == 0) EXPECT_TRUE(outcome.progress.empty());
  }
}

TEST_F(UploaderTest, StatusesOutsideTwoHundredToThreeHundredFail) {
  const std::string path = File(100);
  for (int status : {200, 300, 301, 404, 500}) {
    server_.SetAnswer(kPath, Answer{status, ""});
    HttpUploader uploader;
    Outcome outcome;
    outcome.Attach(uploader);
    Prepare(uploader, path);
    ASSERT_NE(uploader.perform(0), nullptr);
    EXPECT_EQ(outcome.success, status <= 300) << status;
    EXPECT_EQ(uploader.failed(), status > 300) << status;
    EXPECT_EQ(uploader.httpStatus(), status);
  }
}

TEST_F(UploaderTest, TimeOutsAreTriedAgainUpToThreeTimes) {
  Answer stalling{200, "{}"};
  stalling.stalls = 2;
  server_.SetAnswer(kPath, stalling);
  HttpUploader uploader;
  Outcome outcome;
  outcome.Attach(uploader);
  Prepare(uploader, File(100));
  uploader.setTimeoutForTesting(5);  // the stalled ones time out, the third answers at once
  ASSERT_NE(uploader.perform(0), nullptr);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(uploader.attempts(), 3);
  EXPECT_EQ(server_.Requests().size(), 3u);
}

TEST_F(UploaderTest, AStallUnderTheLowSpeedRuleIsATimeOutTriedAgainUpToThreeTimes) {
  // Without a whole time-out (the default), a server that takes the form
  // and never answers ends an attempt by the low-speed rule alone.
  const auto silent = [] { return qortest::ScriptedHttpPeer::Script().ReadRequest().Silent(); };
  const auto answers = [] {
    return qortest::ScriptedHttpPeer::Script().ReadRequest().Write(
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  };
  struct Case {
    const char* name;
    int silentFirst;  // connections that stay silent before one that answers
    bool answered;
    size_t connections;
  };
  for (const Case& c : {Case{"silent once, then an answer", 1, true, 2},
                        Case{"silent every time", 4, false, 4}}) {
    SCOPED_TRACE(c.name);
    qortest::ScriptedHttpPeer peer;
    for (int i = 0; i < c.silentFirst; ++i) peer.Push(silent());
    if (c.answered) peer.Push(answers());
    HttpUploader uploader;
    Outcome outcome;
    outcome.Attach(uploader);
    uploader.setUrl("http://127.0.0.1:" + std::to_string(peer.port()) + kPath);
    uploader.setFilePath(File(1000));
    uploader.setParams(kParams);
    uploader.setLowSpeedForTesting(30, 2);
    ASSERT_NE(uploader.perform(0), nullptr);
    EXPECT_EQ(outcome.success, c.answered);
    EXPECT_EQ(uploader.attempts(), static_cast<int>(c.connections));
    EXPECT_EQ(peer.Connections(), c.connections);
    peer.ReleaseSilences();
  }
}

TEST_F(UploaderTest, TheSendLimitHoldsTheRate) {
  HttpUploader uploader;
  Prepare(uploader, File(400000));
  uploader.setMaxSendSpeed(200000);
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_NE(uploader.perform(0), nullptr);
  EXPECT_FALSE(uploader.failed());
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 1500ms);
}

TEST_F(UploaderTest, ThreadedUploadsCancelAndRefuseASecondStart) {
  Answer held{200, "{}"};
  held.held = true;
  server_.SetAnswer(kPath, held);
  HttpUploader uploader;
  Outcome outcome;
  outcome.Attach(uploader);
  Prepare(uploader, File(1000));
  EXPECT_EQ(uploader.perform(2), nullptr);
  ASSERT_NE(uploader.perform(1), nullptr);
  EXPECT_EQ(uploader.perform(1), nullptr);  // one worker per uploader
  EXPECT_EQ(uploader.perform(0), nullptr);
  ASSERT_TRUE(server_.WaitForRequests(1, kLimit));
  uploader.cancel();
  ASSERT_TRUE(outcome.WaitCompleted());
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(uploader.errorText(), curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(UploaderTest, TheOwnerMayBeDestroyedInsideItsThreadedCompletion) {
  const std::string path = File(600000);
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  auto* uploader = new HttpUploader;
  Prepare(*uploader, path);
  uploader->setCompleteCallback([&, uploader](int, bool success, void*) {
    EXPECT_TRUE(success);
    delete uploader;
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    changed.notify_all();
  });
  ASSERT_NE(uploader->perform(1), nullptr);
  std::unique_lock<std::mutex> guard(lock);
  ASSERT_TRUE(changed.wait_for(guard, kLimit, [&] { return done; }));
}

TEST(UploaderTls, VerifiesTheServerWithTheCertificateItIsGiven) {
  qortest::TempDir dir;
  const std::string cert = dir / "cert.pem", key = dir / "key.pem";
  ASSERT_TRUE(HttpTestServer::MakeSelfSignedCertificate(cert, key));
  HttpTestServer server(cert, key);
  server.SetAnswer(kPath, Answer{200, "{}"});
  qortest::WriteFile(dir / "a.bin", "abc");
  auto upload = [&] {
    HttpUploader uploader;
    uploader.setUrl(server.BaseUrl() + kPath);
    uploader.setFilePath(dir / "a.bin");
    uploader.setParams(kParams);
    uploader.perform(0);
    return !uploader.failed();
  };
  vantor::HttpDownloader::SetCaFile("");
  EXPECT_FALSE(upload());
  vantor::HttpDownloader::SetCaFile(cert);
  EXPECT_TRUE(upload());
  vantor::HttpDownloader::SetCaFile("");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].parts.back().content, "abc");
}

// The manager's reports, in order, from whichever thread reports.
struct Report {
  int id, status;
  int64_t total, now;
};
using ReportList = std::vector<Report>;

std::set<int> Started(const ReportList& all) {
  std::set<int> ids;
  for (const Report& r : all) {
    if (r.status == HttpUpLoadManager::kUploading && r.total == 1 && r.now == 0) ids.insert(r.id);
  }
  return ids;
}

int Ended(const ReportList& all, int status) {
  int n = 0;
  for (const Report& r : all) n += r.status == status && r.total == -1 && r.now == -1;
  return n;
}

ReportList Of(const ReportList& all, int id) {
  ReportList out;
  for (const Report& r : all) {
    if (r.id == id) out.push_back(r);
  }
  return out;
}

class Reports {
 public:
  HttpUpLoadManager::Callback Callable() {
    return [this](int id, int status, int64_t total, int64_t now) {
      std::lock_guard<std::mutex> guard(lock_);
      all_.push_back({id, status, total, now});
      changed_.notify_all();
    };
  }
  template <typename Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kLimit, [&] { return pred(all_); });
  }
  ReportList Snapshot() {
    std::lock_guard<std::mutex> guard(lock_);
    return all_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  ReportList all_;
};

class UploadManagerTest : public UploaderTest {
 protected:
  HttpUpLoadManager::_upload_task Task(const std::string& path) {
    HttpUpLoadManager::_upload_task task;
    task.folderId = "7";
    task.classId = "42";
    task.userId = "u";
    task.schoolId = "3";
    task.auth = "k:1";
    task.url = server_.BaseUrl() + kPath;
    task.filePath = path;
    task.fileName = "a.pdf";
    return task;
  }
  void Hold() {
    Answer held{200, "{}"};
    held.held = true;
    server_.SetAnswer(kPath, held);
  }
  Reports reports_;
};

TEST_F(UploadManagerTest, ThreeRunAtOnceAndTheNextStartsWhenOneEnds) {
  Hold();
  HttpUpLoadManager manager;
  manager.setCallback(reports_.Callable());
  const std::string path = File(1000);
  std::vector<int> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(manager.addTask(Task(path)));
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
  manager.start();
  ASSERT_TRUE(server_.WaitForRequests(3, kLimit));
  EXPECT_EQ(Started(reports_.Snapshot()), (std::set<int>{1, 2, 3}));

  server_.ReleaseHeld(1);
  ASSERT_TRUE(reports_.WaitFor([](const ReportList& all) { return Started(all).size() == 4; }));
  // Only one ended, so only one more started.
  const ReportList after_one = reports_.Snapshot();
  EXPECT_EQ(Ended(after_one, HttpUpLoadManager::kFinished), 1);
  EXPECT_EQ(Started(after_one), (std::set<int>{1, 2, 3, 4}));
  ASSERT_TRUE(server_.WaitForRequests(4, kLimit));

  server_.ReleaseHeld(4);
  ASSERT_TRUE(reports_.WaitFor([](const ReportList& all) { return Ended(all, HttpUpLoadManager::kFinished) == 5; }));
  EXPECT_EQ(server_.Requests().size(), 5u);
  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.parts.at(5).content, "7");
    EXPECT_EQ(request.Header("Authorization"), "k:1");
  }
}

TEST_F(UploadManagerTest, AWholeUploadReportsStartProgressAndEnd) {
  HttpUpLoadManager manager;
  manager.setCallback(reports_.Callable());
  manager.start();
  const int id = manager.addTask(Task(File(2000000)));
  ASSERT_TRUE(reports_.WaitFor([](const ReportList& all) { return Ended(all, HttpUpLoadManager::kFinished) == 1; }));
  const ReportList mine = Of(reports_.Snapshot(), id);
  ASSERT_GE(mine.size(), 2u);
  EXPECT_LE(mine.size(), 5u);  // the start, at most three progress reports, the end
  EXPECT_EQ(mine.front().status, HttpUpLoadManager::kUploading);
  EXPECT_EQ(mine.front().total, 1);
  EXPECT_EQ(mine.front().now, 0);
  for (size_t i = 1; i + 1 < mine.size(); ++i) {
    EXPECT_EQ(mine[i].status, HttpUpLoadManager::kUploading);
    EXPECT_GT(mine[i].now, HttpUploader::kProgressStep);
  }
  EXPECT_EQ(mine.back().status, HttpUpLoadManager::kFinished);
}

TEST_F(UploadManagerTest, CancelsOneByOneOrAllTogether) {
  Hold();
  HttpUpLoadManager manager;
  manager.setCallback(reports_.Callable());
  const std::string path = File(1000);
  manager.setMaxUploads(2);
  for (int i = 0; i < 4; ++i) manager.addTask(Task(path));
  manager.start();
  ASSERT_TRUE(server_.WaitForRequests(2, kLimit));
  // A queued task goes without a report; a running one ends as failed.
  manager.cancelTask(4);
  manager.cancelTask(1);
  ASSERT_TRUE(reports_.WaitFor([](const ReportList& all) { return Ended(all, HttpUpLoadManager::kFailed) == 1; }));
  ASSERT_TRUE(reports_.WaitFor([](const ReportList& all) { return Started(all).count(3) == 1; }));
  ASSERT_TRUE(server_.WaitForRequests(3, kLimit));
  manager.cancelTask(99);
  manager.cancelAll();
  ASSERT_TRUE(reports_.WaitFor([](const ReportList& all) { return Ended(all, HttpUpLoadManager::kFailed) == 3; }));
  const ReportList all = reports_.Snapshot();
  EXPECT_TRUE(Of(all, 4).empty());
  for (int id : {1, 2, 3}) {
    ASSERT_FALSE(Of(all, id).empty()) << id;
    EXPECT_EQ(Of(all, id).back().status, HttpUpLoadManager::kFailed) << id;
  }
  EXPECT_EQ(Ended(all, HttpUpLoadManager::kFinished), 0);
}

TEST_F(UploadManagerTest, DestroyingAStartedManagerCancelsWhatRuns) {
  Hold();
  {
    HttpUpLoadManager manager;
    manager.setCallback(reports_.Callable());
    manager.addTask(Task(File(1000)));
    manager.start();
    ASSERT_TRUE(server_.WaitForRequests(1, kLimit));
  }
  const ReportList all = reports_.Snapshot();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().id, 1);
  EXPECT_EQ(all.back().status, HttpUpLoadManager::kFailed);

  HttpUpLoadManager idle;
  idle.start();  // a worker with nothing to do ends too
}

}  // namespace
