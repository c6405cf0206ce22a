// The call-recording exports over the one call recorder, on a loopback
// call on 127.0.0.1: files read back with ffprobe, the recorder's audio
// attachment seen through the engine, and the stops without a recorder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "QuvMediaLeast.h"
#include "UdpPeer.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "record/RecordSupport.h"
#include "webrtc/voice_engine.h"

// Last: Xlib's macros clash with the headers above.
#include "qortest_x_desktop.h"

namespace {

using mediatest::HookLines;
using namespace udptest;
using namespace videotest;

// Each test starts from a reset engine with one microphone, one speaker and one camera, all
// virtual. The voice and video engines are not initialised here: a test calls Call() or the init
// exports when it needs them, and two of the tests run without either.
class RecordingExports : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = 800;
    devices::AudioDevice spk;
    spk.name = "Null";
    spk.guid = "spk-null";
    devices::SetMicrophones({mic});
    devices::SetSpeakers({spk});
    devices::Camera camera;
    camera.name = "Pattern";
    camera.uniqueId = "cam-pattern";
    // Both sizes are used: Call() captures at 320x240, while the offline store test expects
    // 640x480 in its file.
    camera.modes = {{320, 240, 15}, {640, 480, 15}};
    devices::SetCameras({camera});
  }
  void TearDown() override {
    // The trace goes first, so the reset below runs with the hook already removed.
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    devices::SetCameras({});
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  // A voice call a <-> b and H.264 from `sender` to `receiver`.
  void Call(int* a, int* b, int* sender, int* receiver) {
    ASSERT_EQ(0, QuvMedia_init_audio());
    ASSERT_EQ(0, QuvMedia_init_video());
    ASSERT_EQ(0, QuvMedia_audio_create_channel(a, false));
    ASSERT_EQ(0, QuvMedia_audio_create_channel(b, false));
    const uint16_t pa = udptest::FreePort(), pb = udptest::FreePort();
    ASSERT_EQ(0, QuvMedia_set_local_receiver(*a, pa, 0, false));
    ASSERT_EQ(0, QuvMedia_set_local_receiver(*b, pb, 0, false));
    // The ports cross over: a sends to pb, where b listens, and b sends to pa.
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(*a, pb, "127.0.0.1", 0, 0, "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(*b, pa, "127.0.0.1", 0, 0, "127.0.0.1"));
    for (int ch : {*a, *b}) {
      ASSERT_EQ(0, QuvMedia_audio_start_receive(ch));
      ASSERT_EQ(0, QuvMedia_audio_start_playout(ch));
      ASSERT_EQ(0, QuvMedia_audio_start_send(ch));
    }
    // The same export makes both kinds of channel: true gives a video channel, false gave the
    // voice channels above.
    ASSERT_EQ(0, QuvMedia_audio_create_channel(sender, true));
    ASSERT_EQ(0, QuvMedia_audio_create_channel(receiver, true));
    const uint16_t vr = udptest::FreePort(), vrRtcp = udptest::FreePort();
    const uint16_t vs = udptest::FreePort(), vsRtcp = udptest::FreePort();
    // The receiver listens on vr and vrRtcp, the sender on vs and vsRtcp, and each has the other's
    // pair as its destination, so RTCP can flow both ways although video goes one way.
    ASSERT_EQ(0, QuvMedia_video_set_local_receiver(*receiver, vr, vrRtcp, false));
    ASSERT_EQ(0, QuvMedia_video_set_send_destination(*receiver, "127.0.0.1", vs, "127.0.0.1", vsRtcp));
    ASSERT_EQ(0, QuvMedia_video_set_local_receiver(*sender, vs, vsRtcp, false));
    ASSERT_EQ(0, QuvMedia_video_set_send_destination(*sender, "127.0.0.1", vr, "127.0.0.1", vrRtcp));
    QuvMediaVideoCodec list[8] = {};
    ASSERT_EQ(0, QuvMedia_get_supported_codecs_video(list));
    QuvMediaVideoCodec codec{};
    for (int i = 0; i < QuvMedia_num_of_supported_codecs_video(); ++i) {
      // Type 2 is the H.264 entry. The whole list is walked, so the last match would win if there
      // were several.
      if (list[i].codecType == 2) codec = list[i];
    }
    // The codec gets the size the capture is started with below; the tests later look for this
    // width in the recorded files.
    codec.width = 320;
    codec.height = 240;
    ASSERT_EQ(0, QuvMedia_set_send_codec_video(*sender, &codec));
    ASSERT_EQ(0, QuvMedia_set_receive_codec_video(*receiver, &codec));
    ASSERT_EQ(0, QuvMedia_video_start_receive(*receiver));
    // 11 is the length of the id, 3 + 1 + 7 characters without the terminator. The capture id
    // stays in the fixture so that a test can stop the capture after its checks.
    ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture_));
    ASSERT_EQ(0, QuvMedia_start_capture(capture_, 320, 240, 15));
    ASSERT_EQ(0, QuvMedia_connect_capture_device(capture_, *sender));
    ASSERT_EQ(0, QuvMedia_video_start_send(*sender));
  }
  // Packets channel `a` sent: each carried a microphone block past the
  // recorder.
  uint64_t Sent(int a) {
    quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
    vantor_rtc::ChannelStatistics s;
    rtp->GetChannelStatistics(a, s);
    // This is a running total, so callers note a starting value and wait for an increase over it.
    return s.rtpPacketsSent;
  }
  size_t Seen(const std::string& part) {
    // Lines taken from the hook are kept, so a count covers the whole test so far and not just the
    // time since the last call. An expected count that stays at 1 after a further step therefore
    // means that the step added no such line.
    const auto lines = HookLines::Take();
    kept_.insert(kept_.end(), lines.begin(), lines.end());
    return HookLines::Count(kept_, part);
  }
  qortest::TempDir dir_;
  std::vector<std::string> kept_;
  int capture_ = -1;
};

