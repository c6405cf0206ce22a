// Uploads through the flat layer against the cloud platform test server: the
// service core's own log upload and the flat uploadFile, each ending in the
// application's callback with what the server answered.
#include <zlib.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "cloud_fixture.h"
#include "http/FileClient.h"
#include "http/FileClientCodes.h"

namespace cloudtest {
namespace {

using qortest::CloudRequest;

const char* const kAttach = "/2015-03-26/Corp/company/Upload/Attach";

struct AppCall {
  std::string what;  // "upload" or "log"
  uint32_t id;
  int reason;
  uint64_t offset;
  std::string url;
};
std::mutex g_appLock;
std::vector<AppCall> g_appCalls;                // guarded by g_appLock
std::function<void(uint32_t)> g_onAppProgress;  // set while no transfer runs

void AppUpload(uint32_t id, int reason, uint64_t offset, const char* url, const char*, const char*) {
  std::lock_guard<std::mutex> guard(g_appLock);
  g_appCalls.push_back({"upload", id, reason, offset, url != nullptr ? url : ""});
}
void AppLog(uint32_t id, int reason) {
  std::lock_guard<std::mutex> guard(g_appLock);
  g_appCalls.push_back({"log", id, reason, 0, ""});
}
void AppProgress(uint32_t id, uint64_t, uint64_t) {
  if (g_onAppProgress) g_onAppProgress(id);
}

std::string Gunzipped(const std::string& gz) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  std::string out;
  char buffer[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string("<not gzip>");
}

class FlatUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = vantor::g_cbInterface;
    {
      std::lock_guard<std::mutex> guard(g_appLock);
      g_appCalls.clear();
    }
    g_onAppProgress = nullptr;
    vantor::SetUnInitializeWaitForTest(0);
    static vantor::QorGeneralCallbacks empty{};
    ASSERT_EQ(0, servicecoreInitialize(&empty));
    vantor::g_cbInterface.onUploadFile = &AppUpload;
    vantor::g_cbInterface.onUploadLogFile = &AppLog;
    vantor::g_cbInterface.onRateOfProgressAttach = &AppProgress;
    core_ = vantor::FlatLayerCore();
    cloud_.AddSecret("company", "company-key");
    core_->fileClient()->SetFileServerAddress("127.0.0.1", cloud_.port());
    setPrivateCloud("company", "company-key");
  }
  void TearDown() override {
    cloud_.ReleaseSilences();
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    vantor::g_cbInterface = saved_;
    g_onAppProgress = nullptr;
  }
  // The first call of `what` for `id` (0: for any id).
  AppCall Call(const std::string& what, uint32_t id) {
    AppCall found{};
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(g_appLock);
      for (const AppCall& call : g_appCalls) {
        if (call.what == what && (id == 0 || call.id == id)) {
          found = call;
          return true;
        }
      }
      return false;
    })) << what << " " << id;
    return found;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    qortest::WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }

  qortest::CloudServer cloud_{CloudOptions()};
  vantor::QorGeneralCallbacks saved_;
  vantor::ServiceCore* core_ = nullptr;
  qortest::TempDir dir_;
};

TEST_F(FlatUploadTest, TheCoresLogUploadReachesTheLogPathAndTheApplication) {
  vantor::ServiceCore::LogUploadPaths paths;
  paths.mainLog = Write("main_3_5.log", "first line\nsecond line\n");
  paths.directory = dir_.path() + "/";
  ASSERT_EQ(0, core_->parlix_core_compressAndUploadLogfile(0, -1, -1, -1, paths));
  ASSERT_TRUE(cloud_.WaitForRequests(1, kWait));
  std::vector<CloudRequest> logs;
  ASSERT_TRUE(WaitFor([&] {
    logs.clear();
    for (const CloudRequest& r : cloud_.Requests()) {
      if (r.path.size() >= 11 && r.path.compare(r.path.size() - 11, 11, "/Upload/Log") == 0) logs.push_back(r);
    }
    return !logs.empty();
  }));
  ASSERT_EQ(1u, logs.size());
  // The path names the company, as the flat log upload's does.
  EXPECT_EQ("/2015-03-26/Corp/" + vantor::PrivateCloudCompanyId() + "/Upload/Log", logs[0].path);
  EXPECT_EQ("main_3_5.log.gz", logs[0].query.at("fileName"));
  EXPECT_EQ("first line\nsecond line\n", Gunzipped(cloud_.Uploaded("log:main_3_5.log.gz")));
  const AppCall done = Call("log", 0);
  EXPECT_NE(0u, done.id);
  EXPECT_EQ(200, done.reason);
}

struct TraceEnd {
  int enable, level, policy;
  int64_t stamp;
};
std::vector<TraceEnd> g_traceEnds;  // guarded by g_appLock
void AppTraceEnd(int enable, int level, int policy, int64_t stamp) {
  std::lock_guard<std::mutex> guard(g_appLock);
  g_traceEnds.push_back({enable, level, policy, stamp});
}

