// The CEF layer without pages: its UI and IO threads and request contexts
// (browsers and their pages are the web tests').

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cef_request_context.h"
#include "cef/cef_task.h"
#include "qortest_temp_dir.h"

namespace {

// Each test runs between its own CefInitialize and CefShutdown. The temporary directory is a
// member of the fixture, so it outlives TearDown and is still there while CEF shuts down. A failed
// ASSERT in SetUp skips the test body, but TearDown still runs.
class CefBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::win32::ResetWindowSystem();
    CefSettings settings;
    settings.user_data_path = dir_ / "data";
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  }
  void TearDown() override { CefShutdown(); }

  qortest::TempDir dir_;
};

TEST_F(CefBrowserTest, TasksRunOnTheUiAndIoThreads) {
  std::promise<bool> on_io;
  std::promise<std::thread::id> io_thread;
  // The task captures the locals by reference. The two blocking get() calls below keep them in
  // scope until the IO thread has set both promises.
  ASSERT_TRUE(CefPostTask(TID_IO, qor::cef::MakeTask([&] {
    on_io.set_value(CefCurrentlyOn(TID_IO) && !CefCurrentlyOn(TID_UI));
    io_thread.set_value(std::this_thread::get_id());
  })));
  EXPECT_TRUE(on_io.get_future().get());
  EXPECT_NE(io_thread.get_future().get(), std::this_thread::get_id());

  // The vector needs no lock: its tasks run on the UI thread, which is this one. The other thread
  // only posts, and is joined before the loop starts, so the quit request is already pending by
  // then. Both earlier tasks must still run, in posting order, before the loop returns.
  std::vector<int> order;
  std::thread other([&] {
    CefPostTask(TID_UI, qor::cef::MakeTask([&] { order.push_back(1); }));
    CefPostTask(TID_UI, qor::cef::MakeTask([&] { order.push_back(2); }));
    CefQuitMessageLoop();
  });
  other.join();
  CefRunMessageLoop();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
}

class ContextHandler : public CefRequestContextHandler, public CefExtensionHandler {
 public:
  // Passes itself as the extension handler, so the load ends in OnExtensionLoaded. `folder` has to
  // be set before the context is created, because it is read here.
  void OnRequestContextInitialized(CefRefPtr<CefRequestContext> context) override {
    initialized_on_ui = CefCurrentlyOn(TID_UI);
    context->LoadExtension(folder, this);
  }
  void OnExtensionLoaded(CefRefPtr<CefExtension> extension) override { loaded = extension; }
  std::string folder;
  bool initialized_on_ui = false;
  CefRefPtr<CefExtension> loaded;
  IMPLEMENT_REFCOUNTING(ContextHandler);
};

TEST_F(CefBrowserTest, RequestContextsAnnounceThemselvesAndLoadExtensions) {
  qortest::WriteFile(dir_ / "ext/manifest.json",
                     R"({"name":"x","browser_action":{"default_popup":"popup.html"},"permissions":["a","b"]})");
  CefRefPtr<ContextHandler> handler(new ContextHandler);
  handler->folder = dir_ / "ext";
  CefRequestContextSettings settings;
  settings.cache_path = dir_ / "cache";
  CefRefPtr<CefRequestContext> context = CefRequestContext::CreateContext(settings, handler.get());
  EXPECT_EQ(context->GetCachePath(), dir_ / "cache");
  EXPECT_FALSE(context->IsGlobal());
  CefRefPtr<CefRequestContext> shared = CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(), nullptr);
  EXPECT_TRUE(CefRequestContext::GetGlobalContext()->IsGlobal());
  EXPECT_NE(shared, CefRequestContext::GetGlobalContext());
  // One turn of the UI loop must deliver both the context's announcement and the loaded extension.
  CefDoMessageLoopWork();
  EXPECT_TRUE(handler->initialized_on_ui);
  ASSERT_TRUE(handler->loaded);
  // Nested manifest entries are looked up by a dotted key: browser_action, then default_popup.
  EXPECT_EQ(handler->loaded->GetManifest()["browser_action.default_popup"], "popup.html");
  EXPECT_EQ(handler->loaded->GetIdentifier().size(), 32u);
  EXPECT_TRUE(CefCookieManager::GetBlockingManager()->IsBlocking());
}

}  // namespace
