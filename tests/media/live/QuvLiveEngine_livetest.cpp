// The live engine and its media machine: the state table, profiles and the
// controller's reports, the machine's units to the publisher and to the
// video channel, and publishing the virtual camera and microphone to nginx.
#include "QuvLiveEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "LiveSupport.h"
#include "MediaTrace.h"
#include "NginxRtmpServer.h"
#include "SilentListener.h"
#include "VideoSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

namespace {

using livetest::Statuses;
using mediatest::HookLines;
using vantor_rtc::QuvLiveEngine;
using vantor_rtc::QuvMediaMachine;

class LiveEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    Statuses::Clear();
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    devices::Camera camera;
    camera.name = "Front camera";
    camera.uniqueId = "cam-front";
    camera.modes = {{640, 480, 30}, {960, 540, 30}, {1280, 720, 30}};
    devices::Camera back = camera;
    back.name = "Back camera";
    back.uniqueId = "cam-back";
    devices::SetCameras({camera, back});
    devices::AudioDevice mic;
    mic.name = "Tone microphone";
    mic.guid = "mic-tone";
    mic.toneHz = 1000;
    devices::SetMicrophones({mic});
    devices::AudioDevice speaker;
    speaker.name = "Speaker";
    speaker.guid = "spk";
    devices::SetSpeakers({speaker});
    engine_ = QuvLiveEngine::getInstance();
  }
  void TearDown() override {
    QuvLiveEngine::releaseInstance();
    devices::SetCameras({});
    devices::SetMicrophones({});
    devices::SetSpeakers({});
    mediatest::ResetEngine();
  }
  qortest::TempDir dir_;
  QuvLiveEngine* engine_ = nullptr;
};

TEST_F(LiveEngine, StateTable) {
  EXPECT_EQ(engine_, QuvLiveEngine::getInstance());
  EXPECT_EQ(-1, engine_->stopPlay());
  EXPECT_EQ(0, engine_->stopPublish());
  EXPECT_EQ(-1, engine_->switchCamera(0));
  EXPECT_EQ(-1, engine_->setFrameDegree(90));
  EXPECT_EQ(-1, engine_->setPreviewViewer(nullptr));

  HookLines::Take();
  EXPECT_EQ(-1, engine_->startPlay("http://x", &Statuses::Callback));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(),
                                 "[QuvLiveEngine INFO] vantor_rtc::QuvLiveEngine::startPlay: create media puller faild."));
  EXPECT_TRUE(engine_->playing());
  // Playing without a puller: a later start does nothing at all.
  qortest::SilentListener silent;
  EXPECT_EQ(0, engine_->startPlay("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/t", &Statuses::Callback));
  EXPECT_EQ(nullptr, engine_->puller());
  EXPECT_EQ(0, engine_->startPublish("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/t", &Statuses::Callback));
  EXPECT_FALSE(engine_->publishing());
  // The machine has no engines: its playout stop fails.
  EXPECT_EQ(-1, engine_->stopPlay());
  EXPECT_FALSE(engine_->playing());
  EXPECT_EQ(0, silent.accepted());

  // The next start plays (here: a closed port, 0 then 2).
  EXPECT_EQ(0, engine_->startPlay("rtmp://127.0.0.1:" + std::to_string(livetest::ClosedTcpPort()) + "/live/t",
                                  &Statuses::Callback));
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusConnectFailed));
  EXPECT_EQ((std::vector<int>{0, 2}), Statuses::Get());
  EXPECT_EQ(0, engine_->startPublish("rtmp://127.0.0.1:1/live/t", &Statuses::Callback));
  EXPECT_FALSE(engine_->publishing());
  EXPECT_EQ(0, engine_->stopPlay());
  EXPECT_EQ(nullptr, engine_->machine());

  // A machine but no stream: switching cameras is accepted and does nothing.
  EXPECT_EQ(0, engine_->setVideoProfile(15, 0, false, 0, 2));
  EXPECT_EQ(0, engine_->switchCamera(1));
}

