// The SDK frame: lifecycle, logging, version, serial numbers, server
// settings, raw middle-ware messages and the decode tools.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "Utility/LogArchive.h"
#include "Utility/LogArchivePass.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Utility/common/Scrambler.h"
#include "client/CallBackDispatch.h"
#include "client/CallBackTables.h"
#include "../CategoryLines.h"
#include "exports_fixture.h"
#include "qortest_callback_tables.h"

namespace {

namespace fs = std::filesystem;
using qortest::exports::ExportsTest;
using qortest::exports::kWait;

constexpr const char* kDefaultContentKey = "9b41e2c07d58f3a6b1d9e04c72a5f816";

// Every regular file below `folder`, read whole.
std::string AllText(const std::string& folder) {
  std::string text;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) text += qortest::ReadFile(it->path().string());
  }
  return text;
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

const std::regex kSdkLine(R"(\d+ <\d{4} \d{2}:\d{2}:\d{2} \d{3}> .*\r)");

bool HasSdkLineWith(const std::string& text, const std::string& piece) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find(piece) != std::string::npos && std::regex_match(line, kSdkLine)) return true;
    start = end + 1;
  }
  return false;
}

// The common members record what they are given.
struct RawCall {
  int protoType;
  int msgType;
  std::string text;
};
std::mutex g_rawLock;
std::vector<RawCall> g_raw;
int g_fromUser = 0;

void RawFromServer(int protoType, int msgType, const char* message) {
  std::lock_guard<std::mutex> guard(g_rawLock);
  g_raw.push_back({protoType, msgType, message != nullptr ? message : "(null)"});
}
void RawFromUser(int, int, int) {
  std::lock_guard<std::mutex> guard(g_rawLock);
  ++g_fromUser;
}

// A receive-queue member that blocks until released.
struct Gate {
  std::mutex lock;
  std::condition_variable cond;
  bool entered = false;
  bool release = false;
  int inside = 0;  // receive threads held in it
};
Gate g_gate;
constexpr uint32_t kBlockingCode = 0x7E57;

void BlockingProc(quvsdk::CClientQor*, quvsdk::CCallBackEvent&) {
  std::unique_lock<std::mutex> guard(g_gate.lock);
  g_gate.entered = true;
  ++g_gate.inside;
  g_gate.cond.notify_all();
  g_gate.cond.wait(guard, [] { return g_gate.release; });
  --g_gate.inside;
  g_gate.cond.notify_all();
}

class LifecycleExportsTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    {
      std::lock_guard<std::mutex> guard(g_gate.lock);
      g_gate.entered = false;
      g_gate.release = false;
    }
    std::lock_guard<std::mutex> guard(g_rawLock);
    g_raw.clear();
    g_fromUser = 0;
  }
  void TearDown() override {
    // A receive thread still held is let go, and leaves the member before
    // the next test closes the gate again.
    {
      std::unique_lock<std::mutex> guard(g_gate.lock);
      g_gate.release = true;
      g_gate.cond.notify_all();
      EXPECT_TRUE(g_gate.cond.wait_for(guard, kWait, [] { return g_gate.inside == 0; }));
    }
    quvsdk::CClientQor::SetRecvStopPollsForTest(quvsdk::kRecvThreadStopPolls);
    quvsdk::CClientQor::SetEventProcForTest(kBlockingCode, nullptr);
    ExportsTest::TearDown();
  }
};

TEST_F(LifecycleExportsTest, SerialNumbersAreFreshAndNeverZero) {
  Initialize();
  const int first = GetSerialNunber();
  const int second = GetSerialNumber();
  EXPECT_NE(0, first);
  EXPECT_NE(0, second);
  EXPECT_NE(first, second);
  core()->serviceManager()->setLastTCPmsgId(static_cast<int32_t>(0xFFFFFFFFu));
  EXPECT_EQ(1, GetSerialNunber());
  EXPECT_TRUE(sdkLog_.Contains("GetSerialNunber "));
  EXPECT_TRUE(sdkLog_.Contains("GetSerialNumber "));
}

