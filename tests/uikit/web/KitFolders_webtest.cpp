// The kit's folders in WebKit's web process, which runs WebKit's own program:
// the renderer finds the kit's module folder there (the browser process names
// the kit's program), reads the kit's configuration from it and trusts the
// pages of the kit's resource folder and of the configured domain.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "HttpTestServer.h"
#include "browser_host_fixture.h"
#include "cef/cef_renderer.h"
#include "win32/shell.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(90);
constexpr char kProbe[] = "[typeof qorSignalModule, typeof qorNativeModule, typeof AcJs_get_func].join()";

class KitFoldersTest : public qortest::BrowserHostTest {
 protected:
  void SetUp() override {
    BrowserHostTest::SetUp();
    for (qortest::HttpTestServer* server : {&domain_, &outside_}) {
      server->SetAnswer("/page.html", {200, "<script>var frame = 'served';</script>", "text/html"});
    }
    qortest::WriteFile(dir_ / "module/res/login/index.html", "<script>var frame = 'kit';</script>");
    // The kit's program lies in the test's folder; WebKit's lies elsewhere.
    qor::win32::SetProgramPath((dir_ / "module/KitProgram").c_str());
    Start("<domain>" + domain_.BaseUrl() + "</domain>", QOR_TEST_RENDERER);
  }
  void TearDown() override {
    BrowserHostTest::TearDown();
    qor::win32::SetProgramPath(nullptr);
  }
  std::string Probe(const std::string& url) {
    CefRefPtr<CefBrowser> browser = OpenLoaded(url)->GetBrowser();
    if (!browser) return "no browser";
    if (!PumpUntil([&] { return qor::cef::EvaluateInFrame(browser, 0, "typeof frame", kLimit) == "\"string\""; }))
      return "not loaded";
    return qor::cef::EvaluateInFrame(browser, 0, kProbe, kLimit);
  }

  qortest::HttpTestServer domain_, outside_;
};

TEST_F(KitFoldersTest, PagesOfTheKitsFolderAndDomainGetTheObjectsOthersNone) {
  ASSERT_EQ(client::GetModuleFolder(), dir_ / "module/");
  const std::string all = "\"object,object,function\"";
  EXPECT_EQ(Probe("file://" + dir_ / "module/res/login/index.html"), all);
  EXPECT_EQ(Probe(domain_.BaseUrl() + "/page.html"), all);
  EXPECT_EQ(Probe(outside_.BaseUrl() + "/page.html"), "\"undefined,undefined,undefined\"");
}

}  // namespace