TEST_F(LiveEngine, ProfilesAndBitrateReports) {
  const QuvLiveEngine::Profile seven = QuvLiveEngine::profileSettings(7);
  EXPECT_EQ(640, seven.width);
  EXPECT_EQ(480, seven.height);
  EXPECT_EQ(0, seven.bitrate);
  EXPECT_EQ(0, engine_->setVideoProfile(15, 0, true, 0, 7));
  QuvMediaMachine* machine = engine_->machine();
  ASSERT_NE(nullptr, machine);
  EXPECT_EQ(640, machine->width());
  EXPECT_EQ(0, machine->bitrate());

  struct Case {
    int bytesPerSecond;
    int width, height, bitrate;
  };
  const Case cases[] = {
      {160001, 640, 480, 1024},   // 1,280 kbit/s: profile 1
      {160125, 1280, 720, 1280},  // 1,281 kbit/s: profile 0
      {0, 640, 480, 384},         // profile 4
      {90000, 640, 480, 512},     // 720 kbit/s: profile 3
  };
  for (const Case& c : cases) {
    engine_->onBitrateUpdate(c.bytesPerSecond);
    EXPECT_EQ(c.width, machine->width()) << c.bytesPerSecond;
    EXPECT_EQ(c.height, machine->height()) << c.bytesPerSecond;
    EXPECT_EQ(c.bitrate, machine->bitrate()) << c.bytesPerSecond;
  }
  // Without adapting, reports change nothing.
  EXPECT_EQ(0, engine_->setVideoProfile(15, 0, false, 0, 2));
  engine_->onBitrateUpdate(160125);
  EXPECT_EQ(768, machine->bitrate());
  EXPECT_EQ(640, machine->width());
  engine_->onSendCongestion();  // no publisher: nothing
}

struct Capturer : vantor_rtc::Quv_CapturerCallback {
  void onAacFrameComing(const uint8_t* data, int size, uint32_t) override {
    std::lock_guard<std::mutex> guard(lock);
    aac.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  }
  void onH264FrameComing(const uint8_t* data, int size, uint32_t) override {
    std::lock_guard<std::mutex> guard(lock);
    h264.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  }
  std::mutex lock;
  std::vector<std::string> aac, h264;
};

// What the machine hands a receive entry.
struct EntryRecorder : vantor_rtc::RtpData {
  int32_t OnReceivedPayloadData(const uint8_t* payload, size_t, const vantor_rtc::RtpEntryHeader& header,
                                int first) override {
    units.emplace_back(payload[0], header.markerBit);
    headers.push_back(header);
    firsts.push_back(first);
    return 0;
  }
  std::vector<std::pair<uint8_t, bool>> units;
  std::vector<vantor_rtc::RtpEntryHeader> headers;
  std::vector<int> firsts;
};

