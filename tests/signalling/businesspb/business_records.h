// Complete records of the common business file, small enough to read in a
// failing expectation; tests break them one field at a time.
#pragma once

#include <cstdint>
#include <string>

#include "businesspb/common.pb.h"

namespace qortest::biz {

// Left at its defaults this encodes to the seven bytes 08 07 10 09 22 01 73, with classCode unset.
// The request tests spell these bytes out in hex and skip nine bytes, tag and length included, so
// a changed default breaks them.
inline businesspb::UserIdExtClass Uid(uint64_t user = 7, uint64_t cls = 9, const std::string& school = "s") {
  businesspb::UserIdExtClass m;
  m.set_userid(user);
  m.set_classid(cls);
  m.set_schoolid(school);
  return m;
}

// The default is one byte of value 1, put in all six required fields. A literal "\x00" would
// arrive as an empty string; pass a std::string built with a length to get a zero byte.
inline businesspb::UserPermission Permission(const std::string& v = "\x01") {
  businesspb::UserPermission m;
  m.set_class_(v);
  m.set_media(v);
  m.set_im(v);
  m.set_wb(v);
  m.set_courseware(v);
  m.set_interactive(v);
  return m;
}

inline businesspb::UserInfoExtClass UserInfoExt() {
  businesspb::UserInfoExtClass m;
  auto* u = m.mutable_userinfo();
  u->set_userid(7);
  u->set_schoolid("s");
  u->set_nickname("n");
  u->set_userfolderid(70);
  m.set_role("teacher");
  *m.mutable_permission() = Permission();
  return m;
}

// Fills the nine required fields and leaves groupInfo empty. The ids 11, 12 and 13 and the times
// 100 and 200 differ, so two swapped fields would show in the raw decode.
inline businesspb::ClassInfo Class() {
  businesspb::ClassInfo m;
  m.set_classid(9);
  m.set_category(1);
  m.set_schoolid("s");
  m.set_status(2);
  m.set_tavlaroomid(11);
  m.set_mediaroomid(12);
  m.set_planbegintime(100);
  m.set_planendtime(200);
  m.set_classfolderid(13);
  return m;
}

inline businesspb::GroupInfo Group(uint64_t id, const std::string& name) {
  businesspb::GroupInfo m;
  m.set_id(id);
  m.set_name(name);
  return m;
}

inline businesspb::CloudDriverItem Drive(uint64_t id = 3) {
  businesspb::CloudDriverItem m;
  m.set_id(id);
  m.set_type(1);
  m.set_name("doc");
  return m;
}

// id reaches the server part alone, so Courseware(3) and Courseware(4) differ in one field.
inline businesspb::CoursewareInfo Courseware(uint64_t id = 3) {
  businesspb::CoursewareInfo m;
  *m.mutable_serverinfo() = Drive(id);
  auto* c = m.mutable_clientinfo();
  c->set_uuid("u");
  *c->mutable_useridext() = Uid();
  c->set_action(1);
  return m;
}

inline businesspb::QuestionInfo Question() {
  businesspb::QuestionInfo m;
  m.set_uuid("q");
  m.set_status(1);
  *m.mutable_useridext() = Uid();
  m.set_category(2);
  m.set_correctanswer("A");
  return m;
}

// The answer shares uuid "q" and class 9 with Question() but comes from user 8, so it can be told
// from the question's own user, 7.
inline businesspb::AnswerItem Answer(const std::string& text = "A") {
  businesspb::AnswerItem m;
  m.set_questionuuid("q");
  *m.mutable_useridext() = Uid(8);
  m.set_answer(text);
  return m;
}

inline businesspb::SubclassAnswerSummary Summary() {
  businesspb::SubclassAnswerSummary m;
  m.set_questionuuid("q");
  m.set_classid(9);
  m.set_expectedanswernumber(3);
  auto* a = m.add_answer();
  a->set_answer("A");
  a->set_number(2);
  return m;
}

inline businesspb::QuestionStatus QuestionState() {
  businesspb::QuestionStatus m;
  *m.mutable_info() = Question();
  *m.add_summary() = Summary();
  *m.add_record() = Answer();
  return m;
}

inline businesspb::Timer TimerRecord() {
  businesspb::Timer m;
  m.set_uuid("t");
  *m.mutable_useridext() = Uid();
  m.set_style(1);
  // A required field set to 0 still counts as present and is written; dropping this call would
  // make the timer incomplete, not zero.
  m.set_delay(0);
  m.set_duration(60);
  return m;
}

inline businesspb::ClassMemberDetail Member(uint64_t id, const std::string& role = "student") {
  businesspb::ClassMemberDetail m;
  m.set_userid(id);
  m.set_role(role);
  return m;
}

inline businesspb::FileMsg File() {
  businesspb::FileMsg m;
  m.set_id(1);
  m.set_unavailable(0);
  m.set_pid(2);
  m.set_type(3);
  m.set_filesize(4);
  m.set_name("p1.png");
  m.set_fullpath("/d/p1.png");
  return m;
}

// Source and folder get different ids, 4 and 5, so a mix-up of the two equally typed fields can be
// seen.
inline businesspb::TransformedCourseware Transformed() {
  businesspb::TransformedCourseware m;
  *m.mutable_useridext() = Uid();
  *m.mutable_sourcefile() = Drive(4);
  *m.mutable_finishfolder() = Drive(5);
  *m.add_files() = File();
  return m;
}

inline businesspb::MicrophoneMember MicMember(uint64_t id, const std::string& role = "student") {
  businesspb::MicrophoneMember m;
  m.set_userid(id);
  m.set_likedcount(0);
  m.set_role(role);
  return m;
}

inline businesspb::MicrophoneInfo MicInfo() {
  businesspb::MicrophoneInfo m;
  m.set_status(1);
  *m.add_microphonemember() = MicMember(7, "teacher");
  // userId is the one required field of a HandsupMember, so this element is complete; clearing it
  // is how the enter test breaks microphoneInfo.
  m.add_handsupmember()->set_userid(8);
  return m;
}

inline businesspb::H5Courseware H5Ware(const std::string& id = "h") {
  businesspb::H5Courseware m;
  m.set_h5id(id);
  m.set_h5hosturl("http://127.0.0.1/h5");
  m.set_name("n");
  m.set_h5pagecount(3);
  m.set_h5version("1.0");
  return m;
}

// An operation of type 1 with its complete sub-request.
inline businesspb::H5Operate H5GlobalOperation() {
  businesspb::H5Operate m;
  m.set_operatetype(1);
  auto* r = m.mutable_globaldatareq();
  r->set_operate(1);
  auto* d = r->mutable_globaldata();
  d->set_cid("9");
  d->set_ownerid("7");
  d->set_key("k");
  d->set_value("v");
  return m;
}

}  // namespace qortest::biz
