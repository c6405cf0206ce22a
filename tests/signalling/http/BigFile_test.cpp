// Block-wise resumable uploads (message type 15) against the cloud platform
// test server.
#include <cjson/cJSON.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "Utility/common/Base64.h"
#include "cloud_fixture.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "http/BigFileClient.h"
#include "http/HttpClient.h"

namespace cloudtest {
namespace {

using qortest::CloudAnswer;
using qortest::CloudRequest;
using vantor::TBIG_FILEClient;

const char* const kInit = "/2015-03-26/Corp/company/Upload/Init";
const char* const kBlock = "/2015-03-26/Corp/company/Upload/Block";
const char* const kComplete = "/2015-03-26/Corp/company/Upload/Complete";

struct Uploaded {
  uint32_t id;
  int reason;
  uint64_t offset;
  std::string offsetJson;
};
std::mutex g_lock;
std::vector<Uploaded> g_uploads;                       // guarded by g_lock
std::map<uint32_t, uint64_t> g_progress;               // guarded by g_lock

void OnUpload(vantor::ServiceCore*, uint32_t id, int reason, uint64_t offset, const void* record, const char*) {
  const auto* info = static_cast<const vantor::MediaThreadInfo*>(record);
  std::lock_guard<std::mutex> guard(g_lock);
  g_uploads.push_back({id, reason, offset, info != nullptr ? info->media.offsetJson : ""});
}
void OnProgress(vantor::ServiceCore*, uint32_t id, uint64_t done, uint64_t) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_progress[id] = std::max(g_progress[id], done);
}

// Compares big byte strings without printing them.
testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                     << ", first difference at " << at;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

class BigFileTest : public CloudCoreTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_uploads.clear();
      g_progress.clear();
    }
    CloudCoreTest::SetUp();
  }
  void TearDown() override {
    CloudCoreTest::TearDown();
    TBIG_FILEClient::SetWorkerLimitForTest(0);
  }
  void AdjustTable(vantor::CoreCallbackTable* table) override {
    table->slot[73] = vantor::ToCoreSlot(&OnUpload);
    table->slot[77] = vantor::ToCoreSlot(&OnProgress);
  }
  uint32_t Start(const std::string& file, const std::string& state = "", uint32_t id = 0, int* queued = nullptr) {
    const int ret = core_->fileClient()->AsynUploadFile(&id, "", "uuid-77", "company", "company-key", file.c_str(),
                                                        "big.bin", "bob", "", 15, 0, 1, false, "link-3", 0,
                                                        state.c_str(), "", "");
    if (queued != nullptr) *queued = ret;
    EXPECT_TRUE(queued != nullptr || ret == 0) << ret;
    return id;
  }
  Uploaded Result(uint32_t id) {
    Uploaded found{};
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(g_lock);
      for (const auto& u : g_uploads) {
        if (u.id == id) {
          found = u;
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
  qortest::TempDir dir_;
};

TEST_F(BigFileTest, InitialStateIsTheFormattedPrint) {
  EXPECT_EQ(
      "{\n\t\"serverToken\":\t\"T\",\n\t\"blockCutSize\":\t4194304,\n\t\"blocks\":\t[{\n\t\t\t\"blockIndex\":\t1,\n"
      "\t\t\t\"bUpload\":\t0\n\t\t}, {\n\t\t\t\"blockIndex\":\t2,\n\t\t\t\"bUpload\":\t0\n\t\t}],\n\t\"offset\":\t\"0\"\n}",
      TBIG_FILEClient::InitialState("T", 2));
  // The final offset goes after the member name, whatever the token holds.
  const std::string state = TBIG_FILEClient::InitialState("an-offset-token", 1);
  const std::string final_state = TBIG_FILEClient::FinalState(state, 42);
  cJSON* root = cJSON_Parse(final_state.c_str());
  ASSERT_NE(nullptr, root);
  EXPECT_STREQ("an-offset-token", cJSON_GetObjectItem(root, "serverToken")->valuestring);
  EXPECT_STREQ("42", cJSON_GetObjectItem(root, "offset")->valuestring);
  cJSON_Delete(root);
}

TEST_F(BigFileTest, TwoBlocksUploadAndAssemble) {
  cloud_.SetNextToken("T");
  const std::string bytes = Pattern(4194305);
  const uint32_t id = Start(Write("big.bin", bytes));
  const Uploaded u = Result(id);
  EXPECT_EQ(0, u.reason);
  EXPECT_EQ(4194305u, u.offset);
  EXPECT_TRUE(SameBytes(bytes, cloud_.Assembled("T")));
  EXPECT_TRUE(std::regex_search(u.offsetJson, std::regex("\"offset\":\"4194305\"\\}$"))) << u.offsetJson;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ(4194305u, g_progress[id]);
  }
  const CloudRequest init = cloud_.RequestsTo(kInit).at(0);
  EXPECT_TRUE(init.signed_ok);
  EXPECT_TRUE(std::regex_match(init.target, std::regex("http://127\\.0\\.0\\.1:[0-9]+/2015-03-26/Corp/company/"
                                                       "Upload/Init\\?sig=[0-9A-F]{32}")));
  EXPECT_EQ("{\"identifier\":\"uuid-77\",\"fileSize\":\"4194305\"}", init.body);
  const std::string params = init.Header("wob_params");
  std::string text(static_cast<size_t>(Base64DecodedSize(params.c_str())) + 1, '\0');
  text.resize(static_cast<size_t>(Base64Decode(reinterpret_cast<unsigned char*>(&text[0]), params.c_str())));
  EXPECT_EQ("{ 'msgType':'15','msgSender':'','msgReceiver':'bob','msgDomain':'','msgFileName':'big.bin','appId':'',"
            "'deviceNo':'', 'deviceType':'0','msgId':'link-3|" +
                std::to_string(id) + "','anonymity':'0','softVersion':'" + core_->serviceManager()->sdkVersion() + "','rotate':'0','extOpts':''}",
            text);
  const auto blocks = cloud_.RequestsTo(kBlock);
  ASSERT_EQ(2u, blocks.size());
  for (const auto& block : blocks) {
    EXPECT_EQ("keep-alive", block.Header("Connection"));
    EXPECT_EQ(block.query.at("blockId") == "1" ? "4194304" : "1", block.Header("Content-Length"));
  }
  EXPECT_EQ("{\"token\":\"T\",\"blocks\":\"1,2\"}", cloud_.RequestsTo(kComplete).at(0).body);
}

// Twenty-three whole blocks and a part, with the first block request cut off
// without an answer (its worker drops the connection and the block goes out
// again), at every pool size from one worker to six. Small blocks come from a
// resume state that has none confirmed yet: the same pipeline, fast.
TEST_F(BigFileTest, UnevenFileArrivesWholeAtEveryWorkerCountWithABlockSentTwice) {
  constexpr uint32_t kBlocks = 24;
  const std::string bytes = Pattern((kBlocks - 1) * 1000 + 321);
  const std::string file = Write("uneven.bin", bytes);
  for (int workers = 1; workers <= TBIG_FILEClient::kWorkers; ++workers) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    // The pool of the previous round has ended: this round's starts afresh.
    ASSERT_TRUE(WaitFor([] { return vantor::g_pTBIG_FILEClient.load()->workerCount() == 0; }));
    TBIG_FILEClient::SetWorkerLimitForTest(workers);
    const std::string token = "W" + std::to_string(workers);
    std::string state = TBIG_FILEClient::InitialState(token, kBlocks);
    state.replace(state.find("4194304"), 7, "1000");
    cloud_.Script(kBlock, CloudAnswer::Of(CloudAnswer::Kind::kClose), 1);
    const Uploaded u = Result(Start(file, state));
    EXPECT_EQ(0, u.reason);
    EXPECT_EQ(bytes.size(), u.offset);
    EXPECT_TRUE(SameBytes(bytes, cloud_.Assembled(token)));
    std::vector<std::string> sent;
    for (const auto& block : cloud_.RequestsTo(kBlock)) {
      if (block.query.at("token") == token) sent.push_back(block.query.at("blockId"));
    }
    EXPECT_EQ(kBlocks + 1, sent.size());
    EXPECT_EQ(kBlocks, std::set<std::string>(sent.begin(), sent.end()).size());
  }
}

