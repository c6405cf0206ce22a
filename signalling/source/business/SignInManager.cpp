/*
 * Turns classroom sign-in, point and red-envelope calls into protobuf requests, and turns the
 * replies and notifications that come back into JSON text for the class callbacks. Each request
 * method stores the class identity, packs its arguments into a Values and passes it to
 * sendClassRequest, which builds the message for a type number and sends it. Replies enter through
 * ReceiveMessageResp, where the same type number picks the message class and the callback slot.
 * Notifications enter through ReceiveMessageNtf, have no clientno and use a numbering of their
 * own. A single shared instance holds the identity.
 */
#include "business/SignInManager.h"

#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "login/redenvelope.pb.h"
#include "signin/answerpoint.pb.h"
#include "signin/point.pb.h"
#include "signin/signin.pb.h"

namespace vantor {
namespace {

// Passed to EncodeAndSendData by the one send call below, so the request types built here all
// share this setting.
constexpr bool kCheckTimeOut = true;

// The sign-in identity object: only the present fields, in this order.
cJSON* SignInIdentity(const businesspb::UserIdExtClass& m) {
  cJSON* o = cJSON_CreateObject();
  if (m.has_userid()) AddUint64(o, "userId", m.userid());
  if (m.has_classid()) AddUint64(o, "classId", m.classid());
  if (m.has_classcode()) AddString(o, "classCode", m.classcode());
  if (m.has_schoolid()) AddString(o, "schoolId", m.schoolid());
  return o;
}

// Works for any message whose identity field is named useridext; a message that names it
// useridextclass, such as PointResp, does not compile here. When the field is absent the key is
// left out rather than written as null. The new object belongs to root once added.
template <typename M>
void AddIdentity(cJSON* root, const M& m) {
  if (m.has_useridext()) cJSON_AddItemToObject(root, "userIdExtClass", SignInIdentity(m.useridext()));
}

// Takes ownership of root, so the caller must not delete or use it afterwards. line serves as the
// log format and must hold exactly one %s. The text lives only until this function returns, so a
// callback that needs it later has to copy it. The result is 0 whatever code says, because code
// travels to the callback and not to the caller.
int32_t ReportRsp(BusinessRspSlot ClassBusinessCallbacks::*slot, int32_t clientno, cJSON* root, int32_t code,
                  const char* line) {
  JsonPtr owned(root);
  JsonText text = PrintJson(owned.get());
  QUV_LOG_DEBUG(line, text.get());
  NotifyClass(slot, clientno, text.get(), code);
  return 0;
}

// The notification twin of ReportRsp: it also takes over root and returns 0, but its slot type has
// no clientno because a notification answers no particular request.
int32_t ReportNtf(BusinessNtfSlot ClassBusinessCallbacks::*slot, cJSON* root, int32_t code) {
  JsonPtr owned(root);
  JsonText text = PrintJson(owned.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  NotifyClass(slot, text.get(), code);
  return 0;
}

}  // namespace

// The function-local static is built on the first call, and C++11 makes that construction safe
// when several threads arrive together. The manager owns the instance, so callers must not delete
// the pointer.
SignInManager* SignInManager::GetInstance() {
  static SignInManager instance;
  return &instance;
}

// Remembers the class of the latest request. The two strings change under textLock_, because a
// std::string must not be read while another thread assigns it; the id is set through its own
// store(). The request methods call this before sendClassRequest checks the values, so the
// identity kept is that of the last call, sent or not.
void SignInManager::StoreIdentity(int64_t classId, const std::string& schoolId, const std::string& classCode) {
  classId_.store(classId);
  std::lock_guard<std::mutex> guard(textLock_);
  schoolId_ = schoolId;
  classCode_ = classCode;
}

// --- requests ---

namespace {

void LogEnvelopeRequest(int64_t classId, const std::string& schoolId, int64_t user) {
  QUV_LOG_DEBUG("RedEnvelope: >>>>> send RE request : classid:%lld shoolid:%s userid:%d\n",
                static_cast<long long>(classId), schoolId.c_str(), static_cast<int>(user));
}

}  // namespace

// Sends type 4. Only text1 is filled in; the uuid of the message is generated later, in
// sendClassRequest.
int32_t SignInManager::ClassPointReq(int32_t* out, int64_t classId, const std::string& schoolId,
                                     const std::string& classCode, const std::string& classPointText) {
  LogEnvelopeRequest(classId, schoolId, UserId());
  StoreIdentity(classId, schoolId, classCode);
  Values v;
  v.text1 = classPointText;
  return sendClassRequest(out, 4, classId, schoolId, classCode, v);
}

// Sends type 5. The order of the pairs matters: text1 and value1 must hold the first text and
// value, since sendClassRequest copies them by slot and cannot notice a swap.
int32_t SignInManager::DistributeRedEnvelopeReq(int32_t* out, int64_t classId, const std::string& schoolId,
                                                const std::string& classCode, const std::string& giveText1,
                                                int64_t giveValue1, const std::string& giveText2, int64_t giveValue2) {
  LogEnvelopeRequest(classId, schoolId, UserId());
  StoreIdentity(classId, schoolId, classCode);
  Values v;
  v.text1 = giveText1;
  v.text2 = giveText2;
  v.value1 = giveValue1;
  v.value2 = giveValue2;
  return sendClassRequest(out, 5, classId, schoolId, classCode, v);
}

// Sends type 6, with the envelope id in value1, the same slot the grab request uses.
int32_t SignInManager::StatisticRedEnvelopeReq(int32_t* out, int64_t classId, const std::string& schoolId,
                                               const std::string& classCode, const std::string& statisticText,
                                               int64_t envelopeId) {
  LogEnvelopeRequest(classId, schoolId, UserId());
  StoreIdentity(classId, schoolId, classCode);
  Values v;
  v.text1 = statisticText;
  v.value1 = envelopeId;
  return sendClassRequest(out, 6, classId, schoolId, classCode, v);
}

// Sends type 8, which needs nothing beyond the identity, so an untouched Values is enough.
int32_t SignInManager::TotalPointReq(int32_t* out, int64_t classId, const std::string& schoolId,
                                     const std::string& classCode) {
  LogEnvelopeRequest(classId, schoolId, UserId());
  StoreIdentity(classId, schoolId, classCode);
  return sendClassRequest(out, 8, classId, schoolId, classCode, Values());
}

// Sends type 7 and uses all four text slots, each keeping its own number, plus value1 for the
// envelope id.
int32_t SignInManager::GrabRedEnvelopeReq(int32_t* out, int64_t classId, const std::string& schoolId,
                                          const std::string& classCode, const std::string& grabText1,
                                          const std::string& grabText2, const std::string& grabText3,
                                          const std::string& grabText4, int64_t envelopeId) {
  LogEnvelopeRequest(classId, schoolId, UserId());
  StoreIdentity(classId, schoolId, classCode);
  Values v;
  v.text1 = grabText1;
  v.text2 = grabText2;
  v.text3 = grabText3;
  v.text4 = grabText4;
  v.value1 = envelopeId;
  return sendClassRequest(out, 7, classId, schoolId, classCode, v);
}

// Sends type 9. This is the one request method that checks and replaces arguments itself before
// handing them over: the subject index becomes a text, a short uuid is replaced and a short second
// text is dropped.
int32_t SignInManager::AnswerPointReq(int32_t* out, int64_t classId, const std::string& schoolId,
                                      const std::string& classCode, const std::string& answerPointText1,
                                      uint32_t rightCount, int32_t subjectIndex, const std::string& uuid,
                                      const std::string& answerPointText2) {
  QUV_LOG_DEBUG("Signin: >>>>> send answer point request : %lld %s %d\n", static_cast<long long>(classId),
                schoolId.c_str(), static_cast<int>(UserId()));
  StoreIdentity(classId, schoolId, classCode);
  // The sign is tested before the cast, as -1 would otherwise turn into a huge unsigned number. An
  // index equal to the table size is refused too, so a table of n entries accepts 0 to n - 1. On
  // refusal nothing is sent and out is left untouched.
  if (subjectIndex < 0 || static_cast<size_t>(subjectIndex) >= kAnswerPointSubjectTypes.size()) {
    QUV_LOG_ERR("Signin: >>>>> answer point subject type index %d out of range.\n", subjectIndex);
    return ERR_BIZ_BAD_ARGUMENT;
  }
  Values v;
  v.text1 = answerPointText1;
  // Widening from 32 to 64 bits loses nothing: even 4294967295 keeps its value in value1.
  v.value1 = static_cast<int64_t>(rightCount);
  v.text3 = kAnswerPointSubjectTypes[static_cast<size_t>(subjectIndex)];
  // The length is the only test of a caller's uuid; its format is not looked at. A shorter one,
  // including the empty string that stands for null, counts as not given and is replaced by a
  // generated one.
  if (uuid.size() >= kAnswerPointMinTextLength) {
    QUV_LOG_DEBUG("uuID:%s\n", uuid.c_str());
    v.text2 = uuid;
  } else {
    v.text2 = createGuid();
  }
  QUV_LOG_DEBUG("uuid:%s\n", v.text2.c_str());
  // A text that is too short leaves text4 unassigned, and sendClassRequest then omits the optional
  // field instead of sending an empty one.
  if (answerPointText2.size() >= kAnswerPointMinTextLength) v.text4 = answerPointText2;
  return sendClassRequest(out, 9, classId, schoolId, classCode, v);
}

// Sends type 10. The three values are forwarded in the order given, and sendClassRequest maps them
// to reqvalue, reqtype and reqextvalue in turn.
int32_t SignInManager::CRTPointReq(int32_t* out, int64_t classId, const std::string& schoolId,
                                   const std::string& classCode, const std::string& text1, const std::string& text2,
                                   int64_t value1, int64_t value2, int64_t value3) {
  QUV_LOG_DEBUG("Signin: >>>>> send classroom test point request : %lld %s %d\n", static_cast<long long>(classId),
                schoolId.c_str(), static_cast<int>(UserId()));
  StoreIdentity(classId, schoolId, classCode);
  Values v;
  v.text1 = text1;
  v.text2 = text2;
  v.value1 = value1;
  v.value2 = value2;
  v.value3 = value3;
  return sendClassRequest(out, 10, classId, schoolId, classCode, v);
}

// Sends type 1. Its reply brings only a status; the points and check-in data reach the callbacks
// through notifications.
int32_t SignInManager::SignIn(int32_t* out, int64_t classId, const std::string& schoolId,
                              const std::string& classCode, const std::string& signInText1,
                              const std::string& signInText2, const std::string& signInText3) {
  QUV_LOG_DEBUG("Signin: >>>>> send sign in request : %lld %s %d\n", static_cast<long long>(classId),
                schoolId.c_str(), static_cast<int>(UserId()));
  StoreIdentity(classId, schoolId, classCode);
  Values v;
  v.text1 = signInText1;
  v.text2 = signInText2;
  v.text3 = signInText3;
  return sendClassRequest(out, 1, classId, schoolId, classCode, v);
}

// The common end of the request methods. It checks the identity, copies the numbered Values slots
// into the message chosen by msgType, and sends it. What a slot means depends on the type: value1
// is the envelope id for 6 and 7 but the right-answer count for 9. A change to a slot must
// therefore be made both here and in the method that fills it.
int32_t SignInManager::sendClassRequest(int32_t* out, int32_t msgType, int64_t classId, const std::string& schoolId,
                                        const std::string& classCode, const Values& v) {
  const int64_t user = UserId();
  QUV_LOG_DEBUG("%s :           request userId : %lld\n", "Class request", static_cast<long long>(user));
  QUV_LOG_DEBUG("%s :           request classId : %lld\n", "Class request", static_cast<long long>(classId));
  QUV_LOG_DEBUG("%s :           request schoolId : %s\n", "Class request", schoolId.c_str());
  // User, class and school must all be known before a message is built. classCode is not part of
  // this test, so a request with an empty class code still goes out. The user id comes from
  // UserId() and not from the caller, so it has to be set before the first request.
  if (user == kUnsetId || classId == kUnsetId || schoolId.empty()) {
    QUV_LOG_ERR("SignIn: >>>>> Send SignIn request bad parameter.\n");
    QUV_LOG_ERR("             Send SignIn request userId : %lld\n", static_cast<long long>(user));
    QUV_LOG_ERR("             Send SignIn request classId : %lld\n", static_cast<long long>(classId));
    QUV_LOG_ERR("             Send SignIn request schoolId : %s\n", schoolId.c_str());
    return ERR_BIZ_BAD_ARGUMENT;
  }
  // Each call makes a new identity object and gives up ownership of it. The result must go
  // straight into a set_allocated_ setter, which makes the message its owner; used in any other
  // way it would leak.
  auto id = [&] { return MakeUserIdExtClass(UserIdentity{user, classId, classCode, schoolId}).release(); };
  // Holding the message by its base type lets one send call serve all cases. Each case must assign
  // it before its break, or an empty pointer would reach EncodeAndSendData.
  std::shared_ptr<google::protobuf::MessageLite> message;
  switch (msgType) {
    case 1: {
      auto m = std::make_shared<businesspb::SignInReq>();
      m->set_allocated_useridext(id());
      m->set_signintext3(v.text3);
      m->set_signintext1(v.text1);
      m->set_signintext2(v.text2);
      message = m;
      break;
    }
    case 4: {
      auto m = std::make_shared<businesspb::ClassPointReq>();
      m->set_allocated_useridext(id());
      m->set_classpointtext(v.text1);
      // A fresh uuid is made on every call, so sending the same class point twice yields two
      // different ones.
      m->set_uuid(createGuid());
      message = m;
      break;
    }
    case 5: {
      auto m = std::make_shared<businesspb::GiveRedEnvelopeReq>();
      m->set_allocated_useridext(id());
      m->set_givevalue1(v.value1);
      m->set_givetext1(v.text1);
      m->set_givetext2(v.text2);
      m->set_givevalue2(v.value2);
      message = m;
      break;
    }
    case 6: {
      auto m = std::make_shared<businesspb::StatisticGrabRedEnvelopeReq>();
      m->set_allocated_useridext(id());
      m->set_envelopeid(v.value1);
      m->set_statistictext(v.text1);
      message = m;
      break;
    }
    case 7: {
      auto m = std::make_shared<businesspb::GrabRedEnvelopeReq>();
      m->set_allocated_useridext(id());
      m->set_envelopeid(v.value1);
      m->set_grabtext3(v.text3);
      m->set_grabtext4(v.text4);
      m->set_grabtext1(v.text1);
      m->set_grabtext2(v.text2);
      message = m;
      break;
    }
    case 8: {
      auto m = std::make_shared<businesspb::TotalPointReq>();
      m->set_allocated_useridext(id());
      message = m;
      break;
    }
    case 9: {
      auto m = std::make_shared<businesspb::StudentAnswerPointReq>();
      m->set_allocated_useridext(id());
      m->set_rightcount(v.value1);
      m->set_answerpointtext1(v.text1);
      m->set_uuid(v.text2);
      m->set_subjecttype(v.text3);
      // Setting a protobuf field marks it present even when the text is empty. The test keeps the
      // field absent when AnswerPointReq dropped the second text.
      if (!v.text4.empty()) m->set_answerpointtext2(v.text4);
      message = m;
      break;
    }
    case 10: {
      auto m = std::make_shared<businesspb::PointReq>();
      // This message names its identity field useridextclass, unlike the other requests, and its
      // reply does the same.
      m->set_allocated_useridextclass(id());
      m->set_reqtext(v.text1);
      m->set_reqvalue(v.value1);
      // Set without a test, so a null text2 at the entry function reaches the receiver as a field
      // that is present but empty.
      m->set_reqextdata(v.text2);
      m->set_reqtype(v.value2);
      m->set_reqextvalue(v.value3);
      message = m;
      break;
    }
    // A type with no case, for example 2 or 3, returns here before anything is sent.
    default:
      return ERR_BIZ_BAD_ARGUMENT;
  }
  return EncodeAndSendData(out, msgType, message, kCheckTimeOut);
}

// --- replies ---

int32_t SignInManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  QUV_LOG_ERR("Signin : <<<<< Receive Response error: decode msg data. serialnum=%d errorCode:%d\n", clientno, status);
  // A negative serial number is refused before any callback runs, since callbacks receive clientno
  // to tell replies apart. Zero is accepted.
  if (clientno < 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response Bad serial number (%d).\n", clientno);
    return ERR_BIZ_BAD_SERIAL;
  }
  // Without a readable wrapper the message type is unknown, so no callback slot can be chosen and
  // the failure goes through notifyCommonRsp instead. Callback and caller get the same code. The
  // wrapper decode failure below follows the same path.
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: data is (null).\n");
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: decode msg data.\n");
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  // A wrapper without a type ends here with 0, and no callback is called.
  if (!wrapper.has_msgtype()) return 0;
  const int type = static_cast<int>(wrapper.msgtype());

