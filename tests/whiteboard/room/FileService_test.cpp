// The document file service against the loopback file server: the order
// page downloads start in, reports per page and per document, image types,
// cut-off and stalled bodies, uploads with their head and answers, cancels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../LogCapture.h"
#include "../TempDir.h"
#include "FileService.h"
#include "HttpClient.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "WobFileServer.h"

namespace {

using qortest::WobFileServer;
using tavla::FileService;

constexpr int64_t kRoom = 1000;

std::string Png(size_t n) { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(n, 'p'); }
std::string Jpeg(size_t n) { return std::string("\xFF\xD8\xFF\xE0", 4) + std::string(n, 'j'); }
std::string Bmp(size_t n) { return "BM" + std::string(n, 'b'); }
std::string PageName(int32_t doc, int32_t page) {
  return std::to_string(kRoom) + "-" + std::to_string(doc) + "_" + std::to_string(page) + ".png";
}

struct Seen {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<std::string> calls;
  std::vector<float> progress;
  std::function<void(unsigned)> onRate;
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(call);
    cond.notify_all();
  }
  bool Wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(lock);
    return cond.wait_for(hold, std::chrono::seconds(60), done);
  }
  bool WaitCall(const std::string& call) {
    return Wait([&] { return std::find(calls.begin(), calls.end(), call) != calls.end(); });
  }
  size_t Count(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
};
Seen* g_seen = nullptr;

class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen;
    FileService::destroyInstance();
    tavla::ServiceManage::destroyInstance();
    svc = tavla::ServiceManage::getInstance();
    svc->setSDKVars("u1", "key", "app", "");
    svc->curRoomId = kRoom;
    g_tavlacbInterface = {};
    g_tavlacbInterface.onDocPngOne = [](int code, int64_t room, int doc, int page, int count) {
      g_seen->Add("onDocPngOne(" + std::to_string(code) + "," + std::to_string(room) + "," + std::to_string(doc) +
                  "," + std::to_string(page) + "," + std::to_string(count) + ")");
    };
    g_tavlacbInterface.onDocFilesDownloadOfProgress = [](unsigned tag, float progress) {
      std::lock_guard<std::mutex> hold(g_seen->lock);
      if (tag == 77) g_seen->progress.push_back(progress);
    };
    g_tavlacbInterface.onUploadFile = [](unsigned id, int code, int doc) {
      g_seen->Add("onUploadFile(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(doc) + ")");
    };
    g_tavlacbInterface.onRateOfProgress = [](unsigned id, uint64_t, uint64_t) {
      std::function<void(unsigned)> hook;
      {
        std::lock_guard<std::mutex> hold(g_seen->lock);
        hook = g_seen->onRate;
      }
      if (hook) hook(id);
    };
    files = FileService::getInstance();
    files->SetDataPath(dir.path().c_str());
    files->SetServerAddr("127.0.0.1", server.port());
    files->documentDone = [](int status, int64_t room, int32_t doc, int32_t count, int type) {
      g_seen->Add("done(" + std::to_string(status) + "," + std::to_string(room) + "," + std::to_string(doc) + "," +
                  std::to_string(count) + "," + std::to_string(type) + ")");
    };
  }
  void TearDown() override {
    FileService::destroyInstance();
    svc->uninit();
    tavla::ServiceManage::destroyInstance();
    g_tavlacbInterface = {};
    tavla::CurrentHttpTimings() = tavla::HttpTimings{};
    g_seen = nullptr;
  }
  void Serve(int32_t doc, int32_t pages) {
    for (int32_t p = 1; p <= pages; ++p) server.SetFile(PageName(doc, p), {Png(100 + p)});
  }
  std::vector<int32_t> Started(size_t from, size_t n) {
    std::vector<int32_t> pages;
    const auto all = files->startedDownloads();
    for (size_t i = from; i < all.size() && pages.size() < n; ++i) pages.push_back(all[i].page);
    return pages;
  }
  std::string Page(int32_t doc, const std::string& name) {
    return dir.File("roomdata/" + std::to_string(kRoom) + "/" + std::to_string(doc) + "/" + name);
  }
  std::string LocalFile(const std::string& name, size_t size) {
    const std::string path = dir.File(name);
    std::ofstream(path).close();
    EXPECT_EQ(0, truncate(path.c_str(), static_cast<off_t>(size)));
    return path;
  }

  Seen seen;
  tavlatest::TempDir dir;
  WobFileServer server;
  FileService* files = nullptr;
  tavla::ServiceManage* svc = nullptr;
};

