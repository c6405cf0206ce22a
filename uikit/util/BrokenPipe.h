#pragma once
// The kit's sockets (libcurl over TLS, the renderer channel, libuv pipes)
// must see a vanished peer as an error, not end the process: OpenSSL and
// libuv write without MSG_NOSIGNAL.

namespace client {

// Sets SIGPIPE to ignored while its disposition is the default; a handler or
// an ignore the host chose stays. Called when the kit initialises.
void IgnoreBrokenPipe();

}  // namespace client
