// The single-channel AMR storage file: the magic "#!AMR\n", then frames of
// one header byte (frame type in bits 6-3) and the bytes that type carries,
// nothing between them. Every frame stands for 20 ms (320 bytes of 8000 Hz
// 16-bit PCM).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quvsdk {

inline constexpr char kAmrMagic[] = "#!AMR\n";
inline constexpr size_t kAmrMagicBytes = 6;
inline constexpr int kAmrFrameMs = 20;
inline constexpr int kAmrFramePcmBytes = 320;
// The header byte of the 4.75 kbit/s frames the recorder writes (FT 0, Q 1).
inline constexpr uint8_t kAmrRecordedHeader = 0x04;

// Bytes after a header byte with this frame type (0 to 15).
int AmrFramePayloadBytes(int frame_type);

// Results of reading a file.
constexpr int kAmrFileOk = 0;
constexpr int kAmrFileCannotOpen = 170209;
constexpr int kAmrFileNotAmr = 170210;

// Reads the frames of `path` in order, each as its header byte and
// payload, until the first frame that is cut short; `frame` returns false
// to stop early. 0, 170209 (cannot be opened) or 170210 (no magic).
int ReadAmrFile(const std::string& path, const std::function<bool(const uint8_t* frame, size_t size)>& frame);

// The playing time of `frames` frames as the recorder measures it: their
// PCM bytes / 16000.0 * 1000.0 in double precision, truncated (201 frames
// give 4019).
int AmrPlayingTimeMs(uint64_t frames);

}  // namespace quvsdk
