/*
 * Carries calls both ways across the C boundary. PPP_InitializeModule builds the module and stores
 * the host's function table in it; from then on the functions in kInstanceInterface look up an
 * Instance by id and call its virtual methods, while Instance, Graphics2D and MouseCursor call out
 * through Host(). The module pointer and the id map are shared without locks, so calls must stay
 * on one thread. Before initialization and after shutdown Host() is null, and outgoing calls do
 * nothing or return failure.
 */
#include <algorithm>
#include <cstring>

#include "ppapi/cpp.h"

namespace pp {
namespace {

// Flush decides by this value who frees the completion, so it must equal what the host returns for
// one it will run.
constexpr int32_t kCompletionPending = -1;

Module*& TheModule() {
  static Module* module = nullptr;
  return module;
}

// Emptied by the host before it unloads the library, which then destroys
// the map itself.
std::map<PP_Instance, Instance*>& Instances() {
  static std::map<PP_Instance, Instance*> instances;
  return instances;
}

const PPB_QorHost_1_0* Host() { return TheModule() ? TheModule()->host() : nullptr; }

Instance* Find(PP_Instance id) {
  auto it = Instances().find(id);
  return it == Instances().end() ? nullptr : it->second;
}

int32_t DidCreate(PP_Instance id) {
  if (!TheModule() || Find(id)) return 0;
  Instance* instance = TheModule()->CreateInstance(id);
  if (!instance) return 0;
  // Registered before Init(), so that a call the host makes back during Init() finds the instance;
  // a failed Init() takes it out again.
  Instances()[id] = instance;
  if (!instance->Init(0, nullptr, nullptr)) {
    Instances().erase(id);
    delete instance;
    return 0;
  }
  return 1;
}

void DidDestroy(PP_Instance id) {
  Instance* instance = Find(id);
  // Erased before the delete, so a lookup made while the destructor runs finds nothing. For an
  // unknown id both steps have no effect.
  Instances().erase(id);
  delete instance;
}

void DidChangeView(PP_Instance id, int32_t width, int32_t height, float scale) {
  if (Instance* instance = Find(id)) instance->DidChangeView(View(Rect(0, 0, width, height), scale));
}

void DidChangeFocus(PP_Instance id, int32_t has_focus) {
  if (Instance* instance = Find(id)) instance->DidChangeFocus(has_focus != 0);
}

int32_t HandleInputEvent(PP_Instance id, const PP_QorInputEvent* event) {
  Instance* instance = Find(id);
  return instance && event && instance->HandleInputEvent(InputEvent(*event)) ? 1 : 0;
}

void HandleMessage(PP_Instance id, const char* text, uint32_t length, int32_t is_string) {
  Instance* instance = Find(id);
  if (!instance) return;
  // The length is passed on, so text with zero bytes inside stays whole. A null text marked as a
  // string becomes an empty string, not an undefined value.
  instance->HandleMessage(is_string ? Var(std::string(text ? text : "", text ? length : 0)) : Var());
}

const PPP_QorInstance_1_0 kInstanceInterface = {&DidCreate, &DidDestroy, &DidChangeView, &DidChangeFocus,
                                                &HandleInputEvent, &HandleMessage};

void RunCompletion(void* user_data, int32_t result) {
  // Takes back the object that Graphics2D::Flush allocated and frees it after the run, so the host
  // may run a completion once at most.
  std::unique_ptr<CompletionCallback> callback(static_cast<CompletionCallback*>(user_data));
  callback->Run(result);
}

}  // namespace

ImageData::ImageData(Instance*, PP_ImageDataFormat format, const Size& size, bool)
    : format_(format), size_(size) {
  // The byte limit can refuse a size whose sides are fine: 4096 x 3840 takes exactly 62914560
  // bytes and fits, 4096 x 4096 does not.
  if (size.width() <= 0 || size.height() <= 0 || !PP_QorSurfaceFits(size.width(), size.height())) return;
  pixels_ = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size.width()) * size.height() * 4, 0);
}

Graphics2D::Graphics2D(Instance* instance, const Size& size, bool is_always_opaque) : size_(size) {
  if (!instance || size.width() <= 0 || size.height() <= 0 || !PP_QorSurfaceFits(size.width(), size.height())) return;
  state_ = std::make_shared<State>();
  state_->instance = instance->pp_instance();
  state_->opaque = is_always_opaque;
  state_->surface.assign(static_cast<size_t>(size.width()) * size.height() * 4, 0);
}