TEST_F(FileServiceTest, PagesStartAroundTheShownPageAtMostFiveAtATime) {
  struct Case {
    int32_t doc, pages, shown;
    std::vector<int32_t> first;
  };
  const Case cases[] = {
      {301, 3, 2, {1, 2, 3}},
      {302, 10, 1, {1, 5, 2, 4, 3}},
      {303, 10, 10, {10, 9, 6, 8, 7}},
  };
  server.SetDownloadHold(std::chrono::milliseconds(20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    Serve(c.doc, c.pages);
    const size_t before = files->startedDownloads().size();
    ASSERT_EQ(1, files->GetDocPageFilesFromServer(kRoom, c.doc, c.pages, 0, c.shown, 0));
    EXPECT_EQ(c.first, Started(before, c.first.size()));
    ASSERT_TRUE(seen.WaitCall("done(0,1000," + std::to_string(c.doc) + "," + std::to_string(c.pages) + ",0)"));
  }
  EXPECT_LE(server.MaxConcurrentDownloads(), tavla::kParallelPages);
  EXPECT_EQ(0, files->GetDocPageFilesFromServer(kRoom, 304, 0, 0, 1, 0));
  EXPECT_EQ(0, files->GetDocPageFilesFromServer(kRoom, 304, 4, 0, 5, 0));
}

TEST(SearchNextIndex, AlternatesBehindAndAheadOfTheStartPage) {
  tavla::MultiplexDownload_FileSession session(12, 5);
  for (int page : {3, 4, 5, 6, 7}) session.m_pFileDownLoadStatusArr[page - 1].state = 1;
  std::vector<int> next;
  for (int index; (index = tavla::searchNextIndex(session)) >= 0;) next.push_back(index + 1);
  EXPECT_EQ((std::vector<int>{2, 8, 1, 9, 10, 11, 12}), next);
  EXPECT_TRUE(session.m_isOver);
}

TEST_F(FileServiceTest, PageAndDocumentReportsWithATaggedProgressAndAPageThatFailsThrice) {
  Serve(401, 4);
  ASSERT_EQ(1, files->GetDocPageFilesFromServer(kRoom, 401, 4, 1, 1, 77));
  ASSERT_TRUE(seen.WaitCall("done(0,1000,401,4,1)"));
  EXPECT_EQ(4u, seen.Count("onDocPngOne(200,1000,401,"));
  {
    std::lock_guard<std::mutex> hold(seen.lock);
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}), seen.progress);
    seen.progress.clear();
  }

  // Page 3 answers 404 every time: three tries, then 368212; the rest go on.
  Serve(402, 5);
  server.SetFile(PageName(402, 3), {Png(10), 3});
  server.SetDownloadHold(std::chrono::milliseconds(50));
  ASSERT_EQ(1, files->GetDocPageFilesFromServer(kRoom, 402, 5, 0, 1, 77));
  EXPECT_EQ(0, files->GetDocPageFilesFromServer(kRoom, 402, 5, 0, 1, 77));
  ASSERT_TRUE(seen.WaitCall("done(1,1000,402,5,0)"));
  EXPECT_EQ(1u, seen.Count("onDocPngOne(368212,1000,402,3,5)"));
  EXPECT_EQ(4u, seen.Count("onDocPngOne(200,1000,402,"));
  size_t tries = 0;
  for (const auto& r : server.Requests()) tries += r.fileName == PageName(402, 3) ? 1 : 0;
  EXPECT_EQ(3u, tries);
  // One report per good page, rising; the failed page adds none.
  std::lock_guard<std::mutex> hold(seen.lock);
  ASSERT_EQ(4u, seen.progress.size());
  EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
  EXPECT_LE(seen.progress.back(), 1.0f);
}

