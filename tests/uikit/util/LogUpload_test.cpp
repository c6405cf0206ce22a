#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "KitFolders.h"
#include "native/logging/UploadUikitLogMgr.h"
#include "qortest_temp_dir.h"
#include "qortest_shell.h"
#include "util/CrashLogAddress.h"
#include "util/FileFinder.h"
#include "util/FormUploader.h"
#include "util/ZipPacker.h"

namespace {

namespace fs = std::filesystem;
using qortest::Answer;
using qortest::HttpTestServer;

TEST(FileFinder, ExtensionByExtension) {
  qortest::TempDir dir;
  for (const char* name : {"b.txt", "markfile.json", "a.log", "QorUiKit.log", "x.log.1", "up.LOG"}) {
    qortest::WriteFile(dir / name, "x");
  }
  FileFinder finder(dir.path());
  finder.AddExtension("log");
  finder.AddExtension("json");
  finder.Find();
  EXPECT_EQ(finder.GetFiles(), (std::vector<std::string>{dir / "QorUiKit.log", dir / "a.log", dir / "up.LOG",
                                                         dir / "markfile.json"}));
  EXPECT_EQ(finder.PrintFiles(), 4);
  FileFinder missing(dir / "none");
  missing.AddExtension("log");
  missing.Find();
  EXPECT_TRUE(missing.GetFiles().empty());
}

TEST(ZipPacker, BaseNameFromTheArchivePath) {
  ZipPacker packer;
  packer.SetZipPath("/d/u1_5_1_0_0_1_20240101120000.zip");
  EXPECT_EQ(packer.base_name(), "u1_5_1_0_0_1_20240101120000");
  ZipPacker other;
  other.SetZipPath("C:\\d\\out.tar");
  EXPECT_EQ(other.base_name(), "");
  EXPECT_EQ(other.Pack(), -2);
}

TEST(ZipPacker, PacksEntriesUnderTheBaseName) {
  qortest::TempDir dir;
  qortest::WriteFile(dir / "logs/kit.log", std::string(5 * 1024 * 1024, 'k'));  // more than one buffer
  qortest::WriteFile(dir / "logs/markfile.json", R"({"roler":"student"})");
  ZipPacker packer;
  packer.SetFiles({dir / "logs/kit.log", dir / "logs/markfile.json", dir / "logs/"});
  packer.SetZipPath(dir / "A.zip");
  ASSERT_EQ(packer.Pack(), 0);
  EXPECT_NE(qortest::Shell("unzip -t '" + dir / "A.zip" + "' 2>&1").find("No errors detected"), std::string::npos);
  EXPECT_EQ(qortest::Shell("unzip -Z1 '" + dir / "A.zip" + "'"), "A\\kit.log\nA\\markfile.json\n");
  EXPECT_LT(fs::file_size(dir / "A.zip"), 100000u);  // level 9 on repeated bytes

  ZipPacker empty;
  empty.SetZipPath(dir / "E.zip");
  ASSERT_EQ(empty.Pack(), 0);
  EXPECT_EQ(fs::file_size(dir / "E.zip"), 22u);  // the end record alone

  ZipPacker broken;
  broken.SetFiles({dir / "logs/kit.log", dir / "logs/missing.log"});
  broken.SetZipPath(dir / "B.zip");
  EXPECT_EQ(broken.Pack(), -1);
  EXPECT_FALSE(fs::exists(dir / "B.zip"));
}

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetAnswer(kPath, Answer{200, R"({"code":0})"});
    qortest::WriteFile(dir_ / "archive.zip", std::string(1000, 'z'));
  }
  // Stalls are cut after about a second instead of the real half minute.
  void Upload(FormUploader& uploader, bool fast_low_speed = false) {
    uploader.Init();
    if (fast_low_speed) uploader.SetLowSpeed(100000, 1);
    uploader.SetUrl(server_.BaseUrl() + kPath);
    uploader.AddField("action", "uploadFile");
    uploader.AddFile("archive.zip", dir_ / "archive.zip");
    uploader.SetHeader("Authorization:abc");
    uploader.SetProgressCallback([this](const char* event, const std::string& json, int code) {
      EXPECT_STREQ(event, "OnUploadUikitLogProgess");
      EXPECT_EQ(code, 200);
      std::lock_guard<std::mutex> guard(reports_lock_);
      reports_.push_back(json);
    });
    uploader.Perform();
  }
  bool LastReportIsComplete() const {
    return !reports_.empty() && reports_.back() == FormUploader::ProgressJson(total(), total()) && total() > 1000;
  }
  std::int64_t total() const {
    if (reports_.empty()) return -1;
    return std::stoll(reports_.back().substr(reports_.back().find(':') + 1));
  }

  static constexpr char kPath[] = "/upload";
  qortest::TempDir dir_;
  HttpTestServer server_;
  std::mutex reports_lock_;
  std::vector<std::string> reports_;
};

