// Entry points of the route path: the signalling SDK calls them on its
// receive thread for every answer and notification of the registered
// modules.
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "utility/PrintLog.h"

namespace tavla {

int ServiceManage::sOnRouteMessageCallBack(RouteMessageRecord* record) {
  ServiceManage* svc = peekInstance();
  if (svc == nullptr || g_bRouteMessage.load() == 0) {
    TAVLA_LOG(kLogWarn, "TavlaSdk is Not Register Message Route");
    return -1;
  }
  return svc->onRouteMessageCallBack(record);
}

int ServiceManage::sOnH5RouteMessageCallBack(RouteMessageRecord* record) {
  ServiceManage* svc = peekInstance();
  if (svc == nullptr || g_bRouteMessage.load() == 0) {
    TAVLA_LOG(kLogWarn, "TavlaSdk is Not Register Message Route");
    return -1;
  }
  return svc->onRouteH5MessageCallBack(record);
}

int ServiceManage::onRouteMessageCallBack(RouteMessageRecord* record) { return record == nullptr ? -1 : 1; }

int ServiceManage::onRouteH5MessageCallBack(RouteMessageRecord* record) { return record == nullptr ? -1 : 1; }

}  // namespace tavla
