// The puller against Debian's nginx with its RTMP module on 127.0.0.1:
// a stream published by ffmpeg, a closed port, a silent listener and a
// stop during a blocked read.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "NginxRtmpServer.h"
#include "PullSupport.h"
#include "SilentListener.h"

using namespace pulltest;
using vantor_live_kit::VantorRtmpPull;

namespace {

// A port that nothing listens on: bound, then closed.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

TEST(RtmpPullLiveTest, PullsWhatFfmpegPublishes) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string url = nginx.Url("pulltest");
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    // Published again until the test is done (ffmpeg ends with its input).
    while (!stop) {
      const std::string cmd =
          "ffmpeg -v error -re -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=1000:r=44100 -t 6 "
          "-c:v libx264 -preset ultrafast -tune zerolatency -g 25 -bf 0 -c:a aac -ac 1 -f flv '" +
          url + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0 && !stop) std::this_thread::yield();
    }
  });
  LogCapture log;
  Recorder rec;
  {
    VantorRtmpPull pull(&rec);
    // nginx answers a play of a stream not yet published, and sends its
    // tags once it is.
    pull.Start(url + "?token=secret");
    EXPECT_TRUE(rec.WaitFor([&] {
      if (rec.connected < 1 || rec.audio.size() < 20) return false;
      for (const auto& v : rec.video) {
        if (v.data.compare(0, 5, kSc4 + B({0x67})) == 0) return true;
      }
      return false;
    }));
    pull.Stop();
  }
  stop = true;
  publisher.join();

  std::lock_guard<std::mutex> g(rec.lock);
  EXPECT_EQ(1, rec.connected);
  EXPECT_TRUE(rec.failures.empty());
  for (const auto& v : rec.video) {
    ASSERT_GE(v.data.size(), 5u);
    EXPECT_TRUE(v.data.compare(0, 4, kSc4) == 0 || v.data.compare(0, 3, kSc3) == 0);
    if ((v.data[4] & 0x1F) == 7) {
      // A key frame: SPS, then PPS, then the IDR slice.
      EXPECT_NE(std::string::npos, v.data.find(kSc4 + B({0x68})));
      EXPECT_NE(std::string::npos, v.data.find(kSc3 + B({0x65})));
    }
  }
  for (const auto& a : rec.audio) {
    ASSERT_GE(a.data.size(), 8u);
    EXPECT_EQ(0xFF, static_cast<uint8_t>(a.data[0]));
    EXPECT_EQ(0xF9, static_cast<uint8_t>(a.data[1]));
    EXPECT_EQ(0x50, static_cast<uint8_t>(a.data[2]));         // LC, 44.1 kHz
    EXPECT_EQ(0x40, static_cast<uint8_t>(a.data[3]) & 0xC0);  // mono
    const size_t length =
        ((a.data[3] & 3) << 11) | (static_cast<uint8_t>(a.data[4]) << 3) | (static_cast<uint8_t>(a.data[5]) >> 5);
    EXPECT_EQ(a.data.size(), length);
  }
  const std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("rtmp simple handshake ok.\n"));
  EXPECT_NE(std::string::npos, text.find("rtmp connect vhost/app ok.\n"));
  EXPECT_NE(std::string::npos, text.find("rtmp play stream command ok.\n"));
  EXPECT_NE(std::string::npos, text.find("Start pull rtmp url: " + url + "\n"));
  EXPECT_EQ(std::string::npos, text.find("secret"));
}

TEST(RtmpPullLiveTest, ClosedPortFailsTheHandshake) {
  LogCapture log;
  Recorder rec;
  VantorRtmpPull pull(&rec);
  pull.Start("rtmp://127.0.0.1:" + std::to_string(ClosedPort()) + "/live/none");
  ASSERT_TRUE(rec.WaitFor([&] { return !rec.failures.empty(); }));
  pull.Stop();
  EXPECT_EQ(1u, rec.failures.size());
  EXPECT_NE(0, rec.failures[0]);
  EXPECT_EQ(0, rec.connected);
  EXPECT_EQ(1u, log.Count("rtmp simple handshake failed.\n"));
  EXPECT_EQ(1u, log.Count("shutdown rtmp puller thread done.\n"));
}

TEST(RtmpPullLiveTest, SilentListenerFailsAfterTheTimeOut) {
  qortest::SilentListener silent;
  Recorder rec;
  VantorRtmpPull pull(&rec);
  pull.Start("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/none");
  ASSERT_TRUE(rec.WaitFor([&] { return !rec.failures.empty(); }));
  pull.Stop();
  EXPECT_EQ(1u, rec.failures.size());
  EXPECT_EQ(ERROR_SOCKET_TIMEOUT, rec.failures[0]);
}

TEST(RtmpPullLiveTest, StopDuringABlockedReadReportsNothing) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  LogCapture log;
  Recorder rec;
  VantorRtmpPull pull(&rec);
  pull.Start(nginx.Url("nobody"));  // never published: the read blocks
  ASSERT_TRUE(rec.WaitFor([&] { return rec.connected == 1; }));
  pull.Stop();
  EXPECT_TRUE(rec.failures.empty());
  EXPECT_EQ(0, log.Count("Srs rtmp read packet faild"));
  EXPECT_EQ(1u, log.Count("stop rtmp puller.\n"));
  // A client that cannot be made ends its thread with one failure.
  VantorRtmpPull bad(&rec);
  bad.Start("not-a-url");
  ASSERT_TRUE(rec.WaitFor([&] { return rec.failures.size() == 1; }));
  bad.Stop();
  EXPECT_EQ(ERROR_RTMP_URL, rec.failures[0]);
}

}  // namespace

TEST(RtmpPullLiveTest, ClientStepsResolveConnectAndHandshakeApart) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  srs_rtmp_t r = srs_rtmp_create(nginx.Url("steps").c_str());
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(ERROR_RTMP_STATE, srs_rtmp_do_simple_handshake(r)) << "before a connection";
  EXPECT_EQ(0, srs_rtmp_dns_resolve(r));
  EXPECT_EQ(0, srs_rtmp_connect_server(r));
  EXPECT_EQ(0, srs_rtmp_do_simple_handshake(r));
  EXPECT_EQ(0, srs_rtmp_connect_app(r));
  EXPECT_EQ(0, srs_rtmp_publish_stream(r));
  srs_rtmp_destroy(r);

  srs_rtmp_t closed = srs_rtmp_create(("rtmp://127.0.0.1:" + std::to_string(ClosedPort()) + "/live/x").c_str());
  EXPECT_EQ(0, srs_rtmp_dns_resolve(closed));
  EXPECT_EQ(ERROR_SOCKET_CONNECT, srs_rtmp_connect_server(closed));
  srs_rtmp_destroy(closed);
  // Connecting resolves first when that was not done.
  srs_rtmp_t direct = srs_rtmp_create(nginx.Url("steps2").c_str());
  EXPECT_EQ(0, srs_rtmp_connect_server(direct));
  EXPECT_EQ(0, srs_rtmp_do_simple_handshake(direct));
  srs_rtmp_destroy(direct);
}
