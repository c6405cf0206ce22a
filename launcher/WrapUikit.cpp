/*
 * Joins the kit's callback table to the pipe channel. The kit's callbacks are plain functions
 * without a context pointer, so they reach the channel through its singleton. Commands travel the
 * other way, from the listener overrides straight into the kit's calls. Initialize sets up the kit
 * and then registers the table.
 */
#include "WrapUikit.h"

#include "IpcChannel.h"
#include "LogLine.h"

namespace {

// Reply codes for the kit's callbacks.
constexpr int kReplyEntered = 6;
constexpr int kReplyClosed = 16;

// The kit calls these from its own threads.
void onEnterClassRoom(std::int32_t code) {
  liveqor::WriteConsole("threadID: " + std::to_string(liveqor::ThreadId()) +
                        " enterclassRoom: " + std::to_string(code) + "\n");
  LIVEQOR_LOG("error number " + std::to_string(code));
  IpcChannel::GetInstance().OnClassroomEntered();
  // The code is only logged above; the client gets 6 whatever its value.
  IpcChannel::GetInstance().Send(kReplyEntered);
}

void onClassRoomWillClosed() { LIVEQOR_LOG("will closed"); }

void onClassRoomDidClosed() {
  LIVEQOR_LOG("classroom did closed");
  IpcChannel::GetInstance().Send(kReplyClosed);
}

void onNotify(std::int32_t, const char*) { LIVEQOR_LOG("log"); }

// Passes the kit's first number on unchanged, so event codes share one number space with replies 6
// and 16.
void onResponse(std::int32_t code, std::int32_t, std::int32_t) { IpcChannel::GetInstance().Send(code); }

}  // namespace

WrapUikit& WrapUikit::GetInstance() {
  static WrapUikit instance;
  return instance;
}

// Runs inside the first GetInstance call, so the listener is set before StartIpc can be reached.
WrapUikit::WrapUikit() { IpcChannel::GetInstance().SetListener(this); }

WrapUikit::~WrapUikit() = default;

bool WrapUikit::StartIpc(const std::string& name) { return IpcChannel::GetInstance().InitIpc(name); }

void WrapUikit::StopIpc() { IpcChannel::GetInstance().Stop(); }

void WrapUikit::Notify(std::int32_t) {}

void WrapUikit::Initialize(const qor_config& config) {
  libQorClientInitialize(config);
  SetUikitCallback();
}

void WrapUikit::SetUikitCallback() {
  // Later calls register the same table again.
  if (!callbacks_) {
    callbacks_ = std::make_unique<qor_callbacks>();
    callbacks_->onEnterClassRoom = &onEnterClassRoom;
    callbacks_->onClassRoomWillClosed = &onClassRoomWillClosed;
    callbacks_->onClassRoomDidClosed = &onClassRoomDidClosed;
    callbacks_->onLog = &onNotify;
    callbacks_->onEvent = &onResponse;
  }
  liveqor::WriteConsole("setCallback threadId: " + std::to_string(liveqor::ThreadId()) + "\n");
  libQorSetCallBack(callbacks_.get());
}

int WrapUikit::EnterClassRoom(const _qor_authinfo* auth) {
  libEnterClassRoom(auth);
  // Says only that the call was made; onEnterClassRoom brings the kit's code.
  return 0;
}

int WrapUikit::EnterClassRoomEx(const char* json) {
  // The kit's result (1 null text, 2 bad JSON) is not reported to the client.
  libEnterClassRoomEx(json);
  return 0;
}

void WrapUikit::LeaveClassRoom() { libLeaveClassRoom(); }
