// Handlers of received messages. The room lifecycle, document, drawing and
// H5 code fills them in; until then a message is dispatched and dropped.
#include "ServiceManage.h"

namespace tavla {

using google::protobuf::Message;

void ServiceManage::onCreateRoom(const Message&) {}
void ServiceManage::onJoinRoom(const Message&) {}
void ServiceManage::onLeaveRoom(const Message&) {}
void ServiceManage::onDeleteRoom(const Message&) {}
void ServiceManage::onClearRoom(const Message&) {}
void ServiceManage::onShareDoc(const Message&) {}
void ServiceManage::onRemoveDoc(const Message&) {}
void ServiceManage::onGotoPage(const Message&) {}
void ServiceManage::onDraw(const Message&) {}
void ServiceManage::onDrawDelete(const Message&) {}
void ServiceManage::onSyncRoomData(const Message&) {}
void ServiceManage::onDrawUndo(const Message&) {}
void ServiceManage::onScale(const Message&) {}
void ServiceManage::onMove(const Message&) {}
void ServiceManage::onMemberJoinNotify(const Message&) {}
void ServiceManage::onMemberLeaveNotify(const Message&) {}
void ServiceManage::onClearRoomNotify(const Message&) {}
void ServiceManage::onShareDocNotify(const Message&) {}
void ServiceManage::onRemoveDocNotify(const Message&) {}
void ServiceManage::onGotoPageNotify(const Message&) {}
void ServiceManage::onDrawNotify(const Message&) {}
void ServiceManage::onDrawDeleteNotify(const Message&) {}
void ServiceManage::onDocConvertNotify(const Message&) {}
void ServiceManage::onGetRoomMember(const Message&) {}
void ServiceManage::onChangeMemberAuth(const Message&) {}
void ServiceManage::onChangeMemberAuthNotify(const Message&) {}
void ServiceManage::onKickOutNotify(const Message&) {}
void ServiceManage::onDeleteRoomNotify(const Message&) {}
void ServiceManage::onDrawUndoNotify(const Message&) {}
void ServiceManage::onScaleNotify(const Message&) {}
void ServiceManage::onMoveNotify(const Message&) {}
void ServiceManage::onGeneralMessage(const Message&) {}
void ServiceManage::onDocImageMoveNotify(const Message&) {}
void ServiceManage::onSetH5StateResp(const Message&) {}
void ServiceManage::onSetH5StateNotify(const Message&) {}

}  // namespace tavla