TEST_F(LiveEngine, MachineUnits) {
  QuvMediaMachine machine;
  Capturer capturer;
  machine.setPublisher(&capturer);
  // A key frame of three fragments: one buffer with three start codes.
  const std::string bytes("\x67\x42\x00\x1e" "\x68\xce" "\x65\x88\x84", 9);
  vantor_rtc::EncodedImage image;
  image._buffer = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  image._length = bytes.size();
  vantor_rtc::RTPFragmentationHeader fragments;
  fragments.fragmentationOffset = {0, 4, 6};
  fragments.fragmentationLength = {4, 2, 3};
  machine.Packetize(0, image, &fragments);
  ASSERT_EQ(1u, capturer.h264.size());
  EXPECT_EQ(std::string("\0\0\0\1\x67\x42\x00\x1e\0\0\0\1\x68\xce\0\0\0\1\x65\x88\x84", 21), capturer.h264[0]);

  // 10 ms blocks at 16 kHz become ADTS AAC at 44.1 kHz mono.
  int16_t block[160] = {};
  for (int i = 0; i < 20 && capturer.aac.empty(); ++i) machine.encodeAudioFrame(block, 16000, 1);
  ASSERT_FALSE(capturer.aac.empty());
  EXPECT_EQ(0xFF, static_cast<uint8_t>(capturer.aac[0][0]));
  EXPECT_EQ(4, (static_cast<uint8_t>(capturer.aac[0][2]) >> 2) & 0x0F);  // 44,100 Hz

  // Both channels hand over their receive entries, and take them back.
  HookLines::Take();
  ASSERT_TRUE(machine.initMediaEngine(nullptr));
  EXPECT_NE(nullptr, machine.audioReceiveEntry());
  EXPECT_NE(nullptr, machine.videoReceiveEntry());
  EXPECT_EQ(2u, HookLines::Count(HookLines::Take(), "[QUVMEDIA CORE INFO] vantor_rtc::QuvMediaMachine::SetRtpData start"));

  // Pulled units into the video entry: an SEI first, or after anything but
  // SPS or PPS, is dropped; right after a PPS it goes with the marker.
  EntryRecorder video;
  machine.SetRtpData(machine.videoChannel(), &video, 1);
  QuvMediaMachine::resetSeiFlagForTest();
  const uint8_t units[][2] = {{0x06, 1}, {0x67, 1}, {0x68, 1}, {0x06, 1}, {0x65, 1}, {0x06, 1}, {0x41, 1}};
  for (const auto& u : units) machine.onAvcDataComing(u, 2, 100);
  EXPECT_EQ((std::vector<std::pair<uint8_t, bool>>{{0x67, false}, {0x68, false}, {0x06, true}, {0x65, true}, {0x41, true}}),
            video.units);
  for (size_t i = 0; i < video.headers.size(); ++i) {
    EXPECT_EQ(98, video.headers[i].payloadType);
    EXPECT_EQ(i, video.headers[i].sequenceNumber);
    EXPECT_EQ(100u, video.headers[i].timestamp);
    EXPECT_EQ(1u, video.headers[i].ssrc);
    EXPECT_EQ(1, video.firsts[i]);
  }
  // 10 ms of PCM into the audio entry: channels x 640 bytes, timestamps
  // in steps of 320; a shorter block is refused.
  EntryRecorder audio;
  machine.SetRtpData(machine.audioChannel(), &audio, 0);
  const std::vector<uint8_t> pcm(1280, 0x11);
  machine.on10MsecPcmDataComing(pcm.data(), 320, 2, 32000, 2);
  machine.on10MsecPcmDataComing(pcm.data(), 320, 2, 32000, 1);
  machine.on10MsecPcmDataComing(pcm.data(), 100, 2, 32000, 1);
  ASSERT_EQ(2u, audio.headers.size());
  EXPECT_EQ(113, audio.headers[1].payloadType);
  EXPECT_EQ(1, audio.headers[1].sequenceNumber);
  EXPECT_EQ(320u, audio.headers[1].timestamp);
  EXPECT_EQ(0, machine.uninitMediaEngine());
  EXPECT_EQ(nullptr, machine.videoReceiveEntry());
}

