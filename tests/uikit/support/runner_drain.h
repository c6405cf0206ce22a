#pragma once
// Runs the renderer tasks on this thread and waits for the kit's worker,
// until neither has work left: what the worker does reaches the page
// through the renderer queue and the other way round.

#include <future>

#include "cef/cef_renderer.h"
#include "native/script/QorV8TaskRunner.h"

namespace qortest {

// Returns once every mode-1 closure posted before has run.
inline void FlushWorker() {
  if (!QorV8TaskRunner::GetInstance()->IsRunning()) return;
  std::promise<void> done;
  auto ran = done.get_future();
  QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner, [&done] { done.set_value(); });
  ran.wait();
}

inline void DrainRendererAndWorker() {
  do {
    FlushWorker();
  } while (qor::cef::RunRendererTasks(0) > 0);
}

}  // namespace qortest
