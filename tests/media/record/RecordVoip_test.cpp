// The call recorder: its kinds started and stopped, audio mixed and cut,
// the screen grabbed under an X server of the test's own, and a loopback
// call on 127.0.0.1 recorded as the engine hands it over. ffprobe and
// ffmpeg read every file back.
#include "RecordVoip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "RecordSupport.h"
#include "UdpPeer.h"
#include "devices/VirtualDevices.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"
#include "../ToneSupport.h"

namespace {

using mediatest::HookLines;
using recordtest::MonitorServer;
using recordtest::UnitSource;
using namespace std::chrono_literals;

// A 10 ms block of a tone.
std::vector<int16_t> ToneBlock(int rate, double hz, int64_t* phase, int amplitude = 8000) {
  // Holds rate / 100 samples, so 160 at 16,000 Hz and 80 at 8,000 Hz. The caller's phase counter
  // advances by one a sample and lives on between calls, so the sine runs on unbroken from block
  // to block; restarting it could put a click at the joints and spread energy beyond the tone.
  std::vector<int16_t> b(static_cast<size_t>(rate / 100));
  for (auto& s : b) s = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>((*phase)++) / rate));
  return b;
}

using tonetest::ToneShare;

// The file's audio decoded by ffmpeg as 16-bit mono at `rate`.
std::vector<int16_t> DecodedAudio(const std::string& path, int rate) {
  // The path goes into the shell command between single quotes, so it must not hold one itself.
  // Errors are discarded here; a failed decode shows up as too few samples, which is why the
  // caller asserts the size before it slices the result.
  const std::string raw = videotest::Output("ffmpeg -v error -nostdin -i '" + path + "' -vn -ac 1 -ar " +
                                            std::to_string(rate) + " -f s16le - 2>/dev/null");
  // Two bytes make one sample, and an odd last byte is dropped by the division, which also keeps
  // the copy below within both buffers.
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// An encoder unit as the engine's send path hands it: NAL units without
// start codes, one fragment each.
struct SentPicture {
  // The image points into this vector's storage, so the picture must stay alive while the image is
  // in use. Moving the whole struct keeps the pointer good; a copy's image would still point at
  // the first one's bytes.
  std::vector<uint8_t> buffer;
  vantor_rtc::RTPFragmentationHeader fragmentation;
  vantor_rtc::EncodedImage image;
};

// Rebuilds an Annex B unit as one packed buffer plus an offset, length and type for each NAL unit.
// For the bytes 0 0 0 1 67 AA 0 0 0 1 68 BB the headers are at 4 and 10, and the result is 67 AA
// 68 BB with fragments at offsets 0 and 2, each 2 long.
SentPicture AsSent(const std::vector<uint8_t>& annexB, uint32_t timestamp) {
  SentPicture p;
  const auto nals = recordtest::NalUnits(annexB);
  for (size_t i = 0; i < nals.size(); ++i) {
    // A unit ends where the next three-byte start code begins, three bytes before the next header;
    // the last one ends with the buffer. In the example above that gives 10 - 3 = 7, and the loop
    // below steps back over the zero at 6. A NAL unit never ends in a zero byte, so no payload is
    // lost.
    size_t end = i + 1 < nals.size() ? nals[i + 1].first - 3 : annexB.size();
    while (end > nals[i].first && annexB[end - 1] == 0) --end;  // a four-byte start code's zero
    // The offset is read before the bytes are appended, while the buffer's size is still this
    // fragment's start.
    p.fragmentation.fragmentationOffset.push_back(p.buffer.size());
    p.fragmentation.fragmentationLength.push_back(end - nals[i].first);
    p.fragmentation.fragmentationPlType.push_back(static_cast<uint8_t>(nals[i].second));
    p.buffer.insert(p.buffer.end(), annexB.begin() + static_cast<long>(nals[i].first),
                    annexB.begin() + static_cast<long>(end));
  }
  // Taken only after the last insert, since growing the vector can move its storage and leave an
  // earlier pointer dangling.
  p.image._buffer = p.buffer.data();
  p.image._length = p.buffer.size();
  p.image._size = p.buffer.size();
  p.image._timeStamp = timestamp;
  p.image._completeFrame = true;
  // Fixed at the size that the tests here give their UnitSource; a source of another size would
  // need these two changed with it.
  p.image._encodedWidth = 320;
  p.image._encodedHeight = 240;
  return p;
}

// Fixture that resets the engine around each test and drives a recorder by calling its callbacks
// directly, as the engine would. Feed plays audio and pictures in real time, and FeedUntil repeats
// it until a condition such as a file's existence holds, so tests wait on results and not on fixed
// delays.
class RecordVoipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    // Discards the lines that the setup itself caused, so that a test counts only its own.
    HookLines::Take();
  }
  void TearDown() override { mediatest::ResetEngine(); }

  // `seconds` of 10 ms blocks at their real pace (the device's clock), a
  // microphone tone and, when playbackRate is not 0, a playback tone; a
  // picture every 70 ms when `source` is given, every fifth a key frame
  // (audio reaches the muxers in batches, after the first picture).
  void Feed(RecordVoip& r, double seconds, int micRate, double micHz, int playbackRate, double playbackHz,
            UnitSource* source = nullptr, bool local = true) {
    // The phases start at zero for each call and run through all its blocks.
    int64_t micPhase = 0, playPhase = 0;
    const auto start = std::chrono::steady_clock::now();
    const int blocks = static_cast<int>(seconds * 100);
    for (int i = 0; i < blocks; ++i) {
      // Sleeps to a deadline counted from the start, not for 10 ms a time, so a late block is made
      // up by the next ones and the pace does not drift.
      std::this_thread::sleep_until(start + i * 10ms);
      // Playback goes in ahead of the microphone block of the same 10 ms, so its partner is
      // already there when the microphone block arrives.
      if (playbackRate != 0) {
        auto play = ToneBlock(playbackRate, playbackHz, &playPhase);
        r.Process(0, vantor_rtc::kPlaybackPerChannel, play.data(), static_cast<int>(play.size()), playbackRate,
                  false);
      }
      auto mic = ToneBlock(micRate, micHz, &micPhase);
      r.Process(0, vantor_rtc::kRecordingPerChannel, mic.data(), static_cast<int>(mic.size()), micRate, false);
      // Half a second is 50 blocks, so pictures fall at i = 0, 7, ... 49, eight in all, with key
      // frames asked for at i = 0 and i = 35.
      if (source != nullptr && i % 7 == 0) {
        // RTP video time runs at 90 kHz, so a 10 ms block is 900 ticks and the picture at i = 7 is
        // stamped 90000 + 6300, 70 ms after the first. Each call begins at 90000 again, so
        // timestamps jump back between the rounds of FeedUntil.
        const uint32_t ts = 90000u + static_cast<uint32_t>(i) * 900u;
        const std::vector<uint8_t> unit = source->Next((i / 7) % 5 == 0);
        if (local) {
          SentPicture p = AsSent(unit, ts);
          r.SendData(96, p.image, p.fragmentation, nullptr);
        } else {
          // The receiving side gets the unit whole, with its start codes, where the sending side
          // above gets bare NAL units and a fragment table. The copy lives just for this branch,
          // so its bytes are gone once the call has returned.
          vantor_rtc::EncodedVideoData d;
          std::vector<uint8_t> copy = unit;
          d.payloadData = copy.data();
          d.payloadSize = copy.size();
          d.timeStamp = ts;
          d.completeFrame = true;
          r.StoreReceivedFrame(d);
        }
      }
    }
  }

  // Feeds half seconds until `done` (each begins with a key frame), then
  // waits for the video pass to have written what was queued.
  // `more` further half seconds follow, so that audio packets come after
  // the file's creation.
  void FeedUntil(RecordVoip& r, const std::function<bool()>& done, bool local = true, int more = 0) {
    // At most 240 rounds of half a second, about two minutes. The condition is looked at between
    // rounds, so feeding can run up to half a second past the moment it comes true.
    for (int round = 0; round < 240 && !done(); ++round) {
      // A fresh source each round makes its first picture a key frame request at count 0, which
      // gives a recording that is still waiting for its beginning another chance.
      UnitSource source(320, 240);
      Feed(r, 0.5, 16000, 500, 0, 0, &source, local);
    }
    // A failed ASSERT returns from this helper only; the calling test goes on and reports its own
    // failures too.
    ASSERT_TRUE(done());
    for (int round = 0; round < more; ++round) {
      UnitSource source(320, 240);
      Feed(r, 0.5, 16000, 500, 0, 0, &source, local);
    }
    ASSERT_TRUE(videotest::WaitFor([&] { return r.QueuedVideoFrames() == 0; }));
  }

  // Destroyed after TearDown has run, so the folder with the trace file still exists while the
  // engine is being reset.
  qortest::TempDir dir_;
};

