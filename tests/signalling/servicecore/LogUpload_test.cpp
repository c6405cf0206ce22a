// Log compression and upload: which files are sent, which are deleted, and
// that deletion stays inside a dedicated log directory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Utility/common/TraceLog.h"
#include "http/FileClient.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace {

namespace fs = std::filesystem;
using vantor::ServiceCore;

std::string Gunzip(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return "<unreadable>";
  std::string out;
  char buffer[4096];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  gzclose(in);
  return out;
}

class LogUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.reset(vantor::parlix_core_new(nullptr, 0, 0, 0));
    core_->fileClient()->SetLogUploadTransport([this](uint32_t id, const std::string& file, const std::string&) {
      std::lock_guard<std::mutex> guard(lock_);
      uploads_.push_back(file);
      contents_.push_back(file.size() > 3 && file.substr(file.size() - 3) == ".gz" ? Gunzip(file) : "");
      EXPECT_NE(0u, id);
      return 0;
    });
    vantor::g_bConnected = true;
    vantor::g_NetworkType = vantor::kNetLan;
  }
  void TearDown() override {
    // The policy and stamp belong to the process, not to this core.
    core_->setLogUploadSettings(-1, -1);
    core_->parlix_core_uninit();
    core_.reset();
    vantor::g_bConnected = false;
  }

  ServiceCore::LogUploadPaths Paths(const std::string& dir, int zip_mode) {
    ServiceCore::LogUploadPaths paths;
    paths.mainLog = dir + "/main_1_2.log";
    paths.secondLog = dir + "/second.log";
    paths.thirdLog = dir + "/third.log";
    paths.mediaLog = dir + "/main_1_2.log_quvmediaConsole.log";
    paths.directory = dir + "/";
    paths.zipMode = zip_mode;
    for (const std::string* f : {&paths.mainLog, &paths.secondLog, &paths.thirdLog, &paths.mediaLog}) {
      qortest::WriteFile(*f, "lines of " + fs::path(*f).filename().string());
    }
    qortest::WriteFile(dir + "/notes.txt", "keep?");
    return paths;
  }

  std::unique_ptr<ServiceCore> core_;
  qortest::TempDir dir_;
  std::mutex lock_;
  std::vector<std::string> uploads_;
  std::vector<std::string> contents_;
};

TEST_F(LogUploadTest, PolicyOneWithTracingOffGzipsAndUploadsEachLog) {
  const auto paths = Paths(dir_.path(), 0);
  CloseTraceLog();
  core_->setLogUploadSettings(1, -1);
  ASSERT_EQ(0, core_->parlix_core_log_policy_trigger(paths));
  EXPECT_EQ(-1, core_->logUploadPolicy());
  ASSERT_EQ(4u, uploads_.size());
  EXPECT_EQ(paths.mainLog + ".gz", uploads_[0]);
  EXPECT_EQ("lines of main_1_2.log", contents_[0]);
  EXPECT_EQ(paths.mediaLog + ".gz", uploads_[3]);
  EXPECT_FALSE(fs::exists(paths.mainLog));
  EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));
}

TEST_F(LogUploadTest, TriggersWaitForTheirConditions) {
  const auto paths = Paths(dir_.path(), 0);
  // Policy 2 waits for WIFI or LAN.
  vantor::g_NetworkType = vantor::kNet4G;
  core_->setLogUploadSettings(2, -1);
  EXPECT_EQ(0, core_->parlix_core_log_policy_trigger(paths));
  EXPECT_EQ(2, core_->logUploadPolicy());
  EXPECT_TRUE(uploads_.empty());
  // With tracing on the policy is used up and nothing is sent.
  OpenTraceLog();
  vantor::g_NetworkType = vantor::kNetWifi;
  EXPECT_EQ(0, core_->parlix_core_log_policy_trigger(paths));
  EXPECT_EQ(-1, core_->logUploadPolicy());
  EXPECT_TRUE(uploads_.empty());
  // A stamp in the future waits; a passed one uploads and the trace log,
  // closed for the upload, is open again afterwards.
  core_->setLogUploadSettings(1, static_cast<int64_t>(std::time(nullptr)) + 3600);
  EXPECT_EQ(0, core_->parlix_core_log_timeout_trigger(paths));
  EXPECT_TRUE(uploads_.empty());
  core_->setLogUploadSettings(1, static_cast<int64_t>(std::time(nullptr)) - 1);
  EXPECT_EQ(0, core_->parlix_core_log_timeout_trigger(paths));
  EXPECT_EQ(4u, uploads_.size());
  EXPECT_EQ(-1, core_->logUploadStamp());
  EXPECT_TRUE(IsTraceLogEnabled());
  CloseTraceLog();
}

TEST_F(LogUploadTest, ZipModesDeleteOnlyInsideADedicatedDirectory) {
  {
    const auto paths = Paths(dir_.path(), 2);
    ASSERT_EQ(0, core_->parlix_core_compressAndUploadLogfile(0, -1, -1, -1, paths));
    ASSERT_EQ(1u, uploads_.size());
    EXPECT_EQ(dir_ / "main_1_2.log.zip", uploads_[0]);
    EXPECT_FALSE(fs::exists(paths.secondLog));
    EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));
    EXPECT_TRUE(fs::exists(uploads_[0]));
  }
  {
    const auto paths = Paths(dir_.path(), 3);
    ASSERT_EQ(0, core_->parlix_core_compressAndUploadLogfile(0, -1, -1, -1, paths));
    EXPECT_FALSE(fs::exists(dir_ / "notes.txt"));
    EXPECT_TRUE(fs::exists(uploads_.back()));
  }
  // A directory derived from a bare name, or the working directory, loses
  // nothing.
  for (const char* unsafe : {"", "./", "."}) {
    SCOPED_TRACE(unsafe);
    qortest::TempDir work;
    const fs::path before = fs::current_path();
    fs::current_path(work.path());
    qortest::WriteFile(work / "precious.log", "data");
    ServiceCore::LogUploadPaths paths;
    paths.mainLog = "main.log";
    paths.directory = unsafe;
    paths.zipMode = 3;
    core_->parlix_core_compressAndUploadLogfile(0, -1, -1, -1, paths);
    EXPECT_TRUE(fs::exists(work / "precious.log"));
    fs::current_path(before);
  }
}

}  // namespace
