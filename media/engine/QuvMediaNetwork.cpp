// The network probes of the function interface.
#include "NetworkEstimator.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;

extern "C" {

int QuvMedia_network_estimate(const char* address, int port, int interval, QuvMediaNetworkEstimateCallback callback) {
  QM_BEGIN("addr:%s, port:%d, interval:%d", Txt(address), port, interval);
  NetworkEstimator estimator;
  QM_RETURN(estimator.Start(address, port, interval, callback));
}

}  // extern "C"
