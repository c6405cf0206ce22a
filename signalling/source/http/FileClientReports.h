// The file-server client's reports into the service core's callback table.
// Each does nothing when the client has no core or the slot is empty.
#pragma once

#include <cstdint>

#include "http/FileClient.h"

namespace vantor {

struct DownloadFileRecord;

// Slots of the callback table that the file-server client calls.
enum FileClientSlot {
  kSlotDeviceDetail = 14,
  kSlotUploadFile = 73,
  kSlotUploadLogFile = 74,
  kSlotDownloadFile = 75,
  kSlotDownloadConfigFile = 76,
  kSlotRateProgress = 77,
  kSlotNetworkStat = 81,
  kSlotErrorDescribe = 82,
  kSlotUploadVtm = 83,
  kSlotRestCommon = 84,
};

// The record's `offsetJson` and `statusMsg` reach the application.
void ReportUploadFile(const TFILEClient& client, uint32_t id, int reason, uint64_t offset,
                      const MediaThreadInfo* record, const char* file_url);
void ReportUploadLogFile(const TFILEClient& client, uint32_t id, int reason);
void ReportDownloadFile(const TFILEClient& client, uint32_t id, int reason, uint64_t offset,
                        const DownloadFileRecord* record);
// `record` is the service core's server-file record (version, URL, the
// reconnect flag), valid during the call.
void ReportDownloadConfigFile(const TFILEClient& client, uint32_t id, int reason, uint64_t offset,
                              const void* record);
void ReportProgress(const TFILEClient& client, uint32_t id, uint64_t done, uint64_t total);
void ReportDeviceDetail(const TFILEClient& client, uint32_t id, int reason);
void ReportErrorDescribe(const TFILEClient& client, uint32_t id, int reason, int code, const char* describe);
void ReportUploadVtm(const TFILEClient& client, uint32_t id, int reason, const MediaThreadInfo* record,
                     const char* download_url);
void ReportRestCommon(const TFILEClient& client, uint32_t id, int reason, const MediaThreadInfo* record,
                      const char* body);
void ReportNetworkStat(const TFILEClient& client, uint32_t id, int reason, float loss, int average, int minimum,
                       int maximum, const NetCheckInfo* record);

}  // namespace vantor