TEST_F(BigFileTest, ResumeSendsOnlyTheMissingBlocks) {
  // Blocks of 10 bytes: 1 and 3 of 4 confirmed, 20 bytes so far.
  const std::string bytes = Pattern(35);
  std::string state = TBIG_FILEClient::InitialState("R", 4);
  state.replace(state.find("4194304"), 7, "10");
  for (int block : {1, 3}) {
    const std::string mark = "blockIndex\":\t" + std::to_string(block) + ",";
    state[state.find(mark) + mark.size() + 15] = '1';
  }
  state.replace(state.rfind("\"0\""), 3, "\"20\"");
  const uint32_t id = Start(Write("r.bin", bytes), state);
  const Uploaded u = Result(id);
  EXPECT_EQ(0, u.reason);
  EXPECT_EQ(35u, u.offset);
  EXPECT_TRUE(cloud_.RequestsTo(kInit).empty());
  std::vector<std::string> sent;
  for (const auto& block : cloud_.RequestsTo(kBlock)) sent.push_back(block.query.at("blockId"));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ((std::vector<std::string>{"2", "4"}), sent);
  EXPECT_TRUE(SameBytes(bytes.substr(10, 10), cloud_.Blocks("R").at(2)));
  EXPECT_TRUE(SameBytes(bytes.substr(30), cloud_.Blocks("R").at(4)));
  EXPECT_EQ("{\"token\":\"R\",\"blocks\":\"1,2,3,4\"}", cloud_.RequestsTo(kComplete).at(0).body);
  // A state that names no server token starts afresh.
  const uint32_t fresh = Start(Write("f.bin", Pattern(7)), "{\"offset\":\"3\"}");
  EXPECT_EQ(0, Result(fresh).reason);
  EXPECT_EQ(1u, cloud_.RequestsTo(kInit).size());
}

