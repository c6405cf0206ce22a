// Media, interactive and configuration downloads: real 200 and 206 answers
// from Debian's nginx (plain and TLS), byte-scripted answers for the faults,
// the configuration file from the cloud platform test server, and the
// service core's roads behind both.
#include <zlib.h>

#include <filesystem>
#include <map>

#include "NginxServer.h"
#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "cloud_fixture.h"
#include "http/FileClient.h"
#include "http/FileClientRequests.h"

namespace cloudtest {
namespace {

namespace fs = std::filesystem;
using qortest::CloudAnswer;
using qortest::NginxServer;
using qortest::ScriptedHttpPeer;
using vantor::TFILEClient;

const char* const kConfigPath = "/2015-03-26/Corp/company/Download/Attach";

struct Ended {
  uint32_t id;
  int reason;
  uint64_t offset;
};
struct Progress {
  uint32_t id;
  uint64_t done, total;
};
std::mutex g_lock;
std::vector<Ended> g_ended;         // guarded by g_lock: slots 75 and 76
std::vector<Progress> g_progress;   // guarded by g_lock: slot 77
std::function<void(uint32_t)> g_onProgress;  // set before a download starts
std::function<void(uint32_t)> g_onEnded;     // set before a download starts

void OnDownload(vantor::ServiceCore*, uint32_t id, int reason, uint64_t offset, const vantor::DownloadFileRecord*) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_ended.push_back({id, reason, offset});
  }
  if (g_onEnded) g_onEnded(id);
}
void OnConfig(vantor::ServiceCore*, uint32_t id, int reason, uint64_t offset, const void*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_ended.push_back({id, reason, offset});
}
void OnProgress(vantor::ServiceCore*, uint32_t id, uint64_t done, uint64_t total) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_progress.push_back({id, done, total});
  }
  if (g_onProgress) g_onProgress(id);
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 7) & 0xff);
  return bytes;
}

std::string Head206(size_t from, size_t total, bool range_first) {
  const std::string range = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(total - 1) + "/" +
                            std::to_string(total) + "\r\n";
  const std::string length = "Content-Length: " + std::to_string(total - from) + "\r\n";
  return "HTTP/1.1 206 Partial Content\r\n" + (range_first ? range + length : length + range) +
         "Connection: close\r\n\r\n";
}

std::string Head200(size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n";
}

class DownloadsTest : public CloudCoreTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_ended.clear();
      g_progress.clear();
    }
    g_onProgress = nullptr;
    g_onEnded = nullptr;
    CloudCoreTest::SetUp();
  }
  void TearDown() override {
    CloudCoreTest::TearDown();
    TFILEClient::SetDownloadStallLimitForTest(0);
    g_onProgress = nullptr;
    g_onEnded = nullptr;
  }
  void AdjustTable(vantor::CoreCallbackTable* table) override {
    table->slot[75] = vantor::ToCoreSlot(&OnDownload);
    table->slot[76] = vantor::ToCoreSlot(&OnConfig);
    table->slot[77] = vantor::ToCoreSlot(&OnProgress);
  }

  // The plain nginx of the test (TLS with the test CA's certificate).
  NginxServer& Nginx() {
    if (!nginx_) {
      NginxServer::Options options;
      EXPECT_TRUE(Ca().Issue("nginx", "IP:127.0.0.1,DNS:localhost", &options.cert, &options.key));
      nginx_ = std::make_unique<NginxServer>(options);
      EXPECT_TRUE(nginx_->ok()) << nginx_->error();
    }
    return *nginx_;
  }
  std::string NginxUrl(const std::string& name, bool tls = false) {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" +
           std::to_string(tls ? Nginx().tlsPort() : Nginx().port()) + "/" + name;
  }
  static std::string PeerUrl(const ScriptedHttpPeer& peer) {
    return "http://127.0.0.1:" + std::to_string(peer.port()) + "/media/file.bin";
  }

  uint32_t Start(const std::string& url, const std::string& file, uint64_t offset = 0, int type = 7) {
    uint32_t id = 0;
    EXPECT_EQ(0, core_->fileClient()->AsynDownloadFile(&id, url.c_str(), "msg-1", file.c_str(), offset, type));
    return id;
  }
  Ended Result(uint32_t id) {
    Ended found{0, -1, 0};
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(g_lock);
      for (const auto& e : g_ended) {
        if (e.id == id) {
          found = e;
          return true;
        }
      }
      return false;
    })) << "no result for " << id;
    return found;
  }
  std::vector<Progress> ProgressOf(uint32_t id) {
    std::vector<Progress> out;
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto& p : g_progress) {
      if (p.id == id) out.push_back(p);
    }
    return out;
  }

  std::unique_ptr<NginxServer> nginx_;
  qortest::TempDir dir_;
};

