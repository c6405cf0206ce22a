// The telemetry helper, its callback bridge and the telemetry library layer,
// read back from the layer's lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <google/protobuf/io/coded_stream.h>

#include "../business/business_fixture.h"
#include "MediaStatisticsData.pb.h"
#include "MorvaMediaKit.h"
#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "QuvMedia.h"
#include "base/MsgData.pb.h"
#include "pulvar/PulvarEngineCallBack.h"
#include "pulvar/PulvarHelper.h"
#include "pulvar/PulvarSDK.h"
#include "qortest_engine_reports.h"
#include "../../uikit/pulvar/pulvar_sink.h"
#include "servicecore/ServiceCore.h"

namespace {

using pulvarsdk::PulvarHelper;
using qorpeer::SignalServer;
using qortest::biz::kWait;

// A fresh library for each test, its lines in a file of the test's own.
class Telemetry : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QOR_PULVAR_REMOTE_MASK");
    unsetenv("QOR_PULVAR_LOCAL_MASK");
    pulvarsdk::ResetForTest();
  }
  void TearDown() override { pulvarsdk::ResetForTest(); }

  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const auto& c : sink.Calls()) names.push_back(c["call"].asString());
    return names;
  }
  size_t Count(const std::string& call) const { return sink.Args(call).size(); }

  qortest::PulvarSink sink;
};

std::vector<Json::Value> ArgsWith(const std::vector<Json::Value>& calls, int index, const Json::Value& value) {
  std::vector<Json::Value> out;
  for (const auto& c : calls) {
    if (c[index] == value) out.push_back(c);
  }
  return out;
}

Json::Value Row(std::initializer_list<Json::Value> values) {
  Json::Value row(Json::arrayValue);
  for (const auto& v : values) row.append(v);
  return row;
}

TEST_F(Telemetry, FirstCallCreatesTheEngineOnceAndSetConnectorCreatesNone) {
  PulvarHelper::SetConnector("1.2.3.4:80");
  EXPECT_FALSE(pulvarsdk::PulvarEngine::getInstance());
  PulvarHelper::SetRole(2);
  PulvarHelper::SetRole(3);
  EXPECT_TRUE(pulvarsdk::PulvarEngine::getInstance());
  const std::vector<std::string> expected = {"BaseInfo::setString", "PulvarEngine::createEngine",
                                             "PulvarEngine::setSDKLog", "PulvarEngine::setRole",
                                             "PulvarEngine::setRole"};
  EXPECT_EQ(expected, CallNames());
  const auto calls = sink.Calls();
  EXPECT_EQ(Row({"connector", "1.2.3.4:80"}), calls[0]["args"]);
  EXPECT_EQ(Row({true}), calls[1]["args"]);  // with the bridge as its callback
  EXPECT_EQ(Row({0}), calls[2]["args"]);
  EXPECT_EQ(Row({2}), calls[3]["args"]);
  EXPECT_EQ(Row({3}), calls[4]["args"]);
}