// setTraceFlag lets the core upload only for a policy above 0 and while the
// server leaves uploads to it, whatever the time-out stamp says; when the
// upload ends the application learns the policy and stamp the core holds
// now, both used up.
TEST_F(FlatUploadTest, TraceFlagUploadsOnlyByPolicyWithTheServersLeave) {
  vantor::g_cbInterface.onReceiveServerEnableTrace = &AppTraceEnd;
  {
    std::lock_guard<std::mutex> guard(g_appLock);
    g_traceEnds.clear();
  }
  vantor::g_bConnected = true;
  const std::string base = dir_ / "main";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string mainLog = base + "_" + std::to_string(local.tm_mon + 1) + "_" + std::to_string(local.tm_mday) + ".log";
  struct Row {
    const char* name;
    int policy;
    int64_t stamp;
    bool serverManaged, uploads;
  };
  const Row rows[] = {
      {"policy 0 and a passed stamp", 0, now - 10, true, false},
      {"policy -1 and a passed stamp", -1, now - 10, true, false},
      {"policy 1 after the server withdrew its leave", 1, -1, false, false},
      {"policy 1 and a passed stamp", 1, now - 10, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qortest::WriteFile(mainLog, "a line\n");
    setServerManageTraceFlag(row.serverManaged);
    setTraceFlag(false, base.c_str(), 12, nullptr, nullptr, row.policy, row.stamp, 0, 10);
    // The compression runs before setTraceFlag returns.
    EXPECT_EQ(row.uploads, std::filesystem::exists(mainLog + ".gz"));
  }
  setServerManageTraceFlag(true);
  EXPECT_EQ(200, Call("log", 0).reason);
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> guard(g_appLock);
    return !g_traceEnds.empty();
  }));
  std::lock_guard<std::mutex> guard(g_appLock);
  EXPECT_EQ(0, g_traceEnds[0].enable);
  EXPECT_EQ(12, g_traceEnds[0].level);
  EXPECT_EQ(-1, g_traceEnds[0].policy);
  EXPECT_EQ(-1, g_traceEnds[0].stamp);
  vantor::g_bConnected = false;
}

// The policy and stamp outlive the core: a core made after another one
// reports, when a log upload ends, what the trace settings hold.
TEST_F(FlatUploadTest, ANewCoreReportsThePolicyAndStampTheTraceSettingsHold) {
  const int64_t later = static_cast<int64_t>(std::time(nullptr)) + 3600;
  const std::string base = dir_ / "kept";
  setTraceFlag(false, base.c_str(), 12, nullptr, nullptr, 0, later, 0, 10);
  unInitialize();
  static vantor::QorGeneralCallbacks empty{};
  ASSERT_EQ(0, servicecoreInitialize(&empty));
  core_ = vantor::FlatLayerCore();
  vantor::g_cbInterface.onReceiveServerEnableTrace = &AppTraceEnd;
  {
    std::lock_guard<std::mutex> guard(g_appLock);
    g_traceEnds.clear();
  }
  vantor::upload_logfile(core_, 5, 0);
  const vantor::TraceSettings settings = vantor::GetTraceSettings();
  EXPECT_EQ(0, settings.policy);
  EXPECT_EQ(later, settings.timeOutStamp);
  std::lock_guard<std::mutex> guard(g_appLock);
  ASSERT_EQ(1u, g_traceEnds.size());
  EXPECT_EQ(0, g_traceEnds[0].enable);
  EXPECT_EQ(12, g_traceEnds[0].level);
  EXPECT_EQ(0, g_traceEnds[0].policy);
  EXPECT_EQ(later, g_traceEnds[0].stamp);
  EXPECT_EQ(later, core_->logUploadStamp());
  // Left as a fresh process has them.
  setTraceFlag(false, base.c_str(), 12, nullptr, nullptr, -1, -1, 0, 10);
}

TEST_F(FlatUploadTest, FlatUploadAnswersWithOffsetAndUrlAndACancelStopsIt) {
  const std::string small = Write("photo.jpg", std::string(300, 'p'));
  uint32_t id = 0;
  ASSERT_EQ(0, uploadFile(&id, nullptr, "uuid-9", "company", "company-key", small.c_str(), "bob", "", 7, 0, 1,
                          "link-1", 0, false, "", "photo.jpg", ""));
  ASSERT_NE(0u, id);
  const AppCall done = Call("upload", id);
  EXPECT_EQ(200, done.reason);
  EXPECT_EQ(300u, done.offset);
  EXPECT_EQ("http://files.example/uuid-9", done.url);
  const auto sent = cloud_.RequestsTo(kAttach);
  ASSERT_EQ(1u, sent.size());
  EXPECT_TRUE(sent[0].signed_ok);
  EXPECT_EQ(std::string(300, 'p'), cloud_.Uploaded("attach:uuid-9"));

  // Cancelled at its first progress report, while it runs.
  const std::string big = Write("big.bin", std::string(4 << 20, 'b'));
  std::atomic<int> cancelled{-1};
  g_onAppProgress = [&](uint32_t running) {
    int expected = -1;
    if (cancelled.compare_exchange_strong(expected, 0)) cancelled = cancelUploadOrDownloadNOW(running);
  };
  uint32_t stopped = 0;
  ASSERT_EQ(0, uploadFile(&stopped, nullptr, "uuid-10", "company", "company-key", big.c_str(), "bob", "", 7, 0, 1,
                          "link-1", 0, false, "", "big.bin", ""));
  const AppCall ended = Call("upload", stopped);
  EXPECT_EQ(0, cancelled.load());
  EXPECT_EQ(vantor::kFileErrStopped, ended.reason);
  EXPECT_LT(ended.offset, uint64_t{4} << 20);
}

}  // namespace
}  // namespace cloudtest
