/*
 * Gives plug-in code C++ objects in place of the structs and function pointers of the C boundary.
 * Incoming events, views and messages are wrapped in small value types and handed to an Instance's
 * virtual methods; outgoing pictures go from an ImageData through Graphics2D's queue to the host.
 * Copies of an ImageData or a Graphics2D share their contents, and both are null when their size
 * was refused. A plug-in derives from Module and Instance and defines CreateModule, which the
 * library's entry point calls.
 */
#pragma once
// The plug-in side's wrapper classes over the C boundary (ppapi.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ppapi/ppapi.h"

namespace pp {

class Point {
 public:
  Point() = default;
  Point(int32_t x, int32_t y) : x_(x), y_(y) {}
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }

 private:
  int32_t x_ = 0, y_ = 0;
};

class FloatPoint {
 public:
  FloatPoint() = default;
  FloatPoint(float x, float y) : x_(x), y_(y) {}
  float x() const { return x_; }
  float y() const { return y_; }

 private:
  float x_ = 0, y_ = 0;
};

class Size {
 public:
  Size() = default;
  Size(int32_t w, int32_t h) : width_(w), height_(h) {}
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool operator==(const Size& o) const { return width_ == o.width_ && height_ == o.height_; }
  bool operator!=(const Size& o) const { return !(*this == o); }

 private:
  int32_t width_ = 0, height_ = 0;
};

class Rect {
 public:
  Rect() = default;
  Rect(const Point& p, const Size& s) : point_(p), size_(s) {}
  Rect(int32_t x, int32_t y, int32_t w, int32_t h) : point_(x, y), size_(w, h) {}
  const Point& point() const { return point_; }
  const Size& size() const { return size_; }
  int32_t x() const { return point_.x(); }
  int32_t y() const { return point_.y(); }
  int32_t width() const { return size_.width(); }
  int32_t height() const { return size_.height(); }

 private:
  Point point_;
  Size size_;
};

// A script value: only strings cross the boundary; anything else arrives
// as a value that is not a string.
class Var {
 public:
  Var() = default;
  Var(const std::string& text) : is_string_(true), text_(text) {}  // NOLINT(runtime/explicit)
  // A null pointer becomes an empty string value, not an undefined one.
  Var(const char* text) : is_string_(true), text_(text ? text : "") {}  // NOLINT(runtime/explicit)
  bool is_string() const { return is_string_; }
  bool is_undefined() const { return !is_string_; }
  // Empty for an undefined value too, so is_string() has to tell the two apart.
  std::string AsString() const { return text_; }

 private:
  bool is_string_ = false;
  std::string text_;
};

class View {
 public:
  View() = default;
  View(const Rect& rect, float scale) : rect_(rect), scale_(scale) {}
  Rect GetRect() const { return rect_; }
  float GetDeviceScale() const { return scale_; }

 private:
  Rect rect_;
  float scale_ = 1.0f;
};

class InputEvent {
 public:
  // Copies the struct, so the event may outlive the host's pointer to it.
  explicit InputEvent(const PP_QorInputEvent& event) : event_(event) {}
  PP_InputEvent_Type GetType() const { return static_cast<PP_InputEvent_Type>(event_.type); }
  const PP_QorInputEvent& raw() const { return event_; }

 private:
  PP_QorInputEvent event_;
};

// Reads the fields of whatever event it is given without checking the type, so GetType() has to be
// consulted first. The wheel and keyboard classes work the same way.
class MouseInputEvent {
 public:
  explicit MouseInputEvent(const InputEvent& event) : event_(event.raw()) {}
  PP_InputEvent_MouseButton GetButton() const { return static_cast<PP_InputEvent_MouseButton>(event_.button); }
  // The casts drop the fraction towards zero: 12.9 becomes 12 and -0.5 becomes 0.
  Point GetPosition() const { return Point(static_cast<int32_t>(event_.x), static_cast<int32_t>(event_.y)); }

 private:
  PP_QorInputEvent event_;
};

class WheelInputEvent {
 public:
  explicit WheelInputEvent(const InputEvent& event) : event_(event.raw()) {}
  FloatPoint GetDelta() const { return FloatPoint(event_.wheel_x, event_.wheel_y); }

 private:
  PP_QorInputEvent event_;
};

class KeyboardInputEvent {
 public:
  explicit KeyboardInputEvent(const InputEvent& event) : event_(event.raw()) {}
  uint32_t GetKeyCode() const { return event_.key_code; }

 private:
  PP_QorInputEvent event_;
};

class CompletionCallback {
 public:
  CompletionCallback() = default;
  explicit CompletionCallback(std::function<void(int32_t)> run) : run_(std::move(run)) {}
  bool is_null() const { return !run_; }
  void Run(int32_t result) const {
    if (run_) run_(result);
  }

 private:
  std::function<void(int32_t)> run_;
};

