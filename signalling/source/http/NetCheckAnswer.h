// The probe-result upload's answer, read apart from the upload so that it
// can be fuzzed.
#pragma once

#include <string>

namespace vantor {

// The answer's "statusCode" (name without regard to case) read from its
// text as a decimal number; 0 when absent or not a text. *parsed is false
// for a body that is not a JSON object (or that the reader refuses).
int StatusCodeOf(const std::string& body, bool* parsed);

}  // namespace vantor
