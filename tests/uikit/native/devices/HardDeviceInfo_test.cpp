// Machine check on injected measurements, audio-endpoint and camera notices.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef/shared/common/client_app_other.h"
#include "native/devices/HardDeviceInfo.h"
#include "../../pulvar/pulvar_sink.h"
#include "qortest_temp_dir.h"

namespace {

using client::HardDeviceInfo;
using client::MachineFacts;

struct Notice {
  std::wstring id;
  int state;
  int type;
};

std::mutex g_notices_lock;
std::vector<Notice> g_notices;

void Record(const wchar_t* id, int state, int type) {
  std::lock_guard<std::mutex> guard(g_notices_lock);
  g_notices.push_back({id, state, type});
}

std::vector<Notice> TakeNotices() {
  std::lock_guard<std::mutex> guard(g_notices_lock);
  std::vector<Notice> taken;
  taken.swap(g_notices);
  return taken;
}

// Keeps the messages of one logger.
class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> lines;

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override { lines.push_back(event.getMessage()); }
};

MachineFacts Facts(int mhz, float memory_free, float disk_free) {
  MachineFacts facts;
  facts.cpu_mhz = mhz;
  facts.memory_total = 8;
  facts.memory_free = memory_free;
  facts.disk_total = 100;
  facts.disk_free = disk_free;
  return facts;
}

TEST(HardDeviceInfoTest, MachineCheckThresholdsByRole) {
  struct Case {
    int role, mhz;
    float memory, disk;
    int expected;
  } cases[] = {
      {2, 1200, 4, 10, 1}, {3, 1200, 4, 10, 1}, {1, 1200, 4, 10, 0}, {1, 499, 4, 10, 0},
      {2, 499, 4, 10, 0},  {3, 499, 4, 10, 0},  {0, 499, 4, 10, 0},  {1, 1500, 4, 10, 1},
      {2, 999, 4, 10, 0},  {2, 1000, 4, 10, 1}, {3, 500, 4, 10, 1},  {1, 3000, 2.0f, 10, 1},
      {1, 3000, 1.99f, 10, 0}, {1, 3000, 4, 2.0f, 1}, {1, 3000, 4, 1.99f, 0},
  };
  HardDeviceInfo info;
  for (const Case& c : cases) {
    info.SetMachineProbe([&] { return Facts(c.mhz, c.memory, c.disk); });
    EXPECT_EQ(c.expected, info.GetOSCheckStatus(c.role))
        << "role " << c.role << " at " << c.mhz << " MHz, " << c.memory << " / " << c.disk << " GiB free";
  }
  info.SetMachineProbe([] { return Facts(3000, 4, 0.5f); });
  EXPECT_EQ(1, info.CheckHardSpace());
  info.SetMachineProbe([] { return Facts(3000, 4, 0.49f); });
  EXPECT_EQ(0, info.CheckHardSpace());
}

TEST(HardDeviceInfoTest, OnlyTheFirstFailureIsLogged) {
  log4cplus::Logger logger = log4cplus::Logger::getInstance("DeviceInfoUtil");
  log4cplus::SharedAppenderPtr capture(new Capture);
  logger.addAppender(capture);
  const log4cplus::LogLevel level = logger.getLogLevel();
  logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);

  HardDeviceInfo info;
  info.SetMachineProbe([] { return Facts(3000, 1.5f, 1.0f); });
  EXPECT_EQ(0, info.GetOSCheckStatus(1));
  logger.removeAppender(capture);
  logger.setLogLevel(level);

  const auto& lines = static_cast<Capture*>(capture.get())->lines;
  int memory = 0, disk = 0;
  for (const std::string& line : lines) {
    memory += line.rfind("GetOSCheckStatus: Memeary Not OK, FreeSize: ", 0) == 0;
    disk += line.find("C Disk FreeSize") != std::string::npos;
  }
  EXPECT_EQ(1, memory);
  EXPECT_EQ(0, disk);
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "GetOSCheckStatus: CPU main frequency: 3000 MHz"));
}

TEST(HardDeviceInfoTest, SizesAndClockConversions) {
  constexpr std::uint64_t kGiB = 1ull << 30, kMiB = 1ull << 20;
  EXPECT_FLOAT_EQ(6.5f, client::MemoryGiB(6 * kGiB + 512 * kMiB));
  EXPECT_FLOAT_EQ(3.0f, client::MemoryGiB(3 * kGiB + 1023));
  EXPECT_FLOAT_EQ(0.0f, client::MemoryGiB(0));
  EXPECT_FLOAT_EQ(1.5f, client::DiskGiB(kGiB + kGiB / 2));
  EXPECT_EQ(1200, client::CpuMhzFromTicks(0, 60000000));
  // The low word wraps during the sample.
  EXPECT_EQ(1200, client::CpuMhzFromTicks(0xFFFFFF00u, 0xFFFFFF00u + 60000000u));
  EXPECT_EQ(1499, client::CpuMhzFromTicks(0, 74999999));
}