TEST_F(LifecycleExportsTest, TraceFlagChoosesTheLogFolderByTheFileName) {
  qortest::TempDir own;
  struct Row {
    int level;
    std::string name;
    std::string folder;  // where the lines must land
  };
  const std::string appLog = exeDir_.path() + "/log";
  const Row rows[] = {
      {5, "sdk.log", appLog},
      {5, "./sdk.log", appLog},
      {5, ".\\sdk.log", appLog},
      {5, own.path() + "/sdk.log", own.path()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(appLog);
    fs::remove_all(own.path());
    fs::create_directories(own.path());
    ASSERT_EQ(0, SetTraceFlag(row.level, row.name.c_str()));
    EXPECT_EQ(row.level, quvsdk::CClientQor::instance().m_nTraceLevel);
    const std::string text = AllText(row.folder);
    EXPECT_TRUE(HasSdkLineWith(text, "SetTraceFlag level:5  logFileName:" + row.name)) << text;
    EXPECT_TRUE(HasSdkLineWith(text, "SetTraceFlag version:vantor_windows_sdk v1.1.0.13#Sep  8 2020 21:32:47"));
  }

  // Level -1 switches every log off.
  ASSERT_EQ(0, SetTraceFlag(-1, "sdk.log"));
  EXPECT_FALSE(quvsdk::IsSdkLogEnabled());
  EXPECT_FALSE(IsTraceLogEnabled());

  // Level 12 with a full path also starts the core's trace at 12.
  const std::string traced = own.path() + "/core.log";
  ASSERT_EQ(0, SetTraceFlag(12, traced.c_str()));
  EXPECT_TRUE(quvsdk::IsSdkLogEnabled());
  EXPECT_TRUE(IsTraceLogEnabled());
  EXPECT_EQ(12, vantor::GetTraceSettings().level);
  QUV_LOG_INFO("a line of the core");
  bool traceFile = false;
  for (const auto& name : FileNames(own.path())) traceFile = traceFile || name.rfind("core.log_", 0) == 0;
  EXPECT_TRUE(traceFile);
  SetTraceFlag(-1, nullptr);
}

TEST_F(LifecycleExportsTest, HourlyTraceFlagLaysOutItsFoldersAndStartsTheArchiveOnce) {
  qortest::TempDir logs;
  const std::string name = logs.path() + "/client.log";
  SetTraceFlagEX(12, name.c_str(), 1, 10, 0);
  EXPECT_TRUE(quvsdk::IsLogArchiveThreadStarted());
  const std::string stamp = quvsdk::GetSdkLogHourStamp();
  ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(\d{14})")));
  EXPECT_TRUE(fs::is_directory(logs.path() + "/" + stamp.substr(0, 8) + "/" + stamp.substr(0, 10)));
  EXPECT_EQ(1, quvsdk::GetSdkLogDays());
  EXPECT_EQ(10 * 1048576, quvsdk::GetSdkLogMaxSize());

  // Both logs carry the start stamp: the SDK log and the core's trace.
  QUV_LOG_INFO("a line of the core");
  int stamped = 0;
  for (const auto& file : FileNames(logs.path())) {
    if (file.find("QuvLog_" + stamp + ".log") != std::string::npos) ++stamped;
  }
  EXPECT_EQ(2, stamped);

  // A second call starts no second thread.
  SetTraceFlagEX(5, name.c_str(), 1, 10, 3);
  EXPECT_FALSE(quvsdk::StartLogArchiveThread());
  EXPECT_EQ(3, quvsdk::GetSdkLogDays());
  SetTraceFlag(-1, nullptr);
}

quvsdk::SdkLogTime g_archiveNow;
bool ArchiveNow(quvsdk::SdkLogTime* out) {
  *out = g_archiveNow;
  return true;
}

// Waits for a whole pass that began after the caller's last change.
void WaitTwoPasses() {
  const uint64_t seen = quvsdk::GetLogArchivePassCount();
  ASSERT_TRUE(quvsdk::WaitLogArchivePassAfter(seen + 1, std::chrono::minutes(2)));
}

TEST_F(LifecycleExportsTest, ArchiveThreadArchivesAFinishedHourUntilSetTraceFlagStopsIt) {
  qortest::TempDir logs;
  const std::string d = logs.path() + "/";
  quvsdk::SetSdkLogClockForTest(&ArchiveNow);
  g_archiveNow = quvsdk::SdkLogTime{2020, 9, 8, 9, 55, 12, 0};
  quvsdk::SetLogArchiveCycle(std::chrono::milliseconds(5));
  // Archiving ends with the test, also when an assertion ends it early.
  struct Restore {
    ~Restore() {
      SetTraceFlag(-1, nullptr);
      quvsdk::SetLogArchiveCycle(quvsdk::kLogArchiveCycle);
      quvsdk::SetSdkLogClockForTest(nullptr);
    }
  } restore;
  SetTraceFlagEX(12, (d + "client.log").c_str(), 1, 50, 7);
  EXPECT_EQ(d + "QuvLog_20200908095512.log", quvsdk::GetLogArchiveTraceFile());
  QUV_LOG_INFO("core line of nine");
  ASSERT_TRUE(fs::exists(d + "SDKQuvLog_20200908095512.log"));  // SetTraceFlagEX's own lines
  const std::string sdkBytes = qortest::ReadFile(d + "SDKQuvLog_20200908095512.log");

  g_archiveNow = quvsdk::SdkLogTime{2020, 9, 8, 10, 0, 1, 0};
  WaitTwoPasses();
  const std::string hour = d + "20200908/2020090809/";
  std::vector<std::string> archived = FileNames(hour);
  std::sort(archived.begin(), archived.end());
  ASSERT_EQ(2u, archived.size());
  EXPECT_EQ(0u, archived[0].rfind("QuvLog_20200908095512.log", 0));
  EXPECT_EQ("SDKQuvLog_20200908095512.log_20200908100001.bak.gz", archived[1]);
  std::string sdkArchived;
  {
    gzFile gz = gzopen((hour + archived[1]).c_str(), "rb");
    ASSERT_NE(nullptr, gz);
    char buffer[4096];
    int n = 0;
    while ((n = gzread(gz, buffer, sizeof buffer)) > 0) sdkArchived.append(buffer, static_cast<size_t>(n));
    gzclose(gz);
  }
  EXPECT_EQ(0u, sdkArchived.rfind(sdkBytes, 0));
  EXPECT_EQ(d + "QuvLog_20200908100001.log", quvsdk::GetLogArchiveTraceFile());

  // SetTraceFlag ends archiving: a later hour change moves nothing.
  SetTraceFlag(5, (d + "plain.log").c_str());
  const std::vector<std::string> before = FileNames(logs.path());
  g_archiveNow = quvsdk::SdkLogTime{2020, 9, 8, 12, 0, 0, 0};
  WaitTwoPasses();
  EXPECT_EQ(before, FileNames(logs.path()));
}

TEST_F(LifecycleExportsTest, VersionTextIsTheSdksAndTheCores) {
  EXPECT_EQ(std::string("vantor_windows_sdk v1.1.0.13#Sep  8 2020 21:32:47 | ") + getSDKVersion(), GetSDKVersion());
}

TEST_F(LifecycleExportsTest, SettingsBeforeInitialisationRefuseAndLogNullTexts) {
  const char* describe = nullptr;
  struct Row {
    const char* name;
    std::function<int()> call;
    int result;
    const char* line;  // a piece of its SDK log line, "" for none
  };
  const Row rows[] = {
      {"SetServerAddress", [] { return SetServerAddress(nullptr, 1, nullptr, 2); }, 171003,
       "protobuf_addr:null, protobuf_port:1, filehttp_addr:null"},
      {"SetServerEnvType", [] { return SetServerEnvType(0, nullptr); }, 171003, "serverXmlFileName:null"},
      {"SetAccessServer", [] { return SetAccessServer(nullptr, 3, true); }, 171003, "addr:null, port:3, bSSL:1"},
      {"SetHttpsPort", [] { return SetHttpsPort(1, 2, 3); }, 171003,
       "nRet:171003, FilServerPort:1, LvsPort:2, ConnectorPort:3"},
      {"EnableSecureTansport", [] { return EnableSecureTansport(true, false, true); }, 171003,
       "nRet:171003, bFileServerHttps:1, bLvsServerHttps:0, bConnectorServerTLS:1"},
      {"SetNetworkProxy", [] { return SetNetworkProxy(nullptr, 8080, 1, nullptr, nullptr, 2); }, 171003,
       "proxyHost:null, proxyPort:8080, authType:1, userName:null, proxyType:2"},
      {"QueryErrorDescribe", [&] { return QueryErrorDescribe(&describe, 170001); }, 171003, "errCodeIn:170001"},
      {"SetSyncTimestamp", [] { return SetSyncTimestamp(1, 100); }, 171003, "nRet:171003"},
      {"SetEnableSyncTimestamp", [] { return SetEnableSyncTimestamp(true); }, 171003, "nRet:171003"},
      {"SetInternalDNS", [] { return SetInternalDNS(0); }, 170099, "internalDNS:0"},
      {"SetInternalDNS", [] { return SetInternalDNS(1); }, 170099, "internalDNS:1"},
      {"SetInternalDNS", [] { return SetInternalDNS(-7); }, 170099, "internalDNS:-7"},
      {"SetSrcExtIp", [] { return SetSrcExtIp(nullptr); }, 0, "ip:null"},
      {"QorsetKeepAliveTimeout", [] { return QorsetKeepAliveTimeout(2, 30); }, 0, "networkType:2, seconds:30"},
      {"HardwareSignalRequest", [] { return HardwareSignalRequest(); }, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result, row.call());
    if (row.line[0] == '\0') continue;
    EXPECT_TRUE(sdkLog_.Contains(std::string(row.name) + ", ") || sdkLog_.Contains(std::string(row.name) + " "));
    EXPECT_TRUE(sdkLog_.Contains(row.line)) << row.line;
  }
  AppendUserData(2, nullptr);
  SetUserCustomData(0, nullptr);
  EXPECT_EQ("", quvsdk::CClientQor::instance().m_sUserCustomData);
  EXPECT_TRUE(sdkLog_.Contains("AppendUserData type:2, data:null"));
  EXPECT_TRUE(sdkLog_.Contains("SetUserCustomData reserved:0, customData:null"));
  SetUserCustomData(0, "a=1;");
  EXPECT_EQ("a=1;", quvsdk::CClientQor::instance().m_sUserCustomData);
  // Every later call of the process would carry it.
  SetUserCustomData(0, nullptr);
}

TEST_F(LifecycleExportsTest, ExternalAddressNeedsMoreThanEightCharacters) {
  Initialize();
  EXPECT_EQ(0, SetSrcExtIp("1.2.3.4"));
  EXPECT_EQ("", core()->srcExtIp());
  EXPECT_EQ(0, SetSrcExtIp("10.20.30.40"));
  EXPECT_EQ("10.20.30.40", core()->srcExtIp());
}

// Naming servers in any of the three ways leaves the built-in list.
TEST_F(LifecycleExportsTest, ServerSettingsEndTheBuiltInServerList) {
  Initialize();
  const struct {
    const char* name;
    std::function<void()> call;
  } rows[] = {
      {"SetServerAddress", [] { SetServerAddress("10.0.0.5", 8000, "10.0.0.6", 80); }},
      {"SetServerEnvType", [] { SetServerEnvType(0, nullptr); }},
      {"SetInternalDNS", [] { SetInternalDNS(1); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    quvsdk::CClientQor::instance().m_bBuiltInServerList = 1;
    row.call();
    EXPECT_EQ(0, quvsdk::CClientQor::instance().m_bBuiltInServerList);
  }
}

TEST_F(LifecycleExportsTest, SandboxEnvironmentReadsTheServerFileBesideTheProgram) {
  Initialize();
  qortest::WriteFile(exeDir_ / "sdk_server_config.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerAddr version=\"3\">\n"
                     "<Connector><server><host>10.0.0.7</host><port>8001</port></server></Connector>\n"
                     "<LVS><server><host>10.0.0.8</host><port>8002</port></server></LVS>\n"
                     "<FileServer><server><host>10.0.0.9</host><port>8003</port></server></FileServer>\n"
                     "</ServerAddr>\n");
  qortest::TraceLines::Take();
  EXPECT_EQ(0, SetServerEnvType(1, nullptr));
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(),
                         "m_ServerAddrFileName=" + exeDir_.path() + "/sdk_server_config.xml"));
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.SetVersionKey("app7", "user9");
  EXPECT_EQ("sandbox_app7_user9", client.GetVersionKey());

  // A file named by the caller moves the application path to its folder.
  qortest::TempDir other;
  qortest::WriteFile(other / "servers.xml", qortest::ReadFile(exeDir_ / "sdk_server_config.xml"));
  EXPECT_EQ(0, SetServerEnvType(0, (other / "servers.xml").c_str()));
  EXPECT_EQ(other.path() + "/", client.m_AppPath);
  client.SetVersionKey("app7", "user9");
  EXPECT_EQ("app7_user9", client.GetVersionKey());
}

TEST_F(LifecycleExportsTest, UninitialisationStopsTheDeliveryThreadOrGivesUpOnAHeldOne) {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  Initialize();
  EXPECT_EQ(quvsdk::kRecvThreadRunning, client.m_nRecvThreadState.load());
  EXPECT_EQ(0, QUVSDK_UnInitialize());
  EXPECT_EQ(quvsdk::kRecvThreadEnded, client.m_nRecvThreadState.load());
  EXPECT_EQ(1, client.m_bLoggedOut);
  EXPECT_EQ(0, quvsdk::g_nLoginReason.load());
  EXPECT_TRUE(sdkLog_.Contains("QUVSDK_UnInitialize "));

  // A member holding the thread: the wait gives up after its polls.
  quvsdk::CClientQor::SetEventProcForTest(kBlockingCode, &BlockingProc);
  quvsdk::CClientQor::SetRecvStopPollsForTest(20);
  Initialize();
  quvsdk::CCallBackEvent event;
  event.code = kBlockingCode;
  client.InsertReceiveMsgCallbackQueue(event);
  {
    std::unique_lock<std::mutex> guard(g_gate.lock);
    ASSERT_TRUE(g_gate.cond.wait_for(guard, kWait, [] { return g_gate.entered; }));
  }
  EXPECT_EQ(0, QUVSDK_UnInitialize());
  EXPECT_EQ(quvsdk::kRecvThreadStopped, client.m_nRecvThreadState.load());
  {
    std::lock_guard<std::mutex> guard(g_gate.lock);
    g_gate.release = true;
  }
  g_gate.cond.notify_all();
  // The next initialisation runs a fresh thread; the old one ends by itself.
  Initialize();
  EXPECT_EQ(quvsdk::kRecvThreadRunning, client.m_nRecvThreadState.load());
}

TEST_F(LifecycleExportsTest, TextMessagesGoOutEncipheredWithTheDefaultKey) {
  InitializeConnected();
  core()->serviceManager()->setLoginUserName("alice");
  uint32_t serial = 0;
  const std::string text = "plain-marker-5d1c";
  ASSERT_EQ(0, qorsendMessage(&serial, 1, "bob", text.c_str(), "", false, ""));
  MsgLiteInner frame;
  ASSERT_TRUE(ServerGot(serial, &frame));
  const std::string& cipher = frame.protodata();
  EXPECT_EQ(std::string::npos, cipher.find(text));
  ASSERT_EQ(0u, cipher.size() % 8);
  std::string plain(cipher.size(), '\0');
  ASSERT_EQ(static_cast<int>(cipher.size()),
            ScrambleDecrypt(reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()),
                            reinterpret_cast<unsigned char*>(&plain[0]), kDefaultContentKey));
  ASSERT_GT(frame.protoplainlen(), text.size());
  ASSERT_LE(frame.protoplainlen(), plain.size());
  EXPECT_NE(std::string::npos, plain.substr(0, frame.protoplainlen()).find(text));
  EXPECT_EQ(std::string(plain.size() - frame.protoplainlen(), '\0'), plain.substr(frame.protoplainlen()));
}