TEST_F(RecordVoipTest, MixingSaturatesAtTheSixteenBitRange) {
  // The sums are 40,000, -40,000 and -100: the first two are held at the ends of the range instead
  // of wrapping round, the third passes unchanged. The result replaces the playback samples.
  int16_t playback[3] = {10000, -10000, 200};
  const int16_t mic[3] = {30000, -30000, -300};
  RecordVoip::MixInto(playback, mic, 3);
  EXPECT_EQ(32767, playback[0]);
  EXPECT_EQ(-32768, playback[1]);
  EXPECT_EQ(-100, playback[2]);
}

TEST_F(RecordVoipTest, StartsAndStopsOfTheVideoKinds) {
  RecordVoip r;
  const std::string first = dir_ / "first.mp4", second = dir_ / "second.mp4", remote = dir_ / "remote.mp4";
  // Stopping what does not record: 0.
  EXPECT_EQ(0, r.StopRecordLocalVideo());
  EXPECT_EQ(0, r.StopRecordRemoteVideo());
  EXPECT_EQ(0, r.StopRecordScreen());
  EXPECT_EQ(0, r.StopRecordScreen());

  // Stopped before any audio, and before any frame that begins with an SPS.
  ASSERT_EQ(0, r.StartRecordRemoteVideo(remote.c_str()));
  EXPECT_EQ(-2, r.StopRecordRemoteVideo());
  EXPECT_FALSE(std::filesystem::exists(remote));
  ASSERT_EQ(0, r.StartRecordRemoteVideo(remote.c_str()));
  // Twenty microphone blocks and no picture: audio alone does not create the file, so the stop
  // gives -2 just as it did with no input at all.
  Feed(r, 0.2, 16000, 500, 0, 0);
  EXPECT_EQ(-2, r.StopRecordRemoteVideo());
  EXPECT_FALSE(std::filesystem::exists(remote));

  ASSERT_EQ(0, r.StartRecordLocalVideo(first.c_str()));
  FeedUntil(r, [&] { return std::filesystem::exists(first); }, true, 2);
  // A null or over-long name leaves the running recording alone.
  EXPECT_EQ(-1, r.StartRecordLocalVideo(nullptr));
  EXPECT_EQ(-1, r.StartRecordLocalVideo(std::string(300, 'x').c_str()));
  EXPECT_TRUE(r.IsRecordingLocalVideo());
  // Starting again finishes the first file and begins the second.
  ASSERT_EQ(0, r.StartRecordLocalVideo(second.c_str()));
  // An MP4 can be read only once its index is written, and nothing has stopped the first recording
  // explicitly. Reading it here therefore shows that the second start closes the first file before
  // it returns.
  const recordtest::Probe done = recordtest::ProbeFile(first);
  ASSERT_NE(nullptr, done.Stream("video"));
  ASSERT_NE(nullptr, done.Stream("audio"));
  EXPECT_EQ("h264", done.Stream("video")->at("codec_name"));
  EXPECT_EQ("aac", done.Stream("audio")->at("codec_name"));
  FeedUntil(r, [&] { return std::filesystem::exists(second); }, true, 2);
  EXPECT_EQ(0, r.StopRecordLocalVideo());
  EXPECT_FALSE(r.IsRecording());
  EXPECT_EQ("320", recordtest::ProbeFile(second).Stream("video")->at("width"));
}

