// Whiteboard frames drawn and read back off screen at 1280 x 720 on Mesa,
// measured side by side in one run:
// - the frame while a stroke is drawn on an empty page, the floor of a
//   drawing frame (the same stroke, so both draw and resolve the same
//   boxes), and the empty page's frame with nothing drawn;
// - the frame of a page of 1,000 pen strokes, and the frame while the same
//   stroke is drawn on it (goal: at most 1.3 x the empty page), beside the
//   same frames with the stroke redrawn whole each frame;
// - a whole redraw of the page's layer with the 1,000 strokes, beside one
//   glDrawArrays of the same triangles from one buffer (goal: at most
//   1.3 x);
// - a bare glReadPixels of the frame's size.
// Runs on a private Xvfb.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "TavlaCallbackInterface.h"
#include "opengles/ESContext.h"
#include "qortest_xvfb.h"
#include "render/FrameBuffers.h"
#include "render/FrameDraw.h"
#include "render/OpenGLRender.h"
#include "render/PageLayer.h"
#include "render/Rasterizer.h"
#include "render/UserData.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kStrokes = 1000;
constexpr int kPointsPerStroke = 40;
constexpr int kRoom = 7;
// The stroke being drawn grows by one point a frame up to this many.
constexpr int kLivePoints = 200;

tavla::DrawManager* g_mgr = nullptr;
uint64_t g_sink = 0;

struct Figures {
  double empty = 0, full = 0, drawing = 0, redraw = 0, oneCall = 0, read = 0;
  size_t triangles = 0;
} g_ms;

// Medians measured side by side (SideBySide): wall time, and the calling
// thread's CPU time of the same frames.
struct {
  double empty = 0, drawing = 0, drawingWhole = 0, redraw = 0, oneCall = 0;
  double emptyCpu = 0, drawingCpu = 0, drawingWholeCpu = 0;
  double still = 0, stillCpu = 0;  // the 1,000-stroke page, nothing drawn
  double idle = 0, idleCpu = 0;    // the empty page, nothing drawn (a whole resolve)
} g_side;

void OnFrame(int w, int h, const void* rgba, _tavlaRect*) {
  g_sink += static_cast<const uint8_t*>(rgba)[(size_t(h / 2) * w + w / 2) * 4];
}

// The stroke being drawn on page 2: it grows by a point a frame. The same
// stroke is drawn on the empty page 1 as the floor, so that both frames
// draw and resolve the same boxes.
tavla::GLDrawData* g_live = nullptr;
int g_livePoints = 0;
tavla::GLDrawData* g_liveOnEmpty = nullptr;
int g_liveOnEmptyPoints = 0;
void BuildOneBuffer();

tavla::PageInfo* Page(int pageId) { return g_mgr->getPageInfo(kRoom, 0, pageId); }

void Show(int pageId) {
  g_mgr->m_Context->pageId = pageId;
  tavla::OpenGLRender::Draw(g_mgr->esContext);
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
  g_mgr->NewRoom(kRoom);
  tavla::DrawContext* ctx = g_mgr->m_Context;
  ctx->roomId = ctx->lastRoomId = kRoom;
  ctx->viewWidth = kWidth;
  ctx->viewHeight = kHeight;
  // Page 2 is the busy page; page 1 stays empty.
  tavla::PageInfo* page = Page(2);
  for (int s = 0; s < kStrokes; ++s) {
    auto* d = new tavla::GLDrawData();
    d->drawId = "7-0-2-" + std::to_string(s) + "-bench-0";
    d->color = static_cast<int32_t>(0x102040FFu + (static_cast<uint32_t>(s) << 16));
    d->lineSize = 3;
    d->isFinal = 1;
    const float y0 = -0.95f + 1.9f * s / kStrokes;
    for (int i = 0; i < kPointsPerStroke; ++i) {
      d->points.push_back(-0.9f + 1.8f * i / kPointsPerStroke);
      d->points.push_back(y0 + 0.05f * std::sin(i * 0.7f + s));
    }
    page->append(d, true);
  }
  g_live = new tavla::GLDrawData();
  g_live->drawId = "7-0-2-live-bench-0";
  g_live->color = static_cast<int32_t>(0xC02020FFu);
  g_live->lineSize = 4;
  page->append(g_live, true);
  g_liveOnEmpty = new tavla::GLDrawData();
  g_liveOnEmpty->drawId = "7-0-1-live-bench-0";
  g_liveOnEmpty->color = g_live->color;
  g_liveOnEmpty->lineSize = g_live->lineSize;
  Page(1)->append(g_liveOnEmpty, true);
  g_tavlacbInterface.onFrameUpdate = &OnFrame;
  BuildOneBuffer();
  return true;
}

double Ms(std::chrono::steady_clock::time_point start, int frames) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

