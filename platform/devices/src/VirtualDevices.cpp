/*
 * Holds the process-wide table of virtual devices, screens and windows behind one lock. Setters
 * replace a whole list and getters return a copy, so callers work on snapshots and must ask again
 * to see a device come or go. The default speaker is kept as a guid and matched to a list only
 * when asked for; the audio pace is a separate atomic.
 */
#include "devices/VirtualDevices.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace devices {
namespace {

struct Table {
  std::mutex lock;
  std::vector<AudioDevice> microphones;
  std::vector<AudioDevice> speakers;
  std::vector<Camera> cameras;
  Screens screens;
  std::vector<Window> windows;
  std::string default_speaker;
};

Table& T() {
  static Table* table = new Table();  // devices outlive every engine of the process
  return *table;
}

template <class V>
void Put(V* slot, V value) {
  // Callers take the slot's address without the lock, which works because the table never moves;
  // only the contents need guarding.
  std::lock_guard<std::mutex> guard(T().lock);
  *slot = std::move(value);
}

template <class V>
V Get(const V& slot) {
  std::lock_guard<std::mutex> guard(T().lock);
  // The copy is made before the guard is released.
  return slot;
}

}  // namespace

void SetMicrophones(std::vector<AudioDevice> list) { Put(&T().microphones, std::move(list)); }
void SetSpeakers(std::vector<AudioDevice> list) { Put(&T().speakers, std::move(list)); }
void SetCameras(std::vector<Camera> list) { Put(&T().cameras, std::move(list)); }
void SetScreens(Screens screens) { Put(&T().screens, std::move(screens)); }
void SetWindows(std::vector<Window> list) { Put(&T().windows, std::move(list)); }

std::vector<AudioDevice> Microphones() { return Get(T().microphones); }
std::vector<AudioDevice> Speakers() { return Get(T().speakers); }
std::vector<Camera> Cameras() { return Get(T().cameras); }
Screens ScreenTable() { return Get(T().screens); }
std::vector<Window> Windows() { return Get(T().windows); }

bool SetDefaultSpeaker(const std::string& guid) {
  Table& table = T();
  std::lock_guard<std::mutex> guard(table.lock);
  // Only a speaker now in the table is accepted; otherwise the earlier default stays.
  for (const AudioDevice& speaker : table.speakers) {
    if (speaker.guid == guid) {
      table.default_speaker = guid;
      return true;
    }
  }
  return false;
}

std::string DefaultSpeakerGuid() { return Get(T().default_speaker); }

std::size_t DefaultSpeakerIndex(const std::vector<AudioDevice>& speakers) {
  const std::string guid = DefaultSpeakerGuid();
  for (std::size_t i = 0; i < speakers.size(); ++i) {
    if (speakers[i].guid == guid) return i;
  }
  // A default that is unset or no longer listed falls back to the first speaker. An empty list
  // gives 0 too, so check for that before indexing.
  return 0;
}

namespace {
std::atomic<double> g_modulePace{1.0};
}  // namespace

void SetAudioModulePace(double factor) { g_modulePace = factor > 0 ? factor : 1.0; }
double AudioModulePace() { return g_modulePace.load(); }

}  // namespace devices
