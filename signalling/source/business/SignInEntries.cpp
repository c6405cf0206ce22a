// Entry functions of the sign-in manager.
#include <string>

#include "business/BusinessEntries.h"
#include "business/SignInManager.h"

namespace vantor {
namespace {

// Turns an optional C string into a std::string, with null read as empty. Building a std::string
// straight from a null pointer is undefined behaviour, so arguments that may be null have to pass
// through here.
std::string Text(const char* text) { return text != nullptr ? text : std::string(); }
// Keeps the bit pattern while changing to the signed id the manager takes: 42 stays 42, but an id
// of 2^63 or more comes out negative.
int64_t Id(uint64_t id) { return static_cast<int64_t>(id); }
SignInManager* Manager() { return SignInManager::GetInstance(); }
// Covers the three pointers each entry requires. Only null is refused; an empty school or class
// code passes this test.
bool Missing(const int32_t* out, const char* school, const char* code) {
  return out == nullptr || school == nullptr || code == nullptr;
}

}  // namespace

// classPointText is required here, so it is tested before its implicit conversion to std::string.
int32_t classPointEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode,
                        const char* classPointText) {
  if (Missing(out, schoolId, classCode) || classPointText == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->ClassPointReq(out, Id(classId), schoolId, classCode, classPointText);
}

// Both texts must be non-null, while the two values are passed on without a range check.
int32_t distributeRedEnvelopeEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode,
                                   const char* giveText1, int64_t giveValue1, const char* giveText2,
                                   int64_t giveValue2) {
  if (Missing(out, schoolId, classCode) || giveText1 == nullptr || giveText2 == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->DistributeRedEnvelopeReq(out, Id(classId), schoolId, classCode, giveText1, giveValue1, giveText2,
                                             giveValue2);
}

int32_t statisticRedEnvelopeEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode,
                                  const char* statisticText, int64_t envelopeId) {
  if (Missing(out, schoolId, classCode) || statisticText == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->StatisticRedEnvelopeReq(out, Id(classId), schoolId, classCode, statisticText, envelopeId);
}

int32_t totalPointEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode) {
  if (Missing(out, schoolId, classCode)) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->TotalPointReq(out, Id(classId), schoolId, classCode);
}

// The first two texts may be null and arrive as empty strings; the last two are required. The null
// test and the Text() calls must stay in step, since an argument with neither would crash on
// conversion.
int32_t grabRedEnvelopeEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode,
                             const char* grabText1, const char* grabText2, const char* grabText3,
                             const char* grabText4, int64_t envelopeId) {
  if (Missing(out, schoolId, classCode) || grabText3 == nullptr || grabText4 == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->GrabRedEnvelopeReq(out, Id(classId), schoolId, classCode, Text(grabText1), Text(grabText2),
                                       grabText3, grabText4, envelopeId);
}

// A null uuid is accepted and becomes empty, which leaves it to AnswerPointReq to decide whether a
// new one is generated. subjectIndex is also range-checked there, not here.
int32_t answerPointEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode,
                         const char* answerPointText1, uint32_t rightCount, int32_t subjectIndex, const char* uuid,
                         const char* answerPointText2) {
  if (Missing(out, schoolId, classCode) || answerPointText1 == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->AnswerPointReq(out, Id(classId), schoolId, classCode, answerPointText1, rightCount, subjectIndex,
                                   Text(uuid), Text(answerPointText2));
}

// Only text1 is required; a null text2 is sent as an empty string.
int32_t clsRTPointEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode,
                        const char* text1, const char* text2, int64_t value1, int64_t value2, int64_t value3) {
  if (Missing(out, schoolId, classCode) || text1 == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->CRTPointReq(out, Id(classId), schoolId, classCode, text1, Text(text2), value1, value2, value3);
}

// The three sign-in texts are optional, so a call with all of them null still goes out with empty
// strings.
int32_t signInEntry(int32_t* out, uint64_t classId, const char* schoolId, const char* classCode,
                    const char* signInText1, const char* signInText2, const char* signInText3) {
  if (Missing(out, schoolId, classCode)) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->SignIn(out, Id(classId), schoolId, classCode, Text(signInText1), Text(signInText2),
                           Text(signInText3));
}

}  // namespace vantor
