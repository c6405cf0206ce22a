#pragma once
// Machine facts and device-change notices of this process.
//
// One instance per process (GetInstance); it listens to the audio endpoints
// from construction to destruction and resolves the camera notices that the
// root window passes to JudgeDevice. Registered callbacks are called on the
// thread that produced the notice, under the instance's lock: they must not
// register or unregister callbacks themselves. The device id handed to a
// callback lives only for the call.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <log4cplus/logger.h>

#include "win32/coreaudio.h"
#include "win32/setupapi.h"

namespace client {

// Thresholds of the machine check.
inline constexpr int kStudentMinCpuMhz = 1500;
inline constexpr int kTeacherMinCpuMhz = 1000;
inline constexpr int kAnyRoleMinCpuMhz = 500;
inline constexpr float kMinFreeMemoryGiB = 2.0f;
inline constexpr float kMinFreeDiskGiB = 2.0f;
inline constexpr float kMinHardSpaceGiB = 0.5f;
// How long the time-stamp counter is watched to estimate the clock.
inline constexpr int kCpuClockSampleMs = 50;

// Device types and states of a device-change notice.
inline constexpr int kDeviceTypeCamera = 1;
inline constexpr int kDeviceTypeMicrophone = 2;
inline constexpr int kDeviceTypeAudioOther = 3;
// Capture endpoints' ids begin with this.
inline constexpr char kCaptureEndpointPrefix[] = "{0.0.1.00000000}";

// What the machine check measures; sizes in GiB.
struct MachineFacts {
  std::string cpu_vendor;
  std::string cpu_brand;
  int cpu_mhz = 0;
  float memory_total = 0;
  float memory_free = 0;
  float disk_total = 0;
  float disk_free = 0;
};

// Whole GiB plus the whole MiB of the rest as a fraction (6 GiB + 512 MiB
// gives 6.5; 1023 bytes over 3 GiB give 3.0).
float MemoryGiB(std::uint64_t bytes);
// Bytes divided by 1024 three times in double precision.
float DiskGiB(std::uint64_t bytes);
// MHz from two readings of the counter's low 32 bits taken sample_ms apart.
int CpuMhzFromTicks(std::uint32_t before, std::uint32_t after, int sample_ms = kCpuClockSampleMs);
// Measures this machine; the disk is the file system holding disk_path.
MachineFacts MeasureMachine(const std::string& disk_path);
// "PRETTY_NAME" of an os-release file, "Unknown System" without one, and
// the word size of the system.
std::string OsNameFrom(const std::string& os_release_path);
// "%02X:%02X:%02X:%02X:%02X:%02X".
std::string FormatMac(const unsigned char* address);

// A network adapter as the MAC lookup sees it.
struct NetAdapter {
  std::string name;
  bool ethernet = false;  // wired Ethernet: not wireless, loopback or another kind
  std::vector<unsigned char> address;
};
// This machine's adapters in the system's order.
std::vector<NetAdapter> ListAdapters();
// The address of the first Ethernet adapter with a 6-byte address; "" when
// there is none.
std::string MacOf(const std::vector<NetAdapter>& adapters);

// Where the processor, adapter and address texts come from; an empty
// member reads the machine.
struct SystemSources {
  std::function<std::string()> cpu_brand;
  std::function<std::vector<NetAdapter>()> adapters;
  // The first IPv4 address the host name resolves to; false when the
  // lookup fails.
  std::function<bool(std::string& address)> host_address;
};

class HardDeviceInfo : public IMMNotificationClient {
 public:
  using DeviceChangedCallBack = void (*)(const wchar_t* deviceId, int state, int deviceType);
  using MachineProbe = std::function<MachineFacts()>;

  static HardDeviceInfo* GetInstance();

  // An instance of its own (tests); it listens to the endpoints as well.
  HardDeviceInfo();
  virtual ~HardDeviceInfo();
  HardDeviceInfo(const HardDeviceInfo&) = delete;
  HardDeviceInfo& operator=(const HardDeviceInfo&) = delete;

  // A pointer is held once; null is ignored.
  void RegisterMediaDeviceChangedCallBack(DeviceChangedCallBack callback);
  void UnRegisterMediaDeviceChangedCallBack(DeviceChangedCallBack callback);

  // 1 pass, 0 fail; roles 1 student, 2 teacher, others by the common floor.
  int GetOSCheckStatus(int role);
  // 1 when the disk of the data folder has 0.5 GiB free.
  int CheckHardSpace();
  // Camera arrival or removal (WM_DEVICECHANGE's two parameters): 1 for an
  // event of another kind or a repeated notice, else 0. The last notice
  // told is the process's, whichever instance told it.
  int JudgeDevice(unsigned int event, long notice);
  // Tests: no notice told yet.
  static void ForgetLastCameraNoticeForTesting();

  // Each queries the system again, refreshes its member and returns a copy
  // of it: pages, the SDK and crash reports ask from their own threads.
  std::string GetOS();
  std::string GetCPU();
  std::string GetMAC();
  std::string GetIP();

  // When set, endpoint state changes are logged and dropped.
  void SetSuspended(bool suspended) { m_suspended = suspended; }
  // Replaces the measurements of the machine check (tests); null restores
  // the real ones.
  void SetMachineProbe(MachineProbe probe);
  // Replaces the sources of GetCPU, GetMAC and GetIP (tests).
  void SetSystemSources(SystemSources sources);
  // The check on given measurements, with its logs.
  int EvaluateOSCheck(int role, const MachineFacts& facts);

  // IUnknown
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  unsigned long AddRef() override;
  unsigned long Release() override;
  // IMMNotificationClient
  HRESULT OnDeviceStateChanged(const wchar_t* device_id, DWORD new_state) override;
  HRESULT OnDeviceAdded(const wchar_t* device_id) override;
  HRESULT OnDeviceRemoved(const wchar_t* device_id) override;
  HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t* device_id) override;
  HRESULT OnPropertyValueChanged(const wchar_t* device_id, const PROPERTYKEY key) override;

 private:
  void NotifyCallbacks(const wchar_t* device_id, int state, int device_type);
  MachineFacts Measure();
  SystemSources Sources();

  std::string m_ip;
  std::string m_mac;
  std::string m_os;
  std::string m_cpu;
  std::atomic<unsigned long> m_references{1};
  IMMDeviceEnumerator* m_enumerator = nullptr;
  std::mutex m_lock;  // callbacks, probe and sources
  std::mutex m_text_lock;  // m_ip, m_mac, m_os and m_cpu
  std::set<DeviceChangedCallBack> m_callbacks;
  std::atomic<bool> m_suspended{false};
  MachineProbe m_probe;
  SystemSources m_sources;
  log4cplus::Logger m_logger;
};

// Resolves a device-interface notice: name (the notice's interface name,
// ASCII lower-cased) and state (1 arrival, 0 removal) when it is a camera;
// both unchanged otherwise. Returns 1 when resolved.
int UpdateDevice(const DEV_BROADCAST_DEVICEINTERFACE_W* notice, unsigned int event, std::wstring& name, int* state);
// Finds the device whose instance id is the path up to its first "\{"; 1
// when found, with data describing it.
int FindDevice(HDEVINFO& set, std::string& path, SP_DEVINFO_DATA& data);

}  // namespace client
