// Uploads, downloads and their TLS handshakes end by their deadline (the
// connect time-out plus the transfer time-out) however their peer paces its
// bytes, and report the time-out code: peers that drip on a clock they
// drive, and a server that takes a connection and never reads it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "DripPeer.h"
#include "cloud_fixture.h"
#include "http/FileClient.h"
#include "http/FileClientCodes.h"
#include "http/HttpClient.h"
#include "servicecore/ServiceCore.h"

namespace cloudtest {
namespace {

using qortest::DripPeer;
using vantor::TFILEClient;
using vantor::Vrq_THttpClient;

struct Ended {
  uint32_t id;
  int reason;
};
std::mutex g_lock;
std::vector<Ended> g_ended;  // guarded by g_lock

void OnUpload(vantor::ServiceCore*, uint32_t id, int reason, uint64_t, const void*, const char*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_ended.push_back({id, reason});
}
void OnDownload(vantor::ServiceCore*, uint32_t id, int reason, uint64_t, const vantor::DownloadFileRecord*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_ended.push_back({id, reason});
}

constexpr int kConnectTimeOutMs = 2000;
constexpr int kTransferTimeOutSec = 3;

class TransferDeadlineTest : public CloudCoreTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_ended.clear();
    }
    CloudCoreTest::SetUp();
    saved_connect_ = vantor::g_currentConnectTimeoutMs.load();
    vantor::g_currentConnectTimeoutMs = kConnectTimeOutMs;
    TFILEClient::SetTransferTimeOut(kTransferTimeOutSec);
  }
  void TearDown() override {
    Vrq_THttpClient::SetClockForTest(nullptr);
    Vrq_THttpClient::SetSocketCreatedHookForTest(nullptr);
    TFILEClient::SetTransferTimeOut(0);
    vantor::g_currentConnectTimeoutMs = saved_connect_;
    CloudCoreTest::TearDown();
  }
  void AdjustTable(vantor::CoreCallbackTable* table) override {
    table->slot[73] = vantor::ToCoreSlot(&OnUpload);
    table->slot[75] = vantor::ToCoreSlot(&OnDownload);
  }
  uint32_t Upload(const std::string& url, const std::string& file) {
    uint32_t id = 0;
    EXPECT_EQ(0, core_->fileClient()->AsynUploadFile(&id, url.c_str(), "uuid-1", "company", "company-key",
                                                     file.c_str(), "a.bin", "bob", "", 7, 0, 1, false, "link-9", 0,
                                                     "", "", ""));
    return id;
  }
  uint32_t Download(const std::string& url, const std::string& file) {
    uint32_t id = 0;
    EXPECT_EQ(0, core_->fileClient()->AsynDownloadFile(&id, url.c_str(), "msg-1", file.c_str(), 0, 7));
    return id;
  }
  int Result(uint32_t id) {
    int reason = -1;
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(g_lock);
      for (const Ended& e : g_ended) {
        if (e.id == id) reason = e.reason;
      }
      return reason != -1;
    })) << "no result for " << id;
    return reason;
  }

  int saved_connect_ = 0;
  qortest::TempDir dir_;
};

TEST_F(TransferDeadlineTest, DrippingPeersEndAtTheDeadlineWithTheTimeOutCode) {
  const std::string body(100000, 'd');
  struct Case {
    const char* name;
    DripPeer::Take take;
    std::string at_once, dripped;
    bool upload, tls;
  };
  const Case cases[] = {
      {"download body", DripPeer::Take::kRequestHead,
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n", body, false, false},
      {"upload answer", DripPeer::Take::kRequest, "",
       "HTTP/1.1 200 OK\r\nContent-Length: 33\r\n\r\n{\"statusCode\":\"0\",\"offset\":\"300\"}", true, false},
      // A handshake record of 16384 bytes, its bytes a second apart.
      {"TLS handshake", DripPeer::Take::kFirstBytes, std::string("\x16\x03\x03\x40\x00", 5), std::string(16384, '\0'),
       false, true},
  };
  const std::string file = dir_ / "a.bin";
  qortest::WriteFile(file, std::string(300, 'u'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DripPeer drip(c.take, c.at_once, c.dripped);
    ASSERT_NE(0, drip.port());
    Vrq_THttpClient::SetSocketCreatedHookForTest([&drip](int fd) { drip.SetClientSocket(fd); });
    Vrq_THttpClient::SetClockForTest([&drip] { return drip.Now(); });
    const std::string url =
        std::string(c.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(drip.port()) + "/media/a.bin";
    const uint32_t id = c.upload ? Upload(url, file) : Download(url, dir_ / "got.bin");
    const int reason = Result(id);
    ASSERT_TRUE(drip.WaitDone(kWait));
    Vrq_THttpClient::SetClockForTest(nullptr);
    Vrq_THttpClient::SetSocketCreatedHookForTest(nullptr);
    EXPECT_EQ(vantor::kFileErrTimeout, reason);
    // On the peer's clock: not before the deadline, and within one second
    // after it, though every second brought a byte.
    const uint64_t deadline = DripPeer::kStartMs + kConnectTimeOutMs + kTransferTimeOutSec * 1000;
    EXPECT_GE(drip.Seen(), deadline);
    EXPECT_LE(drip.Seen(), deadline + 1000);
  }
}

TEST_F(TransferDeadlineTest, AnUploadToAServerThatNeverReadsEndsAtItsDeadline) {
  // A listener that never accepts: the kernel takes the connection and as
  // many bytes as its buffers hold, then nothing more.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, listen(listener, 4));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
  const std::string file = dir_ / "big.bin";
  qortest::WriteFile(file, std::string(64 << 20, 'b'));
  const auto start = std::chrono::steady_clock::now();
  const uint32_t id = Upload("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/upload", file);
  const int reason = Result(id);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  close(listener);
  EXPECT_EQ(vantor::kFileErrTimeout, reason);
  EXPECT_GE(elapsed, kConnectTimeOutMs + kTransferTimeOutSec * 1000 - 50);
  std::printf("upload to a server that never reads ended after %lld ms (deadline %d ms)\n",
              static_cast<long long>(elapsed), kConnectTimeOutMs + kTransferTimeOutSec * 1000);
}

}  // namespace
}  // namespace cloudtest