// --- nginx: real 200 and 206 ---

TEST_F(DownloadsTest, FreshDownloadFromNginxArrivesInPiecesWithProgress) {
  const std::string source = Pattern(3000);
  Nginx().Put("slow/a.bin", source);
  qortest::WriteFile(dir_ / "a.bin", "old bytes that a fresh download empties");
  const uint32_t id = Start(NginxUrl("slow/a.bin"), dir_ / "a.bin");
  const Ended ended = Result(id);
  EXPECT_EQ(0, ended.reason);
  EXPECT_EQ(3000u, ended.offset);
  EXPECT_EQ(source, qortest::ReadFile(dir_ / "a.bin"));
  const auto progress = ProgressOf(id);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(3000u, progress.back().done);
  EXPECT_EQ(3000u, progress.back().total);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].done, progress[i - 1].done);
  ASSERT_TRUE(Nginx().WaitForLog(1));
  // The message's token goes with the request.
  EXPECT_EQ("GET /slow/a.bin?token=msg-1 \"-\" 200", Nginx().Log().at(0));
}

TEST_F(DownloadsTest, ResumeAsksFromTheSmallerOfOffsetAndFileLengthPlainAndTls) {
  vantor::SetHttpClientCaFile(Ca().caFile().c_str());
  const std::string source = Pattern(3000);
  Nginx().Put("b.bin", source);
  struct Case {
    uint64_t offset;
    bool tls;
    const char* range;
  };
  // The local file holds 1500 bytes; those past the offset are not trusted.
  const Case cases[] = {{1000, false, "bytes=1000-"}, {5000, false, "bytes=1500-"},
                        {1000, true, "bytes=1000-"},  {5000, true, "bytes=1500-"}};
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + (c.tls ? " tls" : " plain"));
    const std::string local = dir_ / "b.bin";
    qortest::WriteFile(local, source.substr(0, 1000) + std::string(c.offset < 1500 ? 500 : 0, 'x') +
                                  (c.offset < 1500 ? "" : source.substr(1000, 500)));
    const Ended ended = Result(Start(NginxUrl("b.bin", c.tls), local, c.offset));
    EXPECT_EQ(0, ended.reason);
    EXPECT_EQ(3000u, ended.offset);
    EXPECT_EQ(source, qortest::ReadFile(local));
    ASSERT_TRUE(Nginx().WaitForLog(++logged));
    EXPECT_EQ(std::string("GET /b.bin?token=msg-1 \"") + c.range + "\" 206", Nginx().Log().back());
  }
  // A fresh download over TLS.
  const Ended fresh = Result(Start(NginxUrl("b.bin", true), dir_ / "c.bin"));
  EXPECT_EQ(0, fresh.reason);
  EXPECT_EQ(source, qortest::ReadFile(dir_ / "c.bin"));
}

TEST_F(DownloadsTest, StopKeepsTheBytesSoFar) {
  const std::string source = Pattern(3000);
  Nginx().Put("s.bin", source);
  uint32_t id = 0;
  g_onProgress = [&](uint32_t at) { core_->fileClient()->StopTransfer(at); };
  // "held/" sends the first bytes and holds the rest, so the stop comes first.
  id = Start(NginxUrl("held/s.bin"), dir_ / "s.bin");
  const Ended ended = Result(id);
  EXPECT_EQ(171259, ended.reason);
  const std::string kept = qortest::ReadFile(dir_ / "s.bin");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), source.size());
  EXPECT_EQ(ended.offset, kept.size());
  EXPECT_EQ(source.substr(0, kept.size()), kept);
}

