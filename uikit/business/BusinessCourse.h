#pragma once
// The business layer's class-event listeners of the course share.

#include <json/value.h>

#include <string>

namespace client {
class IQuvqorInterface;
namespace business {

// Adds the course list and the recovery manager once, while the set is empty.
void RegisterClassListeners();
// Slot 1 of every listener, after the business data took the response.
void NotifyEnterClassRsp(const Json::Value& response);
// Slot 2 of every listener: the class is left or the page refreshes.
void NotifyLeaveClass();

}  // namespace business
}  // namespace client
