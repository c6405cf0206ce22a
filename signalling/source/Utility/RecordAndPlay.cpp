#include "Utility/RecordAndPlay.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Utility/amr/AmrFile.h"
#include "client/CallBackTables.h"
#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"

namespace quvsdk {
namespace {

constexpr int kSampleRate = 8000;
constexpr size_t kFrameSamples = 160;
constexpr int kFinishedAtEnd = 0;
constexpr int kFinishedStopped = 1;

// Frames beyond this many are not played: their PCM would pass 2 MiB.
constexpr size_t kMaxPlayedFrames = 6553;

const char* Tag(void* context) { return static_cast<const char*>(context); }

const MessageCallBackInterface* Messages() { return g_MessageCallBackInterface.load(std::memory_order_acquire); }

// Splits the frames after the magic; false when the data is not AMR-NB.
bool Frames(const std::string& data, std::vector<std::string>* frames) {
  if (data.size() < kAmrMagicBytes || data.compare(0, kAmrMagicBytes, kAmrMagic) != 0) return false;
  size_t pos = kAmrMagicBytes;
  while (pos < data.size()) {
    const int type = (static_cast<unsigned char>(data[pos]) >> 3) & 0x0F;
    const size_t size = 1 + static_cast<size_t>(AmrFramePayloadBytes(type));
    if (pos + size > data.size()) break;  // a cut last frame is not played
    if (frames != nullptr) {
      if (frames->size() == kMaxPlayedFrames) break;
      frames->push_back(data.substr(pos, size));
    }
    pos += size;
  }
  return true;
}

bool ReadWhole(const char* fileName, std::string* out) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

double Level(const int16_t* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count)) / 32768.0;
}

}  // namespace

CRecordAndPlay& CRecordAndPlay::Instance() {
  static CRecordAndPlay recorder;
  return recorder;
}

CRecordAndPlay::~CRecordAndPlay() {
  StopRecording();
  StopPlayVoiceMsg();
}

bool CRecordAndPlay::IsRecording() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_recording;
}

void CRecordAndPlay::SetLongestRecordingForTest(std::chrono::milliseconds longest) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_longest = longest;
}

int CRecordAndPlay::StartRecordingWithFileName(const char* fileName, void* context) {
  if (fileName == nullptr || fileName[0] == '\0') return kErrVoiceNoFile;
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_recording) return kErrVoiceBusy;
  if (devices::Microphones().empty()) return kErrVoiceNoDevice;
  // A recording that ended by itself is joined before a new one starts.
  if (m_recordThread.joinable()) {
    guard.unlock();
    m_recordThread.join();
    guard.lock();
  }
  std::FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) return kErrVoiceWrite;
  if (std::fwrite(kAmrMagic, 1, kAmrMagicBytes, file) != kAmrMagicBytes) {
    std::fclose(file);
    return kErrVoiceWrite;
  }
  m_recording = true;
  m_stopRecording = false;
  m_recordError = 0;
  m_recordThread = std::thread(&CRecordAndPlay::RecordLoop, this, file, context);
  return 0;
}