TEST_F(UploadTest, SuccessEndsWithTheFullReportAndNoArchive) {
  FormUploader uploader;
  Upload(uploader);
  EXPECT_EQ(uploader.last_result(), 0);
  EXPECT_EQ(uploader.last_status(), 200);
  EXPECT_TRUE(uploader.final_reported());
  EXPECT_TRUE(LastReportIsComplete()) << (reports_.empty() ? "" : reports_.back());
  EXPECT_FALSE(fs::exists(dir_ / "archive.zip"));
  const auto request = server_.Requests().at(0);
  EXPECT_EQ(request.Header("Authorization"), "abc");
  ASSERT_EQ(request.parts.size(), 2u);
  EXPECT_EQ(request.parts[1].filename, "archive.zip");
  EXPECT_EQ(request.parts[1].content, std::string(1000, 'z'));
}

TEST_F(UploadTest, ErrorStatusAndCancelGiveNoFinalReport) {
  server_.SetAnswer(kPath, Answer{500, "{}"});
  FormUploader failing;
  Upload(failing);
  EXPECT_EQ(failing.last_status(), 500);
  EXPECT_FALSE(failing.final_reported());
  EXPECT_FALSE(fs::exists(dir_ / "archive.zip"));

  Answer slow{200, "{}"};
  slow.stalls = 1000;  // no answer until the server stops: only the cancel ends the upload
  server_.SetAnswer(kPath, slow);
  qortest::WriteFile(dir_ / "archive.zip", std::string(1000, 'z'));
  reports_.clear();
  FormUploader cancelled;
  std::size_t reports_at_cancel = 0;
  std::thread canceller([&] {
    server_.WaitForRequests(2, std::chrono::seconds(60));
    cancelled.Cancel();
    std::lock_guard<std::mutex> guard(reports_lock_);
    reports_at_cancel = reports_.size();
  });
  Upload(cancelled);
  canceller.join();
  EXPECT_EQ(cancelled.last_result(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(reports_.size(), reports_at_cancel);  // nothing after the cancel
  EXPECT_FALSE(cancelled.final_reported());
  EXPECT_FALSE(fs::exists(dir_ / "archive.zip"));
}

TEST_F(UploadTest, TimeOutsAreRetriedThreeTimes) {
  struct Case {
    int stalls;
    int result;
    int attempts;
  } cases[] = {{3, CURLE_OK, 4}, {4, CURLE_OPERATION_TIMEDOUT, 4}};
  for (const Case& c : cases) {
    Answer stalling{200, "{}"};
    stalling.stalls = c.stalls;
    server_.SetAnswer(kPath, stalling);
    qortest::WriteFile(dir_ / "archive.zip", std::string(1000, 'z'));
    reports_.clear();
    FormUploader uploader;
    Upload(uploader, true);
    EXPECT_EQ(uploader.last_result(), c.result) << c.stalls;
    EXPECT_EQ(uploader.attempts(), c.attempts) << c.stalls;
    EXPECT_EQ(uploader.final_reported(), c.result == CURLE_OK) << c.stalls;
    EXPECT_FALSE(fs::exists(dir_ / "archive.zip"));
  }
}

std::string OpensslMd5Upper(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

TEST(LogUpload, TheWholeSequenceAgainstTheService) {
  qortest::TempDir dir;
  HttpTestServer server;
  const std::string path = "/Lumaroom/AppKey/key1/BusinessSystem/PulvarCrashLog";
  server.SetAnswer(path, Answer{200, R"({"code":0})"});
  setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  setenv("QOR_CLOUD_ENDPOINT", server.BaseUrl().c_str(), 1);
  setenv("QOR_CLOUD_APPKEY", "key1", 1);
  setenv("QOR_CLOUD_APPSECRET", "secret1", 1);
  client::InitKitFolders();
  const std::string data = client::GetDataFolder();
  ASSERT_EQ(data, dir / "xdg/VezaduvUiKit/");
  qortest::WriteFile(data + "markfile.json",
                     R"({"roler":"teacher","classid":4294967298,"ssoid":"u1","app_version":"1.0.0.1"})");
  qortest::WriteFile(data + "QorUiKit.log", "log line\n");
  qortest::WriteFile(data + "notes.txt", "not sent");

  std::vector<std::string> reports;
  client::UploadUikitLogMgr* manager = client::UploadUikitLogMgr::GetInstance();
  manager->Start([&](const char*, const std::string& json, int) { reports.push_back(json); });
  manager->WaitUntilIdle();
  unsetenv("QOR_CLOUD_ENDPOINT");
  unsetenv("QOR_CLOUD_APPKEY");
  unsetenv("QOR_CLOUD_APPSECRET");

  ASSERT_EQ(server.Requests().size(), 1u);
  const auto request = server.Requests()[0];
  EXPECT_EQ(request.path, path);
  std::vector<std::string> names;
  std::map<std::string, std::string> fields;
  for (const auto& part : request.parts) {
    names.push_back(part.name);
    fields[part.name] = part.content;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"action", "create_time", "ssoid", "class_id", "app_version", "roler",
                                             "file"}));
  const std::string version = CrashLogAddress::GetFileVersion(kClientProgram);
  EXPECT_EQ(fields["action"], "uploadFile");
  EXPECT_EQ(fields["ssoid"], "u1");
  EXPECT_EQ(fields["class_id"], "4294967298");
  EXPECT_EQ(fields["app_version"], version);
  EXPECT_EQ(fields["roler"], "teacher");
  const std::string stamp = fields["create_time"];
  ASSERT_EQ(stamp.size(), 14u);
  EXPECT_EQ(request.query.at("sig"), OpensslMd5Upper("key1secret1" + stamp));
  EXPECT_EQ(request.query.at("platform"), "win_log");
  unsigned char auth[128] = {};
  const std::string plain = "key1:" + stamp;
  EVP_EncodeBlock(auth, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EXPECT_EQ(request.Header("Authorization"), reinterpret_cast<char*>(auth));

  const std::string archive_name = "u1_4294967298_" + version + "_" + stamp;
  EXPECT_EQ(request.parts.back().filename, archive_name + ".zip");
  EXPECT_EQ(request.parts.back().content_type, "application/octet-stream");
  EXPECT_FALSE(fs::exists(data + archive_name + ".zip"));
  qortest::WriteFile(dir / "received.zip", request.parts.back().content);
  EXPECT_NE(qortest::Shell("unzip -t '" + dir / "received.zip" + "' 2>&1").find("No errors detected"), std::string::npos);
  EXPECT_EQ(qortest::Shell("unzip -Z1 '" + dir / "received.zip" + "'"),
            archive_name + "\\QorUiKit.log\n" + archive_name + "\\markfile.json\n");
  ASSERT_FALSE(reports.empty());
  const std::int64_t total = std::stoll(reports.back().substr(reports.back().find(':') + 1));
  EXPECT_EQ(reports.back(), FormUploader::ProgressJson(total, total));
}

// The upload with its moment and version fixed, against a scripted service.
class KitLogUploadTest : public ::testing::Test {
 protected:
  static constexpr char kPath[] = "/Lumaroom/AppKey/key1/BusinessSystem/PulvarCrashLog";
  void SetUp() override {
    server_.SetAnswer(kPath, Answer{200, R"({"code":0})"});
    setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    setenv("QOR_CLOUD_ENDPOINT", server_.BaseUrl().c_str(), 1);
    setenv("QOR_CLOUD_APPKEY", "key1", 1);
    client::InitKitFolders();
    data_ = client::GetDataFolder();
    manager_.SetVersionForTesting("1_0_3_7");
    // 2020-09-08 12:30:05 in the service's UTC+8.
    std::tm moment{};
    moment.tm_year = 120;
    moment.tm_mon = 8;
    moment.tm_mday = 8;
    moment.tm_hour = 4;
    moment.tm_min = 30;
    moment.tm_sec = 5;
    const std::time_t at = timegm(&moment);
    manager_.SetClockForTesting([at] { return at; });
  }
  void TearDown() override {
    unsetenv("QOR_CLOUD_ENDPOINT");
    unsetenv("QOR_CLOUD_APPKEY");
  }
  void Run() {
    manager_.Start([this](const char* event, const std::string& json, int code) {
      EXPECT_STREQ(event, "OnUploadUikitLogProgess");
      EXPECT_EQ(code, 200);
      std::lock_guard<std::mutex> guard(lock_);
      reports_.push_back(json);
    });
    manager_.WaitUntilIdle();
  }
  std::map<std::string, std::string> Fields(const qortest::RecordedRequest& request) {
    std::map<std::string, std::string> fields;
    for (const auto& part : request.parts) fields[part.name] = part.filename.empty() ? part.content : part.filename;
    return fields;
  }
  bool NoArchiveLeft() const {
    for (const auto& entry : fs::directory_iterator(data_)) {
      if (entry.path().extension() == ".zip") return false;
    }
    return true;
  }

  qortest::TempDir dir_;
  HttpTestServer server_;
  std::string data_;
  client::UploadUikitLogMgr manager_;
  std::mutex lock_;
  std::vector<std::string> reports_;
};

TEST_F(KitLogUploadTest, TheArchiveIsNamedAfterUserClassVersionAndTime) {
  qortest::WriteFile(data_ + "markfile.json", R"({"roler":"student","classid":42,"ssoid":"u1"})");
  qortest::WriteFile(data_ + "a.log", "a");
  qortest::WriteFile(data_ + "b.json", "{}");
  qortest::WriteFile(data_ + "c.txt", "c");
  qortest::WriteFile(data_ + "sub/d.log", "d");
  std::string archive_seen;
  manager_.SetPackedHookForTesting([&] {
    for (const auto& entry : fs::directory_iterator(data_)) {
      if (entry.path().extension() == ".zip") archive_seen = entry.path().filename().string();
    }
  });
  Run();
  EXPECT_EQ(archive_seen, "u1_42_1_0_3_7_20200908123005.zip");
  ASSERT_EQ(server_.Requests().size(), 1u);
  const auto request = server_.Requests()[0];
  std::vector<std::string> names;
  for (const auto& part : request.parts) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"action", "create_time", "ssoid", "class_id", "app_version", "roler",
                                             "file"}));
  auto fields = Fields(request);
  EXPECT_EQ(fields["create_time"], "20200908123005");
  EXPECT_EQ(fields["ssoid"], "u1");
  EXPECT_EQ(fields["class_id"], "42");
  EXPECT_EQ(fields["app_version"], "1_0_3_7");
  EXPECT_EQ(fields["roler"], "student");
  EXPECT_EQ(fields["file"], "u1_42_1_0_3_7_20200908123005.zip");
  EXPECT_FALSE(request.Header("Authorization").empty());
  qortest::WriteFile(dir_ / "received.zip", request.parts.back().content);
  EXPECT_EQ(qortest::Shell("unzip -Z1 '" + dir_ / "received.zip" + "'"),
            "u1_42_1_0_3_7_20200908123005\\a.log\n"
            "u1_42_1_0_3_7_20200908123005\\b.json\n"
            "u1_42_1_0_3_7_20200908123005\\markfile.json\n");
  ASSERT_FALSE(reports_.empty());
  std::int64_t last_sent = -1;
  for (const std::string& json : reports_) {
    const std::int64_t sent = std::stoll(json.substr(json.rfind(':') + 1));
    EXPECT_GE(sent, last_sent);
    last_sent = sent;
  }
  const std::int64_t total = std::stoll(reports_.back().substr(reports_.back().find(':') + 1));
  EXPECT_EQ(reports_.back(), FormUploader::ProgressJson(total, total));
  EXPECT_TRUE(NoArchiveLeft());
}

