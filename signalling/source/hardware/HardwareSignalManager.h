// The process-wide link to the hardware box. The service core only makes
// sure it is gone when the core is destroyed; the link itself arrives with
// the hardware-box subsystem.
#pragma once

namespace vantor {

class HardwareSignalManager {
 public:
  // Creates the instance on the first call.
  static HardwareSignalManager* GetInstance();
  // Deletes the instance when one exists; does nothing otherwise.
  static void DestroyInstance();
  static bool HasInstance();

 private:
  HardwareSignalManager() = default;
};

}  // namespace vantor
