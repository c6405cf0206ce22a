#include "ppapi/host.h"

#include <dlfcn.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <cstring>

namespace qor::ppapi {
namespace {

PluginHost*& Current() {
  static PluginHost* host = nullptr;
  return host;
}

// The plug-in's RGBA rows into `order`, `width` x `height` pixels, rows
// packed (libyuv's ABGR is R, G, B, A in memory, its ARGB B, G, R, A).
void Take(PluginHost::SurfaceOrder order, const uint8_t* rgba, uint8_t* to, int32_t width, int32_t height) {
  const size_t row = static_cast<size_t>(width) * 4;
  switch (order) {
    case PluginHost::SurfaceOrder::kRgba:
      std::memcpy(to, rgba, row * static_cast<size_t>(height));
      return;
    case PluginHost::SurfaceOrder::kBgra:
      libyuv::ABGRToARGB(rgba, width * 4, to, width * 4, width, height);
      return;
    case PluginHost::SurfaceOrder::kBgraOpaque:
      // Row by row, so that the alphas are set while the row is in the
      // caches.
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = to + row * static_cast<size_t>(y);
        libyuv::ABGRToARGB(rgba + row * static_cast<size_t>(y), width * 4, out, width * 4, width, 1);
        for (size_t i = 3; i < row; i += 4) out[i] = 0xFF;
      }
      return;
  }
}

// Kept pixels back into RGBA.
void Give(PluginHost::SurfaceOrder order, const uint8_t* kept, uint8_t* rgba, int32_t width, int32_t height) {
  if (order == PluginHost::SurfaceOrder::kRgba) {
    std::memcpy(rgba, kept, static_cast<size_t>(width) * height * 4);
  } else {
    libyuv::ARGBToABGR(kept, width * 4, rgba, width * 4, width, height);
  }
}

}  // namespace

PluginHost::PluginHost() { Current() = this; }

PluginHost::~PluginHost() {
  for (auto& [id, record] : records_) {
    if (plugin_) plugin_->DidDestroy(id);
  }
  // Completions of destroyed instances end aborted, as the plug-in expects.
  auto pending = std::move(completions_);
  for (auto& [run, user] : pending) run(user, PP_ERROR_ABORTED);
  if (library_) {
    if (auto shutdown = reinterpret_cast<void (*)()>(dlsym(library_, "PPP_ShutdownModule"))) shutdown();
    dlclose(library_);
  }
  Current() = nullptr;
}

bool PluginHost::Load(const std::string& path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) return false;
  auto initialize = reinterpret_cast<int32_t (*)(PP_Module, PPB_GetInterface)>(dlsym(library_, "PPP_InitializeModule"));
  auto get = reinterpret_cast<const void* (*)(const char*)>(dlsym(library_, "PPP_GetInterface"));
  if (!initialize || !get || initialize(1, &PluginHost::GetInterface) != PP_OK) return false;
  plugin_ = static_cast<const PPP_QorInstance_1_0*>(get(PPP_QOR_INSTANCE_INTERFACE));
  return plugin_ != nullptr;
}

void* PluginHost::Symbol(const char* name) const { return library_ ? dlsym(library_, name) : nullptr; }

PP_Instance PluginHost::Create() {
  const PP_Instance id = ++next_;
  records_[id];
  if (!plugin_ || !plugin_->DidCreate(id)) {
    records_.erase(id);
    return 0;
  }
  return id;
}

void PluginHost::Destroy(PP_Instance instance) {
  if (plugin_) plugin_->DidDestroy(instance);
  records_.erase(instance);
}

void PluginHost::ChangeView(PP_Instance instance, int32_t width, int32_t height, float scale) {
  if (plugin_) plugin_->DidChangeView(instance, width, height, scale);
}

void PluginHost::ChangeFocus(PP_Instance instance, bool has_focus) {
  if (plugin_ && records_.count(instance)) plugin_->DidChangeFocus(instance, has_focus ? 1 : 0);
}

bool PluginHost::Input(PP_Instance instance, const PP_QorInputEvent& event) {
  const auto it = records_.find(instance);
  if (!plugin_ || it == records_.end()) return false;
  // Only the classes the instance asked for reach it.
  uint32_t wanted = 0;
  switch (event.type) {
    case PP_INPUTEVENT_TYPE_WHEEL: wanted = PP_INPUTEVENT_CLASS_WHEEL; break;
    case PP_INPUTEVENT_TYPE_RAWKEYDOWN:
    case PP_INPUTEVENT_TYPE_KEYDOWN:
    case PP_INPUTEVENT_TYPE_KEYUP:
    case PP_INPUTEVENT_TYPE_CHAR: wanted = PP_INPUTEVENT_CLASS_KEYBOARD; break;
    default: wanted = PP_INPUTEVENT_CLASS_MOUSE; break;
  }
  if ((it->second.input_classes & wanted) == 0) return false;
  return plugin_->HandleInputEvent(instance, &event) != 0;
}

void PluginHost::Message(PP_Instance instance, const std::string& text) {
  if (plugin_) plugin_->HandleMessage(instance, text.data(), static_cast<uint32_t>(text.size()), 1);
}

