// The canvas tests' part of the renderer module: a "qorcanvas" object in
// every script context of WebKit's web processes.
//
//   qorcanvas.show()           the canvas bridge draws into this context's
//                              "lessonContent"
//   qorcanvas.course(id, type) the page now shows that course
//   qorcanvas.frame(course, w, h, left, leftAlpha, right, rightAlpha)
//                              a producer's frame of that course from a
//                              thread of its own: colours 0xRRGGBB, the left
//                              half one, the right half the other
//   qorcanvas.outstanding()    the page's blocks not yet let go

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "hook_object.h"
#include "native/course/CanversBridge.h"

namespace {

using client::ClientAppRenderer;

class CanvasHooks : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    auto number = [&](size_t i) { return i < args.size() ? args[i]->GetIntValue() : 0; };
    if (name == "show") {
      client::SetCanversInfo("lessonContent", ClientAppRenderer::FindInstanceId(CefV8Context::GetCurrentContext()));
    } else if (name == "course") {
      client::SetCanversCourse(static_cast<uint64_t>(number(0)), number(1));
    } else if (name == "frame") {
      const int w = number(1), h = number(2);
      std::vector<uint8_t> pixels;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool left = x < w / 2;
          const auto rgb = static_cast<uint32_t>(number(left ? 3 : 5));
          pixels.insert(pixels.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                       static_cast<uint8_t>(rgb), static_cast<uint8_t>(number(left ? 4 : 6))});
        }
      }
      const int64_t course = number(0);
      std::thread([&] { client::OnUpdateCanvers(course, w, h, pixels.data(), false); }).join();
    } else if (name == "outstanding") {
      retval = CefV8Value::CreateInt(static_cast<int>(client::ArrayBufferReleaseCallback::Outstanding()));
    }
    return true;
  }
  IMPLEMENT_REFCOUNTING(CanvasHooks);
};

class CanvasHooksDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    qortest::BindHooks(context, "qorcanvas", new CanvasHooks, {"show", "course", "frame", "outstanding"});
  }
};

}  // namespace

namespace qortest {

void AddCanvasHooks(ClientAppRenderer* app) {
  static CanvasHooksDelegate hooks(app->delegates());  // lives as long as the web process
}

}  // namespace qortest
