// Hardware box, network analysis and telemetry CDN functions; they write
// no trace line.
#include "QorClient/QorClient.h"
#include "pulvar/PulvarHelper.h"
#include "servicecore/ServiceCore.h"

int hardwareAppCommand(int32_t* matchKey, const char* command) {
  return vantor::ServiceCore::parlix_hardwareAppCommand(vantor::FlatLayerCore(), matchKey, command);
}

int setHardwareAnswerCallback(void (*callback)(int32_t matchKey, const char* text)) {
  return vantor::ServiceCore::parlix_hardwareCommand1(callback);
}

int setHardwareMessageCallback(void (*callback)(int32_t command, const char* json)) {
  return vantor::ServiceCore::parlix_hardwareCommand2(callback);
}

int setHardwareDataCallback(void (*callback)(const void* record)) {
  return vantor::ServiceCore::parlix_hardwareCommand3(callback);
}

// The core's network estimate has not arrived yet: with a core the request
// is refused as not supported, without one as having no core.
int startAnalysisNetwork(const char*, const char*, const char*, double, int32_t) {
  if (vantor::FlatLayerCore() == nullptr) return vantor::ERR_FLAT_NO_CORE;
  return vantor::ERR_FLAT_NOT_SUPPORTED;
}

void setPulvarCDN(const char* cdn) {
  if (cdn == nullptr) return;
  pulvarsdk::PulvarHelper::SetCDN(cdn);
}