TEST_F(Telemetry, SixteenConcurrentFirstCallsCreateOneEngine) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) threads.emplace_back([i] { PulvarHelper::SetUserID("u" + std::to_string(i)); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(1u, Count("PulvarEngine::createEngine"));
  EXPECT_EQ(1u, Count("PulvarEngine::setSDKLog"));
  EXPECT_EQ(16u, Count("PulvarEngine::setUserId"));
  // A second bridge, dropped by the library, would have withdrawn the
  // frame functions of the kept one.
  const auto pair = morva_media_kit::MorvaUtil::Instance().GetPulvarCallback();
  EXPECT_TRUE(pair.audioCallback && pair.videoCallback);
}

TEST_F(Telemetry, EverySetterForwardsItsArguments) {
  const struct {
    std::function<void()> call;
    const char* library;
    Json::Value args;
  } rows[] = {
      {[] { PulvarHelper::SetDeviceID("d"); }, "PulvarEngine::setDeviceId", Row({"d"})},
      {[] { PulvarHelper::SetProductID("p"); }, "PulvarEngine::setProductId", Row({"p"})},
      {[] { PulvarHelper::SetServerClock(1700000000123LL); }, "PulvarEngine::setServerClock",
       Row({Json::Int64(1700000000123LL)})},
      {[] { PulvarHelper::SetUserNick("n"); }, "PulvarEngine::setUserNick", Row({"n"})},
      {[] { PulvarHelper::SetSessionID("s"); }, "PulvarEngine::setSessionId", Row({"s"})},
      {[] { PulvarHelper::SetClassID("c"); }, "PulvarEngine::setClassId", Row({"c"})},
      {[] { PulvarHelper::SetMainClassID("m"); }, "PulvarEngine::setMainClassId", Row({"m"})},
      {[] { PulvarHelper::SetAppName("a"); }, "BaseInfo::setAppName", Row({"a"})},
      {[] { PulvarHelper::SetAppType("t"); }, "BaseInfo::setAppType", Row({"t"})},
      {[] { PulvarHelper::SetAppVersion("1.2"); }, "BaseInfo::setAppVersion", Row({"1.2"})},
      {[] { PulvarHelper::SetAppBuildVersion("7"); }, "BaseInfo::setAppBuildVersion", Row({"7"})},
      {[] { PulvarHelper::SetSDKInfo("m", "v", "p"); }, "BaseInfo::setModuleVersion", Row({"m", "v", "p"})},
      {[] { PulvarHelper::SetCDN("cdn-1"); }, "BaseInfo::setString", Row({"cdn", "cdn-1"})},
      {[] { PulvarHelper::SetNetIp("10.0.0.1"); }, "BaseInfo::setNetIp", Row({"10.0.0.1"})},
      {[] { PulvarHelper::SetPulvarLoggerLevel(4); }, "PulvarEngine::setSDKLog", Row({4})},
      {[] { PulvarHelper::SendPulvarLogger("m", "t", "f", 9, "x"); }, "Logger::pulvar", Row({"m", "t", "f", 9, "x"})},
      {[] { PulvarHelper::SendPulvarEvent("m", "c", "f", 3, "e", 11, 2, "msg", "{}"); }, "KeyEvent::sendEvent",
       Row({"m", "c", "f", 3, "e", 11, 2, "msg", "{}"})},
  };
  PulvarHelper::Create();
  for (const auto& row : rows) {
    row.call();
    const auto calls = sink.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(row.library, calls.back()["call"].asString());
    EXPECT_EQ(row.args, calls.back()["args"]) << row.library;
  }
  EXPECT_EQ(1u, Count("PulvarEngine::createEngine"));
}

TEST_F(Telemetry, InitPulvarLoggerAddsTheRemoteBitsAndPrintsBothMasks) {
  setenv("QOR_PULVAR_REMOTE_MASK", "0x01", 1);
  setenv("QOR_PULVAR_LOCAL_MASK", "0x1f", 1);
  testing::internal::CaptureStdout();
  PulvarHelper::InitPulvarLogger(7);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("local_mask = 0x1f\n"));
  EXPECT_NE(std::string::npos, out.find("pulvar_mask = 49\n"));
  const std::vector<std::string> expected = {"Logger::enableLog2Pulvar"};
  EXPECT_EQ(expected, CallNames());
  EXPECT_EQ(Row({0x31}), sink.Args("Logger::enableLog2Pulvar")[0]);
  EXPECT_FALSE(pulvarsdk::PulvarEngine::getInstance());
}

TEST_F(Telemetry, MediaKeyEventsAndMikeStatus) {
  using Set = void (*)(std::string, int, bool);
  const struct {
    Set set;
    bool flag;
    const char* library;
    const char* category;
    const char* message;
  } rows[] = {
      {&PulvarHelper::SetLocalVideo, true, "sendOpenLocalVideo", "camerastatus", "open local video"},
      {&PulvarHelper::SetLocalVideo, false, "sendCloseLocalVideo", "camerastatus", "close local video"},
      {&PulvarHelper::SetLocalAudio, true, "sendOpenLocalAudio", "camerastatus", "open local audio"},
      {&PulvarHelper::SetLocalAudio, false, "sendCloseLocalAudio", "camerastatus", "close local audio"},
      {&PulvarHelper::SetRemoteVideo, true, "sendOpenRenderVideo", "camerastatus", "open render video"},
      {&PulvarHelper::SetRemoteVideo, false, "sendCloseRenderVideo", "camerastatus", "close render video"},
      {&PulvarHelper::SetRemoteAudio, true, "sendOpenRenderAudio", "camerastatus", "open render audio"},
      {&PulvarHelper::SetRemoteAudio, false, "sendCloseRenderAudio", "camerastatus", "close render audio"},
      {&PulvarHelper::InitMedia, true, "sendInitAVBegin", "enterclass", "init meida begin"},
      {&PulvarHelper::InitMedia, false, "sendInitAVEnd", "enterclass", "init meida end"},
  };
  int line = 100;
  for (const auto& row : rows) {
    row.set("Caller::Fn", ++line, row.flag);
    const auto calls = sink.Calls();
    EXPECT_EQ(std::string("KeyEvent::") + row.library, calls.back()["call"].asString());
    EXPECT_EQ(Row({row.category, "Caller::Fn", line, 0, "", row.message}), calls.back()["args"]) << row.library;
  }
  PulvarHelper::SetMikeStatus("f", 10, false);
  PulvarHelper::SetMikeStatus("g", 11, true);
  const auto events = sink.Events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(Row({"classroom", "interactive", "f", 10, "EVENT_CLASS_DOWN_WHEAT", 6060532, 0, "", ""}), events[0]);
  EXPECT_EQ(Row({"classroom", "interactive", "g", 11, "EVENT_CLASS_ON_WHEAT", 6060531, 0, "", ""}), events[1]);
}