// A playback tone at 16 kHz mixed with a microphone tone at 8 kHz: the file
// is at the microphone's rate and carries both tones at their pitch.
TEST_F(RecordVoipTest, PlaybackAtAnotherRateKeepsItsPitchInTheMix) {
  RecordVoip r;
  UnitSource source(320, 240);
  const std::string path = dir_ / "mix.mp4";
  ASSERT_EQ(0, r.StartRecordRemoteVideo(path.c_str()));
  // Each 10 ms brings 160 playback samples against 80 microphone samples. Mixed without
  // conversion, the 600 Hz tone would come out at another pitch.
  Feed(r, 3, 8000, 1500, 16000, 600, &source, false);
  EXPECT_EQ(0, r.StopRecordRemoteVideo());
  const recordtest::Probe probe = recordtest::ProbeFile(path);
  ASSERT_NE(nullptr, probe.Stream("audio"));
  EXPECT_EQ("8000", probe.Stream("audio")->at("sample_rate"));
  const std::vector<int16_t> audio = DecodedAudio(path, 8000);
  ASSERT_GT(audio.size(), 8000u);
  // The stretch from 0.25 s to 0.75 s, clear of the encoder's start; the size check above keeps
  // both ends inside the vector.
  const std::vector<int16_t> middle(audio.begin() + 2000, audio.begin() + 6000);
  const double low = ToneShare(middle, 8000, 600), high = ToneShare(middle, 8000, 1500);
  EXPECT_GT(low, 0.25);
  EXPECT_GT(high, 0.25);
  // 1050 Hz lies halfway between the two tones and 1200 Hz is twice the lower one. Next to nothing
  // may be found at either, so a shifted pitch or a distorted mix fails here even if the real
  // tones are present.
  EXPECT_LT(ToneShare(middle, 8000, 1050), 0.02);
  EXPECT_LT(ToneShare(middle, 8000, 1200), 0.02);
}

