// Attach, interactive, log and VTM uploads against the cloud platform test
// server: targets, the upload parameter text, resume, compression, early
// answers, stopping, and the hooks' values.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/Base64.h"
#include "cloud_fixture.h"
#include "http/FileClient.h"

namespace cloudtest {
namespace {

using qortest::CloudAnswer;
using qortest::CloudRequest;
using vantor::TFILEClient;

const char* const kAttach = "/2015-03-26/Corp/company/Upload/Attach";

struct Ended {
  uint32_t id;
  int reason;
  uint64_t offset;
  std::string url;
  std::string statusMsg;
};
std::mutex g_lock;
std::vector<Ended> g_ended;  // guarded by g_lock: slots 73, 74 and 83
std::function<void(uint32_t, uint64_t)> g_onProgress;  // set before an upload starts

void OnUpload(vantor::ServiceCore*, uint32_t id, int reason, uint64_t offset, const void* record, const char* url) {
  const auto* info = static_cast<const vantor::MediaThreadInfo*>(record);
  std::lock_guard<std::mutex> guard(g_lock);
  g_ended.push_back({id, reason, offset, url != nullptr ? url : "", info != nullptr ? info->media.statusMsg : ""});
}
void OnLog(vantor::ServiceCore*, uint32_t id, int reason) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_ended.push_back({id, reason, 0, "", ""});
}
void OnVtm(vantor::ServiceCore*, uint32_t id, int reason, const void*, const char* url) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_ended.push_back({id, reason, 0, url != nullptr ? url : "", ""});
}
void OnProgress(vantor::ServiceCore*, uint32_t id, uint64_t done, uint64_t) {
  if (g_onProgress) g_onProgress(id, done);
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + i / 11) & 0xff);
  return bytes;
}

std::string Decode64(const std::string& text) {
  std::string out(static_cast<size_t>(Base64DecodedSize(text.c_str())) + 1, '\0');
  out.resize(static_cast<size_t>(Base64Decode(reinterpret_cast<unsigned char*>(&out[0]), text.c_str())));
  return out;
}

std::string Gunzip(const std::string& gz) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  std::string out;
  char buffer[65536];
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

class UploadsTest : public CloudCoreTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_ended.clear();
    }
    g_onProgress = nullptr;
    CloudCoreTest::SetUp();
  }
  void TearDown() override {
    CloudCoreTest::TearDown();
    TFILEClient::SetCompressorForTest(nullptr);
    g_onProgress = nullptr;
  }
  void AdjustTable(vantor::CoreCallbackTable* table) override {
    table->slot[73] = vantor::ToCoreSlot(&OnUpload);
    table->slot[74] = vantor::ToCoreSlot(&OnLog);
    table->slot[77] = vantor::ToCoreSlot(&OnProgress);
    table->slot[83] = vantor::ToCoreSlot(&OnVtm);
  }
  // Queues an attach upload (message type `type`) and returns its id.
  uint32_t Start(const std::string& file, const std::string& url = "", int type = 7, uint64_t offset = 0,
                 const char* display = "photo.jpg", const char* extOpts = "") {
    uint32_t id = 0;
    EXPECT_EQ(0, core_->fileClient()->AsynUploadFile(&id, url.c_str(), "uuid-1", "company", "company-key",
                                                     file.c_str(), display, "bob", "", type, offset, 2, false,
                                                     "link-9", 0, "", extOpts, ""));
    return id;
  }
  Ended Result(uint32_t id) {
    Ended found{};
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(g_lock);
      for (const auto& e : g_ended) {
        if (e.id == id) {
          found = e;
          return true;
        }
      }
      return false;
    })) << "no result for " << id;
    return found;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    qortest::WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }
  std::string Port() const { return std::to_string(cloud_.port()); }
  qortest::TempDir dir_;
};

