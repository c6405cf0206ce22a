// The service manager's receive path as a server may drive it: arbitrary
// bytes as one frame through the response thread's handling, which routes
// answers and every push handler (messages, group and conference
// notifications, commands, network orders, authentication states). The
// JSON of every report is read by a slot, as an application would.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ProtobufCoder.h"
#include "QuvserviceManage/PushBounds.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "QuvserviceManage/ServiceManagerPeers.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgLite.pb.h"
#include "QuietDecoders.h"

namespace {

// Reads every text a report hands over, to the end.
size_t g_read = 0;
void TouchText(const char* text) {
  if (text != nullptr) g_read += std::strlen(text);
}
void JsonSlot(vantor::ServiceCore*, uint32_t, int, const char* json) { TouchText(json); }
void VarJson(vantor::ServiceCore*, int, const char* json) { TouchText(json); }
void VersionJson(vantor::ServiceCore*, uint64_t, const char* json) { TouchText(json); }
void TextSlot(vantor::ServiceCore*, const char* json) { TouchText(json); }
void SyncSlot(vantor::ServiceCore*, uint32_t, int, const char* json, int) { TouchText(json); }

class Peers : public vantor::ServiceManagerPeers {
 public:
  Peers() {
    for (int i : {5, 6, 8, 11, 12, 18, 19, 20, 29, 31, 32, 33, 36, 37, 39, 51, 52, 54}) {
      slots_[i] = vantor::ToCoreSlot(&JsonSlot);
    }
    slots_[17] = vantor::ToCoreSlot(&SyncSlot);
    slots_[45] = vantor::ToCoreSlot(&VarJson);
    for (int i : {64, 65, 66}) slots_[i] = vantor::ToCoreSlot(&VersionJson);
    for (int i : {69, 70, 71}) slots_[i] = vantor::ToCoreSlot(&TextSlot);
  }
  vantor::CoreCallbackSlot callbackSlot(int index) override {
    return index >= 0 && index < vantor::kCoreCallbackSlots ? slots_[index] : nullptr;
  }

 private:
  vantor::CoreCallbackSlot slots_[vantor::kCoreCallbackSlots] = {};
};

vantor::QuvserviceManage& Manager() {
  static Peers peers;
  static auto* manager = [] {
    auto* m = new vantor::QuvserviceManage(&peers);
    m->stopThreads();  // frames are handled here, on the fuzzer's thread
    m->setMessageContentKey("00112233445566778899aabbccddeeff");
    m->setAccountNumber(4242);
    m->setLoginUserName("alice");
    m->setInflateBudget(1 << 20);
    return m;
  }();
  return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  vantor::QuvserviceManage& manager = Manager();
  // The bytes as a whole envelope, and as the protoData of envelopes of each
  // push type, so that the handlers see payloads past the envelope decode.
  manager.ProcessFrame(reinterpret_cast<const char*>(data), static_cast<int>(size));
  static const uint32_t kTypes[] = {2, 3, 4, 6, 7, 11, 12, 14, 15, 31, 59, 70, 126, 159, 1127, 1129, 51, 55, 9999};
  const uint32_t type = size > 0 ? kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])] : 15;
  MsgLiteInner envelope;
  envelope.set_prototype(type);
  envelope.set_protoerrorcode(200);
  if (size > 1 && (data[1] & 1)) envelope.set_protoclientno(data[1]);
  if (size > 2 && (data[2] & 1)) envelope.set_protoplainlen(static_cast<uint32_t>(size));
  envelope.set_protodata(std::string(reinterpret_cast<const char*>(data), size));
  vantor::TProtobufCoder coder;
  if (coder.EncodeMessage(&envelope) == 0) {
    manager.ProcessFrame(coder.data(), static_cast<int>(coder.size()));
    // The measure that a received frame meets first, and what it stands in.
    const vantor::PushMeasure measure = vantor::MeasurePush(coder.data(), coder.size());
    if (measure.verdict == vantor::PushMeasure::kReplace) {
      manager.ProcessFrame(measure.frame.data(), static_cast<int>(measure.frame.size()));
    }
  }
  vantor::MeasurePush(reinterpret_cast<const char*>(data), size);
  return 0;
}
