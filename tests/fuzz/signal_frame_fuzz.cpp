// The signalling stream as a server or a man in the middle may send it:
// arbitrary bytes through the frame cutter, each frame through the envelope
// decode and the in-place class-business decode. Nothing may crash, and no
// frame may be longer than the limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProtobufCoder.h"
#include "Quvprotobuf/BusinessFrame.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "QuietDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string buffer(reinterpret_cast<const char*>(data), size);
  // Fed in two reads, as a socket may split it.
  const size_t half = size / 2;
  std::string stream = buffer.substr(0, half);
  auto on_frame = [](std::string&& frame) {
    if (frame.size() > vantor::kMaxFrameBodyBytes + vantor::kMaxVarintBytes) std::abort();
    MsgLiteInner envelope;
    vantor::TProtobufCoder::DecodeMessage(&envelope, frame.data(), static_cast<int>(frame.size()));
    comm::MsgDataInner wrapper, business;
    vantor::proto::DecodeBusinessFrame(frame.data(), frame.size(), &envelope, &wrapper, &business);
  };
  vantor::CutStatus status = vantor::CutFrames(&stream, on_frame, nullptr);
  if (status == vantor::CutStatus::kNeedMore) {
    stream += buffer.substr(half);
    vantor::CutFrames(&stream, on_frame, nullptr);
  }
  return 0;
}
