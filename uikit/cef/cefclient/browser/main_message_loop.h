#pragma once
// The browser process's main message loop, run on the kit's browser thread
// (the framework's UI thread). One per process at a time.

#include <functional>

namespace client {

class MainMessageLoop {
 public:
  // The live loop, or null.
  static MainMessageLoop* Get();

  virtual ~MainMessageLoop();
  virtual int Run() = 0;
  virtual void Quit() = 0;
  // False when the loop no longer takes tasks.
  virtual bool PostClosure(std::function<void()> closure) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;

 protected:
  MainMessageLoop();
};

// Runs the framework's own message loop.
class MainMessageLoopStd : public MainMessageLoop {
 public:
  int Run() override;
  void Quit() override;
  bool PostClosure(std::function<void()> closure) override;
  bool RunsTasksOnCurrentThread() const override;
};

}  // namespace client