TEST_F(UploadsTest, TargetsAndTheParameterText) {
  const std::string file = Write("a.bin", Pattern(300));
  const std::string sig = "sig=[0-9A-F]{32}&token=uuid-1&type=2";
  struct Case {
    std::string url;
    std::string target;  // a pattern, empty: refused
    std::string host;
  } cases[] = {
      {"", "http://127\\.0\\.0\\.1:" + Port() + "/2015-03-26/Corp/company/Upload/Attach\\?" + sig,
       "127.0.0.1:" + Port()},
      {"http://localhost:" + Port() + "/p", "http://localhost:" + Port() + "/p\\?" + sig, "localhost:" + Port()},
      {"http://localhost/p", "", ""},
      {"/p", "http://127\\.0\\.0\\.1:" + Port() + "/p\\?" + sig, "127.0.0.1:" + Port()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const size_t before = cloud_.Requests().size();
    const uint32_t id = Start(file, c.url, 7, 0, "John's photo.jpg");
    const Ended ended = Result(id);
    if (c.target.empty()) {
      EXPECT_EQ(vantor::kFileErrArgument, ended.reason);
      EXPECT_EQ(before, cloud_.Requests().size());
      continue;
    }
    ASSERT_EQ(before + 1, cloud_.Requests().size());
    const CloudRequest request = cloud_.Requests().back();
    EXPECT_TRUE(std::regex_match(request.target, std::regex(c.target))) << request.target;
    EXPECT_EQ(c.host, request.Header("Host"));
    EXPECT_EQ("300", request.Header("Content-Length"));
    EXPECT_EQ(Pattern(300), request.body);
    EXPECT_EQ("{ 'msgType':'7','msgSender':'','msgReceiver':'bob','msgDomain':'','msgFileName':'John\\'s photo.jpg',"
              "'appId':'','deviceNo':'', 'deviceType':'0','msgId':'link-9|" +
                  std::to_string(id) + "','anonymity':'0','softVersion':'" + core_->serviceManager()->sdkVersion() +
                  "','rotate':'0','extOpts':'','osUAcc':''}",
              Decode64(request.Header("wob_params")));
  }
  // The extension text travels as its Base64.
  EXPECT_EQ(0, Result(Start(file, "", 7, 0, "photo.jpg", "hello")).reason);
  EXPECT_NE(std::string::npos,
            Decode64(cloud_.Requests().back().Header("wob_params")).find("'extOpts':'aGVsbG8=','osUAcc'"));
  // The attach answer's offset and file URL reach the hook.
  const Ended last = Result(Start(file));
  EXPECT_EQ(0, last.reason);
  EXPECT_EQ(300u, last.offset);
  EXPECT_EQ("http://files.example/uuid-1", last.url);
}

TEST_F(UploadsTest, ResumeAsksTheServerWhereToGoOn) {
  const std::string bytes = Pattern(5000);
  const std::string file = Write("r.bin", bytes);
  cloud_.Script(kAttach, CloudAnswer::Json(R"({"statusCode":"0","offset":"1000"})"));
  qortest::TraceLines::Take();
  const Ended ended = Result(Start(file, "", 7, 1));
  EXPECT_EQ(0, ended.reason);
  EXPECT_EQ(5000u, ended.offset);
  // The last line tells what was read of the file and its length.
  EXPECT_TRUE(AnyLineHas(",offset=5000,readlen=4000,dwfilelenth=5000,statusMsg="));
  const auto requests = cloud_.RequestsTo(kAttach);
  ASSERT_EQ(2u, requests.size());
  EXPECT_TRUE(std::regex_search(requests[0].target, std::regex("&isBreak=1$"))) << requests[0].target;
  EXPECT_EQ("0", requests[0].Header("Content-Length"));
  EXPECT_EQ("4000", requests[1].Header("Content-Length"));
  EXPECT_EQ("bytes=1000-5000/5000", requests[1].Header("Range"));
  EXPECT_EQ(bytes.substr(1000), cloud_.Uploaded("attach:uuid-1").substr(1000));
  // Nothing is left to send.
  cloud_.Script(kAttach, CloudAnswer::Json(R"({"statusCode":"0","offset":"5000"})"));
  EXPECT_EQ(vantor::kFileErrOffset, Result(Start(file, "", 7, 1)).reason);
  EXPECT_EQ(3u, cloud_.RequestsTo(kAttach).size());
}

// A statusCode beyond 32 bits, or an offset below 0, is a refusal, never
// success; an offset that fits is taken.
TEST_F(UploadsTest, AnswersWhoseNumbersDoNotFitAreRefusals) {
  const std::string file = Write("n.bin", Pattern(300));
  struct Case {
    const char* answer;
    int reason;
  } cases[] = {
      {R"({"statusCode":4294967296})", vantor::kFileErrJson},
      {R"({"statusCode":"4294967296"})", vantor::kFileErrJson},
      {R"({"statusCode":1e30})", vantor::kFileErrJson},
      {R"({"statusCode":-1})", -1},
      {R"({"statusCode":"0","offset":"-5"})", vantor::kFileErrJson},
      {R"({"statusCode":"0","offset":"300"})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    cloud_.Script(kAttach, CloudAnswer::Json(c.answer));
    const Ended ended = Result(Start(file));
    EXPECT_EQ(c.reason, ended.reason);
    if (c.reason == 0) {
      EXPECT_EQ(300u, ended.offset);
    }
  }
  // A resume whose server names an offset below 0 sends no body.
  cloud_.Script(kAttach, CloudAnswer::Json(R"({"statusCode":"0","offset":"-5"})"));
  const size_t before = cloud_.RequestsTo(kAttach).size();
  EXPECT_EQ(vantor::kFileErrJson, Result(Start(file, "", 7, 1)).reason);
  EXPECT_EQ(before + 1, cloud_.RequestsTo(kAttach).size());
}

TEST_F(UploadsTest, TypeSixIsSentCompressedOrPlainAsTypeSeven) {
  const std::string bytes = Pattern(20000);
  const std::string file = Write("c.txt", bytes);
  EXPECT_EQ(0, Result(Start(file, "", 6)).reason);
  CloudRequest request = cloud_.RequestsTo(kAttach).back();
  EXPECT_EQ(bytes, Gunzip(request.body));
  EXPECT_NE(std::string::npos, Decode64(request.Header("wob_params")).find("'msgType':'6'"));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(std::string::npos, entry.path().string().find(".quvgz")) << entry.path();
  }
  TFILEClient::SetCompressorForTest([](const std::string&, const std::string&) { return 1; });
  qortest::TraceLines::Take();
  EXPECT_EQ(0, Result(Start(file, "", 6)).reason);
  request = cloud_.RequestsTo(kAttach).back();
  EXPECT_EQ(bytes, request.body);
  EXPECT_NE(std::string::npos, Decode64(request.Header("wob_params")).find("'msgType':'7'"));
  EXPECT_TRUE(AnyLineHas("compressFile2Gz err ,alter msgInfo.media.msgType=SERVICE_CORE_MSG_TYPE_FILE_UNCOMPRESS"));
}

TEST_F(UploadsTest, EarlyAnswersStopOrLetTheUploadFinish) {
  const std::string file = Write("e.bin", Pattern(3 << 20));
  CloudAnswer refuse = CloudAnswer::Of(CloudAnswer::Kind::kEarly);
  refuse.body = R"({"statusCode":"7","statusMsg":"no room"})";
  cloud_.Script(kAttach, refuse);
  const Ended refused = Result(Start(file));
  EXPECT_EQ(7, refused.reason);
  EXPECT_EQ("no room", refused.statusMsg);
  CloudAnswer accept = CloudAnswer::Of(CloudAnswer::Kind::kEarly);
  accept.body = R"({"statusCode":"0"})";
  cloud_.Script(kAttach, accept);
  EXPECT_EQ(0, Result(Start(file)).reason);
}

TEST_F(UploadsTest, StoppingEmptyFilesAndUnknownIds) {
  const std::string file = Write("s.bin", Pattern(100000));
  g_onProgress = [this](uint32_t id, uint64_t) { core_->fileClient()->StopTransfer(id); };
  EXPECT_EQ(vantor::kFileErrStopped, Result(Start(file)).reason);
  g_onProgress = nullptr;
  EXPECT_EQ(vantor::kFileErrNoRecord, core_->fileClient()->StopTransfer(987654));
  EXPECT_EQ(vantor::kFileErrRead, Result(Start(Write("empty.bin", ""))).reason);
  // The head went out, no body byte followed (the stopped upload's request
  // may reach the server's list later, so look for this one by its length).
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& request : cloud_.RequestsTo(kAttach)) {
      if (request.Header("Content-Length") == "0" && request.body.empty()) return true;
    }
    return false;
  }));
  EXPECT_EQ(vantor::kFileErrOpen, Result(Start((dir_ / "missing.bin"))).reason);
}

