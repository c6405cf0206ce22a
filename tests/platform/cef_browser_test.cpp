// Browsers of the CEF layer: asynchronous creation, loads, the close
// handshake with the top-level window, the IO thread and request contexts.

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

class RecordingClient : public CefClient, public CefLifeSpanHandler, public CefDisplayHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    browser_ = browser;
    events.push_back("created");
  }
  bool DoClose(CefRefPtr<CefBrowser>) override {
    events.push_back("doclose");
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    events.push_back("beforeclose");
    browser_ = nullptr;
  }
  void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url) override {
    events.push_back("address " + url);
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override {
    events.push_back("end " + std::to_string(status));
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code, const CefString&, const CefString&) override {
    events.push_back("error " + std::to_string(code));
  }

  CefRefPtr<CefBrowser> browser_;
  std::vector<std::string> events;

 private:
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

int g_closes = 0;
LRESULT TopProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) ++g_closes;
  return DefWindowProcW(hwnd, message, w, l);
}

class CefBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qor::win32::ResetWindowSystem();
    CefSettings settings;
    settings.user_data_path = dir_ / "data";
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &TopProc;
    wc.lpszClassName = L"top";
    RegisterClassExW(&wc);
    top_ = CreateWindowExW(0, L"top", L"", WS_OVERLAPPED, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override { CefShutdown(); }

  qortest::TempDir dir_;
  HWND top_ = nullptr;
};

TEST_F(CefBrowserTest, CreatedAsynchronouslyLoadsAndClosesThroughItsWindow) {
  qortest::WriteFile(dir_ / "page.html", "<html></html>");
  CefRefPtr<RecordingClient> client(new RecordingClient);
  CefWindowInfo info;
  info.SetAsChild(top_, RECT{0, 0, 800, 600});
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), dir_ / "page.html", CefBrowserSettings(), nullptr));
  EXPECT_TRUE(client->events.empty());  // nothing before the UI thread runs
  CefDoMessageLoopWork();
  const std::string url = "file://" + dir_ / "page.html";
  ASSERT_EQ(client->events, (std::vector<std::string>{"created", "address " + url, "end 200"}));
  CefRefPtr<CefBrowser> browser = client->browser_;
  HWND host = browser->GetHost()->GetWindowHandle();
  EXPECT_EQ(GetParent(host), top_);
  EXPECT_EQ(qor::win32::GetClassNameUtf8(host), qor::cef::kBrowserWindowClass);
  EXPECT_EQ(browser->GetMainFrame()->GetURL(), url);
  EXPECT_EQ(qor::cef::GetBrowserById(browser->GetIdentifier()), browser);

  browser->GetMainFrame()->LoadURL(dir_ / "missing.html");
  CefDoMessageLoopWork();
  EXPECT_EQ(client->events[client->events.size() - 2], "error -6");
  EXPECT_EQ(client->events.back(), "end 0");
  EXPECT_TRUE(browser->CanGoBack());

  // Close: the client is asked, then the top-level window gets WM_CLOSE,
  // and the browser is reported closed once its window is gone.
  client->events.clear();
  browser->GetHost()->CloseBrowser(false);
  CefDoMessageLoopWork();
  EXPECT_EQ(client->events, (std::vector<std::string>{"doclose", "beforeclose"}));
  EXPECT_EQ(g_closes, 1);
  EXPECT_FALSE(IsWindow(top_));
  EXPECT_FALSE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("x")));
  EXPECT_EQ(qor::cef::GetBrowserById(browser->GetIdentifier()), nullptr);
}

TEST_F(CefBrowserTest, ProcessMessagesReachTheObserverAndTheClient) {
  CefRefPtr<RecordingClient> client(new RecordingClient);
  CefWindowInfo info;
  info.SetAsChild(top_, RECT{0, 0, 10, 10});
  CefBrowserHost::CreateBrowser(info, client.get(), "", CefBrowserSettings(), nullptr);
  CefDoMessageLoopWork();
  ASSERT_TRUE(client->browser_);
  EXPECT_TRUE(client->events.size() == 1);  // no URL, no load
  std::vector<std::string> sent;
  qor::cef::SetProcessMessageObserver([&](CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> m) {
    sent.push_back(m->GetName() + ":" + m->GetArgumentList()->GetString(0));
  });
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("hello");
  message->GetArgumentList()->SetString(0, "x");
  EXPECT_TRUE(client->browser_->SendProcessMessage(PID_RENDERER, message));
  EXPECT_EQ(sent, (std::vector<std::string>{"hello:x"}));
  qor::cef::SetProcessMessageObserver(nullptr);
  DestroyWindow(top_);
  CefDoMessageLoopWork();
  EXPECT_EQ(client->events.back(), "beforeclose");
}

TEST_F(CefBrowserTest, TasksRunOnTheUiAndIoThreads) {
  std::promise<bool> on_io;
  std::promise<std::thread::id> io_thread;
  ASSERT_TRUE(CefPostTask(TID_IO, qor::cef::MakeTask([&] {
    on_io.set_value(CefCurrentlyOn(TID_IO) && !CefCurrentlyOn(TID_UI));
    io_thread.set_value(std::this_thread::get_id());
  })));
  EXPECT_TRUE(on_io.get_future().get());
  EXPECT_NE(io_thread.get_future().get(), std::this_thread::get_id());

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
  CefDoMessageLoopWork();
  EXPECT_TRUE(handler->initialized_on_ui);
  ASSERT_TRUE(handler->loaded);
  EXPECT_EQ(handler->loaded->GetManifest()["browser_action.default_popup"], "popup.html");
  EXPECT_EQ(handler->loaded->GetIdentifier().size(), 32u);
  EXPECT_TRUE(CefCookieManager::GetBlockingManager()->IsBlocking());
}

}  // namespace
