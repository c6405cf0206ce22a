#include "PusherError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace nimboLivePusher {

int MapError(int e) {
  struct Entry {
    int av;
    int code;
  };
  static const Entry kTable[] = {
      {AVERROR_HTTP_BAD_REQUEST, -400}, {AVERROR_HTTP_UNAUTHORIZED, -401}, {AVERROR_HTTP_FORBIDDEN, -403},
      {AVERROR_HTTP_NOT_FOUND, -404},   {AVERROR_HTTP_OTHER_4XX, -405},    {AVERROR_HTTP_SERVER_ERROR, -500},
      {AVERROR_BSF_NOT_FOUND, -900},    {AVERROR_BUG, -901},               {AVERROR_BUFFER_TOO_SMALL, -902},
      {AVERROR_DECODER_NOT_FOUND, -903}, {AVERROR_DEMUXER_NOT_FOUND, -904}, {AVERROR_ENCODER_NOT_FOUND, -905},
      {AVERROR_EOF, -906},              {AVERROR_EXIT, -907},              {AVERROR_EXTERNAL, -908},
      {AVERROR_FILTER_NOT_FOUND, -909}, {AVERROR_INVALIDDATA, -910},       {AVERROR_MUXER_NOT_FOUND, -911},
      {AVERROR_OPTION_NOT_FOUND, -912}, {AVERROR_PATCHWELCOME, -913},      {AVERROR_PROTOCOL_NOT_FOUND, -914},
      {AVERROR_STREAM_NOT_FOUND, -915}, {AVERROR_BUG2, -960},              {AVERROR_UNKNOWN, -961},
      {AVERROR_OUTPUT_CHANGED, -964},
  };
  for (const Entry& entry : kTable) {
    if (entry.av == e) return entry.code;
  }
  if (e < -1999) return -1999;
  return e;
}

}  // namespace nimboLivePusher