template <typename Body>
void Measure(benchmark::State& state, double* out, Body body) {
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    ++frames;
  }
  *out = Ms(start, frames);
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_EmptyPageFrame(benchmark::State& state) {
  Show(1);
  Measure(state, &g_ms.empty, [] { tavla::OpenGLRender::Draw(g_mgr->esContext); });
}

void BM_ThousandStrokeFrame(benchmark::State& state) {
  Show(2);
  Measure(state, &g_ms.full, [] { tavla::OpenGLRender::Draw(g_mgr->esContext); });
}

void GrowLiveStroke(tavla::GLDrawData* live, int* points) {
  if (*points == kLivePoints) {
    live->points.clear();
    *points = 0;
  }
  live->points.push_back(-0.8f + 1.6f * *points / kLivePoints);
  live->points.push_back(0.3f * std::sin(*points * 0.1f));
  ++*points;
}

void DrawingFrame() {
  GrowLiveStroke(g_live, &g_livePoints);
  tavla::OpenGLRender::Draw(g_mgr->esContext);
}

void DrawingOnEmptyFrame() {
  GrowLiveStroke(g_liveOnEmpty, &g_liveOnEmptyPoints);
  tavla::OpenGLRender::Draw(g_mgr->esContext);
}

void WholeRedrawFrame() {
  tavla::InvalidatePageLayer();
  tavla::OpenGLRender::Draw(g_mgr->esContext);
}

// The triangles of page 2's finished strokes in one buffer.
GLuint g_allTriangles = 0;
GLsizei g_allVertices = 0;

void BuildOneBuffer() {
  Show(2);
  std::vector<float> all;
  tavla::StrokeMesh mesh;
  for (tavla::GLDrawData* s : Page(2)->drawDatas) {
    if (s == nullptr || !s->isVisible() || s == g_live) continue;
    tavla::g_lineWidth = tavla::ScaleLineWidth(s->lineSize, s->drawAreaWidth, g_mgr->m_Context->pageViewWidth);
    tavla::g_isFill = s->isFill;
    tavla::BuildStrokeMesh(*s, &mesh);
    all.insert(all.end(), mesh.vertices.begin(), mesh.vertices.end());
  }
  g_ms.triangles = all.size() / 6;
  g_allVertices = static_cast<GLsizei>(all.size() / 2);
  glGenBuffers(1, &g_allTriangles);
  glBindBuffer(GL_ARRAY_BUFFER, g_allTriangles);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(float)), all.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// One call into the frame's multisample target, finished.