// A statusCode beyond 32 bits, or one that is no number, is a refusal at
// each step, and a resume state whose offset is below 0 starts nothing: none
// is taken as success, and a refused block is not stored.
TEST_F(BigFileTest, NumbersThatDoNotFitAreNeverSuccess) {
  const std::string file = Write("n.bin", Pattern(100));
  struct Case {
    const char* step;
    const char* answer;
    int expected;
  } cases[] = {
      {kInit, R"({"statusCode":"4294967296","token":"T"})", vantor::kFileErrJson},
      {kBlock, R"({"statusCode":4294967296})", vantor::kFileErrJson},
      {kBlock, R"({"statusCode":-1})", -1},
      {kComplete, R"({"statusCode":1e30})", vantor::kFileErrJson},
      {kInit, R"({"statusCode":"error","token":"T"})", vantor::kFileErrJson},
      {kBlock, R"({"statusCode":"fail"})", vantor::kFileErrJson},
      {kBlock, R"({"statusCode":null})", vantor::kFileErrJson},
      {kBlock, R"({"statusCode":true})", vantor::kFileErrJson},
      {kBlock, R"({"statusCode":0.5})", vantor::kFileErrJson},
      {kComplete, R"({"statusCode":{"code":5}})", vantor::kFileErrJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.answer);
    cloud_.Script(c.step, CloudAnswer::Json(c.answer));
    const Uploaded result = Result(Start(file));
    EXPECT_EQ(c.expected, result.reason);
    if (c.step == kBlock) {
      EXPECT_EQ(std::string::npos, result.offsetJson.find("\"bUpload\":\t1")) << result.offsetJson;
    }
    cloud_.ClearScript(c.step);
  }
  const size_t sent = cloud_.Requests().size();
  std::string state = TBIG_FILEClient::InitialState("R", 1);
  state.replace(state.rfind("\"0\""), 3, "\"-5\"");
  EXPECT_EQ(vantor::kFileErrArgument, Result(Start(file, state)).reason);
  EXPECT_EQ(sent, cloud_.Requests().size());
}

