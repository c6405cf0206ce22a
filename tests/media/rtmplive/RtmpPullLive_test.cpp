// The puller against Debian's nginx with its RTMP module on 127.0.0.1:
// a stream published by ffmpeg, a closed port, a silent listener and a
// stop during a blocked read.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "NginxRtmpServer.h"
#include "PullSupport.h"
#include "SilentListener.h"
#include "qortest_free_port.h"
#include "srs_librtmp.h"

extern char** environ;

using namespace pulltest;
using vantor_live_kit::VantorRtmpPull;

namespace {

// ffmpeg publishing a test pattern and a 1 kHz tone until killed.
pid_t SpawnPublisher(const std::string& url) {
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                                   "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=f=1000:r=44100",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25",
                                   "-bf", "0", "-c:a", "aac", "-ac", "1", "-f", "flv", url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// True once a player of `url` receives a media message: the stream is live.
bool WaitPublished(const std::string& url) {
  srs_rtmp_t probe = srs_rtmp_create(url.c_str());
  if (probe == nullptr) return false;
  srs_rtmp_set_timeout(probe, 120000, 120000);
  bool live = srs_rtmp_handshake(probe) == 0 && srs_rtmp_connect_app(probe) == 0 && srs_rtmp_play_stream(probe) == 0;
  while (live) {
    char type = 0;
    uint32_t ts = 0;
    char* data = nullptr;
    int size = 0;
    if (srs_rtmp_read_packet(probe, &type, &ts, &data, &size) != 0) {
      live = false;
      break;
    }
    free(data);
    if (type == SRS_RTMP_TYPE_AUDIO || type == SRS_RTMP_TYPE_VIDEO) break;
  }
  srs_rtmp_destroy(probe);
  return live;
}

TEST(RtmpPullLiveTest, PullsWhatFfmpegPublishes) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string url = nginx.Url("pulltest");
  // One publish for the whole test, killed at its end: a gap between two
  // publishes, or a pull started long before ffmpeg publishes on a loaded
  // machine, outlasts the puller's 3 s read time-out and ends the pull.
  const pid_t publisher = SpawnPublisher(url);
  ASSERT_GT(publisher, 0);
  ASSERT_TRUE(WaitPublished(url));
  LogCapture log;
  Recorder rec;
  {
    VantorRtmpPull pull(&rec);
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
  kill(publisher, SIGTERM);
  waitpid(publisher, nullptr, 0);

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
  pull.Start("rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/none");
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

  srs_rtmp_t closed = srs_rtmp_create(("rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/x").c_str());
  EXPECT_EQ(0, srs_rtmp_dns_resolve(closed));
  EXPECT_EQ(ERROR_SOCKET_CONNECT, srs_rtmp_connect_server(closed));
  srs_rtmp_destroy(closed);
  // Connecting resolves first when that was not done.
  srs_rtmp_t direct = srs_rtmp_create(nginx.Url("steps2").c_str());
  EXPECT_EQ(0, srs_rtmp_connect_server(direct));
  EXPECT_EQ(0, srs_rtmp_do_simple_handshake(direct));
  srs_rtmp_destroy(direct);
}