TEST_F(Telemetry, EngineEventsBecomeFrameAndKeyEvents) {
  PulvarHelper::Create();  // registers rtcAVCallBack with the media engine
  int32_t frame[8] = {42, 999, 7, 1, 3, 4, 5, 6};
  const struct {
    int type;
    const char* call;
    Json::Value args;
  } frames[] = {
      {0, "MediaEvent::onRemoteAudioFrameRecv", Row({"42", "", "", 7, 1, 3, 4, 5, 6})},
      {1, "MediaEvent::onRemoteVideoFrameRecv", Row({"42", "", "", Json::Int64(0x100000007LL), 3, 4, 5})},
      {2, "MediaEvent::onLocalAudioFrameSend", Row({"42", "", "", 7, 1, 3, 4, 5, 6})},
      {3, "MediaEvent::onLocalVideoFrameSend", Row({"42", "", "", Json::Int64(0x100000007LL), 3, 4, 5})},
  };
  for (const auto& f : frames) {
    EXPECT_EQ(0, QuvMediaHost_RaisePulvarEvent(f.type, frame));
    EXPECT_EQ(f.args, sink.Args(f.call).back()) << f.type;
  }
  int32_t words[2] = {3, -5};
  const struct {
    int type;
    int line;
    int code;
    const char* extra;
  } keys[] = {
      {12, 67, 3020021, ""},
      {13, 71, 3020020, ""},
      {14, 75, 3020031, ""},
      {15, 79, 3020036, ""},
      {16, 86, 3020037, R"({"deviceid":3})"},
      {17, 93, 3020038, R"({"deviceid":3})"},
      {18, 100, 3020035, R"({"deviceid":3,"result":-5})"},
      {19, 107, 3020034, R"({"deviceid":3,"result":-5})"},
      {20, 115, 3020039, R"({"brightness":3})"},
  };
  for (const auto& k : keys) {
    EXPECT_EQ(0, QuvMediaHost_RaisePulvarEvent(k.type, words));
    EXPECT_EQ(Row({"QorUikit", "interactive", "pulvarsdk::rtcAVCallBack", k.line, "", k.code, 0, "", k.extra}),
              sink.Events().back())
        << k.type;
  }
  const size_t lines = sink.Calls().size();
  EXPECT_EQ(0, pulvarsdk::rtcAVCallBack(4, words));
  EXPECT_EQ(0, pulvarsdk::rtcAVCallBack(21, words));
  EXPECT_EQ(0, pulvarsdk::rtcAVCallBack(12, nullptr));
  EXPECT_EQ(lines, sink.Calls().size());
}

TEST_F(Telemetry, MediaEngineRefusesANullTelemetryCallbackAndKeepsTheStoredOne) {
  PulvarHelper::Create();
  EXPECT_EQ(-1, QuvMedia_set_meida_pulvar_callback(nullptr));
  int32_t words[1] = {8};
  EXPECT_EQ(0, QuvMediaHost_RaisePulvarEvent(20, words));
  EXPECT_EQ(R"({"brightness":8})", sink.Events().back()[8].asString());
}

