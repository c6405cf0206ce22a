#pragma once
// An in-process plug-in host: loads a plug-in library of its own (its
// symbols kept local), creates instances, delivers views, input and page
// messages, and keeps what each instance posts, paints and shows as its
// cursor. Flush completions wait until RunCompletions, so a test paces the
// paint loop. One host per process; every call on one thread.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ppapi/ppapi.h"

namespace qor::ppapi {

class PluginHost {
 public:
  struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    float scale = 1.0f;
    std::vector<uint8_t> pixels;  // the last flushed
    int flushes = 0;
    int binds = 0;
  };
  struct Cursor {
    int32_t type = PP_MOUSECURSOR_TYPE_POINTER;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    int32_t hot_x = 0;
    int32_t hot_y = 0;
    int sets = 0;
  };

  PluginHost();
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the library and initialises its module.
  bool Load(const std::string& path);
  void* Symbol(const char* name) const;

  PP_Instance Create();
  void Destroy(PP_Instance instance);
  void ChangeView(PP_Instance instance, int32_t width, int32_t height, float scale);
  void ChangeFocus(PP_Instance instance, bool has_focus);
  bool Input(PP_Instance instance, const PP_QorInputEvent& event);
  void Message(PP_Instance instance, const std::string& text);
  void NonStringMessage(PP_Instance instance);

  // The texts posted so far, taken.
  std::vector<std::string> TakePosted(PP_Instance instance);
  Surface surface(PP_Instance instance) const;
  // The instance's surface in place (null for an unknown instance); valid
  // until the next call into the host or the instance.
  const Surface* find_surface(PP_Instance instance) const;
  Cursor cursor(PP_Instance instance) const;
  uint32_t input_classes(PP_Instance instance) const;
  // Runs the completions pending now (new ones wait); how many ran.
  int RunCompletions();
  size_t pending_completions() const { return completions_.size(); }

 private:
  struct Record {
    std::vector<std::string> posted;
    Surface surface;
    Cursor cursor;
    uint32_t input_classes = 0;
  };
  static const void* GetInterface(const char* name);
  static void PostMessageThunk(PP_Instance, const char*, uint32_t);
  static void RequestInputThunk(PP_Instance, uint32_t);
  static int32_t BindThunk(PP_Instance, int32_t, int32_t, float, int32_t);
  static int32_t FlushThunk(PP_Instance, const uint8_t*, int32_t, int32_t, PP_QorCompletion, void*);
  static void SetCursorThunk(PP_Instance, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
  static void ReadSurfaceThunk(PP_Instance, uint8_t*, int32_t, int32_t);

  void* library_ = nullptr;
  const PPP_QorInstance_1_0* plugin_ = nullptr;
  PP_Instance next_ = 0;
  std::map<PP_Instance, Record> records_;
  std::vector<std::pair<PP_QorCompletion, void*>> completions_;
};

}  // namespace qor::ppapi
