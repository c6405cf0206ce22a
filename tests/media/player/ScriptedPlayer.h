#pragma once
// A player implementation the tests script: it records what the media core
// asks of it in a journal that outlives it, answers Position and Duration
// with set values, and lets the test play the player's threads (frames,
// states) through the callbacks the core gave it.

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "morva_media_core.h"
#include "morva_play_base.h"

namespace playertest {

struct Journal {
  // Players that have their callbacks: the core hands them over after the
  // factory returns, so a test must not drive a player before this counts it.
  std::atomic<size_t> readyPlayers{0};
  std::mutex lock;
  std::vector<std::string> events;
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(e);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }
};

class ScriptedPlayer : public morva_media_kit::MorvaPlayBase {
 public:
  ScriptedPlayer(std::shared_ptr<Journal> journal, bool rtmp, int id) : journal_(std::move(journal)), rtmp_(rtmp), id_(id) {
    journal_->Add("create " + std::to_string(id_) + (rtmp_ ? " rtmp" : " ffplay"));
  }
  ~ScriptedPlayer() override { journal_->Add("delete " + std::to_string(id_)); }
  bool SetUserInfo(morva_pulvar::MorvaRole, const char*, bool) override { return true; }
  int Start(const char* url, int64_t position, bool) override {
    journal_->Add("start " + std::to_string(id_) + " " + url + " " + std::to_string(position));
    return 0;
  }
  int Pause() override { return Note("pause"); }
  int Resume() override { return Note("resume"); }
  int Stop() override { return Note("stop"); }
  int SetLoop(bool loop) override { return Note(loop ? "loop 1" : "loop 0"); }
  int Seek(int64_t position) override { return Note("seek " + std::to_string(position)); }
  int64_t Position() override { return rtmp_ ? 0 : position; }
  int64_t Duration() override { return rtmp_ ? 0 : duration; }
  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) override {
    ++pulls;
    const int bytes = sampleRate / 100 * 2 * channels;
    std::memset(buffer, 0x11, static_cast<size_t>(bytes));
    return bytes;
  }
  int SetCallbacks(morva_media_kit::MorvaPlayCallbacks c) override {
    callbacks = std::move(c);
    ++journal_->readyPlayers;
    return 0;
  }
  void GetStatistics(morva_media_kit::MorvaPlayerStatistics* s) override {
    s->videoWidth = 640;
    s->videoHeight = 360;
    s->audioSamplerate = 44100;
    s->audioBps = audioBps;
    s->videoBps = videoBps;
  }

  morva_media_kit::MorvaPlayCallbacks callbacks;
  std::atomic<int> pulls{0};
  int64_t position = 1234;
  int64_t duration = 10000;
  int audioBps = 0, videoBps = 0;

 private:
  int Note(const std::string& what) {
    journal_->Add(what + " " + std::to_string(id_));
    return 0;
  }
  std::shared_ptr<Journal> journal_;
  bool rtmp_;
  int id_;
};

// Installs a factory of scripted players for the test's life.
class ScriptedFactory {
 public:
  ScriptedFactory() : journal(std::make_shared<Journal>()) {
    morva_media_kit::MorvaMediaCore::SetPlayerFactory([this](bool rtmp, int id) {
      { std::lock_guard<std::mutex> wait(gate); }
      auto* p = new ScriptedPlayer(journal, rtmp, id);
      std::lock_guard<std::mutex> guard(lock_);
      players_.push_back(p);
      return p;
    });
  }
  ~ScriptedFactory() { morva_media_kit::MorvaMediaCore::SetPlayerFactory(nullptr); }
  // The newest player; valid until the core deletes it.
  ScriptedPlayer* Last() {
    std::lock_guard<std::mutex> guard(lock_);
    return players_.empty() ? nullptr : players_.back();
  }
  // Players made and given their callbacks by the core.
  size_t Made() { return journal->readyPlayers.load(); }
  std::shared_ptr<Journal> journal;
  // Held by a test, it keeps the core's thread inside message 1001.
  std::mutex gate;

 private:
  std::mutex lock_;
  std::vector<ScriptedPlayer*> players_;
};

}  // namespace playertest
