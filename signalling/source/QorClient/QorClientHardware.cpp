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

// No line of its own: the estimate logs its steps.
int startAnalysisNetwork(const char* app_id, const char* token, const char* user_name, double unused,
                         QorNetworkTestResult result) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return vantor::ERR_FLAT_NO_CORE;
  return core->startEstimateNetwork(app_id, token, user_name, unused, result);
}

void setPulvarCDN(const char* cdn) {
  if (cdn == nullptr) return;
  pulvarsdk::PulvarHelper::SetCDN(cdn);
}
