// The browser events of real pages, each driven only by what the page (or
// the user's input) does: script dialogs, popups, console messages,
// external protocols, context menus, certificates and downloads.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"

namespace {

// Bound for each wait and each script evaluation; it is used up only when something fails.
constexpr auto kLimit = std::chrono::seconds(90);

template <class Condition>
bool PumpUntil(Condition done) {
  // The condition runs again in each round and may itself evaluate script in the page, so it has
  // to bear being repeated.
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    CefDoMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Serves pages from a table that has no lock, so a page has to be entered before the load that
// asks for it begins.
class Pages : public CefSchemeHandlerFactory {
 public:
  class Body : public CefResourceHandler {
   public:
    Body(std::string text, std::string mime) : text_(std::move(text)), mime_(std::move(mime)) {}
    CefString GetMimeType() override { return mime_; }
    int GetStatus() override { return 200; }
    std::string ReadAll() override { return text_; }

   private:
    std::string text_, mime_;
    IMPLEMENT_REFCOUNTING(Body);
  };
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest> request) override {
    const std::string url = request->GetURL();
    auto it = pages.find(url);
    if (it == pages.end()) return nullptr;
    // The type decides what the engine does with the answer: HTML is shown, while a ".bin" address
    // is served as plain bytes and becomes a download.
    return new Body(it->second, url.find(".bin") != std::string::npos ? "application/octet-stream" : "text/html");
  }
  std::map<std::string, std::string> pages;
  IMPLEMENT_REFCOUNTING(Pages);
};

// Answers each browser event itself and logs it as one line of text, which the tests then wait
// for. The public switches `allow_certificates`, `leave_page` and `folder` decide the answers, so
// a test sets them before it triggers the event.
class Client : public CefClient,
               public CefLifeSpanHandler,
               public CefLoadHandler,
               public CefDisplayHandler,
               public CefRequestHandler,
               public CefJSDialogHandler,
               public CefContextMenuHandler,
               public CefDownloadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    // Holds popups too, in order of creation, and closing removes nothing. back() is therefore the
    // newest browser, not necessarily an open one.
    browsers.push_back(browser);
    Log("created " + std::string(browser->IsPopup() ? "popup" : "browser"));
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    Log(std::string("closed ") + (browser->IsPopup() ? "popup" : "browser"));
  }
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url, const CefString&,
                     cef_window_open_disposition_t, bool, const CefPopupFeatures&, CefWindowInfo&,
                     CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override {
    Log("popup " + target_url);
    // True blocks the popup. Addresses containing "blocked" are refused, after the attempt has
    // been logged.
    return target_url.find("blocked") != std::string::npos;
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override {
    // The identifier tells a popup's load from its opener's: browser 2 ending well logs "end 2
    // 200".
    if (frame->IsMain()) Log("end " + std::to_string(browser->GetIdentifier()) + " " + std::to_string(status));
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code, const CefString&, const CefString& url) override {
    Log("error " + std::to_string(code) + " " + url);
  }
  bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message, const CefString&, int line) override {
    Log("console " + message + " " + std::to_string(line));
    // True marks the message as handled, so the engine does not print it as well.
    return true;
  }
  void OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow) override {
    allow = true;  // the system is never asked all the same
    Log("protocol " + url);
  }
  bool OnCertificateError(CefRefPtr<CefBrowser>, int cert_error, const CefString& url, CefRefPtr<CefSSLInfo> ssl,
                          CefRefPtr<CefRequestCallback> callback) override {
    // Logs the error, the status bits and whether the certificate's DER bytes came along, as in
    // "certificate -202 5 der".
    Log("certificate " + std::to_string(cert_error) + " " + std::to_string(ssl->GetCertStatus()) + " " +
        (ssl->GetX509Certificate() && ssl->GetX509Certificate()->der ? "der" : "none"));
    // To accept, the callback is continued and true returned. Otherwise false refuses the
    // certificate and the callback stays unused.
    if (allow_certificates) callback->Continue(true);
    return allow_certificates;
  }
  bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, cef_jsdialog_type_t type, const CefString& message,
                  const CefString& prompt, CefRefPtr<CefJSDialogCallback> callback, bool&) override {
    // The prompt's default comes last and is empty for alert and confirm, so their lines end in a
    // space: "dialog 0 hello ".
    Log("dialog " + std::to_string(type) + " " + message + " " + prompt);
    if (type == JSDIALOGTYPE_CONFIRM) {
      // Answered later, from another thread.
      std::thread([callback] {
        // The callback is captured by value, so its reference outlives this handler. The pause
        // makes the answer come after OnJSDialog has returned, which a real dialog would do too.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        callback->Continue(true, "");
      }).detach();
    } else {
      // Only a prompt returns text to the page; for an alert the empty string has no effect.
      callback->Continue(true, type == JSDIALOGTYPE_PROMPT ? "typed" : "");
    }
    return true;
  }
  bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser>, const CefString&, bool, CefRefPtr<CefJSDialogCallback> callback) override {
    Log("unload dialog");
    // With `leave_page` false the page stays open and the close is given up; a later CloseBrowser
    // asks again.
    callback->Continue(leave_page, "");
    return true;
  }
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    Log("menu " + std::to_string(params->GetTypeFlags() & CM_TYPEFLAG_LINK ? 1 : 0) + " " + params->GetLinkUrl());
    // Removes the engine's own entries, so the menu offers just the client's item.
    model->Clear();
    model->AddItem(26501, "Open in class");
  }
  bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams> params,
                            int command_id, int) override {
    Log("command " + std::to_string(command_id) + " " + params->GetLinkUrl());
    return true;
  }
  void OnBeforeDownload(CefRefPtr<CefBrowser>, const CefDownloadItem& item, const CefString& suggested,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    Log("download " + suggested);
    // The false asks for no file dialog, so the download goes straight to this path.
    callback->Continue(folder + "/" + suggested, false);
    (void)item;
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, const CefDownloadItem& item) override {
    // Progress reports are left out; only the two final states are logged. Success names the
    // written file, failure the address.
    if (item.complete) Log("downloaded " + item.full_path);
    if (item.canceled) Log("download failed " + item.url);
  }

  // Guards `events` only. The other fields are used without a lock.
  void Log(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
  }
  // Compares whole lines, so spaces at the end count.
  bool Saw(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& e : events) {
      if (e == event) return true;
    }
    return false;
  }
  // Matches the beginning of a line only. `from` skips events logged before that index, which lets
  // a caller ask about the latest attempt alone.
  bool SawPrefix(const std::string& prefix, size_t from = 0) {
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i].rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  // Taken before an action, the count serves as the `from` of SawPrefix.
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return events.size();
  }

  std::mutex lock;
  std::vector<std::string> events;
  std::vector<CefRefPtr<CefBrowser>> browsers;
  bool allow_certificates = false;
  bool leave_page = false;
  std::string folder;
  IMPLEMENT_REFCOUNTING(Client);
};

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    qor::win32::ResetWindowSystem();
    pages_ = new Pages;
    CefRegisterSchemeHandlerFactory("qortest", "", pages_.get());
    // Pages may open windows without a gesture here.
    CefCommandLine::GetGlobalCommandLine()->AppendSwitch("disable-popup-blocking");
    CefSettings settings;
    settings.user_data_path = dir_ / "data";
    settings.browser_subprocess_path = QOR_TEST_RENDERER;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    client_->folder = dir_.path();
  }
  void TearDown() override {
    CefShutdown();
    CefClearSchemeHandlerFactories();
    CefCommandLine::GetGlobalCommandLine()->Reset();
  }
  // Enters the page, opens it in a window without a parent and returns once its main frame has
  // loaded with status 200.
  CefRefPtr<CefBrowser> Open(const std::string& url, const std::string& html) {
    pages_->pages[url] = html;
    CefWindowInfo info;
    info.SetAsPopup(nullptr, "events");
    info.x = info.y = 0;
    info.width = 640;
    info.height = 480;
    // Waiting for the count to grow, not just to be non-zero, keeps a browser opened earlier from
    // being taken for the new one.
    const size_t before = client_->browsers.size();
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr));
    EXPECT_TRUE(PumpUntil([&] { return client_->browsers.size() > before; }));
    CefRefPtr<CefBrowser> browser = client_->browsers.back();
    // The identifier is known only after creation, so the load is awaited in a second step.
    EXPECT_TRUE(PumpUntil([&] { return client_->Saw("end " + std::to_string(browser->GetIdentifier()) + " 200"); }));
    return browser;
  }
  std::string Eval(CefRefPtr<CefBrowser> browser, const std::string& expression) {
    return qor::cef::EvaluateInFrame(browser, 0, expression, kLimit);
  }

  qortest::TempDir dir_;
  CefRefPtr<Pages> pages_;
  CefRefPtr<Client> client_ = new Client;
};

