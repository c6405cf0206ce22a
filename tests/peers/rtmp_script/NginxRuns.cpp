#include "NginxRuns.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FfmpegPublisher.h"
#include "NginxRtmpServer.h"
#include "srs_librtmp.h"

namespace qortest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

double Slowdown() {
  const char* text = std::getenv("QOR_TEST_SLOWDOWN");
  const double factor = text != nullptr ? std::atof(text) : 1.0;
  return factor >= 1.0 ? factor : 1.0;
}

// The guest's and the engine's no-picture rule: video without a key
// picture for this long is told (the player kit has no such rule).
constexpr int64_t kNoPictureRuleMs = 12000;

milliseconds Scaled(int64_t ms) { return milliseconds(static_cast<int64_t>(static_cast<double>(ms) * Slowdown())); }

template <class F>
bool WaitFor(F done, milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// A player of its own on the stream that tells when a key picture passes,
// and its stamp, so that the puller under test can join just after one.
class KeyPictureWatch {
 public:
  struct Key {
    Clock::time_point at;
    uint32_t timestamp = 0;
  };
  explicit KeyPictureWatch(const std::string& url) : rtmp_(srs_rtmp_create(url.c_str())) {
    if (rtmp_ == nullptr) return;
    srs_rtmp_set_timeout(rtmp_, 60000, 10000);
    thread_ = std::thread([this] {
      if (srs_rtmp_handshake(rtmp_) != 0 || srs_rtmp_connect_app(rtmp_) != 0 || srs_rtmp_play_stream(rtmp_) != 0) {
        return;
      }
      while (!stop_) {
        char type = 0;
        uint32_t timestamp = 0;
        char* data = nullptr;
        int size = 0;
        if (srs_rtmp_read_packet(rtmp_, &type, &timestamp, &data, &size) != 0) return;
        if (type == SRS_RTMP_TYPE_VIDEO && size > 2 && data[1] == 1) {
          std::lock_guard<std::mutex> guard(lock_);
          // A key picture's NAL units, not the sequence header.
          if ((static_cast<uint8_t>(data[0]) >> 4) == 1) keys_.push_back({Clock::now(), timestamp});
          lastVideo_ = timestamp;
        }
        std::free(data);
      }
    });
  }
  ~KeyPictureWatch() {
    stop_ = true;
    if (rtmp_ != nullptr) srs_rtmp_close_socket(rtmp_);
    if (thread_.joinable()) thread_.join();
    if (rtmp_ != nullptr) srs_rtmp_destroy(rtmp_);
  }
  // When each key picture passed.
  std::vector<Clock::time_point> keys() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Clock::time_point> at;
    for (const Key& k : keys_) at.push_back(k.at);
    return at;
  }
  std::vector<Key> keyPictures() {
    std::lock_guard<std::mutex> guard(lock_);
    return keys_;
  }
  // The stamp of the last picture that passed.
  uint32_t lastVideo() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastVideo_;
  }

 private:
  srs_rtmp_t rtmp_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<Key> keys_;
  uint32_t lastVideo_ = 0;
  std::thread thread_;
};

// A TCP relay on a free port of 127.0.0.1 to nginx, whose connections a
// test can cut; a puller that connects again is relayed again.
class CutRelay {
 public:
  explicit CutRelay(int targetPort) : target_(targetPort) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(target_));
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
          close(client);
          if (server >= 0) close(server);
          continue;
        }
        std::lock_guard<std::mutex> guard(lock_);
        ++connections_;
        links_.emplace_back();
        Link& link = links_.back();
        link.client = client;
        link.server = server;
        link.thread = std::thread([&link] { Forward(link.client, link.server); });
      }
    });
  }
  ~CutRelay() {
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    Cut();
    std::lock_guard<std::mutex> guard(lock_);
    for (Link& link : links_) {
      if (link.thread.joinable()) link.thread.join();
      close(link.client);
      close(link.server);
    }
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return port_; }
  int connections() {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_;
  }
  // Ends every relayed connection at once.
  void Cut() {
    std::lock_guard<std::mutex> guard(lock_);
    for (Link& link : links_) {
      shutdown(link.client, SHUT_RDWR);
      shutdown(link.server, SHUT_RDWR);
    }
  }

 private:
  struct Link {
    int client = -1, server = -1;
    std::thread thread;
  };
  static void Forward(int a, int b) {
    char buffer[65536];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) return;
      for (int i = 0; i < 2; ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t done = 0; done < n;) {
          const ssize_t w = write(fds[1 - i].fd, buffer + done, static_cast<size_t>(n - done));
          if (w <= 0) return;
          done += w;
        }
      }
    }
  }

  const int target_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex lock_;
  std::list<Link> links_;  // stable addresses for their threads
  int connections_ = 0;
};

bool ServerUp(const NginxRtmpServer& nginx) {
  if (nginx.ok()) return true;
  ADD_FAILURE() << "nginx-rtmp: " << nginx.error();
  return false;
}

}  // namespace