TEST_F(UploadsTest, InteractiveUploadsTakeTheCallersOffset) {
  const std::string bytes = Pattern(3000);
  const std::string file = Write("i.bin", bytes);
  const Ended ended = Result(Start(file, "", 8, 1000));
  EXPECT_EQ(0, ended.reason);
  const CloudRequest request = cloud_.RequestsTo(kAttach).back();
  EXPECT_EQ(1u, cloud_.RequestsTo(kAttach).size());  // no resume query
  EXPECT_EQ("bytes=1000-3000/3000", request.Header("Range"));
  EXPECT_EQ(bytes.substr(1000), request.body);
}

TEST_F(UploadsTest, LogAndVtmUploads) {
  // A log file goes to the log path with the connection closed after it.
  const std::string log = Write("trace.gz", Pattern(12345));
  uint32_t id = 0;
  ASSERT_EQ(0, core_->fileClient()->AsynUploadLogFile(&id, "", log.c_str(), "company", "company-key"));
  EXPECT_EQ(0, Result(id).reason);
  CloudRequest request = cloud_.RequestsTo("/2015-03-26/Corp/company/Upload/Log").at(0);
  EXPECT_TRUE(std::regex_match(request.target,
                               std::regex(".*/Upload/Log\\?appId=&userName=&fileName=trace\\.gz")))
      << request.target;
  EXPECT_EQ("close", request.Header("Connection"));
  EXPECT_EQ(Pattern(12345), cloud_.Uploaded("log:trace.gz"));
  // An empty log file is sent as an empty body; the answer decides.
  id = 0;
  ASSERT_EQ(0, core_->fileClient()->AsynUploadLogFile(&id, "", Write("none.gz", "").c_str(), "company", "k"));
  EXPECT_EQ(0, Result(id).reason);

  // A VTM buffer the caller freed at once; a callback URL with a query.
  const std::string callback = "http://cb.example/done?a=1&b=2";
  auto* buffer = new unsigned char[4000];
  const std::string bytes = Pattern(4000);
  std::memcpy(buffer, bytes.data(), bytes.size());
  id = 0;
  qortest::TraceLines::Take();
  ASSERT_EQ(0, core_->fileClient()->AsynUploadVTMBuf(&id, "company", "company-key", "C:\\rec\\talk.vtm", buffer, 4000,
                                                     callback.c_str()));
  delete[] buffer;
  // At debug level the buffer is in the log, three characters a byte.
  std::string hex;
  char cell[4];
  for (unsigned char byte : bytes) {
    std::snprintf(cell, sizeof cell, "%02x ", byte);
    hex += cell;
  }
  EXPECT_EQ(12000u, hex.size());
  EXPECT_TRUE(AnyLineHas(hex));
  const Ended vtm = Result(id);
  EXPECT_EQ(0, vtm.reason);
  EXPECT_EQ("http://dl.example/talk.vtm", vtm.url);
  EXPECT_EQ(bytes, cloud_.Uploaded("vtm:talk.vtm"));
  request = cloud_.RequestsTo("/2015-03-26/Corp/company/Upload/VTM").at(0);
  EXPECT_EQ(callback, Decode64(request.query.at("callbackurl")));
  EXPECT_TRUE(request.signed_ok);
  // And from a file.
  id = 0;
  const std::string vtm_file = Write("v.vtm", Pattern(777));
  ASSERT_EQ(0, core_->fileClient()->AsynUploadVTMFile(&id, "company", "company-key", vtm_file.c_str(), ""));
  EXPECT_EQ(0, Result(id).reason);
  EXPECT_EQ(Pattern(777), cloud_.Uploaded("vtm:v.vtm"));
}

}  // namespace
}  // namespace cloudtest