TEST_F(BigFileTest, WorkerRetryRules) {
  const std::string file = Write("one.bin", Pattern(100));
  struct Case {
    const char* name;
    CloudAnswer answer;
    int times;
    int expected;
  } cases[] = {
      {"busy until a worker's twenty-first", CloudAnswer::Json(R"({"statusCode":"560051"})"), 200, 560051},
      {"dropped connections", CloudAnswer::Of(CloudAnswer::Kind::kClose), 200, vantor::kFileErrClosed},
      {"status 500", CloudAnswer::Json("{}", 500), 1, 500},
      {"other statusCode", CloudAnswer::Json(R"({"statusCode":"4"})"), 1, 4},
      {"not JSON, then accepted", CloudAnswer::Json("oops"), 1, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = cloud_.RequestsTo(kBlock).size();
    cloud_.Script(kBlock, c.answer, c.times);
    const uint32_t id = Start(file);
    EXPECT_EQ(c.expected, Result(id).reason);
    const size_t sent = cloud_.RequestsTo(kBlock).size() - before;
    if (c.expected == 560051) {
      EXPECT_GE(sent, 21u);
      EXPECT_LE(sent, 6u * 20 + 1);
    }
    if (c.expected == 0) {
      EXPECT_EQ(2u, sent);
    }
    cloud_.ReleaseSilences();
    // Left-over scripted answers must not reach the next case.
    cloud_.ClearScript(kBlock);
  }
}

TEST_F(BigFileTest, StopAllDuringABlockAndResumeFromTheReportedState) {
  cloud_.SetNextToken("S");
  const std::string bytes = Pattern(4194304 + 5000);
  const std::string file = Write("s.bin", bytes);
  CloudAnswer slow = CloudAnswer::Json(R"({"statusCode":"0"})");
  slow.delay = 2000ms;
  cloud_.Script(kBlock, slow, 2);
  const uint32_t id = Start(file);
  ASSERT_TRUE(WaitFor([&] { return !cloud_.RequestsTo(kBlock).empty(); }));
  core_->fileClient()->StopAllTransfers();
  const Uploaded stopped = Result(id);
  EXPECT_EQ(vantor::kFileErrStopped, stopped.reason);
  ASSERT_NE(std::string::npos, stopped.offsetJson.find("serverToken"));
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_uploads.clear();
  }
  const uint32_t again = Start(file, stopped.offsetJson);
  EXPECT_EQ(0, Result(again).reason);
  EXPECT_EQ(1u, cloud_.RequestsTo(kInit).size());
  EXPECT_TRUE(SameBytes(bytes, cloud_.Assembled("S")));
}

TEST_F(BigFileTest, FilesThatCannotBeSentAndIdsInUse) {
  EXPECT_EQ(vantor::kFileErrRead, Result(Start(Write("empty.bin", ""))).reason);
  EXPECT_EQ(vantor::kFileErrOpen, Result(Start(dir_ / "none.bin")).reason);
  CloudAnswer slow = CloudAnswer::Json(R"({"statusCode":"0"})");
  slow.delay = 300ms;
  cloud_.Script(kComplete, slow);
  const uint32_t id = Start(Write("a.bin", Pattern(50)));
  int queued = 0;
  Start(Write("b.bin", Pattern(50)), "", id, &queued);
  EXPECT_EQ(vantor::kFileErrQueued, queued);
  EXPECT_EQ(0, Result(id).reason);
}

TEST_F(BigFileTest, UploadsOneAfterAnotherAndAFileIdUsedAgain) {
  const std::string a = Pattern(3000), b = Pattern(4000);
  cloud_.SetNextToken("A");
  const uint32_t first = Start(Write("a.bin", a));
  EXPECT_EQ(0, Result(first).reason);
  cloud_.SetNextToken("B");
  const uint32_t second = Start(Write("b.bin", b));
  EXPECT_EQ(0, Result(second).reason);
  EXPECT_TRUE(SameBytes(a, cloud_.Assembled("A")));
  EXPECT_TRUE(SameBytes(b, cloud_.Assembled("B")));
  // A failed upload leaves none of its blocks for the next one.
  cloud_.SetNextToken("F");
  cloud_.Script(kBlock, CloudAnswer::Json(R"({"statusCode":"9"})"), 1);
  const uint32_t failed = Start(Write("f.bin", Pattern(5000)));
  EXPECT_EQ(9, Result(failed).reason);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_uploads.clear();
  }
  cloud_.SetNextToken("G");
  const std::string g = Pattern(6000);
  EXPECT_EQ(0, Result(Start(Write("g.bin", g), "", failed)).reason);
  EXPECT_TRUE(SameBytes(g, cloud_.Assembled("G")));
  EXPECT_EQ(1u, cloud_.Blocks("G").size());
}