TEST_F(RecordVoipTest, PlaybackBlocksBeyondTenAreDropped) {
  RecordVoip r;
  ASSERT_EQ(0, r.StartRecordLocalVideo((dir_ / "drop.mp4").c_str()));
  int64_t phase = 0;
  // Handed over without any pacing, so that all 21 are queued before the first microphone block
  // can start the pairing.
  for (int i = 0; i < 21; ++i) {
    auto block = ToneBlock(16000, 500, &phase);
    r.Process(0, vantor_rtc::kPlaybackPerChannel, block.data(), 160, 16000, false);
  }
  // The sixth microphone block wakes the pass, which takes six pairs and
  // finds 15 playback blocks left.
  for (int i = 0; i < 6; ++i) {
    auto block = ToneBlock(16000, 900, &phase);
    r.Process(0, vantor_rtc::kRecordingPerChannel, block.data(), 160, 16000, false);
  }
  std::vector<std::string> lines;
  // Take empties the hook's store, so the lines of every poll are gathered in one list; counting
  // each poll alone could miss drops that were split between two. Of the 15 blocks left, ten may
  // stay and five go.
  ASSERT_TRUE(videotest::WaitFor([&] {
    for (std::string& l : HookLines::Take()) lines.push_back(std::move(l));
    return HookLines::Count(lines, "RecordVoip::ProcessAudioData _playbackList delete.\n") >= 5;
  }));
  EXPECT_EQ(5u, HookLines::Count(lines, "RecordVoip::ProcessAudioData _playbackList delete.\n"));
  EXPECT_EQ(0u, HookLines::Count(lines, "_recordingList delete."));
  // No picture was ever fed, so there is no file to finish.
  EXPECT_EQ(-2, r.StopRecordLocalVideo());
}

// A recorder that counts what the engine hands it.
class CountingRecorder : public RecordVoip {
 public:
  int32_t StoreReceivedFrame(const vantor_rtc::EncodedVideoData& frame) override {
    ++received;
    return RecordVoip::StoreReceivedFrame(frame);
  }
  int32_t SendData(uint8_t payloadType, const vantor_rtc::EncodedImage& image,
                   const vantor_rtc::RTPFragmentationHeader& fragmentation,
                   const vantor_rtc::RTPVideoHeader* header) override {
    ++sent;
    return RecordVoip::SendData(payloadType, image, fragmentation, header);
  }
  void Process(int channel, vantor_rtc::ProcessingTypes type, int16_t audio[], int length, int rate,
               bool stereo) override {
    // The conditional picks the counter itself, not its value, so one increment serves both;
    // whatever is not per-channel playback counts as microphone.
    ++(type == vantor_rtc::kPlaybackPerChannel ? playbackBlocks : micBlocks);
    RecordVoip::Process(channel, type, audio, length, rate, stereo);
  }
  std::atomic<int> received{0}, sent{0}, playbackBlocks{0}, micBlocks{0};
};