TEST_F(DownloadsTest, DroppedDownloadKeepsItsFirstHalfAndResumesToTheWholeFile) {
  const std::string source = Pattern(3000);
  ScriptedHttpPeer peer;
  peer.Push(ScriptedHttpPeer::Script().ReadRequest().Write(Head200(3000) + source.substr(0, 1500)).Close());
  const std::string local = dir_ / "d.bin";
  const Ended cut = Result(Start(PeerUrl(peer), local));
  EXPECT_EQ(171273, cut.reason);
  EXPECT_EQ(1500u, cut.offset);
  EXPECT_EQ(source.substr(0, 1500), qortest::ReadFile(local));

  Nginx().Put("d.bin", source);
  const Ended resumed = Result(Start(NginxUrl("d.bin"), local, cut.offset));
  EXPECT_EQ(0, resumed.reason);
  EXPECT_EQ(source, qortest::ReadFile(local));
}

// --- scripted answers ---

TEST_F(DownloadsTest, ScriptedAnswersEndWithTheirCodes) {
  const std::string source = Pattern(3000);
  const std::string on_disk = source.substr(0, 1500);
  struct Case {
    const char* name;
    std::string answer;
    uint64_t offset;  // 0: fresh; else the local file holds `on_disk`
    int reason;
    std::string file;  // the local file afterwards
  };
  const Case cases[] = {
      {"range after the requested start", Head206(1200, 3000, false) + source.substr(1200), 1000, 171266, on_disk},
      {"range before length", Head206(1000, 3000, true) + source.substr(1000), 1000, 0, source},
      {"404 fresh", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0, 404, ""},
      {"404 resume", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 1000, 404, on_disk},
      {"status 0", "HTTP/1.1 0 None\r\n\r\n", 0, 171252, ""},
      {"head cut off", "HTTP/1.1 200 OK\r\nContent-Len", 0, 171261, ""},
      {"head without a blank line", "HTTP/1.1 200 OK\r\n" + std::string(10240, 'h'), 0, 171263, ""},
      {"nothing at all", "", 0, 171273, ""},
      {"close-delimited", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + source, 0, 0, source},
      {"whole file for a resume", Head200(3000) + source, 1000, 0, source},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nbb8\r\n" + source + "\r\n0\r\n\r\n", 0, 171263,
       ""},
      {"short answer", Head200(3000) + source.substr(0, 10), 0, 171273, source.substr(0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpPeer peer;
    peer.Push(ScriptedHttpPeer::Script().ReadRequest().Write(c.answer).Close());
    const std::string local = dir_ / "scripted.bin";
    qortest::WriteFile(local, c.offset == 0 ? std::string("stale") : on_disk);
    const Ended ended = Result(Start(PeerUrl(peer), local, c.offset));
    EXPECT_EQ(c.reason, ended.reason);
    EXPECT_EQ(c.file, qortest::ReadFile(local));
    ASSERT_TRUE(peer.WaitDone(0, kWait));
    const std::string request = peer.Received(0);
    EXPECT_EQ(0u, request.rfind("GET http://127.0.0.1:" + std::to_string(peer.port()) +
                                    "/media/file.bin?token=msg-1 HTTP/1.1\r\n",
                                0))
        << request;
    EXPECT_NE(std::string::npos, request.find("Accept:application/octet-stream,*/*\r\n"));
    EXPECT_EQ(c.offset != 0, request.find("Range:bytes=1000-\r\n") != std::string::npos) << request;
  }
}

TEST_F(DownloadsTest, SilentBodyEndsAtTheStallLimitAndInteractiveOnesRunOneAtATime) {
  TFILEClient::SetDownloadStallLimitForTest(300);
  ScriptedHttpPeer peer;
  peer.Push(ScriptedHttpPeer::Script().ReadRequest().Write(Head200(3000) + "abc").Silent());
  const Ended stalled = Result(Start(PeerUrl(peer), dir_ / "e.bin"));
  EXPECT_EQ(171264, stalled.reason);
  EXPECT_EQ("abc", qortest::ReadFile(dir_ / "e.bin"));
  peer.ReleaseSilences();

  // Two interactive downloads: the second connects only after the first
  // has ended (here at its stall limit).
  ScriptedHttpPeer held;
  held.Push(ScriptedHttpPeer::Script().ReadRequest().Write(Head200(3000)).Silent());
  held.Push(ScriptedHttpPeer::Script().ReadRequest().Write(Head200(4) + "done").Close());
  qortest::TraceLines::Take();
  // Counted while the first one reports, before it lets the next one go.
  std::atomic<size_t> connections_at_first_end{99};
  std::atomic<bool> counted{false};
  g_onEnded = [&](uint32_t) {
    if (!counted.exchange(true)) connections_at_first_end = held.Connections();
  };
  const uint32_t first = Start(PeerUrl(held), dir_ / "f1.bin", 0, 1);
  ASSERT_TRUE(held.WaitAccepted(0, kWait));
  const uint32_t second = Start(PeerUrl(held), dir_ / "f2.bin", 0, 2);
  EXPECT_EQ(171264, Result(first).reason);
  EXPECT_EQ(0, Result(second).reason);
  EXPECT_EQ(1u, connections_at_first_end.load());
  EXPECT_EQ("done", qortest::ReadFile(dir_ / "f2.bin"));
  EXPECT_TRUE(AnyLineHas("FILE_RECV_BLOCK,ret=171264,fileId=" + std::to_string(first)));
  held.ReleaseSilences();
}

TEST(DownloadTarget, PortsAndPathsOfTheUrl) {
  auto client = TFILEClient::Create(nullptr);
  client->SetFileServerAddress("files.local", 8080);
  struct Case {
    const char* url;
    int ret;
    const char* host;
    int port;
    bool tls;
    const char* hostValue;
    const char* target;
  };
  const Case cases[] = {
      {"https://host/x", 0, "host", 443, true, "host", "https://host/x"},
      {"http://host/x", 0, "host", 80, false, "host", "http://host/x"},
      {"http://host:8081//x", 0, "host", 8081, false, "host:8081", "http://host:8081//x"},
      {"/media/1.amr", 0, "files.local", 8080, false, "files.local:8080", "http://files.local:8080/media/1.amr"},
      {"http:", 171250, "", 0, false, "", ""},
      {"http://", 171250, "", 0, false, "", ""},
      {"http://host:0/x", 171250, "", 0, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    vantor::RequestTarget target;
    ASSERT_EQ(c.ret, vantor::MakeDownloadTarget(*client, c.url, &target));
    if (c.ret != 0) continue;
    EXPECT_EQ(c.host, target.host);
    EXPECT_EQ(c.port, target.port);
    EXPECT_EQ(c.tls, target.tls);
    EXPECT_EQ(c.hostValue, target.hostValue);
    EXPECT_EQ(c.target, target.url);
  }
  client->Close();
}

TEST_F(DownloadsTest, QueueingRefusesMissingArgumentsAndABadUrlEndsThroughTheHook) {
  uint32_t id = 0;
  EXPECT_EQ(171250, core_->fileClient()->AsynDownloadFile(&id, "", "m", "f", 0, 7));
  EXPECT_EQ(171250, core_->fileClient()->AsynDownloadFile(&id, "http://h/x", "m", "", 0, 7));
  EXPECT_EQ(171250, core_->fileClient()->AsynDownloadConfigFile(&id, "", "", "company", "f", 0, 1, 1, 0));
  EXPECT_EQ(171250, core_->fileClient()->AsynDownloadConfigFile(&id, "", "key", "", "f", 0, 1, 1, 0));
  EXPECT_EQ(171250, Result(Start("http:", dir_ / "g.bin")).reason);
  EXPECT_EQ(171257, Result(Start(NginxUrl("none"), dir_ / "no/such/folder/g.bin")).reason);
}

// --- the configuration file ---

TEST_F(DownloadsTest, ConfigurationDownloadReplacesTheTargetOnlyWithAWholeAnswer) {
  const std::string target = dir_ / "server.xml.tmp";
  qortest::WriteFile(target, "old");
  const std::string xml = "<ServerAddr version=\"7\"/>\n" + Pattern(15000);
  cloud_.SetDownload("company", xml);
  uint32_t id = 0;
  ASSERT_EQ(0, core_->fileClient()->AsynDownloadConfigFile(&id, "", "company-key", "company", target.c_str(), 0, 7,
                                                           1, 0));
  Ended ended = Result(id);
  EXPECT_EQ(0, ended.reason);
  EXPECT_EQ(xml.size(), ended.offset);
  EXPECT_EQ(xml, qortest::ReadFile(target));
  auto requests = cloud_.RequestsTo(kConfigPath);
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_TRUE(requests[0].signed_ok);
  EXPECT_EQ(14u, requests[0].Header("Authorization").size());
  EXPECT_EQ("{ 'type':'1','version':'7'}", requests[0].body);
  EXPECT_FALSE(requests[0].Has("Range"));

  // A non-zero statusCode in the first chunk, a status and no server: the
  // target stays as it was, and no temporary file is left.
  // A statusCode beyond 32 bits is a refusal too.
  cloud_.Script(kConfigPath, CloudAnswer::Json("{\"statusCode\":\"5\"}"));
  cloud_.Script(kConfigPath, CloudAnswer::Json("{\"statusCode\":4294967296}"));
  cloud_.Script(kConfigPath, CloudAnswer::Json("", 503));
  qortest::WriteFile(target, "old");
  for (int expected : {5, vantor::kFileErrJson, 503}) {
    id = 0;
    ASSERT_EQ(0, core_->fileClient()->AsynDownloadConfigFile(&id, "", "company-key", "company", target.c_str(), 9,
                                                             7, 1, 0));
    EXPECT_EQ(expected, Result(id).reason);
    EXPECT_EQ("old", qortest::ReadFile(target));
  }
  EXPECT_EQ("bytes=0-", cloud_.RequestsTo(kConfigPath).back().Header("Range"));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(1, files);
}

TEST_F(DownloadsTest, ConfigurationHeadLimitIs1024Bytes) {
  for (size_t head_size : {1024u, 1025u}) {
    SCOPED_TRACE(head_size);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Pad: ";
    head += std::string(head_size - head.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(head_size, head.size());
    ScriptedHttpPeer peer;
    peer.Push(ScriptedHttpPeer::Script().ReadRequest().Write(head + "body").Close());
    const std::string target = dir_ / "conf.xml";
    qortest::WriteFile(target, "old");
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/conf";
    uint32_t id = 0;
    ASSERT_EQ(0, core_->fileClient()->AsynDownloadConfigFile(&id, url.c_str(), "company-key", "company",
                                                             target.c_str(), 0, 7, 1, 0));
    EXPECT_EQ(head_size == 1024 ? 0 : 171262, Result(id).reason);
    EXPECT_EQ(head_size == 1024 ? "body" : "old", qortest::ReadFile(target));
    ASSERT_TRUE(peer.WaitDone(0, kWait));
    EXPECT_EQ(0u, peer.Received(0).rfind("POST " + url + "?sig=", 0));
  }
}

// --- the service core's roads through the flat layer ---

std::mutex g_appLock;
std::vector<std::string> g_appCalls;  // guarded by g_appLock
void AppDownload(uint32_t id, int reason, uint64_t offset) {
  std::lock_guard<std::mutex> guard(g_appLock);
  g_appCalls.push_back("download " + std::to_string(id) + "," + std::to_string(reason) + "," +
                       std::to_string(offset));
}
void AppConfig(uint32_t id, int reason, uint64_t) {
  std::lock_guard<std::mutex> guard(g_appLock);
  g_appCalls.push_back("config " + std::to_string(id) + "," + std::to_string(reason));
}

// A server-address file whose file server is the test's cloud server.
std::string Xml(int version, int file_port) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerAddr version=\"" + std::to_string(version) +
         "\">\n<Connector><server><host>10.0.0." + std::to_string(version) +
         "</host><port>8001</port></server></Connector>\n"
         "<FileServer><server><host>127.0.0.1</host><port>" + std::to_string(file_port) +
         "</port></server></FileServer>\n"
         "<LVS><server><host>lvs.example</host><port>80</port></server></LVS>\n</ServerAddr>\n";
}

std::string Gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class FlatDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = vantor::g_cbInterface;
    {
      std::lock_guard<std::mutex> guard(g_appLock);
      g_appCalls.clear();
    }
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
    qortest::TraceLines::Take();
    vantor::SetUnInitializeWaitForTest(0);
    static vantor::QorGeneralCallbacks empty{};
    ASSERT_EQ(0, servicecoreInitialize(&empty));
    SetTraceLogCallback(&CaptureLine);
    vantor::g_cbInterface.onDownloadFile = &AppDownload;
    vantor::g_cbInterface.onDownloadConfigFile = &AppConfig;
    core_ = vantor::FlatLayerCore();
    cloud_.AddSecret("company", "company-key");
    core_->fileClient()->SetFileServerAddress("127.0.0.1", cloud_.port());
    setPrivateCloud("company", "company-key");
  }
  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    vantor::g_cbInterface = saved_;
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
  }
  std::string AppCall(const std::string& prefix) {
    std::string found;
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(g_appLock);
      for (const auto& call : g_appCalls) {
        if (call.rfind(prefix, 0) == 0) found = call;
      }
      return !found.empty();
    })) << prefix;
    return found;
  }

  qortest::CloudServer cloud_{CloudOptions()};
  vantor::QorGeneralCallbacks saved_;
  vantor::ServiceCore* core_ = nullptr;
  qortest::TempDir dir_;
};

