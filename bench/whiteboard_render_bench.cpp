// Frames per second of a whiteboard page with 1,000 pen strokes drawn and
// read back off screen at 1280 x 720 on Mesa, against a bare glReadPixels of
// the same size: the read-back is the frame's floor. Runs on a private Xvfb.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "TavlaCallbackInterface.h"
#include "opengles/ESContext.h"
#include "qortest_xvfb.h"
#include "render/FrameBuffers.h"
#include "render/OpenGLRender.h"
#include "render/UserData.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kStrokes = 1000;
constexpr int kPointsPerStroke = 40;

tavla::DrawManager* g_mgr = nullptr;
double g_frameSeconds = 0;
double g_readSeconds = 0;
uint64_t g_sink = 0;

void OnFrame(int w, int h, const void* rgba, _tavlaRect*) {
  g_sink += static_cast<const uint8_t*>(rgba)[(size_t(h / 2) * w + w / 2) * 4];
}

bool SetUp() {
  if (!qortest::Xvfb::Ensure()) return false;
  g_mgr = tavla::DrawManager::getInstance();
  g_mgr->init();
  tavla::DrawManager::setBound(true);
  ESContext* es = g_mgr->esContext;
  es->width = kWidth;
  es->height = kHeight;
  if (InitGL(es) != 0 || !tavla::OpenGLRender::Init(es)) return false;
  g_mgr->isOffScreen = 1;
  g_mgr->NewRoom(7);
  tavla::DrawContext* ctx = g_mgr->m_Context;
  ctx->roomId = ctx->lastRoomId = 7;
  ctx->viewWidth = kWidth;
  ctx->viewHeight = kHeight;
  tavla::PageInfo* page = g_mgr->getPageInfo(7, 0, 1);
  for (int s = 0; s < kStrokes; ++s) {
    auto* d = new tavla::GLDrawData();
    d->drawId = "7-0-1-" + std::to_string(s) + "-bench-0";
    d->color = static_cast<int32_t>(0x102040FFu + (static_cast<uint32_t>(s) << 16));
    d->lineSize = 3;
    const float y0 = -0.95f + 1.9f * s / kStrokes;
    for (int i = 0; i < kPointsPerStroke; ++i) {
      d->points.push_back(-0.9f + 1.8f * i / kPointsPerStroke);
      d->points.push_back(y0 + 0.05f * std::sin(i * 0.7f + s));
    }
    page->append(d, true);
  }
  g_tavlacbInterface.onFrameUpdate = &OnFrame;
  return true;
}

void BM_DrawAndReadBack(benchmark::State& state) {
  ESContext* es = g_mgr->esContext;
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    tavla::OpenGLRender::Draw(es);
    ++frames;
  }
  g_frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_BareReadPixels(benchmark::State& state) {
  auto* u = static_cast<UserData*>(g_mgr->esContext->userData);
  glBindFramebuffer(GL_FRAMEBUFFER, u->fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, g_pFrameBuffer);
    benchmark::DoNotOptimize(g_pFrameBuffer[0]);
    ++frames;
  }
  g_readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DrawAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SetUp()) {
    std::fprintf(stderr, "no GL surface: Xvfb and Mesa are needed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  if (g_frameSeconds > 0 && g_readSeconds > 0)
    std::printf("frame (draw + read-back) / bare glReadPixels: %.2fx  (%.1f fps vs %.1f fps)\n",
                g_frameSeconds / g_readSeconds, 1 / g_frameSeconds, 1 / g_readSeconds);
  tavla::OpenGLRender::UnInit(g_mgr->esContext);
  ReleaseEGL(g_mgr->esContext);
  g_mgr->drawFrame = nullptr;
  g_mgr->uninit();
  benchmark::Shutdown();
  return 0;
}
