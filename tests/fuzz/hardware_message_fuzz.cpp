// Feeds arbitrary bytes to what the hardware box link does with a received
// datagram: the sender fields added, the fields read back, a box record and
// a share record built from them. Every record text stays terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hardware/HardwareDevice.h"
#include "hardware/HardwareJson.h"
#include "QuietDecoders.h"

namespace {

template <size_t N>
void CheckTerminated(const char (&field)[N]) {
  if (std::memchr(field, '\0', N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor::hwutil;
  // A datagram is read as a terminated text of at most 4096 bytes.
  std::string text(reinterpret_cast<const char*>(data), size < 4096 ? size : 4096);
  text = text.c_str();
  if (GetJsonText(text, "signalIp").empty()) SetJsonText(text, "signalIp", "127.0.0.1");
  if (GetJsonText(text, "signalPort").empty()) SetJsonText(text, "signalPort", "4085");

  vantor::HardwareDeviceRecord record;
  record.hardwareId = GetJsonText(text, "hardwareId");
  record.signalIp = GetJsonText(text, "signalIp");
  record.signalPort = GetJsonInt(text, "signalPort");
  record.wifiId = GetJsonText(text, "wifiId");
  record.videoPort = GetJsonInt(text, "videoPort");
  record.videoSsrc = GetJsonInt(text, "videoSsrc");
  record.verifyResult = GetJsonInt(text, "verifyResult");
  const vantor::HardwareDeviceInfo info = vantor::MakeDeviceInfo(record, 1);
  CheckTerminated(info.wifiId);
  CheckTerminated(info.hardwareId);
  CheckTerminated(info.signalIp);
  CheckTerminated(info.videoPayloadName);

  const auto sender = vantor::HardwareVideoSender::FromJson(text);
  CheckTerminated(sender->record().remoteIp);
  CheckTerminated(sender->record().videoPayloadName);

  std::string answer = text;
  SetJsonInt(answer, "result", GetJsonInt(text, "cmd"));
  GetJsonTextArray(text, "ids");
  return 0;
}