TEST_F(EventsTest, ScriptDialogsAreAnsweredByTheHandlerEvenLater) {
  CefRefPtr<CefBrowser> browser = Open("qortest://pages/dialogs.html", "<p>dialogs</p>");
  // The timer lets Eval return at once. Called directly, the dialogs would hold up the script, and
  // with it Eval's result, until they were answered.
  Eval(browser, "setTimeout(function() { window.answers = [alert('hello'), confirm('sure?'), prompt('name?', 'def')]; }, 0)");
  ASSERT_TRUE(PumpUntil([&] { return Eval(browser, "window.answers && answers.length") == "3"; }));
  // alert returns undefined, which JSON writes as null inside an array; true and "typed" are the
  // handler's answers.
  EXPECT_EQ(Eval(browser, "answers"), "[null,true,\"typed\"]");
  EXPECT_TRUE(client_->Saw("dialog 0 hello "));
  EXPECT_TRUE(client_->Saw("dialog 1 sure? "));
  EXPECT_TRUE(client_->Saw("dialog 2 name? def"));

  // Before unload: kept, then let go.
  Eval(browser, "addEventListener('beforeunload', function(e) { e.preventDefault(); e.returnValue = 'stay'; })");
  qor::cef::SendMouseClick(browser, 5, 5, 1);  // the page had a user gesture
  // False lets the page object to the close, where true would force it.
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("unload dialog"); }));
  EXPECT_FALSE(client_->Saw("closed browser"));
  // Changes the handler's answer, so the second close request goes through.
  client_->leave_page = true;
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("closed browser"); }));
}