LongKeyFigures RunLongKeyInterval(const char* name, PullerUnderTest& puller) {
  LongKeyFigures f;
  NginxRtmpServer nginx;
  if (!ServerUp(nginx)) return f;
  const std::string url = nginx.Url("longkey");
  KeyPictureWatch watch(url);
  // The time-coded stream: its key pictures, at seconds 0, 10, 20, are
  // flashes, each beside its second's beep.
  FfmpegPublisher ffmpeg(url, FfmpegStream{kTimeCodedPicture, kTimeCodedSound, 250, 120});
  // Joined just after the stream's first key picture: the next comes 10 s
  // later.
  if (!WaitFor([&] { return !watch.keys().empty(); }, Scaled(30000))) {
    ADD_FAILURE() << name << ": no key picture from nginx";
    return f;
  }
  const Clock::time_point joined = Clock::now();
  const uint32_t joinedStamp = watch.lastVideo();
  puller.Start(url);
  const bool shown = WaitFor([&] { return !puller.Pictures().empty(); }, Scaled(60000));
  // The puller goes on past the no-picture rule's time, still telling
  // nothing, and shows the flashes of the seconds after the key picture.
  WaitFor([&] { return Clock::now() - joined > milliseconds(14000) && puller.Flashes().size() >= 4; },
          Scaled(60000));
  const std::vector<KeyPictureWatch::Key> keys = watch.keyPictures();
  const std::vector<DecodedPicture> pictures = puller.Pictures();
  const std::vector<TimeCodeEvent> flashes = puller.Flashes(), beeps = puller.Beeps();
  const std::vector<int> failures = puller.Failures();
  const std::vector<std::string> reports = puller.Reports();
  const int tone = puller.BlocksOfTone(500) + puller.BlocksOfTone(1000) + puller.BlocksOfTone(2000);
  puller.Stop();
  // The key picture the puller could begin with: the first after the join.
  const auto next = std::find_if(keys.begin(), keys.end(), [&](const KeyPictureWatch::Key& k) {
    return k.at > joined && k.timestamp > joinedStamp;
  });
  if (shown) f.firstPictureMs = Ms(pictures.front().at - joined);
  if (next != keys.end()) f.nextKeyMs = Ms(next->at - joined);
  // The first flash shown and the beep of its second; the flashes after it
  // and theirs, as the stream goes on.
  const std::vector<FlashBeepPair> pairs = PairFlashesAndBeeps(flashes, beeps);
  const bool keyPaired = !flashes.empty() && !pairs.empty() && pairs.front().flashAt == flashes.front().at;
  std::vector<int64_t> later;
  for (size_t i = keyPaired ? 1 : 0; i < pairs.size(); ++i) later.push_back(pairs[i].offsetMs);
  const int64_t keyOffset = keyPaired ? pairs.front().offsetMs : 0, laterOffset = MedianOf(later);
  // The seconds of the stream the puller played before it showed the key
  // picture (each second's beep, but the key picture's own).
  const int64_t secondsBefore =
      flashes.empty() ? 0 : std::count_if(beeps.begin(), beeps.end(), [&](const TimeCodeEvent& b) {
        return b.at < flashes.front().at - milliseconds(500);
      });
  std::printf("[nginx] %s, key picture every 250 pictures, joined just after one (stamp %u): first picture %lld ms "
              "after the join, stamped %u; the next key picture, stamped %u, passed %lld ms after the join; %lld s of "
              "the stream heard before it; picture minus sound %lld ms at the key picture, %lld ms after it (%zu); "
              "%zu failures and %zu reports told, %d blocks of the beeps heard\n",
              name, joinedStamp, static_cast<long long>(f.firstPictureMs), shown ? pictures.front().timestamp : 0,
              next != keys.end() ? next->timestamp : 0, static_cast<long long>(f.nextKeyMs),
              static_cast<long long>(secondsBefore), static_cast<long long>(keyOffset),
              static_cast<long long>(laterOffset), later.size(), failures.size(), reports.size(), tone);
  for (const std::string& r : reports) std::printf("[nginx] %s told: %s\n", name, r.c_str());
  EXPECT_TRUE(shown) << name;
  if (next == keys.end()) {
    ADD_FAILURE() << name << ": no key picture after the join";
  } else if (shown) {
    // The first picture shown is the first key picture after the join...
    EXPECT_EQ(next->timestamp, pictures.front().timestamp) << name;
  }
  // ... beside its second's sound, and not held back past it: its picture
  // minus sound is at most that of the seconds after it, give or take a
  // loaded machine's late thread for one picture (the guest shows it at
  // once and brings the next pictures in step with the sound) ...
  EXPECT_TRUE(keyPaired) << name << ": the key picture's flash has no beep of its second";
  EXPECT_FALSE(later.empty()) << name;
  EXPECT_LE(keyOffset, laterOffset + 500) << name;
  // ... before the no-picture rule's time of the stream, as the puller
  // played it, and with nothing told.
  EXPECT_LT(secondsBefore * 1000, kNoPictureRuleMs) << name;
  EXPECT_TRUE(failures.empty()) << name << ": first failure " << (failures.empty() ? 0 : failures.front());
  EXPECT_TRUE(reports.empty()) << name << ": " << (reports.empty() ? "" : reports.front());
  EXPECT_GT(tone, 0) << name;
  return f;
}

