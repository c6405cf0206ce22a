// Helpers the export families share: texts into caller buffers, file
// checks, channel lookups and the watermark record. Devices come from
// platform/devices.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "devices/VirtualDevices.h"
#include "webrtc/vie_watermark.h"

namespace quvmedia {

void CopyText(char* out, int size, const std::string& text);
bool Writable(const char* name);
bool Readable(const char* name);
// Whether the voice engine holds channel `id`.
bool VoiceChannelExists(int id);
// Whether the video engine holds channel `id`.
bool VideoChannelExists(int id);
// The watermark description in the kit's record and back.
vantor_rtc::WaterMarkInfo ToKit(const WaterMarkInfo& from);
WaterMarkInfo FromKit(const vantor_rtc::WaterMarkInfo& from);
// A text argument for a trace line.
inline const char* Txt(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace quvmedia

#define QM_RETURN(value) return ::quvmedia::End(QM_AT, (value))
