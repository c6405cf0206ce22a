/*
 * Media statistics and the network test. GetStatsReports hands out two
 * arrays that the library owns: each stays valid until a later call of
 * GetStatsReports finds at least one entry of its kind and rebuilds it, and
 * all of them belong to one application thread.
 */
#ifndef QUVSDK_STATS_EXPORTS_H
#define QUVSDK_STATS_EXPORTS_H

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _QuvVideoSenderStatistics {
  unsigned int channelId;
  char codecName[65];
  int transmitBitrate;
  int width;
  int height;
  int frameRate;
  int lossPercent;
  int rttMs;
} _QuvVideoSenderStatistics;

typedef struct _QuvVideoReceiverStatistics {
  unsigned int channelId;
  char codecName[65];
  int transmitBitrate;
  int width;
  int height;
  int frameRate;
} _QuvVideoReceiverStatistics;

/* -1 without a report or for one that is not JSON; a count is written only
 * when the report has that kind's array. */
QUVSDK_EXPORT int GetStatsReports(int* senderCount, _QuvVideoSenderStatistics** senders, int* receiverCount,
                                  _QuvVideoReceiverStatistics** receivers);
/* -1 for a missing call id or output; the mobile-network counters are not
 * handed out. */
QUVSDK_EXPORT int GetNetworkStatistic(const char* callId, long long* duration, long long* sendTotalWifi,
                                      long long* recvTotalWifi);
/* A network test's reports (the media engine's estimate reports): status 1
 * while testing, 2 when finished; is-send 1 for the sending side; times in
 * seconds from the test's start, bandwidth in bits per second. */
typedef void (*QuvNetworkTestResult)(int protocol, int status, int isSend, double start, double end,
                                     int64_t bytes, double bandwidth, double jitter, unsigned packets,
                                     unsigned lostPackets, double lossPercent, double rtt);
/* The network estimate of the service core: the probe server is looked up
 * with the three texts; the reports go to `result` (may be null). */
QUVSDK_EXPORT int StartAnalysisNetwork(const char* appId, const char* token, const char* userName, long long value,
                                       QuvNetworkTestResult result);

#ifdef __cplusplus
}
#endif

#endif
