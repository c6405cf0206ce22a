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

// What an earlier attempt left in P + ".meta".
std::string Record(int64_t size, const std::string& validator) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(static_cast<uint64_t>(size) >> (8 * i));
  return bytes + validator;
}

struct Outcome {
  int result = -1;
  bool completed = false;
  bool success = false;
  std::vector<int64_t> progress;  // "now" of each report
  int64_t total = 0;
};

// With stop_at, the progress callable aborts the transfer once that many
// bytes are in, as a pause does.
Outcome Download(const std::string& url, const std::string& path, int timeout = 0, int speed = 0,
                 int64_t stop_at = 0) {
  Outcome run;
  vantor::HttpDownloader downloader;
  if (timeout > 0) downloader.setTimeout(timeout);
  downloader.setSpeedLimit(speed);
  downloader.setUrl(url);
  downloader.setProgressCallback([&](int64_t total, int64_t now, void*) {
    run.total = total;
    run.progress.push_back(now);
    return stop_at > 0 && now >= stop_at ? -2 : 0;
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
  const std::string body = Pattern(2000);
  nginx_.Put("resume.bin", body);
  const std::string target = dir_ / "resume.bin";
  // Cut at its first bytes, which "held/" sends before it holds the rest.
  const Outcome first = Download(base_ + "held/resume.bin", target, 60, 0, 1);
  EXPECT_EQ(42, first.result);  // aborted by the callable
  const uintmax_t kept = fs::file_size(target + ".dl");
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, body.size());
  // nginx logs the cut answer once it finds its reader gone.
  ASSERT_TRUE(nginx_.WaitForLog(2));
  const Outcome run = Download(base_ + "resume.bin", target, 60);
  EXPECT_EQ(0, run.result);
  EXPECT_TRUE(run.success);
  EXPECT_EQ(body, Read(target));
  ASSERT_FALSE(run.progress.empty());
  EXPECT_GE(run.progress.front(), static_cast<int64_t>(kept));  // the bytes on disk count from the first report
  ASSERT_TRUE(nginx_.WaitForLog(4));
  const auto log = nginx_.Log();
  EXPECT_EQ("HEAD /resume.bin \"bytes=0-\" 206", log[2]);
  // nginx answers a range whose If-Range names another file with the whole file.
  EXPECT_EQ("GET /resume.bin \"bytes=" + std::to_string(kept) + "-\" 206", log[3]);
}

// A file replaced on the server between two attempts comes whole, byte for
// byte, whatever its length; the unchanged file resumes where the first
// attempt stopped.
class ChangingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(nginx_.ok()) << nginx_.error(); }
  qortest::NginxServer nginx_{qortest::NginxServer::Options{}};
};