  // Rows 4 to 10: the status, a decode failure or the message.
  auto row = [&](auto message, BusinessRspSlot ClassBusinessCallbacks::*slot, const char* decode_line,
                 auto handle) -> int32_t {
    using Msg = decltype(message);
    // The body is decoded only when the status is OK. The null pointer is cast because the generic
    // handlers take const auto*, which cannot be deduced from a bare nullptr. Example: type 5 with
    // status 500 calls the handler with null and 500; the callback gets no text and 500, and the
    // result is ERR_BIZ_NO_DATA.
    if (status != kBusinessStatusOk) return handle(static_cast<const Msg*>(nullptr), status);
    // The status was OK at this point, so it would hide the failure; the callback is given
    // ERR_BIZ_CODEC with no text instead. The handler is not called, which keeps the callback to a
    // single call for this reply.
    if (!DecodeBody(wrapper, &message)) {
      QUV_LOG_ERR("%s", decode_line);
      printfHex(data, static_cast<unsigned>(length));
      NotifyClass(slot, clientno, nullptr, ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    return handle(&message, status);
  };
  // Rows 8 to 10 report in place: a null message is the status. Only 9
  // and 10 write their text to the trace.
  auto inline_row = [&](BusinessRspSlot ClassBusinessCallbacks::*slot, bool trace_text, auto build) {
    // slot, trace_text and build are captured by value because they are parameters of inline_row
    // and are gone once it returns this lambda. The reference captures reach only locals of
    // ReceiveMessageResp, so the lambda must not be kept beyond that call.
    return [&, slot, trace_text, build](const auto* m, int32_t code) -> int32_t {
      if (m == nullptr) {
        // A failed status still counts as handled here and gives 0, whereas the handlers of types
        // 4 to 7 return ERR_BIZ_NO_DATA after the same kind of callback.
        NotifyClass(slot, clientno, nullptr, code);
        return 0;
      }
      cJSON* root = cJSON_CreateObject();
      build(*m, root);
      if (trace_text) return ReportRsp(slot, clientno, root, code, "strMessage:%s\n");
      // root needs an owner on this path too; ReportRsp takes it over in the traced case.
      JsonPtr owned(root);
      JsonText text = PrintJson(owned.get());
      NotifyClass(slot, clientno, text.get(), code);
      return 0;
    };
  };
  // The numbers match those passed to sendClassRequest, so a reply is read as the counterpart of
  // its request. A new request type needs a case in both switches.
  switch (type) {
    case 1:
      QUV_LOG_DEBUG("Class: <<<<< Receive Signin response.\n");
      // No body is decoded for a sign-in reply: the callback gets the status, good or bad, with no
      // text.
      NotifyClass(&ClassBusinessCallbacks::onSignInRsp, clientno, nullptr, status);
      return 0;
    case 4:
      QUV_LOG_DEBUG("ReqEnvelope: <<<<< Receive RedEnvelope response.\n");
      return row(businesspb::ClassPointResp(), &ClassBusinessCallbacks::onClassPointRsp,
                 "Red Envelope: <<<<< Receive class point response error : decode msg lite.\n",
                 [&](const auto* m, int32_t c) { return handleClassPointRsp(clientno, m, c); });
    case 5:
      QUV_LOG_DEBUG("ReqEnvelope: <<<<< Receive RedEnvelope response.\n");
      return row(businesspb::GiveRedEnvelopeResp(), &ClassBusinessCallbacks::onDistributeRedEnvelopeRsp,
                 "ReqEnvelope: <<<<< Receive dispatch red envelope response error : decode msg lite.\n",
                 [&](const auto* m, int32_t c) { return handleDistributeRedEnvelopeRsp(clientno, m, c); });
    case 6:
      QUV_LOG_DEBUG("ReqEnvelope: <<<<< Receive RedEnvelope statistic response.\n");
      return row(businesspb::StatisticGrabRedEnvelopeResp(), &ClassBusinessCallbacks::onStatisticRedEnvelopeRsp,
                 "ReqEnvelope: <<<<< Receive statistic red envelope response error : decode msg lite.\n",
                 [&](const auto* m, int32_t c) { return handleStatisticRedEnvelopeRsp(clientno, m, c); });
    case 7:
      QUV_LOG_DEBUG("ReqEnvelope: <<<<< Receive RedEnvelope statistic response.\n");
      return row(businesspb::GrabRedEnvelopeResp(), &ClassBusinessCallbacks::onGrabRedEnvelopeRsp,
                 "ReqEnvelope: <<<<< Receive statistic red envelope response error : decode msg lite.\n",
                 [&](const auto* m, int32_t c) { return handleGrabRedEnvelopeRsp(clientno, m, c); });
    case 8:
      QUV_LOG_DEBUG("ReqEnvelope: <<<<< Receive RedEnvelope statistic response.\n");
      // The slot is named twice for types 8 to 10: row uses the first on a decode failure,
      // inline_row the second for a bad status or a decoded message. Both must name the same
      // callback, or failures would reach a different one than results.
      return row(businesspb::TotalPointResp(), &ClassBusinessCallbacks::onTotalPointRsp,
                 "ReqEnvelope: <<<<< Receive statistic red envelope response error : decode msg lite.\n",
                 inline_row(&ClassBusinessCallbacks::onTotalPointRsp, false,
                            [](const businesspb::TotalPointResp& m, cJSON* root) {
                              if (m.has_useridext()) {
                                cJSON_AddItemToObject(root, "userIdExtClass", UserIdExtClassToJson(m.useridext()));
                              }
                              if (m.has_totalpoint()) AddInt64(root, "totalPoint", m.totalpoint());
                            }));
    case 9:
      QUV_LOG_DEBUG("ReqEnvelope: <<<<< Receive answer point response.\n");
      return row(businesspb::StudentAnswerPointResp(), &ClassBusinessCallbacks::onAnswerPointRsp,
                 "ReqEnvelope: <<<<<Receive answer point response error : decode msg lite.\n",
                 inline_row(&ClassBusinessCallbacks::onAnswerPointRsp, true,
                            [](const businesspb::StudentAnswerPointResp& m, cJSON* root) {
                              if (m.has_useridext()) {
                                cJSON_AddItemToObject(root, "userIdExtClass", UserIdExtClassToJson(m.useridext()));
                              }
                              if (m.has_totalpoint()) AddInt64(root, "totalPoint", m.totalpoint());
                              // The key has a capital P here and in the red-envelope replies, but
                              // is "point" for type 10 and in the notifications. Readers that
                              // match keys by exact case depend on the difference.
                              if (m.has_point()) AddInt64(root, "Point", m.point());
                              if (m.has_uuid()) AddString(root, "uuId", m.uuid());
                              if (m.has_errcode()) AddInt64(root, "errCode", m.errcode());
                              if (m.has_subjecttype()) AddString(root, "subjectType", m.subjecttype());
                            }));
    case 10:
      QUV_LOG_DEBUG("CRTPointRSP: <<<<< Receive classroom test point response.\n");
      return row(businesspb::PointResp(), &ClassBusinessCallbacks::onClsRTPointRsp,
                 "CRTPointRSP: <<<<< Receive classroom test point response error : decode msg lite.\n",
                 inline_row(&ClassBusinessCallbacks::onClsRTPointRsp, true, [](const businesspb::PointResp& m, cJSON* root) {
                   // AddIdentity cannot be used here because the field is named useridextclass.
                   // The key written is still "userIdExtClass", so readers find the identity under
                   // the same name in each reply.
                   if (m.has_useridextclass()) {
                     cJSON_AddItemToObject(root, "userIdExtClass", UserIdExtClassToJson(m.useridextclass()));
                   }
                   if (m.has_point()) AddInt64(root, "point", m.point());
                   if (m.has_totalpoint()) AddInt64(root, "totalPoint", m.totalpoint());
                   if (m.has_respextdata()) AddString(root, "respExtData", m.respextdata());
                   if (m.has_type()) AddInt64(root, "type", m.type());
                 }));
    // An unknown type is only logged and returned as an error; no callback learns of it.
    default:
      QUV_LOG_ERR("Class : UNKNOWN response/notification sub type %d.\n", type);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

// Handles type 4. A null resp means the status was not OK: the callback then gets code without
// text, and the result is ERR_BIZ_NO_DATA even though the callback has run, so a caller must not
// notify again. Otherwise only the fields present are written, so a reader must expect any key to
// be missing. The next three handlers follow the same pattern.
int32_t SignInManager::handleClassPointRsp(int32_t clientno, const businesspb::ClassPointResp* resp, int32_t code) {
  QUV_LOG_DEBUG("RedEnvelope: <<<<< classPoint response.\n");
  if (resp == nullptr) {
    QUV_LOG_DEBUG("RedEnvelope: <<<<< classPoint response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onClassPointRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddIdentity(root, *resp);
  if (resp->has_totalpoint()) AddInt64(root, "totalPoint", resp->totalpoint());
  if (resp->has_studentcount()) AddInt64(root, "studentCount", resp->studentcount());
  if (resp->has_errcode()) AddInt64(root, "errCode", resp->errcode());
  if (resp->has_uuid()) AddString(root, "uuId", resp->uuid());
  return ReportRsp(&ClassBusinessCallbacks::onClassPointRsp, clientno, root, code, "strMessage=%s\n");
}

// The envelopeId reported here is the number that the statistic and grab requests take as their
// envelopeId argument.
int32_t SignInManager::handleDistributeRedEnvelopeRsp(int32_t clientno, const businesspb::GiveRedEnvelopeResp* resp,
                                                      int32_t code) {
  QUV_LOG_DEBUG("RedEnvelope: <<<<< distribute red envelope response.\n");
  if (resp == nullptr) {
    QUV_LOG_DEBUG("RedEnvelope: <<<<< distribute red envelope response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onDistributeRedEnvelopeRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddIdentity(root, *resp);
  if (resp->has_envelopeid()) AddInt64(root, "envelopeId", resp->envelopeid());
  if (resp->has_errcode()) AddInt64(root, "errCode", resp->errcode());
  if (resp->has_uuid()) AddString(root, "uuId", resp->uuid());
  return ReportRsp(&ClassBusinessCallbacks::onDistributeRedEnvelopeRsp, clientno, root, code, "strMessage=%s\n");
}

// Besides the totals, this reply can hold a list with one entry per message element, each carrying
// its own identity object.
int32_t SignInManager::handleStatisticRedEnvelopeRsp(int32_t clientno,
                                                     const businesspb::StatisticGrabRedEnvelopeResp* resp,
                                                     int32_t code) {
  QUV_LOG_DEBUG("RedEnvelope: <<<<< statistic red envelope response.\n");
  if (resp == nullptr) {
    QUV_LOG_DEBUG("RedEnvelope: <<<<< statistic red envelope response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onStatisticRedEnvelopeRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddIdentity(root, *resp);
  // With no entries the "Msg" key is left out altogether, so a reader has to treat a missing key
  // as an empty list.
  if (resp->msg_size() > 0) {
    AddArray(root, "Msg", resp->msg(), [](const businesspb::StatisticGrabRedEnvelopeRespInfo& e) {
      cJSON* o = cJSON_CreateObject();
      AddIdentity(o, e);
      if (e.has_username()) AddString(o, "userName", e.username());
      if (e.has_realname()) AddString(o, "realName", e.realname());
      // Point and Duration are written without a presence test, so an entry that lacks them shows
      // the protobuf default, not a missing key.
      AddInt64(o, "Point", e.point());
      AddInt64(o, "Duration", e.duration());
      return o;
    });
  }
  if (resp->has_totalpoint()) AddInt64(root, "totalPoint", resp->totalpoint());
  if (resp->has_envelopeid()) AddInt64(root, "envelopeId", resp->envelopeid());
  if (resp->has_receivepoint()) AddInt64(root, "receivePoint", resp->receivepoint());
  if (resp->has_totalenvelopenum()) AddInt64(root, "totalEnvelopeNum", resp->totalenvelopenum());
  if (resp->has_receiveenvelopenum()) AddInt64(root, "receiveEnvelopeNum", resp->receiveenvelopenum());
  if (resp->has_uuid()) AddString(root, "uuId", resp->uuid());
  return ReportRsp(&ClassBusinessCallbacks::onStatisticRedEnvelopeRsp, clientno, root, code, "strMessage=%s\n");
}

int32_t SignInManager::handleGrabRedEnvelopeRsp(int32_t clientno, const businesspb::GrabRedEnvelopeResp* resp,
                                                int32_t code) {
  QUV_LOG_DEBUG("RedEnvelope: <<<<< statistic red envelope response.\n");
  if (resp == nullptr) {
    QUV_LOG_DEBUG("RedEnvelope: <<<<< statistic red envelope response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onGrabRedEnvelopeRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddIdentity(root, *resp);
  if (resp->has_totalpoint()) AddInt64(root, "totalPoint", resp->totalpoint());
  if (resp->has_point()) AddInt64(root, "Point", resp->point());
  if (resp->has_uuid()) AddString(root, "uuId", resp->uuid());
  return ReportRsp(&ClassBusinessCallbacks::onGrabRedEnvelopeRsp, clientno, root, code, "strMessage=%s\n");
}

// --- notifications ---

int32_t SignInManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t code) {
  // Unlike a reply, an unreadable notification triggers no callback: nobody is waiting for it and
  // its type is unknown. The caller learns of it only from the result.
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Signin: <<<<< Handle notification error: data is (null).\n");
    return ERR_BIZ_NO_DATA;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Signin: <<<<< Receive notification error : decode msg data.\n");
    printfHex(data, static_cast<unsigned>(length));
    return ERR_BIZ_CODEC;
  }
  if (!wrapper.has_msgtype()) return 0;
  const int type = static_cast<int>(wrapper.msgtype());
  // only_on_200: the message is decoded only when the code is 200.
  auto run = [&](auto message, const char* receipt, const char* failure, bool only_on_200, auto handle) -> int32_t {
    QUV_LOG_DEBUG("%s", receipt);
    using Msg = decltype(message);
    // With only_on_200 set, a code other than 200 skips the body and the handler reports null with
    // that code. Without it the body is decoded for any code, and the callback receives both the
    // text and the code.
    if (only_on_200 && code != kBusinessStatusOk) return handle(static_cast<const Msg*>(nullptr), code);
    if (!DecodeBody(wrapper, &message)) {
      QUV_LOG_ERR("%s", failure);
      printfHex(data, static_cast<unsigned>(length));
      // The handler is called with null just to pass ERR_BIZ_CODEC to its callback. Its own
      // result, ERR_BIZ_NO_DATA, is dropped so that the caller sees the decode error.
      handle(static_cast<const Msg*>(nullptr), ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    return handle(&message, code);
  };
  // These numbers are separate from those of the replies: 7 is a red-envelope notification here
  // but the grab reply in ReceiveMessageResp. Data passed to the wrong one of the two methods
  // would be decoded as another message.
  switch (type) {
    case 1:
      return run(businesspb::SignInNotification(), "Signin: <<<<< Receive Signin notification.\n",
                 "Signin: <<<<< Receive Signin notification error : decode msg lite.\n", false,
                 [&](const auto* m, int32_t c) { return handleSignInNtf(m, c); });
    case 2:
      return run(businesspb::SignInPointNotification(), "Signin: <<<<< Receive Signin point notification.\n",
                 "Signin: <<<<< Receive Signin point notification error : decode msg lite.\n", false,
                 [&](const auto* m, int32_t c) { return handleSignInPointNtf(m, c); });
    // This is the sign-in result with its points, which the type 1 reply does not contain. Like
    // type 7, it is decoded only when the code is 200.
    case 3:
      return run(businesspb::SignInRespNotificationInfo(), "Signin: <<<<< Receive Signin response.\n",
                 "Signin: <<<<< Receive Signin response error : decode msg lite.\n", true,
                 [&](const auto* m, int32_t c) { return handleSignInRspNtf(m, c); });
    case 7:
      return run(businesspb::RedEnvelopeNotification(), "RedEnvelope: <<<<< Receive RedEnvelope notify.\n",
                 "RedEnvelope: <<<<< Receive RedEnvelope notify error : decode msg lite.\n", true,
                 [&](const auto* m, int32_t c) { return handleRedEnvelopeNtf(m, c); });
    default:
      QUV_LOG_ERR("Signin : UNKNOWN response/notification sub type %d.\n", type);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

// Builds one array element for handleSignInNtf. The caller owns the returned object and must add
// it to a parent or delete it.
cJSON* SignInManager::SignInNotificationInfoToJson(const businesspb::SignInNotificationInfo& e) {
  cJSON* o = cJSON_CreateObject();
  AddIdentity(o, e);
  if (e.has_point()) AddInt64(o, "point", e.point());
  if (e.has_continuouspoint()) AddInt64(o, "continuousPoint", e.continuouspoint());
  if (e.has_totalpoint()) AddInt64(o, "totalPoint", e.totalpoint());
  if (e.has_checkintimes()) AddInt64(o, "checkinTimes", e.checkintimes());
  if (e.has_username()) AddString(o, "userName", e.username());
  if (e.has_realname()) AddString(o, "realName", e.realname());
  return o;
}

// The text for onSignInNtf is a JSON array at the top level, while the other notifications send an
// object. A null message reports code without text.
int32_t SignInManager::handleSignInNtf(const businesspb::SignInNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    QUV_LOG_DEBUG("Signin: <<<<< Signin notification data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onSignInNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateArray();
  // The array takes ownership of each element. A notification with no infos still reaches the
  // callback, as an empty array and not as null.
  for (const auto& info : ntf->infos()) cJSON_AddItemToArray(root, SignInNotificationInfoToJson(info));
  return ReportNtf(&ClassBusinessCallbacks::onSignInNtf, root, code);
}

// Sends just the identity and the point, each only if present. With both absent the callback gets
// an empty object, which differs from the null text that marks a failure.
int32_t SignInManager::handleSignInPointNtf(const businesspb::SignInPointNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    QUV_LOG_DEBUG("Signin: <<<<< Signin notification data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onSignInPointNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddIdentity(root, *ntf);
  if (ntf->has_point()) AddInt64(root, "point", ntf->point());
  return ReportNtf(&ClassBusinessCallbacks::onSignInPointNtf, root, code);
}

// Null arrives here for a code other than 200 or for a body that could not be decoded; the
// callback can tell them apart by code, which is ERR_BIZ_CODEC in the second case.
int32_t SignInManager::handleSignInRspNtf(const businesspb::SignInRespNotificationInfo* ntf, int32_t code) {
  QUV_LOG_DEBUG("Signin: <<<<< Signin response.\n");
  if (ntf == nullptr) {
    QUV_LOG_DEBUG("Signin: <<<<< Signin response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onSignInRspNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddIdentity(root, *ntf);
  if (ntf->has_message()) AddString(root, "message", ntf->message());
  if (ntf->has_point()) AddInt64(root, "point", ntf->point());
  if (ntf->has_continuouspoint()) AddInt64(root, "continuousPoint", ntf->continuouspoint());
  if (ntf->has_totalpoint()) AddInt64(root, "totalPoint", ntf->totalpoint());
  if (ntf->has_checkintimes()) AddInt64(root, "checkinTimes", ntf->checkintimes());
  if (ntf->has_signinontime()) AddInt(root, "signInOnTime", ntf->signinontime());
  if (ntf->has_repeatsignin()) AddInt(root, "repeatSignIn", ntf->repeatsignin());
  return ReportNtf(&ClassBusinessCallbacks::onSignInRspNtf, root, code);
}

// Reports the uuid and id of an envelope, the id being what a later grab or statistic request has
// to name.
int32_t SignInManager::handleRedEnvelopeNtf(const businesspb::RedEnvelopeNotification* ntf, int32_t code) {
  if (ntf == nullptr) {
    QUV_LOG_DEBUG("Signin: <<<<< Signin notification data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onRedEnvelopeNtf, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddIdentity(root, *ntf);
  if (ntf->has_uuid()) AddString(root, "uuId", ntf->uuid());
  if (ntf->has_envelopeid()) AddInt64(root, "envelopeId", ntf->envelopeid());
  return ReportNtf(&ClassBusinessCallbacks::onRedEnvelopeNtf, root, code);
}

}  // namespace vantor