bool Graphics2D::SetScale(float scale) {
  if (!state_ || scale <= 0) return false;
  state_->scale = scale;
  return true;
}

void Graphics2D::PaintImageData(const ImageData& image, const Point& top_left) {
  PaintImageData(image, top_left, Rect(Point(0, 0), image.size()));
}

void Graphics2D::PaintImageData(const ImageData& image, const Point& top_left, const Rect& source) {
  if (!state_ || image.is_null()) return;
  // Shares the pixels without copying them, but fixes the position and source rectangle now.
  state_->pending.push_back({image.pixels_, image.size(), top_left, source});
}

void Graphics2D::ApplyPending() {
  State& state = *state_;
  if (state.atHost) {
    if (const PPB_QorHost_1_0* host = Host()) {
      host->ReadSurface(state.instance, state.surface.data(), size_.width(), size_.height());
    }
    state.atHost = false;
  }
  for (const Paint& paint : state.pending) {
    const auto* from = paint.pixels->data();
    const Point& top_left = paint.top_left;
    const Rect& source = paint.source;
    // The source rectangle inside the image, placed at top_left + its
    // origin, clipped to the surface.
    const int32_t x0 = std::max(0, source.x()), y0 = std::max(0, source.y());
    const int32_t x1 = std::min(paint.size.width(), source.x() + source.width());
    const int32_t y1 = std::min(paint.size.height(), source.y() + source.height());
    // Works in image columns, where -top_left.x() is the one that lands on the surface's left
    // edge. A 50-wide image painted whole at x = -10 on a 100-wide surface gives sx0 = 10 and sx1
    // = 50, so columns 10 to 49 land on 0 to 39.
    const int32_t sx0 = std::max(x0, -top_left.x());
    const int32_t sx1 = std::min(x1, size_.width() - top_left.x());
    // Also keeps a negative width from becoming a huge size_t in the memcpy below.
    if (sx0 >= sx1) continue;
    for (int32_t y = y0; y < y1; ++y) {
      const int32_t ty = y + top_left.y();
      if (ty < 0 || ty >= size_.height()) continue;
      std::memcpy(&state.surface[(static_cast<size_t>(ty) * size_.width() + sx0 + top_left.x()) * 4],
                  from + (static_cast<size_t>(y) * paint.size.width() + sx0) * 4, static_cast<size_t>(sx1 - sx0) * 4);
    }
  }
  state.pending.clear();
}

int32_t Graphics2D::Flush(const CompletionCallback& callback) {
  const PPB_QorHost_1_0* host = Host();
  if (!state_ || !host) return PP_ERROR_FAILED;
  State& state = *state_;
  const uint8_t* pixels = nullptr;
  // The last paint covers the surface: what came before it does not show.
  if (!state.pending.empty()) {
    const Paint& last = state.pending.back();
    // The image must have exactly the surface's size, since the host will read its bytes as rows
    // of the surface's width. For an 800 x 600 surface, a source 799 wide at x = 0 fails, as 799 <
    // 800, and takes the copying path.
    const bool covers = last.top_left.x() == 0 && last.top_left.y() == 0 && last.size == size_ &&
                        last.source.x() <= 0 && last.source.y() <= 0 &&
                        last.source.x() + last.source.width() >= size_.width() &&
                        last.source.y() + last.source.height() >= size_.height();
    if (covers) pixels = last.pixels->data();
  }
  std::shared_ptr<std::vector<uint8_t>> keep;
  if (pixels) {
    // Holds the pixels through the host's call: clearing the queue may drop the last other
    // reference if the plug-in has let go of its ImageData.
    keep = state.pending.back().pixels;
    state.pending.clear();
  } else {
    // Even with nothing queued, a picture that is only at the host is read back first; otherwise
    // this flush would send older local pixels.
    if (!state.pending.empty() || state.atHost) ApplyPending();
    pixels = state.surface.data();
  }
  auto* pending = new CompletionCallback(callback);
  const int32_t rc = host->Flush(state.instance, pixels, size_.width(), size_.height(), &RunCompletion, pending);
  // A pending result leaves the object to RunCompletion. After any other result the host must not
  // run it, as it is freed here.
  if (rc != kCompletionPending) delete pending;
  // The host holds a copy of what it was given.
  state.atHost = keep != nullptr;
  return rc;
}