TEST_F(Telemetry, KitRecordsBecomeMediaAndKeyEvents) {
  PulvarHelper::Create();
  auto& kit = morva_media_kit::MorvaUtil::Instance();
  const struct {
    int code;
    const char* category;  // null: dropped
  } codes[] = {{2000999, nullptr}, {2001000, "morva_ffplay"}, {2001999, "morva_ffplay"}, {2002000, "morva_rtmp"}};
  for (const auto& c : codes) {
    const size_t before = sink.Events().size();
    kit.OnLogMessage(c.code, "line " + std::to_string(c.code));
    const auto events = sink.Events();
    if (c.category == nullptr) {
      EXPECT_EQ(before, events.size());
      continue;
    }
    ASSERT_EQ(before + 1, events.size());
    EXPECT_EQ(Row({"morva_media_kit", c.category, "", 0, "morva", c.code, 0, "", "line " + std::to_string(c.code)}),
              events.back());
  }

  const auto pair = kit.GetPulvarCallback();
  ASSERT_TRUE(pair.audioCallback && pair.videoCallback);
  morva_pulvar::VideoFrameMatedata video;
  video.role = morva_pulvar::MorvaRole(2);
  video.label = "1000";
  video.userId = "u9";
  video.pts = 5000000000LL;
  video.value1 = 640;
  video.value2 = 360;
  video.value3 = 90;
  video.firstFrameDelay = 1234;
  video.firstFrame = true;
  pair.videoCallback(video);
  auto calls = sink.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ("KeyEvent::sendEvent", calls[calls.size() - 2]["call"].asString());
  EXPECT_EQ(Row({"QorUikit", "interactive", "pulvarsdk::PulvarEngineCallBack::rtmpVideoCallBack", 125, "", 2002018, 0,
                 "", R"({"firstframetm":"1234"})"}),
            calls[calls.size() - 2]["args"]);
  EXPECT_EQ("MediaEvent::onRemoteVideoFrameRecv", calls.back()["call"].asString());
  EXPECT_EQ(Row({"1000", "u9", "2", Json::Int64(5000000000LL), 640, 360, 90}), calls.back()["args"]);

  video.firstFrame = false;
  const size_t before = sink.Calls().size();
  pair.videoCallback(video);
  calls = sink.Calls();
  ASSERT_EQ(before + 1, calls.size());
  EXPECT_EQ("MediaEvent::onRemoteVideoFrameRecv", calls.back()["call"].asString());

  morva_pulvar::AudioFrameMatedata audio;
  audio.role = morva_pulvar::MorvaRole(1);
  audio.label = "1000";
  audio.userId = "u9";
  audio.pts = 77;
  audio.value1 = 48000;
  audio.value2 = 2;
  audio.value3 = 2;
  audio.firstFrameDelay = 5;
  pair.audioCallback(audio);
  EXPECT_EQ(Row({"1000", "u9", "1", 77, 48000, 2, 2, 5, 0}), sink.Args("MediaEvent::onRemoteAudioFrameRecv").back());

  morva_media_kit::MorvaPlayerStatistics statistics;
  statistics.streamId = 1003;
  statistics.videoWidth = 1;
  statistics.videoHeight = 2;
  statistics.videoDecodeFramerate = 3;
  statistics.videoRenderFramerate = 4;
  statistics.audioSamplerate = 5;
  statistics.playCacheLen = 6;
  statistics.audioBps = 7;
  statistics.videoBps = 8;
  statistics.reserved = 9;
  statistics.syncTime = 1LL << 40;
  kit.ReportStatistics(statistics);
  EXPECT_EQ(Row({"1003", 1, 2, 3, 4, 5, 6, 0, 8, 9, Json::Int64(1LL << 40)}),
            sink.Args("MediaEvent::OnPlayerStatistics").back());
}

TEST_F(Telemetry, MediaStatisticsAreACopyOfTheEnginesReport) {
  auto bridge = std::make_shared<pulvarsdk::PulvarEngineCallBack>();
  // No engine: the fetch answers -99.
  EXPECT_TRUE(bridge->getMediaStatistics().empty());
  ASSERT_GE(QuvMedia_init_audio(), 0);
  EXPECT_TRUE(bridge->getMediaStatistics().empty());  // the audio series is idle
  {
    // A voice channel sending with SSRC 77: the collector reports it.
    qortest::EngineReportChannels channels;
    ASSERT_GE(channels.AudioSender(77), 0);
    ASSERT_TRUE(qortest::EngineReportChannels::WaitForReport(0, [](const MediaStatisticsDataInner& r) {
      return r.media_statistics_size() > 0 && r.media_statistics(0).audio_sender_size() > 0 &&
             r.media_statistics(0).audio_sender(0).ssrc() == 77;
    }));
    const std::vector<char> report = bridge->getMediaStatistics();
    EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());
    ASSERT_FALSE(report.empty());
    // A varint length, then the message, as the engine framed it.
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(report.data()),
                                              static_cast<int>(report.size()));
    uint32_t size = 0;
    ASSERT_TRUE(in.ReadVarint32(&size));
    std::string body;
    ASSERT_TRUE(in.ReadString(&body, static_cast<int>(size)));
    MediaStatisticsDataInner got;
    ASSERT_TRUE(got.ParseFromString(body));
    EXPECT_EQ("", got.caller_text());
    ASSERT_GT(got.media_statistics_size(), 0);
    ASSERT_GT(got.media_statistics(0).audio_sender_size(), 0);
    EXPECT_EQ(77, got.media_statistics(0).audio_sender(0).ssrc());
  }
  QuvMedia_uninit_audio();
}

