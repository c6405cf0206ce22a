#pragma once
// The reporter's process-wide configuration record and the client version.
//
// The record is made with its defaults on first use and lives until the
// program ends; the reporter has one thread, so nothing here is locked.

#include <cstdint>
#include <ctime>
#include <string>

namespace crashreport {

// What the reporter shares with the UI kit, which writes the dumps and the
// marker file and owns the client-alive mutex during a class.
inline constexpr char kSingleInstanceMutex[] = "{1377F644-1253-4D6C-BA02-727559F420FA}";
inline constexpr char kClientAliveMutex[] = "8DEFC6BC-8CD2-442A-8CFF-475DDA347DCB";
inline constexpr char kDataFolderName[] = "VezaduvUiKit";
inline constexpr char kDumpFolderSuffix[] = "/User Data/Crashpad/reports";
inline constexpr char kMarkFileName[] = "markfile.json";
// The client program whose file version the uploads carry.
inline constexpr char kClientProgram[] = "QorClient.exe";

// Dumps older than this are deleted unseen.
inline constexpr std::int64_t kMaxDumpAgeSeconds = 604800;
// Younger dumps get a name that carries the class context.
inline constexpr std::int64_t kTagAgeSeconds = 600;
// Sizes outside these bounds are not plausible dumps.
inline constexpr std::uint64_t kMinDumpBytes = 2097152;
inline constexpr std::uint64_t kMaxDumpBytes = 209715200;
// A transfer that moves less than a byte per second for this long ends as a
// time-out (setting QOR_CRASH_LOW_SPEED_SECONDS), so a stalled server
// cannot hold the reporter for ever.
inline constexpr long kDefaultLowSpeedSeconds = 30;

struct CrashReportConfig {
  bool autoDelete = true;
  bool auth = true;
  std::int32_t timeoutRetries = 3;
  std::int32_t maxDumpsPerRun = 5;
  std::string host;
  std::string appKey;
  std::string appSecret;
  std::string uploadPath;
  std::string dumpDir;
  std::string versionQuery;
  std::string machineInfo;
  std::int64_t classId = 0;
  std::string roler;
  std::string ssoid;
  std::string appVersion;
  std::string markfileText;

  // The record, made with its defaults on the first call.
  static CrashReportConfig& GetInstance();
  // Puts the record back to its defaults (tests run several passes).
  static void ResetForTesting();
  // The record as first made: settings read, paths resolved.
  static CrashReportConfig Defaults();
};

// The cloud platform's settings, shared with the UI kit's crash-log address
// (QOR_CLOUD_ENDPOINT, QOR_CLOUD_APPKEY, QOR_CLOUD_APPSECRET) with the same
// defaults. The key and secret are never printed.
std::string EndpointSetting();
std::string AppKeySetting();
std::string AppSecretSetting();
// A CA file to trust for https (QOR_CRASH_CA_FILE); empty for the system's.
std::string CaFileSetting();
long LowSpeedSecondsSetting();

// "<local data>/VezaduvUiKit".
std::string DataFolder();
std::string UploadPathFor(const std::string& app_key);

// The client's file version as "a_b_c_d", "0_0_0_0" when it can't be read.
// Worked out once per process; a bare name is looked up beside the
// reporter, without its ".exe".
std::string GetClientFileVersion(const wchar_t* file);
// The same read, uncached.
std::string ReadFileVersionText(const std::string& file);

// The clock the pass judges dump ages by; tests inject one.
std::time_t CrashNow();
void SetCrashClockForTesting(std::time_t (*now)());

}  // namespace crashreport