// A receive entry's units enter the video channel as RTP would: its
// decoder renders the picture they carry.
TEST_F(LiveEngine, ReceiveEntryFeedsTheVideoChannel) {
  QuvMediaMachine machine;
  HWND window = videotest::MakeWindow(320, 240);
  machine.setVideoPreview(window);
  ASSERT_TRUE(machine.initMediaEngine(nullptr));
  vantor_rtc::ViEBase* base = vantor_rtc::ViEBase::GetInterface(machine.videoEngine());
  ASSERT_NE(nullptr, base);
  ASSERT_EQ(0, base->StartReceive(machine.videoChannel()));
  vantor_rtc::ViERender* render = vantor_rtc::ViERender::GetInterface(machine.videoEngine());
  ASSERT_EQ(0, render->AddRenderer(machine.videoChannel(), window, 2, 0, 0, 1, 1));
  ASSERT_EQ(0, render->StartRender(machine.videoChannel()));
  // Units as the cacher gives them: parameter sets apart from their
  // picture, each unit's first NAL unit without start code.
  livetest::VideoSource source(320, 240);
  QuvMediaMachine::resetSeiFlagForTest();
  uint32_t timestamp = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string picture = source.Next(i == 0);
    std::vector<std::string> nals;
    for (size_t at = 4; at < picture.size();) {
      const size_t next = picture.find(std::string("\0\0\0\1", 4), at);
      nals.push_back(picture.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next == std::string::npos ? picture.size() : next + 4;
    }
    std::string slices;
    for (const std::string& nal : nals) {
      const int type = nal[0] & 0x1F;
      if (type == 7 || type == 8) {
        machine.onAvcDataComing(reinterpret_cast<const uint8_t*>(nal.data()), static_cast<int>(nal.size()), 0);
      } else {
        slices += (slices.empty() ? "" : std::string("\0\0\0\1", 4)) + nal;
      }
    }
    timestamp += 66;
    machine.onAvcDataComing(reinterpret_cast<const uint8_t*>(slices.data()), static_cast<int>(slices.size()), timestamp);
  }
  const qor::gdi::Surface surface = videotest::WaitSurface(window, 1);
  EXPECT_GT(surface.draws, 0u);
  render->StopRender(machine.videoChannel());
  render->RemoveRenderer(machine.videoChannel());
  render->Release();
  base->StopReceive(machine.videoChannel());
  base->Release();
  EXPECT_EQ(0, machine.uninitMediaEngine());
  DestroyWindow(window);
}

// The microphone reaches the publisher as the voice channel's payloads
// (external packetization), not as RTP.
TEST_F(LiveEngine, MicrophoneBlocksComeAsPayloadsNotRtp) {
  QuvMediaMachine machine;
  Capturer capturer;
  machine.setPublisher(&capturer);
  ASSERT_TRUE(machine.initMediaEngine(nullptr));
  // Another payload type is no microphone block.
  const uint8_t block[320] = {};
  for (int i = 0; i < 20; ++i) machine.SendData(vantor_rtc::kAudioFrameSpeech, 0, 0, block, sizeof block, nullptr);
  EXPECT_TRUE(capturer.aac.empty());
  auto aacFrames = [&] {
    std::lock_guard<std::mutex> guard(capturer.lock);
    return capturer.aac.size();
  };
  // The send record: L16 at 16 kHz on two channels.
  vantor_rtc::VoECodec* codecs = vantor_rtc::VoECodec::GetInterface(machine.voiceEngine());
  ASSERT_NE(nullptr, codecs);
  vantor_rtc::CodecInst sent{};
  ASSERT_EQ(0, codecs->GetSendCodec(machine.audioChannel(), sent));
  codecs->Release();
  EXPECT_STREQ("L16", sent.plname);
  EXPECT_EQ(113, sent.pltype);
  EXPECT_EQ(16000, sent.plfreq);
  EXPECT_EQ(160, sent.pacsize);
  EXPECT_EQ(2, sent.channels);
  EXPECT_EQ(256000, sent.rate);
  vantor_rtc::VoEBase* base = vantor_rtc::VoEBase::GetInterface(machine.voiceEngine());
  ASSERT_NE(nullptr, base);
  ASSERT_EQ(0, base->StartSend(machine.audioChannel()));
  EXPECT_TRUE(livetest::WaitFor([&] { return aacFrames() >= 80; }));
  EXPECT_EQ(0, base->StopSend(machine.audioChannel()));
  base->Release();
  // Read as 10 ms at 32 kHz, the two channels' payload is the microphone's
  // 1 kHz tone still.
  std::vector<std::string> frames;
  {
    std::lock_guard<std::mutex> guard(capturer.lock);
    frames = capturer.aac;
  }
  unsigned char channels = 0;
  unsigned long rate = 0;
  void* decoder = aac_dec_open(frames[0].data(), static_cast<int>(frames[0].size()), &channels, &rate);
  ASSERT_NE(nullptr, decoder);
  std::vector<int16_t> pcm;
  int16_t out[4096];
  for (size_t i = 1; i < frames.size(); ++i) {
    int length = sizeof out;
    const int n = aac_dec_decode(decoder, frames[i].data(), static_cast<int>(frames[i].size()), out, &length);
    if (n > 0) pcm.insert(pcm.end(), out, out + n / 2);  // n counts bytes
  }
  aac_dec_close(decoder);
  ASSERT_GT(pcm.size(), 2u * 16384);
  pcm.erase(pcm.begin(), pcm.begin() + 16384);  // the start-up
  EXPECT_GT(livetest::ToneShare(pcm, 2, 44100, 1000), 0.7);
  EXPECT_LT(livetest::ToneShare(pcm, 2, 44100, 500), 0.05);
  vantor_rtc::VoERTP_RTCP* rtp = vantor_rtc::VoERTP_RTCP::GetInterface(machine.voiceEngine());
  ASSERT_NE(nullptr, rtp);
  vantor_rtc::ChannelStatistics stats;
  EXPECT_EQ(0, rtp->GetChannelStatistics(machine.audioChannel(), stats));
  EXPECT_EQ(0u, stats.rtpPacketsSent);
  rtp->Release();
  EXPECT_EQ(0, machine.uninitMediaEngine());
}

