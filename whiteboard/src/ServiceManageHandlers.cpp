// Handlers of received messages that the document and H5 code fills in;
// until then a message is dispatched and dropped.
#include "ServiceManage.h"

namespace tavla {

using google::protobuf::Message;

void ServiceManage::onShareDoc(const Message&) {}
void ServiceManage::onRemoveDoc(const Message&) {}
void ServiceManage::onGotoPage(const Message&) {}
void ServiceManage::onSyncRoomData(const Message&) {}
void ServiceManage::onShareDocNotify(const Message&) {}
void ServiceManage::onRemoveDocNotify(const Message&) {}
void ServiceManage::onGotoPageNotify(const Message&) {}
void ServiceManage::onDocConvertNotify(const Message&) {}
void ServiceManage::onSetH5StateResp(const Message&) {}
void ServiceManage::onSetH5StateNotify(const Message&) {}

}  // namespace tavla
