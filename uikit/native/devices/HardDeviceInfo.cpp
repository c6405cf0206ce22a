#include "native/devices/HardDeviceInfo.h"

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <arpa/inet.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "KitFolders.h"
#include "native/pulvar/CPulvarMgr.h"
#include "util/WideText.h"

namespace client {
namespace {

constexpr char kLoggerName[] = "DeviceInfoUtil";
// Telemetry tag of a failed device enumerator or endpoint registration.
constexpr char kDeviceEventTag[] = "zud_device";
constexpr char kUnknownSystem[] = "Unknown System";
constexpr char kOsRelease[] = "/etc/os-release";
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kMiB = 1ull << 20;
// Camera classes by their descriptions.
constexpr char kImageDeviceClass[] = "图像设备";
constexpr char kCameraClass[] = "照相机";
// The notice's interface name starts with this device-path marker.
constexpr std::size_t kDevicePathPrefixLength = 4;

// The last camera notice of the process: repeats of it are dropped.
std::mutex g_last_camera_lock;
std::wstring g_last_camera_path;
int g_last_camera_state = -1;


std::string CpuVendor() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return std::string();
  char vendor[13] = {};
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  return vendor;
#else
  return std::string();
#endif
}

std::string CpuBrand() {
#if defined(__x86_64__) || defined(__i386__)
  char brand[49] = {};
  for (unsigned int i = 0; i < 3; ++i) {
    unsigned int regs[4] = {};
    if (!__get_cpuid(0x80000002 + i, &regs[0], &regs[1], &regs[2], &regs[3])) return std::string();
    std::memcpy(brand + 16 * i, regs, 16);
  }
  return brand;  // cut at the first zero byte
#else
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0 || line.rfind("Model", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return std::string();
#endif
}

int MeasureCpuMhz() {
#if defined(__x86_64__) || defined(__i386__)
  const auto before = static_cast<std::uint32_t>(__rdtsc());
  std::this_thread::sleep_for(std::chrono::milliseconds(kCpuClockSampleMs));
  const auto after = static_cast<std::uint32_t>(__rdtsc());
  return CpuMhzFromTicks(before, after);
#else
  return 0;
#endif
}

// Available memory as the system counts it for new work (page cache
// included), as the check expects of "free".
std::uint64_t AvailableMemoryBytes(const struct sysinfo& info) {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value * 1024;
  }
  return (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

bool IsWireless(const char* interface_name) {
  std::ifstream probe(std::string("/sys/class/net/") + interface_name + "/wireless");
  return probe.good();
}

bool LookUpHostAddress(std::string& address) {
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0) return false;
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  char text[INET_ADDRSTRLEN] = {};
  const auto* first = reinterpret_cast<const struct sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &first->sin_addr, text, sizeof(text)) != nullptr;
  freeaddrinfo(found);
  if (ok) address = text;
  return ok;
}

}  // namespace

float MemoryGiB(std::uint64_t bytes) {
  const std::uint64_t whole = bytes / kGiB;
  const std::uint64_t rest = bytes % kGiB;
  float value = static_cast<float>(whole);
  if (rest != 0) value += static_cast<float>(static_cast<double>(rest / kMiB) / 1024.0);
  return value;
}

float DiskGiB(std::uint64_t bytes) { return static_cast<float>(static_cast<double>(bytes) / 1024 / 1024 / 1024); }

int CpuMhzFromTicks(std::uint32_t before, std::uint32_t after, int sample_ms) {
  const auto ticks = static_cast<std::int32_t>(after - before);
  return ticks / (sample_ms * 1000);
}

MachineFacts MeasureMachine(const std::string& disk_path) {
  MachineFacts facts;
  facts.cpu_vendor = CpuVendor();
  facts.cpu_brand = CpuBrand();
  facts.cpu_mhz = MeasureCpuMhz();
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    facts.memory_total = MemoryGiB(static_cast<std::uint64_t>(info.totalram) * info.mem_unit);
    facts.memory_free = MemoryGiB(AvailableMemoryBytes(info));
  }
  struct statvfs disk {};
  if (statvfs(disk_path.c_str(), &disk) == 0) {
    facts.disk_total = DiskGiB(static_cast<std::uint64_t>(disk.f_blocks) * disk.f_frsize);
    facts.disk_free = DiskGiB(static_cast<std::uint64_t>(disk.f_bfree) * disk.f_frsize);
  }
  return facts;
}

