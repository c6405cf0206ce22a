#pragma once
// Shared pointers to FFmpeg frames and packets that release them with the
// library's own free functions, and the muxer queue of packets.

#include <memory>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include "SyncQueue.h"

namespace nimboLivePusher {

using FramePtr = std::shared_ptr<AVFrame>;
using PacketPtr = std::shared_ptr<AVPacket>;

// Takes ownership of `frame` (null gives an empty pointer).
inline FramePtr WrapFrame(AVFrame* frame) {
  if (!frame) return {};
  return FramePtr(frame, [](AVFrame* f) { av_frame_free(&f); });
}
inline PacketPtr WrapPacket(AVPacket* packet) {
  if (!packet) return {};
  return PacketPtr(packet, [](AVPacket* p) { av_packet_free(&p); });
}

using FrameQueue = SyncQueue<FramePtr>;

}  // namespace nimboLivePusher

using MuxerPacketQueue = BasicMuxerPacketQueue<nimboLivePusher::PacketPtr>;