// Two voice channels and two video channels on 127.0.0.1 with a virtual
// camera, microphone and speaker; the recorder attached to the first
// voice channel for playback and microphone, to the sending video channel
// as its encoder-data observer and to the receiving one as its frame
// store, each with a key frame asked for.
TEST_F(RecordVoipTest, ALoopbackCallRecordsLocalAndRemoteVideo) {
  devices::AudioDevice mic;
  mic.name = "Tone";
  mic.guid = "mic-tone";
  mic.toneHz = 800;
  devices::AudioDevice spk;
  spk.name = "File";
  spk.guid = "spk-file";
  spk.file = dir_ / "speaker.wav";
  // The devices have to be in place before the engine's audio and video are initialised below.
  devices::SetMicrophones({mic});
  devices::SetSpeakers({spk});
  devices::Camera camera;
  camera.name = "Pattern";
  camera.uniqueId = "cam-pattern";
  camera.modes = {{320, 240, 15}};
  devices::SetCameras({camera});
  ASSERT_EQ(0, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_init_video());

  int a = -1, b = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, false));
  const uint16_t pa = udptest::FreePort(), pb = udptest::FreePort();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(a, pa, 0, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(b, pb, 0, false));
  // The ports are crossed: each channel sends to the one the other listens on, so the playback of
  // the first is the microphone tone sent by the second.
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, pb, "127.0.0.1", 0, 0, "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(b, pa, "127.0.0.1", 0, 0, "127.0.0.1"));
  for (int ch : {a, b}) {
    ASSERT_EQ(0, QuvMedia_audio_start_receive(ch));
    ASSERT_EQ(0, QuvMedia_audio_start_playout(ch));
    ASSERT_EQ(0, QuvMedia_audio_start_send(ch));
  }

  int sender = -1, receiver = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&sender, true));
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&receiver, true));
  const uint16_t vr = udptest::FreePort(), vrRtcp = udptest::FreePort();
  const uint16_t vs = udptest::FreePort(), vsRtcp = udptest::FreePort();
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(receiver, vr, vrRtcp, false));
  // The receiver never starts sending video, but it needs the sender's ports for its RTCP, the way
  // back for the key frame request made further down.
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(receiver, "127.0.0.1", vs, "127.0.0.1", vsRtcp));
  ASSERT_EQ(0, QuvMedia_video_start_receive(receiver));
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(sender, vs, vsRtcp, false));
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(sender, "127.0.0.1", vr, "127.0.0.1", vrRtcp));
  QuvMediaVideoCodec list[8] = {};
  const int n = QuvMedia_num_of_supported_codecs_video();
  ASSERT_EQ(0, QuvMedia_get_supported_codecs_video(list));
  QuvMediaVideoCodec codec{};
  // Starts from a zeroed codec and keeps the last entry that matches; size is then set by hand to
  // the camera's only mode.
  for (int i = 0; i < n; ++i) {
    if (list[i].codecType == 2) codec = list[i];
  }
  codec.width = 320;
  codec.height = 240;
  ASSERT_EQ(0, QuvMedia_set_send_codec_video(sender, &codec));
  ASSERT_EQ(0, QuvMedia_set_receive_codec_video(receiver, &codec));
  int capture = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 320, 240, 15));
  ASSERT_EQ(0, QuvMedia_connect_capture_device(capture, sender));
  ASSERT_EQ(0, QuvMedia_video_start_send(sender));

  const std::string local = dir_ / "local.mp4", remote = dir_ / "remote.mp4";
  CountingRecorder r;
  quvmedia::Part<vantor_rtc::VoEExternalMedia> media(quvmedia::Voe());
  quvmedia::Part<vantor_rtc::ViENetwork> network(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViECodec> videoCodec(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViEFile> file(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViERTP_RTCP> rtp(quvmedia::Vie());
  ASSERT_EQ(0, media->RegisterExternalMediaProcessing(a, vantor_rtc::kPlaybackPerChannel, r));
  ASSERT_EQ(0, media->RegisterExternalMediaProcessing(a, vantor_rtc::kRecordingPerChannel, r));
  EXPECT_EQ(-1, media->RegisterExternalMediaProcessing(a, vantor_rtc::kPlaybackAllChannelsMixed, r));
  // Each recording is started before its callback is attached, and the key frame is asked for
  // last. A file can begin only at a frame with an SPS, so a key frame that came before the
  // recorder was listening would be of no use.
  ASSERT_EQ(0, r.StartRecordLocalVideo(local.c_str()));
  ASSERT_EQ(0, network->RegisterEncoderDataObserver(sender, r));
  ASSERT_EQ(0, videoCodec->SendKeyFrame(sender));
  ASSERT_EQ(0, r.StartRecordRemoteVideo(remote.c_str()));
  ASSERT_EQ(0, file->RegisterVideoFrameStorageCallBack(receiver, &r));
  ASSERT_EQ(0, rtp->RequestKeyFrame(receiver));

  // Past a key-frame interval of the encoder, counted as the engine hands
  // the frames over.
  ASSERT_TRUE(videotest::WaitFor([&] { return r.sent >= 75 && r.received >= 75 && r.playbackBlocks >= 100; },
                                 std::chrono::seconds(120)));
  // All four callbacks are detached before the counters are read, so that the totals are final and
  // no frame reaches the recorder while it is being stopped.
  ASSERT_EQ(0, media->DeRegisterExternalMediaProcessing(a, vantor_rtc::kPlaybackPerChannel));
  ASSERT_EQ(0, media->DeRegisterExternalMediaProcessing(a, vantor_rtc::kRecordingPerChannel));
  ASSERT_EQ(0, network->DeregisterEncoderDataObserver(sender));
  ASSERT_EQ(0, file->RegisterVideoFrameStorageCallBack(receiver, nullptr));
  const int sent = r.sent, received = r.received;
  EXPECT_EQ(0, r.StopRecordLocalVideo());
  EXPECT_EQ(0, r.StopRecordRemoteVideo());

  for (const auto& [path, taken] : {std::make_pair(local, sent), std::make_pair(remote, received)}) {
    SCOPED_TRACE(path);
    const recordtest::Probe probe = recordtest::ProbeFile(path);
    ASSERT_NE(nullptr, probe.Stream("video"));
    ASSERT_NE(nullptr, probe.Stream("audio"));
    EXPECT_EQ("h264", probe.Stream("video")->at("codec_name"));
    EXPECT_EQ("320", probe.Stream("video")->at("width"));
    EXPECT_EQ("240", probe.Stream("video")->at("height"));
    EXPECT_EQ("aac", probe.Stream("audio")->at("codec_name"));
    const int packets = std::atoi(probe.Stream("video")->at("nb_read_packets").c_str());
    EXPECT_GT(packets, 0);
    // Frames ahead of the first usable key frame are not written, so the file may hold fewer
    // packets than were handed over, but never more.
    EXPECT_LE(packets, taken);
  }
}

// Adds an X server of its own to the call fixture, with two monitors of 1366 by 768 side by side,
// which fill the 2732 pixels of its width. MonitorServer points DISPLAY at it, so a recorder made
// in the test body opens this screen and not the user's.
class RecordScreen : public RecordVoipTest {
 protected:
  void SetUp() override {
    RecordVoipTest::SetUp();
    server_ = std::make_unique<MonitorServer>("2732x768x24");
    ASSERT_TRUE(server_->ok());
    ASSERT_TRUE(server_->SetMonitors({{0, 0, 1366, 768}, {1366, 0, 1366, 768}}));
  }
  // Outlives the recorder, which is local to the test body, and puts DISPLAY back when it is
  // destroyed.
  std::unique_ptr<MonitorServer> server_;
};

TEST_F(RecordScreen, MonitorsRectanglesAndFrameRates) {
  RecordVoip r;
  const std::string path = dir_ / "screen.mp4";
  HookLines::Take();
  // Two monitors have the indices 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(-1, r.StartRecordScreen(path.c_str(), 640, 10, 2));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "RecordVoip::StartRecordScreen screenIndex:2 is out of range:2.\n"));
  EXPECT_EQ(-1, r.StartRecordScreen(path.c_str(), 640, 10, -1));
  EXPECT_EQ(-1, r.StartRecordScreen(nullptr, 640, 10, 0));
  EXPECT_EQ(-1, r.StartRecordScreen(path.c_str(), 640, 0, 0));
  EXPECT_EQ(-1, r.StartRecordScreen(path.c_str(), 640, -5, 0));
  EXPECT_FALSE(r.IsRecordingScreen());

  int left = 0, top = 0, width = 0, height = 0;
  struct Case {
    int screen, left, top, width, height;  // requested; width 0: the whole monitor
    int outLeft, outTop, outWidth, outHeight;
  };
  // Rectangles are in coordinates of the whole screen, clipped to the chosen monitor, with the
  // width then cut to a multiple of four. In the last row 1000 to 1800 meets a monitor that begins
  // at 1366, leaving 434 and so 432; 700 to 900 ends at 768, leaving 68.
  const std::vector<Case> cases = {
      {1, 0, 0, 0, 0, 1366, 0, 1364, 768},            // 1,366 wide: 1,364
      {0, 100, 50, 1001, 300, 100, 50, 1000, 300},    // 1,001 inside: 1,000
      {1, 1000, 700, 800, 200, 1366, 700, 432, 68},  // only the overlap
  };
  for (const Case& c : cases) {
    // No stop comes between the cases: a start while the screen is being recorded replaces the
    // running recording and its rectangle.
    const int result = c.width == 0 ? r.StartRecordScreen(path.c_str(), 640, 10, c.screen)
                                    : r.StartRecordScreenEx(path.c_str(), 640, 10, c.screen, c.left, c.top, c.width,
                                                            c.height);
    ASSERT_EQ(0, result);
    r.ScreenCaptureRect(&left, &top, &width, &height);
    EXPECT_EQ(c.outLeft, left);
    EXPECT_EQ(c.outTop, top);
    EXPECT_EQ(c.outWidth, width);
    EXPECT_EQ(c.outHeight, height);
  }
  HookLines::Take();
  // The request spans 1400 to 1500, but monitor 0 ends at 1366. Clipping puts the right edge left
  // of the left one, and the empty range is refused.
  EXPECT_EQ(-1, r.StartRecordScreenEx(path.c_str(), 640, 10, 0, 1400, 10, 100, 100));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "RecordVoip::StartRecordScreenEx failed, invalid range. dstLeft:1400 "
                                                    "dstRight:1366 dstTop:10 dstButtom:110 .\n"));
  // The interval is 1000 divided by the rate in whole milliseconds, so 3 frames a second give 333.
  for (const auto& [rate, interval] : std::vector<std::pair<int, int>>{{3, 333}, {1000, 1}, {10, 100}}) {
    ASSERT_EQ(0, r.StartRecordScreen(path.c_str(), 640, rate, 0));
    EXPECT_EQ(interval, r.CaptureIntervalMs());
  }
  // Unlike the two video kinds, which give -2 when nothing was written, stopping the screen gives
  // 0 even though no audio ever came.
  EXPECT_EQ(0, r.StopRecordScreen());
  EXPECT_EQ(0, r.StopRecordScreen());
}

