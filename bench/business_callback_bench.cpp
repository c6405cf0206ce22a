// The kit's enter-class answer on the SDK's response thread, with a course
// folder of 5,000 files to clean against an empty one (the answer holds up
// every later answer), and a page-event broadcast to three receivers against
// one. Compare BM_EnterAnswer/5000 to BM_EnterAnswer/0 and
// BM_NotifyResponse/3 to BM_NotifyResponse/1 for the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "business/Business.h"
#include "business/CBusiDataMgr.h"

namespace {

namespace fs = std::filesystem;

constexpr char kEntered[] = R"({"status":0,)"
                            R"("classInfo":{"classId":5001,"mainClassId":5000,"status":1,"schoolId":"s1",)"
                            R"("classFolderId":11,"mainClassFolderId":12},)"
                            R"("userInfoExt":{"role":"student","userClassId":5001,)"
                            R"("userInfo":{"userId":3000000005,"userFolderId":99}}})";

struct Null : IBusiness {
  void OnResponse(const char*, const char* json, int, int) override { benchmark::DoNotOptimize(json); }
};

std::string TempFolder() {
  char pattern[] = "/tmp/qor-business-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

void BM_EnterAnswer(benchmark::State& state) {
  const std::string root = TempFolder();
  const std::string course = root + "/course";
  client::business::SetFoldersForTesting(root + "/", course);
  Null receiver;
  client::business::SetResponseInstance(&receiver);
  const ClassCallBackInterface& slots = client::business::GetClassCallBacks();
  for (auto _ : state) {
    state.PauseTiming();
    fs::create_directories(course + "/11");
    for (int64_t i = 0; i < state.range(0); ++i) std::ofstream(course + "/f" + std::to_string(i) + ".pdf") << "x";
    state.ResumeTiming();
    slots.onEnterClassRsp(1, kEntered, 200);
  }
  client::CBusiDataMgr::GetInstance()->StopHeartBeat();
  client::business::ReleaseResponseInstance(&receiver);
  client::business::SetFoldersForTesting("", "");
  fs::remove_all(root);
}
BENCHMARK(BM_EnterAnswer)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NotifyResponse(benchmark::State& state) {
  std::vector<Null> receivers(static_cast<size_t>(state.range(0)));
  for (Null& r : receivers) client::business::SetResponseInstance(&r);
  for (auto _ : state) client::business::NotifyResponse("onSendMsgNtf", R"({"msg":"hello"})", 0, -1);
  for (Null& r : receivers) client::business::ReleaseResponseInstance(&r);
}
BENCHMARK(BM_NotifyResponse)->Arg(1)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
