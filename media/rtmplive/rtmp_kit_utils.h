// The kit's state reports and the per-stream statistics records that the
// player side keeps up to date.
#pragma once

#include <cstdint>
#include <string>

#include "rtmp_live_kit.h"

namespace vantor_live_kit {
namespace rtmp_kit_utils {

// Calls the observer (if any) with module "rtmp_live_kit".
void ReportLiveKitState(const std::string& file, const std::string& message, int line, int code);

void AddRtmpStatistics(uint32_t streamId);
void RemoveRtmpStatistics(uint32_t streamId);

void UpdateAudioBitrate(int32_t value, uint32_t streamId);
void UpdateVideoBitrate(int32_t value, uint32_t streamId);
void UpdateVideoWidth(int32_t value, uint32_t streamId);
void UpdateVideoHeight(int32_t value, uint32_t streamId);
void UpdateDecodeFrameRate(int32_t value, uint32_t streamId);
void UpdateRenderFrameRate(int32_t value, uint32_t streamId);
void UpdateMetadataTimestamp(int64_t value, uint32_t streamId);
void UpdateSyncTimestamp(int64_t value, uint32_t streamId);
void UpdateAudioSampleRate(int32_t value, uint32_t streamId);
void UpdateDroppedFrames(int64_t value, uint32_t streamId);

}  // namespace rtmp_kit_utils
}  // namespace vantor_live_kit
