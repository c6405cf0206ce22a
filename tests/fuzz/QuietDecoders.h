// Fuzzing feeds the signalling decoders malformed messages by the million:
// their warning and error lines (a message missing required fields) would
// fill standard error, and go nowhere instead.
#pragma once

#include "Quvprotobuf/MessageFraming.h"

namespace fuzzsupport {

inline void Discard(vantor::proto::DecoderLevel, const char*) {}
inline const bool kQuietDecoders = (vantor::proto::SetWarningSink(&Discard), true);

}  // namespace fuzzsupport