std::string OsNameFrom(const std::string& os_release_path) {
  std::string name = kUnknownSystem;
  std::ifstream in(os_release_path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(std::strlen("PRETTY_NAME="));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) name = value;
    break;
  }
  struct utsname system {};
  const bool wide = uname(&system) == 0 && std::strstr(system.machine, "64") != nullptr;
  return name + (wide ? " (64 bit)" : " (32 bit)");
}

std::string FormatMac(const unsigned char* address) {
  char text[18];
  std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  return text;
}

std::vector<NetAdapter> ListAdapters() {
  std::vector<NetAdapter> adapters;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  for (struct ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
    NetAdapter adapter;
    adapter.name = it->ifa_name;
    adapter.ethernet = link->sll_hatype == ARPHRD_ETHER && !IsWireless(it->ifa_name);
    const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof(link->sll_addr));
    adapter.address.assign(link->sll_addr, link->sll_addr + length);
    adapters.push_back(std::move(adapter));
  }
  freeifaddrs(list);
  return adapters;
}

std::string MacOf(const std::vector<NetAdapter>& adapters) {
  for (const NetAdapter& adapter : adapters) {
    if (adapter.ethernet && adapter.address.size() == 6) return FormatMac(adapter.address.data());
  }
  return std::string();
}

HardDeviceInfo* HardDeviceInfo::GetInstance() {
  static HardDeviceInfo instance;
  return &instance;
}

HardDeviceInfo::HardDeviceInfo() : m_logger(log4cplus::Logger::getInstance(kLoggerName)) {
  CoInitialize(nullptr);
  void* enumerator = nullptr;
  HRESULT result = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &enumerator);
  if (result != S_OK || !enumerator) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog(kDeviceEventTag, 1, "HardDeviceInfo", __LINE__,
                                                 static_cast<int>(result), "Failed to CoCreateInstance");
    LOG4CPLUS_ERROR(m_logger, "Failed to CoCreateInstance");
    return;
  }
  m_enumerator = static_cast<IMMDeviceEnumerator*>(enumerator);
  result = m_enumerator->RegisterEndpointNotificationCallback(this);
  if (result != S_OK) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog(kDeviceEventTag, 1, "RegisterEndpointNotificationCallback",
                                                 __LINE__, static_cast<int>(result),
                                                 "Failed to RegisterEndpointNotificationCallback");
    LOG4CPLUS_ERROR(m_logger, "Failed to RegisterEndpointNotificationCallback");
  }
}

HardDeviceInfo::~HardDeviceInfo() {
  if (m_enumerator) {
    m_enumerator->UnregisterEndpointNotificationCallback(this);
    m_enumerator->Release();
    m_enumerator = nullptr;
  }
  CoUninitialize();
}

void HardDeviceInfo::RegisterMediaDeviceChangedCallBack(DeviceChangedCallBack callback) {
  LOG4CPLUS_DEBUG(m_logger, "RegisterMediaDeviceChangedCallBack: " << reinterpret_cast<const void*>(callback));
  if (!callback) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_callbacks.insert(callback);
}

void HardDeviceInfo::UnRegisterMediaDeviceChangedCallBack(DeviceChangedCallBack callback) {
  LOG4CPLUS_DEBUG(m_logger, "UnRegisterMediaDeviceChangedCallBack: " << reinterpret_cast<const void*>(callback));
  std::lock_guard<std::mutex> guard(m_lock);
  m_callbacks.erase(callback);
}

void HardDeviceInfo::NotifyCallbacks(const wchar_t* device_id, int state, int device_type) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (DeviceChangedCallBack callback : m_callbacks) callback(device_id, state, device_type);
}

void HardDeviceInfo::SetMachineProbe(MachineProbe probe) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_probe = std::move(probe);
}

void HardDeviceInfo::SetSystemSources(SystemSources sources) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sources = std::move(sources);
}

SystemSources HardDeviceInfo::Sources() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_sources;
}

MachineFacts HardDeviceInfo::Measure() {
  MachineProbe probe;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    probe = m_probe;
  }
  if (probe) return probe();
  const std::string data = GetDataFolder();
  return MeasureMachine(data.empty() ? "/" : data);
}

int HardDeviceInfo::GetOSCheckStatus(int role) { return EvaluateOSCheck(role, Measure()); }

