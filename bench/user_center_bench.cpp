// The user centre of a large class: 5,000 members, 1,000 hands-up entries
// and 500 followed users who all change every second. Renderer time of one
// user-change step and of member pages, next to writing the same member
// objects with jsoncpp directly.
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/usercenter/UserCenter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMembers = 5000;
constexpr int kHandsUp = 1000;
constexpr int kListened = 500;
constexpr int kRounds = 20;

// The time the task runner sees, in milliseconds. It moves when main() adds to it, so periodic
// steps fall due at chosen points and not with the wall clock.
int64_t g_now = 0;

// The centre works on the kit's worker and answers through the renderer
// queue: both are drained.
void Drain() {
  // The promise is fulfilled once the worker reaches the marker task; waiting for it also keeps
  // the captured reference valid. Renderer tasks may post new work to the worker, so both are
  // drained again until a pass runs no renderer task.
  do {
    std::promise<void> done;
    auto ran = done.get_future();
    QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner, [&done] { done.set_value(); });
    ran.wait();
  } while (qor::cef::RunRendererTasks(0) > 0);
}

// Takes a copy, so sorting leaves the caller's samples in order. The list must not be empty; of 20
// samples it returns index 10, the upper of the two middle ones.
double MedianMicros(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  // The test clock is in place before the user centre is first asked for, so its delays are
  // counted on g_now from the start.
  QorV8TaskRunner::GetInstance()->SetClockForTesting([] { return g_now; });
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  client::UserCenter* uc = client::UserCenter::GetInstance();

  Json::Value list(Json::objectValue), sub(Json::objectValue), details(Json::arrayValue);
  // Ids run from 1, and the hands-up and followed users below are the first 1,000 and the first
  // 500 of these same members.
  for (int i = 1; i <= kMembers; ++i) {
    Json::Value m(Json::objectValue);
    m["userId"] = i;
    m["role"] = "student";
    m["userName"] = "student " + std::to_string(i);
    details.append(m);
  }
  sub["classId"] = 1;
  sub["category"] = 11;
  sub["memberDetail"] = details;
  list["memberInfo"].append(sub);
  uc->OnQuerySubClassMemberRsp(client::WriteJson(list).c_str());
  Json::Value interactive(Json::objectValue);
  for (int i = 1; i <= kHandsUp; ++i) {
    Json::Value e(Json::objectValue);
    e["userId"] = i;
    // Priorities run from 0 to 6, with 142 or 143 users on each, so ordering by priority meets
    // many ties.
    e["priority"] = i % 7;
    interactive["handsupMember"].append(e);
  }
  uc->OnQueryInteractiveRsp(client::WriteJson(interactive).c_str());
  std::vector<std::string> listened;
  for (int i = 1; i <= kListened; ++i) listened.push_back(std::to_string(i));
  uc->RegisterUserListener(listened);
  Drain();
  // Let the event steps start.
  g_now += client::UserCenter::kFirstEventDelayMs;
  // Changing g_now wakes nobody; this call tells the runner to look at the clock again.
  QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
  Drain();

  std::vector<double> step, page, random, direct;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 1; i <= kListened; ++i) {
      // The class id matches the classId of the list loaded above, and the user ids are those
      // registered as followed.
      const std::string notice =
          "{\"userClassId\":1,\"memberDetail\":{\"userId\":" + std::to_string(i) + ",\"role\":\"student\"}}";
      uc->OnEnterClassNtf(notice.c_str());
    }
    // The notices are worked off before the timer starts, so the step's figure leaves out their
    // parsing.
    Drain();
    g_now += client::UserCenter::kUserChangePeriodMs;
    QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
    // Wall time of the whole drain, which includes waiting for the worker as well as the
    // renderer's tasks.
    auto t0 = Clock::now();
    Drain();
    step.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

    t0 = Clock::now();
    // The callback drops its result, so the figure covers producing and delivering the page but no
    // use of it.
    uc->GetUsersByPage(3, 100, 2, [](int, const std::string&) {});
    Drain();
    page.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

    t0 = Clock::now();
    uc->GetRandomUsers(100, 2, [](int, const std::string&) {});
    Drain();
    random.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

    // The baseline is taken in every round, next to the other three, so a change of machine load
    // tends to fall on all of them.
    t0 = Clock::now();
    Json::Value array(Json::arrayValue);
    for (int i = 1; i <= kListened; ++i) {
      client::stMemberInfo m;
      m.userId = i;
      m.role = "student";
      array.append(client::MemberToJson(m));
    }
    const std::string text = client::WriteJson(array);
    direct.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  // One baseline of 500 members divides all three figures, also the two that fetch 100: with a
  // baseline of 1,000 us, a page taking 250 us prints 0.25x.
  const double base = MedianMicros(direct);
  std::printf("baseline: 500 member objects with jsoncpp: %.0f us\n", base);
  std::printf("user-change step (500 changed): %.0f us (%.2fx)\n", MedianMicros(step), MedianMicros(step) / base);
  std::printf("hands-up page of 100: %.0f us (%.2fx)\n", MedianMicros(page), MedianMicros(page) / base);
  std::printf("random 100 of hands-up: %.0f us (%.2fx)\n", MedianMicros(random), MedianMicros(random) / base);
  qor::cef::StopRenderer();
  QorV8TaskRunner::GetInstance()->StopRunner();
  return 0;
}