TEST_F(RecordingExports, StopsWithoutRecorderAreRefusedWithoutAnyEngine) {
  // No engine is initialised and nothing was started, so each of the three stops is refused and
  // traces one line.
  EXPECT_EQ(-1, QuvMedia_stop_record_local_video(0, 0));
  EXPECT_EQ(-1, QuvMedia_stop_record_remote_video(0, 0));
  EXPECT_EQ(-1, QuvMedia_stop_record_screen(0));
  EXPECT_EQ(3u, Seen("recorder is null"));
}

TEST_F(RecordingExports, LocalAndRemoteVideoOfACall) {
  int a = -1, b = -1, sender = -1, receiver = -1;
  Call(&a, &b, &sender, &receiver);
  const std::string first = dir_ / "first.mp4", local = dir_ / "local.mp4", remote = dir_ / "remote.mp4";
  // The closing ", type=" ends the channel number, so that channel 1 does not also match channel
  // 10. This text is also contained in the detach text below, so counting it counts both kinds of
  // line.
  const std::string attach = "RegisterExternalMediaProcessing(channel=" + std::to_string(a) + ", type=";
  const std::string detach = "DeRegisterExternalMediaProcessing(channel=" + std::to_string(a) + ", type=";
  ASSERT_EQ(0, QuvMedia_start_record_local_video(a, sender, first.c_str()));
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(first); }));
  const uint64_t before = Sent(a);
  // 50 packets are about a second of sound, which gives the first file some content before it is
  // replaced.
  ASSERT_TRUE(WaitFor([&] { return Sent(a) >= before + 50; }));
  // Starting local video again finishes the first file.
  ASSERT_EQ(0, QuvMedia_start_record_local_video(a, sender, local.c_str()));
  // No stop was called: the file must be readable while the recorder already writes the next one.
  const recordtest::Probe done = recordtest::ProbeFile(first);
  ASSERT_NE(nullptr, done.Stream("video"));
  EXPECT_EQ("h264", done.Stream("video")->at("codec_name"));
  // The second kind joins the recorder that is already running, on the same voice channel.
  ASSERT_EQ(0, QuvMedia_start_record_remote_video(a, receiver, remote.c_str()));
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(local) && std::filesystem::exists(remote); }));
  // A second of the call's audio after both files began.
  const uint64_t sent = Sent(a);
  ASSERT_TRUE(WaitFor([&] { return Sent(a) >= sent + 50; }));

  // The recorder hears channel a's playback and microphone from its first
  // kind on, once; the last kind's stop detaches it and deletes it.
  EXPECT_EQ(0, QuvMedia_stop_record_local_video(a, sender));
  // Remote video is still being recorded, so the recorder must stay attached after this stop.
  EXPECT_EQ(0u, Seen(detach));
  EXPECT_EQ(0, QuvMedia_stop_record_remote_video(a, receiver));
  // With two registrations and two deregistrations, the attach text is found 4 times and the
  // detach text 2 times, and 4 - 2 leaves the 2 registrations, one each for playback and
  // microphone.
  EXPECT_EQ(2u, Seen(attach) - Seen(detach));
  EXPECT_EQ(2u, Seen(detach));
  // The recorder went with the last kind, so a further stop is answered as if none had ever been
  // started.
  EXPECT_EQ(-1, QuvMedia_stop_record_local_video(a, sender));
  EXPECT_EQ(1u, Seen("recorder is null"));
  for (const std::string& path : {local, remote}) {
    const recordtest::Probe probe = recordtest::ProbeFile(path);
    ASSERT_NE(nullptr, probe.Stream("video")) << path;
    ASSERT_NE(nullptr, probe.Stream("audio")) << path;
    EXPECT_EQ("h264", probe.Stream("video")->at("codec_name")) << path;
    EXPECT_EQ("320", probe.Stream("video")->at("width")) << path;
    EXPECT_EQ("aac", probe.Stream("audio")->at("codec_name")) << path;
  }
  EXPECT_EQ(0, QuvMedia_video_stop_send(sender));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture_));
}

