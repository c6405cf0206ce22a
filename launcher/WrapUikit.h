#pragma once
// The headless launcher's side of the UI kit: turns pipe messages into the
// kit's entry calls and the kit's callbacks into pipe replies. One
// process-wide instance; creating it makes it the pipe channel's listener.

#include <memory>
#include <string>

#include "IpcListener.h"

class WrapUikit : public IpcListener {
 public:
  static WrapUikit& GetInstance();

  // Serves the named pipe; false when the pipe server could not start.
  bool StartIpc(const std::string& name);
  // Stops the pipe thread and waits for it.
  void StopIpc();

  void Notify(std::int32_t value) override;
  void Initialize(const qor_config& config) override;
  int EnterClassRoom(const _qor_authinfo* auth) override;
  int EnterClassRoomEx(const char* json) override;
  void LeaveClassRoom() override;
  // Registers the callback table with the kit, creating it on first use.
  void SetUikitCallback();

  virtual ~WrapUikit();

 private:
  WrapUikit();

  // The kit copies the table, but it stays alive with the wrapper all the same.
  std::unique_ptr<qor_callbacks> callbacks_;
};
