/*
 * Provides the waveIn and waveOut calls on top of virtual microphones and speakers. An open device
 * is a heap object whose address is the handle, with a thread of its own in Run that moves sound
 * between the front buffer and the stream and delivers callbacks. The API calls only change state
 * under the one layer lock and signal the thread. The life of a device is open, prepare and queue
 * buffers, start for input, then reset and close. Tests steer the layer by changing the pace,
 * granting bytes by hand or injecting failures.
 */
#include "devices/WaveAudio.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"

namespace devices {
namespace {

using Clock = std::chrono::steady_clock;

// Devices move in steps of 10 ms of sound.
constexpr int kStepsPerSecond = 100;

// A callback waiting to be made. param1 is the WAVEHDR for a finished buffer and 0 for open and
// close.
struct Message {
  UINT message;
  DWORD_PTR param1;
};

// Once the device is in the layer's set, its state is read and changed with the layer's lock held.
// The queued headers belong to the caller and are only pointed to, so they must stay alive until
// they are handed back as done.
struct Device {
  bool input = false;
  DWORD_PTR callback = 0;
  DWORD_PTR instance = 0;
  size_t stepBytes = 0;
  std::unique_ptr<MicrophoneStream> microphone;
  std::unique_ptr<SpeakerStream> speaker;
  std::deque<WAVEHDR*> queue;
  size_t played = 0;  // bytes of the front buffer already played
  bool started = false;
  bool closing = false;
  uint64_t position = 0;
  // When the next step is due; used only while the layer runs by the clock.
  Clock::time_point next{};
  std::deque<Message> outbox;
  uint64_t posted = 0;     // messages put in the outbox
  uint64_t delivered = 0;  // messages the callback has returned from
  std::thread thread;
};

// State shared by all devices. There is a single condition variable, so each change wakes
// everybody and each waiter has to check its own condition again.
struct Layer {
  std::mutex lock;
  std::condition_variable changed;
  // The open devices; a handle is valid exactly while it is in here.
  std::set<Device*> devices;
  double pace = 1.0;
  bool stepped = false;
  size_t inBytes = 0;
  size_t outBytes = 0;
  std::map<WaveCall, MMRESULT> failures;
  // 0 means that the caller's own choice of unit stands.
  UINT nextPositionUnit = 0;
};

Layer& L() {
  static Layer* layer = new Layer();  // device threads may outlive static destruction order
  return *layer;
}

// Takes an injected failure of `call`; the layer's lock is held.
bool Injected(WaveCall call, MMRESULT* result) {
  // A failure is used up by the call that takes it, so the call after it runs normally.
  auto it = L().failures.find(call);
  if (it == L().failures.end()) return false;
  *result = it->second;
  L().failures.erase(it);
  return true;
}

// The pointer is looked up before anything reads through it, so a closed or made-up handle gives
// null. The lock must be held.
Device* Find(void* handle) {
  Device* device = static_cast<Device*>(handle);
  return L().devices.count(device) != 0 ? device : nullptr;
}

// Only queues the message; the device's thread makes the call later. The lock must be held.
void Post(Device* device, UINT message, DWORD_PTR param1) {
  device->outbox.push_back(Message{message, param1});
  ++device->posted;
  L().changed.notify_all();
}

// Waits until the device's thread has delivered every message posted so far.
void AwaitDelivery(std::unique_lock<std::mutex>& guard, Device* device) {
  // The target is fixed before waiting, so messages posted later do not prolong the wait. A
  // message counts as delivered only after its callback returns, so this must not be reached from
  // the device's own callback.
  const uint64_t target = device->posted;
  L().changed.wait(guard, [&] { return device->delivered >= target; });
}

// A speaker plays as soon as a buffer is queued, while a microphone also needs waveInStart. Step
// relies on this check, as it takes the front of the queue without testing for empty.
bool Active(const Device& device) {
  if (device.queue.empty()) return false;
  return device.input ? device.started : true;
}

// Moves the device by one step; the lock is held.
void Step(Device* device) {
  size_t bytes = device->stepBytes;
  if (L().stepped) {
    size_t& grant = device->input ? L().inBytes : L().outBytes;
    // Grants are spent in whole 16-bit samples: a grant of 321 moves at most 320 bytes and one
    // byte stays behind.
    bytes = std::min(bytes, grant) & ~static_cast<size_t>(1);
    if (bytes == 0) return;
  }
  WAVEHDR* header = device->queue.front();
  if (device->input) {
    bytes = std::min<size_t>(bytes, header->dwBufferLength - header->dwBytesRecorded);
    device->microphone->Read(reinterpret_cast<int16_t*>(header->lpData + header->dwBytesRecorded), bytes / 2);
    header->dwBytesRecorded += static_cast<DWORD>(bytes);
    device->position += bytes;
    // The extra 1 finishes buffers of odd length: with 320 of 321 bytes filled, no whole sample
    // fits any more, and without it the buffer would never complete.
    if (header->dwBytesRecorded + 1 >= header->dwBufferLength) {
      device->queue.pop_front();
      // The flags change before the message is posted, so the callback sees a finished header and
      // can queue it again.
      header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      Post(device, WIM_DATA, reinterpret_cast<DWORD_PTR>(header));
    }
  } else {
    bytes = std::min<size_t>(bytes, header->dwBufferLength - device->played);
    device->speaker->Write(reinterpret_cast<const int16_t*>(header->lpData + device->played), bytes / 2);
    device->played += bytes;
    device->position += bytes;
    if (device->played + 1 >= header->dwBufferLength) {
      device->queue.pop_front();
      // The count belongs to the front buffer, so the next one has to start from zero.
      device->played = 0;
      header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      Post(device, WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    }
  }
  // Only what was moved is charged: a buffer with 100 bytes left takes 100 from the grant, not a
  // full step.
  if (L().stepped) (device->input ? L().inBytes : L().outBytes) -= bytes;
  L().changed.notify_all();
}

// The thread of one device. Each round does one thing in a fixed order: deliver a message, else
// end if closing, else move sound or wait. Messages go first so that the close message, posted
// before closing is seen, still reaches the callback.
void Run(Device* device) {
  std::unique_lock<std::mutex> guard(L().lock);
  bool wasActive = false;
  for (;;) {
    if (!device->outbox.empty()) {
      const Message message = device->outbox.front();
      device->outbox.pop_front();
      const DWORD_PTR callback = device->callback;
      const DWORD_PTR instance = device->instance;
      const bool input = device->input;
      // The callback runs without the lock, since it may call back into this API, for example to
      // queue the next buffer. What it needs was copied out before.
      guard.unlock();
      if (callback != 0) {
        if (input) {
          reinterpret_cast<WaveInProc>(callback)(reinterpret_cast<HWAVEIN>(device), message.message, instance,
                                                 message.param1, 0);
        } else {
          reinterpret_cast<WaveOutProc>(callback)(reinterpret_cast<HWAVEOUT>(device), message.message, instance,
                                                  message.param1, 0);
        }
      }
      guard.lock();
      // Counted even when there is no callback, otherwise a reset on a CALLBACK_NULL device would
      // wait forever.
      ++device->delivered;
      L().changed.notify_all();
      continue;
    }
    if (device->closing) return;
    const bool active = Active(*device);
    if (!active) {
      // Forgets the schedule, so that after a pause the clock starts afresh and the idle time is
      // not made up in a burst.
      wasActive = false;
      L().changed.wait(guard);
      continue;
    }
    if (L().stepped) {
      const size_t grant = device->input ? L().inBytes : L().outBytes;
      // Less than one sample is granted, so there is nothing to move until the state changes.
      if (grant < 2) {
        L().changed.wait(guard);
        continue;
      }
      Step(device);
      continue;
    }
    const auto now = Clock::now();
    if (!wasActive) {
      device->next = now;
      wasActive = true;
    }
    if (now < device->next) {
      // Any change in the layer can end this wait early, so the loop looks at everything again
      // before stepping.
      L().changed.wait_until(guard, device->next);
      continue;
    }
    const double pace = L().pace > 0 ? L().pace : 1.0;
    // Counts on from the last due time and not from now, so a late wake-up does not slow the
    // stream down. At pace 2.0 a 10 ms step is due every 5 ms.
    device->next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kStepsPerSecond / pace));
    Step(device);
  }
}

// Only 16-bit mono PCM is taken. The lower bound on the rate gives each step at least one sample;
// below 100 Hz stepBytes would be 0 and the device would never advance.
bool GoodFormat(const WAVEFORMATEX* format) {
  return format != nullptr && format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels == 1 &&
         format->wBitsPerSample == 16 && format->nSamplesPerSec >= kStepsPerSecond &&
         format->nSamplesPerSec <= 192000;
}

// Shared by both directions. The handle is cleared first, so a failed open leaves it null, and an
// injected failure is taken only after the arguments have passed, so a bad call does not use it
// up.
template <class Handle>
MMRESULT Open(Handle* handle, bool input, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
              DWORD_PTR instance, DWORD flags) {
  if (handle == nullptr) return MMSYSERR_INVALPARAM;
  *handle = nullptr;
  if (flags != CALLBACK_FUNCTION && flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  const std::vector<AudioDevice> list = input ? Microphones() : Speakers();
  if (list.empty()) return MMSYSERR_NODRIVER;
  if (deviceId != WAVE_MAPPER && deviceId >= list.size()) return MMSYSERR_BADDEVICEID;
  if (!GoodFormat(format)) return WAVERR_BADFORMAT;
  {
    // Held just for this check; the streams below are created without the lock, so other devices
    // keep moving meanwhile.
    std::lock_guard<std::mutex> guard(L().lock);
    MMRESULT injected;
    if (Injected(input ? WaveCall::kInOpen : WaveCall::kOutOpen, &injected)) return injected;
  }
  // The mapper plays on the default speaker and records from the first
  // microphone.
  const std::size_t mapped = input ? 0 : DefaultSpeakerIndex(list);
  const AudioDevice& chosen = list[deviceId == WAVE_MAPPER ? mapped : deviceId];
  auto device = std::make_unique<Device>();
  device->input = input;
  device->callback = flags == CALLBACK_FUNCTION ? callback : 0;
  device->instance = instance;
  const int rate = static_cast<int>(format->nSamplesPerSec);
  // 16000 Hz gives 160 samples, or 320 bytes, per step.
  device->stepBytes = static_cast<size_t>(rate / kStepsPerSecond) * 2;
  if (input) {
    device->microphone = std::make_unique<MicrophoneStream>(chosen, rate);
  } else {
    device->speaker = std::make_unique<SpeakerStream>(chosen, rate);
  }
  std::lock_guard<std::mutex> guard(L().lock);
  Device* raw = device.release();
  L().devices.insert(raw);
  Post(raw, input ? WIM_OPEN : WOM_OPEN, 0);
  // The new thread first has to get the lock held here, so the open callback cannot run before the
  // handle has been stored for the caller.
  raw->thread = std::thread(Run, raw);
  *handle = reinterpret_cast<Handle>(raw);
  return MMSYSERR_NOERROR;
}

MMRESULT Prepare(void* handle, WAVEHDR* header, UINT size, WaveCall call) {
  std::lock_guard<std::mutex> guard(L().lock);
  if (Find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr) return MMSYSERR_INVALPARAM;
  MMRESULT injected;
  if (Injected(call, &injected)) return injected;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// A queued buffer is refused because the device's thread still works on it.
MMRESULT Unprepare(void* handle, WAVEHDR* header, UINT size) {
  std::lock_guard<std::mutex> guard(L().lock);
  if (Find(handle) == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// Stores the pointer and returns at once; the thread hands the header back through the callback.
// DONE is cleared here, so a caller can reuse the same header and watch the flag.
MMRESULT Queue(void* handle, WAVEHDR* header, UINT size, WaveCall call) {
  std::lock_guard<std::mutex> guard(L().lock);
  Device* device = Find(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  MMRESULT injected;
  if (Injected(call, &injected)) return injected;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  // Recording appends at this offset, so a reused buffer must start at zero.
  if (device->input) header->dwBytesRecorded = 0;
  device->queue.push_back(header);
  L().changed.notify_all();
  return MMSYSERR_NOERROR;
}

// Hands back all queued buffers as done, in queue order, and returns only after their callbacks
// have. A partly recorded buffer keeps its dwBytesRecorded, so the caller can still use that
// sound. Input stays stopped until the next waveInStart.
MMRESULT Reset(void* handle, WaveCall call) {
  std::unique_lock<std::mutex> guard(L().lock);
  Device* device = Find(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  MMRESULT injected;
  if (Injected(call, &injected)) return injected;
  device->started = false;
  device->position = 0;
  device->played = 0;
  while (!device->queue.empty()) {
    WAVEHDR* header = device->queue.front();
    device->queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Post(device, device->input ? WIM_DATA : WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
  }
  AwaitDelivery(guard, device);
  return MMSYSERR_NOERROR;
}

// Refuses while buffers are queued, so callers reset first. It joins the device's thread and
// therefore cannot be called from the callback.
MMRESULT Close(void* handle) {
  std::unique_lock<std::mutex> guard(L().lock);
  Device* device = Find(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (!device->queue.empty()) return WAVERR_STILLPLAYING;
  Post(device, device->input ? WIM_CLOSE : WOM_CLOSE, 0);
  device->closing = true;
  // From here on the handle is invalid for other calls, even though the thread is still finishing.
  L().devices.erase(device);
  L().changed.notify_all();
  // The thread needs the lock to deliver the close message, so joining with it held would hang.
  guard.unlock();
  device->thread.join();
  delete device;
  return MMSYSERR_NOERROR;
}

}  // namespace

// A step already scheduled keeps its time; the new pace counts from the one after it.
void SetWavePace(double factor) {
  std::lock_guard<std::mutex> guard(L().lock);
  L().pace = factor > 0 ? factor : 1.0;
  L().changed.notify_all();
}

void SetWaveStepped(bool stepped) {
  std::lock_guard<std::mutex> guard(L().lock);
  L().stepped = stepped;
  L().changed.notify_all();
}

// Grants add up, and all open input devices draw on the same sum. They are spent only in stepped
// mode.
void GrantWaveInBytes(std::size_t bytes) {
  std::lock_guard<std::mutex> guard(L().lock);
  L().inBytes += bytes;
  L().changed.notify_all();
}

void GrantWaveOutBytes(std::size_t bytes) {
  std::lock_guard<std::mutex> guard(L().lock);
  L().outBytes += bytes;
  L().changed.notify_all();
}

std::size_t WaveInBytesLeft() {
  std::lock_guard<std::mutex> guard(L().lock);
  return L().inBytes;
}

std::size_t WaveOutBytesLeft() {
  std::lock_guard<std::mutex> guard(L().lock);
  return L().outBytes;
}

// One result is kept for each kind of call; setting it again replaces the one not yet taken.
void InjectWaveFailure(WaveCall call, MMRESULT result) {
  std::lock_guard<std::mutex> guard(L().lock);
  L().failures[call] = result;
}

void AnswerNextWaveInPositionIn(UINT type) {
  std::lock_guard<std::mutex> guard(L().lock);
  L().nextPositionUnit = type;
}

// Open devices and their queues are left alone; only the steering goes back to its defaults.
void ResetWaveTestState() {
  std::lock_guard<std::mutex> guard(L().lock);
  L().failures.clear();
  L().nextPositionUnit = 0;
  L().inBytes = 0;
  L().outBytes = 0;
  L().stepped = false;
  L().pace = 1.0;
  L().changed.notify_all();
}

}  // namespace devices

using devices::WaveCall;

MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  return devices::Open(device, true, deviceId, format, callback, instance, flags);
}

MMRESULT waveInGetDevCaps(UINT deviceId, WAVEINCAPSA* caps, UINT size) {
  if (caps == nullptr || size < sizeof(WAVEINCAPSA)) return MMSYSERR_INVALPARAM;
  const std::vector<devices::AudioDevice> list = devices::Microphones();
  if (list.empty()) return MMSYSERR_NODRIVER;
  if (deviceId != WAVE_MAPPER && deviceId >= list.size()) return MMSYSERR_BADDEVICEID;
  const devices::AudioDevice& chosen = list[deviceId == WAVE_MAPPER ? 0 : deviceId];
  std::memset(caps, 0, sizeof *caps);
  caps->wMid = 0xFFFF;  // not a registered manufacturer
  // The mapper gets 0 and real devices count from 1, so device 0 reports 1.
  caps->wPid = static_cast<std::uint16_t>(deviceId == WAVE_MAPPER ? 0 : deviceId + 1);
  caps->vDriverVersion = 0x0100;
  // Copies one character less than the field holds; the zeroed structure supplies the terminator
  // for long names.
  std::strncpy(caps->szPname, chosen.name.c_str(), MAXPNAMELEN - 1);
  caps->wChannels = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) {
  return devices::Prepare(device, header, size, WaveCall::kInPrepareHeader);
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size) {
  return devices::Unprepare(device, header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size) {
  return devices::Queue(device, header, size, WaveCall::kInAddBuffer);
}

// Buffers can be queued before or after this call; recording runs once both conditions hold.
MMRESULT waveInStart(HWAVEIN handle) {
  std::lock_guard<std::mutex> guard(devices::L().lock);
  devices::Device* device = devices::Find(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  MMRESULT injected;
  if (devices::Injected(WaveCall::kInStart, &injected)) return injected;
  device->started = true;
  devices::L().changed.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveInGetPosition(HWAVEIN handle, MMTIME* time, UINT size) {
  std::lock_guard<std::mutex> guard(devices::L().lock);
  devices::Device* device = devices::Find(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (time == nullptr || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  MMRESULT injected;
  if (devices::Injected(WaveCall::kInGetPosition, &injected)) return injected;
  // wType is the unit asked for on entry and the unit answered on return, so callers have to read
  // it back.
  UINT unit = time->wType;
  if (devices::L().nextPositionUnit != 0) {
    unit = devices::L().nextPositionUnit;
    devices::L().nextPositionUnit = 0;
  }
  const uint64_t bytes = device->position;
  const uint64_t samples = bytes / 2;
  const uint64_t rateBytes = device->stepBytes * devices::kStepsPerSecond;
  switch (unit) {
    case TIME_SAMPLES:
      time->wType = TIME_SAMPLES;
      time->u.sample = static_cast<DWORD>(samples);
      break;
    case TIME_MS:
      time->wType = TIME_MS;
      // At 16000 Hz rateBytes is 32000, so 48000 bytes are 1500 ms.
      time->u.ms = static_cast<DWORD>(bytes * 1000 / rateBytes);
      break;
    // Any other unit is answered in bytes, with wType changed to say so.
    default:
      time->wType = TIME_BYTES;
      time->u.cb = static_cast<DWORD>(bytes);
      break;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN device) { return devices::Reset(device, WaveCall::kInReset); }

MMRESULT waveInClose(HWAVEIN device) { return devices::Close(device); }

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  return devices::Open(device, false, deviceId, format, callback, instance, flags);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return devices::Prepare(device, header, size, WaveCall::kOutPrepareHeader);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return devices::Unprepare(device, header, size);
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  return devices::Queue(device, header, size, WaveCall::kOutWrite);
}

MMRESULT waveOutReset(HWAVEOUT device) { return devices::Reset(device, WaveCall::kOutReset); }

MMRESULT waveOutClose(HWAVEOUT device) { return devices::Close(device); }
