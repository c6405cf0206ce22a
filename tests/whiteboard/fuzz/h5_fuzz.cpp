// Feeds arbitrary bytes to the H5 side: as the page's JSON lists to the
// whiteboard, courseware and group PK senders (no room service, so nothing
// leaves), and as the courseware answers and notices the servers send,
// decoded and handed to the receivers (no callbacks installed).
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProtobufCoder.h"
#include "h5courseware.pb.h"
#include "h5interactive/H5InteractiveManager.h"

namespace {

void Quiet(google::protobuf::LogLevel level, const char*, int, const std::string& text) {
  if (level == google::protobuf::LOGLEVEL_FATAL) {
    std::fprintf(stderr, "protobuf fatal: %s\n", text.c_str());
    std::abort();
  }
}

template <typename T>
bool Decode(T* msg, const std::string& bytes) {
  return vantor::TProtobufCoder::DecodeMessage(msg, bytes.data(), static_cast<int>(bytes.size())) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (google::protobuf::SetLogHandler(Quiet), true);
  (void)quiet;
  if (size < 1 || size > 1 << 20) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto* manager = vantor::H5InteractiveManager::getInstance();
  int n = 0;
  switch (data[0] % 8) {
    case 0:
      manager->sendH5WhiteBoardDataReq(&n, rest.c_str());
      break;
    case 1:
      manager->sendH5CourseWareReq(&n, 42, 123456, rest.c_str());
      break;
    case 2:
      manager->sendH5PKStatReq(&n, 42, 123456, rest.c_str());
      manager->addH5WhiteBoardPage(rest);
      manager->delH5WhiteBoardPage(rest);
      break;
    case 3: {
      businesspb::H5OperateResp msg;
      if (Decode(&msg, rest)) manager->recvH5CourseWareRsp(msg);
      break;
    }
    case 4: {
      businesspb::H5OperateSyncResp msg;
      if (Decode(&msg, rest)) manager->recvH5CourseWareSyncRsp(msg);
      break;
    }
    case 5: {
      businesspb::H5OperateNotification msg;
      if (Decode(&msg, rest)) manager->recvH5CourseWareNtf(msg);
      break;
    }
    case 6: {
      businesspb::GroupPKStatResp msg;
      if (Decode(&msg, rest)) manager->recvH5PKStatRsp(msg);
      break;
    }
    default: {
      businesspb::H5PKSyncResp sync;
      if (Decode(&sync, rest)) manager->recvH5GroupPKStatSyncRsp(sync);
      businesspb::H5PKNotification ntf;
      if (Decode(&ntf, rest)) manager->recvH5PKStatNtf(ntf);
      break;
    }
  }
  return 0;
}
