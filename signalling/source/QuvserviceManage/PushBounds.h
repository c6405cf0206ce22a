// What a pushed frame may carry, measured on the received bytes themselves
// before any decoder copies them: a chatroom message and a conference
// notification (whose member lists can run to millions of entries) are
// refused here, so that a frame at the frame limit costs its own bytes once
// and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor {

// The longest chat text an application record holds.
constexpr size_t kMaxPushedTextBytes = 8192;
// A chatroom push whose payload is longer cannot fit the application's
// records (text, domain, options and the rest together) whatever it holds.
constexpr size_t kMaxChatroomPushBytes = 256 * 1024;
// A conference notification's payload beyond its text's bound and room for
// its wrappers.
constexpr size_t kMaxConferencePushBytes = 8u * 1024 * 1024 + 64 * 1024;

struct PushMeasure {
  enum Verdict {
    kTake,     // decode the frame as received
    kRefuse,   // drop it unread
    kReplace,  // decode `frame` instead: the push without what was refused
  };
  Verdict verdict = kTake;
  uint32_t protoType = 0;  // of a push judged
  std::string frame;
};

// Looks at a received frame (length prefix included). Only pushes (no
// client number) of the chatroom and conference types are judged; anything
// else, or bytes that do not parse, are taken, for the decoders to judge
// as they always do. Writes the refusal's trace line (the caller may still
// take a push that a route module asked for).
PushMeasure MeasurePush(const char* frame, size_t length);

}  // namespace vantor
