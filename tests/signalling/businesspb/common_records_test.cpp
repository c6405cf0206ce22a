#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "business_records.h"
#include "business_wire.h"
#include "businesspb/common.pb.h"
#include "hex.h"

using google::protobuf::MessageLite;
using qortest::Hex;
using qortest::Unhex;
using namespace qortest::biz;
namespace bp = businesspb;

namespace {

struct DecodeCase {
  std::string what;
  std::string bytes;
  std::shared_ptr<const MessageLite> type;
  bool decodes;
};

template <typename T>
DecodeCase Row(std::string what, const T& m, bool decodes) {
  return {std::move(what), Bare(m), std::make_shared<T>(), decodes};
}

TEST(CommonRecords, RequiredFieldsDecideWholeMessages) {
  std::vector<DecodeCase> rows;

  using P = bp::UserPermission;
  const std::pair<const char*, void (P::*)()> permission_fields[] = {
      {"class", &P::clear_class_}, {"media", &P::clear_media},           {"im", &P::clear_im},
      {"wb", &P::clear_wb},        {"courseware", &P::clear_courseware}, {"interactive", &P::clear_interactive},
  };
  for (const auto& [name, clear] : permission_fields) {
    P p = Permission();
    (p.*clear)();
    rows.push_back(Row(std::string("UserPermission without ") + name, p, false));
    rows.push_back(Row(std::string("UserInfoExtClass whose permission lacks ") + name,
                       Edit(UserInfoExt(), [&](auto& m) { *m.mutable_permission() = p; }), false));
  }
  rows.push_back(Row("UserPermission with six empty values", Permission(""), true));
  rows.push_back(Row("UserInfoExtClass complete", UserInfoExt(), true));
  rows.push_back(Row("UserInfoExtClass without nickName",
                     Edit(UserInfoExt(), [](auto& m) { m.mutable_userinfo()->clear_nickname(); }), false));

  rows.push_back(Row("ClassInfo without groups", Class(), true));
  rows.push_back(Row("ClassInfo with complete groups",
                     Edit(Class(),
                          [](auto& m) {
                            *m.add_groupinfo() = Group(1, "a");
                            *m.add_groupinfo() = Group(2, "b");
                          }),
                     true));
  rows.push_back(Row("ClassInfo with one group lacking name",
                     Edit(Class(),
                          [](auto& m) {
                            *m.add_groupinfo() = Group(1, "a");
                            m.add_groupinfo()->set_id(2);
                          }),
                     false));
  rows.push_back(Row("CoursewareInfo whose operation lacks userIdExt.schoolId",
                     Edit(Courseware(), [](auto& m) { m.mutable_clientinfo()->mutable_useridext()->clear_schoolid(); }),
                     false));

  const auto no_correct = Edit(Question(), [](auto& m) { m.clear_correctanswer(); });
  rows.push_back(Row("QuestionInfo without correctAnswer", no_correct, false));
  rows.push_back(Row("QuestionStatus whose info lacks correctAnswer",
                     Edit(QuestionState(), [&](auto& m) { *m.mutable_info() = no_correct; }), false));
  rows.push_back(Row("QuestionStatus with only info",
                     Edit(bp::QuestionStatus(), [](auto& m) { *m.mutable_info() = Question(); }), true));
  rows.push_back(Row("QuestionStatus complete", QuestionState(), true));
  rows.push_back(Row("QuestionStatus whose summary option lacks number",
                     Edit(QuestionState(), [](auto& m) { m.mutable_summary(0)->add_answer()->set_answer("B"); }),
                     false));
  rows.push_back(Row("QuestionStatus whose useranswer lacks answer",
                     Edit(QuestionState(),
                          [](auto& m) { *m.mutable_useranswer() = Edit(Answer(), [](auto& a) { a.clear_answer(); }); }),
                     false));
  rows.push_back(Row("QuestionInfo with an incomplete serverInfo",
                     Edit(Question(), [](auto& m) { m.mutable_serverinfo()->set_id(1); }), false));

  rows.push_back(Row("Timer without duration", Edit(TimerRecord(), [](auto& m) { m.clear_duration(); }), false));
  rows.push_back(Row("Timer without beginTime and endTime", TimerRecord(), true));

  const auto three_members = [](bool complete) {
    bp::ClassMemberInfo m;
    m.set_classid(9);
    m.set_category(1);
    *m.add_memberdetail() = Member(1, "teacher");
    *m.add_memberdetail() = Member(2);
    *m.add_memberdetail() = Member(3, "assistant");
    if (!complete) m.mutable_memberdetail(1)->clear_role();
    return m;
  };
  rows.push_back(Row("ClassMemberInfo with one member lacking role", three_members(false), false));
  rows.push_back(Row("ClassMemberInfo with three complete members", three_members(true), true));

  rows.push_back(
      Row("MicrophoneInfo with only status", Edit(bp::MicrophoneInfo(), [](auto& m) { m.set_status(0); }), true));
  rows.push_back(Row("MicrophoneInfo without status", Edit(MicInfo(), [](auto& m) { m.clear_status(); }), false));
  rows.push_back(Row("MicrophoneInfo whose praiseMember holds one number",
                     Edit(MicInfo(), [](auto& m) { m.mutable_praisemember()->set_extrauint1(5); }), false));
  rows.push_back(Row("MicrophoneInfo whose currentLiked lacks likedCount",
                     Edit(MicInfo(), [](auto& m) { m.mutable_currentliked()->set_userid(5); }), false));
  rows.push_back(Row("MicrophoneInfo whose microphone member lacks likedCount",
                     Edit(MicInfo(), [](auto& m) { m.mutable_microphonemember(0)->clear_likedcount(); }), false));

  rows.push_back(Row("FileMsg with seven required fields, no downloads", File(), true));
  rows.push_back(Row("FileMsg without fullPath", Edit(File(), [](auto& m) { m.clear_fullpath(); }), false));
  rows.push_back(Row("FileMsg with a download lacking url",
                     Edit(File(), [](auto& m) { m.add_downloadinfos()->set_weight(1); }), false));
  rows.push_back(Row("TransformedCourseware complete", Transformed(), true));
  rows.push_back(Row("TransformedCourseware with an incomplete sourceFile",
                     Edit(Transformed(), [](auto& m) { m.mutable_sourcefile()->clear_name(); }), false));
  rows.push_back(Row("TransformedCourseware whose file lacks name",
                     Edit(Transformed(), [](auto& m) { m.mutable_files(0)->clear_name(); }), false));

  using H = bp::H5Courseware;
  const std::pair<const char*, void (H::*)()> h5_fields[] = {
      {"h5Id", &H::clear_h5id},           {"h5HostUrl", &H::clear_h5hosturl},
      {"name", &H::clear_name},           {"h5PageCount", &H::clear_h5pagecount},
      {"h5Version", &H::clear_h5version},
  };
  for (const auto& [name, clear] : h5_fields) {
    H h = H5Ware();
    (h.*clear)();
    rows.push_back(Row(std::string("H5Courseware without ") + name, h, false));
  }
  rows.push_back(Row("H5Courseware with only fields 1 to 5", H5Ware(), true));

  rows.push_back(
      Row("H5Operate with only operateType", Edit(bp::H5Operate(), [](auto& m) { m.set_operatetype(9); }), true));
  rows.push_back(Row("H5Operate with a complete global-datum request", H5GlobalOperation(), true));
  const std::pair<const char*, std::function<void(bp::H5Operate&)>> sub_requests[] = {
      {"globalDataReq",
       [](auto& m) {
         *m.mutable_globaldatareq() = H5GlobalOperation().globaldatareq();
         m.mutable_globaldatareq()->clear_operate();
       }},
      {"coursewareStatusReq",
       [](auto& m) {
         auto* s = m.mutable_coursewarestatusreq()->mutable_coursewarestatus();
         s->set_cid("9");
         s->set_textbookid("b");
         s->set_textbooktype("t");
         s->set_page(2);
       }},
      {"classMessageReq",
       [](auto& m) {
         auto* c = m.mutable_classmessagereq()->mutable_classmessage();
         c->set_cid("9");
         c->set_ownerid("7");
         c->set_textbookid("b");
         c->set_textbooktype("t");
         c->set_pagenum(2);
         c->set_localid("1");
         c->set_value("{}");
         c->set_flag(0);
       }},
      {"statMessageReq", [](auto& m) { m.mutable_statmessagereq(); }},
      {"classMessageClearReq",
       [](auto& m) {
         auto* c = m.mutable_classmessageclearreq()->mutable_classmessageclear();
         c->set_cid("9");
         c->set_ownerid("7");
         c->set_textbookid("b");
         c->set_textbooktype("t");
         c->set_page(2);
       }},
  };
  for (const auto& [name, fill] : sub_requests) {
    bp::H5Operate op;
    op.set_operatetype(1);
    fill(op);  // every sub-request but the statistics one lacks operate
    rows.push_back(Row(std::string("H5Operate whose ") + name + " is incomplete", op, false));
  }
  rows.push_back(
      Row("H5Operate whose datum lacks value",
          Edit(H5GlobalOperation(), [](auto& m) { m.mutable_globaldatareq()->mutable_globaldata()->clear_value(); }),
          false));

  bp::H5OperateResult result;
  result.set_operatype(4);
  result.set_statuscode(200);
  rows.push_back(Row("H5OperateResult with code and status", result, true));
  rows.push_back(Row("H5OperateResult without statusCode", Edit(result, [](auto& m) { m.clear_statuscode(); }), false));
  rows.push_back(Row("H5OperateResult with the four empty results",
                     Edit(result,
                          [](auto& m) {
                            m.mutable_globaldataresult();
                            m.mutable_coursewarestatusresult();
                            m.mutable_classmessageresult();
                            m.mutable_classmessageclearresult();
                          }),
                     true));
  rows.push_back(Row("H5OperateResult whose statMessageResult lacks value",
                     Edit(result, [](auto& m) { m.mutable_statmessageresult(); }), false));

  for (const auto& c : rows) {
    EXPECT_EQ(Decodes(*c.type, c.bytes), c.decodes) << c.what;
  }
}

TEST(CommonRecords, DecodedRecordsReadAsSent) {
  const auto empty = Parsed<bp::UserPermission>(Bare(Permission("")));
  for (const std::string* v :
       {&empty.class_(), &empty.media(), &empty.im(), &empty.wb(), &empty.courseware(), &empty.interactive()}) {
    EXPECT_EQ(*v, "");
  }
  EXPECT_TRUE(empty.has_interactive());

  const auto only_info =
      Parsed<bp::QuestionStatus>(Bare(Edit(bp::QuestionStatus(), [](auto& m) { *m.mutable_info() = Question(); })));
  EXPECT_EQ(only_info.summary_size(), 0);
  EXPECT_EQ(only_info.record_size(), 0);
  EXPECT_FALSE(only_info.has_useranswer());
  EXPECT_EQ(only_info.info().correctanswer(), "A");

  bp::ClassMemberInfo members;
  members.set_classid(9);
  members.set_category(1);
  for (uint64_t id : {30, 10, 20}) *members.add_memberdetail() = Member(id);
  const auto members_back = Parsed<bp::ClassMemberInfo>(Bare(members));
  ASSERT_EQ(members_back.memberdetail_size(), 3);
  EXPECT_EQ(members_back.memberdetail(0).userid(), 30u);
  EXPECT_EQ(members_back.memberdetail(1).userid(), 10u);
  EXPECT_EQ(members_back.memberdetail(2).userid(), 20u);

  const auto mic = Parsed<bp::MicrophoneInfo>(Unhex("08 02"));
  EXPECT_EQ(mic.status(), 2);
  EXPECT_EQ(mic.microphonemember_size(), 0);
  EXPECT_EQ(mic.handsupmember_size(), 0);
  EXPECT_FALSE(mic.has_currentliked());
  EXPECT_EQ(mic.currentliked().userid(), 0u);
  EXPECT_EQ(mic.currentliked().likedcount(), 0u);

  const auto group = Parsed<bp::GroupInfo>(Unhex("08 01 12 03 FF FE 61"));
  EXPECT_EQ(Hex(group.name()), "FF FE 61") << "proto2 strings are not checked for UTF-8";
}

TEST(CommonRecords, EncodesToGoldenBytes) {
  auto class_names = Edit(bp::ClassInfo(), [](auto& m) {
    m.set_classname("a");
    m.set_confignew("b");
  });
  auto mvp = Edit(bp::UserInfoExtClass(), [](auto& m) { m.set_ismvp(false); });
  auto courseware_type = Edit(bp::ClientCoursewareInfo(), [](auto& m) { m.set_coursewaretype(-1); });
  auto network = Edit(bp::HandsupMember(), [](auto& m) {
    m.set_userid(1);
    m.set_networkquality(-1);
  });
  auto drive = Edit(Drive(3), [](auto& m) {
    m.add_url("a");
    m.add_url("b");
    m.add_url("c");
  });
  auto speaker = Edit(bp::HandsupMember(), [](auto& m) {
    m.set_userid(1);
    m.set_speakerstatus(2);
  });
  auto sites = Edit(bp::H5Courseware(), [](auto& m) {
    m.add_h5sites("a");
    m.add_h5sites("a");
  });

  const struct {
    const char* what;
    const MessageLite& msg;
    const char* hex;
  } cases[] = {
      {"user and class, no classCode or extraUint5", Uid(), "08 07 10 09 22 01 73"},
      {"className and configNew have two-byte keys", class_names, "82 01 01 61 CA 01 01 62"},
      {"isMVP false is written", mvp, "48 00"},
      {"negative int32 is a ten-byte varint", courseware_type, "48 FF FF FF FF FF FF FF FF FF 01"},
      {"networkQuality -1", network, "08 01 40 FF FF FF FF FF FF FF FF FF 01"},
      {"urls in order, one tag each", drive, "08 03 10 01 1A 03 64 6F 63 22 01 61 22 01 62 22 01 63"},
      {"field 16 keyed 80 01", speaker, "08 01 80 01 02"},
      {"sites keep duplicates", sites, "32 01 61 32 01 61"},
      {"field-less result", bp::H5GlobalDataResult(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Bare(c.msg)), c.hex) << c.what;

  bp::ClassInfo names_back;
  ASSERT_TRUE(names_back.ParsePartialFromString(Bare(class_names)));
  EXPECT_EQ(names_back.classname(), "a");
  EXPECT_EQ(names_back.confignew(), "b");

  bp::UserInfoExtClass mvp_back;
  ASSERT_TRUE(mvp_back.ParsePartialFromString(Unhex("48 00")));
  EXPECT_TRUE(mvp_back.has_ismvp());
  EXPECT_FALSE(mvp_back.ismvp());

  bp::ClientCoursewareInfo type_back;
  ASSERT_TRUE(type_back.ParsePartialFromString(Bare(courseware_type)));
  EXPECT_EQ(type_back.coursewaretype(), -1);

  const auto drive_back = Parsed<bp::CloudDriverItem>(Bare(drive));
  ASSERT_EQ(drive_back.url_size(), 3);
  EXPECT_EQ(drive_back.url(0), "a");
  EXPECT_EQ(drive_back.url(2), "c");
}

TEST(CommonRecords, SixtyFourBitValuesKeepTheirSign) {
  for (uint64_t v : {uint64_t{1} << 63, ~uint64_t{0}}) {
    const auto uid = Parsed<bp::UserIdExtClass>(Bare(Uid(v, v)));
    EXPECT_EQ(uid.userid(), v);
    EXPECT_EQ(uid.classid(), v);
    auto cls = Class();
    cls.set_classid(v);
    cls.set_teacherid(v);
    *cls.add_groupinfo() = Group(v, "g");
    const auto cls_back = Parsed<bp::ClassInfo>(Bare(cls));
    EXPECT_EQ(cls_back.classid(), v);
    EXPECT_EQ(cls_back.teacherid(), v);
    EXPECT_EQ(cls_back.groupinfo(0).id(), v);
    EXPECT_EQ(Bare(cls_back), Bare(cls));
    auto msg = Edit(bp::InteractiveMessage(), [v](auto& m) {
      m.set_uuid("i");
      *m.mutable_sourceuseridext() = Uid();
      m.set_category(1);
      m.add_targetuserid(v);
    });
    EXPECT_EQ(Parsed<bp::InteractiveMessage>(Bare(msg)).targetuserid(0), v);
    const auto mic = Parsed<bp::MicrophoneMember>(Bare(MicMember(v)));
    EXPECT_EQ(mic.userid(), v);
  }

  auto hands = Edit(bp::HandsupMember(), [](auto& m) {
    m.set_userid(~uint64_t{0});
    m.set_handsupcount(-1);
  });
  EXPECT_EQ(Hex(Bare(hands)), "08 FF FF FF FF FF FF FF FF FF 01 18 FF FF FF FF FF FF FF FF FF 01");
  const auto hands_back = Parsed<bp::HandsupMember>(Bare(hands));
  EXPECT_EQ(hands_back.handsupcount(), -1);
  EXPECT_EQ(hands_back.userid(), ~uint64_t{0});
}

TEST(CommonRecords, UnknownAndUnusualInputPassesThrough) {
  // Field 21 is not declared in the variant record: kept and written last.
  const std::string zud_in = Unhex("0A 01 69 12 07 08 07 10 09 22 01 73 20 01 A8 01 05 B0 01 06");
  bp::InteractiveMessageZud zud;
  ASSERT_TRUE(vantor::proto::DecodeBare(zud_in.data(), zud_in.size(), &zud));
  EXPECT_EQ(zud.extrauint22(), 6u);
  bp::InteractiveMessageZud zud_copy;
  zud_copy.CopyFrom(zud);
  EXPECT_EQ(Hex(Bare(zud_copy)), "0A 01 69 12 07 08 07 10 09 22 01 73 20 01 B0 01 06 A8 01 05");

  // Number 12 is not declared either; field 16 has a two-byte key.
  const std::string hands_in = Unhex("08 01 60 05 80 01 02");
  bp::HandsupMember hands;
  ASSERT_TRUE(vantor::proto::DecodeBare(hands_in.data(), hands_in.size(), &hands));
  EXPECT_EQ(hands.speakerstatus(), 2);
  bp::HandsupMember hands_copy(hands);
  EXPECT_EQ(Hex(Bare(hands_copy)), "08 01 80 01 02 60 05");

  const auto uid = Parsed<bp::UserIdExtClass>(Unhex("08 07 10 09 22 01 73 28 2A"));
  bp::UserIdExtClass uid_copy;
  uid_copy = uid;
  EXPECT_EQ(uid_copy.extrauint5(), 42u);
  EXPECT_EQ(Hex(Bare(uid_copy)), "08 07 10 09 22 01 73 28 2A");

  const auto targets = Parsed<bp::InteractiveMessage>(Unhex("0A 01 69 12 07 08 07 10 09 22 01 73 1A 02 05 06 20 01"));
  ASSERT_EQ(targets.targetuserid_size(), 2);
  EXPECT_EQ(targets.targetuserid(1), 6u);
  EXPECT_EQ(Hex(Bare(targets)), "0A 01 69 12 07 08 07 10 09 22 01 73 18 05 18 06 20 01");

  const MessageLite* const fieldless[] = {
      &bp::H5GlobalDataResult::default_instance(), &bp::H5CoursewareStatusResult::default_instance(),
      &bp::H5ClassMessageResult::default_instance(), &bp::H5ClassMessageClearResult::default_instance()};
  for (const MessageLite* m : fieldless) {
    EXPECT_EQ(Bare(*m), "") << m->GetTypeName();
    EXPECT_TRUE(Decodes(*m, "")) << m->GetTypeName();
    std::unique_ptr<MessageLite> kept;
    ASSERT_TRUE(Decodes(*m, Unhex("08 01"), &kept));
    EXPECT_EQ(Hex(Bare(*kept)), "08 01") << "keeps what it does not know";
  }
}

TEST(CommonRecords, DefaultInstancesAreEmpty) {
  const MessageLite* const all[] = {
      &bp::UserPermission::default_instance(),
      &bp::UserIdExtClass::default_instance(),
      &bp::UserInfo::default_instance(),
      &bp::UserInfoExtClass::default_instance(),
      &bp::GroupInfo::default_instance(),
      &bp::ClassInfo::default_instance(),
      &bp::CloudDriverItem::default_instance(),
      &bp::ClientCoursewareInfo::default_instance(),
      &bp::CoursewareInfo::default_instance(),
      &bp::QuestionInfo::default_instance(),
      &bp::AnswerOptionSummary::default_instance(),
      &bp::SubclassAnswerSummary::default_instance(),
      &bp::AnswerItem::default_instance(),
      &bp::QuestionStatus::default_instance(),
      &bp::Timer::default_instance(),
      &bp::InteractiveMessage::default_instance(),
      &bp::InteractiveMessageZud::default_instance(),
      &bp::ClassMemberDetail::default_instance(),
      &bp::ClassMemberInfo::default_instance(),
      &bp::FileMsg::default_instance(),
      &bp::DownloadInfo::default_instance(),
      &bp::TransformedCourseware::default_instance(),
      &bp::MicrophoneMember::default_instance(),
      &bp::HandsupMember::default_instance(),
      &bp::LikedMember::default_instance(),
      &bp::PraiseMember::default_instance(),
      &bp::MicrophoneInfo::default_instance(),
      &bp::H5Courseware::default_instance(),
      &bp::H5GlobalData::default_instance(),
      &bp::H5GlobalDataReq::default_instance(),
      &bp::H5CoursewareStatus::default_instance(),
      &bp::H5CoursewareStatusReq::default_instance(),
      &bp::H5ClassMessage::default_instance(),
      &bp::H5ClassMessageClear::default_instance(),
      &bp::H5ClassMessageReq::default_instance(),
      &bp::H5ClassMessageClearReq::default_instance(),
      &bp::H5StatMessageReq::default_instance(),
      &bp::H5Operate::default_instance(),
      &bp::H5OperateResult::default_instance(),
      &bp::H5GlobalDataResult::default_instance(),
      &bp::H5CoursewareStatusResult::default_instance(),
      &bp::H5ClassMessageResult::default_instance(),
      &bp::H5ClassMessageClearResult::default_instance(),
      &bp::H5StatMessageResult::default_instance(),
  };
  for (const MessageLite* m : all) {
    // Any present field would be written, so zero bytes means every field absent.
    EXPECT_EQ(m->ByteSizeLong(), 0u) << m->GetTypeName();
    EXPECT_EQ(m->GetTypeName().rfind("businesspb.", 0), 0u) << m->GetTypeName();
  }
  EXPECT_EQ(bp::UserPermission().GetTypeName(), "businesspb.UserPermission");
  EXPECT_EQ(bp::H5StatMessageResult().GetTypeName(), "businesspb.H5StatMessageResult");

  const bp::QuestionStatus status;
  EXPECT_FALSE(status.has_info());
  EXPECT_EQ(&status.info(), &bp::QuestionInfo::default_instance());
  EXPECT_EQ(&status.info().useridext(), &bp::UserIdExtClass::default_instance());
  EXPECT_EQ(&status.info().serverinfo(), &bp::CloudDriverItem::default_instance());
  EXPECT_EQ(&status.useranswer(), &bp::AnswerItem::default_instance());
  EXPECT_EQ(status.info().correctanswer(), "");
  EXPECT_EQ(bp::MicrophoneInfo().currentliked().likedcount(), 0u);
}

TEST(CommonRecords, IndependentDecoderAgrees) {
  auto cls = Class();
  *cls.add_groupinfo() = Group(1, "a");
  *cls.add_groupinfo() = Group(2, "b");
  cls.set_classname("c");
  EXPECT_EQ(DecodeRaw(Bare(cls)),
            "1: 9\n2: 1\n3: \"s\"\n4: 2\n"
            "5 {\n  1: 1\n  2: \"a\"\n}\n5 {\n  1: 2\n  2: \"b\"\n}\n"
            "6: 11\n7: 12\n8: 100\n9: 200\n12: 13\n16: \"c\"\n");

  auto status = Edit(bp::QuestionStatus(), [](auto& m) {
    *m.mutable_info() = Question();
    *m.add_summary() = Summary();
    *m.mutable_useranswer() = Answer("B");
  });
  EXPECT_EQ(DecodeRaw(Bare(status)),
            "1 {\n  1: \"q\"\n  2: 1\n  3 {\n    1: 7\n    2: 9\n    4: \"s\"\n  }\n  4: 2\n  7: \"A\"\n}\n"
            "2 {\n  1: \"q\"\n  2: 9\n  3: 3\n  4 {\n    1: \"A\"\n    2: 2\n  }\n}\n"
            "4 {\n  1: \"q\"\n  2 {\n    1: 8\n    2: 9\n    4: \"s\"\n  }\n  3: \"B\"\n}\n");

  auto op = H5GlobalOperation();
  op.mutable_globaldatareq()->mutable_globaldata()->set_submittime(-2);
  EXPECT_EQ(DecodeRaw(Bare(op)),
            "1: 1\n2 {\n  1: 1\n  2 {\n    1: \"9\"\n    2: \"7\"\n    3: \"k\"\n    4: \"v\"\n"
            "    5: 18446744073709551614\n  }\n}\n");
}

}  // namespace
