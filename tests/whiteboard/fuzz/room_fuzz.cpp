// Feeds arbitrary bytes as one frame from the room server to the room
// service's handlers of forwarded document and page messages (shares,
// removals, page turns, conversion notices, whiteboard pages) in a room of
// the drawing engine. Nothing leaves: the service is in prepare mode, and
// the file service is stopped, so a shared document's pages are refused
// at once instead of running their tries on threads into later inputs.
// Whatever page count a frame names, no document holds more than
// kMaxDocPages pages, and none is made for pages nobody asked for.
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DocInfo.h"
#include "DrawManager.h"
#include "FileService.h"
#include "ServiceManage.h"
#include "protocodec/FrameCutter.h"
#include "protocodec/ProtoCodec.h"

namespace {

constexpr int64_t kRoom = 1000;

void Quiet(google::protobuf::LogLevel level, const char*, int, const std::string& text) {
  if (level == google::protobuf::LOGLEVEL_FATAL) {
    std::fprintf(stderr, "protobuf fatal: %s\n", text.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tavla::ServiceManage* svc = [] {
    google::protobuf::SetLogHandler(Quiet);
    tavla::FileService::getInstance()->uninit();
    auto* s = tavla::ServiceManage::getInstance();
    s->prepareMode = true;
    s->curRoomId = kRoom;
    s->roomState = tavla::kInRoom;
    return s;
  }();
  if (size > static_cast<size_t>(tavla::kMaxFrameLength) + 4) return 0;
  tavla::ProtoCodec codec;
  codec.decode(data, static_cast<int32_t>(size));
  if (codec.message == nullptr) return 0;
  switch (codec.messageType) {
    case 18:  // ShareDocReq
    case 19:  // RemoveShareDocReq
    case 20:  // GotoPageReq
    case 23:  // DocConvertNotify
    case 39:  // RemoveWbPageReq
      break;
    default:
      return 0;
  }
  tavla::DrawManager* mgr = tavla::DrawManager::getInstance();
  mgr->NewRoom(kRoom);
  svc->dispatchMessage(codec.messageType, *codec.message);
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    const auto it = mgr->rooms.find(kRoom);
    if (it != mgr->rooms.end() && it->second != nullptr) {
      for (tavla::DocInfo* doc : it->second->docs) {
        if (doc == nullptr) continue;
        if (doc->getPageCount() > tavla::kMaxDocPages) std::abort();
        int made = 0;
        for (tavla::PageInfo* page : doc->pages) made += page != nullptr ? 1 : 0;
        // A handler makes the few pages it shows, never one per page named.
        if (made > 8) std::abort();
      }
    }
  }
  // Each input starts from a fresh room.
  mgr->removeRoom(kRoom);
  return 0;
}
