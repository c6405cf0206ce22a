#include "client/CallBackRecords.h"

namespace quvsdk {

CallBackRecords::~CallBackRecords() {
  clear();
  while (spare_ != nullptr) delete std::exchange(spare_, spare_->next);
}

CallBackRecords::Chunk* CallBackRecords::NewChunk() {
  if (spare_ == nullptr) return new Chunk;
  Chunk* chunk = std::exchange(spare_, spare_->next);
  --spares_;
  chunk->next = nullptr;
  return chunk;
}

void CallBackRecords::Recycle(Chunk* chunk) {
  if (spares_ >= kSpareChunks) {
    delete chunk;
    return;
  }
  chunk->next = spare_;
  spare_ = chunk;
  ++spares_;
}

void CallBackRecords::clear() {
  while (!empty()) pop_front();
}

void CallBackRecords::swap(CallBackRecords& other) noexcept {
  std::swap(head_, other.head_);
  std::swap(tail_, other.tail_);
  std::swap(headIndex_, other.headIndex_);
  std::swap(tailIndex_, other.tailIndex_);
  std::swap(size_, other.size_);
  std::swap(spare_, other.spare_);
  std::swap(spares_, other.spares_);
}

void CallBackRecords::prepend(CallBackRecords& older) {
  for (; !empty(); pop_front()) older.push_back(std::move(front()));
  swap(older);
}

}  // namespace quvsdk
