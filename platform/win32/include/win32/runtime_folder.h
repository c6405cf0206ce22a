#pragma once
// The user's runtime folder: where per-log-on objects (named events, pipe
// sockets) live. $XDG_RUNTIME_DIR when set, else a private folder
// "qor-<uid>" under the temporary folder ($TMPDIR, else /tmp), created with
// mode 0700 and refused when another user owns it or others may enter it.

#include <string>

namespace qor::win32 {

// The folder without a trailing "/", or empty when no usable folder exists.
std::string RuntimeFolder();

}  // namespace qor::win32
