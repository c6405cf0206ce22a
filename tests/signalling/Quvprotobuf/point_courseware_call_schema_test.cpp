/*
 * Loads one serialized descriptor set and holds three of its files against hand-written tables.
 * ReadDescriptors supplies the bytes, FindFile picks a file by its path, and ExpectFile flattens
 * that file's messages and compares each with the table row at the same index, using Signature to
 * turn its fields into text. Position matters throughout: a message inserted in the middle shifts
 * all rows after it. A second test parses the same bytes through another view to check the numbers
 * of the call file's enumeration.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "descriptor_view.pb.h"
#include "enum_descriptor_view.pb.h"

// The point, courseware and call-event files as protoc compiled them, against
// the field tables the server is built on: numbers, names, labels and types
// in declaration order. A slip in any table row fails here even where no wire
// test happens to touch the field.

namespace {

struct Schema {
  const char* message;  // nested messages as "Outer.Inner"
  const char* fields;   // "number name label type; ..." with label req|opt|rep
};

const Schema kPoint[] = {
    {"PointReq",
     "1 userIdExtClass req UserIdExtClass; 2 reqText req string; 3 reqValue req int64; "
     "4 reqExtData opt bytes; 5 reqType opt int64; 6 reqExtValue opt int64"},
    {"PointResp",
     "1 userIdExtClass req UserIdExtClass; 2 point req int64; 3 totalPoint req int64; "
     "4 respExtData opt bytes; 5 type opt int64"},
};

// These have to be macros and not constants, because the rows rely on adjacent string literals
// being joined by the compiler. A layout can be shared by several messages, so when just one of
// them changes, its row needs its own text.
#define LAYOUT_A "1 info req CoursewareInfo"
#define LAYOUT_B "1 info req ClientCoursewareInfo"
#define LAYOUT_C "1 info req ClientCoursewareInfo; 2 serverInfo opt CloudDriverItem"
#define LAYOUT_D "1 userIdExt req UserIdExtClass; 2 info req CloudDriverItem"
#define LAYOUT_E \
  "1 userIdExt req UserIdExtClass; 2 info req CloudDriverItem; 3 subIndex req int32; 4 subCount req int32"
// Ends without a separator, so the last courseware row can append field 10 with its own leading ";
// ".
#define LAYOUT_F                                                                                           \
  "1 userIdExt req UserIdExtClass; 2 sourceFile req CloudDriverItem; 3 finishFolder req CloudDriverItem; " \
  "4 subCount opt int32; 5 UploadTime opt int64; 6 ChangeTime opt int64; 7 ChangeResult opt int32; "       \
  "8 ChangeMessage opt string; 9 rootId opt uint64"

const Schema kCourseware[] = {
    {"BeginCoursewareReq", LAYOUT_A},
    {"BeginCoursewareResp", LAYOUT_A},
    {"BeginCoursewareNotification", LAYOUT_A},
    {"EndCoursewareReq", LAYOUT_B},
    {"EndCoursewareNotification", LAYOUT_C},
    {"UpdateCoursewareReq", LAYOUT_B},
    {"UpdateCoursewareNotification", LAYOUT_C},
    {"AddCoursewareReq", LAYOUT_D},
    {"AddCoursewareNotification", LAYOUT_D},
    {"AddCoursewareTransformOneReq", LAYOUT_E},
    {"AddCoursewareTransformOneNotification", LAYOUT_E},
    {"AddCoursewareTransformFinishReq", LAYOUT_F},
    {"AddCoursewareTransformFinishNotification", LAYOUT_F "; 10 files rep FileMsg"},
};

// Top-level order first; the nested format follows the message holding it.
const Schema kCall[] = {
    {"MediaDesNameAddrInner",
     "1 media req string; 2 port req string; 3 transport req string; "
     "4 formats rep MediaDesNameAddrInner.MediaFormatInner; 5 spareNumber5 opt uint32"},
    {"MediaDesNameAddrInner.MediaFormatInner", "1 format req string"},
    {"ConnInfoInner", "1 netType req string; 2 addrType req string; 3 address req string"},
    {"MediaAttrInner",
     "1 name req string; 2 payloadType opt int32; 3 encodingName opt string; 4 clockRate opt uint32; "
     "5 value opt string"},
    {"OwnerCreatorInner",
     "1 sessionId req uint32; 2 sessionVersion req uint32; 3 address req string; 4 spareText4 opt string; "
     "5 spareText5 opt string; 6 sessionName opt string"},
    {"SDPVideoChanDataInner",
     "1 media opt MediaDesNameAddrInner; 2 connection opt ConnInfoInner; 3 attributes rep MediaAttrInner"},
    {"SessionDesProtocolInner",
     "1 owner req OwnerCreatorInner; 2 connection opt ConnInfoInner; 3 audioMedia req MediaDesNameAddrInner; "
     "4 audioConnection opt ConnInfoInner; 5 audioAttributes rep MediaAttrInner; "
     "6 videoMedia opt MediaDesNameAddrInner; 7 videoConnection opt ConnInfoInner; "
     "8 videoAttributes rep MediaAttrInner; 9 videoChannels rep SDPVideoChanDataInner"},
    {"CallEventDataInner",
     "1 callEvent req uint32; 2 callId req string; 3 isVoipCall opt uint32; 4 callType opt uint32; "
     "5 called opt string; 6 spareText6 opt string; 7 caller opt string; 8 disNumber opt string; "
     "9 sdp opt SessionDesProtocolInner; 10 cause opt string; 11 spareText11 opt string; "
     "12 protoSource opt string; 13 userData opt string; 14 customData opt string; "
     "15 spareNumber15 opt uint32; 16 spareText16 opt string; 17 spareText17 opt string; "
     "18 isBfcp opt uint32; 19 spareText19 opt string; 20 spareNumber20 opt uint32; "
     "21 spareNumber21 opt uint32; 22 spareNumber22 opt uint32; 23 toThird opt string; "
     "24 spareText24 opt string; 25 spareText25 opt string; 26 spareNumber26 opt uint32; "
     "27 srcExtIp opt string; 28 clientRole opt string"},
};

// An unreadable path gives an empty string. The first test rejects that outright, and the second
// stops at the parse or at the file it does not find.
std::string ReadDescriptors() {
  std::ifstream in(QOR_CALL_COURSEWARE_DESCRIPTORS, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Needs the exact path stored in the set. The result points into the set and is null when no file
// has that name, so callers test it before use and keep the set alive.
const qortest::desc::File* FindFile(const qortest::desc::FileSet& set, const std::string& name) {
  for (const auto& f : set.file()) {
    if (f.name() == name) return &f;
  }
  return nullptr;
}

std::string TypeWord(const qortest::desc::Field& f, const std::string& package) {
  switch (f.type()) {
    case 3:
      return "int64";
    case 4:
      return "uint64";
    case 5:
      return "int32";
    case 9:
      return "string";
    case 12:
      return "bytes";
    case 13:
      return "uint32";
    case 11: {
      // Type names start with a dot. For package businesspb the prefix is .businesspb. and
      // .businesspb.FileMsg becomes FileMsg; for no package it is a single dot, so
      // .MediaDesNameAddrInner.MediaFormatInner keeps its outer name. A name without the prefix is
      // marked foreign and matches no row.
      const std::string prefix = "." + package + (package.empty() ? "" : ".");
      const std::string& t = f.type_name();
      return t.compare(0, prefix.size(), prefix) == 0 ? t.substr(prefix.size()) : "foreign " + t;
    }
    default:
      return "type " + std::to_string(f.type());
  }
}

std::string Signature(const qortest::desc::Message& m, const std::string& package) {
  static const char* const kLabels[] = {"?", "opt", "req", "rep"};
  std::string out;
  for (const auto& f : m.field()) {
    if (!out.empty()) out += "; ";
    out += std::to_string(f.number()) + " " + f.name() + " " + kLabels[f.label() & 3] + " " + TypeWord(f, package);
  }
  return out;
}

// Flattens the file's messages as "Outer", "Outer.Inner", ... in declaration order.
void Flatten(const qortest::desc::Message& m, const std::string& prefix,
             std::vector<std::pair<std::string, const qortest::desc::Message*>>* out) {
  // A message is added before its nested ones, so MediaDesNameAddrInner comes directly ahead of
  // MediaDesNameAddrInner.MediaFormatInner, the order kCall is written in. The stored pointers
  // belong to the parsed set.
  out->emplace_back(prefix + m.name(), &m);
  for (const auto& n : m.nested_type()) Flatten(n, prefix + m.name() + ".", out);
}

// N is deduced from the table's array type, so adding a row needs no count to be updated. The
// package is both checked and passed on to Signature, which strips it from type names.
template <size_t N>
void ExpectFile(const qortest::desc::File& file, const std::string& package, const Schema (&table)[N]) {
  SCOPED_TRACE(file.name());
  EXPECT_EQ(file.package(), package);
  EXPECT_TRUE(file.syntax().empty() || file.syntax() == "proto2") << file.syntax();
  EXPECT_EQ(file.options().optimize_for(), 3) << "LITE_RUNTIME";
  std::vector<std::pair<std::string, const qortest::desc::Message*>> messages;
  for (const auto& m : file.message_type()) Flatten(m, "", &messages);
  // Stops this function, since a shorter list would be indexed past its end below. The calling
  // test still goes on to its next file.
  ASSERT_EQ(messages.size(), N);
  for (size_t i = 0; i < N; ++i) {
    const auto& [name, m] = messages[i];
    EXPECT_EQ(name, table[i].message) << "message " << i;
    EXPECT_EQ(Signature(*m, package), table[i].fields) << name;
    // Covers enumerations declared inside a message; those at file level are left to the tests
    // themselves.
    EXPECT_EQ(m->enum_type_size(), 0) << name;
    for (const auto& f : m->field()) {
      EXPECT_FALSE(f.has_default_value()) << name << "." << f.name();
      EXPECT_FALSE(f.options().packed()) << name << "." << f.name();
    }
  }
}

TEST(PointCoursewareCallSchema, FilesMatchTheirTables) {
  const std::string bytes = ReadDescriptors();
  qortest::desc::FileSet set;
  // The emptiness test comes first because an empty string can parse well as a set without files.
  ASSERT_TRUE(!bytes.empty() && set.ParseFromString(bytes)) << QOR_CALL_COURSEWARE_DESCRIPTORS;

  const auto* point = FindFile(set, "signin/point.proto");
  ASSERT_NE(point, nullptr);
  // Asserted before dependency(0) is read, which needs at least one entry. UserIdExtClass comes
  // from that import and not from this file, but it shares the package, so the table names it
  // without a prefix.
  ASSERT_EQ(point->dependency_size(), 1);
  EXPECT_EQ(point->dependency(0), "businesspb/common.proto");
  EXPECT_EQ(point->enum_type_size(), 0);
  ExpectFile(*point, "businesspb", kPoint);

  const auto* courseware = FindFile(set, "courseware/courseware.proto");
  ASSERT_NE(courseware, nullptr);
  ASSERT_EQ(courseware->dependency_size(), 1);
  EXPECT_EQ(courseware->dependency(0), "businesspb/common.proto");
  EXPECT_EQ(courseware->enum_type_size(), 0);
  ExpectFile(*courseware, "businesspb", kCourseware);

  const auto* call = FindFile(set, "call/CallEventData.proto");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->dependency_size(), 0);
  ExpectFile(*call, "", kCall);
}

TEST(PointCoursewareCallSchema, CallFileDeclaresOneEnumerationOfOneToThirtyFive) {
  qortest::enumdesc::FileSet set;
  ASSERT_TRUE(set.ParseFromString(ReadDescriptors()));
  const qortest::enumdesc::File* call = nullptr;
  for (const auto& f : set.file()) {
    if (f.name() == "call/CallEventData.proto") call = &f;
  }
  ASSERT_NE(call, nullptr);
  ASSERT_EQ(call->enum_type_size(), 1);
  const auto& e = call->enum_type(0);
  // Guards value(i) below. With 35 values, index 0 must hold 1 and index 34 must hold 35, so a
  // gap, a repeat or a changed order fails.
  ASSERT_EQ(e.value_size(), 35);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(e.value(i).number(), i + 1) << e.value(i).name();
}

}  // namespace
