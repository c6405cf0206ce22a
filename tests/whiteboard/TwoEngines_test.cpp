// Two engines in two processes: a stroke drawn in one reaches the other as
// the frame the first one queued for the room, handed over by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ReqMessage.h"
#include "ServiceManage.h"
#include "TempDir.h"
#include "image/PngImage.h"
#include "protocodec/ProtoCodec.h"
#include "render/FrameFixture.h"
#include "rpc_interface.pb.h"
// Last: the X headers behind it define names protobuf uses.
#include "render/GLFixture.h"

namespace {

// Environment variable that carries the shared folder to the child process. Its presence also
// decides whether the child test runs or skips.
constexpr const char* kHandOverDir = "QOR_TWO_ENGINES_DIR";

int64_t g_now = 1700000000000;
int64_t Now() { return g_now; }

class TwoEnginesTest : public tavlatest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetUpSurface(400, 300);
    tavla::SetClockForTesting(&Now);
    tavla::ServiceManage::getInstance()->roomState = tavla::kInRoom;
    mgr->SetFixedScale(0);
    // The service outlives each test, so requests left in its queue are dropped; what is queued
    // later then comes from the stroke.
    while (tavla::ServiceManage::getInstance()->takeQueuedRequest()) {
    }
  }
  void TearDown() override {
    tavla::ServiceManage::getInstance()->roomState = tavla::kNotInRoom;
    while (tavla::ServiceManage::getInstance()->takeQueuedRequest()) {
    }
    FrameTest::TearDown();
  }
};

TEST_F(TwoEnginesTest, AStrokeDrawnHereAppearsInTheOtherProcessFrame) {
  Frame();
  mgr->setLineWidth(0, 6);
  mgr->setLineColor(0, 0, 0, 255, 255);
  mgr->handleActionDown(60, 200);
  // Forty moves of 7 right and 3 up, 5 ms apart on the test clock, end at (340, 80), where the
  // stroke is lifted. Move 20 passes (200, 140), the point both processes check.
  for (int i = 1; i <= 40; ++i) {
    g_now += 5;
    mgr->handleActionMove(60 + 7.0f * i, 200 - 3.0f * i);
  }
  mgr->handleActionUP(340, 80);
  // Empties the queue and keeps only the last request; the pointer stays null if nothing was
  // queued.
  std::shared_ptr<ReqMessage> last;
  while (auto req = tavla::ServiceManage::getInstance()->takeQueuedRequest()) last = req;
  ASSERT_NE(last, nullptr);

  tavlatest::TempDir dir;
  {
    // The inner scope closes the file, so its bytes are flushed before the child opens it.
    std::ofstream out(dir.File("stroke.bin"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(last->data.data()), static_cast<std::streamsize>(last->data.size()));
  }
  ASSERT_EQ(tavlatest::RunSelf("TwoEnginesChild.*", std::string(kHandOverDir) + "=" + dir.path()), 0);

  // The other engine's frame, as it wrote it: the stroke is there.
  ImageData frame;
  ASSERT_EQ(load_png_image_2(dir.File("child.png").c_str(), &frame), 0);
  ASSERT_EQ(frame.width, 400);
  const size_t channels = frame.format == kGLRgba ? 4 : 3;
  // Rows are packed without padding: with 4 channels, (200, 140) starts at byte (140 * 400 + 200)
  // * 4 = 224800.
  auto at = [&](int x, int y) { return frame.pixels + (size_t(y) * frame.width + x) * channels; };
  const uint8_t* onStroke = at(200, 140);
  // Blue on white means little red and much blue. The last point lies 60 pixels below the stroke
  // and must stay near white.
  EXPECT_LT(onStroke[0], 60);
  EXPECT_GT(onStroke[2], 200);
  EXPECT_GT(at(200, 200)[0], 240);
}

// Runs only as the child of the test above.
class TwoEnginesChild : public TwoEnginesTest {
 protected:
  void SetUp() override {
    // A skip here leaves the base setup undone, yet GoogleTest still calls TearDown, which
    // therefore repeats the check.
    if (std::getenv(kHandOverDir) == nullptr) GTEST_SKIP() << "runs as the child of TwoEnginesTest";
    TwoEnginesTest::SetUp();
  }
  void TearDown() override {
    if (std::getenv(kHandOverDir) != nullptr) TwoEnginesTest::TearDown();
  }
};

TEST_F(TwoEnginesChild, DrawsTheStrokeItIsHanded) {
  const std::string dir = std::getenv(kHandOverDir);
  std::ifstream in(dir + "/stroke.bin", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tavla::ProtoCodec codec;
  ASSERT_EQ(codec.decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())),
            tavla::kDecodeOk);
  const auto* req = dynamic_cast<const TavlaDrawReq*>(codec.message);
  ASSERT_NE(req, nullptr);
  // A result of 1 means the page took the mark, so the test doesn't delete it.
  auto* mark = new tavla::GLDrawData(req->data());
  ASSERT_EQ(mgr->appendDrawData(kRoom, req->data().docid(), std::stoi(req->data().pageindex()), mark,
                                static_cast<uint64_t>(req->head().timestamp())),
            1);
  Frame();
  EXPECT_FALSE(At(200, 140).white());
  ImageData out;
  out.width = tavlatest::g_hostFrame.width;
  out.height = tavlatest::g_hostFrame.height;
  out.format = 6;
  out.pixels = tavlatest::g_hostFrame.rgba.data();
  // The pixels belong to the host frame's buffer; the record only borrows them.
  out.ownsPixels = 0;
  ASSERT_EQ(write_png((dir + "/child.png").c_str(), &out), 0);
}

}  // namespace