TEST_F(FlatDownloadTest, NewerServerFileArrivesAndIsKeptWithItsBakTheSameVersionIsNot) {
  const std::string file = dir_ / "server.xml";
  qortest::WriteFile(file, Xml(7, cloud_.port()));
  ASSERT_EQ(0, core_->parlix_core_set_ServerArr(file.c_str(), 5002002, 0));
  uint32_t version = 0;
  ASSERT_EQ(0, core_->parlix_core_read_serverxml(file.c_str(), &version));
  cloud_.SetDownload("company", Xml(8, cloud_.port()));
  vantor::ServiceCore::ServerFileRecord record{8, "", 0};
  ASSERT_EQ(0, core_->parlix_core_download_serverfile(8, "", record));
  const uint32_t first = core_->downloadServerFileId();
  EXPECT_EQ("config " + std::to_string(first) + ",200", AppCall("config " + std::to_string(first)));
  EXPECT_EQ(Xml(8, cloud_.port()), qortest::ReadFile(file));
  EXPECT_EQ(Xml(7, cloud_.port()), qortest::ReadFile(file + ".bak"));
  EXPECT_EQ(8u, core_->xmlVersion());

  // Announced as 9, but the file is still version 8: nothing changes.
  record.version = 9;
  ASSERT_EQ(0, core_->parlix_core_download_serverfile(9, "", record));
  const uint32_t second = core_->downloadServerFileId();
  ASSERT_NE(first, second);
  EXPECT_EQ("config " + std::to_string(second) + ",200", AppCall("config " + std::to_string(second)));
  EXPECT_EQ(Xml(8, cloud_.port()), qortest::ReadFile(file));
  EXPECT_EQ(Xml(7, cloud_.port()), qortest::ReadFile(file + ".bak"));
  EXPECT_EQ(8u, core_->xmlVersion());
  EXPECT_EQ(2u, cloud_.RequestsTo(kConfigPath).size());
}

