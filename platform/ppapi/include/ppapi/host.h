#pragma once
// An in-process plug-in host: loads a plug-in library of its own (its
// symbols kept local), creates instances, delivers views, input and page
// messages, and keeps what each instance posts, paints and shows as its
// cursor. Flush completions wait until RunCompletions, so a test paces the
// paint loop. One host per process; every call on one thread.
//
// A flushed picture is taken whole before Flush returns, so the plug-in may
// write its image again at once: the host's own pass over it, which is a
// copy, or, for a host that shows it in a window, the turn into the
// window's pixel order (then the only pass between the plug-in's image and
// the window).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ppapi/ppapi.h"

namespace qor::ppapi {

class PluginHost {
 public:
  // How flushed pictures are kept: in the plug-in's RGBA order, or in the
  // order of X11's 24- and 32-bit TrueColor visuals (B, G, R, then padding
  // or alpha), with every alpha 255 for `kBgraOpaque` (a 32-bit visual's).
  enum class SurfaceOrder { kRgba, kBgra, kBgraOpaque };

  struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    float scale = 1.0f;
    std::vector<uint8_t> pixels;  // the last flushed, in the host's order
    // The plug-in's bytes that the last flush took; they stay the
    // plug-in's, which may write them again (for measurements on the
    // plug-in's own memory).
    const uint8_t* flushed_from = nullptr;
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

  // Before the first instance.
  void set_surface_order(SurfaceOrder order) { order_ = order; }
  SurfaceOrder surface_order() const { return order_; }

  PP_Instance Create();
  void Destroy(PP_Instance instance);
  void ChangeView(PP_Instance instance, int32_t width, int32_t height, float scale);
  void ChangeFocus(PP_Instance instance, bool has_focus);
  bool Input(PP_Instance instance, const PP_QorInputEvent& event);
  void Message(PP_Instance instance, const std::string& text);
  void NonStringMessage(PP_Instance instance);

  // The texts posted so far, taken.
  std::vector<std::string> TakePosted(PP_Instance instance);
  // A copy of the instance's surface, its pixels in the plug-in's RGBA
  // order whatever order the host keeps them in.
  Surface surface(PP_Instance instance) const;
  // The instance's surface in place, in the host's order (null for an
  // unknown instance); valid until the next call into the host or the
  // instance.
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
  SurfaceOrder order_ = SurfaceOrder::kRgba;
  PP_Instance next_ = 0;
  std::map<PP_Instance, Record> records_;
  std::vector<std::pair<PP_QorCompletion, void*>> completions_;
};

}  // namespace qor::ppapi