// No file server known: every page runs its three tries and fails, the
// document still completes, a single page and an upload fail the same way.
TEST_F(FileServiceTest, WithoutAFileServerEveryPageAndTheDocumentAreReportedFailed) {
  files->SetServerAddr("", 0);
  const size_t before = files->startedDownloads().size();
  ASSERT_EQ(1, files->GetDocPageFilesFromServer(kRoom, 451, 3, 0, 1, 0));
  ASSERT_TRUE(seen.WaitCall("done(1,1000,451,3,0)"));
  for (int page = 1; page <= 3; ++page)
    EXPECT_EQ(1u, seen.Count("onDocPngOne(368212,1000,451," + std::to_string(page) + ",3)")) << page;
  EXPECT_EQ(0u, seen.Count("onDocPngOne(200,"));
  EXPECT_EQ(before + 9, files->startedDownloads().size());

  uint32_t id = 0;
  ASSERT_EQ(0, files->AsynDownloadFile(&id, kRoom, 452, 2, 1, PageName(452, 2).c_str(), 0, 1, true));
  EXPECT_TRUE(seen.WaitCall("onDocPngOne(368212,1000,452,2,0)"));
  id = 0;
  ASSERT_EQ(0, files->AsynUploadFile(&id, kRoom, 1, "s-1", LocalFile("a.pdf", 10).c_str(), ""));
  EXPECT_TRUE(seen.WaitCall("onUploadFile(" + std::to_string(id) + ",368202,-1)"));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(FileServiceTest, ImageTypesExistingFilesAndBadFiles) {
  server.SetFile(PageName(501, 1), {Jpeg(50)});
  server.SetFile(PageName(501, 2), {Bmp(50)});
  server.SetFile(PageName(501, 3), {Png(50)});
  // A page already on disk is not fetched again.
  std::filesystem::create_directories(Page(501, ""));
  std::ofstream(Page(501, PageName(501, 4))) << "kept";
  ASSERT_EQ(1, files->GetDocPageFilesFromServer(kRoom, 501, 4, 0, 1, 0));
  ASSERT_TRUE(seen.WaitCall("done(0,1000,501,4,0)"));
  EXPECT_TRUE(std::filesystem::exists(Page(501, "1000-501_1.jpg")));
  EXPECT_FALSE(std::filesystem::exists(Page(501, "1000-501_1.png")));
  EXPECT_TRUE(std::filesystem::exists(Page(501, "1000-501_2.bmp")));
  EXPECT_EQ(58u, std::filesystem::file_size(Page(501, "1000-501_3.png")));
  for (const auto& r : server.Requests()) EXPECT_NE(PageName(501, 4), r.fileName);

  EXPECT_EQ(1, files->clearBadFile(kRoom, 501, 3));
  EXPECT_FALSE(std::filesystem::exists(Page(501, "1000-501_3.png")));
  EXPECT_EQ(0, files->clearBadFile(kRoom, 501, 3));
}

TEST_F(FileServiceTest, ACutOffOrStalledBodyLeavesNoPageFile) {
  tavla::CurrentHttpTimings().recvTimeOut = std::chrono::milliseconds(300);
  server.SetFile(PageName(601, 1), {Png(30000), 0, 1});
  server.SetFile(PageName(601, 2), {Png(30000), 0, 0, 1});
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    tavlatest::LogCapture log;
    uint32_t id = 0;
    ASSERT_EQ(0, files->AsynDownloadFile(&id, kRoom, 601, page, 1, PageName(601, page).c_str(), 0, 1, true));
    ASSERT_TRUE(seen.WaitCall("onDocPngOne(368212,1000,601," + std::to_string(page) + ",0)"));
    EXPECT_NE(std::string::npos, log.Take().find("onAsynDownloadFile,ret=368224"));
    EXPECT_FALSE(std::filesystem::exists(Page(601, PageName(601, page))));
    EXPECT_FALSE(std::filesystem::exists(Page(601, PageName(601, page) + ".part")));
    // The next try gets the page whole.
    id = 0;
    ASSERT_EQ(0, files->AsynDownloadFile(&id, kRoom, 601, page, 1, PageName(601, page).c_str(), 0, 1, true));
    ASSERT_TRUE(seen.WaitCall("onDocPngOne(200,1000,601," + std::to_string(page) + ",0)"));
    EXPECT_EQ(30008u, std::filesystem::file_size(Page(601, PageName(601, page))));
  }
}