TEST_F(RecordScreen, WithoutAudioNothingIsGrabbedAndNoFileAppears) {
  RecordVoip r;
  const std::string screen = dir_ / "silent.mp4";
  ASSERT_EQ(0, r.StartRecordScreen(screen.c_str(), 640, 50, 0));
  // Waits for the capture loop to have turned ten times, about 200 ms at this rate, so that the
  // zero below means grabs were held back and not that the loop had yet to run.
  ASSERT_TRUE(videotest::WaitFor([&] { return r.CapturePasses() >= 10; }));
  EXPECT_EQ(0u, r.ScreenGrabs());
  EXPECT_EQ(0, r.StopRecordScreen());
  // No file of any kind: only the trace is in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ("trace.log", entry.path().filename().string());
  }
}

TEST_F(RecordScreen, TheScreenFileHoldsKeyFramesOnlyAndTheAudio) {
  // Covers the whole first monitor, so the recorded rectangle holds a single known colour.
  server_->Fill(0, 0, 1366, 768, 0x2040C0);
  RecordVoip r;
  const std::string screen = dir_ / "screen.flv";
  ASSERT_EQ(0, r.StartRecordScreenEx(screen.c_str(), 800, 10, 0, 0, 0, 640, 480));
  // Tells the feeder to end; it looks between half-second rounds, so the join below can take that
  // long.
  std::atomic<bool> grabbed{false};
  std::thread feeder([&] {
    for (int round = 0; round < 240 && !grabbed; ++round) Feed(r, 0.5, 16000, 500, 16000, 900);
  });
  // Grabs only begin once audio reached the muxer; the first creates the file.
  const bool enough = videotest::WaitFor([&] { return r.ScreenGrabs() >= 6 && std::filesystem::exists(screen); });
  grabbed = true;
  feeder.join();
  ASSERT_TRUE(enough);
  ASSERT_TRUE(videotest::WaitFor([&] { return r.QueuedVideoFrames() == 0; }));
  EXPECT_EQ(0, r.StopRecordScreen());
  const recordtest::Probe probe = recordtest::ProbeFile(screen);
  ASSERT_NE(nullptr, probe.Stream("video"));
  ASSERT_NE(nullptr, probe.Stream("audio"));
  EXPECT_EQ("h264", probe.Stream("video")->at("codec_name"));
  EXPECT_EQ("640", probe.Stream("video")->at("width"));
  EXPECT_EQ("480", probe.Stream("video")->at("height"));
  EXPECT_EQ("aac", probe.Stream("audio")->at("codec_name"));
  const std::vector<std::string> types = recordtest::PictureTypes(screen);
  ASSERT_GE(types.size(), 3u);
  for (const std::string& t : types) EXPECT_EQ("I", t);
  // The picture is the screen's colour, upright.
  const videotest::RgbPicture first = [&] {
    const std::string png = dir_ / "first.ppm";
    videotest::Output("ffmpeg -v error -nostdin -i '" + screen + "' -frames:v 1 -y '" + png + "' 2>/dev/null");
    const std::string ppm = qortest::ReadFile(png);
    videotest::RgbPicture p;
    const std::string header = "P6\n640 480\n255\n";
    // If ffmpeg wrote nothing or another size, the header does not match and the picture goes back
    // unfilled, which the width check below turns into a failure.
    if (ppm.compare(0, header.size(), header) != 0) return p;
    p.width = 640;
    p.height = 480;
    p.rgb.assign(ppm.begin() + static_cast<long>(header.size()), ppm.end());
    return p;
  }();
  ASSERT_EQ(640, first.width);
  // The tolerance leaves room for what colour conversion and lossy coding change.
  EXPECT_TRUE(videotest::Near(first.At(320, 240), 0x2040C0, 24)) << std::hex << first.At(320, 240);
}