TEST_F(EventsTest, PopupsAllowedAndBlockedShareTheOpenerAndCloseThemselves) {
  // Entered by hand because Open adds only the page it opens itself, and the script below opens
  // this one.
  pages_->pages["qortest://pages/popup.html"] = "<script>var opened = !!window.opener;</script>";
  CefRefPtr<CefBrowser> opener = Open("qortest://pages/opener.html", "<p>opener</p>");
  // The page sees a refused popup as a null return value.
  EXPECT_EQ(Eval(opener, "window.open('qortest://pages/blocked.html') === null"), "true");
  EXPECT_TRUE(client_->Saw("popup qortest://pages/blocked.html"));
  // The window is kept in `child` for the check from the opener's side below. The double negation
  // turns it into a boolean, as a window object has no useful JSON form.
  EXPECT_EQ(Eval(opener, "!!(window.child = window.open('qortest://pages/popup.html', 'child', 'width=300,height=200'))"),
            "true");
  // The text after the assertion is built only on failure and lists the events seen until then.
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("created popup"); })) << [&] {
    std::string all;
    for (const auto& e : client_->events) all += e + "; ";
    return all;
  }();
  CefRefPtr<CefBrowser> popup = client_->browsers.back();
  EXPECT_TRUE(popup->IsPopup());
  // The popup may still be blank when it is reported, so the question is repeated until its script
  // has run. typeof gives "undefined" for an unknown name instead of throwing.
  ASSERT_TRUE(PumpUntil([&] { return Eval(popup, "typeof opened") == "\"boolean\""; }));
  EXPECT_EQ(Eval(popup, "opened"), "true");
  // The popup shares the opener's process: the opener reaches into it.
  EXPECT_EQ(Eval(opener, "child.opened"), "true");
  Eval(popup, "window.close()");
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("closed popup"); }));
}

TEST_F(EventsTest, ConsoleMessagesAndExternalProtocolsReachTheClientOnly) {
  CefRefPtr<CefBrowser> browser = Open("qortest://pages/console.html", "<script>\nconsole.log('said');</script>");
  // A prefix, since the line number follows the message in the log.
  ASSERT_TRUE(PumpUntil([&] { return client_->SawPrefix("console said"); }));
  Eval(browser, "location.href = 'spotify:track:1'");
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("protocol spotify:track:1"); }));
  // Although the client allowed the protocol, the page itself must not navigate away.
  EXPECT_EQ(Eval(browser, "location.href"), "\"qortest://pages/console.html\"");
}

