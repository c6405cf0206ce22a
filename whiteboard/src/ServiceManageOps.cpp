// Room service operations whose work comes with the room lifecycle,
// document, drawing and transport code. Until then each accepts its call and
// answers 0, so that every export already reaches its operation.
#include "ServiceManage.h"

namespace tavla {

int ServiceManage::createRoom(uint32_t*, int, int, const char*, int) { return 0; }
int ServiceManage::deleteRoom(uint32_t*, int64_t) { return 0; }
int ServiceManage::leaveRoom(uint32_t*, int64_t) { return 0; }
int ServiceManage::clearRoom(uint32_t*, int64_t) { return 0; }
int ServiceManage::getRoomMember(uint32_t*, int64_t) { return 0; }
int ServiceManage::changeMemberAuth(uint32_t*, int64_t, const char*, int, uint32_t) { return 0; }
int ServiceManage::joinRoom(int64_t, const char*, int) { return 0; }
int ServiceManage::shareDoc(uint32_t*, int64_t, int, int) { return 0; }
int ServiceManage::shareLocalDoc(uint32_t*, const char*, int, int, int, int*) { return 0; }
int ServiceManage::removeDoc(uint32_t*, int64_t, int) { return 0; }
int ServiceManage::removeWhiteBoardPage(uint32_t*, int) { return 0; }
int ServiceManage::insertWhiteBoardPage(uint32_t*, int) { return 0; }
int ServiceManage::gotoPage(uint32_t*, int64_t, int) { return 0; }
int ServiceManage::gotoNextPage(uint32_t*) { return 0; }
int ServiceManage::gotoPrevPage(uint32_t*) { return 0; }
int ServiceManage::currentPageDrawingClear(uint32_t*, int64_t, const char*) { return 0; }
int ServiceManage::drawUndo(uint32_t*, int) { return 0; }
int ServiceManage::drawRedo(uint32_t*) { return 0; }
int ServiceManage::scale(uint32_t*, int, int, float, int, int) { return 0; }
int ServiceManage::sendGeneralMessage(const char*, int) { return 0; }

}  // namespace tavla
