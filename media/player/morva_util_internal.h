// Kit-internal helpers: the clock behind MorvaUtil::NowMs that tests may
// replace, and URLs made fit for the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace morva_media_kit {

// Null restores the system clock.
void SetNowMsForTest(std::function<int64_t()> clock);

// The URL with the value of every query parameter written as "***"; play
// URLs are signed, and a signature in a log is a secret in the clear.
std::string MaskUrl(const std::string& url);

}  // namespace morva_media_kit