bool IsMacShape(const std::string& text) {
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = i % 3 == 2 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

bool IsDottedQuad(const std::string& text) {
  struct in_addr address {};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

TEST(HardDeviceInfoTest, SystemTexts) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  qortest::WriteFile(dir / "bare", "NAME=Other\n");
  const std::string bits = sizeof(void*) == 8 ? " (64 bit)" : " (32 bit)";
  EXPECT_EQ("Debian GNU/Linux 12 (bookworm)" + bits, client::OsNameFrom(dir / "os-release"));
  EXPECT_EQ("Unknown System" + bits, client::OsNameFrom(dir / "bare"));
  EXPECT_EQ("Unknown System" + bits, client::OsNameFrom(dir / "missing"));

  const unsigned char address[6] = {0x00, 0x1a, 0x2B, 0xc3, 0xd4, 0xFF};
  EXPECT_EQ("00:1A:2B:C3:D4:FF", client::FormatMac(address));

  HardDeviceInfo info;
  const std::string mac = info.GetMAC();
  EXPECT_TRUE(mac.empty() || IsMacShape(mac)) << mac;
  const std::string ip = info.GetIP();
  EXPECT_TRUE(ip.empty() || IsDottedQuad(ip)) << ip;
  EXPECT_FALSE(info.GetOS().empty());

  // The one real measurement: the clock is watched for its 50 ms.
  const MachineFacts real = client::MeasureMachine("/");
  EXPECT_GT(real.cpu_mhz, 0);
  EXPECT_GT(real.memory_total, 0.0f);
  EXPECT_GE(real.memory_total, real.memory_free);
  EXPECT_GE(real.disk_total, real.disk_free);
  EXPECT_FALSE(real.cpu_vendor.empty());
  EXPECT_EQ(real.cpu_brand, info.GetCPU());
}

// The texts are asked for from several threads (pages, the SDK, crash
// reports): each caller keeps its own copy, whatever a later call finds.
TEST(HardDeviceInfoTest, AddressTextsAreCopiesMadeUnderALock) {
  HardDeviceInfo info;
  std::atomic<int> adapters{0}, lookups{0};
  client::SystemSources sources;
  sources.adapters = [&adapters] {
    const unsigned char last = adapters++ % 2 ? 0x02 : 0x01;
    return std::vector<client::NetAdapter>{{"eth0", true, {0x00, 0x1A, 0x2B, 0xC3, 0xD4, last}}};
  };
  sources.host_address = [&lookups](std::string& address) {
    address = lookups++ % 2 ? "10.0.0.2" : "10.0.0.1";
    return true;
  };
  info.SetSystemSources(sources);
  const std::string& mac = info.GetMAC();
  const std::string& ip = info.GetIP();
  const std::string mac_seen = mac, ip_seen = ip;
  EXPECT_NE(info.GetMAC(), mac_seen);
  EXPECT_NE(info.GetIP(), ip_seen);
  EXPECT_EQ(mac, mac_seen);
  EXPECT_EQ(ip, ip_seen);

  // Readers on four threads while the answers change: every text is whole.
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const std::string m = info.GetMAC(), a = info.GetIP();
        if ((m != "00:1A:2B:C3:D4:01" && m != "00:1A:2B:C3:D4:02") || (a != "10.0.0.1" && a != "10.0.0.2")) ++torn;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(HardDeviceInfoTest, EndpointStatesBecomeNotices) {
  TakeNotices();
  HardDeviceInfo info;
  info.RegisterMediaDeviceChangedCallBack(Record);
  info.RegisterMediaDeviceChangedCallBack(Record);  // held once
  info.RegisterMediaDeviceChangedCallBack(nullptr);
  const wchar_t* mic = L"{0.0.1.00000000}.{6c3b1a2e-0000-4c1d-9e00-000000000001}";
  const wchar_t* speaker = L"{0.0.0.00000000}.{6c3b1a2e-0000-4c1d-9e00-000000000002}";
  struct Case {
    DWORD state;
    int expected;  // -1: no notice
  } cases[] = {{1, 1}, {2, 0}, {4, 0}, {8, 0}, {0, -1}, {3, -1}, {16, -1}};
  for (const Case& c : cases) {
    qor::win32::NotifyEndpointStateChanged(mic, c.state);
    std::vector<Notice> notices = TakeNotices();
    if (c.expected < 0) {
      EXPECT_TRUE(notices.empty()) << c.state;
      continue;
    }
    ASSERT_EQ(1u, notices.size()) << c.state;
    EXPECT_EQ(c.expected, notices[0].state);
    EXPECT_EQ(client::kDeviceTypeMicrophone, notices[0].type);
    EXPECT_EQ(mic, notices[0].id);
  }
  qor::win32::NotifyEndpointStateChanged(speaker, DEVICE_STATE_UNPLUGGED);
  qor::win32::NotifyEndpointStateChanged(nullptr, DEVICE_STATE_ACTIVE);
  qor::win32::NotifyDefaultDeviceChanged(eCapture, eConsole, mic);
  std::vector<Notice> notices = TakeNotices();
  ASSERT_EQ(1u, notices.size());
  EXPECT_EQ(client::kDeviceTypeAudioOther, notices[0].type);

  info.SetSuspended(true);
  qor::win32::NotifyEndpointStateChanged(mic, DEVICE_STATE_ACTIVE);
  EXPECT_TRUE(TakeNotices().empty());
  info.SetSuspended(false);

  void* client = nullptr;
  EXPECT_EQ(S_OK, info.QueryInterface(IID_IMMNotificationClient, &client));
  EXPECT_EQ(static_cast<IMMNotificationClient*>(&info), client);
  EXPECT_EQ(1u, info.Release());
  EXPECT_EQ(E_NOINTERFACE, info.QueryInterface(IID_IMMDeviceEnumerator, &client));
  EXPECT_EQ(nullptr, client);

  info.UnRegisterMediaDeviceChangedCallBack(Record);  // once removes it for all
  qor::win32::NotifyEndpointStateChanged(mic, DEVICE_STATE_ACTIVE);
  EXPECT_TRUE(TakeNotices().empty());
}

TEST(HardDeviceInfoTest, WithoutTheAudioServiceNoEndpointNoticesAndADeviceEvent) {
  const std::size_t before = qor::win32::EndpointClientCount();
  qor::win32::SetDeviceEnumeratorAvailable(false);
  {
    qortest::PulvarSink sink;
    HardDeviceInfo info;
    EXPECT_EQ(before, qor::win32::EndpointClientCount());
    info.SetMachineProbe([] { return Facts(3000, 4, 10); });
    EXPECT_EQ(1, info.GetOSCheckStatus(2));  // the rest still works
    // The telemetry event: tag, level 1, where, and the failure's result.
    const auto events = sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("zud_device", events[0][1].asString());
    EXPECT_EQ("HardDeviceInfo", events[0][2].asString());
    EXPECT_EQ("1", events[0][4].asString());
    EXPECT_EQ(static_cast<int>(REGDB_E_CLASSNOTREG), events[0][5].asInt());
    EXPECT_EQ("Failed to CoCreateInstance", events[0][8].asString());
  }
  qor::win32::SetDeviceEnumeratorAvailable(true);
  {
    qortest::PulvarSink sink;
    HardDeviceInfo info;
    EXPECT_EQ(before + 1, qor::win32::EndpointClientCount());
    EXPECT_TRUE(sink.Events().empty());
  }
  EXPECT_EQ(before, qor::win32::EndpointClientCount());
}

// A device-interface notice as the window receives it.
class InterfaceNotice {
 public:
  explicit InterfaceNotice(const std::wstring& name, DWORD type = DBT_DEVTYP_DEVICEINTERFACE)
      : bytes_(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t)) {
    auto* notice = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes_.data());
    notice->dbcc_size = static_cast<DWORD>(bytes_.size());
    notice->dbcc_devicetype = type;
    std::memcpy(notice->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  }
  long param() const { return reinterpret_cast<long>(bytes_.data()); }

 private:
  std::vector<unsigned char> bytes_;
};

constexpr GUID kImageClass = {0x6bdd1fc6, 0x810f, 0x11d0, {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8}};
constexpr GUID kCameraClass = {0xca3e7ab9, 0xb4c3, 0x4ae6, {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x9}};
constexpr GUID kKeyboardClass = {0x4d36e96b, 0xe325, 0x11ce, {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0xa}};

class CameraNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HardDeviceInfo::ForgetLastCameraNoticeForTesting();
    qor::win32::ClearDevices();
    qor::win32::AddDeviceClass(kImageClass, "图像设备");
    qor::win32::AddDeviceClass(kCameraClass, "照相机");
    qor::win32::AddDeviceClass(kKeyboardClass, "Keyboard");
    info_.RegisterMediaDeviceChangedCallBack(Record);
    TakeNotices();
  }
  void TearDown() override {
    info_.UnRegisterMediaDeviceChangedCallBack(Record);
    qor::win32::ClearDevices();
  }
  HardDeviceInfo info_;
};

