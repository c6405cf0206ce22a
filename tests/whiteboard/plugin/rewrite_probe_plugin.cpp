// A plug-in that writes its image again the moment each Flush returns, as a
// plug-in may. Tick n fills its image with TickColour(n), paints it over
// the whole surface and flushes it, then at once fills the image with
// kScribble, a colour no tick shows, and posts "tick n". Every third tick
// paints only the top left kSquare x kSquare pixels, so the rest of its
// picture is the surface as the host read it back. A host that shows any
// of kScribble, or a tick's colours turned about, tore the frame.
#include <cstdint>
#include <string>

#include "ppapi/cpp.h"
#include "rewrite_probe_colours.h"

namespace {

using rewriteprobe::kScribble;
using rewriteprobe::kSquare;
using rewriteprobe::TickColour;

void Fill(const pp::ImageData& image, const rewriteprobe::Rgba& c) {
  auto* p = static_cast<uint8_t*>(image.data());
  const size_t bytes = static_cast<size_t>(image.size().width()) * image.size().height() * 4;
  for (size_t i = 0; i < bytes; i += 4) p[i] = c.r, p[i + 1] = c.g, p[i + 2] = c.b, p[i + 3] = c.a;
}

class RewriteInstance : public pp::Instance {
 public:
  explicit RewriteInstance(PP_Instance instance) : pp::Instance(instance), factory_(this) {}
  void DidChangeView(const pp::View& view) override {
    const pp::Size size(view.GetRect().width(), view.GetRect().height());
    if (size.width() <= 0 || size.height() <= 0 || size == size_) return;
    size_ = size;
    context_ = pp::Graphics2D(this, size, true);
    if (!BindGraphics(context_)) return;
    image_ = pp::ImageData(this, PP_IMAGEDATAFORMAT_RGBA_PREMUL, size, false);
    if (!ticking_) {
      ticking_ = true;
      Tick(0);
    }
  }

 private:
  void Tick(int32_t) {
    ++tick_;
    Fill(image_, TickColour(tick_));
    if (rewriteprobe::PaintsSquareOnly(tick_)) {
      context_.PaintImageData(image_, pp::Point(0, 0), pp::Rect(0, 0, kSquare, kSquare));
    } else {
      context_.PaintImageData(image_, pp::Point(0, 0));
    }
    context_.Flush(factory_.NewCallback(&RewriteInstance::Tick));
    Fill(image_, kScribble);
    PostMessage(pp::Var("tick " + std::to_string(tick_)));
  }

  pp::CompletionCallbackFactory<RewriteInstance> factory_;
  pp::Size size_;
  pp::Graphics2D context_;
  pp::ImageData image_;
  bool ticking_ = false;
  int tick_ = 0;
};

class RewriteModule : public pp::Module {
 public:
  pp::Instance* CreateInstance(PP_Instance instance) override { return new RewriteInstance(instance); }
};

}  // namespace

namespace pp {
Module* CreateModule() { return new RewriteModule; }
}  // namespace pp
