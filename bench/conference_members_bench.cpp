// Conference member lists of 1,000, 10,000 and 100,000 members, as the
// receive thread takes them: the member update notification (type 5,
// action 13) and the member list answer, each into a conference service
// that holds the conference (with a join answer of the size servers send).
// Beside each, a bare cJSON parse of the same body. Printed per size:
// microseconds per member of each side, their ratio, and the heap bytes
// the service holds per member once the body is gone (the member map's
// records).
//
// Usage: bench_conference_members [rounds, default 3]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cjson/cJSON.h"
#include "serviceConference/serviceConference.h"

namespace {

using Clock = std::chrono::steady_clock;
const char kConf[] = "conf-bench-0001";

std::string UpdateBody(int members) {
  std::string body = std::string(R"({"action":13,"confId":")") + kConf + R"(","voipPrefix":"86","members":[)";
  char entry[512];
  for (int i = 0; i < members; ++i) {
    std::snprintf(entry, sizeof entry,
                  R"(%s{"memberIdType":2,"memberId":"member-%07d","videoSource":"10.1.%d.%d:%d",)"
                  R"("videoCodec":"H264","videoSsrc":"%u","ssSource":"10.2.%d.%d:%d","ssCodec":"H264",)"
                  R"("ssSsrc":"%u","version":%d})",
                  i == 0 ? "" : ",", i, (i >> 8) & 255, i & 255, 20000 + i % 20000, 100000u + i, (i >> 8) & 255,
                  i & 255, 40000 + i % 20000, 900000u + i, i % 7);
    body += entry;
  }
  return body + "]}";
}

std::string ListBody(int members) {
  std::string body = R"({"pageNo":1,"pageSize":)" + std::to_string(members) + R"(,"members":[)";
  char entry[512];
  for (int i = 0; i < members; ++i) {
    std::snprintf(entry, sizeof entry,
                  R"(%s{"idType":2,"memberId":"member-%07d","videoSource":"10.1.%d.%d:%d","ssSource":"10.2.%d.%d:%d",)"
                  R"("voipPrefix":"86","ssSsrc":"%u","videoSsrc":"%u","version":%d})",
                  i == 0 ? "" : ",", i, (i >> 8) & 255, i & 255, 20000 + i % 20000, (i >> 8) & 255, i & 255,
                  40000 + i % 20000, 900000u + i, 100000u + i, i % 7);
    body += entry;
  }
  return body + "]}";
}

// A join answer of the size servers send, which the conference record keeps.
std::string JoinAnswer() {
  std::string answer = std::string(R"({"confId":")") + kConf + R"(","roomId":"room-1","members":[)";
  for (int i = 0; i < 8; ++i) {
    answer += std::string(i == 0 ? "" : ",") + R"({"memberId":"teacher-)" + std::to_string(i) +
              R"(","videoSource":"10.0.0.1:20000","videoSsrc":"1234","ssSource":"10.0.0.1:20002","ssSsrc":"5678"})";
  }
  return answer + "]}";
}

size_t HeapInUse() { return mallinfo2().uordblks; }

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Figure {
  double sdk = 0, bare = 0;  // seconds, median of the rounds
  double bytes = 0;          // heap held after the SDK's round, per member
};

template <typename Take>
Figure Measure(const std::string& body, int members, int rounds, Take take) {
  std::vector<double> sdk, bare, bytes;
  for (int r = 0; r < rounds; ++r) {
    // Alternated, each on a fresh service, so both see the same heap and load.
    auto start = Clock::now();
    cJSON* root = cJSON_Parse(body.c_str());
    cJSON_Delete(root);
    bare.push_back(Seconds(start));
    {
      auto conf = std::make_unique<vantor::QorserviceConference>(nullptr);
      vantor::ConfIdInfo info;
      vantor::CopyField(info.confId, kConf);
      vantor::CopyField(info.roomId, "room-1");
      info.joinAnswer = JoinAnswer();
      conf->ConfIdInfoMapInsert(kConf, info);
      const size_t before = HeapInUse();
      start = Clock::now();
      take(conf.get(), body);
      sdk.push_back(Seconds(start));
      bytes.push_back(static_cast<double>(HeapInUse() - before) / members);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(sdk), median(bare), median(bytes)};
}

void Print(const char* what, int members, const Figure& f) {
  std::printf(
      "%-7s %7d members: SDK %6.2f us/member, bare parse %5.2f us/member, ratio %5.2f, %6.0f heap bytes/member\n", what,
      members, f.sdk * 1e6 / members, f.bare * 1e6 / members, f.sdk / f.bare, f.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  for (int members : {1000, 10000, 100000}) {
    const std::string update = UpdateBody(members);
    Print("update", members,
          Measure(update, members, rounds, [](vantor::QorserviceConference* c, const std::string& b) {
            c->ReceivedConferenceNotification(5, b.c_str());
          }));
    const std::string list = ListBody(members);
    Print("list", members, Measure(list, members, rounds, [](vantor::QorserviceConference* c, const std::string& b) {
            c->onAsynGetConferenceMemberInfoList(1, kConf, 0, b.c_str());
          }));
  }
  return 0;
}
