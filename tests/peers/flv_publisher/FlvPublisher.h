#pragma once
// A test publisher over Debian's librtmp: reads the tags of an FLV file,
// can add a numeric "sync_timestamp" to its onMetaData, and publishes them
// to an RTMP URL, paced at their time stamps (real time) or all at once.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qortest {

struct FlvTag {
  uint8_t type = 0;  // 8 audio, 9 video, 18 script data
  uint32_t timestamp = 0;
  std::string data;
};

// The tags of an FLV file; false (with a reason) when it is not one.
bool ReadFlvTags(const std::string& path, std::vector<FlvTag>* tags, std::string* error);

// Adds the number `value` as "sync_timestamp" to the "onMetaData" tag,
// which becomes an AMF0 object if it was an ECMA array; false when there is
// no such tag.
bool AddSyncTimestamp(std::vector<FlvTag>* tags, double value);

// True for an AAC frame (not the sequence header) and the size of its raw
// AAC payload.
bool IsAacFrame(const FlvTag& tag, size_t* rawBytes);

class FlvPublisher {
 public:
  FlvPublisher();
  ~FlvPublisher();
  FlvPublisher(const FlvPublisher&) = delete;
  FlvPublisher& operator=(const FlvPublisher&) = delete;

  // Connects to `url` ("rtmp://host:port/app/stream") and publishes it.
  bool Connect(const std::string& url);
  // Sends `tags` in order. Paced: each tag leaves when its time stamp,
  // counted from the first tag's, has passed since the call. Returns false
  // when a write fails or Interrupt was called.
  bool Send(const std::vector<FlvTag>& tags, bool paced);
  // Makes a running or later Send return at its next tag (any thread).
  void Interrupt() { interrupted_ = true; }
  void Close();

  const std::string& error() const { return error_; }
  size_t tagsSent() const { return tagsSent_.load(); }
  // What a player counts of the AAC frames sent: each frame as ADTS (a
  // 7-byte header and the raw payload).
  uint64_t aacAdtsBytesSent() const { return aacAdtsBytes_.load(); }

 private:
  void* rtmp_ = nullptr;  // RTMP*
  std::string url_;       // librtmp keeps pointers into it
  std::string error_;
  std::atomic<bool> interrupted_{false};
  std::atomic<size_t> tagsSent_{0};
  std::atomic<uint64_t> aacAdtsBytes_{0};
};

}  // namespace qortest
