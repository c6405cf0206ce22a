// What an RTMP server sends the client: the chunk stream cut into
// messages, AMF0 commands and script data, and the FLV audio and video tag
// bodies taken apart by the codec.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "amf0.h"
#include "rtmp_chunk.h"
#include "srs_librtmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  srs_internal::ChunkReader reader([&](uint8_t* out, size_t n) {
    if (size - pos < n) return ERROR_SOCKET_CLOSED;
    std::memcpy(out, data + pos, n);
    pos += n;
    return SRS_SUCCESS;
  });
  SrsAvcAacCodec codec;
  srs_internal::RtmpMessage message;
  while (reader.ReadMessage(&message) == SRS_SUCCESS) {
    std::string& p = message.payload;
    std::vector<srs_internal::Amf0Value> values;
    srs_internal::Amf0DecodeAll(reinterpret_cast<const uint8_t*>(p.data()), p.size(), &values);
    srs_rtmp_is_onMetaData(static_cast<char>(message.type), p.data(), static_cast<int>(p.size()));
    SrsCodecSample sample;
    if (message.type == 8) {
      if (codec.audio_aac_demux(p.data(), static_cast<int>(p.size()), &sample) == ERROR_CODEC_TRY_MP3) {
        codec.audio_mp3_demux(p.data(), static_cast<int>(p.size()), &sample);
      }
    } else if (message.type == 9) {
      codec.video_avc_demux(p.data(), static_cast<int>(p.size()), &sample);
    }
  }
  return 0;
}