TEST_F(LifecycleExportsTest, RawMessageFromTheServerReachesCommonMemberOneOnly) {
  // Nothing registered: nothing happens.
  qortest::ClearCallbackTable(quvsdk::g_CommonCallBackInterface);
  EXPECT_EQ(0, RecvRawMsgFromServer(7, 8, "x"));

  CommonCallBackInterface common{};
  common.onRecvRawMsgFromServer = &RawFromServer;
  common.onRecvRawMsgFromUser = &RawFromUser;
  SetCommonCallBackFunction(&common);
  qortest::TraceLines::Take();
  qortest::CategoryLines rawPath("RAWPATH");
  EXPECT_EQ(0, RecvRawMsgFromServer(7, 8, "x"));
  // Logged under its own category, not as a trace line.
  EXPECT_TRUE(rawPath.Has("protoType=(7), msgType=(8), message=(x)")) << rawPath.Text();
  EXPECT_FALSE(AnyLineHas(qortest::TraceLines::Take(), "RAWPATH"));
  std::lock_guard<std::mutex> guard(g_rawLock);
  ASSERT_EQ(1u, g_raw.size());
  EXPECT_EQ(7, g_raw[0].protoType);
  EXPECT_EQ(8, g_raw[0].msgType);
  EXPECT_EQ("x", g_raw[0].text);
  EXPECT_EQ(0, g_fromUser);
}