// Destroying the recorder while all three kinds record finishes the three
// files and ends every thread.
TEST_F(RecordScreen, DestroyingTheRecorderFinishesEveryFile) {
  const std::string local = dir_ / "l.mp4", remote = dir_ / "r.mp4", screen = dir_ / "s.mp4";
  {
    RecordVoip r;
    ASSERT_EQ(0, r.StartRecordLocalVideo(local.c_str()));
    ASSERT_EQ(0, r.StartRecordRemoteVideo(remote.c_str()));
    ASSERT_EQ(0, r.StartRecordScreen(screen.c_str(), 640, 10, 0));
    // Run by both feeding threads at once; it only looks at the files and the grab count. Asking
    // for two grabs makes sure that the screen file has pictures, not just a name.
    const auto all = [&] {
      return std::filesystem::exists(local) && std::filesystem::exists(remote) && std::filesystem::exists(screen) &&
             r.ScreenGrabs() >= 2;
    };
    // One thread feeds received frames and the other sent ones, and both feed microphone blocks,
    // so audio arrives at twice its real pace.
    std::thread remoteFeed([&] { FeedUntil(r, all, false); });
    FeedUntil(r, all, true);
    // The thread uses the recorder and the condition by reference, so it must have ended before
    // this scope closes and destroys them.
    remoteFeed.join();
  }
  // No stop was called for any of the three, so a readable file here was finished by the
  // destructor.
  for (const std::string& path : {local, remote, screen}) {
    SCOPED_TRACE(path);
    const recordtest::Probe probe = recordtest::ProbeFile(path);
    ASSERT_NE(nullptr, probe.Stream("video"));
    EXPECT_EQ("h264", probe.Stream("video")->at("codec_name"));
    ASSERT_NE(nullptr, probe.Stream("audio"));
  }
}

}  // namespace