void PluginHost::NonStringMessage(PP_Instance instance) {
  if (plugin_) plugin_->HandleMessage(instance, nullptr, 0, 0);
}

std::vector<std::string> PluginHost::TakePosted(PP_Instance instance) {
  auto it = records_.find(instance);
  return it == records_.end() ? std::vector<std::string>() : std::move(it->second.posted);
}

PluginHost::Surface PluginHost::surface(PP_Instance instance) const {
  const Surface* s = find_surface(instance);
  if (!s) return Surface();
  Surface copy = *s;
  if (order_ != SurfaceOrder::kRgba && copy.pixels.size() == static_cast<size_t>(s->width) * s->height * 4) {
    Give(order_, s->pixels.data(), copy.pixels.data(), s->width, s->height);
  }
  return copy;
}

const PluginHost::Surface* PluginHost::find_surface(PP_Instance instance) const {
  auto it = records_.find(instance);
  return it == records_.end() ? nullptr : &it->second.surface;
}

PluginHost::Cursor PluginHost::cursor(PP_Instance instance) const {
  auto it = records_.find(instance);
  return it == records_.end() ? Cursor() : it->second.cursor;
}

uint32_t PluginHost::input_classes(PP_Instance instance) const {
  auto it = records_.find(instance);
  return it == records_.end() ? 0 : it->second.input_classes;
}

int PluginHost::RunCompletions() {
  auto pending = std::move(completions_);
  completions_.clear();
  for (auto& [run, user] : pending) run(user, PP_OK);
  return static_cast<int>(pending.size());
}

const void* PluginHost::GetInterface(const char* name) {
  static const PPB_QorHost_1_0 host = {&PostMessageThunk, &RequestInputThunk, &BindThunk, &FlushThunk,
                                       &SetCursorThunk, &ReadSurfaceThunk};
  return name && std::strcmp(name, PPB_QOR_HOST_INTERFACE) == 0 ? &host : nullptr;
}

void PluginHost::PostMessageThunk(PP_Instance instance, const char* text, uint32_t length) {
  PluginHost* host = Current();
  if (!host || !host->records_.count(instance)) return;
  host->records_[instance].posted.emplace_back(text ? text : "", text ? length : 0);
}

void PluginHost::RequestInputThunk(PP_Instance instance, uint32_t classes) {
  PluginHost* host = Current();
  if (host && host->records_.count(instance)) host->records_[instance].input_classes |= classes;
}

int32_t PluginHost::BindThunk(PP_Instance instance, int32_t width, int32_t height, float scale, int32_t) {
  PluginHost* host = Current();
  if (!host || !host->records_.count(instance) || width <= 0 || height <= 0 || !PP_QorSurfaceFits(width, height)) {
    return 0;
  }
  Surface& surface = host->records_[instance].surface;
  surface.width = width;
  surface.height = height;
  surface.scale = scale;
  surface.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  if (host->order_ == SurfaceOrder::kBgraOpaque) {
    for (size_t i = 3; i < surface.pixels.size(); i += 4) surface.pixels[i] = 0xFF;
  }
  ++surface.binds;
  return 1;
}

int32_t PluginHost::FlushThunk(PP_Instance instance, const uint8_t* pixels, int32_t width, int32_t height,
                               PP_QorCompletion completion, void* user_data) {
  PluginHost* host = Current();
  if (!host || !host->records_.count(instance) || !pixels || width <= 0 || height <= 0 ||
      !PP_QorSurfaceFits(width, height)) {
    return PP_ERROR_FAILED;
  }
  Surface& surface = host->records_[instance].surface;
  surface.width = width;
  surface.height = height;
  surface.pixels.resize(static_cast<size_t>(width) * height * 4);
  Take(host->order_, pixels, surface.pixels.data(), width, height);
  surface.flushed_from = pixels;
  ++surface.flushes;
  host->completions_.emplace_back(completion, user_data);
  return -1;  // the completion will run
}

void PluginHost::ReadSurfaceThunk(PP_Instance instance, uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return;
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  PluginHost* host = Current();
  const Surface* s = host ? host->find_surface(instance) : nullptr;
  if (s && s->width == width && s->height == height && s->pixels.size() == bytes) {
    Give(host->order_, s->pixels.data(), pixels, width, height);
  } else {
    std::memset(pixels, 0, bytes);
  }
}

void PluginHost::SetCursorThunk(PP_Instance instance, int32_t type, const uint8_t* bgra, int32_t width,
                                int32_t height, int32_t hot_x, int32_t hot_y) {
  PluginHost* host = Current();
  if (!host || !host->records_.count(instance)) return;
  Cursor& cursor = host->records_[instance].cursor;
  cursor.type = type;
  cursor.width = bgra ? width : 0;
  cursor.height = bgra ? height : 0;
  cursor.pixels = bgra ? std::vector<uint8_t>(bgra, bgra + static_cast<size_t>(width) * height * 4)
                       : std::vector<uint8_t>();
  cursor.hot_x = hot_x;
  cursor.hot_y = hot_y;
  ++cursor.sets;
}

}  // namespace qor::ppapi
