// The conference service's request road at the signalling test server:
// numbering and records, answers routed by the request they belong to,
// and the server-side requests' bodies.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "QorClient/QorCallbackTables.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "decode_raw.h"
#include "exports_fixture.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"
#include "serviceConference/serviceConference.h"

namespace qortest::exports {
namespace {

using vantor::ConfRequest;
using vantor::SerialNumberInfo;

// One handler call as the tests see it. The texts are owned copies, so an entry can be read after
// the callback has returned.
struct Answer {
  std::string handler;
  uint32_t clientno = 0;
  std::string confId;
  int reason = 0;
  std::string json;
};

// Guards the recorded answers, since handlers can run on a thread other than the one that reads
// them.
std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Answer> g_answers;  // guarded by g_lock

// Shared end of the five handlers below. A null text is stored as "(null)", because building a
// std::string from a null pointer is undefined, and so that null stays distinct from an empty
// string in the checks.
void Note(const char* handler, uint32_t c, const char* conf, int r, const char* j) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_answers.push_back({handler, c, conf != nullptr ? conf : "(null)", r, j != nullptr ? j : "(null)"});
  g_changed.notify_all();
}
// Each wrapper adds a fixed tag, which is how a test tells which entry of the callback table was
// called.
void OnSendCmd(uint32_t c, const char* conf, int r, const char* j) { Note("sendCmd", c, conf, r, j); }
// This callback has no conference argument, so an empty id is recorded instead of "(null)".
void OnAppSetting(uint32_t c, int r, const char* j) { Note("appSetting", c, "", r, j); }
void OnUpdate(uint32_t c, const char* conf, int r, const char* j) { Note("update", c, conf, r, j); }
void OnJoin(uint32_t c, const char* conf, int r, const char* j) { Note("join", c, conf, r, j); }
void OnQuit(uint32_t c, const char* conf, int r, const char* j) { Note("quit", c, conf, r, j); }

// Empties the record in one step and does not wait. It suits tests that call ManageConferenceResp
// themselves, where the answer is already recorded when that call returns.
std::vector<Answer> TakeAnswers() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Answer> out;
  out.swap(g_answers);
  return out;
}

// For answers that come over the connection. Takes the oldest answer only and leaves later ones
// queued; on a time-out it returns false and leaves *out as it was.
bool WaitAnswer(Answer* out) {
  std::unique_lock<std::mutex> guard(g_lock);
  // The predicate is tested before sleeping, so an answer noted before this call is not missed,
  // and a spurious wake-up does not end the wait.
  if (!g_changed.wait_for(guard, kWait, [] { return !g_answers.empty(); })) return false;
  *out = g_answers.front();
  g_answers.erase(g_answers.begin());
  return true;
}

// Lists the top-level names in the order they were written, so one comparison checks presence,
// absence and order: {"confId":"c1","appData":"ad"} gives "confId,appData". Text that does not
// parse gives an empty string. The body must be an object, as array elements have no name to
// append.
std::string Keys(const std::string& body) {
  std::unique_ptr<cJSON, void (*)(cJSON*)> parsed(cJSON_Parse(body.c_str()), cJSON_Delete);
  std::string keys;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, parsed.get()) {
    if (!keys.empty()) keys += ",";
    keys += item->string;
  }
  return keys;
}

class ConferenceServiceTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // The callback table is global, so it is saved here and put back in TearDown; otherwise one
    // test's handlers would stay installed for the next.
    saved_ = vantor::g_conference_cbInterface;
    // Drops answers left over from an earlier test, which would spoil the counts.
    TakeAnswers();
  }
  void TearDown() override {
    vantor::g_conference_cbInterface = saved_;
    ExportsTest::TearDown();
  }
  void Handlers() {
    vantor::g_conference_cbInterface.onConferenceSendCmd = &OnSendCmd;
    vantor::g_conference_cbInterface.onConferenceGetAppSetting = &OnAppSetting;
    vantor::g_conference_cbInterface.onUpdateConference = &OnUpdate;
    vantor::g_conference_cbInterface.onMemberJoinConference = &OnJoin;
    vantor::g_conference_cbInterface.onMemberQuitConference = &OnQuit;
  }
  vantor::QorserviceConference* conf() { return core()->conference(); }
  // The request under `serial` as the server got it: path, wire type and body.
  std::string Body(uint32_t serial, std::string* path = nullptr, MsgLiteInner* frameOut = nullptr) {
    MsgLiteInner frame;
    if (!ServerGot(serial, &frame)) return "<nothing sent>";
    if (frameOut != nullptr) *frameOut = frame;
    comm::MsgDataInner wrapper;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &wrapper));
    ConferenceMessageInner request;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &request));
    if (path != nullptr) *path = request.path();
    std::string body;
    EXPECT_TRUE(vantor::proto::Base64Decode(request.content(), &body));
    return body;
  }
  bool Sent(uint32_t serial) {
    for (const auto& m : server_.Received()) {
      if (m.protoclientno() == serial) return true;
    }
    return false;
  }
  vantor::QorConferenceCallbacks saved_{};
};