TEST_F(RecordingExports, TheScreenOfACall) {
  // The desktop has the size that the recorded file must show at the end, and the window made on
  // it covers it completely.
  qortest::XDesktop desk("320x240x24", {});
  ASSERT_TRUE(desk.ok());
  desk.Make(0, 0, 320, 240, 0x2050A0, "screen content");
  int a = -1, b = -1, sender = -1, receiver = -1;
  Call(&a, &b, &sender, &receiver);
  // There is no channel number here, so a registration on any channel would be found, though a
  // call is up.
  const std::string attach = "RegisterExternalMediaProcessing(channel=";
  const std::string silent = dir_ / "silent.mp4", screen = dir_ / "screen.mp4";

  // Without an audio channel nothing is attached.
  ASSERT_EQ(0, QuvMedia_start_record_screen(-1, silent.c_str(), 300, 10, 0));
  EXPECT_EQ(0u, Seen(attach));
  EXPECT_EQ(0, QuvMedia_stop_record_screen(-1));
  EXPECT_EQ(-1, QuvMedia_stop_record_screen(-1));
  EXPECT_EQ(-1, QuvMedia_start_record_screen(a, screen.c_str(), 300, 10, 1));  // one monitor only
  // The stop succeeds even though the start was refused, unlike the repeated stop above: the
  // refused start leaves a recorder that has to be stopped.
  EXPECT_EQ(0, QuvMedia_stop_record_screen(a));

  // Registrations less deregistrations (the first name is part of the second).
  const std::string detach = "DeRegisterExternalMediaProcessing(channel=" + std::to_string(a) + ", type=";
  // The attach count is registrations plus deregistrations, so the deregistrations are taken off
  // twice. For one recording this gives 2 - 0 = 2 while it runs and 4 - 2 * 2 = 0 after its stop.
  auto attached = [&] { return Seen(attach + std::to_string(a) + ", type=") - 2 * Seen(detach); };
  EXPECT_EQ(0u, attached());
  ASSERT_EQ(0, QuvMedia_start_record_screen(a, screen.c_str(), 300, 10, 0));
  EXPECT_EQ(2u, attached());
  const uint64_t sent = Sent(a);
  ASSERT_TRUE(WaitFor([&] { return Sent(a) >= sent + 100; }));
  EXPECT_EQ(0, QuvMedia_stop_record_screen(a));
  EXPECT_EQ(0u, attached());
  const recordtest::Probe probe = recordtest::ProbeFile(screen);
  ASSERT_NE(nullptr, probe.Stream("video"));
  ASSERT_NE(nullptr, probe.Stream("audio"));
  EXPECT_EQ("h264", probe.Stream("video")->at("codec_name"));
  EXPECT_EQ("320", probe.Stream("video")->at("width"));
  EXPECT_EQ("240", probe.Stream("video")->at("height"));
  EXPECT_EQ("aac", probe.Stream("audio")->at("codec_name"));
  EXPECT_EQ(0, QuvMedia_video_stop_send(sender));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture_));
}