// Callbacks that run only while the factory (and so its owner) lives.
template <class T>
class CompletionCallbackFactory {
 public:
  explicit CompletionCallbackFactory(T* object) : object_(object), alive_(std::make_shared<bool>(true)) {}
  // Outstanding callbacks keep the flag itself alive through their shared pointers, so they can
  // still read it after the factory is gone, find false and do nothing.
  ~CompletionCallbackFactory() { *alive_ = false; }
  // A copy would share the flag, and destroying either factory would silence the callbacks of
  // both.
  CompletionCallbackFactory(const CompletionCallbackFactory&) = delete;
  CompletionCallbackFactory& operator=(const CompletionCallbackFactory&) = delete;
  CompletionCallback NewCallback(void (T::*method)(int32_t)) {
    T* object = object_;
    std::shared_ptr<bool> alive = alive_;
    return CompletionCallback([object, alive, method](int32_t result) {
      if (*alive) (object->*method)(result);
    });
  }

 private:
  // Not owned, and used by callbacks as long as the flag is true, so the object must not die
  // before the factory. A factory that is a member of its object meets this.
  T* object_;
  std::shared_ptr<bool> alive_;
};

class Instance;

class ImageData {
 public:
  ImageData() = default;
  // Zero-filled whatever init_to_zero says.
  ImageData(Instance* instance, PP_ImageDataFormat format, const Size& size, bool init_to_zero);
  // A refused size still shows in size(), so this is the test for having pixels.
  bool is_null() const { return !pixels_; }
  PP_ImageDataFormat format() const { return format_; }
  const Size& size() const { return size_; }
  // Rows carry no padding: a width of 100 gives 400 bytes.
  int32_t stride() const { return size_.width() * 4; }
  void* data() const { return pixels_ ? pixels_->data() : nullptr; }

 private:
  PP_ImageDataFormat format_ = PP_IMAGEDATAFORMAT_BGRA_PREMUL;
  Size size_;
  std::shared_ptr<std::vector<uint8_t>> pixels_;
  friend class Graphics2D;
};

class Graphics2D {
 public:
  Graphics2D() = default;
  Graphics2D(Instance* instance, const Size& size, bool is_always_opaque);
  bool is_null() const { return !state_; }
  const Size& size() const { return size_; }
  // Refuses zero and negative scales. The host learns the scale from Instance::BindGraphics, not
  // from Flush, so a change after binding needs another bind.
  bool SetScale(float scale);
  float GetScale() const { return state_ ? state_->scale : 1.0f; }
  // Paints are queued and done by the next Flush, with the image's pixels
  // as they are then (as PPAPI has it); a last paint that covers the whole
  // surface goes to the host straight from its image.
  void PaintImageData(const ImageData& image, const Point& top_left);
  void PaintImageData(const ImageData& image, const Point& top_left, const Rect& source);
  // PP_OK_COMPLETIONPENDING (-1) when the completion will run.
  int32_t Flush(const CompletionCallback& callback);

 private:
  friend class Instance;
  // Shares the image's pixels, so they survive the ImageData that was painted. The size is the
  // whole image's and gives the row length needed to find the source rectangle.
  struct Paint {
    std::shared_ptr<std::vector<uint8_t>> pixels;
    Size size;
    Point top_left;
    Rect source;
  };
  struct State {
    PP_Instance instance = 0;
    bool opaque = false;
    float scale = 1.0f;
    std::vector<uint8_t> surface;
    // The surface is what the host took from an image at the last flush;
    // it is read back before a paint that covers only part of it.
    bool atHost = false;
    std::vector<Paint> pending;
  };
  void ApplyPending();
  Size size_;
  // Shared by copies of the Graphics2D, so a paint queued through one is sent by a flush through
  // another.
  std::shared_ptr<State> state_;
};

class MouseCursor {
 public:
  static bool SetCursor(Instance* instance, PP_MouseCursor_Type type, const ImageData& image = ImageData(),
                        const Point& hot_spot = Point());
};

// Belongs to the library once CreateInstance returns it, and is deleted when Init() fails, when
// the host destroys it or at shutdown. It must therefore come from new.
class Instance {
 public:
  explicit Instance(PP_Instance instance);
  virtual ~Instance();
  PP_Instance pp_instance() const { return instance_; }

  virtual bool Init(uint32_t argc, const char* argn[], const char* argv[]);
  virtual void DidChangeView(const Rect& position, const Rect& clip);
  // This is the overload the library calls. By default it forwards the rectangle to the one above
  // and drops the scale, so a subclass that needs the scale overrides this one.
  virtual void DidChangeView(const View& view);
  virtual void DidChangeFocus(bool has_focus);
  virtual bool HandleInputEvent(const InputEvent& event);
  virtual bool HandleDocumentLoad(const std::string& url_loader);
  virtual void HandleMessage(const Var& message);

  void PostMessage(const Var& message);
  bool BindGraphics(const Graphics2D& graphics);
  int32_t RequestInputEvents(uint32_t event_classes);

 private:
  PP_Instance instance_;
};

class Module {
 public:
  Module();
  virtual ~Module();
  virtual bool Init();
  virtual Instance* CreateInstance(PP_Instance instance) = 0;
  // Null until Init() has returned true, so code that runs inside Init() cannot reach the module
  // this way.
  static Module* Get();
  const PPB_QorHost_1_0* host() const { return host_; }

 private:
  friend int32_t (::PPP_InitializeModule)(PP_Module, PPB_GetInterface);
  friend const void* (::PPP_GetInterface)(const char*);
  const PPB_QorHost_1_0* host_ = nullptr;
};

// The plug-in's module factory.
Module* CreateModule();

}  // namespace pp