TEST_F(ConferenceServiceTest, RequestsAreNumberedAndRecordedBeforeTheyLeave) {
  // Unanswered, so the records stay to be read.
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  // The rule is keyed by 30, the frame type that conference requests carry.
  server_.SetRule(30, silence);
  InitializeConnected();
  // A cell that is not zero supplies the serial: 57 goes in, comes back unchanged and is the key
  // the record is found under.
  uint32_t serial = 57;
  const uint32_t before = core()->parlix_getTcpMsgId();
  ASSERT_EQ(0, conf()->SendConferenceRequest(&serial, "/REST/Conference/Info?source=SDK", "{}", 4, "c1", 1, true,
                                             ConfRequest::kInfo));
  EXPECT_EQ(57u, serial);
  EXPECT_EQ(before + 1, core()->parlix_getTcpMsgId());
  SerialNumberInfo info;
  ASSERT_EQ(0, conf()->SerialNumberInfoMapFind(57, &info));
  EXPECT_EQ(4, info.requestType);
  EXPECT_EQ(ConfRequest::kInfo, info.request);
  EXPECT_STREQ("c1", info.confId);

  // No cell: the request still has a serial and a record.
  const std::string longId(130, 'q');
  ASSERT_EQ(0, conf()->SendConferenceRequest(nullptr, "/REST/Conference/Info?source=SDK", "{}", 4, longId.c_str(), 1,
                                             true, ConfRequest::kInfo));
  uint32_t unnamed = 0;
  // With no cell to read the serial from, it is recovered from the server's side by matching the
  // frame's router text, which carries all 130 characters.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        for (const auto& m : server_.Received()) {
          if (m.protorouter() == longId) unnamed = m.protoclientno();
        }
        return unnamed != 0;
      },
      kWait));
  ASSERT_EQ(0, conf()->SerialNumberInfoMapFind(unnamed, &info));
  // The record keeps only the first 127 of the 130 characters, so a long id read back from a
  // record is not the full one.
  EXPECT_EQ(std::string(127, 'q'), info.confId);

  // Not queued: no record is left behind.
  uint32_t refused = 0;
  // An empty path is refused with 171130, yet the cell has been given a number by then. That
  // number is what allows the lookup below to show that no record remains.
  EXPECT_EQ(171130, conf()->SendConferenceRequest(&refused, "", "{}", 4, "c1", 1, true, ConfRequest::kInfo));
  EXPECT_NE(0u, refused);
  EXPECT_EQ(vantor::kConfMapNotFound, conf()->SerialNumberInfoMapFind(refused, nullptr));
}