int HardDeviceInfo::EvaluateOSCheck(int role, const MachineFacts& facts) {
  LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: role: " << role);
  LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: CPU manufacture: " << facts.cpu_vendor);
  LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: CPU type: " << facts.cpu_brand);
  LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: CPU main frequency: " << facts.cpu_mhz << " MHz");
  LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: Total: " << facts.memory_total << " Free: " << facts.memory_free);
  LOG4CPLUS_DEBUG(m_logger,
                  "GetOSCheckStatus: HardDisk(C:): Total: " << facts.disk_total << " Free: " << facts.disk_free);
  const int mhz = facts.cpu_mhz;
  if ((role == 1 && mhz < kStudentMinCpuMhz) || (role == 2 && mhz < kTeacherMinCpuMhz) || mhz < kAnyRoleMinCpuMhz) {
    LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: CPU Not OK, role: " << role << "CPUFreq: " << mhz);
    return 0;
  }
  if (facts.memory_free < kMinFreeMemoryGiB) {
    LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: Memeary Not OK, FreeSize: " << facts.memory_free);
    return 0;
  }
  if (facts.disk_free < kMinFreeDiskGiB) {
    LOG4CPLUS_DEBUG(m_logger, "GetOSCheckStatus: Memeary Not OK, C Disk FreeSize: " << facts.disk_free);
    return 0;
  }
  return 1;
}

int HardDeviceInfo::CheckHardSpace() { return Measure().disk_free >= kMinHardSpaceGiB ? 1 : 0; }

std::string HardDeviceInfo::GetOS() {
  const std::string os = OsNameFrom(kOsRelease);
  std::lock_guard<std::mutex> guard(m_text_lock);
  m_os = os;
  return m_os;
}

std::string HardDeviceInfo::GetCPU() {
  const SystemSources sources = Sources();
  const std::string cpu = sources.cpu_brand ? sources.cpu_brand() : CpuBrand();
  std::lock_guard<std::mutex> guard(m_text_lock);
  m_cpu = cpu;
  return m_cpu;
}

std::string HardDeviceInfo::GetMAC() {
  const SystemSources sources = Sources();
  const std::string mac = MacOf(sources.adapters ? sources.adapters() : ListAdapters());
  std::lock_guard<std::mutex> guard(m_text_lock);
  m_mac = mac;
  return m_mac;
}

std::string HardDeviceInfo::GetIP() {
  const SystemSources sources = Sources();
  std::string address;
  const bool found = sources.host_address ? sources.host_address(address) : LookUpHostAddress(address);
  std::lock_guard<std::mutex> guard(m_text_lock);
  // A failed look-up answers the last address found.
  if (found) m_ip = address;
  return m_ip;
}

HRESULT HardDeviceInfo::QueryInterface(const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMMNotificationClient) {
    *object = static_cast<IMMNotificationClient*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The instance lives in static storage: its count reaching zero frees nothing.
unsigned long HardDeviceInfo::AddRef() { return ++m_references; }
unsigned long HardDeviceInfo::Release() { return --m_references; }

HRESULT HardDeviceInfo::OnDeviceStateChanged(const wchar_t* device_id, DWORD new_state) {
  if (m_suspended) {
    LOG4CPLUS_DEBUG(m_logger, "System has suspended, Do Not Notice Device State !!");
    return S_OK;
  }
  if (!device_id) return S_OK;
  const std::string id = WideToUtf8(device_id);
  LOG4CPLUS_DEBUG(m_logger, "OnDeviceStateChanged: ( " << id << ", " << new_state << " )");
  int state;
  switch (new_state) {
    case DEVICE_STATE_ACTIVE:
      LOG4CPLUS_DEBUG(m_logger, "ACTIVE");
      state = 1;
      break;
    case DEVICE_STATE_DISABLED:
      LOG4CPLUS_DEBUG(m_logger, "DISABLED");
      state = 0;
      break;
    case DEVICE_STATE_NOTPRESENT:
      LOG4CPLUS_DEBUG(m_logger, "NOTPRESENT");
      state = 0;
      break;
    case DEVICE_STATE_UNPLUGGED:
      LOG4CPLUS_DEBUG(m_logger, "UNPLUGGED");
      state = 0;
      break;
    default:
      return S_OK;
  }
  const int type = id.rfind(kCaptureEndpointPrefix, 0) == 0 ? kDeviceTypeMicrophone : kDeviceTypeAudioOther;
  LOG4CPLUS_DEBUG(m_logger, "onMediaDeviceChanged: ( " << id << ", " << state << ", " << type << " )");
  NotifyCallbacks(device_id, state, type);
  return S_OK;
}

HRESULT HardDeviceInfo::OnDeviceAdded(const wchar_t*) { return S_OK; }
HRESULT HardDeviceInfo::OnDeviceRemoved(const wchar_t*) { return S_OK; }
HRESULT HardDeviceInfo::OnPropertyValueChanged(const wchar_t*, const PROPERTYKEY) { return S_OK; }

HRESULT HardDeviceInfo::OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t* device_id) {
  if (!device_id) {
    LOG4CPLUS_DEBUG(m_logger, "OnDefaultDeviceChanged: ( " << flow << ", " << role << " )");
    return S_OK;
  }
  LOG4CPLUS_DEBUG(m_logger, "OnDefaultDeviceChanged: ( " << flow << ", " << role << ", " << WideToUtf8(device_id)
                                                         << " )");
  if (flow == eCapture) {
    LOG4CPLUS_DEBUG(m_logger, "MicroPhone");
  } else if (flow == eRender) {
    LOG4CPLUS_DEBUG(m_logger, "Speaker");
  }
  return S_OK;
}

