#include "pulvar/PulvarHelper.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

void ServiceCore::SendPulvarEvent(const std::string& module, const std::string& category, int code, int level,
                                  const std::string& json) {
  pulvarsdk::PulvarHelper::SendPulvarEvent(module, category, "", 0, "", code, level, "", json);
}

}  // namespace vantor
