// Video statistics of the call layer's report, a call's traffic counters
// and the network test.
#include "client/QuvsdkStatsExports.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/SdkStrings.h"
#include "client/QuvsdkExportShape.h"

namespace {

constexpr int kLogPointBase = 61500;

// One application thread reads these between calls (see the header).
std::vector<_QuvVideoSenderStatistics> g_senders;
std::vector<_QuvVideoReceiverStatistics> g_receivers;

std::string Value(const cJSON* entry, const char* key) {
  return quvsdk::CJsonParse::GetJSONItemValue(cJSON_GetObjectItemCaseSensitive(entry, key), true);
}
int Signed(const cJSON* entry, const char* key) { return static_cast<int>(quvsdk::StringToLong(Value(entry, key))); }

template <typename Record>
void FillCommon(const cJSON* entry, Record* r) {
  r->channelId = static_cast<unsigned int>(quvsdk::StringToULong(Value(entry, "channelId")));
  quvsdk::CopyStringToBuffer(r->codecName, Value(entry, "codecName").substr(0, sizeof r->codecName - 1).c_str(),
                             sizeof r->codecName);
  r->transmitBitrate = Signed(entry, "transmitBitrate");
  r->width = Signed(entry, "width");
  r->height = Signed(entry, "height");
  r->frameRate = Signed(entry, "frameRate");
}

// Rebuilds `records` from the array when it has entries; writes the count
// when the array is there at all.
template <typename Record, typename Fill>
void ReadArray(const cJSON* root, const char* key, int* count, std::vector<Record>* records, Fill fill) {
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, key);
  if (!cJSON_IsArray(array)) return;
  const int size = cJSON_GetArraySize(array);
  if (count != nullptr) *count = size;
  if (size <= 0) return;
  std::vector<Record> fresh(static_cast<size_t>(size), Record{});
  for (int i = 0; i < size; ++i) {
    const cJSON* entry = cJSON_GetArrayItem(array, i);
    if (cJSON_IsObject(entry)) fill(entry, &fresh[static_cast<size_t>(i)]);
  }
  records->swap(fresh);
}

}  // namespace

QUVSDK_API int GetStatsReports(int* senderCount, _QuvVideoSenderStatistics** senders, int* receiverCount,
                               _QuvVideoReceiverStatistics** receivers) {
  const char* report = nullptr;
  const int ret = getStatsReports(&report);
  if (report == nullptr || report[0] == '\0') return -1;
  cJSON* root = cJSON_Parse(report);
  if (root == nullptr) return -1;
  ReadArray(root, "VideoSenderStatistics", senderCount, &g_senders,
            [](const cJSON* entry, _QuvVideoSenderStatistics* r) {
              FillCommon(entry, r);
              r->lossPercent = Signed(entry, "lossPercent");
              r->rttMs = Signed(entry, "rttMs");
            });
  ReadArray(root, "VideoReceiverStatistics", receiverCount, &g_receivers,
            [](const cJSON* entry, _QuvVideoReceiverStatistics* r) { FillCommon(entry, r); });
  cJSON_Delete(root);
  if (senders != nullptr) *senders = g_senders.empty() ? nullptr : g_senders.data();
  if (receivers != nullptr) *receivers = g_receivers.empty() ? nullptr : g_receivers.data();
  QUVSDK_LOG("      %s, p:%s", __FUNCTION__, report);
  return ret;
}

QUVSDK_API int GetNetworkStatistic(const char* callId, long long* duration, long long* sendTotalWifi,
                                   long long* recvTotalWifi) {
  if (callId == nullptr || callId[0] == '\0' || duration == nullptr || sendTotalWifi == nullptr ||
      recvTotalWifi == nullptr) {
    return -1;
  }
  int64_t mobileSent = 0;
  int64_t mobileReceived = 0;
  int64_t elapsed = *duration;
  int64_t sent = *sendTotalWifi;
  int64_t received = *recvTotalWifi;
  const int ret = getNetworkStatistic(callId, &elapsed, &mobileSent, &mobileReceived, &sent, &received);
  *duration = elapsed;
  *sendTotalWifi = sent;
  *recvTotalWifi = received;
  return ret;
}

QUVSDK_API int StartAnalysisNetwork(const char* appId, const char* token, const char* userName, long long value,
                                    QuvNetworkTestResult result) {
  return startAnalysisNetwork(appId, token, userName, static_cast<double>(value), result);
}
