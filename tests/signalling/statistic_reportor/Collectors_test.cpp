// The reporter's collectors: device and SDK information, the RTC
// configuration, the media engine's statistics mapped, the media kit's
// records, and what one reporter start uploads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../business/business_fixture.h"
#include "CollectorController.h"
#include "Collectors.h"
#include "MediaStatisticsData.pb.h"
#include "MorvaMediaKit.h"
#include "QuvMedia.h"
#include "VantorPulvarEngineImpl.h"
#include "pulvar/KitRecordRelay.h"
#include "qortest_engine_reports.h"
#include "qortest_temp_dir.h"
#include "vantor_pulvar_common.pb.h"
#include "vantor_pulvar_device.pb.h"
#include "vantor_pulvar_rtc.pb.h"
#include "vantor_pulvar_rtmp.pb.h"

namespace {

using namespace vantor_pulvar_reportor;
using qorpeer::SignalServer;
using qortest::biz::kWait;

// Runs a collector once: its payload, or nullopt when it gave no buffer.
std::optional<std::string> Payload(Collector& collector) {
  // Starting from null is what makes a collector that leaves the pointer untouched come out as
  // nullopt. A buffer that is handed out belongs to this function, which copies it by length,
  // because serialized bytes may contain zeros, and releases it with delete[].
  char* buffer = nullptr;
  int32_t length = 0;
  collector.Collect(&buffer, &length);
  if (buffer == nullptr) return std::nullopt;
  std::string bytes(buffer, static_cast<size_t>(length));
  delete[] buffer;
  return bytes;
}

// A missing or malformed payload is recorded as a failure and a default or partly filled message
// is still returned. The ASSERT macros cannot be used here, since they need a function returning
// void.
template <typename M>
M Parsed(const std::optional<std::string>& bytes) {
  M message;
  EXPECT_TRUE(bytes.has_value());
  if (bytes) EXPECT_TRUE(message.ParseFromString(*bytes));
  return message;
}

// TestBrand takes no arguments and captures nothing, so the brand text reaches it through this
// global. Set it before each collection.
std::string g_brand;
std::string TestBrand() { return g_brand; }

// The vendor is found whatever the case of the letters, and is left out rather than sent empty
// when there is no match. The brand is only lowercased: the two leading spaces of the first row
// survive, and an empty brand gives an empty text.
TEST(InfoCollectors, ProcessorBrandAndVendor) {
  const struct {
    const char* brand;
    const char* vendor;  // null: absent
    const char* lower;
  } rows[] = {
      {"  Genuine Intel(R) CPU 2.40GHz", "Intel", "  genuine intel(r) cpu 2.40ghz"},
      {"InTeL Xeon", "Intel", "intel xeon"},
      {"AMD Ryzen 7 5800X 8-Core Processor", nullptr, "amd ryzen 7 5800x 8-core processor"},
      {"", nullptr, ""},
  };
  SetCpuBrandSource(&TestBrand);
  CollectorDeviceWindows device;
  EXPECT_EQ("windows_device_info_collector", device.name);
  EXPECT_EQ(1, device.type);
  for (const auto& row : rows) {
    g_brand = row.brand;
    const auto message = Parsed<DeviceBase>(Payload(device));
    EXPECT_EQ(DeviceBase_Type_Windows, message.type());
    // Presence is checked apart from the value, because reading an absent string field just
    // returns its default.
    EXPECT_EQ(row.vendor != nullptr, message.has_cpuvendor()) << row.brand;
    if (row.vendor != nullptr) EXPECT_EQ(row.vendor, message.cpuvendor());
    EXPECT_EQ(row.lower, message.cpubrand());
    EXPECT_EQ(CurrentOsInfo().text, message.osversion());
  }
  // The source is shared by the whole process. Left in place, it would keep feeding the last row's
  // empty brand to later tests.
  SetCpuBrandSource(nullptr);
  EXPECT_TRUE(Parsed<DeviceBase>(Payload(device)).has_cpubrand());  // the processor's own brand
}

TEST(InfoCollectors, OperatingSystemText) {
  const struct {
    OsVersionInputs in;
    const char* text;
  } rows[] = {
      {{6, 1, 7601, 0, 1, 9, 48}, "Windows 7 Pro AMD64 6.1.7601"},
      {{5, 2, 3790, 0, 1, 9, 0}, "Windows Server 2003 Pro AMD64 5.2.3790"},
      {{5, 2, 3790, 0, 3, 0, 0}, "Windows Server 2003 Server Inter X86 5.2.3790"},
      {{5, 2, 3790, 0x8000, 3, 0, 0}, "Windows Server 2003 Home Inter X86 5.2.3790"},
      {{10, 0, 22621, 0, 1, 12, 48}, "Windows 10 Pro  10.0.22621"},  // ARM64: no architecture name
      {{10, 0, 19045, 0, 1, 9, 72}, "Windows 10 Enterprise AMD64 10.0.19045"},
      {{6, 3, 9600, 0, 3, 9, 13}, "Windows 8.1 Server AMD64 6.3.9600"},
      {{6, 0, 6002, 0, 1, 6, 2}, "Windows Vista Home IA64 6.0.6002"},
      {{5, 1, 2600, 0x200, 1, 0, 0}, "Windows XP Home Inter X86 5.1.2600"},
      {{5, 1, 2600, 0, 1, 0, 0}, "Windows XP Pro Inter X86 5.1.2600"},
      {{5, 0, 2195, 0, 1, 0, 0}, "Windows Server 2003 Home Inter X86 5.0.2195"},
      {{4, 0, 1381, 0, 1, 0, 0}, "Windows Pre XP Home Inter X86 4.0.1381"},
      {{11, 0, 1, 0, 1, 9, 48}, "Windows LAST Home AMD64 11.0.1"},
  };
  // The match is exact, spacing included, so an architecture without a name leaves two spaces
  // before the version.
  for (const auto& row : rows) EXPECT_EQ(row.text, BuildOsInfo(row.in).text);
}

// Both collectors use type 201, so a reader can tell their packets apart only by the name inside.
// The kit's version is read from the kit at run time, while the engine's is fixed text that has to
// change along with the collector.
TEST(InfoCollectors, SdkInformationOfTheKitAndTheEngine) {
  RtmpSDKInfoCollector kit;
  RtcSDKInfoCollector engine;
  EXPECT_EQ(201, kit.type);
  EXPECT_EQ(201, engine.type);
  const auto k = Parsed<SdkInfo>(Payload(kit));
  EXPECT_EQ("MorvaMediaKit", k.name());
  EXPECT_EQ(morva_media_kit::MorvaMediaKit::Version(), k.version());
  EXPECT_EQ("Audio & Video Develop Kit.", k.description());
  const auto e = Parsed<SdkInfo>(Payload(engine));
  EXPECT_EQ("vantor_rtc_sdk", e.name());
  EXPECT_EQ("2.3.2.10", e.version());
  EXPECT_EQ("[feature]: support ...", e.description());
}

#ifdef QOR_PROTOC
// Raw decoding needs no schema: protoc prints field numbers and values straight from the bytes.
// That checks the wire format independently of the generated classes used elsewhere.
TEST(RtcCollectors, ConfigurationAsProtocDecodesIt) {
  RtcConfigCollector config;
  EXPECT_EQ(100, config.type);
  const auto bytes = Payload(config);
  ASSERT_TRUE(bytes.has_value());
  qortest::TempDir dir;
  const std::string in = dir / "config.bin", out = dir / "decoded.txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before protoc reads it.
  std::ofstream(in, std::ios::binary) << *bytes;
  ASSERT_EQ(0, std::system((std::string(QOR_PROTOC) + " --decode_raw < " + in + " > " + out).c_str()));
  std::ifstream decoded(out);
  const std::string text((std::istreambuf_iterator<char>(decoded)), std::istreambuf_iterator<char>());
  // Fields 2 and 5 of the first message print as 0, which shows they are set explicitly; an unset
  // field, like 3, does not appear at all.
  EXPECT_EQ("1 {\n  1: 1\n  2: 0\n  4: 4\n  5: 0\n  6: 6\n  7: 1\n}\n2 {\n  1: 1\n  2: 1\n}\n", text);
}
#endif

TEST(RtcMessages, WireRules) {
  RtcStatistics_VideoSender_Stream stream;
  stream.set_stat_19(1);
  // The tag bytes 80 01 form the varint 128, which is field 16 shifted left by three with wire
  // type 0. So stat_19 travels as field 16, whatever its name suggests.
  EXPECT_EQ(std::string("\x80\x01\x01", 3), stream.SerializeAsString());
  RtcConfig_Audio audio;
  const std::string with_unknown_mode("\x08\x01\x30\x07", 4);  // echo on, field 6 = 7
  ASSERT_TRUE(audio.ParseFromString(with_unknown_mode));
  // An enum value the schema doesn't list is kept among the unknown fields: the field reads as
  // absent, yet serializing again gives back the same four bytes.
  EXPECT_FALSE(audio.has_ns_mode());
  EXPECT_EQ(with_unknown_mode, audio.SerializeAsString());
  EXPECT_EQ("", RtcStatistics().SerializeAsString());
  RtcConfig config;
  // Reading through a submessage that was never set yields its default instance, so no presence
  // check is needed first.
  EXPECT_FALSE(config.secondary_video().has_flag_1());
}

// Reports the media engine's collector hands out for the audio series, of
// real channels on 127.0.0.1.
class EngineReports : public ::testing::Test {
 protected:
  // When an assertion fails here, the test body is skipped but TearDown still runs.
  void SetUp() override {
    ASSERT_GE(QuvMedia_init_audio(), 0);
    ASSERT_GE(QuvMedia_init_video(), 0);
  }
  void TearDown() override {
    // The channels go first, while the engine they were opened on is still initialised; the engine
    // parts are then shut down in the reverse order of SetUp.
    channels_.reset();
    EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());  // every report went back
    QuvMedia_uninit_video();
    QuvMedia_uninit_audio();
  }
  RtcStatistics Collect() {
    const auto bytes = Payload(collector);
    RtcStatistics statistics;
    EXPECT_TRUE(bytes.has_value());
    if (bytes) EXPECT_TRUE(statistics.ParseFromString(*bytes));
    return statistics;
  }
  RtcStatisticsCollector collector;
  // Created with the fixture, before SetUp initialises the engine; the tests open the actual
  // channels later.
  std::unique_ptr<qortest::EngineReportChannels> channels_ = std::make_unique<qortest::EngineReportChannels>();
};

