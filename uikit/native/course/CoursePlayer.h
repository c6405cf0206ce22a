#pragma once
// "coursePlayerManager" of the page's course object: the class owner's
// remote control of the course shown in class. Every call hands its
// arguments to the course manager on the renderer thread; for anyone but
// the class owner every call is accepted and ignored.

#include <cstdint>

#include "cef/shared/renderer/v8_script_objects.h"

namespace client {

class CoursePlayer : public V8ScriptObject {
 public:
  static V8ObjectSet& Registry();
  CoursePlayer(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id);
  ~CoursePlayer() override;

  // Page turns are accepted at most once per 300 ms across the process.
  static constexpr std::int64_t kPageTurnMs = 300;
  // The monotonic millisecond clock of the page-turn throttle; null
  // restores the process clock.
  using Clock = std::int64_t (*)();
  static void SetClockForTesting(Clock clock);
  // Forgets the last accepted page turn (tests).
  static void ResetPageTurnForTesting();

 protected:
  bool RefusesCall(const std::string& method) override;
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;

 private:
  std::int64_t context_id_kept_;
};

}  // namespace client
