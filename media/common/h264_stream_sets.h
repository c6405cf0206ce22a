// The parameter sets of an RTMP pull's last AVC sequence header, shared by
// the three pullers. A sequence header with other sets than the stream's
// begins another sequence of pictures: what was queued of the one before
// and never shown waits for a key picture the new sets cannot decode.
// Header-only; used by each puller on its own pull thread.
#pragma once

#include <string>

namespace qor_media {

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

}  // namespace qor_media
