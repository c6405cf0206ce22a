#pragma once
// The media object's "hardCheck": the device-check page's machine facts,
// its verdict for a class role and the store in which one page leaves the
// outcome of its check for another page of the process. While any of
// these objects lives, audio device changes reach the pages as
// "onMediaDeviceChangedNtf" (an object stops counting when its page
// context is released, or at the latest when it is destroyed). Every call
// blocks the renderer thread until its answer is ready.

#include <cstdint>
#include <string>

#include "cef/shared/renderer/v8_script_objects.h"

namespace client {

class HardCheckMgr : public V8ScriptObject {
 public:
  static V8ObjectSet& Registry();
  explicit HardCheckMgr(std::int64_t context_id);
  ~HardCheckMgr() override;

  // The stored outcome in jsoncpp's styled form.
  static std::string ResultText();

 protected:
  void OnForgetContext() override;
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;

 private:
  // Leaves the count of living objects once.
  void Leave();
  bool counted_ = true;
};

}  // namespace client