TEST_F(KitLogUploadTest, WithoutAMarkerTheNameStartsWithAnUnderscoreAndZero) {
  qortest::WriteFile(data_ + "a.log", "a");
  Run();
  ASSERT_EQ(server_.Requests().size(), 1u);
  auto fields = Fields(server_.Requests()[0]);
  EXPECT_EQ(fields["file"], "_0_1_0_3_7_20200908123005.zip");
  EXPECT_EQ(fields["ssoid"], "");
  EXPECT_EQ(fields["class_id"], "0");
  EXPECT_EQ(fields["roler"], "");
}

TEST_F(KitLogUploadTest, AFailedUploadEndsWithoutItsFinalReport) {
  server_.SetAnswer(kPath, Answer{500, "{}"});
  qortest::WriteFile(data_ + "a.log", std::string(1000, 'a'));
  Run();
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(manager_.uploader().last_status(), 500);
  EXPECT_FALSE(manager_.uploader().final_reported());
  EXPECT_TRUE(NoArchiveLeft());
}

TEST_F(KitLogUploadTest, ACancelWhilePackingSendsNothing) {
  qortest::WriteFile(data_ + "a.log", "a");
  manager_.SetPackedHookForTesting([this] { EXPECT_EQ(manager_.Cancel(), 0); });
  Run();
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(NoArchiveLeft());

  // The next start is not held back by the earlier cancel.
  manager_.SetPackedHookForTesting(nullptr);
  Run();
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(KitLogUploadTest, OneUploadAtATime) {
  Answer held{200, "{}"};
  held.held = true;
  server_.SetAnswer(kPath, held);
  qortest::WriteFile(data_ + "a.log", "a");
  manager_.Start(nullptr);
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(120)));
  manager_.Start(nullptr);
  server_.ReleaseHeld(2);
  manager_.WaitUntilIdle();
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_TRUE(NoArchiveLeft());
}

TEST_F(KitLogUploadTest, DestroyingTheManagerCancelsTheRunningUpload) {
  Answer held{200, "{}"};
  held.held = true;
  server_.SetAnswer(kPath, held);
  qortest::WriteFile(data_ + "a.log", "a");
  {
    client::UploadUikitLogMgr other;
    other.Start(nullptr);
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(120)));
  }
  EXPECT_TRUE(NoArchiveLeft());
}

}  // namespace
