#include <gtest/gtest.h>

#include <string>

#include "decode_raw.h"
#include "hex.h"
#include "pulvar_h5_courseware.pb.h"
#include "pulvar_uikit.pb.h"

namespace {

using namespace vantor_pulvar_reportor;

TEST(PulvarMessagesTest, RequiredFieldsDecideInitialisation) {
  Courseware courseware;
  courseware.set_uuid("c-1");
  courseware.set_userid("42");
  EXPECT_FALSE(courseware.IsInitialized());
  courseware.set_action(3);
  ASSERT_TRUE(courseware.IsInitialized());
  EXPECT_EQ("1: \"c-1\"\n2: \"42\"\n3: 3\n", qortest::DecodeRaw(courseware.SerializeAsString()));

  CoursewareError error;
  error.set_errorcode(1);
  error.set_errorsubcode(2);
  EXPECT_TRUE(error.IsInitialized());
  error.mutable_courseware()->set_uuid("c-1");
  error.mutable_courseware()->set_action(1);
  EXPECT_FALSE(error.IsInitialized());  // its courseware lacks userId
  error.mutable_courseware()->set_userid("42");
  EXPECT_TRUE(error.IsInitialized());

  EXPECT_TRUE(H5Courseware().IsInitialized());
  EXPECT_FALSE(H5Pulvar().IsInitialized());
  EXPECT_EQ("vantor_pulvar_reportor.Courseware", courseware.GetTypeName());
  EXPECT_EQ("vantor_pulvar_reportor.H5Courseware", H5Courseware().GetTypeName());
}

TEST(PulvarMessagesTest, WireFormOfNegativeNumbersAndUnknownFields) {
  InstantMessage message;
  message.set_category(-1);
  // Tag, then -1 sign-extended to ten varint bytes.
  EXPECT_EQ(qortest::Unhex("08ffffffffffffffffff01"), message.SerializeAsString());

  // Any valid encoding survives a Question unchanged: varint, fixed, group-free
  // length-delimited and a field number far beyond the schema.
  const std::string bytes = qortest::Unhex("08960110ffffffffffffffffff011a03616263f8ffffff0f07250000803f");
  Question question;
  ASSERT_TRUE(question.ParseFromString(bytes));
  EXPECT_EQ(bytes, question.SerializeAsString());
  LogInOut log;
  ASSERT_TRUE(log.ParseFromString(bytes));
  EXPECT_EQ(bytes, log.SerializeAsString());

  // A known field with the wrong wire type is kept as unknown bytes too.
  Timer timer;
  ASSERT_TRUE(timer.ParsePartialFromString(qortest::Unhex("1805")));  // field 3 as a varint: right type
  EXPECT_EQ(5, timer.duration());
  Timer odd;
  ASSERT_TRUE(odd.ParsePartialFromString(qortest::Unhex("1d01000000")));  // field 3 as fixed32
  EXPECT_FALSE(odd.has_duration());
  EXPECT_EQ(qortest::Unhex("1d01000000"), odd.SerializePartialAsString());
}

TEST(PulvarMessagesTest, TypeNumbersAndNames) {
  const int valid[] = {0, 1, 2, 100, 101, 102, 200, 201, 300, 301, 302, 303, 304, 305, 306, 307, 400};
  int accepted = 0;
  for (int v = -5; v <= 500; ++v) accepted += Type_IsValid(v);
  EXPECT_EQ(17, accepted);
  for (int v : valid) EXPECT_TRUE(Type_IsValid(v)) << v;
  EXPECT_EQ("Type_UIKit_AnswerCard", Type_Name(Type_UIKit_AnswerCard));
  Type parsed = Type_Unknown;
  ASSERT_TRUE(Type_Parse("Type_H5Courseware", &parsed));
  EXPECT_EQ(400, parsed);
  EXPECT_FALSE(Type_Parse("Type_UIKit_H5Pulvar", &parsed));
}

}  // namespace
