#pragma once
// A source of payloads for the reporter and the sink its payloads go to.

#include <cstdint>
#include <string>

namespace google::protobuf {
class MessageLite;
}

namespace vantor_pulvar_reportor {

class CollectorController;

class CollectorDataCallback {
 public:
  virtual void OnCollectorData(const char* data, int32_t length, int32_t type) = 0;
  virtual ~CollectorDataCallback() = default;
};

class Collector {
 public:
  virtual ~Collector() = default;
  // Leaves *buffer null, or stores a new[] array with the serialized payload
  // and its length; the caller releases it with delete[].
  virtual void Collect(char** buffer, int32_t* length) = 0;

  std::string name = "collector_noname";
  int32_t type = 0;
  // Set by the controller that runs this collector; a collector that
  // produces data on its own threads reaches the sink through it.
  CollectorController* controller = nullptr;
};

// Serializes `message` into a new[] buffer: 0, or -1 for a null message.
int SerializeToBuffer(const google::protobuf::MessageLite* message, char** buffer, int32_t* length);

}  // namespace vantor_pulvar_reportor
