// A write to a socket whose peer has gone must come back as EPIPE, never end
// the process. libevent and OpenSSL write without MSG_NOSIGNAL, so the SDK
// ignores SIGPIPE when it starts, unless the host installed a handler.
#pragma once

namespace vantor {

// Sets SIGPIPE to ignored when its disposition is still the default; a
// handler or an ignore the host chose stays. Safe to call any number of times.
void IgnoreBrokenPipe();

}  // namespace vantor