TEST_F(EngineReports, ListsInSourceOrderFromTheFirstEntryOnly) {
  ASSERT_GE(channels_->AudioSender(11), 0);
  ASSERT_GE(channels_->AudioSender(0xFFFFFFFEu), 0);  // uint32 on our side, bit for bit
  ASSERT_GE(channels_->VideoReceiver("H264"), 0);
  std::string codec;  // the receiver's, as the engine reports it before any picture
  // Channels show up in the engine's reports with a delay, so this polls until one report holds
  // both senders and the receiver. The codec name is kept from the report that passes and compared
  // with the collector's output below.
  ASSERT_TRUE(qortest::EngineReportChannels::WaitForReport(0, [&](const MediaStatisticsDataInner& r) {
    if (r.media_statistics_size() == 0) return false;
    const MediaStatisticsInner& m = r.media_statistics(0);
    if (m.video_receiver_size() == 1) codec = m.video_receiver(0).codec_name();
    // The second sender only has to be non-zero here; its exact 32-bit value is checked on the
    // collected message.
    return m.audio_sender_size() == 2 && m.audio_sender(0).ssrc() == 11 && m.audio_sender(1).ssrc() != 0 &&
           m.video_receiver_size() == 1 && !codec.empty();
  }));
  const RtcStatistics s = Collect();
  ASSERT_EQ(2, s.audio_sender_size());
  EXPECT_EQ(11u, s.audio_sender(0).stat_13());
  EXPECT_EQ(0xFFFFFFFEu, s.audio_sender(1).stat_13());
  ASSERT_EQ(1, s.video_receiver_size());
  EXPECT_EQ(codec, s.video_receiver(0).codec_name());
  EXPECT_EQ(0, s.audio_receiver_size());
  EXPECT_EQ(0, s.video_sender_size());
}