TEST_F(CameraNoticeTest, ArrivalOnceThenRemoval) {
  qor::win32::AddDevice("USB\\VID_046D&PID_0825&MI_00\\7&1A2B3C4D&0&0000", kImageClass, true);
  const std::wstring name =
      L"\\\\?\\USB#VID_046D&PID_0825&MI_00#7&1a2b3c4d&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\\GLOBAL";
  const std::wstring lowered =
      L"\\\\?\\usb#vid_046d&pid_0825&mi_00#7&1a2b3c4d&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global";
  InterfaceNotice notice(name);
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEARRIVAL, notice.param()));
  EXPECT_EQ(1, info_.JudgeDevice(DBT_DEVICEARRIVAL, notice.param()));  // repeat
  qor::win32::AddDevice("USB\\VID_046D&PID_0825&MI_00\\7&1A2B3C4D&0&0000", kImageClass, false);
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEREMOVECOMPLETE, notice.param()));
  std::vector<Notice> notices = TakeNotices();
  ASSERT_EQ(2u, notices.size());
  EXPECT_EQ(lowered, notices[0].id);
  EXPECT_EQ(1, notices[0].state);
  EXPECT_EQ(client::kDeviceTypeCamera, notices[0].type);
  EXPECT_EQ(0, notices[1].state);
}