TEST_F(FlatDownloadTest, CompressedMessageFileIsInflatedAndAConnectFailureMarksTheBalancer) {
  NginxServer nginx(NginxServer::Options{});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string text = "voice message body " + Pattern(4000);
  nginx.Put("m.gz", Gzip(text));
  const std::string target = dir_ / "m.txt";
  const std::string url = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/m.gz";
  uint32_t id = 0;
  ASSERT_EQ(0, downloadFile(&id, url.c_str(), "msg-1", target.c_str(), 0, 6));
  const std::string call = AppCall("download " + std::to_string(id));
  EXPECT_EQ(0u, call.rfind("download " + std::to_string(id) + ",200,", 0)) << call;
  EXPECT_EQ(text, qortest::ReadFile(target));
  EXPECT_FALSE(fs::exists(target + ".quvgz"));

  // Nothing listens on a port just freed.
  int port = 0;
  {
    ScriptedHttpPeer gone;
    port = gone.port();
  }
  const std::string closed = "http://127.0.0.1:" + std::to_string(port) + "/x";
  id = 0;
  qortest::TraceLines::Take();
  ASSERT_EQ(0, downloadFile(&id, closed.c_str(), "msg-2", (dir_ / "x.bin").c_str(), 0, 7));
  EXPECT_EQ("download " + std::to_string(id) + ",171251,0", AppCall("download " + std::to_string(id)));
  bool marked = false;
  for (const auto& line : qortest::TraceLines::Take()) {
    marked = marked || line.find("parlix_core_process_lvsserver_state,ip=127.0.0.1,port=0") != std::string::npos;
  }
  EXPECT_TRUE(marked);
}

}  // namespace
}  // namespace cloudtest
