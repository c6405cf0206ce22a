// Call-signalling frames as the server or a man in the middle may send
// them: arbitrary bytes through the protobuf call layer's receive path, and
// whatever call message comes out (its SDP included) back through a sending
// layer. Nothing may crash or read out of bounds.
#include <cstdint>
#include <string>

#include "call/QuvcallProtobufLayer.h"
#include "QuietDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  vantor::QuvProtolBufCallLayer receiver;
  receiver.ReceiveDataProcess(reinterpret_cast<const char*>(data), static_cast<int>(size));
  vantor::CallMsg reply(receiver.m_msg);
  for (int id : {100, 102, 104, 106, 107}) {
    reply.SetId(id);
    vantor::QuvProtolBufCallLayer sender;
    sender.SendDataProcess(1, reply);
  }
  return 0;
}