TEST_F(ChangingFileTest, AResumedDownloadIsTheServersCurrentFile) {
  const std::string a = Pattern(60000);
  auto other = [](size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('A' + (i * 11) % 26);
    return bytes;
  };
  enum Change { kUnchanged, kGrown, kSameLength, kPartialLength };
  const struct {
    const char* name;
    Change change;
  } rows[] = {
      {"unchanged", kUnchanged}, {"grown", kGrown}, {"same length", kSameLength}, {"partial's length", kPartialLength}};
  const std::string base = "http://127.0.0.1:" + std::to_string(nginx_.port()) + "/";
  size_t lines = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    qortest::TempDir dir;
    const std::string target = dir / "f.bin";
    nginx_.Put("f.bin", a);
    nginx_.Age("f.bin", 3600);
    // Cut at its first bytes, which "held/" sends before it holds the rest.
    const Outcome first = Download(base + "held/f.bin", target, 60, 0, 1);
    ASSERT_EQ(42, first.result);
    const size_t kept = fs::file_size(target + ".dl");
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, a.size());
    // The cut answer is logged before the next attempt's, once nginx finds its reader gone.
    ASSERT_TRUE(nginx_.WaitForLog(lines + 2));
    std::string b = a;
    if (row.change == kGrown) b = other(120000);
    if (row.change == kSameLength) b = other(a.size());
    if (row.change == kPartialLength) b = other(kept);
    if (row.change != kUnchanged) nginx_.Put("f.bin", b);
    const Outcome second = Download(base + "f.bin", target, 60);
    EXPECT_EQ(0, second.result);
    EXPECT_TRUE(second.success);
    EXPECT_TRUE(b == Read(target));
    EXPECT_FALSE(fs::exists(target + ".dl"));
    EXPECT_FALSE(fs::exists(target + ".meta"));
    lines += 4;
    ASSERT_TRUE(nginx_.WaitForLog(lines));
    const std::string resumed = row.change == kUnchanged ? "\"bytes=" + std::to_string(kept) + "-\" 206"
                                                         : "\"bytes=0-\" 206";
    EXPECT_EQ("GET /f.bin " + resumed, nginx_.Log()[lines - 1]);
  }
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
  // 2000, little-endian, and nginx's ETag
  const std::string record = Read(target + ".meta");
  EXPECT_EQ(std::string("\xD0\x07\0\0\0\0\0\0", 8), record.substr(0, 8));
  EXPECT_EQ("\"", record.substr(8, 1));
  EXPECT_EQ("\"", record.substr(record.size() - 1));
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
  const std::string probe = "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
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
    std::string file = {};  // the file on success, when not `body`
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
      // A server that ignores If-Range, for a file replaced since the probe:
      // asked again, the probe finds the new file.
      {"range of another file", "HTTP/1.1 206 Partial Content\r\nETag: \"v2\"\r\n" + range(300, 700).substr(30) +
       Pattern(1000).substr(300), 23, false, false, body.substr(0, 300)},
      // If-Range answered with the whole file of another validator.
      {"whole file replaced since the probe", "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: 1000\r\n"
       "Connection: close\r\n\r\n" + std::string(1000, 'z'), 0, true, false, "", std::string(1000, 'z')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qortest::TempDir dir;
    qortest::ScriptedHttpPeer peer;
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(probe).Close());
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(row.answer).Close());
    const std::string target = dir / "f.bin";
    std::ofstream(target + ".dl", std::ios::binary) << body.substr(0, 300);
    std::ofstream(target + ".meta", std::ios::binary) << Record(1000, "\"v1\"");
    vantor::HttpDownloader downloader;
    downloader.setUrl("http://127.0.0.1:" + std::to_string(peer.port()) + "/f.bin");
    downloader.setFilePath(target);
    EXPECT_EQ(row.result, downloader.perform());
    EXPECT_EQ(row.fault, downloader.answerFault());
    ASSERT_TRUE(peer.WaitDone(1, 30s));
    EXPECT_NE(std::string::npos, peer.Received(1).find("Range: bytes=300-"));
    EXPECT_NE(std::string::npos, peer.Received(1).find("If-Range: \"v1\"\r\n"));
    if (row.success) {
      EXPECT_EQ(row.file.empty() ? body : row.file, Read(target));
      EXPECT_FALSE(fs::exists(target + ".dl"));
    } else {
      EXPECT_EQ(row.partial, Read(target + ".dl"));
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

// The bytes on disk are kept only while the server names the file as the
// record does: a partial file of the whole size is then finished with the
// probe alone; else the file starts over and comes whole.
TEST(DownloaderPeers, APartialFileIsKeptOnlyForTheFileItsRecordNames) {
  const std::string old_file = Pattern(1000);
  std::string now_file = old_file;
  for (char& c : now_file) c = static_cast<char>(c - 'a' + 'A');
  auto probe = [](const std::string& validators) {
    return "HTTP/1.1 200 OK\r\n" + validators + "Content-Length: 1000\r\nConnection: close\r\n\r\n";
  };
  const std::string etag = "ETag: \"v1\"\r\n";
  const std::string dated = "Last-Modified: Fri, 01 Jan 2027 10:00:00 GMT\r\n";
  const struct {
    const char* name;
    std::string validators;  // of the server's answers
    std::string partial;     // on disk before
    std::string record;      // on disk before, "-" none
    bool kept;
  } rows[] = {
      {"whole size, same ETag", etag, old_file, Record(1000, "\"v1\""), true},
      {"whole size, same date", dated, old_file, Record(1000, "Fri, 01 Jan 2027 10:00:00 GMT"), true},
      {"weak ETag, the date stands in", "ETag: W/\"w1\"\r\n" + dated, old_file,
       Record(1000, "Fri, 01 Jan 2027 10:00:00 GMT"), true},
      {"whole size, another ETag", etag, old_file, Record(1000, "\"v0\""), false},
      {"whole size, another date", dated, old_file, Record(1000, "Thu, 31 Dec 2026 10:00:00 GMT"), false},
      {"size recorded otherwise", etag, old_file.substr(0, 400), Record(400, "\"v1\""), false},
      {"a record without validator", etag, old_file.substr(0, 400), Record(1000, ""), false},
      {"no record", etag, old_file.substr(0, 400), "-", false},
      // A server without validators: nothing tells the file is the same.
      {"no validators", "", old_file.substr(0, 400), Record(1000, ""), false},
      {"only a weak ETag", "ETag: W/\"w1\"\r\n", old_file.substr(0, 400), Record(1000, "W/\"w1\""), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    qortest::TempDir dir;
    qortest::ScriptedHttpPeer peer;
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(probe(row.validators)).Close());
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(probe(row.validators) + now_file).Close());
    const std::string target = dir / "f.bin";
    std::ofstream(target + ".dl", std::ios::binary) << row.partial;
    if (row.record != "-") std::ofstream(target + ".meta", std::ios::binary) << row.record;
    const Outcome run = Download("http://127.0.0.1:" + std::to_string(peer.port()) + "/f.bin", target);
    EXPECT_EQ(0, run.result);
    EXPECT_TRUE(run.success);
    EXPECT_FALSE(fs::exists(target + ".meta"));
    if (row.kept) {
      EXPECT_EQ(old_file, Read(target));
      EXPECT_EQ(1u, peer.Connections());  // the probe only
    } else {
      EXPECT_EQ(now_file, Read(target));
      ASSERT_TRUE(peer.WaitDone(1, 30s));
      EXPECT_NE(std::string::npos, peer.Received(1).find("Range: bytes=0-"));
      EXPECT_EQ(std::string::npos, peer.Received(1).find("If-Range"));
    }
  }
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
