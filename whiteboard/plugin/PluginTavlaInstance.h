#pragma once
// The whiteboard plug-in "Vispen": one instance per element of the page. It
// paints course frames, whiteboard frames, or the whiteboard over a course,
// from the shared memory that other processes write; turns pointer, wheel
// and space-key input into page messages; and shows the page's tool cursors.
// Every entry point runs on the plug-in's main thread.

#include <log4cplus/logger.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CursorCache.h"
#include "ppapi/cpp.h"
#include "util/qorsharmem.h"

namespace client {

class PluginTavlaModule : public pp::Module {
 public:
  ~PluginTavlaModule() override;
  pp::Instance* CreateInstance(PP_Instance instance) override;
};

class PluginTavlaInstance : public pp::Instance {
 public:
  explicit PluginTavlaInstance(PP_Instance instance);
  ~PluginTavlaInstance() override;

  bool Init(uint32_t argc, const char* argn[], const char* argv[]) override;
  void DidChangeView(const pp::View& view) override;
  bool HandleInputEvent(const pp::InputEvent& event) override;
  void HandleMessage(const pp::Var& message) override;

  void SetToolCursor(int tool);
  void SendHandlerAction(int action, int x, int y);
  void SendNextAction();

  void OpenCourseMem(int64_t courseId);
  void OnShowCourse(int64_t courseId);
  void MainLoop(int32_t);
  // Blends the whiteboard over the course into out, min(n, courseLength,
  // boardLength) / 4 pixels; the three buffers do not overlap.
  static void Composite(uint8_t* __restrict out, size_t n, const uint8_t* __restrict course, size_t courseLength,
                        const uint8_t* __restrict board, size_t boardLength);

  // Composite for one paint tick: rows that neither counter says changed
  // are left as the last tick wrote them (a row whose board stayed clear
  // while the course kept its counter; every row when neither changed).
  void CompositeChanged(uint8_t* out, size_t n, const uint8_t* course, size_t courseLength, uint64_t courseCounter,
                        const uint8_t* board, size_t boardLength, uint64_t boardCounter);
  // The process clock in milliseconds, for tests.
  static void SetClockForTesting(int64_t (*now_ms)());

 private:
  using Mem = std::shared_ptr<qor::_qor_course_mem>;
  bool CreateContext(const pp::Size& size);
  void Post(const char* command, const std::map<std::string, int64_t>& values);
  void ChangeTool(const std::string& word);
  static int64_t ParseCourseId(const std::string& text);

  pp::Size viewSize_;
  pp::Graphics2D context_;
  pp::Graphics2D flushContext_;
  float scale_ = 1.0f;
  pp::CompletionCallbackFactory<PluginTavlaInstance> callbackFactory_;
  bool inputEnabled_ = false;
  pp::Point cursorHotSpot_;
  int tool_ = 0;
  int64_t currentFrameCount_ = -1;
  int64_t lastPaintedCount_ = -1;
  const qor::_qor_course_mem* shownView_ = nullptr;
  std::mutex mutex_;
  int64_t shownCourseId_ = 0;
  int courseType_ = 0;
  std::string shownName_;
  std::map<int64_t, Mem> courseList_;
  bool pressed_ = false;
  bool clicked_ = false;
  pp::ImageData image_;
  // What the image holds since the last composite; invalid once anything
  // else wrote it.
  struct LastComposite {
    bool valid = false;
    const uint8_t* out = nullptr;
    const uint8_t* course = nullptr;
    const uint8_t* board = nullptr;
    size_t pixels = 0;
    size_t rowPixels = 0;
    uint64_t courseCounter = 0;
    uint64_t boardCounter = 0;
    std::vector<uint8_t> clearRows;  // the board's row was all clear
  } lastComposite_;
  CursorCache cursors_;
  log4cplus::Logger logger_;
  int64_t lastNextAction_ = INT64_MIN / 2;
};

}  // namespace client