TEST_F(ConferenceServiceTest, AnswersReachTheHandlerOfTheirOwnRequest) {
  Initialize();
  Handlers();
  struct Row {
    int reason;
    const char* json;
    int result;
  };
  // Each row is reason in, JSON in, result out. Only a reason of 200 is refined by the body: a
  // statusCode string such as "111700" becomes 111700, while "000000", a missing code, a numeric
  // code or unparseable text leaves 200. Any other reason, such as 404, passes through even when
  // the body reports "000000".
  const Row rows[] = {
      {200, R"({"statusCode":"000000"})", 200}, {200, R"({"statusCode":"111700"})", 111700},
      {200, R"({"x":1})", 200},                 {200, R"({"statusCode":5})", 200},
      {200, "{not json", 200},                  {171132, R"({"statusCode":"000000"})", 171132},
      {404, R"({"statusCode":"000000"})", 404},
  };
  uint32_t serial = 1000;
  for (const Row& row : rows) {
    ++serial;
    uint32_t cell = serial;
    // Registering directly stands in for a real send, so no connection is needed. Each row takes a
    // new serial because an answer uses up its record.
    ASSERT_EQ(0, conf()->RegisterRequestSerial(&cell, 59, "c7", nullptr, true, 1, ConfRequest::kSendCmd));
    conf()->ManageConferenceResp(serial, row.reason, row.json);
    const auto answers = TakeAnswers();
    ASSERT_EQ(1u, answers.size()) << row.json;
    EXPECT_EQ("sendCmd", answers[0].handler);
    EXPECT_EQ(row.result, answers[0].reason) << row.reason << " " << row.json;
    EXPECT_EQ("c7", answers[0].confId);
    // The text is handed on unchanged, even when it is not valid JSON.
    EXPECT_EQ(row.json, answers[0].json);
  }

  // Twice, or never asked: nothing more.
  conf()->ManageConferenceResp(serial, 200, "{}");
  conf()->ManageConferenceResp(99999, 200, "{}");
  EXPECT_TRUE(TakeAnswers().empty());

  // An update shares the join's wire type, and keeps its own handler.
  uint32_t update = 2001;
  conf()->RegisterRequestSerial(&update, 3, "c8", nullptr, true, 1, ConfRequest::kUpdate);
  conf()->ManageConferenceResp(update, 200, "{}");
  auto answers = TakeAnswers();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("update", answers[0].handler);

  // A quit sent before the cache is wiped still finds its conference id.
  uint32_t quit = 2002;
  conf()->RegisterRequestSerial(&quit, 4, "c9", nullptr, true, 1, ConfRequest::kMemberQuit);
  // The wipe clears the current conference id but not the pending request records, and the quit's
  // answer takes "c9" from its record.
  EXPECT_EQ(0, conf()->WipeCache());
  EXPECT_EQ("", conf()->currentConfId());
  conf()->ManageConferenceResp(quit, 200, "{}");
  answers = TakeAnswers();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("quit", answers[0].handler);
  EXPECT_EQ("c9", answers[0].confId);

  // The application-setting answer names no conference.
  uint32_t setting = 2003;
  conf()->RegisterRequestSerial(&setting, 58, "", nullptr, true, 1, ConfRequest::kGetAppSetting);
  conf()->ManageConferenceResp(setting, 200, R"({"a":1})");
  answers = TakeAnswers();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ("appSetting", answers[0].handler);
  EXPECT_EQ(R"({"a":1})", answers[0].json);
}

TEST_F(ConferenceServiceTest, ServerSideRequestBodies) {
  InitializeConnected();
  uint32_t s = 0;
  ASSERT_EQ(0, conf()->AsynConferenceSendCmd(&s, "c1", 1, nullptr, "go"));
  std::string path;
  std::string body = Body(s, &path);
  EXPECT_EQ("/REST/Conference/SendCmd?source=SDK", path);
  // An all-members value of 1 with no member list writes allMembers and no list.
  EXPECT_EQ("confId,cmdData,allMembers", Keys(body)) << body;

  s = 0;
  // Bad arguments show in the return value: 171559 for a member text that is empty of members, not
  // JSON or without the expected key, and 171550 for an empty command.
  EXPECT_EQ(171559, conf()->AsynConferenceSendCmd(&s, "c1", 0, R"({"members":[]})", "go"));
  EXPECT_EQ(171550, conf()->AsynConferenceSendCmd(&s, "c1", 0, nullptr, ""));
  EXPECT_EQ(171559, conf()->AsynConferenceMediaControl(&s, "c1", 0, 0, "not json", 1, nullptr));
  EXPECT_EQ(171559, conf()->AsynConferenceRecord(&s, "c1", 1, R"({"other":1})"));

  // The cell is cleared before each request because a leftover number would be reused as the next
  // serial, and Body could then pick up the wrong frame.
  s = 0;
  // Here -1 means not given, so allMembers is left out and the list is written in its place.
  ASSERT_EQ(0, conf()->AsynConferenceSendCmd(&s, "c1", -1, R"({"dstMembers":[{"memberId":"m","idType":2}]})", "go"));
  body = Body(s);
  EXPECT_EQ("confId,dstMembers,cmdData", Keys(body)) << body;

  s = 0;
  ASSERT_EQ(0, conf()->AsynConferenceMediaControl(&s, "c1", -1, -1, nullptr, -1, "ad"));
  EXPECT_EQ("confId,appData", Keys(Body(s, &path)));
  EXPECT_EQ("/REST/Conference/Member/MediaControl?source=SDK", path);

  s = 0;
  ASSERT_EQ(0, conf()->AsynConferenceRecord(&s, "c1", 1, R"({"members":"all"})"));
  body = Body(s, &path);
  EXPECT_EQ("/REST/Conference/MediaControl/Record?source=SDK", path);
  // cJSON's formatted output puts a tab after the colon, so the search text needs one too.
  EXPECT_NE(std::string::npos, body.find("\"members\":\t\"all\"")) << body;

  s = 0;
  // Zero is a real value and -1 is an absent one: the trailing 0 appears as loop, while the -1
  // before it adds no key.
  ASSERT_EQ(0, conf()->AsynConferenceAudioPlay(&s, "c1", "http://f", -1, 0));
  body = Body(s, &path);
  EXPECT_EQ("/REST/Conference/MediaControl/AudioPlay?source=SDK", path);
  EXPECT_EQ("confId,fileUrl,loop", Keys(body));

  s = 0;
  ASSERT_EQ(0, conf()->AsynGetConferenceRecordList(&s, "c1", 0, -1, 10));
  EXPECT_EQ("confId,historyConf,pageSize", Keys(Body(s, &path)));
  EXPECT_EQ("/REST/Conference/Record/List?source=SDK", path);

  s = 0;
  MsgLiteInner frame;
  ASSERT_EQ(0, conf()->AsynConferenceGetAppSetting(&s));
  // This request has no body at all, not even an empty JSON object.
  EXPECT_EQ("", Body(s, &path, &frame));
  EXPECT_EQ("/REST/Conference/AppSetting/Get?source=SDK", path);
  // An absent router and an empty one are both accepted, as the request belongs to no conference.
  EXPECT_FALSE(frame.has_protorouter() && !frame.protorouter().empty());
}

