#pragma once
// The bridge between the page's answer-card objects and the SDK's class
// questions and timers: requests carry the current class's identity, every
// result fans out to the registered objects with its telemetry record.

#include <cstdint>
#include <string>

#include "native/answercard/IQorSdkCallBack.h"

namespace client {
namespace answercard {

// Size of the buffers that receive the uuid the SDK makes.
inline constexpr int kUuidBufferSize = 64;

void RegisterCallBack(IQorSdkCallBack* observer);
void UnRegisterCallBack(IQorSdkCallBack* observer);
// Hands the question and timer tables to the SDK.
void InitCallback();

// Each returns the SDK's start code. The begin requests write the uuid of the
// new question or timer into `uuidOut` (empty when none was made).
int Sdk_BeginLocalQuestionReq(int status, int category, const char* contents, const char* correctAnswer,
                              int questionCategory, char uuidOut[kUuidBufferSize]);
int Sdk_SubmitAnswerReq(const char* uuid, const char* answer);
int Sdk_CollectQuestionReq(const char* uuid);
int Sdk_EndQuestionReq(const char* uuid);
int Sdk_QuestionStatusReq(const char* uuid);
int Sdk_BeginTimerReq(int style, int64_t delay, int64_t duration, char uuidOut[kUuidBufferSize]);
int Sdk_EndTimerReq(const char* uuid);

// Fan-outs to every registered object, in registration order.
void NotifySdkResponse(const char* function, const char* json, int code);
void NotifySdkResponseV2(int serial, const char* json, int code);

// The set of local questions this client started that still wait for their
// first accepted answer. A begin request adds the uuid the SDK made.
void RememberLocalQuestion(const std::string& uuid);
bool IsLocalQuestion(const std::string& uuid);

// The SDK's entry points, as InitCallback registers them.
void onBeginQuestionRsp(int serial, const char* json, int code);
void onCollectQuestionRsp(int serial, const char* json, int code);
void onEndQuestionRsp(int serial, const char* json, int code);
void onSubmitAnswerRsp(int serial, const char* json, int code);
void onQuestionStatusRsp(int serial, const char* json, int code);
void onAnswerPointRsp(int serial, const char* json, int code);
void onBeginQuestionNtf(const char* json, int code);
void onCollectQuestionNtf(const char* json, int code);
void onEndQuestionNtf(const char* json, int code);
void onSubmitAnswerNtf(const char* uuid, const char* json, int code);
void onBeginTimerRsp(int serial, const char* json, int code);
void onEndTimerRsp(int serial, const char* json, int code);
void onBeginTimerNtf(const char* json, int code);
void onEndTimerNtf(const char* json, int code);

}  // namespace answercard
}  // namespace client