void CRecordAndPlay::RecordLoop(std::FILE* file, void* context) {
  void* encoder = Encoder_Interface_init(0);
  devices::MicrophoneStream microphone(devices::Microphones().front(), kSampleRate);
  int16_t samples[kFrameSamples];
  unsigned char frame[64];
  auto next = std::chrono::steady_clock::now();
  std::chrono::milliseconds recorded{0};
  int error = encoder != nullptr ? 0 : kErrVoiceNoMemory;
  bool timedOut = false;
  for (int n = 0; error == 0; ++n) {
    {
      std::unique_lock<std::mutex> guard(m_lock);
      if (m_wake.wait_until(guard, next, [this] { return m_stopRecording; })) break;
      if (recorded >= m_longest) {
        timedOut = true;
        break;
      }
    }
    next += RecordAndPlayTimings::kFrame;
    microphone.Read(samples, kFrameSamples);
    const int bytes = Encoder_Interface_Encode(encoder, MR122, samples, frame, 0);
    if (bytes <= 0) {
      error = kErrVoiceDevice;
    } else if (std::fwrite(frame, 1, static_cast<size_t>(bytes), file) != static_cast<size_t>(bytes)) {
      error = kErrVoiceWrite;
    }
    std::fflush(file);
    recorded += RecordAndPlayTimings::kFrame;
    if (n % RecordAndPlayTimings::kAmplitudeEveryFrames == 0) {
      const MessageCallBackInterface* table = Messages();
      if (table != nullptr && table->pfonRecordingAmplitude != nullptr) {
        table->pfonRecordingAmplitude(Level(samples, kFrameSamples), Tag(context));
      }
    }
  }
  if (encoder != nullptr) Encoder_Interface_exit(encoder);
  if (std::fclose(file) != 0 && error == 0) error = kErrVoiceWrite;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_recording = false;
    m_recordError = error;
  }
  if (timedOut) {
    const MessageCallBackInterface* table = Messages();
    if (table != nullptr && table->pfonRecordingTimeOut != nullptr) {
      table->pfonRecordingTimeOut(static_cast<int>(recorded.count()), Tag(context));
    }
  }
}

int CRecordAndPlay::StopRecording() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopRecording = true;
    thread = std::move(m_recordThread);
  }
  m_wake.notify_all();
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> guard(m_lock);
  const int error = m_recordError;
  m_recordError = 0;
  return error;
}

int CRecordAndPlay::StartPlayVoiceMsg(const char* fileName, void* context) {
  if (fileName == nullptr || fileName[0] == '\0') return kErrVoiceNoFile;
  std::string data;
  if (!ReadWhole(fileName, &data)) return kErrVoiceCannotOpen;
  if (!Frames(data, nullptr)) return kErrVoiceNotAmr;
  StopPlayVoiceMsg();
  if (devices::Speakers().empty()) return kErrVoiceNoDevice;
  std::lock_guard<std::mutex> guard(m_lock);
  m_playing = true;
  m_stopPlaying = false;
  m_playThread = std::thread(&CRecordAndPlay::PlayLoop, this, std::move(data), context);
  return 0;
}

void CRecordAndPlay::PlayLoop(std::string data, void* context) {
  std::vector<std::string> frames;
  Frames(data, &frames);
  void* decoder = Decoder_Interface_init();
  devices::SpeakerStream speaker(devices::Speakers().front(), kSampleRate);
  int16_t samples[kFrameSamples];
  auto next = std::chrono::steady_clock::now();
  int reason = kFinishedAtEnd;
  for (const std::string& frame : frames) {
    {
      std::unique_lock<std::mutex> guard(m_lock);
      if (m_wake.wait_until(guard, next, [this] { return m_stopPlaying; })) {
        reason = kFinishedStopped;
        break;
      }
    }
    next += RecordAndPlayTimings::kFrame;
    if (decoder == nullptr) break;
    Decoder_Interface_Decode(decoder, reinterpret_cast<const unsigned char*>(frame.data()), samples, 0);
    speaker.Write(samples, kFrameSamples);
  }
  if (decoder != nullptr) Decoder_Interface_exit(decoder);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_playing = false;
  }
  const MessageCallBackInterface* table = Messages();
  if (table != nullptr && table->pfonFinishedPlaying != nullptr) table->pfonFinishedPlaying(Tag(context), reason);
}

int CRecordAndPlay::StopPlayVoiceMsg() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopPlaying = true;
    thread = std::move(m_playThread);
  }
  m_wake.notify_all();
  if (thread.joinable()) thread.join();
  return 0;
}

int CRecordAndPlay::GetDuration(const char* fileName, int* durationMs) {
  if (fileName == nullptr || fileName[0] == '\0') return kErrVoiceNoFile;
  uint64_t frames = 0;
  const int ret = ReadAmrFile(fileName, [&](const uint8_t*, size_t) {
    ++frames;
    return true;
  });
  if (ret != 0) return ret;
  if (durationMs != nullptr) *durationMs = AmrPlayingTimeMs(frames);
  return 0;
}

}  // namespace quvsdk
