// The main job as a newcomer runs it: scripts/run.sh on this build (nothing
// installed or built again), with the kit's default first page, which the
// tree does not hold, and with the README's command on the tree's own page,
// whose content a screenshot of the window shows.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher_process.h"
#include "qortest_xvfb.h"

// Last: Xlib's macros would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using launchertest::WaitUntil;
using qortest::ProcessResult;
using qortest::Subprocess;

const std::string kBuild = std::filesystem::path(QOR_CLIENT_PROGRAM).parent_path().parent_path().string();
const std::string kLog = kBuild + "/QorClient.log";
// The band of the tree's page once the kit bound every native object.
constexpr unsigned long kBound = 0x00965A;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Pixels of the screen that have the colour.
long ScreenPixelsOf(unsigned long colour) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes size;
  XGetWindowAttributes(display, root, &size);
  long count = 0;
  if (XImage* image = XGetImage(display, root, 0, 0, size.width, size.height, AllPlanes, ZPixmap)) {
    for (int y = 0; y < size.height; y += 2)
      for (int x = 0; x < size.width; x += 2) count += (XGetPixel(image, x, y) & 0xFFFFFF) == colour;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return count;
}

class RunScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    std::filesystem::remove(kLog);
  }
  // The script as the README gives it, from the tree's root, on this build;
  // it runs QorClient for far longer than a page takes, and the test ends
  // the run once it has seen what it looks for.
  std::unique_ptr<Subprocess> Run(const std::vector<std::string>& args) {
    std::vector<std::string> shell_args{"-c", "cd \"$0\" && exec bash scripts/run.sh \"$@\" 2>&1", QOR_SOURCE_DIR};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return std::make_unique<Subprocess>(
        "/bin/sh", shell_args, world_.Env(false, {{"QOR_BUILD_DIR", kBuild}, {"QOR_RUN_SECONDS", "600"}}));
  }
  static bool LogHas(const std::string& text) { return qortest::ReadFile(kLog).find(text) != std::string::npos; }
  // Ends the run as Ctrl-C would and returns what the script printed.
  static ProcessResult End(Subprocess& run) {
    kill(run.pid(), SIGTERM);
    return run.Wait(std::chrono::seconds(120));
  }

  launchertest::LauncherWorld world_;
};

TEST_F(RunScriptTest, TheDefaultPageIsNamedAsMissingAndTheTreesPageIsShown) {
  auto first = Run({});
  ASSERT_TRUE(first->WaitForOutput("its output goes to " + kLog, std::chrono::seconds(120))) << first->Output();
  ASSERT_TRUE(WaitUntil([] { return LogHas("Main frame failed to load: "); })) << qortest::ReadFile(kLog);
  ProcessResult result = End(*first);
  EXPECT_LT(Lines(result.output).size(), 30u) << result.output;
  EXPECT_NE(result.output.find("The window's first page failed to load: file://" + kBuild +
                               "/bin/res/login/index.html ERR_FILE_NOT_FOUND (-6)"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("bash scripts/run.sh --url=\"file://" + kBuild + "/bin/res/kit/index.html\""),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("QorClient was ended on request"), std::string::npos) << result.output;
  // The kit's, the SDKs' and the pages' lines went to the log, not here.
  EXPECT_TRUE(LogHas("onEnterClassRoom100\n"));
  EXPECT_EQ(result.output.find("onEnterClassRoom100"), std::string::npos) << result.output;

  // The README's command: the tree's page, with every native object bound.
  std::filesystem::remove(kLog);
  const std::string page = "file://" + kBuild + "/bin/res/kit/index.html";
  auto second = Run({"--url=" + page});
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Main frame loaded: " + page); })) << qortest::ReadFile(kLog);
  // The window shows the page's green band across its width, which the
  // error page has nowhere.
  long band = 0;
  for (const auto until = std::chrono::steady_clock::now() + launchertest::kPatience;
       band <= 300 * 20 && std::chrono::steady_clock::now() < until;) {
    band = ScreenPixelsOf(kBound);
    if (band <= 300 * 20) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(band, 300 * 20);
  result = End(*second);
  EXPECT_LT(Lines(result.output).size(), 30u) << result.output;
  EXPECT_NE(result.output.find("The window's first page loaded: " + page), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("failed to load"), std::string::npos) << result.output;
}

}  // namespace
