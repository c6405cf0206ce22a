// The media engine frame: lifecycle of the two engines, the export shape's
// engine checks, the version text and the trace with its rotating file.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"
#include "webrtc/trace.h"
#include "webrtc/udp_transport.h"

namespace {

using mediatest::HookLines;
namespace fs = std::filesystem;

class MediaFrame : public ::testing::Test {
 protected:
  void SetUp() override { mediatest::ResetEngine(); }
  void TearDown() override { mediatest::ResetEngine(); }
  // Trace on at `level` into a file of the test's folder.
  void TraceOn(int level, int limitMb = 0) {
    ASSERT_EQ(0, QuvMedia_set_trace(log_.c_str(), &HookLines::Hook, level, limitMb));
    HookLines::Take();
  }
  qortest::TempDir dir_;
  std::string log_ = dir_ / "media.log";
};

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> Backups(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".bak") out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MediaFrame, LifecycleTable) {
  TraceOn(19);
  EXPECT_EQ(-99, QuvMedia_uninit_audio());
  EXPECT_EQ(-99, QuvMedia_uninit_video());
  EXPECT_EQ(-99, QuvMedia_releaseAll());

  // Voice first, then video: the second links them, once.
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(1, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_init_video());
  EXPECT_EQ(1, QuvMedia_init_video());
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "SetVoiceEngine("));

  // A screen list handed out, then a second init and the uninit: the
  // sanitizer build sees neither a leak nor a use after free.
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  int share = -1;
  ASSERT_EQ(0, QuvMedia_allocate_desktopShare_capture(&share, 0));
  int* screens = nullptr;
  QuvMedia_get_screen_list(share, &screens);
  EXPECT_EQ(1, QuvMedia_init_video());
  QuvMedia_get_screen_list(share, &screens);
  EXPECT_EQ(0, QuvMedia_uninit_video());
  EXPECT_EQ(-99, QuvMedia_uninit_video());
  EXPECT_EQ(0, QuvMedia_uninit_audio());

  // Video first, then voice.
  HookLines::Take();
  ASSERT_EQ(0, QuvMedia_init_video());
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "SetVoiceEngine("));

  // Init, uninit, init again.
  EXPECT_EQ(0, QuvMedia_uninit_audio());
  EXPECT_EQ(0, QuvMedia_init_audio());
  int channel = -1;
  EXPECT_EQ(0, QuvMedia_audio_create_channel(&channel, false));
  EXPECT_GE(channel, 0);
}

TEST_F(MediaFrame, ReleaseAllClosesTheTransportTable) {
  ASSERT_EQ(0, QuvMedia_init_video());
  auto transport = vantor_rtc::UdpTransport::Create(0);
  struct Nobody : vantor_rtc::UdpTransportReceiver {
    void IncomingRTPPacket(const uint8_t*, size_t, const char*, uint16_t) override {}
    void IncomingRTCPPacket(const uint8_t*, size_t, const char*, uint16_t) override {}
  } nobody;
  ASSERT_EQ(0, transport->InitializeReceiveSockets(&nobody, 0, 0, "127.0.0.1"));
  ASSERT_EQ(0, transport->StartReceiving());
  const uint16_t port = transport->LocalRtpPort();
  ASSERT_NE(0, port);
  EXPECT_EQ(1u, vantor_rtc::UdpTransport::TableSize());

  EXPECT_EQ(0, QuvMedia_releaseAll());
  EXPECT_EQ(0u, vantor_rtc::UdpTransport::TableSize());
  EXPECT_FALSE(transport->Receiving());
  // The port is free again: a socket without address reuse binds it.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  close(fd);
}

TEST_F(MediaFrame, ExportsBeforeTheirEngineAnswer998WithTheEnginesLine) {
  TraceOn(19);
  EXPECT_EQ(-998, QuvMdeia_num_of_capture_devices());
  auto lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "m_vie is null, video engine need be init first, ret = -998."));
  EXPECT_EQ(0u, HookLines::Count(lines, "ends..."));

  bool muted = false;
  EXPECT_EQ(-998, QuvMedia_get_mute_status(&muted));
  lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "m_voe is null, voice engine need be init first, ret = -998."));

  // With its engine, the same export writes its entry and exit lines.
  ASSERT_EQ(0, QuvMedia_init_video());
  HookLines::Take();
  EXPECT_EQ(0, QuvMdeia_num_of_capture_devices());
  lines = HookLines::Take();
  EXPECT_EQ(2u, HookLines::Count(lines, "QuvMdeia_num_of_capture_devices:"));
  EXPECT_EQ(1u, HookLines::Count(lines, "begins..."));
  EXPECT_EQ(1u, HookLines::Count(lines, "ends... with capture num: 0 "));
  EXPECT_EQ(2u, HookLines::Count(lines, "MEDIA API"));
}