TEST_F(FileServiceTest, TwoDocumentsReportTheirOwnTypes) {
  Serve(701, 6);
  Serve(702, 6);
  server.SetDownloadHold(std::chrono::milliseconds(10));
  ASSERT_EQ(1, files->GetDocPageFilesFromServer(kRoom, 701, 6, 1, 3, 0));
  ASSERT_EQ(1, files->GetDocPageFilesFromServer(kRoom, 702, 6, 0, 3, 0));
  EXPECT_TRUE(seen.WaitCall("done(0,1000,701,6,1)"));
  EXPECT_TRUE(seen.WaitCall("done(0,1000,702,6,0)"));
}

TEST_F(FileServiceTest, UploadArgumentRules) {
  uint32_t id = 0;
  const std::string pdf = LocalFile("A.PDF", 10);
  const std::string exe = LocalFile("x.exe", 10);
  const std::string bare = LocalFile("noext", 10);
  struct Row {
    int type;
    const char* session;
    std::string path;
    int result;
  };
  const Row rows[] = {
      {1, "s", bare, tavla::kErrFileType},      {2, "s", exe, tavla::kErrFileType},
      {4, "s", pdf, tavla::kErrFileType},       {1, nullptr, pdf, tavla::kErrEmptyFileName},
      {1, "", pdf, tavla::kErrEmptyFileName},   {1, "s", "", tavla::kErrEmptyFileName},
  };
  for (const Row& r : rows) {
    id = 0;
    EXPECT_EQ(r.result, files->AsynUploadFile(&id, kRoom, r.type, r.session, r.path.c_str(), "")) << r.path;
  }
  EXPECT_EQ(tavla::kErrEmptyFileName, files->AsynUploadFile(nullptr, kRoom, 1, "s", pdf.c_str(), ""));

  // Sizes: empty and 30 MiB are refused, one byte less is sent whole.
  struct Size {
    size_t bytes;
    int code;
  };
  for (const Size& s : {Size{0, tavla::kErrUploadSize}, Size{31457280, tavla::kErrUploadSize}, Size{31457279, 200}}) {
    const std::string path = LocalFile("s" + std::to_string(s.bytes) + ".pdf", s.bytes);
    id = 0;
    ASSERT_EQ(0, files->AsynUploadFile(&id, kRoom, 1, "s", path.c_str(), ""));
    ASSERT_TRUE(seen.WaitCall("onUploadFile(" + std::to_string(id) + "," + std::to_string(s.code) +
                              (s.code == 200 ? ",1)" : ",-1)")))
        << s.bytes;
  }
  bool whole = false;
  for (const auto& r : server.Requests()) whole = whole || r.body.size() == 31457279u;
  EXPECT_TRUE(whole);
  std::filesystem::remove(dir.File("s31457279.pdf"));
  std::filesystem::remove(dir.File("s31457280.pdf"));

  // Type 3 is never checked against the table.
  id = 0;
  EXPECT_EQ(0, files->AsynUploadFile(&id, kRoom, 3, "s", "remote.exe", ""));
  ASSERT_TRUE(seen.WaitCall("onUploadFile(" + std::to_string(id) + ",200,1)"));
}