TEST_F(LiveEngine, ReceiversListenOnLoopbackAndSkipATakenPort) {
  // Port 8000 taken on every address: the audio channel takes 8002.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8000);
  const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  QuvMediaMachine machine;
  ASSERT_TRUE(machine.initMediaEngine(nullptr));
  if (taken) {
    EXPECT_EQ(8002, machine.audioPort());
  }
  // Nothing of the machine is bound to the wildcard address.
  const std::string udp = livetest::Run("cat /proc/net/udp");
  for (int p : {8010, machine.audioPort(), machine.audioPort() + 1}) {
    char port[8];
    std::snprintf(port, sizeof port, ":%04X", p);
    EXPECT_EQ(std::string::npos, udp.find(std::string("00000000") + port)) << p << udp;
    EXPECT_NE(std::string::npos, udp.find(std::string("0100007F") + port)) << p << udp;
  }
  machine.uninitMediaEngine();
  close(fd);
}

TEST_F(LiveEngine, PublishesTheCameraAndMicrophone) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  EXPECT_EQ(0, engine_->setVideoProfile(15, 0, true, 0, 2));
  HookLines::Take();
  EXPECT_EQ(0, engine_->startPublish(nginx.Url("cam"), &Statuses::Callback));
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusFirstSendPass));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "not set video preview viewer."));
  const std::string probe = livetest::Probe(nginx.Url("cam"));
  EXPECT_EQ(0, engine_->stopPublish());
  EXPECT_EQ((std::vector<int>{0, 1, 4}), Statuses::Get());
  EXPECT_NE(std::string::npos, probe.find("codec_name=h264")) << probe;
  EXPECT_NE(std::string::npos, probe.find("width=640|height=480")) << probe;
  EXPECT_NE(std::string::npos, probe.find("codec_name=aac")) << probe;
  EXPECT_NE(std::string::npos, probe.find("sample_rate=44100|channels=1")) << probe;

  // A new stream without a new profile starts from the machine's defaults.
  Statuses::Clear();
  EXPECT_EQ(0, engine_->startPublish(nginx.Url("cam2"), &Statuses::Callback));
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusFirstSendPass));
  ASSERT_NE(nullptr, engine_->machine());
  EXPECT_EQ(960, engine_->machine()->width());
  EXPECT_EQ(nullptr, engine_->machine()->previewWindow());
  EXPECT_EQ(0, engine_->stopPublish());
}

