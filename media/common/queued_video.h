// Dropping what an RTMP puller's buffer queues of its video: all of it (a
// full queue, another sequence of pictures), or what is stamped after a
// tag the stream's clock re-based (of its audio too: what was queued under
// a lie the clock undid). Shared by the buffers of the live kit, the player
// kit and the engine's live pull, which each log and count what went for
// themselves. The queue holds owned packet pointers (a list
// or a deque), each with its `timestamp` and a byte count the caller
// names; `*bytes` is the queue's sum of them. Header-only; used under the
// buffer's video lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor_media {

// Deletes every packet of `queue`; how many there were.
template <class Queue>
size_t DropAllQueued(Queue* queue, size_t* bytes) {
  const size_t n = queue->size();
  for (auto* p : *queue) delete p;
  queue->clear();
  *bytes = 0;
  return n;
}

// Deletes the packets stamped after `timestamp` (modulo 2^32, as stamps
// come on the wire), the others kept in their order; how many went.
// `size`: the packet's byte count, as `*bytes` sums it.
template <class Queue, class Packet, class Size>
size_t DropQueuedAfter(Queue* queue, uint32_t timestamp, Size Packet::*size, size_t* bytes) {
  size_t n = 0;
  auto kept = queue->begin();
  for (auto it = queue->begin(); it != queue->end(); ++it) {
    Packet* p = *it;
    if (static_cast<int32_t>(static_cast<uint32_t>(p->timestamp) - timestamp) > 0) {
      *bytes -= static_cast<size_t>(p->*size);
      delete p;
      ++n;
    } else {
      *kept++ = p;
    }
  }
  queue->erase(kept, queue->end());
  return n;
}

}  // namespace qor_media