TEST_F(EngineReports, AVideoSenderReportsItsStream) {
  const int sender = channels_->VideoSender("VP8");
  ASSERT_GE(sender, 0);
  ASSERT_EQ(0, QuvMedia_video_set_local_ssrc(sender, 1234, true));
  // Collecting before the new ssrc shows up in a report could return the earlier state, so the
  // test waits for 1234 first.
  ASSERT_TRUE(qortest::EngineReportChannels::WaitForReport(0, [](const MediaStatisticsDataInner& r) {
    return r.media_statistics_size() > 0 && r.media_statistics(0).video_sender_size() == 1 &&
           r.media_statistics(0).video_sender(0).ssrc() == 1234;
  }));
  const RtcStatistics s = Collect();
  ASSERT_EQ(1, s.video_sender_size());
  const auto& video = s.video_sender(0);
  // The engine's entry carries the ssrc directly, while the collected message places it in a
  // stream nested under the sender.
  ASSERT_EQ(1, video.stream_size());
  EXPECT_EQ(1234u, video.stream(0).ssrc());
  EXPECT_EQ(0, s.audio_sender_size());
}

TEST_F(EngineReports, NothingWithoutStatistics) {
  // No channel has been opened in this test, so the engine can go down before the fixture releases
  // channels_.
  QuvMedia_uninit_video();
  QuvMedia_uninit_audio();
  EXPECT_FALSE(Payload(collector).has_value());  // -99: no engine
  ASSERT_GE(QuvMedia_init_audio(), 0);
  EXPECT_FALSE(Payload(collector).has_value());  // the series is idle
}

