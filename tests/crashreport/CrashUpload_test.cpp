/*
 * Runs collection and upload inside the test process against a local HTTP or HTTPS server, then
 * compares the requests it recorded and the files left in the dump folder. UploadFixture fills the
 * process-wide configuration as a loaded one would be, and Pass makes one collect-and-upload round
 * whose printed text is returned. The fixture resets that configuration when it is built, so a
 * test changes settings only after building it. Dump ages count from the fixed test clock, not
 * from real time.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <cctype>
#include <regex>

#include "CrashTestSupport.h"
#include "HttpTestServer.h"

namespace {

using crashreport::CrashReportConfig;
using crashreport::CrashUploader;
using crashtest::CrashFixture;

constexpr char kKey[] = "00112233445566778899aabbccddeeff";
constexpr char kSecret[] = "ffeeddccbbaa99887766554433221100";
// The server's answer and the configuration's upload path both come from this string, so a request
// to another path would not get the prepared answer.
const std::string kPath = std::string("/Lumaroom/AppKey/") + kKey + "/BusinessSystem/PulvarCrashLog";

// Each of the 16 digest bytes becomes two capital hex digits, 32 characters in all; hex holds two
// digits and the terminator.
std::string Md5Upper(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  char hex[3];
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof(hex), "%02X", digest[i]);
    out += hex;
  }
  return out;
}

// EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" gives 3 bytes, 'A' and two zeros,
// which the loop strips. It suits text only, since real trailing zeros would go too. A failed
// decode returns a negative count and gives an empty string.
std::string Unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

// A pass's configuration aimed at the test server, as LoadConfig leaves it.
class UploadFixture : public CrashFixture {
 public:
  // The base class has already reset the record, so these values land on a fresh one.
  explicit UploadFixture(const std::string& host) {
    auto& config = CrashReportConfig::GetInstance();
    config.host = host;
    config.appKey = kKey;
    config.appSecret = kSecret;
    config.uploadPath = kPath;
    config.ssoid = "1001";
    config.classId = 55;
    config.roler = "student";
    // The role must be set before this call, which appends it to the platform: "win" and "student"
    // become "winstudent".
    crashreport::SetVersionQuery(config, "9_8_7_6", "win");
    config.markfileText = R"({"roler":"student","classid":55,"ssoid":"1001"})";
    // Comes after markfileText is set, because the machine description carries that text as its
    // userinfo.
    crashreport::BuildMachineInfo(config);
  }

  // Collects and uploads; returns what the pass printed.
  std::string Pass() {
    // A new uploader each time, so no dump list carries over from an earlier pass. Collecting
    // stays outside the capture; only what the upload prints is returned.
    CrashUploader uploader;
    uploader.CollectDumps();
    testing::internal::CaptureStdout();
    uploader.UploadAll();
    return testing::internal::GetCapturedStdout();
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dump_dir())) names.push_back(e.path().filename());
    // A directory is listed in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The pointer leads into the given request, so that request must outlive it. Null when no part has
// the name.
const qortest::FormPart* Part(const qortest::RecordedRequest& r, const std::string& name) {
  for (const auto& p : r.parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

TEST(CrashUpload, SignedMultipartInOrderThenTheDumpIsGone) {
  qortest::HttpTestServer server;
  server.SetAnswer(kPath, {200, "{\"code\":0}"});
  UploadFixture fx(server.BaseUrl());
  // At 700 seconds the dump is too old to be renamed, so its values come from the configuration.
  // Random content would show a damaged archive that a run of zeros could hide.
  const std::string dump = fx.Dump("0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp", 2097152, 700, true);
  // Read before the pass, which deletes the dump.
  const std::string bytes = qortest::ReadFile(dump);

  EXPECT_EQ(fx.Pass(), "upload success\n");
  EXPECT_TRUE(fx.Files().empty());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, kPath);
  EXPECT_EQ(r.query.at("version"), "9_8_7_6");
  EXPECT_EQ(r.query.at("platform"), "winstudent");
  ASSERT_TRUE(std::regex_match(r.query.at("sig"), std::regex("[0-9A-F]{32}")));
  // "Authorization:" with no space; the stamp inside signs the request.
  const std::string auth = Unbase64(r.Header("Authorization"));
  ASSERT_EQ(auth.rfind(std::string(kKey) + ":", 0), 0u) << auth;
  const std::string stamp = auth.substr(std::strlen(kKey) + 1);
  EXPECT_TRUE(std::regex_match(stamp, std::regex("\\d{14}")));
  // The signature is the MD5 of key, secret and stamp joined without separators. The stamp travels
  // in the Authorization header, so a receiver who knows the secret can work it out again.
  EXPECT_EQ(r.query.at("sig"), Md5Upper(kKey + std::string(kSecret) + stamp));

  std::vector<std::string> order;
  for (const auto& p : r.parts) order.push_back(p.name);
  // Compared as a list, so the order of the parts counts as well as their names.
  EXPECT_EQ(order, (std::vector<std::string>{"action", "machine", "create_time", "ssoid", "class_id", "app_version",
                                             "roler", "file"}));
  EXPECT_EQ(Part(r, "action")->content, "uploadFile");
  // The dump's last write time, 1700000000 - 700 = 1699999300, not the time of the upload.
  EXPECT_EQ(Part(r, "create_time")->content, std::to_string(crashtest::g_now - 700));
  EXPECT_EQ(Part(r, "ssoid")->content, "1001");
  EXPECT_EQ(Part(r, "class_id")->content, "55");
  EXPECT_EQ(Part(r, "app_version")->content, "9_8_7_6");
  EXPECT_EQ(Part(r, "roler")->content, "student");
  Json::Value machine;
  ASSERT_TRUE(Json::Reader().parse(Part(r, "machine")->content, machine));
  EXPECT_TRUE(machine.isMember("NumberOfProcessors"));
  EXPECT_TRUE(machine.isMember("OS_Version"));
  const auto* file = Part(r, "file");
  EXPECT_EQ(file->filename, "0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp.zip");
  EXPECT_EQ(file->content_type, "application/octet-stream");

  // What arrived unzips to the dump.
  qortest::TempDir out;
  qortest::WriteFile(out / "got.zip", file->content);
  ASSERT_EQ(std::system(("unzip -q '" + (out / "got.zip") + "' -d '" + out.path() + "'").c_str()), 0);
  EXPECT_EQ(qortest::ReadFile(out / "0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp"), bytes);
}

// The name splits into ssoid 42, class 7, version 2_3_0_15, role stu and stamp 900. The
// configuration holds 1001, 55 and student, so a value taken from the wrong source would show.
TEST(CrashUpload, TaggedDumpSendsItsOwnValuesAndAutoDeleteOffKeepsIt) {
  qortest::HttpTestServer server;
  server.SetAnswer(kPath, {200, "ok"});
  UploadFixture fx(server.BaseUrl());
  CrashReportConfig::GetInstance().autoDelete = false;
  fx.Dump("42_7_2_3_0_15_stu_900.dmp", 2097152, 100);
  EXPECT_EQ(fx.Pass(), "upload success\n");
  // The dump is under 600 seconds old but already tagged, so it is not renamed. The archive made
  // for sending is gone too.
  EXPECT_EQ(fx.Files(), (std::vector<std::string>{"42_7_2_3_0_15_stu_900.dmp"}));
  // Kept, so the next pass sends it again.
  EXPECT_EQ(fx.Pass(), "upload success\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& r = requests[0];
  EXPECT_EQ(r.query.at("version"), "2_3_0_15");
  EXPECT_EQ(r.query.at("platform"), "winstu");
  EXPECT_EQ(Part(r, "ssoid")->content, "42");
  EXPECT_EQ(Part(r, "class_id")->content, "7");
  EXPECT_EQ(Part(r, "app_version")->content, "2_3_0_15");
  EXPECT_EQ(Part(r, "roler")->content, "stu");
  EXPECT_EQ(Part(r, "file")->filename, "42_7_2_3_0_15_stu_900.dmp.zip");
}

// Without auth both the signature and the Authorization header drop out, while version and
// platform stay in the query.
TEST(CrashUpload, UnsignedRequestsCarryTheParametersAsTheirQuery) {
  qortest::HttpTestServer server;
  server.SetAnswer(kPath, {200, "ok"});
  UploadFixture fx(server.BaseUrl());
  CrashReportConfig::GetInstance().auth = false;
  fx.Dump("u.dmp", 2097152, 1000);
  EXPECT_EQ(fx.Pass(), "upload success\n");
  const auto r = server.Requests().at(0);
  EXPECT_EQ(r.query.count("sig"), 0u);
  EXPECT_EQ(r.query.at("version"), "9_8_7_6");
  EXPECT_FALSE(r.HasHeader("Authorization"));
}

TEST(CrashUpload, ServerErrorKeepsTheDumpAndPrintsTheFailure) {
  qortest::HttpTestServer server;
  server.SetAnswer(kPath, {500, "busy"});
  UploadFixture fx(server.BaseUrl());
  fx.Dump("e.dmp", 2097152, 1000);
  EXPECT_EQ(fx.Pass(), "error string :No error\nresponse : busy\nhost : " + server.BaseUrl() + "\n");
  EXPECT_EQ(fx.Files(), (std::vector<std::string>{"e.dmp"}));
}

TEST(CrashUpload, StalledServerIsSentToFourTimes) {
  qortest::HttpTestServer server;
  qortest::Answer stall{200, "late"};
  stall.stalls = 100;
  server.SetAnswer(kPath, stall);
  // The environment outlives the test, so the variable is set for this pass only and removed right
  // after it.
  setenv("QOR_CRASH_LOW_SPEED_SECONDS", "1", 1);
  UploadFixture fx(server.BaseUrl());
  fx.Dump("s.dmp", 2097152, 1000);
  const std::string out = fx.Pass();
  unsetenv("QOR_CRASH_LOW_SPEED_SECONDS");
  // The first send and three repeats, after which the dump is kept.
  EXPECT_EQ(server.Requests().size(), 4u);
  EXPECT_EQ(out.rfind("error string :Timeout was reached\nresponse : \nhost : ", 0), 0u) << out;
  EXPECT_EQ(fx.Files(), (std::vector<std::string>{"s.dmp"}));
}

TEST(CrashUpload, HttpsTrustsOnlyTheGivenCertificate) {
  qortest::TempDir certs;
  ASSERT_TRUE(qortest::HttpTestServer::MakeSelfSignedCertificate(certs / "cert.pem", certs / "key.pem"));
  qortest::HttpTestServer server(certs / "cert.pem", certs / "key.pem");
  server.SetAnswer(kPath, {200, "ok"});
  UploadFixture fx(server.BaseUrl());
  fx.Dump("t.dmp", 2097152, 1000);

  // The refused pass has to come first: it keeps the dump, which the second pass then sends and
  // deletes.
  const std::string refused = fx.Pass();
  EXPECT_EQ(refused.rfind("error string :", 0), 0u) << refused;
  EXPECT_NE(refused.find("host : " + server.BaseUrl()), std::string::npos);
  EXPECT_EQ(fx.Files(), (std::vector<std::string>{"t.dmp"}));

  // Server and certificate stay the same between the passes; this variable alone turns refusal
  // into success.
  setenv("QOR_CRASH_CA_FILE", (certs / "cert.pem").c_str(), 1);
  const std::string trusted = fx.Pass();
  unsetenv("QOR_CRASH_CA_FILE");
  EXPECT_EQ(trusted, "upload success\n");
  EXPECT_TRUE(fx.Files().empty());
}

}  // namespace
