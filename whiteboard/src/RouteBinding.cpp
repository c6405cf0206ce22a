#include "RouteBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "ServiceManage.h"
#include "utility/PrintLog.h"

std::atomic<tavla::RouteModuleMessageExFn> pFnRouteModuleMessage{nullptr};
std::atomic<tavla::RegisterRouteMessageModuleFn> pFnRegisterRouteMessageModule{nullptr};
std::atomic<uint8_t> g_bRouteMessage{0};

using tavla::kLogDebug;

namespace {

std::atomic<const char*> g_libraryName{tavla::kSignallingLibrary};
std::atomic<tavla::RouteModuleMessageExFn> g_testSend{nullptr};
std::atomic<tavla::RegisterRouteMessageModuleFn> g_testRegister{nullptr};

}  // namespace

void tavla::SetSignallingLibraryForTesting(const char* name) {
  g_libraryName = name != nullptr ? name : kSignallingLibrary;
}

void tavla::SetRouteFunctionsForTesting(RouteModuleMessageExFn send, RegisterRouteMessageModuleFn reg) {
  g_testSend = send;
  g_testRegister = reg;
}

void LoadRouteMessageFun() {
  TAVLA_LOG(kLogDebug, "LoadRouteMessageFun()");
  g_bRouteMessage = 1;
  char cwd[261] = {0};
  if (getcwd(cwd, sizeof cwd - 1) == nullptr) cwd[0] = '\0';
  TAVLA_LOG(kLogDebug, "CurrentDirectory=%s", cwd);

  tavla::RouteModuleMessageExFn send = g_testSend.load();
  tavla::RegisterRouteMessageModuleFn reg = g_testRegister.load();
  if (send == nullptr || reg == nullptr) {
    // In the kit's process the signalling SDK is loaded already and this
    // yields that copy. The handle is never closed.
    void* library = dlopen(g_libraryName.load(), RTLD_NOW);
    TAVLA_LOG(kLogDebug, "LoadLibary, ret=%d", library != nullptr ? 0 : errno);
    if (library == nullptr) {
      TAVLA_LOG(kLogDebug, "Not Found Quvsdk.dll, Not Route Message");
      g_bRouteMessage = 0;
      return;
    }
    TAVLA_LOG(kLogDebug, "Found Quvsdk.dll");
    send = reinterpret_cast<tavla::RouteModuleMessageExFn>(dlsym(library, "RouteModuleMessageEx"));
    reg = reinterpret_cast<tavla::RegisterRouteMessageModuleFn>(dlsym(library, "RegisterRouteMessageModule"));
  }
  if (send == nullptr || reg == nullptr) {
    TAVLA_LOG(kLogDebug, "Get Quvsdk.dll Function Failed, Not Route Message");
    g_bRouteMessage = 0;
    return;
  }
  pFnRouteModuleMessage = send;
  pFnRegisterRouteMessageModule = reg;

  static const struct {
    int module;
    vantor::RouteMessageHandler callback;
  } kModules[] = {
      {tavla::kRouteWhiteBoardResp, &tavla::ServiceManage::sOnRouteMessageCallBack},
      {tavla::kRouteWhiteBoardNotify, &tavla::ServiceManage::sOnRouteMessageCallBack},
      {tavla::kRouteH5WhiteBoardResp, &tavla::ServiceManage::sOnH5RouteMessageCallBack},
      {tavla::kRouteH5WhiteBoardNotify, &tavla::ServiceManage::sOnH5RouteMessageCallBack},
      {tavla::kRouteH5CourseWareResp, &tavla::ServiceManage::sOnH5RouteMessageCallBack},
      {tavla::kRouteH5CourseWareNotify, &tavla::ServiceManage::sOnH5RouteMessageCallBack},
  };
  // A whiteboard module that cannot be registered would leave requests sent
  // through the signalling SDK without answers: use the own transport then.
  bool whiteboardHeld = true;
  for (const auto& entry : kModules) {
    const int ret = reg(entry.module, entry.callback);
    if (ret != 0) {
      TAVLA_LOG(tavla::kLogWarn, "RegisterRouteMessageModule(%d) failed, ret=%d", entry.module, ret);
      if (entry.module == tavla::kRouteWhiteBoardResp || entry.module == tavla::kRouteWhiteBoardNotify)
        whiteboardHeld = false;
    }
  }
  if (!whiteboardHeld) {
    TAVLA_LOG(kLogDebug, "Register Route Module Failed, Not Route Message");
    g_bRouteMessage = 0;
    return;
  }
  g_bRouteMessage = 1;
  TAVLA_LOG(kLogDebug, "Get Quvsdk.dll Function Success, Route Message");
}

void UnLoadRouteMessageFunc() {
  TAVLA_LOG(kLogDebug, "UnLoadRouteMessageFunc()");
  g_bRouteMessage = 0;
}