TEST_F(CameraNoticeTest, OtherDevicesAndEventsCallNothing) {
  qor::win32::AddDevice("USB\\VID_0001&PID_0002\\5&AA", kKeyboardClass, true);
  qor::win32::AddDevice("USB\\VID_0003&PID_0004\\5&BB", kCameraClass, false);  // not present
  InterfaceNotice keyboard(L"\\\\?\\USB#VID_0001&PID_0002#5&aa#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}");
  InterfaceNotice absent(L"\\\\?\\USB#VID_0003&PID_0004#5&bb#{65e8773d-8f56-11d0-a3b9-00a0c9223196}");
  InterfaceNotice unknown(L"\\\\?\\HID#VID_9999#1&zz#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  InterfaceNotice volume(L"\\\\?\\USB#VID_0003&PID_0004#5&bb", DBT_DEVTYP_VOLUME);
  InterfaceNotice short_name(L"\\\\?");
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEARRIVAL, keyboard.param()));
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEARRIVAL, absent.param()));
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEARRIVAL, unknown.param()));
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEARRIVAL, volume.param()));
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEARRIVAL, short_name.param()));
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEARRIVAL, 0));
  EXPECT_EQ(1, info_.JudgeDevice(0x0007, keyboard.param()));
  qor::win32::SetDeviceSourceAvailable(false);
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEREMOVECOMPLETE, absent.param()));
  qor::win32::SetDeviceSourceAvailable(true);
  // Removal looks at absent devices too: the camera class resolves.
  EXPECT_EQ(0, info_.JudgeDevice(DBT_DEVICEREMOVECOMPLETE, absent.param()));
  std::vector<Notice> notices = TakeNotices();
  ASSERT_EQ(1u, notices.size());
  EXPECT_EQ(0, notices[0].state);
}

// The crash keys take the MAC and IP texts of the hardware information,
// whatever the interfaces list first.
TEST(CrashKeys, TakeTheAddressesOfTheHardwareInformation) {
  client::SystemSources sources;
  sources.adapters = [] {
    client::NetAdapter wifi{"wlan0", false, {1, 2, 3, 4, 5, 6}};
    client::NetAdapter wired{"eth1", true, {0xAA, 0xBB, 0xCC, 0x0D, 0x0E, 0x0F}};
    return std::vector<client::NetAdapter>{wifi, wired};
  };
  sources.host_address = [](std::string& address) {
    address = "10.9.9.9";
    return true;
  };
  client::HardDeviceInfo::GetInstance()->SetSystemSources(sources);
  const client::CrashInfoInput input = client::CollectCrashInfo("renderer");
  client::HardDeviceInfo::GetInstance()->SetSystemSources({});
  EXPECT_EQ(input.mac, "AA:BB:CC:0D:0E:0F");
  EXPECT_EQ(input.ip, "10.9.9.9");
  EXPECT_EQ(input.process_type, "renderer");
}

}  // namespace
