// The whiteboard manager's test fixture: the real whiteboard library,
// rendering off screen on Mesa under Xvfb, frames read back from the shared
// frame buffer the plug-in reads.
#pragma once

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TavlaSdk.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "native/tavla/TavlaCallBack.h"
#include "native/tavla/TavlaMgr.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"
#include "util/qorsharmem.h"

namespace tavlatest {
using client::TavlaMgr;
using client::CBusiDataMgr;

constexpr auto kWait = std::chrono::seconds(60);

// Every line of every logger, with a wait.
class Lines : public log4cplus::Appender {
 public:
  ~Lines() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  int Count(const std::string& part) {
    int n = 0;
    for (const std::string& line : All()) n += line.find(part) != std::string::npos;
    return n;
  }
  bool WaitFor(const std::string& part, int count = 1) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      int n = 0;
      for (const std::string& line : lines_) n += line.find(part) != std::string::npos;
      return n >= count;
    });
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back(event.getMessage());
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// A listener that records "event|data|code".
class Recorder : public client::ITavlaSdkCallBack {
 public:
  void OnSdkResponse(const char* event, const char* data, int code) override {
    Add(std::string(event) + "|" + (data ? data : "") + "|" + std::to_string(code));
  }
  void OnGetEncodeH5(const char*, const char*) override {}
  void OnFontTexturePosition(int, const char*, const char*, const char*, int, unsigned, const int32_t[4]) override {}
  void OnViewPort(int, int, int, int) override {}
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  bool WaitFor(const std::string& event) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      for (const std::string& e : events_)
        if (e == event) return true;
      return false;
    });
  }
  // Waits for the `count`th event equal to `event`.
  bool WaitForCount(const std::string& event, size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      return static_cast<size_t>(std::count(events_.begin(), events_.end(), event)) >= count;
    });
  }
  // Waits for an event that begins with `prefix` and ends with `suffix`.
  bool WaitFor(const std::string& prefix, const std::string& suffix) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      for (const std::string& e : events_)
        if (e.rfind(prefix, 0) == 0 && e.size() >= suffix.size() &&
            e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
          return true;
      return false;
    });
  }

 private:
  void Add(std::string line) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      events_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

class TavlaMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    lines_ = new Lines;
    root_.addAppender(log4cplus::SharedAppenderPtr(lines_));
    client::business::SetFoldersForTesting(dir_.path() + "/", dir_.path() + "/course/");
    CBusiDataMgr::GetInstance()->SetUserId("7");
    // Other tests of the process leave a role, a canvas mode and a join
    // behind.
    CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
    CBusiDataMgr::GetInstance()->SetPrepareLesson(false);
    CBusiDataMgr::GetInstance()->SetPdfInCanvas(false);
    mgr()->ResetForTesting();
    // The library and listeners as before the first page.
    tavlaUninitialize();
    client::tavla::ClearSdkCallBacksForTesting();
  }
  void TearDown() override {
    client::tavla::RemoveSdkCallBack(&recorder_);
    // The library's threads end before the process does.
    if (mgr()->IsWorkerRunning()) mgr()->LeaveRoom();
    tavlaUninitialize();
    // The next test maps a buffer of its own with its first frame.
    client::tavla::CloseFrameBufferForTesting();
    CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
    CBusiDataMgr::GetInstance()->SetPrepareLesson(false);
    CBusiDataMgr::GetInstance()->SetPdfInCanvas(false);
    root_.removeAppender(log4cplus::SharedAppenderPtr(lines_));
    root_.setLogLevel(level_);
    client::business::SetFoldersForTesting("", "");
  }
  TavlaMgr* mgr() { return TavlaMgr::GetInstance(); }

  // The whiteboard library up, bound off screen in lesson preparation, with
  // the course registry open under the client GUID.
  void JoinPreparing() {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(CBusiDataMgr::GetInstance()->GetClientGuid().c_str()));
    client::tavla::AddSdkCallBack(&recorder_);
    // GL is set up first (its multisampled targets take seconds on a loaded
    // machine, each try waiting up to the library's 10 s): the join's own
    // bind then finds it ready.
    int bound = 0;
    while ((bound = OffScreenBindWindows(960, 720)) == 368501) {
    }
    ASSERT_EQ(0, bound);
    ASSERT_EQ(1, mgr()->PrepareClass(true));
    mgr()->JoinRoom(1000);
    ASSERT_TRUE(recorder_.WaitFor("onJoinRoom|", "|200")) << Dump(recorder_.Events());
    ASSERT_TRUE(recorder_.WaitFor("onOpenglSuport|", "")) << Dump(recorder_.Events());
  }
  // The frame buffer the registry names for course 0, opened read-only.
  bool OpenFrames(qor::_qor_course_mem* frames) {
    char name[64] = {};
    if (!qor::qorsharmem::GetInstance()->Find(0, 0, name)) return false;
    return qor::OpenFrameBuffer(frames, name);
  }
  // Waits for a frame newer than `after` that `ok` accepts; its pixels.
  bool WaitFrame(qor::_qor_course_mem& frames, uint64_t after, std::vector<uint8_t>* pixels,
                 qor::FrameHeader* header, const std::function<bool(const std::vector<uint8_t>&, int, int)>& ok) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    uint64_t seen = after;
    while (std::chrono::steady_clock::now() < end) {
      const uint64_t counter = qor::ReadFrameCounter(frames);
      if (counter > seen) {
        seen = counter;
        pixels->assign(qor::kFrameMaxLength, 0);
        const size_t n = qor::ReadFrame(frames, header, pixels->data(), pixels->size());
        pixels->resize(n);
        if (ok(*pixels, header->width, header->height)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A drag from (x0, y0) to (x1, y1) in steps of about 10 pixels, through
  // the worker.
  void Stroke(int x0, int y0, int x1, int y1) {
    const int steps = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 10);
    mgr()->PushMouseAction(0, x0, y0);
    for (int i = 1; i <= steps; ++i) mgr()->PushMouseAction(2, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    mgr()->PushMouseAction(1, x1, y1);
  }
  // The whiteboard library's own trace so far.
  std::string LibraryLog() {
    std::ifstream log(dir_.path() + "/tavla.log");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }
  static std::string Dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }

  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Lines* lines_ = nullptr;
  qortest::TempDir dir_;
  Recorder recorder_;
};

// Pixels of the colour (r, g, b within 40) in the box.
inline int CountColour(const std::vector<uint8_t>& px, int width, int height, int x0, int y0, int x1, int y1, int r, int g,
                int b) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      const size_t at = (static_cast<size_t>(y) * width + x) * 4;
      if (at + 3 >= px.size()) return n;
      n += std::abs(px[at] - r) < 40 && std::abs(px[at + 1] - g) < 40 && std::abs(px[at + 2] - b) < 40;
    }
  }
  return n;
}

}  // namespace tavlatest
