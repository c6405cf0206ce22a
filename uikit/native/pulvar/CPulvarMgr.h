#pragma once
// The kit's one door to telemetry. Every report is built on the caller's
// thread and handed synchronously to one static of the signalling SDK's
// telemetry helper; the manager keeps no queue, thread or state besides its
// logger, and reads the user, class and role from the class record when it
// needs them. Safe to call from any thread.

#include <log4cplus/logger.h>

#include <cstdint>
#include <string>

namespace pulvar {

class CPulvarMgr {
 public:
  // The module text of nearly every report.
  static constexpr char kModule[] = "zud_QorUiKit";
  // The kit's product id at the telemetry service.
  static constexpr char kProductId[] = "101";
  static constexpr char kAppType[] = "native";
  static constexpr char kAppName[] = "app_student_win";
  static constexpr char kNoVersion[] = "0.0.0.0";

  // Made on first use (thread-safe); destroyed at process exit.
  static CPulvarMgr* GetInstance();

  CPulvarMgr(const CPulvarMgr&) = delete;
  CPulvarMgr& operator=(const CPulvarMgr&) = delete;

  // Names the kit, product, user and class, then starts reporting. Run at
  // every enter-class request.
  void PulvarStart();
  void PulvarStop();
  // Hands the class record's role to the statistics reporter engine.
  void PulvarSetRole();
  void PulvarInit();

  void PulvarCouserWare(const std::string& uuid, const std::string& userId, const std::string& path, int action,
                        int64_t targetTime, int targetNumber, int targetSubNumber, int64_t folder_id,
                        int coursewareType);
  // The error code and text are not reported.
  void PulvarCouserWareError(const std::string& uuid, const std::string& userId, const std::string& path, int action,
                             int64_t targetTime, int targetNumber, int targetSubNumber, int64_t folder_id,
                             int coursewareType, int errCode, const std::string& errMsg);
  void PulvarInteractive(const std::string& uuid, const std::string& userId, int category,
                         const std::string& targetId);
  void PulvarInstantMessage(int category, const std::string& targetId);
  void PulvarTimer(const std::string& uuid, const std::string& userId, int64_t duration, int action, int code);
  // Null texts count as empty.
  void PulvarAnswerCard(int code, const char* uuid, const char* otherMsg);
  void PulvarJsCallTimeout(const std::string& func, int line, const std::string& params, uint64_t threadId,
                           int durationMs);
  void PulvarLog(const std::string& tag, int level, const std::string& func, int line, int code,
                 const std::string& msg);
  void PulvarLogEx(const std::string& tag, const std::string& event, const std::string& func, int line, int code,
                   const std::string& msg);
  void PulvarInteractiveEvent(const std::string& tag, int level, const std::string& func, int line, int eventId,
                              int errCode, const std::string& msg);
  void PulvarEvent(const std::string& tag, int level, const std::string& func, int line, int event, int errCode,
                   const std::string& errMsg, const std::string& msg);
  void PulvarKeyEvent(const std::string& module, const std::string& category, const std::string& event, int code);
  // type "event": a key event; "logger": a logger record of `extra`; any
  // other type sends nothing.
  void PulvarReport(const std::string& type, const std::string& tag, const std::string& func, int line,
                    const std::string& event, int code, int status, const std::string& message,
                    const std::string& extra);
  void PulvarEventEx(const std::string& tag, const std::string& func, int line, const std::string& msg);
  void PulvarH5Courseware(const std::string& report);

  // Instant-message reports; the first argument is not reported.
  void PulvarIMOnlyLookTeacher(int, const std::string& func, int line, const std::string& keys,
                               const std::string& values);
  void PulvarIMStudentSpeak(int, const std::string& func, int line, int isBan);
  void PulvarIMStudentForum(int, const std::string& func, int line, int isBan);
  void PulvarIMTeacherSpeak(int, const std::string& func, int line, int isBan, int scopeType, unsigned forbidType,
                            uint64_t forbidDuration, const std::string& userid, int isAuto);
  void PulvarIMTeacherForum(int, const std::string& func, int line, int isBan, const std::string& targetId);
  void PulvarIMSendMessage(int, const std::string& func, int line, const std::string& msgData);
  void PulvarIMSendMessageRsp(int, const std::string& func, int line, int errCode);
  void PulvarRedEnvelope(int, const std::string& func, int line, int eventid, int errCode,
                         const std::string& msgData);
  void PulvarClassMark(int, const std::string& func, int line, int eventid, int errCode, const std::string& msgData);
  void PulvarSignin(int, const std::string& func, int line, int eventid, int errCode, const std::string& msgData);

  // Answer-card errors: the uuid of `data` ("info"."uuid" when a string,
  // else "0"), or the given uuid. Null texts count as empty.
  void PulvarAnswerCardErrorData(int level, const std::string& func, int line, int event, int errCode,
                                 const char* data);
  void PulvarAnswerCardError(const char* uuid, int level, const std::string& func, int line, int event, int errCode);

  // Interaction reporters: by the class role and the interaction type; the
  // unnamed integers are not reported.
  void PulvarInteractiveReq(int, const std::string& func, int, int type, const std::string& msg);
  void PulvarInteractiveRsp(int, const std::string& func, int, int type, int code, const std::string& msg);
  void PulvarInteractiveNtf(int, const std::string& func, int, int type, int code, const std::string& msg);

  // The main executable's file version, "a.b.c.d"; "0.0.0.0" without one.
  static std::string ExecutableVersion();

 private:
  CPulvarMgr();
  ~CPulvarMgr() = default;

  void SendIM(const std::string& func, int line, const std::string& event, int code, int status,
              const std::string& category, const std::string& extra, const std::string& details);

  log4cplus::Logger logger_;
};

}  // namespace pulvar
