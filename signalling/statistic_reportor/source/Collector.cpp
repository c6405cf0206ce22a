/*
 * Serializes a protobuf message into an array of its own; an empty message still gives a non-null
 * array, with length 0.
 */
#include "Collector.h"

#include <google/protobuf/message_lite.h>

namespace vantor_pulvar_reportor {

int SerializeToBuffer(const google::protobuf::MessageLite* message, char** buffer, int32_t* length) {
  if (message == nullptr || buffer == nullptr || length == nullptr) return -1;
  const size_t size = message->ByteSizeLong();
  *buffer = new char[size == 0 ? 1 : size];
  // Uses the sizes that ByteSizeLong cached above.
  message->SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(*buffer));
  *length = static_cast<int32_t>(size);
  return 0;
}

}  // namespace vantor_pulvar_reportor
