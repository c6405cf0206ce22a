#pragma once
// The pusher's own input formats, looked up by name before FFmpeg's devices:
// "gdigrab" (the screen, a window, or a window's area of the desktop as one
// BMP file per packet, taken through FFmpeg's x11grab on the X display) and
// "mmdevice" (a virtual microphone, or what a virtual speaker plays, as
// 100-ms packets of 16-bit PCM).

extern "C" {
#include <libavformat/avformat.h>
}

namespace nimboLivePusher {

const AVInputFormat* GdiGrabInputFormat();
// Test seam: the wall clock (µs) that paces "gdigrab" and stamps its
// packets, and its sleep (null: FFmpeg's).
void SetGdiGrabClockForTest(int64_t (*now)(), void (*sleep)(int64_t us));
const AVInputFormat* MmDeviceInputFormat();
// Test seam: the next `count` opens of "mmdevice" fail with AVERROR(EIO),
// as a driver that fails does.
void SetMmDeviceOpenFailuresForTest(int count);
// Test seams: the capture thread's waits for data (3000 ms for a
// microphone, 50 ms for loopback; 0 restores them) and the relative clock
// in microseconds (null: FFmpeg's).
void SetMmDeviceWaitsForTest(int microphoneMs, int loopbackMs);
void SetMmDeviceClockForTest(int64_t (*clock)());
// The pusher's own format of that name, else FFmpeg's.
const AVInputFormat* FindInputFormat(const char* name);

}  // namespace nimboLivePusher
