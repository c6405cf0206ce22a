#include "RouteBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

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

// Registrations stay in the signalling SDK's core for its life, so a module
// this process registered there before is still ours when a later whiteboard
// life is refused it as taken (-1), as long as that core lives. A core that
// accepts any module held before is a new one (it never forgets one): what
// the old one held is forgotten then, as when no core answers (171003).
// One bit per module id, for the registration function that took them.
constexpr int kRouteTaken = -1;
constexpr int kRouteNoCore = 171003;
std::mutex g_heldLock;
uint64_t g_heldModules = 0;                              // under g_heldLock
tavla::RegisterRouteMessageModuleFn g_heldBy = nullptr;  // under g_heldLock

struct Registration {
  int module;
  int ret;
};

// Which of the registrations leave the module with this library; the held
// set becomes what the current core holds for it.
template <size_t N>
void SettleHeld(tavla::RegisterRouteMessageModuleFn reg, const Registration (&done)[N], bool (&held)[N]) {
  std::lock_guard<std::mutex> guard(g_heldLock);
  bool newCore = g_heldBy != reg;
  for (const Registration& r : done) {
    const uint64_t bit = uint64_t{1} << r.module;
    if (r.ret == kRouteNoCore || (r.ret == 0 && (g_heldModules & bit) != 0)) newCore = true;
  }
  if (newCore) g_heldModules = 0;
  g_heldBy = reg;
  uint64_t now = 0;
  for (size_t i = 0; i < N; ++i) {
    const uint64_t bit = uint64_t{1} << done[i].module;
    held[i] = done[i].ret == 0 || (done[i].ret == kRouteTaken && (g_heldModules & bit) != 0);
    if (held[i]) now |= bit;
  }
  g_heldModules = now;
}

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
  constexpr size_t kCount = sizeof kModules / sizeof kModules[0];
  Registration done[kCount];
  for (size_t i = 0; i < kCount; ++i) done[i] = {kModules[i].module, reg(kModules[i].module, kModules[i].callback)};
  bool held[kCount];
  SettleHeld(reg, done, held);
  // A whiteboard module that cannot be registered would leave requests sent
  // through the signalling SDK without answers: use the own transport then.
  bool whiteboardHeld = true;
  for (size_t i = 0; i < kCount; ++i) {
    if (held[i]) continue;
    TAVLA_LOG(tavla::kLogWarn, "RegisterRouteMessageModule(%d) failed, ret=%d", done[i].module, done[i].ret);
    if (done[i].module == tavla::kRouteWhiteBoardResp || done[i].module == tavla::kRouteWhiteBoardNotify) {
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
