// Shared pieces of the class-business tests: recording callback tables, the
// wrapper bytes of replies and notifications, and a service core logged in
// to the signalling test server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProtobufCoder.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "business/classManager.h"
#include "business/common/BusinessCallbacks.h"
#include "login/UserAuthResp.pb.h"
#include "servicecore/ServiceCore.h"
#include "qortest_trace_lines.h"

namespace qortest::biz {

using namespace std::chrono_literals;
constexpr auto kWait = 30s;  // only a failing test waits this long

// One slot call, with its text copied during the call.
struct SlotCall {
  std::string slot;
  // Stays 0 for notifications, which answer no request.
  int32_t clientno = 0;
  // Empty when the callback got a null pointer, which keeps that case apart from an empty string.
  std::optional<std::string> json;
  int32_t code = 0;
  // Filled by `onLeaveClassRsp`, whose callback has a fourth argument; 0 for the other slots.
  int32_t extra = 0;
  // Filled by `onSubmitAnswerNtf` alone, and only if its first argument is not null.
  std::optional<std::string> uuid;
  // The thread that ran the callback, set in `Add`.
  std::thread::id thread;
};

// Collects callback calls from whatever thread they arrive on. The recording callbacks capture
// nothing and get no context argument, so they reach it through one shared instance. Its contents
// therefore carry over from test to test until they are taken or cleared.
class Recorder {
 public:
  static Recorder& Get() {
    static Recorder recorder;
    return recorder;
  }
  void Add(SlotCall call) {
    call.thread = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back(std::move(call));
    }
    // The waiters are woken after the lock is released, so that they do not wake up just to block
    // on it.
    changed_.notify_all();
  }
  // Returns a copy and leaves the log as it is. Use `Take` to empty it.
  std::vector<SlotCall> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<SlotCall> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SlotCall> out;
    // Swapping under the lock hands over the calls and empties the log in one step, so a call that
    // arrives meanwhile is either in the result or still in the log.
    out.swap(calls_);
    return out;
  }
  void Clear() { Take(); }
  // Waits for the first call of `slot`; nullopt after the wait.
  std::optional<SlotCall> WaitFor(const std::string& slot, std::chrono::milliseconds timeout = kWait) {
    std::unique_lock<std::mutex> guard(lock_);
    std::optional<SlotCall> found;
    // The condition is tested before the first sleep, so a call recorded earlier counts as well.
    // The match stays in the log, and a second wait for the same slot returns the same call; clear
    // the log first to wait for a new one.
    changed_.wait_for(guard, timeout, [&] {
      for (const auto& c : calls_) {
        if (c.slot == slot) {
          found = c;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Waits until `count` calls were recorded.
  bool WaitCount(size_t count, std::chrono::milliseconds timeout = kWait) {
    std::unique_lock<std::mutex> guard(lock_);
    // Counts the calls of all slots together, including those recorded before the wait began.
    return changed_.wait_for(guard, timeout, [&] { return calls_.size() >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<SlotCall> calls_;
};

inline void RecordRsp(const char* slot, int32_t n, const char* json, int32_t code, int32_t extra = 0) {
  SlotCall c;
  c.slot = slot;
  c.clientno = n;
  // The text is copied here, while the callback is still running, so the record does not depend on
  // how long the caller keeps its buffer. A null pointer leaves the field empty.
  if (json != nullptr) c.json = json;
  c.code = code;
  c.extra = extra;
  Recorder::Get().Add(std::move(c));
}
inline void RecordNtf(const char* slot, const char* json, int32_t code) { RecordRsp(slot, 0, json, code); }

// `#name` turns the slot's name into the recorded string, so tests look up calls under the same
// spelling.
#define QORBIZ_RSP(name) [](int32_t n, const char* j, int32_t c) { RecordRsp(#name, n, j, c); }
#define QORBIZ_NTF(name) [](const char* j, int32_t c) { RecordNtf(#name, j, c); }

// Every slot of every table records its call.
inline void InstallRecordingTables() {
  // The initializers go by position. Many slots share one signature, so two swapped names would
  // still compile and record calls under the wrong slot. Keep this order in step with the struct,
  // here and in the tables below.
  vantor::ClassBusinessCallbacks cls{
      QORBIZ_RSP(onSetClassConfigRsp), QORBIZ_RSP(onSetConfigRsp), QORBIZ_RSP(onPrepareClassRsp),
      QORBIZ_RSP(onEnterClassRsp), QORBIZ_RSP(onClassPointRsp), QORBIZ_RSP(onDistributeRedEnvelopeRsp),
      QORBIZ_RSP(onStatisticRedEnvelopeRsp), QORBIZ_RSP(onGrabRedEnvelopeRsp), QORBIZ_RSP(onTotalPointRsp),
      QORBIZ_RSP(onAnswerPointRsp), QORBIZ_RSP(onClsRTPointRsp), QORBIZ_RSP(onSyncCoursewareRsp),
      QORBIZ_RSP(onSyncInteractiveInfoRsp),
      [](int32_t n, const char* j, int32_t c, int32_t e) { RecordRsp("onLeaveClassRsp", n, j, c, e); },
      QORBIZ_RSP(onBeginClassRsp), QORBIZ_RSP(onEndClassRsp), QORBIZ_RSP(onSendMsgRsp),
      QORBIZ_RSP(onChangePlatformRsp), QORBIZ_RSP(onQueryClassMemberRsp), QORBIZ_RSP(onQuerySubClassMemberRsp),
      QORBIZ_RSP(onBusinessHeartbeatRsp), QORBIZ_NTF(onRedEnvelopeNtf), QORBIZ_NTF(onEnterClassNtf),
      QORBIZ_NTF(onSignInNtf), QORBIZ_NTF(onSignInPointNtf), QORBIZ_NTF(onSignInRspNtf), QORBIZ_RSP(onSignInRsp),
      QORBIZ_NTF(onLeaveClassNtf), QORBIZ_NTF(onEnterSubClassNtf), QORBIZ_NTF(onLeaveSubClassNtf),
      QORBIZ_NTF(onBeginClassNtf), QORBIZ_NTF(onEndClassNtf), QORBIZ_NTF(onSendMsgNtf), QORBIZ_NTF(onChangeClassNtf),
      QORBIZ_NTF(onDeleteClassNtf), QORBIZ_NTF(onChangePlatformNtf), QORBIZ_NTF(onSetClassConfigNtf),
      QORBIZ_NTF(onSetConfigNtf), QORBIZ_RSP(onAddClassMarkRsp), QORBIZ_RSP(onDelClassMarkRsp),
      QORBIZ_RSP(onInteractiveRsp), QORBIZ_RSP(onGetHandupMemberRsp), QORBIZ_RSP(onGethandupmemberOneRsp),
      QORBIZ_RSP(onChangeMediaTypeRsp), QORBIZ_RSP(onAddMediaInfoRsp), QORBIZ_NTF(onInteractiveNtf),
      QORBIZ_NTF(onContinueWinCntNtf), QORBIZ_NTF(onChangeMediaTypeNtf), QORBIZ_NTF(onAddMediaInfoNtf)};
  vantor::CoursewareBusinessCallbacks cw{
      QORBIZ_RSP(onBeginCoursewareRsp),   QORBIZ_RSP(onEndCoursewareRsp),      QORBIZ_RSP(onUpdateCoursewareRsp),
      QORBIZ_RSP(onAddCoursewareRsp),     QORBIZ_NTF(onBeginCoursewareNtf),    QORBIZ_NTF(onEndCoursewareNtf),
      QORBIZ_NTF(onUpdateCoursewareNtf),  QORBIZ_NTF(onAddCoursewareNtf),      QORBIZ_NTF(onAddCoursewareTransOneNtf),
      QORBIZ_NTF(onAddCoursewareTransFinishNtf)};
  vantor::QuestionBusinessCallbacks q{
      QORBIZ_RSP(onBeginQuestionRsp), QORBIZ_RSP(onCollectQuestionRsp), QORBIZ_RSP(onEndQuestionRsp),
      QORBIZ_RSP(onSubmitAnswerRsp),  QORBIZ_RSP(onQuestionStatusRsp),  QORBIZ_NTF(onBeginQuestionNtf),
      QORBIZ_NTF(onCollectQuestionNtf), QORBIZ_NTF(onEndQuestionNtf),
      [](const char* u, const char* j, int32_t c) {
        // This callback has a string in front of the text and so does not fit the macro. The
        // record is filled by hand.
        SlotCall call;
        call.slot = "onSubmitAnswerNtf";
        if (u != nullptr) call.uuid = u;
        if (j != nullptr) call.json = j;
        call.code = c;
        Recorder::Get().Add(std::move(call));
      }};
  vantor::TimerBusinessCallbacks t{QORBIZ_RSP(onBeginTimerRsp), QORBIZ_RSP(onEndTimerRsp),
                                   QORBIZ_NTF(onBeginTimerNtf), QORBIZ_NTF(onEndTimerNtf)};
  vantor::CommonBusinessCallbacks common{QORBIZ_RSP(onCommonRsp)};
  // The SDK's own order.
  vantor::setClassBusinessCallbacks(&cls);
  vantor::setQuestionBusinessCallbacks(&q);
  vantor::setTimerBusinessCallbacks(&t);
  vantor::setCommonBusinessCallbacks(&common);
  vantor::setCoursewareBusinessCallbacks(&cw);
}

// The length-prefixed form the coder writes, as envelopes and wrappers carry.
inline std::string Framed(const google::protobuf::MessageLite& m) {
  // A failed encoding marks the test as failed, but the function goes on and returns whatever the
  // coder holds.
  vantor::TProtobufCoder coder;
  EXPECT_EQ(0, coder.EncodeMessage(&m));
  return std::string(coder.data(), coder.size());
}

// A reply's or notification's payload: the wrapper around the message.
inline std::string Wrapped(int msg_type, const google::protobuf::MessageLite& m) {
  // There are two layers of framing: the message gets its own length prefix, goes into the
  // wrapper's data, and the wrapper is then prefixed too. `BodyOf` undoes the same steps in
  // reverse.
  comm::MsgDataInner w;
  w.set_msgtype(static_cast<uint32_t>(msg_type));
  w.set_data(Framed(m));
  return Framed(w);
}
// A wrapper whose data is the given bytes, already framed or not.
inline std::string WrappedRaw(std::optional<int> msg_type, const std::string& data) {
  comm::MsgDataInner w;
  // Without a type the field stays unset, which is not the same as type 0. The data is set even
  // when it is empty.
  if (msg_type) w.set_msgtype(static_cast<uint32_t>(*msg_type));
  w.set_data(data);
  return Framed(w);
}

// The business message that a received envelope carries.
template <typename T>
bool BodyOf(const MsgLiteInner& envelope, T* message, comm::MsgDataInner* wrapper_out = nullptr) {
  // Unpacks the wrapper first, then the message in its data, and returns false if either fails.
  // `wrapper_out` is filled as soon as the wrapper decodes, so it can be valid even though the
  // message was refused.
  comm::MsgDataInner wrapper;
  const std::string& p = envelope.protodata();
  if (vantor::TProtobufCoder::DecodeMessage(&wrapper, p.data(), static_cast<int>(p.size())) != 0) return false;
  if (wrapper_out != nullptr) *wrapper_out = wrapper;
  const std::string& d = wrapper.data();
  return vantor::TProtobufCoder::DecodeMessage(message, d.data(), static_cast<int>(d.size())) == 0;
}

// Waits for a trace line that contains `text`; lines taken before it are
// dropped.
inline bool WaitTraceLine(const std::string& text, std::chrono::milliseconds timeout = kWait) {
  return qorpeer::SignalServer::WaitFor(
      [&] {
        // Each poll empties the captured lines. Lines taken together with the match are gone too,
        // so wait for several texts in the order they are written.
        for (const auto& line : qortest::TraceLines::Take()) {
          if (line.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

// A flat-layer service core logged in to a signalling test server whose
// access answer names `user_id`.
class LoggedInCore {
 public:
  // Starts the server, sets up the core and logs in, in that order. gtest's fatal assertions
  // cannot be used in a constructor, so a failed step records a failure and returns with
  // `logged_in_` still false; tests should check `loggedIn()` first. The default id lies above
  // 2147483647 and does not fit a signed 32-bit integer.
  explicit LoggedInCore(const std::string& user_id = "3000000000") {
    // Takes away the logout wait for the test. The setting is global, and the destructor puts the
    // normal value back.
    vantor::SetUnInitializeWaitForTest(0);
    // A class an earlier test entered would route every request.
    vantor::ClassManager::GetInstance()->ResetForTest();
    if (!server_.Start()) {
      ADD_FAILURE() << "server";
      return;
    }
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    answer.set_connectorid("c-1");
    qorpeer::AnswerRule login;
    login.payload = vantor::proto::EncodeDelimited(answer);
    // The access answer must be ready before the connection is made, as the login sends type 20
    // without further help from the test.
    server_.SetRule(20, login);
    // Just the log slot is filled and the others stay null. The table is a member, so its address
    // remains valid as long as this object.
    table_ = vantor::QorGeneralCallbacks{};
    table_.logLine = &qortest::TraceLines::Capture;
    SetTraceLogLevel(vantor::kTraceDebug);
    if (servicecoreInitialize(&table_) != 0) {
      ADD_FAILURE() << "servicecoreInitialize";
      return;
    }
    OpenTraceLog();
    // For user "42" this gives an answer with status 0, that id and one connector on the loopback
    // address at the server's port. The port is known only once the server has started. The id is
    // inserted unescaped, so it must not contain quotes or backslashes.
    const std::string json = R"({"statusCode":0,"data":{"userId":")" + user_id +
                             R"(","connectors":[{"addr":"127.0.0.1:)" + std::to_string(server_.port()) + "\"}]}}";
    // Supplies the connector list without a network request. It needs the core, so it follows the
    // initialization, and it must precede the connect call. The text is captured by value because
    // the function can outlive this constructor's locals.
    vantor::FlatLayerCore()->setBalanceFetcher(
        [json](const std::string&, uint64_t, const std::string&, std::string* out) {
          *out = json;
          return 0;
        });
    uint32_t serial = 0;
    const int ret = connectToQor(&serial, 77, "alice", "Alice", "tok", "app-1", 2, "imei", 5, 0, 1, "", "b", "en",
                                 "", "", "", 3);
    EXPECT_EQ(0, ret);
    // A zero from the connect call does not mean that the login is done. The access answer arrives
    // later, and this flag tells when it has been accepted.
    logged_in_ = qorpeer::SignalServer::WaitFor([] { return vantor::g_bAuthState.load(); }, kWait);
    EXPECT_TRUE(logged_in_) << "login";
  }
  ~LoggedInCore() {
    // The core may be missing if the setup failed early. It is shut down before the server stops,
    // so its connection still has a peer at that point.
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::ClassManager::GetInstance()->ResetForTest();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    server_.Stop();
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
    // These flags are global. If this one stayed true, the next core's wait would end at once,
    // before its own login.
    vantor::g_bAuthState = false;
    vantor::g_bConnected = false;
  }

  qorpeer::SignalServer& server() { return server_; }
  bool loggedIn() const { return logged_in_; }

  // The first received frame with this client number and protoType.
  std::optional<MsgLiteInner> Sent(uint32_t clientno, uint32_t proto_type) {
    // Polls what the server has received, since a frame may arrive after the sending call has
    // returned. The result is empty if nothing matches within the time limit.
    std::optional<MsgLiteInner> found;
    qorpeer::SignalServer::WaitFor(
        [&] {
          for (const auto& m : server_.Received()) {
            if (m.protoclientno() == clientno && m.prototype() == proto_type) {
              found = m;
              return true;
            }
          }
          return false;
        },
        kWait);
    return found;
  }
  // Frames of a protoType received so far.
  std::vector<MsgLiteInner> OfType(uint32_t proto_type) {
    // Does not wait. A frame still on its way is missed, so use `Sent` first when a particular one
    // is expected.
    std::vector<MsgLiteInner> out;
    for (const auto& m : server_.Received()) {
      if (m.prototype() == proto_type) out.push_back(m);
    }
    return out;
  }

 private:
  qorpeer::SignalServer server_;
  vantor::QorGeneralCallbacks table_{};
  bool logged_in_ = false;
};

}  // namespace qortest::biz