TEST_F(LiveEngine, PreviewShowsTheCameraWhilePublishing) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  HWND window = videotest::MakeWindow(320, 240);
  EXPECT_EQ(0, engine_->setVideoProfile(15, 0, false, 0, 3));
  EXPECT_EQ(0, engine_->setPreviewViewer(window));
  EXPECT_EQ(0, engine_->startPublish(nginx.Url("preview"), &Statuses::Callback));
  const qor::gdi::Surface surface = videotest::WaitSurface(window, 3);
  EXPECT_EQ(videotest::PatternBars(), videotest::BarsOf([&](int x, int y) { return videotest::At(surface, x, y); },
                                                        surface.width, surface.height));
  // Playing while publishing: nothing happens.
  EXPECT_EQ(0, engine_->startPlay(nginx.Url("other"), &Statuses::Callback));
  EXPECT_EQ(nullptr, engine_->puller());
  EXPECT_FALSE(engine_->playing());

  // Reports: a bitrate-only change keeps the camera running, a new size
  // restarts camera and preview (adapting is on).
  EXPECT_EQ(0, engine_->setVideoProfile(15, 0, true, 0, 3));
  QuvMediaMachine* machine = engine_->machine();
  const char* restart = "[RTMP INFO] vantor_rtc::QuvMediaMachine::shutdownCameraCapture begin.";
  HookLines::Take();
  engine_->onBitrateUpdate(120000);  // 960 kbit/s: profile 2, same size
  EXPECT_EQ(768, machine->bitrate());
  EXPECT_EQ(0u, HookLines::Count(HookLines::Take(), restart));
  engine_->onBitrateUpdate(200000);  // profile 0: 1280 x 720
  EXPECT_EQ(1280, machine->width());
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), restart));
  const uint64_t draws = videotest::WaitSurface(window).draws;
  EXPECT_GT(videotest::WaitSurface(window, draws + 2).draws, draws);

  // The current camera again changes nothing; -1 is refused.
  EXPECT_EQ(0, engine_->switchCamera(0));
  EXPECT_EQ(0u, HookLines::Count(HookLines::Take(), restart));
  EXPECT_EQ(-1, engine_->switchCamera(-1));
  EXPECT_EQ(0, engine_->switchCamera(1));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), restart));
  EXPECT_EQ(0, engine_->setFrameDegree(90));
  // Beauty face is the capture's: refused until its beauty filter is on.
  EXPECT_EQ(-1, engine_->enableBeauty(true));
  {
    vantor_rtc::ViECapture* capture = vantor_rtc::ViECapture::GetInterface(machine->videoEngine());
    ASSERT_NE(nullptr, capture);
    EXPECT_EQ(0, capture->EnableBeautyFilter(machine->captureId(), true));
    capture->Release();
  }
  EXPECT_EQ(0, engine_->enableBeauty(true));
  EXPECT_EQ(0, engine_->enableBeauty(false));
  EXPECT_EQ(0, engine_->stopPublish());
  DestroyWindow(window);
}

// The samples of a mono 16-bit PCM WAV file.
std::vector<int16_t> WavSamples(const std::string& path) {
  const std::string bytes = qortest::ReadFile(path);
  std::vector<int16_t> samples;
  const size_t data = bytes.find("data");
  if (data == std::string::npos) return samples;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return samples;
}

// The 10 ms blocks (one per pull) that are not silence.
std::vector<std::vector<int16_t>> SoundBlocks(const std::vector<int16_t>& samples) {
  std::vector<std::vector<int16_t>> blocks;
  for (size_t i = 0; i + 480 <= samples.size(); i += 480) {
    std::vector<int16_t> block(samples.begin() + static_cast<long>(i), samples.begin() + static_cast<long>(i) + 480);
    if (!std::all_of(block.begin(), block.end(), [](int16_t s) { return s == 0; })) blocks.push_back(std::move(block));
  }
  return blocks;
}

