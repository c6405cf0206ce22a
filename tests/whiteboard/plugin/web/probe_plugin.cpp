// A plug-in for the page tests that tells the page what its instance is
// told: "focus 1" or "focus 0" for each focus change, "view W H S" for each
// view (logical size and device scale).
#include <string>

#include "ppapi/cpp.h"

namespace {

class ProbeInstance : public pp::Instance {
 public:
  explicit ProbeInstance(PP_Instance instance) : pp::Instance(instance) {}
  void DidChangeView(const pp::View& view) override {
    PostMessage(pp::Var("view " + std::to_string(view.GetRect().width()) + " " +
                        std::to_string(view.GetRect().height()) + " " + std::to_string(view.GetDeviceScale())));
  }
  void DidChangeFocus(bool has_focus) override { PostMessage(pp::Var(has_focus ? "focus 1" : "focus 0")); }
};

class ProbeModule : public pp::Module {
 public:
  pp::Instance* CreateInstance(PP_Instance instance) override { return new ProbeInstance(instance); }
};

}  // namespace

namespace pp {
Module* CreateModule() { return new ProbeModule; }
}  // namespace pp