TEST_F(ConferenceServiceTest, ACommandEndToEnd) {
  InitializeConnected();
  Handlers();
  ConferenceMessageRespInner answer;
  // The reply is built from the inside out, mirroring what Body takes apart: JSON as Base64, a
  // delimited message, then a delimited wrapper of type 59, the same type the request carries.
  answer.set_res(vantor::proto::Base64Encode(R"({"statusCode":"000000"})"));
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(59);
  wrapper.set_data(vantor::proto::EncodeDelimited(answer));
  qorpeer::AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(wrapper);
  server_.SetRule(30, rule);

  uint32_t s = 0;
  ASSERT_EQ(0, conferenceSendCmd(&s, "conf-5", 1, nullptr, "hello"));
  MsgLiteInner frame;
  std::string path;
  const std::string body = Body(s, &path, &frame);
  EXPECT_EQ(30u, frame.prototype());
  EXPECT_EQ("conf-5", frame.protorouter());
  EXPECT_EQ("/REST/Conference/SendCmd?source=SDK", path);
  EXPECT_NE(std::string::npos, body.find("\"cmdData\":\t\"hello\""));
  // The same frame through a decoder that knows no schema.
  comm::MsgDataInner sentWrapper;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &sentWrapper));
  EXPECT_EQ(59u, sentWrapper.msgtype());
  ConferenceMessageInner sent;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(sentWrapper.data(), &sent));
  // The typed decoding relies on the generated classes and would not notice renumbered fields. The
  // raw dump pins path to field 1 and content to field 2.
  const std::string raw = qortest::DecodeRaw(sent.SerializeAsString());
  EXPECT_NE(std::string::npos, raw.find("1: \"/REST/Conference/SendCmd?source=SDK\"")) << raw;
  EXPECT_NE(std::string::npos, raw.find("2: \"" + vantor::proto::Base64Encode(body) + "\"")) << raw;

  Answer got;
  ASSERT_TRUE(WaitAnswer(&got));
  EXPECT_EQ("sendCmd", got.handler);
  EXPECT_EQ(s, got.clientno);
  EXPECT_EQ(200, got.reason);
  EXPECT_EQ(R"({"statusCode":"000000"})", got.json);
  EXPECT_EQ("conf-5", got.confId);
  // Checking straight after the wait relies on the record being removed before the handler is
  // called.
  EXPECT_EQ(vantor::kConfMapNotFound, conf()->SerialNumberInfoMapFind(s, nullptr));

  // Unanswered: the service manager's time-out reaches the handler.
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(30, silence);
  core()->parlix_core_setAckTimeout(0, 1);
  uint32_t quiet = 0;
  ASSERT_EQ(0, conferenceSendCmd(&quiet, "conf-5", 1, nullptr, "again"));
  ASSERT_TRUE(WaitAnswer(&got));
  EXPECT_EQ(quiet, got.clientno);
  // The time-out arrives as an ordinary answer whose reason is not 200, so it is passed on as it
  // is, and its record is removed as well.
  EXPECT_EQ(171137, got.reason);
  EXPECT_EQ(vantor::kConfMapNotFound, conf()->SerialNumberInfoMapFind(quiet, nullptr));
}

