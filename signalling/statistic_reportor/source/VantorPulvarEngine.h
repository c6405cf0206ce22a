#pragma once
// The SDK's statistics reporter, exported for the UI kit. Collectors describe
// the machine and the media libraries and sample media statistics; their
// payloads are queued by type and uploaded in batches over the signalling
// connection.

#include <cstdint>

namespace vantor_pulvar_reportor {

class Collector;

class __attribute__((visibility("default"))) VantorPulvarEngine {
 public:
  // The process's engine, made on the first call (thread-safe); never null.
  static VantorPulvarEngine* GetInstance();

  virtual int Start() = 0;  // 0, or -1 when already started
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  // Items queued afterwards carry these; set them before Start.
  virtual void SetRole(int32_t role) = 0;
  virtual void SetContext1(const char* text) = 0;
  virtual void SetContext2(const char* text) = 0;
  virtual void SetContext3(const char* text) = 0;
  virtual void SetContext4(const char* text) = 0;
  virtual void SetContext5(const char* text) = 0;
  // Outside collectors take the payload types 0..31 only; they run once per
  // collection interval while started. The caller keeps ownership.
  virtual int AddCollector(Collector* collector) = 0;
  virtual int RemoveCollector(Collector* collector) = 0;
  virtual void SetReportInterval(int32_t milliseconds) = 0;  // clamped to 100..20000
  virtual int32_t GetCollectInterval() = 0;
  // Queues a copy of `length` (> 1) bytes even while stopped.
  virtual void ReportData(const char* data, int32_t length, int32_t type) = 0;

 protected:
  VantorPulvarEngine() = default;
  ~VantorPulvarEngine() = default;
};

}  // namespace vantor_pulvar_reportor