// Keeps what the controller's collectors hand to the sink.
class RecordingSink : public CollectorDataCallback {
 public:
  // The bytes are copied, so the items stay valid after the caller's buffer is gone. The lock
  // allows delivery on one thread while the test reads on another.
  void OnCollectorData(const char* data, int32_t length, int32_t type) override {
    std::lock_guard<std::mutex> guard(lock_);
    items_.emplace_back(type, std::string(data, static_cast<size_t>(length)));
  }
  // Returns a snapshot taken under the lock, so callers can iterate it freely.
  std::vector<std::pair<int32_t, std::string>> Items() {
    std::lock_guard<std::mutex> guard(lock_);
    return items_;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<int32_t, std::string>> items_;
};

// The values all differ, so two swapped fields would show up in the checks. The sync time,
// 123456789012, is beyond the 32-bit range and would expose a truncation.
morva_media_kit::MorvaPlayerStatistics Record44100() {
  morva_media_kit::MorvaPlayerStatistics s;
  s.streamId = 1001;
  s.videoWidth = 1280;
  s.videoHeight = 720;
  s.videoDecodeFramerate = 25;
  s.videoRenderFramerate = 24;
  s.audioSamplerate = 44100;
  s.playCacheLen = 300;
  s.audioBps = 64000;
  s.videoBps = 900000;
  s.syncTime = 123456789012LL;
  return s;
}

TEST(RtmpCollector, KitRecordsBecomeStatisticsAndLogEvents) {
  RecordingSink sink;
  {
    // The inner scope destroys the controller before the items are counted, and the sink, declared
    // outside, outlives it.
    CollectorController controller(&sink);
    auto& kit = morva_media_kit::MorvaUtil::Instance();
    auto record = Record44100();
    kit.ReportStatistics(record);
    // These codes sit on both sides of the range edges: 2001000 to 2001999 belongs to one
    // category, with 2000999 just below it and 2002000 just above.
    const int codes[] = {2000999, 2001000, 2001999, 2002000};
    for (int code : codes) kit.OnLogMessage(code, "msg " + std::to_string(code));
  }
  const auto items = sink.Items();
  // One statistics record plus four log messages, in the order they were reported.
  ASSERT_EQ(5u, items.size());
  EXPECT_EQ(102, items[0].first);
  RtmpStatistics statistics;
  ASSERT_TRUE(statistics.ParseFromString(items[0].second));
  EXPECT_EQ(0, statistics.sender_size());
  ASSERT_EQ(1, statistics.receiver_size());
  const auto& r = statistics.receiver(0);
  EXPECT_EQ(1001, r.stream_id());
  EXPECT_EQ(64000, r.audio_bps());
  EXPECT_EQ(900000, r.video_bps());
  EXPECT_EQ(1280, r.video_width());
  EXPECT_EQ(720, r.video_height());
  EXPECT_EQ(25, r.video_decode_framerate());
  EXPECT_EQ(24, r.video_render_framerate());
  EXPECT_TRUE(r.has_spare_9());
  EXPECT_EQ(0, r.spare_9());
  EXPECT_EQ(123456789012LL, r.stream_sync_time());
  EXPECT_EQ(44100, r.audio_samplerate());
  const std::string receiver_bytes = r.SerializeAsString();
  EXPECT_NE(std::string::npos, receiver_bytes.find(std::string("\x48\x00", 2)));  // field 9, zero, written
  // The search covers value bytes as well as tags. Changing the record so that a value encodes
  // with this byte, 16 for instance, would fail the check even without a field 2.
  EXPECT_EQ(std::string::npos, receiver_bytes.find('\x10'));                       // no field 2

  const char* categories[] = {"morva_common", "morva_ffplay", "morva_ffplay", "morva_rtmp"};
  const int codes[] = {2000999, 2001000, 2001999, 2002000};
  for (int i = 0; i < 4; ++i) {
    // Item 0 is the statistics record, so log event i is at 1 + i.
    EXPECT_EQ(200, items[1 + i].first);
    LogEvent event;
    ASSERT_TRUE(event.ParseFromString(items[1 + i].second));
    EXPECT_EQ(categories[i], event.category());
    // Zero and empty values must still be present on the wire, which the value checks below could
    // not tell from absent fields.
    EXPECT_TRUE(event.has_level() && event.has_function() && event.has_line() && event.has_code() &&
                event.has_extra());
    EXPECT_EQ(0, event.level());
    EXPECT_EQ("", event.function());
    EXPECT_EQ(0, event.line());
    EXPECT_EQ(codes[i], event.code());
    EXPECT_EQ("msg " + std::to_string(codes[i]), event.extra());
  }
  // Created after the record was reported and given none of its own, so it has nothing to hand
  // out.
  RtmpStatisticsCollector idle;
  EXPECT_FALSE(Payload(idle).has_value());
}

TEST(RtmpCollector, TheRelayFeedsEveryReceiverAndAWithdrawalIsOnlyItsOwn) {
  std::mutex lock;
  int other_ticks = 0, other_events = 0;
  // The callbacks capture locals by reference, so the registration must be withdrawn before this
  // test returns.
  const uint64_t other = pulvarsdk::KitRecordRelay::Add(
      [&](morva_media_kit::MorvaPlayerStatistics&) {
        std::lock_guard<std::mutex> guard(lock);
        ++other_ticks;
      },
      [&](morva_media_kit::MorvaEventTracking) {
        std::lock_guard<std::mutex> guard(lock);
        ++other_events;
      });
  auto& kit = morva_media_kit::MorvaUtil::Instance();
  auto record = Record44100();
  RecordingSink sink;
  {
    CollectorController controller(&sink);  // registers after the other receiver
    kit.ReportStatistics(record);
    kit.OnLogMessage(2002001, "rtmp");
  }
  // One record and one log event. The second pair, sent after the controller is gone, must leave
  // this count at 2 while the other receiver's counters go from 1 to 2.
  EXPECT_EQ(2u, sink.Items().size());
  kit.ReportStatistics(record);
  kit.OnLogMessage(2002001, "rtmp");
  EXPECT_EQ(2u, sink.Items().size());
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(2, other_ticks);
    EXPECT_EQ(2, other_events);
  }
  pulvarsdk::KitRecordRelay::Remove(other);
}

