#pragma once
// The business layer's course helpers: the cloud drive's request signature
// and URL, and the class-event listeners of the course share.

#include <json/value.h>

#include <string>

namespace client {
class IQuvqorInterface;
namespace business {

// sig = upper-case hex MD5 of AppID + AppToken + time; authorization =
// Base64(AppID + ":" + time); time in server seconds.
void make_sig_auth(std::string& sig, std::string& authorization);
void MakeCloudDriverUrl(std::string& url, std::string& sig, std::string& authorization);

// Adds the course list and the recovery manager once, while the set is empty.
void RegisterClassListeners();
// Slot 1 of every listener, after the business data took the response.
void NotifyEnterClassRsp(const Json::Value& response);
// Slot 2 of every listener: the class is left or the page refreshes.
void NotifyLeaveClass();

}  // namespace business
}  // namespace client
