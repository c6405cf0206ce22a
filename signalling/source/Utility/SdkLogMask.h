// Log forms of JSON texts for the SDK log: the values of password, key and
// token members become "***", wherever they sit in the tree.
#pragma once

#include <string>

namespace quvsdk {

// The text itself when it holds no secret member (or is not JSON); else its
// unformatted print with every secret value replaced. "" for null. The
// login's link id is the simple-login token and counts as a secret.
std::string MaskJsonSecrets(const char* json);

// MaskJsonSecrets for a log line: empty when the SDK log is off, so a line
// that is dropped costs no parse; a text longer than kMaxTracedJsonBytes
// is written as its length.
std::string LogJson(const char* json);

}  // namespace quvsdk