TEST_F(RecordingExports, LocalMediaOutsideACall) {
  // The stop's outcome shows in the trace alone, so the test counts the line it writes when
  // nothing is running.
  QuvMedia_stopRecordLocalMedia();
  EXPECT_EQ(1u, Seen("not start recorder"));
  const std::string path = dir_ / "local-media.mp4";
  // Neither engine was initialised by the test: this recording starts without a call or any
  // channel of the test's own.
  ASSERT_EQ(0, QuvMedia_startRecordLocalMedia(path.c_str(), 0));
  // A second start is refused while the first runs, and the first goes on into its own file, which
  // is read back below.
  EXPECT_EQ(-1, QuvMedia_startRecordLocalMedia((dir_ / "other.mp4").c_str(), 0));
  EXPECT_EQ(1u, Seen("failed to start record local media"));
  // Past the first key-frame interval, so that one follows the first audio.
  ASSERT_TRUE(WaitFor([&] { return quvmedia::LocalMediaVideoFrames() >= 75; }));
  QuvMedia_stopRecordLocalMedia();
  // The count is still the 1 from the stop at the top, so this stop did find a recorder.
  EXPECT_EQ(1u, Seen("not start recorder"));
  const recordtest::Probe probe = recordtest::ProbeFile(path);
  ASSERT_NE(nullptr, probe.Stream("video"));
  ASSERT_NE(nullptr, probe.Stream("audio"));
  EXPECT_EQ("h264", probe.Stream("video")->at("codec_name"));
  EXPECT_EQ("aac", probe.Stream("audio")->at("codec_name"));
}

TEST_F(RecordingExports, OfflineStoreLoopsCameraAndMicrophoneIntoAFile) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_init_video());
  auto channelsLeft = [] {
    int n = 0;
    // An id counts once, whether a voice or a video channel has it; ids from 32 up are not looked
    // at.
    for (int id = 0; id < 32; ++id) n += quvmedia::VoiceChannelExists(id) || quvmedia::VideoChannelExists(id) ? 1 : 0;
    return n;
  };
  const std::string path = dir_ / "offline.mp4";
  int a = -1, v = -1, c = -1;
  // A null pointer for the audio channel id is refused, and the same path can still be used by the
  // start that follows.
  EXPECT_FALSE(QuvMedia_StartStoreLocalOfflineMediaToFile(nullptr, &v, &c, 0, 96, path.c_str()));
  ASSERT_TRUE(QuvMedia_StartStoreLocalOfflineMediaToFile(&a, &v, &c, 0, 96, path.c_str()));
  ASSERT_GE(a, 0);
  ASSERT_GE(v, 0);
  ASSERT_GE(c, 0);
  const uint64_t sent = Sent(a);
  // 150 packets are about three seconds of sound.
  ASSERT_TRUE(WaitFor([&] { return Sent(a) >= sent + 150; }));
  // The stop is given the three ids the start filled in and removes the channels itself, as the
  // next check shows.
  EXPECT_TRUE(QuvMedia_StopStoreLocalOfflineMediaToFile(a, v, c));
  EXPECT_EQ(0, channelsLeft());
  const recordtest::Probe probe = recordtest::ProbeFile(path);
  ASSERT_NE(nullptr, probe.Stream("video"));
  ASSERT_NE(nullptr, probe.Stream("audio"));
  EXPECT_EQ("h264", probe.Stream("video")->at("codec_name"));
  EXPECT_EQ("640", probe.Stream("video")->at("width"));
  EXPECT_EQ("480", probe.Stream("video")->at("height"));
  EXPECT_EQ("aac", probe.Stream("audio")->at("codec_name"));

  // Without a camera, and with the loop's port taken: false, nothing left.
  devices::SetCameras({});
  EXPECT_FALSE(QuvMedia_StartStoreLocalOfflineMediaToFile(&a, &v, &c, 0, 96, (dir_ / "none.mp4").c_str()));
  EXPECT_EQ(1u, Seen("QuvMedia_StartOfflineVideoConnect"));
  EXPECT_EQ(0, channelsLeft());
  const int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kOfflineAudioPort);
  // The address is left zero, which is INADDR_ANY, so the socket holds this UDP port on all local
  // IPv4 addresses until it is closed after the start below.
  ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
  EXPECT_FALSE(QuvMedia_StartStoreLocalOfflineMediaToFile(&a, &v, &c, 0, 96, (dir_ / "port.mp4").c_str()));
  close(taken);
  // A failed start leaves -1 in the audio id, so the caller does not keep the id of an earlier
  // run.
  EXPECT_EQ(-1, a);
  EXPECT_EQ(0, channelsLeft());
}

}  // namespace