TEST_F(MediaFrame, VersionIsBuiltOnce) {
  const char* first = QuvMedia_get_Version();
  EXPECT_EQ(first, QuvMedia_get_Version());
  const std::regex form(
      "vantor_rtc_version: v0\\.1\\.0\\.95#Linux#[a-z0-9_]+#voice=true#video=true#"
      "[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  EXPECT_TRUE(std::regex_match(first, form)) << first;
}

TEST_F(MediaFrame, TraceNameAndLimitKeepEarlierValues) {
  // A null name keeps "./mediaConsole.log", in the working folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir_.path());
  ASSERT_EQ(0, QuvMedia_set_trace(nullptr, &HookLines::Hook, 19, 0));
  WriteLogToFile("into the default file");
  EXPECT_EQ(0, QuvMedia_un_trace());
  fs::current_path(before);
  const auto lines = FileLines(dir_ / "mediaConsole.log");
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "into the default file"));

  // The first limit is 100 MiB; 0 keeps the one set before.
  TraceOn(19, 0);
  ASSERT_EQ(0, QuvMedia_set_trace(nullptr, nullptr, 19, 0));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "file size limit:100 MB"));
  ASSERT_EQ(0, QuvMedia_set_trace(nullptr, nullptr, 19, 3));
  ASSERT_EQ(0, QuvMedia_set_trace(nullptr, nullptr, 19, 0));
  auto kept = HookLines::Take();
  EXPECT_EQ(2u, HookLines::Count(kept, "file size limit:3 MB"));
  EXPECT_EQ(2u, HookLines::Count(kept, "log_name:" + log_));

  EXPECT_EQ(0, QuvMedia_un_trace());
  EXPECT_EQ(-1, QuvMedia_un_trace());
  EXPECT_EQ(0, WriteLogToFile("trace off"));
  EXPECT_TRUE(HookLines::Take().empty());
}

TEST_F(MediaFrame, LongMessagesAreCut) {
  TraceOn(19);
  const std::string text(3000, 'x');
  WriteLogToFile("%s", text.c_str());
  const auto lines = HookLines::Take();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(std::string(2047, 'x'), lines[0]);
}

TEST_F(MediaFrame, FileRotatesAtItsLimit) {
  TraceOn(19, 1);
  const std::string filler(999, 'r');
  int written = 0;
  while (Backups(dir_.path()).empty() && written < 5000) {
    WriteLogToFile("%05d %s", written, filler.c_str());
    ++written;
  }
  const auto backups = Backups(dir_.path());
  ASSERT_EQ(1u, backups.size());
  EXPECT_TRUE(std::regex_match(backups[0], std::regex(".*/media\\.log-[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-"
                                                      "[0-9]{2}\\.bak")))
      << backups[0];
  // The line that reached the limit is the backup's last line.
  const auto old = FileLines(backups[0]);
  ASSERT_FALSE(old.empty());
  char last[16];
  std::snprintf(last, sizeof(last), "%05d", written - 1);
  EXPECT_EQ(0u, old.back().find(last));
  const auto size = fs::file_size(backups[0]);
  EXPECT_GE(size, 1048576u);
  EXPECT_LT(size - old.back().size() - 1, 1048576u);
  // The log file starts empty; the next line is its first.
  EXPECT_EQ(0u, fs::file_size(log_));
  WriteLogToFile("next");
  EXPECT_EQ(std::vector<std::string>{"next"}, FileLines(log_));
}

TEST_F(MediaFrame, LevelTableThroughTheHook) {
  struct Row {
    int level;
    bool critical, warning, api, debug;
  };
  const Row rows[] = {
      {20, true, false, false, false}, {21, true, false, false, false}, {22, true, true, false, false},
      {23, true, true, true, false},   {25, true, true, true, true},    {19, true, true, true, true},
      {26, true, true, true, true},
  };
  ASSERT_EQ(0, QuvMedia_init_audio());
  for (const Row& row : rows) {
    TraceOn(row.level);
    vantor_rtc::Trace::Add(vantor_rtc::kTraceCritical, vantor_rtc::kTraceVoice, 0, "critical line");
    vantor_rtc::Trace::Add(vantor_rtc::kTraceDebug, vantor_rtc::kTraceVoice, 0, "debug line");
    EXPECT_EQ(1, QuvMedia_init_audio());
    const auto lines = HookLines::Take();
    EXPECT_EQ(row.critical, HookLines::Count(lines, "critical line") == 1) << row.level;
    EXPECT_EQ(row.warning, HookLines::Count(lines, "Voice engine already create") == 1) << row.level;
    EXPECT_EQ(row.api, HookLines::Count(lines, "begins...") == 1) << row.level;
    EXPECT_EQ(row.debug, HookLines::Count(lines, "debug line") == 1) << row.level;
    EXPECT_EQ(0, QuvMedia_un_trace());
  }
}

