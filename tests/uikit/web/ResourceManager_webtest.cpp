// The client handler's resource manager on the real engine: a page's
// request for a URL the manager serves is answered by the kit, not the
// network.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "browser_host_fixture.h"
#include "cef/cef_renderer.h"
#include "cef/cefclient/browser/client_handler.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(90);

class ResourceManagerTest : public qortest::BrowserHostTest {};

TEST_F(ResourceManagerTest, AnInternalResourceIsServedByTheManager) {
  qortest::WriteFile(dir_ / "module/res/login/index.html", "<script>var served = '', part = '';</script>");
  qortest::WriteFile(dir_ / "internal/lib/part.js", "part = 'from its folder';");
  Start("", QOR_TEST_RENDERER);
  CefRefPtr<qortest::RootWindow> window = OpenLoaded("file://" + dir_ / "module/res/login/index.html");
  CefRefPtr<CefBrowser> browser = window->GetBrowser();
  ASSERT_TRUE(browser);
  auto* handler = static_cast<client::ClientHandler*>(browser->GetHost()->GetClient().get());
  // No such host: only the manager can answer.
  handler->resource_manager()->AddContentProvider("http://kit-internal.invalid/kit.js", "served = 'by the kit';",
                                                  "text/javascript", 0, "test");
  handler->resource_manager()->AddDirectoryProvider("http://kit-internal.invalid/lib", dir_ / "internal/lib", 0,
                                                    "test");
  // The web process hears of the URLs asynchronously: the page asks until
  // its script arrives.
  auto load = [&](const std::string& url, const std::string& variable, const std::string& until) {
    return PumpUntil([&] {
      return qor::cef::EvaluateInFrame(browser, 0,
                                       "(function() { var s = document.createElement('script'); s.src = '" + url +
                                           "?' + Math.random(); document.head.appendChild(s); return " + variable +
                                           "; })()",
                                       kLimit) == until;
    });
  };
  EXPECT_TRUE(load("http://kit-internal.invalid/kit.js", "served", "\"by the kit\""));
  EXPECT_TRUE(load("http://kit-internal.invalid/lib/part.js", "part", "\"from its folder\""));

  // Through the handler, as the engine asks it: the manager's decision.
  CefRefPtr<CefRequest> request = CefRequest::Create("http://kit-internal.invalid/kit.js#x");
  EXPECT_EQ(handler->OnBeforeResourceLoad(browser, nullptr, request), RV_CONTINUE_ASYNC);
  EXPECT_EQ(handler->OnBeforeResourceLoad(browser, nullptr, CefRequest::Create("http://elsewhere.invalid/")),
            RV_CONTINUE);
  EXPECT_FALSE(handler->GetResourceHandler(browser, nullptr, CefRequest::Create("http://kit-internal.invalid/lib/../x")));
  handler->resource_manager()->RemoveProviders("test");
  EXPECT_FALSE(handler->GetResourceHandler(browser, nullptr, request));
}

}  // namespace
