// A large enter-class answer on the response thread: decode alone (the
// baseline) against decode, JSON conversion and the formatted print that the
// class manager does before the slot runs. Compare BM_EnterAnswerHandled to
// BM_EnterAnswerDecodeOnly for the ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "ProtobufCoder.h"
#include "base/MsgData.pb.h"
#include "business/classManager.h"
#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessCallbacks.h"
#include "business/coursewareManager.h"
#include "class/class.pb.h"

namespace {

std::string Framed(const google::protobuf::MessageLite& m) {
  vantor::TProtobufCoder coder;
  coder.EncodeMessage(&m);
  return std::string(coder.data(), coder.size());
}

businesspb::UserIdExtClass Uid(uint64_t user) { return *vantor::MakeUserIdExtClass(user, 9, "code", "school"); }

businesspb::EnterClassResp LargeAnswer() {
  businesspb::EnterClassResp m;
  m.set_status(0);
  m.set_currenttime(1700000000000);
  auto* ext = m.mutable_userinfoext();
  ext->mutable_userinfo()->set_userid(7);
  ext->mutable_userinfo()->set_schoolid("school");
  ext->mutable_userinfo()->set_nickname("nick");
  ext->mutable_userinfo()->set_userfolderid(70);
  ext->set_role("teacher");
  auto* p = ext->mutable_permission();
  for (auto* f : {p->mutable_class_(), p->mutable_media(), p->mutable_im(), p->mutable_wb(), p->mutable_courseware(),
                  p->mutable_interactive()}) {
    *f = "\x01";
  }
  auto* info = m.mutable_classinfo();
  info->set_classid(9);
  info->set_category(1);
  info->set_schoolid("school");
  info->set_status(1);
  info->set_tavlaroomid(1);
  info->set_mediaroomid(2);
  info->set_planbegintime(3);
  info->set_planendtime(4);
  info->set_classfolderid(5);
  for (int i = 0; i < 200; ++i) {
    auto* c = m.add_info();
    auto* s = c->mutable_serverinfo();
    s->set_id(1000 + i);
    s->set_type(2);
    s->set_name("courseware-" + std::to_string(i) + ".pptx");
    s->add_url("https://files.example/courseware/" + std::to_string(i));
    auto* ci = c->mutable_clientinfo();
    ci->set_uuid(vantor::createGuid());
    *ci->mutable_useridext() = Uid(7);
    ci->set_action(3);
    ci->set_targetnumber(i);
    ci->set_path("/p/" + std::to_string(i));
    ci->set_sequencetime(1700000000000 + i);
    ci->set_sequence(i);
  }
  for (int q = 0; q < 50; ++q) {
    auto* status = m.add_question();
    auto* qi = status->mutable_info();
    qi->set_uuid(vantor::createGuid());
    qi->set_status(1);
    *qi->mutable_useridext() = Uid(7);
    qi->set_category(1);
    qi->set_correctanswer("A");
    for (int a = 0; a < 500; ++a) {
      auto* r = status->add_record();
      r->set_questionuuid(qi->uuid());
      *r->mutable_useridext() = Uid(10000 + a);
      r->set_answer(a % 2 ? "A" : "B");
      r->set_submittime(1700000000000 + a);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    auto* mic = m.add_microphonemembers();
    mic->set_userid(20000 + i);
    mic->set_likedcount(i);
    mic->set_role("student");
    mic->set_username("user" + std::to_string(i));
  }
  for (int i = 0; i < 50; ++i) {
    auto* t = m.add_transformedcoursewares();
    *t->mutable_useridext() = Uid(7);
    t->mutable_sourcefile()->set_id(i);
    t->mutable_sourcefile()->set_type(1);
    t->mutable_sourcefile()->set_name("source");
    t->mutable_finishfolder()->set_id(i);
    t->mutable_finishfolder()->set_type(1);
    t->mutable_finishfolder()->set_name("folder");
    for (int f = 0; f < 5; ++f) {
      auto* file = t->add_files();
      file->set_id(f);
      file->set_unavailable(0);
      file->set_pid(i);
      file->set_type(1);
      file->set_filesize(1024);
      file->set_name("page");
      file->set_fullpath("/page");
    }
  }
  return m;
}

std::string Payload() {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(1);
  wrapper.set_data(Framed(LargeAnswer()));
  return Framed(wrapper);
}

void BM_EnterAnswerDecodeOnly(benchmark::State& state) {
  const std::string payload = Payload();
  for (auto _ : state) {
    comm::MsgDataInner wrapper;
    vantor::TProtobufCoder::DecodeMessage(&wrapper, payload.data(), static_cast<int>(payload.size()));
    businesspb::EnterClassResp answer;
    vantor::TProtobufCoder::DecodeMessage(&answer, wrapper.data().data(), static_cast<int>(wrapper.data().size()));
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_EnterAnswerDecodeOnly)->Unit(benchmark::kMillisecond);

size_t g_textBytes = 0;

void BM_EnterAnswerHandled(benchmark::State& state) {
  const std::string payload = Payload();
  vantor::ClassBusinessCallbacks table{};
  table.onEnterClassRsp = [](int32_t, const char* json, int32_t) { g_textBytes = json != nullptr ? strlen(json) : 0; };
  vantor::setClassBusinessCallbacks(&table);
  for (auto _ : state) {
    vantor::ClassManager::GetInstance()->ReceiveMessageResp(1, payload.data(), static_cast<int32_t>(payload.size()),
                                                            200);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
  state.counters["json_bytes"] = static_cast<double>(g_textBytes);
}
BENCHMARK(BM_EnterAnswerHandled)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
