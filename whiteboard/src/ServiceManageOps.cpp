// Room service operations whose work comes with the document code. Until
// then each accepts its call and answers 0, so that every export already
// reaches its operation.
#include "ServiceManage.h"

namespace tavla {

int ServiceManage::shareDoc(uint32_t*, int64_t, int, int) { return 0; }
int ServiceManage::shareLocalDoc(uint32_t*, const char*, int, int, int, int*) { return 0; }
int ServiceManage::removeDoc(uint32_t*, int64_t, int) { return 0; }
int ServiceManage::removeWhiteBoardPage(uint32_t*, int) { return 0; }
int ServiceManage::insertWhiteBoardPage(uint32_t*, int) { return 0; }
int ServiceManage::gotoPage(uint32_t*, int64_t, int) { return 0; }
int ServiceManage::gotoNextPage(uint32_t*) { return 0; }
int ServiceManage::gotoPrevPage(uint32_t*) { return 0; }
int ServiceManage::syncDrawData(int64_t, int32_t, int32_t, uint64_t, uint64_t) { return 1; }

}  // namespace tavla
