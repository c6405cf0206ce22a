/*
 * Checks a compiled descriptor set against hand-written tables, so that a changed field number,
 * name, label or type in the schema fails a test. Each test loads the set, picks one file by name
 * and passes it with its table to ExpectFile. There Signature turns a message into one line of
 * text, using TypeWord for the types, and that line must equal the table's string. Tables and
 * messages are walked by index, so their order is part of the check. The set must outlive the file
 * pointer found in it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "descriptor_view.pb.h"

// The business files as protoc compiled them, against the field tables the
// server is built on: numbers, names, labels and types, in declaration order.
// Declaration order is also the order the generated set-up creates defaults.

namespace {

// One expected message. Both strings are compared literally with what the descriptor yields, so
// one extra space, a missing "; " or a trailing separator in a table entry fails as surely as a
// wrong number.
struct Schema {
  const char* message;
  // Fields stand in declaration order, which need not be number order. Message types are written
  // without the package, and an empty string means a message with no fields.
  const char* fields;  // "number name label type; ..." with label req|opt|rep
};

// Numbers are written out because they have gaps: HandsupMember goes from 11 to 13 and
// InteractiveMessageZud from 20 to 22. InteractiveMessage and InteractiveMessageZud agree up to 18
// and part at 19, int32 in the first and uint64 in the second, so an edit to one cannot simply be
// copied to the other. A new message needs its entry at the place where it is declared in the
// .proto file.
const Schema kCommon[] = {
    {"UserPermission",
     "1 class req bytes; 2 media req bytes; 3 im req bytes; 4 wb req bytes; "
     "5 courseware req bytes; 6 interactive req bytes"},
    {"UserIdExtClass",
     "1 userId req uint64; 2 classId req uint64; 3 classCode opt string; "
     "4 schoolId req string; 5 extraUint5 opt uint64"},
    {"UserInfo",
     "1 userId req uint64; 2 schoolId req string; 3 nickName req string; "
     "4 userFolderId req uint64"},
    {"UserInfoExtClass",
     "1 userInfo req UserInfo; 2 role req string; 3 permission req UserPermission; "
     "4 userClassId opt uint64; 5 userClassName opt string; 6 assistantId opt uint64; "
     "7 continueWinCount opt int32; 8 winCount opt int32; 9 isMVP opt bool"},
    {"GroupInfo",
     "1 id req uint64; 2 name req string"},
    {"ClassInfo",
     "1 classId req uint64; 2 category req int32; 3 schoolId req string; 4 status req int32; "
     "5 groupInfo rep GroupInfo; 6 tavlaRoomId req uint64; 7 mediaRoomId req uint64; "
     "8 planBeginTime req int64; 9 planEndTime req int64; 10 actualBeginTime opt int64; "
     "11 actualEndTime opt int64; 12 classFolderId req uint64; "
     "13 mainClassFolderId opt uint64; 14 appId opt string; 15 mediaType opt int32; "
     "16 className opt string; 17 classCode opt string; 18 mainClassId opt uint64; "
     "19 mainClassName opt string; 20 h5TavlaRoomId opt uint64; 21 teacherId opt uint64; "
     "22 coursewareSequence opt int32; 23 switchStatus opt int32; 24 config opt string; "
     "25 configNew opt string"},
    {"CloudDriverItem",
     "1 id req uint64; 2 type req int32; 3 name req string; 4 url rep string"},
    {"ClientCoursewareInfo",
     "1 uuid req string; 2 userIdExt req UserIdExtClass; 3 action req int32; "
     "4 actionTime opt int64; 5 targetTime opt int64; 6 targetNumber opt int32; "
     "7 targetSubNumber opt int32; 8 path opt string; 9 coursewareType opt int32; "
     "10 rootId opt uint64; 11 sequenceTime opt int64; 12 sequence opt int32"},
    {"CoursewareInfo",
     "1 serverInfo req CloudDriverItem; 2 clientInfo req ClientCoursewareInfo"},
    {"QuestionInfo",
     "1 uuid req string; 2 status req int32; 3 userIdExt req UserIdExtClass; "
     "4 category req int32; 5 serverInfo opt CloudDriverItem; 6 contents opt string; "
     "7 correctAnswer req string; 8 expectedAnswerNumber opt int32; 9 questionTime opt int64; "
     "10 collectTime opt int64; 11 questionCategory opt int32; 12 extraInt12 opt int64"},
    {"AnswerOptionSummary",
     "1 answer req string; 2 number req int32"},
    {"SubclassAnswerSummary",
     "1 questionUUID req string; 2 classId req uint64; 3 expectedAnswerNumber req int32; "
     "4 answer rep AnswerOptionSummary; 5 className opt string; "
     "6 answerMemberCount opt int32; 7 correctMemberCount opt int32"},
    {"AnswerItem",
     "1 questionUUID req string; 2 userIdExt req UserIdExtClass; 3 answer req string; "
     "4 submitTime opt int64"},
    {"QuestionStatus",
     "1 info req QuestionInfo; 2 summary rep SubclassAnswerSummary; 3 record rep AnswerItem; "
     "4 useranswer opt AnswerItem"},
    {"Timer",
     "1 uuid req string; 2 userIdExt req UserIdExtClass; 3 style req int32; "
     "4 delay req int64; 5 duration req int64; 6 beginTime opt int64; 7 endTime opt int64"},
    {"InteractiveMessage",
     "1 uuid req string; 2 sourceUserIdExt req UserIdExtClass; 3 targetUserId rep uint64; "
     "4 category req int32; 5 beginTime opt int64; 6 endTime opt int64; "
     "7 sourceUserClassId opt uint64; 8 sourceUserClassName opt string; "
     "9 sourceUserUserName opt string; 10 sourceUserRealName opt string; "
     "11 targetUserDetails rep ClassMemberDetail; 12 count opt int32; "
     "13 extraFlag13 opt bool; 14 extraFlag14 opt bool; 15 extraFlag15 opt bool; "
     "16 networkQuality opt int32; 17 os opt string; 18 cameraStatus opt int32; "
     "19 microphoneStatus opt int32; 20 speakerStatus opt int32; 21 handsupCount opt int64; "
     "22 connmicCount opt int64; 23 linkmicScore opt double"},
    {"InteractiveMessageZud",
     "1 uuid req string; 2 sourceUserIdExt req UserIdExtClass; 3 targetUserId rep uint64; "
     "4 category req int32; 5 beginTime opt int64; 6 endTime opt int64; "
     "7 sourceUserClassId opt uint64; 8 sourceUserClassName opt string; "
     "9 sourceUserUserName opt string; 10 sourceUserRealName opt string; "
     "11 targetUserDetails rep ClassMemberDetail; 12 count opt int32; "
     "13 extraFlag13 opt bool; 14 extraFlag14 opt bool; 15 extraFlag15 opt bool; "
     "16 networkQuality opt int32; 17 os opt string; 18 cameraStatus opt int32; "
     "19 extraUint19 opt uint64; 20 extraText20 opt string; 22 extraUint22 opt uint64; "
     "23 extraText23 opt string; 24 extraFlag24 opt bool; 25 extraInt25 opt int64; "
     "26 extraInt26 opt int64; 27 extraInt27 opt int64; 28 extraInt28 opt int64; "
     "29 extraInt29 opt int64; 30 extraInt30 opt int64"},
    {"ClassMemberDetail",
     "1 userId req uint64; 2 role req string; 3 userName opt string; 4 realName opt string; "
     "5 extraText5 opt string; 6 extraInt6 opt int64; 7 extraUint7 opt uint64; "
     "8 extraUint8 opt uint64; 9 extraText9 opt string; 10 extraUint10 opt uint64; "
     "11 extraText11 opt string; 12 extraInt12 opt int64; 13 extraInt13 opt int64"},
    {"ClassMemberInfo",
     "1 classId req uint64; 2 category req int32; 3 className opt string; "
     "4 classStudentMemberNumber opt int64; 5 currentStudentMemberNumber opt int64; "
     "6 memberDetail rep ClassMemberDetail"},
    {"FileMsg",
     "1 id req uint64; 2 unavailable req uint32; 3 pid req uint64; 4 type req uint32; "
     "5 fileSize req uint64; 6 name req string; 7 fullPath req string; "
     "8 pageCount opt uint32; 9 sourceId opt uint64; 10 downloadInfos rep DownloadInfo"},
    {"DownloadInfo",
     "1 weight req uint32; 2 url req string"},
    {"TransformedCourseware",
     "1 userIdExt req UserIdExtClass; 2 sourceFile req CloudDriverItem; "
     "3 finishFolder req CloudDriverItem; 4 subCount opt int32; 5 rootId opt uint64; "
     "6 files rep FileMsg"},
    {"MicrophoneMember",
     "1 userId req uint64; 2 likedCount req uint64; 3 mediaType opt int32; "
     "4 mediaInfo opt string; 5 role opt string; 6 userName opt string; "
     "7 realName opt string; 8 extraUint8 opt uint64; 9 extraText9 opt string; "
     "10 extraUint10 opt uint64; 11 extraText11 opt string; 12 extraUint12 opt uint64; "
     "13 extraInt13 opt int32; 14 extraInt14 opt int64; 15 extraInt15 opt int32"},
    {"HandsupMember",
     "1 userId req uint64; 2 extraInt2 opt int32; 3 handsupCount opt int64; "
     "4 connmicCount opt int64; 5 extraUint5 opt uint64; 6 extraUint6 opt uint64; "
     "7 extraFlag7 opt bool; 8 networkQuality opt int32; 9 extraText9 opt string; "
     "10 userName opt string; 11 realName opt string; 13 extraUint13 opt uint64; "
     "14 cameraStatus opt int32; 15 microphoneStatus opt int32; 16 speakerStatus opt int32"},
    {"LikedMember",
     "1 userId req uint64; 2 likedCount req uint64"},
    {"PraiseMember",
     "1 extraUint1 req uint64; 2 extraUint2 req uint64"},
    {"MicrophoneInfo",
     "1 status req int32; 2 microphoneMember rep MicrophoneMember; "
     "3 handsupMember rep HandsupMember; 4 currentLiked opt LikedMember; "
     "5 praiseMember opt PraiseMember; 6 extraInt6 opt int32"},
    {"H5Courseware",
     "1 h5Id req string; 2 h5HostUrl req string; 3 name req string; 4 h5PageCount req int32; "
     "5 h5Version req string; 6 h5Sites rep string; 7 controllerPCName opt string; "
     "8 controllerPCVersion opt string; 9 controllerMobileName opt string; "
     "10 controllerMobileVersion opt string; 11 generalConfig opt string"},
    {"H5GlobalData",
     "1 cid req string; 2 ownerId req string; 3 key req string; 4 value req string; "
     "5 submitTime opt int64"},
    {"H5GlobalDataReq",
     "1 operate req int32; 2 globalData req H5GlobalData"},
    {"H5CoursewareStatus",
     "1 cid req string; 2 textbookId req string; 3 textbookType req string; 4 page req int32; "
     "5 submitTime opt int64"},
    {"H5CoursewareStatusReq",
     "1 operate req int32; 2 coursewareStatus req H5CoursewareStatus"},
    {"H5ClassMessage",
     "1 cid req string; 2 ownerId req string; 3 textbookId req string; "
     "4 textbookType req string; 5 pageNum req int32; 6 localId req string; "
     "7 value req string; 8 flag req int32; 9 submitTime opt int64"},
    {"H5ClassMessageClear",
     "1 cid req string; 2 ownerId req string; 3 textbookId req string; "
     "4 textbookType req string; 5 page req int32; 6 submitTime opt int64"},
    {"H5ClassMessageReq",
     "1 operate req int32; 2 classMessage req H5ClassMessage"},
    {"H5ClassMessageClearReq",
     "1 operate req int32; 2 classMessageClear req H5ClassMessageClear"},
    {"H5StatMessageReq",
     "1 statisticsData req string"},
    {"H5Operate",
     "1 operateType req int32; 2 globalDataReq opt H5GlobalDataReq; "
     "3 coursewareStatusReq opt H5CoursewareStatusReq; "
     "4 classMessageReq opt H5ClassMessageReq; 5 statMessageReq opt H5StatMessageReq; "
     "6 classMessageClearReq opt H5ClassMessageClearReq"},
    {"H5OperateResult",
     "1 operaType req int32; 2 statusCode req int32; 3 statusMsg opt string; "
     "4 needRetry opt int32; 5 globalDataResult opt H5GlobalDataResult; "
     "6 coursewareStatusResult opt H5CoursewareStatusResult; "
     "7 classMessageResult opt H5ClassMessageResult; "
     "8 statMessageResult opt H5StatMessageResult; "
     "9 classMessageClearResult opt H5ClassMessageClearResult"},
    {"H5GlobalDataResult",
     ""},
    {"H5CoursewareStatusResult",
     ""},
    {"H5ClassMessageResult",
     ""},
    {"H5ClassMessageClearResult",
     ""},
    {"H5StatMessageResult",
     "1 value req string"},
};

// Types such as ClassInfo or UserIdExtClass come from the common file but appear without any mark,
// since both files use package businesspb. Several entries look alike and are easy to confuse:
// EnterSubClassNotification and LeaveSubClassNotification match through number 6, and then 7 is
// enterreason in one and leavereason in the other. Names are matched letter for letter,
// classSequnceNumber included, and the generated accessors used in the message tests are their
// lower-case forms.
const Schema kClass[] = {
    {"EnterClassReq",
     "1 userIdExt req UserIdExtClass; 2 userName opt string; 3 enterText opt string; "
     "4 extraInt4 opt int32; 5 enterreason opt int32; 6 extraText6 opt string; "
     "7 extraText7 opt string; 8 extraInt8 opt int64; 9 extraInt9 opt int64"},
    {"EnterClassResp",
     "1 status req int32; 2 currentTime req int64; 3 userInfoExt opt UserInfoExtClass; "
     "4 classInfo opt ClassInfo; 5 info rep CoursewareInfo; 6 question rep QuestionStatus; "
     "7 timer rep Timer; 8 failReason opt string; 9 targetClassId opt uint64; "
     "10 transformedCoursewares rep TransformedCourseware; "
     "11 microphoneMembers rep MicrophoneMember; 12 microphoneInfo opt MicrophoneInfo; "
     "13 h5Courseware rep H5Courseware; 14 h5Operates rep H5Operate; "
     "15 serverTimeMs opt int64; 16 enterreason opt int32; 17 errCode opt int32; "
     "18 classSequnceNumber opt int32"},
    {"EnterClassNotification",
     "1 userIdExt req UserIdExtClass; 2 extraText2 req string; "
     "3 memberDetail opt ClassMemberDetail; 4 userClassId opt uint64; "
     "5 userClassName opt string; 6 extraInt6 opt int32; 7 enterreason opt int32; "
     "8 sep opt string"},
    {"EnterSubClassNotification",
     "1 userIdExt req UserIdExtClass; 2 mainClassId req uint64; "
     "3 memberDetail opt ClassMemberDetail; 4 userClassId opt uint64; "
     "5 userClassName opt string; 6 extraInt6 opt int32; 7 enterreason opt int32"},
    {"EnterMainClassNotification",
     "1 userIdExt req UserIdExtClass; 2 mainClassId req uint64; "
     "3 memberDetail opt ClassMemberDetail; 4 userClassId opt uint64; "
     "5 userClassName opt string; 6 extraInt6 opt int32"},
    {"LeaveClassReq",
     "1 userIdExt req UserIdExtClass; 2 extraInt2 opt int32; 3 leavereason opt int32"},
    {"LeaveClassResp",
     "1 userIdExt req UserIdExtClass; 2 memberDetail opt ClassMemberDetail; "
     "3 userClassId opt uint64; 4 userClassName opt string; 5 leavereason opt int32"},
    {"LeaveClassNotification",
     "1 userIdExt req UserIdExtClass; 2 memberDetail opt ClassMemberDetail; "
     "3 userClassId opt uint64; 4 userClassName opt string; 5 leavereason opt int32; "
     "6 extraInt6 opt int32"},
    {"LeaveSubClassNotification",
     "1 userIdExt req UserIdExtClass; 2 mainClassId req uint64; "
     "3 memberDetail opt ClassMemberDetail; 4 userClassId opt uint64; "
     "5 userClassName opt string; 6 extraInt6 opt int32; 7 leavereason opt int32"},
    {"LeaveMainClassNotification",
     "1 userIdExt req UserIdExtClass; 2 mainClassId req uint64; "
     "3 memberDetail opt ClassMemberDetail; 4 userClassId opt uint64; "
     "5 userClassName opt string; 6 extraInt6 opt int32"},
    {"PrepareClassReq",
     "1 userIdExt req UserIdExtClass; 2 userName opt string; 3 enterText opt string"},
    {"PrepareClassResp",
     "1 status req int32; 2 currentTime req int64; 3 userInfoExt opt UserInfoExtClass; "
     "4 classInfo opt ClassInfo; 5 failReason opt string; 6 h5Courseware rep H5Courseware"},
    {"HeartBeatReq",
     "1 userIdExt req UserIdExtClass"},
    {"ChangePlatformReq",
     "1 classId req uint64; 2 targetPlatform req int32"},
    {"ChangePlatformNotification",
     "1 classId req uint64; 2 targetPlatform req int32; 3 extraInt3 opt int32"},
    {"BeginClassReq",
     "1 userIdExt req UserIdExtClass"},
    {"BeginClassResp",
     "1 userIdExt req UserIdExtClass; 2 classInfo opt ClassInfo"},
    {"BeginClassNotification",
     "1 userIdExt req UserIdExtClass; 2 classInfo opt ClassInfo"},
    {"EndClassReq",
     "1 userIdExt req UserIdExtClass; 2 endParam opt int32"},
    {"EndClassResp",
     "1 userIdExt req UserIdExtClass; 2 classInfo opt ClassInfo"},
    {"EndClassNotification",
     "1 userIdExt req UserIdExtClass; 2 classInfo opt ClassInfo"},
    {"ChangeClassNotification",
     "1 targetClassId req uint64"},
    {"SyncCoursewareInfoReq",
     "1 userIdExt req UserIdExtClass"},
    {"SyncCoursewareInfoResp",
     "1 info rep CoursewareInfo; 2 currentTime req int64"},
    {"SyncInteractiveInfoReq",
     "1 userIdExt req UserIdExtClass"},
    {"SyncInteractiveInfoResp",
     "1 question rep QuestionStatus; 2 timer rep Timer; 3 currentTime req int64"},
    {"QuerySubClassMemberReq",
     "1 userIdExt req UserIdExtClass; 2 roles rep string; 3 extraFlag3 opt bool; "
     "4 extraFlag4 opt bool"},
    {"QuerySubClassMemberResp",
     "1 memberInfo rep ClassMemberInfo"},
    {"DeleteClassReq",
     "1 classIds rep uint64"},
    {"DeleteClassResp",
     "1 status req int32; 2 extraText2 opt string"},
    {"DeleteClassNotification",
     "1 classInfo req ClassInfo"},
    {"ClassStatusReq",
     "1 classId req uint64"},
    {"ClassStatusResp",
     "1 status req int32"},
    {"AddUserNotification",
     "1 extraUint1 req uint64; 2 extraUint2 req uint64; 3 extraText3 req string; "
     "4 extraUint4 req uint64"},
    {"SendMessageReq",
     "1 userIdExt req UserIdExtClass; 2 receivers rep string; 3 type req int32; "
     "4 info req string"},
    {"SendMessageNotification",
     "1 userIdExt req UserIdExtClass; 2 type req int32; 3 info req string"},
    {"SetClassConfigReq",
     "1 userIdExt req UserIdExtClass; 2 config req string"},
    {"SetClassConfigNotification",
     "1 config req string"},
    {"SetConfigReq",
     "1 userIdExt req UserIdExtClass; 2 config req string"},
    {"SetConfigResp",
     "1 config req string"},
    {"SetConfigNotification",
     "1 config req string"},
    {"QueryClassMemberReq",
     "1 userIdExt req UserIdExtClass; 2 queryClassId req uint64; 3 listType req int32; "
     "4 pageIndex req int32; 5 pageSize req int32"},
    {"QueryClassMemberResp",
     "1 classId req uint64; 2 listType req int32; 3 pageIndex req int32; "
     "4 pageTotal req int32; 5 totalCount req int32; 6 status req int32; "
     "7 memberList req string"},
};

// Reads the whole set anew on each call and returns it by value, so the tests share no state. A
// failure is recorded but the function still returns, with whatever was parsed; the callers' null
// check on FindFile then stops a test whose file is absent.
qortest::desc::FileSet LoadDescriptors() {
  std::ifstream in(QOR_BUSINESSPB_DESCRIPTORS, std::ios::binary);
  // The extra parentheses around the first iterator matter: without them the line would declare a
  // function named bytes. The stream-buffer iterators copy raw characters, whereas formatted
  // extraction would skip white space.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qortest::desc::FileSet set;
  // Empty input has to be refused separately, since zero bytes are a valid encoding of a message
  // without required fields and can parse. EXPECT is used because ASSERT needs a function
  // returning void, and the path is printed to show which file was tried.
  EXPECT_TRUE(!bytes.empty() && set.ParseFromString(bytes)) << QOR_BUSINESSPB_DESCRIPTORS;
  return set;
}

// Returns a pointer into set, or null when no name matches. Calling it on the temporary from
// LoadDescriptors() would leave the pointer dangling, which is why the tests first store the set
// in a variable. Names are compared whole, with the path: "class/class.proto", not "class.proto".
const qortest::desc::File* FindFile(const qortest::desc::FileSet& set, const std::string& name) {
  for (const auto& f : set.file()) {
    if (f.name() == name) return &f;
  }
  return nullptr;
}

std::string TypeWord(const qortest::desc::Field& f) {
  switch (f.type()) {
    case 1: return "double";
    case 3: return "int64";
    case 4: return "uint64";
    case 5: return "int32";
    case 8: return "bool";
    case 9: return "string";
    case 12: return "bytes";
    case 13: return "uint32";
    // Type 11 is a message, whose name arrives fully qualified with a leading dot:
    // ".businesspb.UserInfo" loses its twelve-character prefix and becomes "UserInfo". The braces
    // are needed because prefix and t are initialised inside a switch, and the default label could
    // not jump past them.
    case 11: {
      const std::string prefix = ".businesspb.";
      const std::string& t = f.type_name();
      // Starting the comparison at 0 works for names shorter than the prefix too; they just do not
      // match. A type of another package keeps its full name after "foreign ", which no table
      // entry contains, so it fails with a readable text.
      return t.compare(0, prefix.size(), prefix) == 0 ? t.substr(prefix.size()) : "foreign " + t;
    }
    // A type with no word of its own, an enum (14) for one, becomes "type 14". It then mismatches
    // the table visibly instead of being taken for a known type.
    default: return "type " + std::to_string(f.type());
  }
}

// Builds the line in the order the descriptor lists the fields. GroupInfo gives "1 id req uint64;
// 2 name req string"; a message without fields gives the empty string, as H5GlobalDataResult
// expects.
std::string Signature(const qortest::desc::Message& m) {
  static const char* const kLabels[] = {"?", "opt", "req", "rep"};
  std::string out;
  for (const auto& f : m.field()) {
    if (!out.empty()) out += "; ";
    // Descriptor labels are 1 optional, 2 required and 3 repeated, which index kLabels directly.
    // The mask keeps the index within the four entries whatever number the descriptor holds.
    out += std::to_string(f.number()) + " " + f.name() + " " + kLabels[f.label() & 3] + " " + TypeWord(f);
  }
  return out;
}

// Checks what holds for every business file, then each message against the table.
template <size_t N>
void ExpectFile(const qortest::desc::File& file, const Schema (&table)[N]) {
  SCOPED_TRACE(file.name());
  EXPECT_EQ(file.package(), "businesspb");
  // protoc leaves syntax empty for a proto2 file, so both forms are accepted. A proto3 file could
  // have no required fields, and the message tests rest on those.
  EXPECT_TRUE(file.syntax().empty() || file.syntax() == "proto2") << file.syntax();
  EXPECT_EQ(file.options().optimize_for(), 3) << "LITE_RUNTIME";
  // Codes such as status and category are plain int32 fields. An unknown value of a proto2 enum
  // would be set aside with the unknown fields on parsing, while an int32 field still returns the
  // number.
  EXPECT_EQ(file.enum_type_size(), 0);
  // Has to stop here rather than carry on: with fewer messages than entries, the loop would index
  // past the end of the descriptor. N comes from the array itself, so a new table entry needs no
  // count to be updated.
  ASSERT_EQ(static_cast<size_t>(file.message_type_size()), N);
  // Entry i is compared with the i-th declared message. One message moved in the file therefore
  // fails at several indexes, and EXPECT lets the loop report them in one run.
  for (size_t i = 0; i < N; ++i) {
    const auto& m = file.message_type(static_cast<int>(i));
    EXPECT_EQ(m.name(), table[i].message) << "message " << i;
    EXPECT_EQ(Signature(m), table[i].fields) << m.name();
    EXPECT_EQ(m.nested_type_size() + m.enum_type_size(), 0) << m.name();
    for (const auto& f : m.field()) {
      // An explicit default does not appear in the signature: an optional int32 with and without
      // [default = 5] gives the same text. Yet it would change what a getter returns for an unset
      // field.
      EXPECT_FALSE(f.has_default_value()) << m.name() << "." << f.name();
      // Packing is not in the signature either. It would change the bytes of a repeated number:
      // classIds 5 and 6 are written as 08 05 08 06, and packed they would be 0A 02 05 06.
      EXPECT_FALSE(f.options().packed()) << m.name() << "." << f.name();
    }
  }
}

TEST(BusinessSchema, CommonRecordsMatchTheirTables) {
  const auto set = LoadDescriptors();
  const auto* file = FindFile(set, "businesspb/common.proto");
  // Without the ASSERT the next line would read through a null pointer when the set could not be
  // loaded.
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->dependency_size(), 0);
  ExpectFile(*file, kCommon);
}

TEST(BusinessSchema, ClassMessagesMatchTheirTables) {
  const auto set = LoadDescriptors();
  const auto* file = FindFile(set, "class/class.proto");
  ASSERT_NE(file, nullptr);
  // ASSERT because dependency(0) is read next and does not exist in an empty list. Exactly one
  // import is expected, and its path must equal the name the common test looks up.
  ASSERT_EQ(file->dependency_size(), 1);
  EXPECT_EQ(file->dependency(0), "businesspb/common.proto");
  ExpectFile(*file, kClass);
}

}  // namespace
