// Settings of the SDK interface that stand in for values the interface
// once had built in. Each is read from the environment on first use (so an
// installation can change it without a rebuild) and can be replaced by the
// program; the defaults are the values the servers expect. None of them is
// ever written to a log. Safe from any thread.
#pragma once

#include <string>

namespace quvsdk {

// The key shared with the servers for enciphered message contents:
// QUVSDK_MESSAGE_CONTENT_KEY, else "9b41e2c07d58f3a6b1d9e04c72a5f816". An
// empty value means no key: the decrypt exports then refuse, and enciphered
// messages are not sent.
std::string GetMessageContentKey();
void SetMessageContentKey(const std::string& key);

// The company identity every media upload carries:
// QUVSDK_MEDIA_COMPANY_ID (default "Vantor") and QUVSDK_MEDIA_COMPANY_PASSWORD
// (default "rub580"). The password never reaches a log.
std::string GetMediaCompanyId();
std::string GetMediaCompanyPassword();
void SetMediaCompany(const std::string& id, const std::string& password);

// Back to the environment's (or the built-in) values.
void ResetSdkSettings();

}  // namespace quvsdk