bool MouseCursor::SetCursor(Instance* instance, PP_MouseCursor_Type type, const ImageData& image,
                            const Point& hot_spot) {
  const PPB_QorHost_1_0* host = Host();
  if (!instance || !host) return false;
  // The host's SetCursor takes BGRA bytes, so a custom image in another order is refused rather
  // than converted. Other types may come with the default null image, sent as a null pointer and 0
  // x 0.
  if (type == PP_MOUSECURSOR_TYPE_CUSTOM && (image.is_null() || image.format() != PP_IMAGEDATAFORMAT_BGRA_PREMUL)) {
    return false;
  }
  host->SetCursor(instance->pp_instance(), type, static_cast<const uint8_t*>(image.data()), image.size().width(),
                  image.size().height(), hot_spot.x(), hot_spot.y());
  return true;
}

Instance::Instance(PP_Instance instance) : instance_(instance) {}
Instance::~Instance() = default;
bool Instance::Init(uint32_t, const char*[], const char*[]) { return true; }
void Instance::DidChangeView(const Rect&, const Rect&) {}
void Instance::DidChangeView(const View& view) { DidChangeView(view.GetRect(), view.GetRect()); }
void Instance::DidChangeFocus(bool) {}
bool Instance::HandleInputEvent(const InputEvent&) { return false; }
bool Instance::HandleDocumentLoad(const std::string&) { return false; }
void Instance::HandleMessage(const Var&) {}

void Instance::PostMessage(const Var& message) {
  const PPB_QorHost_1_0* host = Host();
  // Values that are not strings are dropped without notice to the caller.
  if (!host || !message.is_string()) return;
  const std::string text = message.AsString();
  host->PostMessage(instance_, text.data(), static_cast<uint32_t>(text.size()));
}

bool Instance::BindGraphics(const Graphics2D& graphics) {
  const PPB_QorHost_1_0* host = Host();
  if (!host || graphics.is_null()) return false;
  // The scale and opacity are read at this moment; later changes to the graphics do not reach the
  // host by themselves.
  return host->BindSurface(instance_, graphics.size().width(), graphics.size().height(), graphics.GetScale(),
                           graphics.state_->opaque ? 1 : 0) != 0;
}

int32_t Instance::RequestInputEvents(uint32_t event_classes) {
  const PPB_QorHost_1_0* host = Host();
  if (!host) return PP_ERROR_FAILED;
  host->RequestInputEvents(instance_, event_classes);
  return PP_OK;
}

Module::Module() = default;
Module::~Module() = default;
bool Module::Init() { return true; }
Module* Module::Get() { return TheModule(); }

}  // namespace pp

extern "C" {

int32_t PPP_InitializeModule(PP_Module, PPB_GetInterface get_browser_interface) {
  if (pp::TheModule()) return PP_OK;
  pp::Module* module = pp::CreateModule();
  if (!module) return PP_ERROR_FAILED;
  // Set before Init() so that the module can use host() there. TheModule() is assigned only after
  // Init() succeeds, so a failure leaves it null and initialization can be tried again.
  module->host_ = get_browser_interface
                      ? static_cast<const PPB_QorHost_1_0*>(get_browser_interface(PPB_QOR_HOST_INTERFACE))
                      : nullptr;
  if (!module->host_ || !module->Init()) {
    delete module;
    return PP_ERROR_FAILED;
  }
  pp::TheModule() = module;
  return PP_OK;
}

const void* PPP_GetInterface(const char* interface_name) {
  // The whole string must match, version included. The table is a constant of the library, so the
  // pointer holds while the library is loaded.
  if (interface_name && std::strcmp(interface_name, PPP_QOR_INSTANCE_INTERFACE) == 0) return &pp::kInstanceInterface;
  return nullptr;
}

void PPP_ShutdownModule(void) {
  // Instances go before the module, because their destructors may still call out through Host(),
  // which reads the module.
  for (auto& [id, instance] : pp::Instances()) delete instance;
  pp::Instances().clear();
  delete pp::TheModule();
  // Lets a later PPP_InitializeModule build a new module and makes a second shutdown harmless.
  pp::TheModule() = nullptr;
}

}  // extern "C"
