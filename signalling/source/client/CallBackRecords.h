// A queue of event records for the client object's two queues.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "client/CallBackEvent.h"

namespace quvsdk {

// Records in queue order in chunks of slots. Emptied chunks are kept for
// reuse (a few), so a steady flow allocates nothing per record and no
// record is moved twice as a growing array would; a whole queue passes to
// the thread that delivers it by a swap under the queue's lock.
class CallBackRecords {
 public:
  CallBackRecords() = default;
  CallBackRecords(const CallBackRecords&) = delete;
  CallBackRecords& operator=(const CallBackRecords&) = delete;
  ~CallBackRecords();

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  CCallBackEvent& front() { return *head_->At(headIndex_); }

  void push_back(CCallBackEvent&& event);
  void pop_front();
  void clear();
  void swap(CallBackRecords& other) noexcept;
  // Puts every record of `older` in front of these and empties it.
  void prepend(CallBackRecords& older);

  template <typename F>
  void ForEach(F f) {
    Chunk* chunk = head_;
    size_t index = headIndex_;
    for (size_t left = size_; left > 0; --left) {
      if (index == kChunkRecords) {
        chunk = chunk->next;
        index = 0;
      }
      f(*chunk->At(index++));
    }
  }

 private:
  static constexpr size_t kChunkRecords = 32;
  static constexpr int kSpareChunks = 16;
  struct Chunk {
    Chunk* next = nullptr;
    alignas(CCallBackEvent) unsigned char slots[kChunkRecords * sizeof(CCallBackEvent)];
    CCallBackEvent* At(size_t i) { return std::launder(reinterpret_cast<CCallBackEvent*>(slots) + i); }
    void* Slot(size_t i) { return slots + i * sizeof(CCallBackEvent); }
  };
  Chunk* NewChunk();
  void Recycle(Chunk* chunk);

  Chunk* head_ = nullptr;
  Chunk* tail_ = nullptr;
  size_t headIndex_ = 0;  // first record in head_
  size_t tailIndex_ = 0;  // first free slot in tail_
  size_t size_ = 0;
  Chunk* spare_ = nullptr;
  int spares_ = 0;
};

inline void CallBackRecords::push_back(CCallBackEvent&& event) {
  if (tail_ == nullptr || tailIndex_ == kChunkRecords) {
    Chunk* chunk = NewChunk();
    if (tail_ == nullptr) {
      head_ = chunk;
      headIndex_ = 0;
    } else {
      tail_->next = chunk;
    }
    tail_ = chunk;
    tailIndex_ = 0;
  }
  new (tail_->Slot(tailIndex_++)) CCallBackEvent(std::move(event));
  ++size_;
}

inline void CallBackRecords::pop_front() {
  head_->At(headIndex_++)->~CCallBackEvent();
  if (--size_ == 0) {
    Recycle(head_);
    head_ = tail_ = nullptr;
    headIndex_ = tailIndex_ = 0;
  } else if (headIndex_ == kChunkRecords) {
    Chunk* done = head_;
    head_ = head_->next;
    headIndex_ = 0;
    Recycle(done);
  }
}

}  // namespace quvsdk