TEST_F(ConferenceServiceTest, PasswordsReachTheServerAndNoLine) {
  InitializeConnected();
  // Distinctive texts, so that a match in a log line cannot be a coincidence.
  const std::string owner = "OWNER-MARK-5x7", pass = "PASS-MARK-9q2";
  // Discards earlier trace lines, so the loop below reads only those written from here on.
  qortest::TraceLines::Take();
  uint32_t s = 0;
  ASSERT_EQ(0, conf()->AsynCreateConference(&s, owner.c_str(), pass.c_str(), "n", 1, 9, 1, nullptr, 1, nullptr,
                                            nullptr, nullptr, 60, 0, 0, 0, 0, 1, 0, 0, nullptr, 1, nullptr, 0, 0,
                                            nullptr, 0));
  // Shows that the password really was sent; without this, its absence from the logs would prove
  // nothing.
  EXPECT_NE(std::string::npos, Body(s).find(pass));
  uint32_t u = 0;
  ASSERT_EQ(0, conf()->AsynUpdateConference(&u, "c1", owner.c_str(), pass.c_str(), "n", 1, 9, 1, nullptr, 1, nullptr,
                                            nullptr, nullptr, 60, 0, 0, 0, 1, 0, 0, nullptr, 1, 0));
  EXPECT_NE(std::string::npos, Body(u).find(owner));
  // The answer path is covered too: the reply itself carries the password and must not be traced.
  conf()->ManageConferenceResp(s, 200, (R"({"password":")" + pass + R"("})").c_str());
  for (const std::string& line : qortest::TraceLines::Take()) {
    EXPECT_EQ(std::string::npos, line.find(pass)) << line;
    EXPECT_EQ(std::string::npos, line.find(owner)) << line;
  }
  EXPECT_FALSE(sdkLog_.Contains(pass));
  EXPECT_FALSE(sdkLog_.Contains(owner));
}

// Requests, answers and wipes from several threads at once; the sanitizer
// build is what judges this.
TEST_F(ConferenceServiceTest, SendingAnsweringAndWipingTogether) {
  InitializeConnected();
  Handlers();
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  // Guards serials, the hand-over from the four senders to the answering thread.
  std::mutex serialsLock;
  std::vector<uint32_t> serials;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        uint32_t s = 0;
        // Each sender keeps a single id, so its 50 inserts hit the same key while other threads
        // insert, answer and wipe.
        const std::string id = "c" + std::to_string(t);
        conf()->AsynConferenceAudioPlay(&s, id.c_str(), "u", 1, 0);
        vantor::ConfIdInfo info;
        vantor::CopyField(info.confId, id.c_str());
        conf()->ConfIdInfoMapInsert(id, info);
        // Taken only for the push. Holding it across the service calls would serialise the senders
        // and hide the overlap this test is after.
        std::lock_guard<std::mutex> guard(serialsLock);
        serials.push_back(s);
      }
    });
  }
  std::thread answering([&] {
    while (!stop) {
      std::vector<uint32_t> batch;
      {
        std::lock_guard<std::mutex> guard(serialsLock);
        // Swapping keeps the lock short, so senders can go on while the batch is answered.
        batch.swap(serials);
      }
      for (uint32_t s : batch) conf()->ManageConferenceResp(s, 200, R"({"statusCode":"000000"})");
      conf()->WipeCache();
      std::this_thread::yield();
    }
  });
  for (auto& t : senders) t.join();
  // Must come before the join below, since the answering loop ends only on this flag. Joining the
  // senders first keeps answers and wipes running against them for their whole run.
  stop = true;
  answering.join();
  EXPECT_EQ("", conf()->currentConfId());
}

}  // namespace
}  // namespace qortest::exports