// A block whose answer comes only after its upload has ended (stopped) and
// the next upload of the same file id has started: whatever that answer
// says, it is not that upload's, which completes with its own blocks alone.
// At every pool size.
TEST_F(BigFileTest, ALateBlockAnswerOfAnEndedUploadLeavesTheNextUploadOfItsIdAlone) {
  const std::string first = Pattern(500), second = Pattern(5 * 1000 + 7);
  const std::string first_file = Write("late-a.bin", first), second_file = Write("late-b.bin", second);
  // Small blocks from resume states with none confirmed: no Init, fast.
  auto state = [](const std::string& token, uint32_t blocks) {
    std::string text = TBIG_FILEClient::InitialState(token, blocks);
    return text.replace(text.find("4194304"), 7, "1000");
  };
  const struct {
    const char* name;
    const char* answer;
    int result;  // the worker's own result for the late block
  } lates[] = {
      {"accepted", R"({"statusCode":"0"})", vantor::kFileErrNoRecord},
      {"refused", R"({"statusCode":"9"})", 9},
  };
  int round = 0;
  for (int workers = 1; workers <= TBIG_FILEClient::kWorkers; ++workers) {
    for (const auto& late : lates) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + late.name);
      const std::string n = std::to_string(++round);
      ASSERT_TRUE(WaitFor([] { return vantor::g_pTBIG_FILEClient.load()->workerCount() == 0; }));
      TBIG_FILEClient::SetWorkerLimitForTest(workers);
      {
        std::lock_guard<std::mutex> guard(g_lock);
        g_uploads.clear();
      }
      CloudAnswer held_late = CloudAnswer::Json(late.answer);
      held_late.hold = "late" + n;
      cloud_.Script(kBlock, held_late, 1);
      const uint32_t id = Start(first_file, state("A" + n, 1));
      ASSERT_TRUE(WaitFor([&] {
        for (const auto& block : cloud_.RequestsTo(kBlock)) {
          if (block.query.at("token") == "A" + n) return true;
        }
        return false;
      }));
      ASSERT_EQ(0, core_->fileClient()->StopTransfer(id));
      EXPECT_EQ(vantor::kFileErrStopped, Result(id).reason);
      ASSERT_TRUE(WaitFor([&] { return !core_->fileClient()->HasTransfer(id); }));
      {
        std::lock_guard<std::mutex> guard(g_lock);
        g_uploads.clear();
      }
      // The next upload's first block waits too, so that it is still running
      // when the late answer is taken.
      CloudAnswer held_next = CloudAnswer::Json(R"({"statusCode":"0"})");
      held_next.hold = "next" + n;
      cloud_.Script(kBlock, held_next, 1);
      ASSERT_EQ(id, Start(second_file, state("B" + n, 6), id));
      cloud_.ReleaseHold("late" + n);
      const std::string taken = "uploadBlock2Server,ret=" + std::to_string(late.result) + ",fileId=" +
                                std::to_string(id) + ",blockId=1,size=500";
      ASSERT_TRUE(WaitFor([&] { return AnyLineHas(taken); }));
      cloud_.ReleaseHold("next" + n);
      const Uploaded u = Result(id);
      EXPECT_EQ(0, u.reason);
      EXPECT_EQ(second.size(), u.offset);
      EXPECT_TRUE(SameBytes(second, cloud_.Assembled("B" + n)));
      EXPECT_EQ(6u, cloud_.Blocks("B" + n).size());
    }
  }
}

// Init and Complete that cannot be sent end with 171260, not with a
// receive failure: here a Complete too long for a server that never reads.
TEST_F(BigFileTest, ACompleteThatCannotBeSentEndsWith171260) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  const int small = 4096;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  ASSERT_EQ(0, listen(listener, 4));  // connections wait in the backlog, never read
  core_->fileClient()->SetFileServerAddress("127.0.0.1", ntohs(address.sin_port));
  // A send that finds no room within the client's time-out fails; a small
  // send buffer makes it find none soon.
  vantor::TFILEClient::SetDefaultTimeOutForTest(1);
  vantor::Vrq_THttpClient::SetSocketCreatedHookForTest([](int fd) {
    const int bytes = 4096;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  });
  // A resume state with every one of 20000 one-byte blocks confirmed: the
  // upload goes straight to a Complete listing them all (over 100 kB).
  constexpr uint32_t kBlocks = 20000;
  std::string state = TBIG_FILEClient::InitialState("C", kBlocks);
  state.replace(state.find("4194304"), 7, "1");
  for (size_t at = state.find("\"bUpload\":\t0"); at != std::string::npos; at = state.find("\"bUpload\":\t0", at)) {
    state[at + 11] = '1';
  }
  state.replace(state.rfind("\"0\""), 3, "\"10\"");
  const Uploaded u = Result(Start(Write("c.bin", Pattern(10)), state));
  vantor::Vrq_THttpClient::SetSocketCreatedHookForTest(nullptr);
  close(listener);
  EXPECT_EQ(vantor::kFileErrSend, u.reason);
}

}  // namespace
}  // namespace cloudtest
