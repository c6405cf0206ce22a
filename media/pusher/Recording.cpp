#include "Recording.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include "RecordOutputContext.h"

namespace nimboLivePusher {

double WallSeconds() { return av_gettime() / 1000000.0; }

// The capture inputs and filter graphs are not built yet: a start fails with
// "function not implemented" and the control thread reports
// "Started error(2)".
int RecordOpen(LivePusher::RecordConfigOption& /*config*/, RecordContext** out) {
  *out = nullptr;
  av_log(nullptr, AV_LOG_ERROR, "recording pipeline not available\n");
  return AVERROR(ENOSYS);
}

int RecordStart(LivePusher::RecordConfigOption& /*config*/, RecordContext* context) { return context ? 0 : -1; }

int RecordStopAndRelease(LivePusher::RecordConfigOption& /*config*/, RecordContext* context) {
  if (!context) return -1;
  FreeOutputContext(context->output);
  delete context;
  return 0;
}

void RecordAbortAll(RecordContext* context) {
  if (!context || !context->output) return;
  RecordOutputContext* out = context->output;
  if (out->audioFrames) out->audioFrames->abort();
  if (out->videoFrames) out->videoFrames->abort();
  if (out->backupPackets) out->backupPackets->aborted = true;
  if (out->pushPackets) out->pushPackets->aborted = true;
}

}  // namespace nimboLivePusher
