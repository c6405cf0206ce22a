#pragma once
// The statistics reporter engine of the SDK, exported for the UI kit.
//
// Least form: the engine keeps its started flag, role, context texts,
// intervals and statistics collectors, but has no controllers or threads
// yet, so nothing is collected or uploaded. Each operation is written to
// the telemetry library's sink (pulvarsdk::SinkPath) so that callers can be
// checked.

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
  // Stored for the header of every report packed afterwards.
  virtual void SetRole(int32_t role) = 0;
  virtual void SetContext1(const char* text) = 0;
  virtual void SetContext2(const char* text) = 0;
  virtual void SetContext3(const char* text) = 0;
  virtual void SetContext4(const char* text) = 0;
  virtual void SetContext5(const char* text) = 0;
  virtual int AddCollector(Collector* collector) = 0;
  virtual int RemoveCollector(Collector* collector) = 0;
  virtual void SetReportInterval(int32_t milliseconds) = 0;
  virtual int32_t GetCollectInterval() = 0;
  virtual void ReportData(const char* data, int32_t length, int32_t type) = 0;

 protected:
  VantorPulvarEngine() = default;
  ~VantorPulvarEngine() = default;
};

}  // namespace vantor_pulvar_reportor
