// The parameter sets of an RTMP pull's last AVC sequence header, shared by
// the three pullers. A sequence header with other sets than the stream's
// begins another sequence of pictures: what was queued of the one before
// and never shown waits for a key picture the new sets cannot decode.
// Header-only; used by each puller on its own pull thread.
//
// A header whose sets do not read, or whose picture is beyond the decoder's
// limit while the stream has sets within it, is refused: the stream plays
// on under its last good sets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "h264_key_gate.h"

namespace qor_media {

// The largest picture a puller's decoder makes.
struct H264PictureLimit {
  int width = 0;
  int height = 0;
  int64_t pixels = 0;
};

// `sps` (NAL header included; a set's first bytes where more sets follow)
// reads and gives a picture within `limit`.
inline bool H264SpsFits(const std::string& sps, const H264PictureLimit& limit) {
  H264SpsInfo info;
  if (!ReadH264Sps(reinterpret_cast<const uint8_t*>(sps.data()), sps.size(), &info)) return false;
  return info.width <= limit.width && info.height <= limit.height &&
         int64_t{info.width} * info.height <= limit.pixels;
}

// Whether a sequence header's sets are refused: they are missing, the
// picture set is no picture parameter set, or the stream has sets within
// `limit` and these do not read or lie beyond it. A stream whose only sets
// lie beyond the limit takes them, and its pictures are refused and told.
inline bool RefuseH264Sets(const std::string& newSps, const std::string& newPps, const std::string& streamSps,
                           const H264PictureLimit& limit) {
  if (newSps.empty() || newPps.empty() || (newSps[0] & 0x1F) != 7 || (newPps[0] & 0x1F) != 8) return true;
  return H264SpsFits(streamSps, limit) && !H264SpsFits(newSps, limit);
}

// Takes a sequence header's sets as the stream's (`*sps`, `*pps`); true
// when they are others than sets the stream had before (its first sets end
// no sequence).
inline bool TakeH264Sets(const std::string& newSps, const std::string& newPps, std::string* sps, std::string* pps) {
  if (newSps == *sps && newPps == *pps) return false;
  const bool before = !sps->empty() || !pps->empty();
  *sps = newSps;
  *pps = newPps;
  return before;
}

// A key picture begins decoding with the sets: an IDR, or a recovery point
// (intra refresh, open GOPs); a unit in Annex B form brings its own. Puts
// the stream's sets before such a picture of an FLV tag's `sample` into
// `out` and tells whether the picture is a key one.
template <typename Sample, typename Out>
bool PutH264SetsBeforeKey(const Sample& sample, const std::string& sps, const std::string& pps, Out* out) {
  static const uint8_t kStart[] = {0, 0, 0, 1};
  const bool key = sample.has_idr || sample.frame_type == 1;
  bool ownSets = false;
  for (int i = 0; i < sample.nb_sample_units; ++i) {
    const auto& unit = sample.sample_units[i];
    ownSets = ownSets || (unit.bytes != nullptr && unit.size > 0 && (unit.bytes[0] & 0x1F) == 0);
  }
  if (sample.has_idr || (key && !ownSets)) {
    for (const std::string* set : {&sps, &pps}) {
      if (set->empty()) continue;
      out->Append(kStart, 4);
      out->Append(set->data(), set->size());
    }
  }
  return key;
}

}  // namespace qor_media