TEST_F(LiveEngine, PlaysAStreamIntoTheWindowAndTheSpeaker) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  devices::AudioDevice speaker;
  speaker.name = "Speaker";
  speaker.guid = "spk";
  speaker.file = dir_ / "speaker.wav";
  devices::SetSpeakers({speaker});
  const std::string url = nginx.Url("play");
  std::atomic<bool> stop{false};
  std::thread publisher;
  // Ends the publisher however the test ends.
  struct Joiner {
    std::atomic<bool>& stop;
    qortest::NginxRtmpServer& nginx;
    std::thread& thread;
    ~Joiner() {
      stop = true;
      nginx.Stop();
      if (thread.joinable()) thread.join();
    }
  } joiner{stop, nginx, publisher};
  publisher = std::thread([&] {
    while (!stop) {
      livetest::Run("ffmpeg -v error -re -f lavfi -i color=c=0x3050D0:size=320x240:rate=15 -f lavfi "
                    "-i sine=f=1000:r=44100 -t 8 -c:v libx264 -g 15 -bf 0 -pix_fmt yuv420p -c:a aac -ac 1 -f flv '" +
                    url + "' >/dev/null 2>&1");
    }
  });
  HWND window = videotest::MakeWindow(320, 240);
  EXPECT_EQ(0, engine_->setPreviewViewer(window));
  EXPECT_EQ(0, engine_->startPlay(url, &Statuses::Callback));
  ASSERT_TRUE(Statuses::WaitFor(vantor_rtc::kLiveStatusFirstMessage));
  EXPECT_EQ((std::vector<int>{0, 1, 6}), Statuses::Get());
  // The machine plays through the loudspeaker.
  {
    vantor_rtc::VoEHardware* hardware = vantor_rtc::VoEHardware::GetInterface(engine_->machine()->voiceEngine());
    ASSERT_NE(nullptr, hardware);
    bool loudspeaker = false;
    EXPECT_EQ(0, hardware->GetLoudspeakerStatus(loudspeaker));
    EXPECT_TRUE(loudspeaker);
    hardware->Release();
  }
  // The window shows the published colour.
  ASSERT_TRUE(videotest::WaitFor([&] {
    qor::gdi::Surface s;
    return qor::gdi::ReadWindowSurface(window, &s) && s.draws > 0 &&
           videotest::Near(videotest::At(s, s.width / 2, s.height / 2), 0x3050D0);
  }));
  // The speaker played the tone: wait for half a second of sound.
  ASSERT_TRUE(videotest::WaitFor([&] { return SoundBlocks(WavSamples(dir_ / "speaker.wav")).size() >= 50; }));
  const int stopped = engine_->stopPlay();
  EXPECT_EQ(0, stopped);
  // The speaker wrote 10 ms per pull: every pull that was not silence
  // (prebuffering, or a rebuffering wait on a loaded machine) is the tone.
  std::vector<double> shares;
  for (const auto& block : SoundBlocks(WavSamples(dir_ / "speaker.wav"))) {
    shares.push_back(livetest::ToneShare(block, 1, 48000, 1000));
  }
  ASSERT_GE(shares.size(), 50u);
  std::sort(shares.begin(), shares.end());
  EXPECT_GT(shares[shares.size() / 2], 0.8);
  DestroyWindow(window);
}

TEST_F(LiveEngine, ControllerReportsWhileStopping) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(0, engine_->setVideoProfile(15, 0, true, 0, 3));
    engine_->startPublish("rtmp://127.0.0.1:" + std::to_string(livetest::ClosedTcpPort()) + "/live/t", nullptr);
    std::atomic<bool> stop{false};
    std::thread reporter([&] {
      for (int i = 0; !stop; ++i) {
        engine_->onBitrateUpdate(i % 2 == 0 ? 50000 : 170000);
        engine_->onSendCongestion();
      }
    });
    engine_->stopPublish();
    stop = true;
    reporter.join();
  }
}

}  // namespace
