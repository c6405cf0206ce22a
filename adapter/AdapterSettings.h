#pragma once
// Deployment settings of the adapter; no value is built in. A setting KEY is
// read from the environment variable KELVANE_KEY, else from the line
// "KEY=value" of the file named by KELVANE_CONFIG. Keys: APP_ID and
// APP_TOKEN (the signalling sign-in's defaults), AGORA_APP_ID.

#include <string>

namespace vantor {

// Empty when not set.
std::string AdapterSetting(const std::string& key);

}  // namespace vantor
