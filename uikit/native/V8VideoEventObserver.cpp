/*
 * Turns video events into process messages and hands them to the media modules on the renderer
 * thread. Each event builds a new message with its name and one argument in slot 0, then Broadcast
 * posts a task that does the delivery, so the calling thread returns without running page
 * handlers. One observer is kept for the process, created on demand under a lock.
 */
#include "native/V8VideoEventObserver.h"

#include <climits>
#include <mutex>
#include <string>

#include "cef/cef_process_message.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/v8_script_objects.h"

namespace client {
namespace {

std::mutex& InstanceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Guarded by InstanceLock. The heap-held pointer is not deleted here, so its reference keeps the
// observer alive until the process ends.
std::shared_ptr<V8VideoEventObserver>* g_instance = nullptr;

// Posted even on the renderer thread: a caller may hold a lock (the frame
// sink's) that the page's handler would take again.
void Broadcast(CefRefPtr<CefProcessMessage> message) {
  // The lambda holds its own reference to the message, which keeps it alive until the task has
  // run.
  CefPostTask(TID_RENDERER, qor::cef::MakeTask([message] { V8MediaSDK::NotifyAll(message); }));
}

}  // namespace

std::shared_ptr<V8VideoEventObserver> V8VideoEventObserver::Instance() {
  std::lock_guard<std::mutex> guard(InstanceLock());
  return g_instance ? *g_instance : nullptr;
}

std::shared_ptr<V8VideoEventObserver> V8VideoEventObserver::CreateInstance() {
  std::lock_guard<std::mutex> guard(InstanceLock());
  if (!g_instance) g_instance = new std::shared_ptr<V8VideoEventObserver>(std::make_shared<V8VideoEventObserver>());
  return *g_instance;
}

void V8VideoEventObserver::onNetworkQuality(int quality) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onNetworkQualityNtf");
  message->GetArgumentList()->SetInt(0, quality);
  Broadcast(message);
}

void V8VideoEventObserver::onUserResolution(unsigned int uid) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onUserResolution");
  // List integers are signed 32-bit: as an int, uid 3000000000 would arrive as -1294967296, so ids
  // above INT_MAX travel as doubles, which hold each 32-bit value exactly.
  if (uid <= static_cast<unsigned int>(INT_MAX)) {
    message->GetArgumentList()->SetInt(0, static_cast<int>(uid));
  } else {
    message->GetArgumentList()->SetDouble(0, static_cast<double>(uid));
  }
  Broadcast(message);
}

void onTestNetworkCb(const char* json) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onTestNetworkStateRsp");
  message->GetArgumentList()->SetString(0, json ? json : "");
  Broadcast(message);
}

}  // namespace client
