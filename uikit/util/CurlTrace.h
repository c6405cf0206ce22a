#pragma once
// libcurl's verbose trace with authorisation values masked.

#include <curl/curl.h>

namespace client {
// Installs the masking trace function on the handle and turns verbose on.
void EnableMaskedCurlTrace(CURL* handle);
}  // namespace client
