// Trace forms of texts that may carry secrets or personal data. No trace
// line holds a key, password, token or signature, nor a message's content or
// a person's details: secrets become "***", contents and personal data their
// length. Ids, codes and sizes stay readable.
#pragma once

#include <cstddef>
#include <string>

namespace vantor {

constexpr const char* kTraceSecret = "***";

// A JSON text with the values of secret keys as "***" and those of content
// and personal keys as "<n bytes>", at any depth; key names are compared
// without regard to case. A text that is not JSON, or one longer than
// kMaxTracedJsonBytes (a peer's long list, which a line need not hold), is
// written as its length.
constexpr size_t kMaxTracedJsonBytes = 64 * 1024;
std::string MaskedJson(const char* json);
// MaskedJson for a trace line: empty when the trace log is off, so a line
// that is dropped costs no parse.
std::string TraceJson(const char* json);
// A free text (user data, "k=v;k=v" lists) with the value of every secret
// key after "=" replaced by "***".
std::string TracePairs(const char* text);
// "<n bytes>" for a text whose content stays out of the trace; "" for null.
std::string TraceLength(const char* text);
// "***" for a present, non-empty text; "" otherwise.
const char* TraceHidden(const char* text);
// An address with its query (stream tokens, signatures) as "***"; "" for
// null.
std::string TraceUrl(const char* url);

// Whether a key names a secret (keys, passwords, tokens, signatures).
bool IsSecretKey(const std::string& key);
// Whether a key names a message content or a person's details.
bool IsPersonalKey(const std::string& key);

}  // namespace vantor
