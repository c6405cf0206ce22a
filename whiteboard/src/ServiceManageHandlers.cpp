// Handlers of received messages that the H5 code fills in; until then a
// message is dispatched and dropped.
#include "ServiceManage.h"

namespace tavla {

using google::protobuf::Message;

void ServiceManage::onSetH5StateResp(const Message&) {}
void ServiceManage::onSetH5StateNotify(const Message&) {}

}  // namespace tavla