// The route messages of protoType 39 and msgType 1 the server received.
std::vector<std::string> TelemetryUploads(qortest::biz::LoggedInCore& core) {
  std::vector<std::string> out;
  for (const auto& m : core.OfType(39)) {
    comm::MsgDataInner wrapper;
    const std::string& p = m.protodata();
    if (vantor::TProtobufCoder::DecodeMessage(&wrapper, p.data(), static_cast<int>(p.size())) != 0) continue;
    if (wrapper.msgtype() == 1) out.push_back(wrapper.data());
  }
  return out;
}

TEST_F(Telemetry, SendDataCarriesTheBytesAsOneRouteMessage) {
  auto bridge = std::make_shared<pulvarsdk::PulvarEngineCallBack>();
  EXPECT_EQ(171003, bridge->sendData("hello", 5, 0));  // no service core
  qortest::biz::LoggedInCore core;
  ASSERT_TRUE(core.loggedIn());
  EXPECT_EQ(0, bridge->sendData("hello", 0, 0));
  EXPECT_EQ(0, bridge->sendData("hello", 5, 1));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return !TelemetryUploads(core).empty(); }, kWait));
  const auto uploads = TelemetryUploads(core);
  ASSERT_EQ(1u, uploads.size());
  EXPECT_EQ("hello", uploads[0]);
}

TEST_F(Telemetry, StartedLayerUploadsItsLinesAndLoginReportsTheConnector) {
  setenv("QOR_PULVAR_STATS_INTERVAL_MS", "20", 1);
  qortest::biz::LoggedInCore core;
  ASSERT_TRUE(core.loggedIn());
  const auto connectors = ArgsWith(sink.Args("BaseInfo::setString"), 0, "connector");
  ASSERT_EQ(1u, connectors.size());
  EXPECT_EQ("127.0.0.1:" + std::to_string(core.server().port()), connectors[0][1].asString());

  PulvarHelper::Start();
  PulvarHelper::SetUserID("u-uploaded");
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        for (const auto& u : TelemetryUploads(core)) {
          if (u.find("u-uploaded") != std::string::npos) return true;
        }
        return false;
      },
      kWait));
  // The statistics fetch runs once per interval (the engine is down: nothing).
  ASSERT_TRUE(SignalServer::WaitFor([&] { return !sink.Args("PulvarEngine::mediaStatistics").empty(); }, kWait));
  EXPECT_EQ(Row({0}), sink.Args("PulvarEngine::mediaStatistics")[0]);
  PulvarHelper::Stop();
  unsetenv("QOR_PULVAR_STATS_INTERVAL_MS");
}

TEST_F(Telemetry, ServiceManagerTimeOutsReachTheLibrary) {
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  server.SetRule(24, silence);
  auto core = std::make_unique<vantor::ServiceCore>();
  core->parlix_core_setAckTimeout(0, 1);
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core->tcpClient().IsConnected(); }, kWait));
  int32_t serial = 0;
  ASSERT_EQ(0, core->serviceManager()->PacketSerializeMsgDataToReq(&serial, 24, 1, "x", 1, "1234", true, -1, false));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return !ArgsWith(sink.Events(), 5, 6060301).empty(); }, kWait));
  const auto event = ArgsWith(sink.Events(), 5, 6060301)[0];
  EXPECT_EQ("Native-Common-SDK", event[0].asString());
  EXPECT_EQ("SDK_MESSAGE", event[1].asString());
  EXPECT_EQ(111, event[6].asInt());
  EXPECT_NE(std::string::npos, event[8].asString().find(R"("protoType":24, "msgType":1, "reason":"time out"})"));
  core->parlix_core_uninit();
}

}  // namespace