SoundOnlyFigures RunSoundOnly(const char* name, PullerUnderTest& puller) {
  SoundOnlyFigures f;
  NginxRtmpServer nginx;
  if (!ServerUp(nginx)) return f;
  const std::string url = nginx.Url("soundonly");
  FfmpegPublisher ffmpeg(url, FfmpegStream{"", "sine=f=440:r=44100", 25, 120});
  const Clock::time_point started = Clock::now();
  puller.Start(url);
  // 15 s of the stream, heard.
  WaitFor([&] { return Clock::now() - started > milliseconds(15000); }, Scaled(60000));
  f.toneBlocks = puller.BlocksOfTone(440);
  const std::vector<int> failures = puller.Failures();
  const std::vector<std::string> reports = puller.Reports();
  const size_t pictures = puller.Pictures().size();
  puller.Stop();
  std::printf("[nginx] %s, sound alone for 15 s: %d blocks of 10 ms of the 440 Hz tone heard, %zu failures and %zu "
              "reports told, %zu pictures\n",
              name, f.toneBlocks, failures.size(), reports.size(), pictures);
  for (const std::string& r : reports) std::printf("[nginx] %s told: %s\n", name, r.c_str());
  // Most of the 15 s, past the pullers' buffering.
  EXPECT_GE(f.toneBlocks, 500) << name;
  EXPECT_TRUE(failures.empty()) << name << ": first failure " << (failures.empty() ? 0 : failures.front());
  EXPECT_TRUE(reports.empty()) << name << ": " << (reports.empty() ? "" : reports.front());
  return f;
}

AvSyncFigures RunAvSyncAcrossACut(const char* name, PullerUnderTest& puller) {
  AvSyncFigures f;
  NginxRtmpServer nginx;
  if (!ServerUp(nginx)) return f;
  const std::string url = nginx.Url("timecoded");
  KeyPictureWatch watch(url);
  FfmpegPublisher ffmpeg(url, FfmpegStream{kTimeCodedPicture, kTimeCodedSound, 25, 120});
  if (!WaitFor([&] { return !watch.keys().empty(); }, Scaled(30000))) {
    ADD_FAILURE() << name << ": no key picture from nginx";
    return f;
  }
  CutRelay relay(nginx.port());
  const std::string relayed = "rtmp://127.0.0.1:" + std::to_string(relay.port()) + "/live/timecoded";
  puller.Start(relayed);
  // Six seconds of flashes, then the cut.
  if (!WaitFor([&] { return puller.Flashes().size() >= 7; }, Scaled(60000))) {
    ADD_FAILURE() << name << ": " << puller.Flashes().size() << " flashes before the cut";
    puller.Stop();
    return f;
  }
  const Clock::time_point cutAt = Clock::now();
  relay.Cut();
  // The puller takes the stream again; seven more flashes after it did.
  const bool again = WaitFor([&] { return relay.connections() >= 2; }, Scaled(60000));
  const Clock::time_point againAt = Clock::now();
  WaitFor(
      [&] {
        const std::vector<TimeCodeEvent> flashes = puller.Flashes();
        return std::count_if(flashes.begin(), flashes.end(), [&](const TimeCodeEvent& e) { return e.at > againAt; }) >=
               7;
      },
      Scaled(60000));
  const std::vector<TimeCodeEvent> flashes = puller.Flashes(), beeps = puller.Beeps();
  const size_t failures = puller.Failures().size();
  puller.Stop();
  std::vector<int64_t> before, after;
  std::string all;
  bool firstAfter = true;
  for (const FlashBeepPair& pair : PairFlashesAndBeeps(flashes, beeps)) {
    const int64_t at = Ms(pair.flashAt - cutAt);
    all += " " + std::to_string(at) + ":" + std::to_string(pair.offsetMs);
    if (pair.flashAt < cutAt) {
      // From the stream's third second on, past the start's buffering.
      if (pair.flashAt - flashes.front().at >= milliseconds(1500)) before.push_back(pair.offsetMs);
    } else if (pair.flashAt > againAt) {
      // From the second flash after the stream came back.
      if (!firstAfter) after.push_back(pair.offsetMs);
      firstAfter = false;
    }
  }
  f.before = before.size();
  f.after = after.size();
  f.beforeMs = MedianOf(before);
  f.afterMs = MedianOf(after);
  f.ok = again && !before.empty() && !after.empty();
  std::printf("[nginx a/v sync] %s, connection cut and taken again (%d connections, %zu failures told): picture minus "
              "sound %lld ms before the cut (%zu), %lld ms after (%zu); by ms from the cut:%s\n",
              name, relay.connections(), failures, static_cast<long long>(f.beforeMs), f.before,
              static_cast<long long>(f.afterMs), f.after, all.c_str());
  EXPECT_TRUE(f.ok) << name;
  EXPECT_LE(std::llabs(f.afterMs - f.beforeMs), 100) << name;
  return f;
}

}  // namespace qortest
