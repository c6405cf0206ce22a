#include "http/FileClientReports.h"

#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

template <typename Fn, typename... Args>
void Report(const TFILEClient& client, int slot, Args... args) {
  client.WithCore([&](ServiceCore* core) {
    if (auto fn = CoreSlotAs<Fn>(core->slot(slot))) fn(core, args...);
  });
}

}  // namespace

void ReportUploadFile(const TFILEClient& client, uint32_t id, int reason, uint64_t offset,
                      const MediaThreadInfo* record, const char* file_url) {
  Report<void (*)(ServiceCore*, uint32_t, int, uint64_t, const void*, const char*)>(
      client, kSlotUploadFile, id, reason, offset, static_cast<const void*>(record), file_url);
}

void ReportUploadLogFile(const TFILEClient& client, uint32_t id, int reason) {
  Report<void (*)(ServiceCore*, uint32_t, int)>(client, kSlotUploadLogFile, id, reason);
}

void ReportDownloadFile(const TFILEClient& client, uint32_t id, int reason, uint64_t offset,
                        const DownloadFileRecord* record) {
  Report<void (*)(ServiceCore*, uint32_t, int, uint64_t, const DownloadFileRecord*)>(client, kSlotDownloadFile, id,
                                                                                      reason, offset, record);
}

void ReportDownloadConfigFile(const TFILEClient& client, uint32_t id, int reason, uint64_t offset,
                              const void* record) {
  Report<void (*)(ServiceCore*, uint32_t, int, uint64_t, const void*)>(client, kSlotDownloadConfigFile, id, reason,
                                                                      offset, record);
}

void ReportProgress(const TFILEClient& client, uint32_t id, uint64_t done, uint64_t total) {
  Report<void (*)(ServiceCore*, uint32_t, uint64_t, uint64_t)>(client, kSlotRateProgress, id, done, total);
}

void ReportDeviceDetail(const TFILEClient& client, uint32_t id, int reason) {
  Report<void (*)(ServiceCore*, uint32_t, int)>(client, kSlotDeviceDetail, id, reason);
}

void ReportErrorDescribe(const TFILEClient& client, uint32_t id, int reason, int code, const char* describe) {
  Report<void (*)(ServiceCore*, uint32_t, int, int, const char*)>(client, kSlotErrorDescribe, id, reason, code,
                                                                   describe);
}

void ReportUploadVtm(const TFILEClient& client, uint32_t id, int reason, const MediaThreadInfo* record,
                     const char* download_url) {
  Report<void (*)(ServiceCore*, uint32_t, int, const void*, const char*)>(
      client, kSlotUploadVtm, id, reason, static_cast<const void*>(record), download_url);
}

void ReportRestCommon(const TFILEClient& client, uint32_t id, int reason, const MediaThreadInfo* record,
                      const char* body) {
  // The landed trampoline takes the record as bytes.
  Report<void (*)(ServiceCore*, uint32_t, int, uint64_t, const char*, const char*)>(
      client, kSlotRestCommon, id, reason, uint64_t{0}, reinterpret_cast<const char*>(record), body);
}

void ReportNetworkStat(const TFILEClient& client, uint32_t id, int reason, float loss, int average, int minimum,
                       int maximum, const NetCheckInfo* record) {
  Report<void (*)(ServiceCore*, uint32_t, int, float, int, int, int, const void*)>(
      client, kSlotNetworkStat, id, reason, loss, average, minimum, maximum, static_cast<const void*>(record));
}

}  // namespace vantor