void OneDrawArrays() {
  ESContext* es = g_mgr->esContext;
  auto* u = static_cast<UserData*>(es->userData);
  glBindFramebuffer(GL_FRAMEBUFFER, es->msaaEnabled ? u->multisample_fbo[0] : u->fbo);
  glViewport(0, 0, kWidth, kHeight);
  glUseProgram(u->programObject1);
  glUniform4f(u->u_color_location, 0.1f, 0.2f, 0.3f, 1.0f);
  glBindBuffer(GL_ARRAY_BUFFER, g_allTriangles);
  glEnableVertexAttribArray(u->a_position_location1);
  glVertexAttribPointer(u->a_position_location1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawArrays(GL_TRIANGLES, 0, g_allVertices);
  glFinish();
  glDisableVertexAttribArray(u->a_position_location1);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void BM_FrameWhileDrawingOnThousandStrokes(benchmark::State& state) {
  Show(2);
  Measure(state, &g_ms.drawing, DrawingFrame);
}

void BM_WholeLayerRedraw(benchmark::State& state) {
  Show(2);
  Measure(state, &g_ms.redraw, WholeRedrawFrame);
}

void BM_OneDrawArraysOfTheSameTriangles(benchmark::State& state) {
  Measure(state, &g_ms.oneCall, OneDrawArrays);
}

// Medians of frames measured in alternating blocks, so that the load of a
// shared machine weighs on both sides of a ratio alike. A page switch
// redraws the layer: the first frame of each block is not counted.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename F>
void TimeBlock(int pageId, int frames, F frame, std::vector<double>* out, std::vector<double>* cpu = nullptr) {
  if (pageId > 0) Show(pageId);
  for (int i = 0; i < frames; ++i) {
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    frame();
    out->push_back(Ms(start, 1));
    if (cpu != nullptr) cpu->push_back(ThreadCpuMs() - cpuStart);
  }
}

// The frame while drawing, alternately with the stroke drawn by what it
// gained (the frame code's way) and redrawn whole each frame (the way
// before it), beside the empty page.
void SideBySide() {
  std::vector<double> empty, drawing, drawingWhole, redraw, oneCall, emptyCpu, drawingCpu, drawingWholeCpu;
  std::vector<double> still, stillCpu, idle, idleCpu;
  for (int round = 0; round < 16; ++round) {
    TimeBlock(1, 8, DrawingOnEmptyFrame, &empty, &emptyCpu);
    TimeBlock(1, 8, [] { tavla::OpenGLRender::Draw(g_mgr->esContext); }, &idle, &idleCpu);
    // The stroke in progress without points draws nothing.
    std::vector<float> points;
    points.swap(g_live->points);
    TimeBlock(2, 8, [] { tavla::OpenGLRender::Draw(g_mgr->esContext); }, &still, &stillCpu);
    points.swap(g_live->points);
    tavla::SetGrowthFrames(false);
    TimeBlock(2, 8, DrawingFrame, &drawingWhole, &drawingWholeCpu);
    tavla::SetGrowthFrames(true);
    TimeBlock(2, 8, DrawingFrame, &drawing, &drawingCpu);
  }
  for (int round = 0; round < 9; ++round) {
    TimeBlock(2, 1, WholeRedrawFrame, &redraw);
    TimeBlock(0, 1, OneDrawArrays, &oneCall);
  }
  g_side.empty = Median(empty);
  g_side.drawing = Median(drawing);
  g_side.drawingWhole = Median(drawingWhole);
  g_side.redraw = Median(redraw);
  g_side.oneCall = Median(oneCall);
  g_side.emptyCpu = Median(emptyCpu);
  g_side.drawingCpu = Median(drawingCpu);
  g_side.drawingWholeCpu = Median(drawingWholeCpu);
  g_side.still = Median(still);
  g_side.stillCpu = Median(stillCpu);
  g_side.idle = Median(idle);
  g_side.idleCpu = Median(idleCpu);
}

void BM_BareReadPixels(benchmark::State& state) {
  auto* u = static_cast<UserData*>(g_mgr->esContext->userData);
  glBindFramebuffer(GL_FRAMEBUFFER, u->fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  Measure(state, &g_ms.read, [] {
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, g_pFrameBuffer);
    benchmark::DoNotOptimize(g_pFrameBuffer[0]);
  });
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

BENCHMARK(BM_EmptyPageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThousandStrokeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWhileDrawingOnThousandStrokes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeLayerRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneDrawArraysOfTheSameTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SetUp()) {
    std::fprintf(stderr, "no GL surface: Xvfb and Mesa are needed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  SideBySide();
  std::printf("medians measured side by side:\n");
  std::printf("frame while drawing on the empty page:    %8.2f ms (the floor: the same stroke, boxes and resolve)\n",
              g_side.empty);
  std::printf("  empty page, nothing drawn:              %8.2f ms (thread CPU %.2f ms; its resolve is the whole frame)\n",
              g_side.idle, g_side.idleCpu);
  std::printf("frame while drawing on 1,000 strokes:     %8.2f ms  %.2fx the empty page (goal <= 1.3x)\n",
              g_side.drawing, g_side.drawing / g_side.empty);
  std::printf("  the same, stroke redrawn whole (before): %8.2f ms  %.2fx the empty page\n", g_side.drawingWhole,
              g_side.drawingWhole / g_side.empty);
  std::printf("  thread CPU: empty %.2f ms, drawing %.2f ms (%.2fx), redrawn whole %.2f ms (%.2fx)\n",
              g_side.emptyCpu, g_side.drawingCpu, g_side.drawingCpu / g_side.emptyCpu, g_side.drawingWholeCpu,
              g_side.drawingWholeCpu / g_side.emptyCpu);
  std::printf("  1,000-stroke page, nothing drawn:       %8.2f ms  %.2fx the empty page (thread CPU %.2f ms, %.2fx)\n",
              g_side.still, g_side.still / g_side.empty, g_side.stillCpu, g_side.stillCpu / g_side.emptyCpu);
  std::printf("whole redraw of 1,000 strokes (frame):    %8.2f ms\n", g_side.redraw);
  std::printf("one glDrawArrays of its %zu triangles:  %8.2f ms  redraw / one call: %.2fx (goal <= 1.3x)\n",
              g_ms.triangles, g_side.oneCall, g_side.redraw / g_side.oneCall);
  if (g_ms.empty > 0 && g_ms.full > 0)
    std::printf("1,000-stroke page frame (nothing drawn):  %8.2f ms  %.2fx the empty page (runs above)\n", g_ms.full,
                g_ms.full / g_ms.empty);
  if (g_ms.read > 0 && g_ms.empty > 0)
    std::printf("bare glReadPixels:                        %8.2f ms  empty frame / read-back: %.2fx\n", g_ms.read,
                g_ms.empty / g_ms.read);
  glDeleteBuffers(1, &g_allTriangles);
  tavla::OpenGLRender::UnInit(g_mgr->esContext);
  ReleaseEGL(g_mgr->esContext);
  g_mgr->drawFrame = nullptr;
  g_mgr->uninit();
  benchmark::Shutdown();
  return 0;
}
