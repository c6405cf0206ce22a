/*
 * Starts a std::thread and turns a failed start into a null result instead of an exception.
 */
#include "utility/KubThread.h"

#include <system_error>

#include "utility/PrintLog.h"

std::unique_ptr<std::thread> CreateKubThread(void* argument, KubThreadProc procedure, int priority,
                                             const char* name) {
  TAVLA_LOG(tavla::kLogDebug, "CreateKubThread(%s)\n", name != nullptr ? name : "");
  if (procedure == nullptr) {
    TAVLA_LOG(tavla::kLogError, "CreateKubThread,_beginthreadex,NULL,ERR\n");
    return nullptr;
  }
  try {
    // Only the pointer is captured, so what it points to must outlive the thread's use of it. The
    // procedure's return value is dropped.
    auto thread = std::make_unique<std::thread>([argument, procedure] { procedure(argument); });
    TAVLA_LOG(tavla::kLogTrace, "CreateKubThread priority=%d not applied\n", priority);
    return thread;
  } catch (const std::system_error&) {
    TAVLA_LOG(tavla::kLogError, "CreateKubThread,_beginthreadex,NULL,ERR\n");
    return nullptr;
  }
}