void HardDeviceInfo::ForgetLastCameraNoticeForTesting() {
  std::lock_guard<std::mutex> guard(g_last_camera_lock);
  g_last_camera_path.clear();
  g_last_camera_state = -1;
}

int HardDeviceInfo::JudgeDevice(unsigned int event, long notice) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return 1;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(notice);
  if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return 0;
  std::wstring name;
  int state = -1;
  UpdateDevice(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header), event, name, &state);
  if (state == -1) {
    LOG4CPLUS_DEBUG(log4cplus::Logger::getRoot(), "USB Device: IS Not Expectant");
    return 0;
  }
  LOG4CPLUS_DEBUG(log4cplus::Logger::getRoot(), "USB Device: " << WideToUtf8(name.c_str()));
  {
    std::lock_guard<std::mutex> guard(g_last_camera_lock);
    if (name == g_last_camera_path && state == g_last_camera_state) return 1;
    g_last_camera_path = name;
    g_last_camera_state = state;
  }
  NotifyCallbacks(name.c_str(), state, kDeviceTypeCamera);
  return 0;
}

int UpdateDevice(const DEV_BROADCAST_DEVICEINTERFACE_W* notice, unsigned int event, std::wstring& name, int* state) {
  if (!notice || !state) return 0;
  // The name runs to its NUL, but never past the size the notice gives.
  const std::size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  if (notice->dbcc_size <= offset) return 0;
  const std::size_t room = (notice->dbcc_size - offset) / sizeof(wchar_t);
  std::wstring interface_name(notice->dbcc_name, wcsnlen(notice->dbcc_name, room));
  if (interface_name.size() <= kDevicePathPrefixLength) return 0;

  std::string path = WideToUtf8(interface_name.c_str() + kDevicePathPrefixLength);
  for (char& c : path) {
    if (c == '#') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const std::string enumerator = path.substr(0, 3);
  const DWORD flags = event == DBT_DEVICEARRIVAL ? (DIGCF_PRESENT | DIGCF_ALLCLASSES) : DIGCF_ALLCLASSES;
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, enumerator.c_str(), nullptr, flags);
  if (set == INVALID_HANDLE_VALUE) {
    LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance(kLoggerName),
                    "VideoDeviceDetect::UpdateDevice SetupDiGetClassDevs(): return ERROR!");
    return 0;
  }
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  int resolved = 0;
  if (FindDevice(set, path, data)) {
    char description[MAX_PATH] = {};
    if (!SetupDiGetClassDescriptionA(&data.ClassGuid, description, sizeof(description), nullptr)) description[0] = 0;
    if (std::strcmp(description, kImageDeviceClass) == 0 || std::strcmp(description, kCameraClass) == 0) {
      name = interface_name;
      for (wchar_t& c : name) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      }
      *state = event == DBT_DEVICEARRIVAL ? 1 : 0;
      resolved = 1;
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return resolved;
}

int FindDevice(HDEVINFO& set, std::string& path, SP_DEVINFO_DATA& data) {
  const std::size_t brace = path.find("\\{");
  const std::string instance_id = brace == std::string::npos ? path : path.substr(0, brace);
  for (DWORD index = 0;; ++index) {
    data.cbSize = sizeof(SP_DEVINFO_DATA);
    if (!SetupDiEnumDeviceInfo(set, index, &data)) return 0;
    char id[MAX_PATH] = {};
    if (!SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof(id), nullptr)) {
      LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance(kLoggerName),
                      "SetupDiGetDeviceInstanceId(): error" << "FindDevice() note:");
      return 0;
    }
    if (instance_id == id) return 1;
  }
}

}  // namespace client
