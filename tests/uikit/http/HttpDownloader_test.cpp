#include "native/http/HttpDownloader.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../peers/http/NginxServer.h"
#include "../../peers/http/ScriptedHttpPeer.h"
#include "qortest_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
  int result = -1;
  bool completed = false;
  bool success = false;
  std::vector<int64_t> progress;  // "now" of each report
  int64_t total = 0;
};

Outcome Download(const std::string& url, const std::string& path, int timeout = 0, int speed = 0) {
  Outcome run;
  vantor::HttpDownloader downloader;
  if (timeout > 0) downloader.setTimeout(timeout);
  downloader.setSpeedLimit(speed);
  downloader.setUrl(url);
  downloader.setProgressCallback([&](int64_t total, int64_t now, void*) {
    run.total = total;
    run.progress.push_back(now);
    return 0;
  });
  downloader.setCompleteCallback([&](int, bool success, void*) {
    run.completed = true;
    run.success = success;
  });
  downloader.setFilePath(path);
  run.result = downloader.perform();
  return run;
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.ok()) << nginx_.error();
    base_ = "http://127.0.0.1:" + std::to_string(nginx_.port()) + "/";
  }
  qortest::TempDir dir_;
  qortest::NginxServer nginx_{qortest::NginxServer::Options{}};
  std::string base_;
};

TEST_F(DownloaderTest, AFileFromScratchReportsEachPercentAndLandsWhole) {
  const std::string body = Pattern(1000);
  nginx_.Put("c/one.bin", body);
  const std::string target = dir_ / "course/sub/one.bin";
  const Outcome run = Download(base_ + "c/one.bin", target);
  EXPECT_EQ(0, run.result);
  EXPECT_TRUE(run.completed);
  EXPECT_TRUE(run.success);
  EXPECT_EQ(body, Read(target));
  EXPECT_FALSE(fs::exists(target + ".dl"));
  EXPECT_FALSE(fs::exists(target + ".meta"));
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(1000, run.total);
  int64_t last = 0;
  for (int64_t now : run.progress) {
    EXPECT_GT(now - last, 10);  // more than one per cent since the last report
    last = now;
  }
  EXPECT_EQ(1000, run.progress.back());
}

TEST_F(DownloaderTest, APartialFileResumesFromItsLength) {
  const std::string body = Pattern(1000);
  nginx_.Put("c/resume.bin", body);
  const std::string target = dir_ / "resume.bin";
  std::ofstream(target + ".dl", std::ios::binary) << body.substr(0, 400);
  const Outcome run = Download(base_ + "c/resume.bin", target);
  EXPECT_EQ(0, run.result);
  EXPECT_TRUE(run.success);
  EXPECT_EQ(body, Read(target));
  ASSERT_FALSE(run.progress.empty());
  EXPECT_GE(run.progress.front(), 400);  // the bytes already on disk count from the first report
  ASSERT_TRUE(nginx_.WaitForLog(2));
  const auto log = nginx_.Log();
  EXPECT_EQ("HEAD /c/resume.bin \"bytes=0-\" 206", log[0]);
  EXPECT_EQ("GET /c/resume.bin \"bytes=400-\" 206", log[1]);
}

TEST_F(DownloaderTest, FailuresAndTheirResults) {
  // An empty address asks nothing.
  const Outcome empty = Download("", dir_ / "empty.bin");
  EXPECT_EQ(vantor::HttpDownloader::kSizeUnknown, empty.result);
  EXPECT_FALSE(empty.success);
  // A missing file: the body's status is the result.
  const Outcome missing = Download(base_ + "c/none.bin", dir_ / "none.bin");
  EXPECT_EQ(404, missing.result);
  EXPECT_FALSE(missing.success);
  EXPECT_FALSE(fs::exists(dir_ / "none.bin"));
  ASSERT_TRUE(nginx_.WaitForLog(2));
  EXPECT_EQ(2u, nginx_.Log().size());  // the probe and the body; nothing for the empty address
  // A time-out keeps what arrived and the record; the next attempt resumes.
  const std::string body = Pattern(2000);  // > 3 s at the slow folder's 600 B/s
  nginx_.Put("slow/cut.bin", body);
  const std::string target = dir_ / "cut.bin";
  const Outcome cut = Download(base_ + "slow/cut.bin", target, 2);
  EXPECT_EQ(28, cut.result);
  EXPECT_FALSE(cut.success);
  const uintmax_t kept = fs::file_size(target + ".dl");
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, body.size());
  EXPECT_EQ(std::string("\xD0\x07\0\0\0\0\0\0", 8), Read(target + ".meta"));  // 2000, little-endian
  const Outcome rest = Download(base_ + "slow/cut.bin", target, 60);
  EXPECT_EQ(0, rest.result);
  EXPECT_TRUE(rest.success);
  EXPECT_EQ(body, Read(target));
  EXPECT_FALSE(fs::exists(target + ".meta"));
}

TEST_F(DownloaderTest, SpeedLimitHoldsTheRate) {
  nginx_.Put("c/big.bin", Pattern(512 * 1024));
  const auto begin = std::chrono::steady_clock::now();
  const Outcome run = Download(base_ + "c/big.bin", dir_ / "big.bin", 60, 102400);
  EXPECT_EQ(0, run.result);
  EXPECT_TRUE(run.success);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 4300ms);
}