TEST_F(LifecycleExportsTest, RawMessagesGoOutAsRouteMessages) {
  EXPECT_EQ(171003, SendRawMsgToServer(30, 1, "raw"));
  InitializeConnected();
  const size_t before = server_.received_count();
  EXPECT_EQ(0, SendRawMsgToServer(30, -1, "raw-to-server"));
  EXPECT_EQ(0, SendRawMsgToUser(30, -1, "raw-to-user"));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return server_.received_count() >= before + 2; }, kWait));
  std::string all;
  for (const auto& m : server_.Received()) all += m.SerializeAsString();
  EXPECT_NE(std::string::npos, all.find("raw-to-server"));
  EXPECT_NE(std::string::npos, all.find("raw-to-user"));
}

std::string ZlibBase64(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string packed(size, '\0');
  EXPECT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
                           reinterpret_cast<const Bytef*>(text.data()), text.size()));
  packed.resize(size);
  return vantor::proto::Base64Encode(packed);
}

TEST_F(LifecycleExportsTest, DecodeToolsUseTheContentKeySetting) {
  char out[64];
  EXPECT_EQ(171003, DecryptTool(out, sizeof out, "12345678", 8));
  Initialize();

  // Enciphered by the core's own tools with the default key, read back.
  char cipher[64] = {};
  const int cipherSize = encryptTool(cipher, sizeof cipher, "hello tools", kDefaultContentKey);
  ASSERT_EQ(16, cipherSize);
  std::memset(out, 'z', sizeof out);
  ASSERT_EQ(0, DecryptTool(out, sizeof out, cipher, cipherSize));
  EXPECT_STREQ("hello tools", out);
  char cipherText[128] = {};
  ASSERT_EQ(0, encryptBase64Tool(cipherText, sizeof cipherText, "hello base64", kDefaultContentKey));
  std::memset(out, 'z', sizeof out);
  ASSERT_EQ(0, DecryptBase64Tool(out, sizeof out, cipherText));
  EXPECT_STREQ("hello base64", out);

  // Refusals.
  EXPECT_EQ(171030, DecryptTool(out, 16, cipher, 16));
  EXPECT_EQ(171030, DecryptTool(nullptr, 16, cipher, 8));
  quvsdk::SetMessageContentKey("");
  EXPECT_EQ(171030, DecryptTool(out, sizeof out, cipher, 16));
  EXPECT_EQ(171030, DecryptBase64Tool(out, sizeof out, cipherText));

  // Inflation.
  EXPECT_EQ(171030, UncompressBase64Tool(out, 0, ZlibBase64("hello").c_str()));
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(0, UncompressBase64Tool(out, sizeof out, ZlibBase64("hello").c_str()));
  EXPECT_STREQ("hello", out);
  char small[16];
  std::memset(small, 0x7F, sizeof small);
  EXPECT_NE(0, UncompressBase64Tool(small, 4, ZlibBase64("hello, a longer text").c_str()));
  for (size_t i = 4; i < sizeof small; ++i) EXPECT_EQ(0x7F, small[i]) << i;
  EXPECT_TRUE(sdkLog_.Contains("UncompressBase64Tool  "));
}

TEST_F(LifecycleExportsTest, NoPasswordOrKeyReachesALine) {
  const std::string password = "PROXYPASS-91c4";
  const std::string key = "0123456789abcdef0123456789abcdef";
  Initialize();
  quvsdk::SetMessageContentKey(key);
  SetNetworkProxy("proxy.example", 8080, 1, "user", password.c_str(), 2);
  char out[32];
  DecryptTool(out, sizeof out, "12345678", 8);
  DecryptBase64Tool(out, sizeof out, "MTIzNDU2Nzg=");
  const std::string sdk = sdkLog_.Text();
  EXPECT_EQ(std::string::npos, sdk.find(password));
  EXPECT_EQ(std::string::npos, sdk.find(key));
  EXPECT_EQ(std::string::npos, sdk.find(kDefaultContentKey));
  for (const std::string& line : qortest::TraceLines::Take()) {
    EXPECT_EQ(std::string::npos, line.find(password)) << line;
    EXPECT_EQ(std::string::npos, line.find(key)) << line;
  }
}

}  // namespace