TEST_F(EventsTest, ARightClickOnALinkOffersTheClientsItemsAndRunsOne) {
  CefRefPtr<CefBrowser> browser = Open(
      "qortest://pages/menu.html",
      "<body style='margin:0'><a id='link' href='qortest://pages/next.html' "
      "style='display:block;width:200px;height:50px'>next</a></body>");
  // The link covers 200 by 50 pixels from the corner of a body without margin, so the point 20, 20
  // lies on it. Button 3 is the right one.
  qor::cef::SendMouseClick(browser, 20, 20, 3);
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("menu 1 qortest://pages/next.html"); }));
  // The command is checked right after this without pumping, so it has to run before this call
  // returns.
  EXPECT_TRUE(qor::cef::ChooseContextMenuItem(browser, 26501));
  EXPECT_TRUE(client_->Saw("command 26501 qortest://pages/next.html"));
}

TEST_F(EventsTest, ASelfSignedServerShowsTheErrorUntilItsCertificateIsAllowed) {
  // A plain self-signed server certificate, as a careless server has one.
  const std::string cert = dir_ / "cert.pem", key = dir_ / "key.pem";
  // -nodes leaves the key without a passphrase, so no prompt can block the test. The paths are
  // quoted for the shell.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" + key +
                           "' -out '" + cert + "' 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  qortest::HttpTestServer server(cert, key);
  server.SetAnswer("/secure.html", {200, "<script>var secure = 1;</script>", "text/html"});
  server.SetAnswer("/file.bin", {200, std::string(3000, 'Q'), "application/octet-stream"});
  CefRefPtr<CefBrowser> browser = Open("qortest://pages/start.html", "<p>start</p>");
  // A loaded machine can see the TLS load cancelled before the handshake
  // ends; such a load is asked again.
  auto load = [&](const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      // Taken anew for each attempt, so a cancelled load of an earlier one does not end this wait.
      const size_t from = client_->Count();
      browser->GetMainFrame()->LoadURL(server.BaseUrl() + "/secure.html");
      // The result is not used, since the wait ends both on success and on a cancelled load;
      // done() then tells which it was.
      PumpUntil([&] { return done() || client_->SawPrefix("error -3 ", from); });
      if (done()) return true;
    }
    return false;
  };
  // The client still refuses here, so the handler has to be asked and the page must not load.
  ASSERT_TRUE(load([&] { return client_->SawPrefix("certificate -202 5 der"); })) << [&] {
    std::string all;
    for (const auto& e : client_->events) all += e + "; ";
    return all;
  }();
  // `secure` is set by the refused page, so a number here would mean its script ran after all.
  EXPECT_NE(Eval(browser, "typeof secure"), "\"number\"");
  client_->allow_certificates = true;
  // Waits for the script's variable and not for an event, as only the loaded page can supply it.
  ASSERT_TRUE(load([&] { return Eval(browser, "typeof secure") == "\"number\""; }));

  // A download over https, written where the client chose, read back.
  Eval(browser, "(function() { var a = document.createElement('a'); a.href = '/file.bin'; a.download = 'file.bin';"
                " document.body.appendChild(a); a.click(); return 0; })()");
  // The slash binds tighter than the plus: the path is joined first and then added to the text.
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("downloaded " + dir_ / "file.bin"); }));
  std::ifstream in(dir_ / "file.bin", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // Compares length and content, so a shortened file fails as well.
  EXPECT_EQ(got.str(), std::string(3000, 'Q'));
}

TEST_F(EventsTest, AFileOfTheFrameworksSchemeIsWrittenByTheBrowserProcess) {
  pages_->pages["qortest://pages/data.bin"] = "payload";
  CefRefPtr<CefBrowser> browser = Open("qortest://pages/files.html", "<p>files</p>");
  // The ".bin" address is served as plain bytes, so this navigation ends in a download and is
  // awaited as one.
  browser->GetMainFrame()->LoadURL("qortest://pages/data.bin");
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("downloaded " + dir_ / "data.bin"); }));
  std::ifstream in(dir_ / "data.bin", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "payload");
  // An existing file is not overwritten unless the client asks.
  browser->GetMainFrame()->LoadURL("qortest://pages/data.bin");
  ASSERT_TRUE(PumpUntil([&] { return client_->Saw("download failed qortest://pages/data.bin"); }));
}

}  // namespace