// The partial file never grows past the probed size, whatever the body
// answer: each row is a probe of 1000 bytes, then one answer to the ranged
// request for a partial file of 300 good bytes.
TEST(DownloaderPeers, ThePartialFileNeverPassesTheAnnouncedSize) {
  const std::string body = Pattern(1000);
  const std::string probe = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
  auto range = [&](size_t from, size_t length) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-999/1000\r\n"
           "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  };
  struct Row {
    const char* name;
    std::string answer;
    int result;
    bool success;
    bool fault;
    std::string partial;  // what the partial file holds afterwards (unless success)
  };
  const Row rows[] = {
      {"whole file for the range", probe + body, 0, true, false, ""},
      {"range from an earlier byte", range(100, 900) + body.substr(100), 0, true, false, ""},
      {"short 206 that brings some", range(300, 700) + body.substr(300, 100), 18, false, false, body.substr(0, 400)},
      // Cut off before its body began, as a dropped connection would be.
      {"short 206 that brings none", range(300, 700), 18, false, false, body.substr(0, 300)},
      {"short 206 from an earlier byte that brings nothing new", range(100, 900) + body.substr(100, 150), 18,
       false, true, body.substr(0, 250)},
      {"range from a later byte", range(500, 500) + body.substr(500), 23, false, true, body.substr(0, 300)},
      // Taken for the whole file, it replaces the partial one up to the size.
      {"endless body", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(200000), 23, false, true, ""},
      {"whole file of another length", "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\nConnection: close\r\n\r\n" +
       Pattern(2000), 23, false, true, body.substr(0, 300)},
      {"error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found", 404,
       false, true, body.substr(0, 300)},
      {"busy server", "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nContent-Length: 4\r\n"
       "Connection: close\r\n\r\nbusy", 503, false, false, body.substr(0, 300)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qortest::TempDir dir;
    qortest::ScriptedHttpPeer peer;
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(probe).Close());
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(row.answer).Close());
    const std::string target = dir / "f.bin";
    std::ofstream(target + ".dl", std::ios::binary) << body.substr(0, 300);
    vantor::HttpDownloader downloader;
    downloader.setUrl("http://127.0.0.1:" + std::to_string(peer.port()) + "/f.bin");
    downloader.setFilePath(target);
    EXPECT_EQ(row.result, downloader.perform());
    EXPECT_EQ(row.fault, downloader.answerFault());
    ASSERT_TRUE(peer.WaitDone(1, 30s));
    EXPECT_NE(std::string::npos, peer.Received(1).find("Range: bytes=300-"));
    if (row.success) {
      EXPECT_EQ(body, Read(target));
      EXPECT_FALSE(fs::exists(target + ".dl"));
    } else {
      EXPECT_EQ(row.partial, Read(target + ".dl"));
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST(DownloaderPeers, APartialFileOfTheWholeSizeIsFinishedWithoutATransfer) {
  qortest::TempDir dir;
  const std::string body = Pattern(1000);
  qortest::ScriptedHttpPeer peer;
  peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(
      "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n").Close());
  const std::string target = dir / "f.bin";
  std::ofstream(target + ".dl", std::ios::binary) << body;
  const Outcome run = Download("http://127.0.0.1:" + std::to_string(peer.port()) + "/f.bin", target);
  EXPECT_EQ(0, run.result);
  EXPECT_TRUE(run.success);
  EXPECT_EQ(body, Read(target));
  EXPECT_EQ(1u, peer.Connections());  // the probe only
}

TEST(DownloaderPeers, SixRedirectsFail) {
  qortest::TempDir dir;
  qortest::ScriptedHttpPeer peer;
  peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(
      "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  const Outcome run = Download("http://127.0.0.1:" + std::to_string(peer.port()) + "/loop", dir / "loop.bin");
  EXPECT_EQ(47, run.result);  // too many redirects
  EXPECT_FALSE(run.success);
  EXPECT_FALSE(fs::exists(dir / "loop.bin"));
}

TEST(DownloaderPeers, TlsTrustsOnlyTheGivenAuthority) {
  qortest::TempDir dir;
  qortest::TestCa ca(dir.path());
  ASSERT_TRUE(ca.ok());
  std::string cert, key;
  ASSERT_TRUE(ca.Issue("server", "IP:127.0.0.1,DNS:localhost", &cert, &key));
  qortest::NginxServer::Options options;
  options.cert = cert;
  options.key = key;
  qortest::NginxServer nginx(options);
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  nginx.Put("s.bin", Pattern(500));
  const std::string url = "https://127.0.0.1:" + std::to_string(nginx.tlsPort()) + "/s.bin";
  vantor::HttpDownloader::SetCaFile("");
  const Outcome untrusted = Download(url, dir / "untrusted.bin");
  EXPECT_EQ(60, untrusted.result);  // the peer's certificate is not trusted
  EXPECT_FALSE(untrusted.success);
  vantor::HttpDownloader::SetCaFile(ca.caFile());
  const Outcome trusted = Download(url, dir / "trusted.bin");
  vantor::HttpDownloader::SetCaFile("");
  EXPECT_EQ(0, trusted.result);
  EXPECT_TRUE(trusted.success);
  EXPECT_EQ(Pattern(500), Read(dir / "trusted.bin"));
}

}  // namespace