// Uploads of the reporter engine's packets received by the test server.
std::vector<Statistics> Uploads(qortest::biz::LoggedInCore& core) {
  // Goes through the received messages of type 39, unwraps each one and keeps those with msgtype 1
  // that parse as Statistics. Anything else is skipped silently, so a malformed upload shows up
  // only as a missing packet.
  std::vector<Statistics> out;
  for (const auto& m : core.OfType(39)) {
    comm::MsgDataInner wrapper;
    const std::string& p = m.protodata();
    if (vantor::TProtobufCoder::DecodeMessage(&wrapper, p.data(), static_cast<int>(p.size())) != 0) continue;
    Statistics s;
    if (wrapper.msgtype() == 1 && s.ParseFromString(wrapper.data())) out.push_back(s);
  }
  return out;
}

TEST(ReporterStart, UploadsTheDeviceTheTwoSdksAndTheRtcConfiguration) {
  qortest::biz::LoggedInCore core;
  ASSERT_TRUE(core.loggedIn());
  VantorPulvarEngineImpl* engine = VantorPulvarEngineImpl::Instance();
  engine->SetReportInterval(100);
  ASSERT_EQ(0, engine->Start());
  // Counts packets across all uploads received so far, decoding them afresh on each call, so it
  // can be polled. Each comparison adds 0 or 1.
  auto count = [&](int32_t type) {
    size_t n = 0;
    for (const auto& s : Uploads(core)) {
      for (const auto& p : s.packets()) n += p.header().type() == type;
    }
    return n;
  };
  // Waits with lower bounds only; the exact counts come after the engine has stopped and its
  // network has finished, so that a duplicate sent late is also caught.
  ASSERT_TRUE(SignalServer::WaitFor([&] { return count(1) >= 1 && count(201) >= 2 && count(100) >= 1; }, kWait));
  engine->Stop();
  ASSERT_TRUE(SignalServer::WaitFor([&] { return !engine->network()->Running(); }, kWait));
  EXPECT_EQ(1u, count(1));
  EXPECT_EQ(2u, count(201));
  EXPECT_EQ(1u, count(100));
  for (const auto& s : Uploads(core)) {
    size_t sdk = 0;
    for (const auto& p : s.packets()) {
      if (p.header().type() == 1) {
        DeviceBase device;
        ASSERT_TRUE(device.ParseFromString(p.payload()));
        EXPECT_EQ(DeviceBase_Type_Windows, device.type());
      }
      if (p.header().type() == 201) ++sdk;
    }
    // An upload holding just one of the two would mean the pair had been split.
    EXPECT_TRUE(sdk == 0 || sdk == 2);  // both SDK packets in one upload
  }
}

}  // namespace
