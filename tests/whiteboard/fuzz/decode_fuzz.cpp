// Feeds arbitrary bytes to the frame cutter and the frame decoder. Whatever
// decodes cleanly must survive a round trip through encode.
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocodec/FrameCutter.h"
#include "protocodec/ProtoCodec.h"

namespace {

void Quiet(google::protobuf::LogLevel level, const char*, int, const std::string& text) {
  // Required-field and UTF-8 complaints are expected here; a fatal is not.
  if (level == google::protobuf::LOGLEVEL_FATAL) {
    std::fprintf(stderr, "protobuf fatal: %s\n", text.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (google::protobuf::SetLogHandler(Quiet), true);
  (void)quiet;
  if (size > static_cast<size_t>(tavla::kMaxFrameLength) + 4) return 0;

  size_t frameBytes = 0;
  const tavla::FrameCut cut = tavla::CutFrame(data, size, &frameBytes);
  if ((cut == tavla::FrameCut::kFrame || cut == tavla::FrameCut::kKeepAlive) && frameBytes > size) std::abort();

  tavla::ProtoCodec codec;
  const int32_t result = codec.decode(data, static_cast<int32_t>(size));
  if (result != tavla::kDecodeOk) {
    if ((result == tavla::kDecodeBadFrame || result == tavla::kDecodeUnknownType) && codec.message != nullptr)
      std::abort();
    return 0;
  }
  if (codec.message == nullptr) std::abort();

  tavla::ProtoCodec again;
  again.encode(*codec.message, 7);
  tavla::ProtoCodec back;
  if (back.decode(again.frameData, again.frameLength) != tavla::kDecodeOk) std::abort();
  if (back.messageType != codec.messageType) std::abort();
  if (back.message->SerializeAsString() != codec.message->SerializeAsString()) std::abort();
  return 0;
}
