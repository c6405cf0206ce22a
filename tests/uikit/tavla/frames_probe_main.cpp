// A second process beside the whiteboard manager's tests.
//
//   uikit_tavla_probe read REGISTRY X0 Y0 X1 Y1 [COURSE]
//     Opens the course registry REGISTRY and, read-only, the frame buffer it
//     names for course COURSE (0 when not given); prints "buffer NAME", then for every new counter
//     "frame WIDTH HEIGHT LENGTH COUNTER RED" (RED: red pixels inside the box
//     X0 Y0 to X1 Y1). Runs until it is killed.
//   uikit_tavla_probe exit-joined DATA_FOLDER
//     The kit joins the whiteboard in lesson preparation, draws a stroke,
//     prints "drawing", and returns from main while the worker and the
//     library's threads still run.
//   uikit_tavla_probe draw DATA_FOLDER
//     The same join, then prints "guid GUID" (the course registry's name),
//     draws the red stroke from (100, 200) to (800, 200), prints "drawing"
//     once it shows, and stays until it is killed.
#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "native/tavla/ITavlaSdkCallBack.h"
#include "native/tavla/TavlaCallBack.h"
#include "native/tavla/TavlaMgr.h"
#include "util/qorsharmem.h"

namespace {

int Read(const char* registry, int x0, int y0, int x1, int y1, int64_t course = 0) {
  qor::qorsharmem* names = qor::qorsharmem::GetInstance();
  char name[64] = {};
  qor::_qor_course_mem frames;
  while (!(names->initialize(registry) && names->Find(qor::CourseKeyLow(course), qor::CourseKeyHigh(course), name) && qor::OpenFrameBuffer(&frames, name))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("buffer %s\n", name);
  std::fflush(stdout);
  std::vector<uint8_t> pixels(qor::kFrameMaxLength);
  uint64_t seen = 0;
  for (;;) {
    const uint64_t counter = qor::ReadFrameCounter(frames);
    if (counter == seen) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    seen = counter;
    qor::FrameHeader header{};
    const size_t n = qor::ReadFrame(frames, &header, pixels.data(), pixels.size());
    int red = 0;
    for (int y = std::max(0, y0); y < std::min(header.height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(header.width, x1); ++x) {
        const size_t at = (static_cast<size_t>(y) * header.width + x) * 4;
        if (at + 3 >= n) break;
        red += pixels[at] > 200 && pixels[at + 1] < 60 && pixels[at + 2] < 60;
      }
    }
    std::printf("frame %d %d %d %llu %d\n", header.width, header.height, header.length,
                static_cast<unsigned long long>(header.counter), red);
    std::fflush(stdout);
  }
}

class Quiet : public client::ITavlaSdkCallBack {
 public:
  void OnSdkResponse(const char*, const char*, int) override {}
  void OnGetEncodeH5(const char*, const char*) override {}
  void OnFontTexturePosition(int, const char*, const char*, const char*, int, unsigned, const int32_t[4]) override {}
  void OnViewPort(int, int, int, int) override {}
};

int ExitJoined(const std::string& folder, bool stay = false) {
  client::business::SetFoldersForTesting(folder + "/", folder + "/course/");
  client::CBusiDataMgr::GetInstance()->SetUserId("7");
  if (!qor::qorsharmem::GetInstance()->initialize(client::CBusiDataMgr::GetInstance()->GetClientGuid().c_str()))
    return 2;
  // Registered for the life of the process: the library may call it until
  // the very end.
  static Quiet listener;
  client::tavla::AddSdkCallBack(&listener);
  client::TavlaMgr* mgr = client::TavlaMgr::GetInstance();
  mgr->PrepareClass(true);
  mgr->JoinRoom(1000);
  // A stroke through the worker: the process ends
  // with the worker and the library's threads running.
  const qor::_qor_course_mem& mem = client::tavla::FrameBufferForTesting();
  while (mem.m_pBuf == nullptr || qor::ReadFrameCounter(mem) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (stay) {
    std::printf("guid %s\n", client::CBusiDataMgr::GetInstance()->GetClientGuid().c_str());
    std::fflush(stdout);
  }
  mgr->PushMouseAction(0, 100, 200);
  for (int x = 110; x <= 800; x += 10) mgr->PushMouseAction(2, x, 200);
  mgr->PushMouseAction(1, 800, 200);
  // Until the stroke's end shows (the pen's default colour is red).
  std::vector<uint8_t> pixels(qor::kFrameMaxLength);
  for (;;) {
    qor::FrameHeader header{};
    const size_t n = qor::ReadFrame(mem, &header, pixels.data(), pixels.size());
    const size_t at = (200u * static_cast<size_t>(header.width) + 790u) * 4;
    if (at + 3 < n && pixels[at] > 200 && pixels[at + 1] < 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("drawing\n");
  std::fflush(stdout);
  while (stay) std::this_thread::sleep_for(std::chrono::seconds(1));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "read") == 0)
    return Read(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                argc == 8 ? std::atoll(argv[7]) : 0);
  if (argc == 3 && std::strcmp(argv[1], "exit-joined") == 0) return ExitJoined(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "draw") == 0) return ExitJoined(argv[2], true);
  std::fprintf(stderr, "usage: uikit_tavla_probe read REGISTRY X0 Y0 X1 Y1 | exit-joined DATA_FOLDER | draw DATA_FOLDER\n");
  return 2;
}
