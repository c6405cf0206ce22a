// The RTMP live kit's message threads (namespace vantor_live_rtc): the
// player kit's message thread (morva_rtc::Thread) under the live kit's
// names, with one addition: a handler's destruction removes its pending
// messages from every live thread, so a message never reaches a destroyed
// handler through the queue.
#pragma once

#include "webrtc/morva_thread.h"

namespace vantor_live_rtc {

using morva_rtc::kForever;
using morva_rtc::Message;
using morva_rtc::MessageData;
using morva_rtc::MQID_ANY;
using morva_rtc::TypedMessageData;

class MessageHandler : public morva_rtc::MessageHandler {
 public:
  ~MessageHandler() override;
};

// Start; Stop quits and joins (a delayed message not yet due neither runs
// nor is waited for); a subclass replaces Run; ProcessMessages for a given
// time; Post, PostDelayed, Clear by handler and id.
class Thread : public morva_rtc::Thread {
 public:
  Thread();
  ~Thread() override;
};

}  // namespace vantor_live_rtc
