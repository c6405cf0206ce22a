#include "Recording.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace nimboLivePusher {

// The capture, encoding and muxing stages are not built yet: a start fails
// with "function not implemented" and the control thread reports
// "Started error(2)".
int RecordOpen(LivePusher::RecordConfigOption& /*config*/, RecordContext** out) {
  *out = nullptr;
  av_log(nullptr, AV_LOG_ERROR, "recording pipeline not available\n");
  return AVERROR(ENOSYS);
}

int RecordStart(LivePusher::RecordConfigOption& /*config*/, RecordContext* context) { return context ? 0 : -1; }

int RecordStopAndRelease(LivePusher::RecordConfigOption& /*config*/, RecordContext* context) {
  if (!context) return -1;
  delete context;
  return 0;
}

void RecordAbortAll(RecordContext* /*context*/) {}

}  // namespace nimboLivePusher