TEST_F(MediaFrame, BannerOncePerEngineLifeAndInTheFile) {
  TraceOn(19);
  ASSERT_EQ(0, QuvMedia_init_audio());
  auto lines = HookLines::Take();
  ASSERT_EQ(1u, HookLines::Count(lines, " QUVMEDIA LOG BEGIN "));
  EXPECT_EQ(1u, HookLines::Count(lines, std::string(91, '*')));
  EXPECT_EQ(2u, HookLines::Count(lines, "**" + std::string(87, ' ') + "**"));
  EXPECT_EQ(1u, HookLines::Count(lines, std::string("**    ") + QuvMedia_get_Version() + "    **"));

  ASSERT_EQ(0, QuvMedia_init_video());
  EXPECT_EQ(0u, HookLines::Count(HookLines::Take(), "QUVMEDIA LOG BEGIN"));

  // An uninit closes the file; the next init prints the banner again, and
  // with the trace still on it lands in the file too.
  ASSERT_EQ(0, QuvMedia_uninit_video());
  ASSERT_EQ(0, QuvMedia_uninit_audio());
  ASSERT_EQ(0, QuvMedia_init_audio());
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "QUVMEDIA LOG BEGIN"));
  int banners = 0;
  for (const auto& l : FileLines(log_)) banners += l.find("QUVMEDIA LOG BEGIN") != std::string::npos;
  EXPECT_EQ(2, banners);
}

TEST_F(MediaFrame, ConcurrentWritersLoseNoLineAcrossRotationAndTraceOff) {
  TraceOn(19, 1);
  constexpr int kThreads = 8, kLines = 1500;
  const std::string filler(200, 'c');
  std::atomic<int> done{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        WriteLogToFile("w%d %d %s", t, i, filler.c_str());
        done.fetch_add(1);
      }
    });
  }
  // Turn the trace off while writers run.
  while (done.load() < kThreads * kLines / 2) std::this_thread::yield();
  EXPECT_EQ(0, QuvMedia_un_trace());
  for (auto& w : writers) w.join();

  std::vector<std::string> files = Backups(dir_.path());
  files.push_back(log_);
  std::map<int, std::vector<int>> seen;
  for (const auto& file : files) {
    for (const auto& l : FileLines(file)) {
      int t = -1, i = -1;
      if (std::sscanf(l.c_str(), "w%d %d", &t, &i) == 2) seen[t].push_back(i);
    }
  }
  EXPECT_GE(Backups(dir_.path()).size(), 1u);
  for (int t = 0; t < kThreads; ++t) {
    // Each writer's lines in the files are its first ones, none missing.
    std::vector<int>& got = seen[t];
    std::sort(got.begin(), got.end());
    for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(static_cast<int>(k), got[k]) << "writer " << t;
  }
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

TEST(MediaLibrary, ExportsExactlyTheFunctionInterface) {
  const std::string symbols = Shell(std::string("nm -D --defined-only ") + QOR_VANTOR_RTC_SDK);
  std::istringstream in(symbols);
  std::set<std::string> names;
  for (std::string address, type, name; in >> address >> type >> name;) names.insert(name);
  for (const char* expected : {"QuvMedia_init_audio", "QuvMedia_get_Version", "QuvMdeia_num_of_capture_devices",
                               "QuvMedia_set_trace", "WriteLogToFile", "QuvMedia_releaseAll"}) {
    EXPECT_EQ(1u, names.count(expected)) << expected;
  }
  for (const auto& name : names) {
    const bool api = name.rfind("QuvMedia_", 0) == 0 || name.rfind("Quvmedia_", 0) == 0 ||
                     name.rfind("QuvMdeia_", 0) == 0 || name == "WriteLogToFile";
    EXPECT_TRUE(api) << name;
  }
  // The signalling SDK calls the engine in its library, not a copy of it.
  EXPECT_NE(std::string::npos, Shell(std::string("readelf -d ") + QOR_QUVSDK).find("libvantor_rtc_sdk.so"));
  EXPECT_EQ(std::string::npos,
            Shell(std::string("nm -D --defined-only ") + QOR_QUVSDK).find("QuvMedia_init_audio"));
}

}  // namespace