TEST_F(FileServiceTest, AnUploadsHeadAnswerAndConversionWait) {
  const std::string marker = "sess-7f3c9e21-marker";
  const std::string path = LocalFile("A.PDF", 25000);
  server.SetUploadAnswer(200, "{\"statusCode\":\"0\",\"docId\":\"12\"}");
  tavlatest::LogCapture log;
  uint32_t id = 0;
  ASSERT_EQ(0, files->AsynUploadFile(&id, 0, 1, marker.c_str(), path.c_str(), "opts"));
  ASSERT_NE(0u, id);
  ASSERT_TRUE(seen.WaitCall("onUploadFile(" + std::to_string(id) + ",200,12)"));
  EXPECT_EQ(std::string::npos, log.Take().find(marker));
  tavla::DocConvertTask task;
  ASSERT_TRUE(svc->DocConvertTaskOf(id, &task));
  EXPECT_EQ(12, task.docId);
  EXPECT_EQ(kRoom, task.roomId);
  EXPECT_EQ(1u, svc->TimeOutCheckInfoMapSize());

  const WobFileServer::Request r = server.Requests().back();
  std::vector<std::string> names;
  for (size_t at = 0; at < r.head.size();) {
    const size_t end = r.head.find("\r\n", at);
    const std::string line = r.head.substr(at, end - at);
    at = end + 2;
    if (line.empty()) break;
    names.push_back(names.empty() ? line : line.substr(0, line.find(':')));
  }
  const std::string port = std::to_string(server.port());
  EXPECT_EQ((std::vector<std::string>{"POST http://127.0.0.1:" + port + "/upload HTTP/1.1", "Date", "Accept", "Host",
                                      "Range", "Wob-Params", "Connection", "Content-Disposition", "Session-ID",
                                      "Content-Type", "Content-Length"}),
            names);
  EXPECT_NE(std::string::npos, r.head.find("Range:bytes=0-24999/25000\r\n")) << r.head;
  EXPECT_NE(std::string::npos, r.head.find("Connection:keep-alive\r\n")) << r.head;
  EXPECT_NE(std::string::npos, r.head.find("Content-Disposition:attachment;filename=\"A.PDF\"\r\n")) << r.head;
  EXPECT_NE(std::string::npos, r.head.find("Session-ID: " + marker + "\r\n")) << r.head;
  EXPECT_NE(std::string::npos, r.head.find("Content-Length:25000\r\n")) << r.head;
  EXPECT_EQ("{ \"roomId\":\"1000\",\"fileName\":\"A.PDF\",\"userId\":\"u1\",\"reqId\":\"" + std::to_string(id) +
                "\",\"fileType\":\"1\",\"extOpts\":\"" + WobFileServer::JsonText(r.wobJson, "extOpts") + "\"}",
            r.wobJson);
  EXPECT_EQ("opts", WobFileServer::Base64Decode(WobFileServer::JsonText(r.wobJson, "extOpts")));
  EXPECT_EQ(25000u, r.body.size());

  // A refusal in the answer: its code, and no conversion wait.
  server.SetUploadAnswer(200, "{\"statusCode\":\"500\"}");
  uint32_t refused = 0;
  ASSERT_EQ(0, files->AsynUploadFile(&refused, kRoom, 1, "s", path.c_str(), ""));
  ASSERT_TRUE(seen.WaitCall("onUploadFile(" + std::to_string(refused) + ",500,-1)"));
  EXPECT_FALSE(svc->DocConvertTaskOf(refused, &task));

  // The server fetches a named file itself.
  uint32_t agent = 0;
  ASSERT_EQ(0, files->AsynUploadFile(&agent, kRoom, 3, "s", "http://x/y.doc", ""));
  ASSERT_TRUE(seen.WaitCall("onUploadFile(" + std::to_string(agent) + ",500,-1)"));
  const WobFileServer::Request a = server.Requests().back();
  EXPECT_EQ("/download_agent", a.path);
  EXPECT_NE(std::string::npos, a.head.find("Content-Type:text/plain\r\nContent-Length:0\r\n\r\n")) << a.head;
  EXPECT_EQ(std::string::npos, a.head.find("Content-Disposition"));
  EXPECT_EQ("test", a.body);
  EXPECT_EQ("http://x/y.doc", WobFileServer::JsonText(a.wobJson, "fileName"));
}

TEST_F(FileServiceTest, CancellingBetweenPiecesEndsTheUpload) {
  const std::string path = LocalFile("big.pdf", 50000);
  {
    std::lock_guard<std::mutex> hold(seen.lock);
    seen.onRate = [this](unsigned id) { files->CancelTransfer(id); };
  }
  uint32_t id = 0;
  ASSERT_EQ(0, files->AsynUploadFile(&id, kRoom, 1, "s", path.c_str(), ""));
  ASSERT_TRUE(seen.WaitCall("onUploadFile(" + std::to_string(id) + ",368213,-1)"));
  EXPECT_EQ(tavla::kErrNoSuchTransfer, files->CancelTransfer(id));
}

}  // namespace
