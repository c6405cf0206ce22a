// The renderer sub-process: values over its channel, the resources it may
// read, and the browser process showing its browsers there.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cef_renderer.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"
#include "qortest_temp_dir.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(20);

// Declared ahead because the two functions call each other for nested values.
std::string Describe(CefRefPtr<CefListValue> list);

// Writes all keys first and then all values as a list, so a key and its value pair up by position:
// n = 3 gives "{n;[i3,]}".
std::string DescribeDictionary(CefRefPtr<CefDictionaryValue> dictionary) {
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  std::string text = "{";
  for (const auto& key : keys) text += key + ";";
  return text + Describe(dictionary->GetValues()) + "}";
}

// A text that tells every type and value apart, nested ones included.
std::string Describe(CefRefPtr<CefListValue> list) {
  std::string text = "[";
  // A null list skips the loop and reads as "[]", the same as an empty one.
  for (size_t i = 0; list && i < list->GetSize(); ++i) {
    switch (list->GetType(i)) {
      case VTYPE_NULL: text += "null"; break;
      case VTYPE_BOOL: text += list->GetBool(i) ? "true" : "false"; break;
      case VTYPE_INT: text += "i" + std::to_string(list->GetInt(i)); break;
      case VTYPE_DOUBLE: text += "d" + std::to_string(list->GetDouble(i)); break;
      case VTYPE_STRING: text += "'" + list->GetString(i) + "'"; break;
      case VTYPE_BINARY: {
        text += "b";
        // The unsigned type keeps bytes above 127 positive: 0, 1, 255, 0 gives "b0.1.255.0.", and
        // empty data gives just "b".
        for (unsigned char c : list->GetBinary(i)) text += std::to_string(c) + ".";
        break;
      }
      case VTYPE_DICTIONARY: text += DescribeDictionary(list->GetDictionary(i)); break;
      case VTYPE_LIST: text += Describe(list->GetList(i)); break;
      default: text += "?"; break;
    }
    text += ",";
  }
  return text + "]";
}

// Messages that come back from the renderer, waited for by name.
class Inbox {
 public:
  void Put(CefRefPtr<CefProcessMessage> message) {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(message);
    arrived_.notify_all();
  }
  // Messages are kept after a match, so one that arrived before the call is found at once, and a
  // second wait for the same name does not wait for a new message. If several share the name, the
  // latest wins. The result is null once kLimit has passed.
  CefRefPtr<CefProcessMessage> Wait(const std::string& name) {
    std::unique_lock<std::mutex> guard(lock_);
    CefRefPtr<CefProcessMessage> found;
    arrived_.wait_for(guard, kLimit, [&] {
      for (auto& message : messages_) {
        if (message->GetName() == name) found = message;
      }
      return found != nullptr;
    });
    return found;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<CefRefPtr<CefProcessMessage>> messages_;
};

TEST(RendererChannel, NestedValuesAndRawBytesCrossBothWays) {
  // Declared before the host, so it is destroyed after it: the host's callback holds a reference
  // to it.
  Inbox inbox;
  auto host = qor::cef::RendererHost::Launch(QOR_TEST_RENDERER, {},
                                             [&](int, CefRefPtr<CefProcessMessage> m) { inbox.Put(m); });
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->CreateBrowser(1, false));

  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("deep");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetBinary("bytes", {0, 1, 255, 0});
  inner->SetBool("flag", false);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, -7);
  list->SetDictionary(1, inner);
  // The explicit length of 10 (3 + 1 + 6) keeps the text after the NUL, where a plain C string
  // would end.
  list->SetString(2, std::string("nul\0inside", 10));
  CefRefPtr<CefDictionaryValue> outer = CefDictionaryValue::Create();
  outer->SetList("list", list);
  outer->SetDictionary("inner", inner->Copy());
  outer->SetNull("none");
  outer->SetDouble("half", 0.5);
  args->SetDictionary(0, outer);
  args->SetBinary(1, {});
  CefRefPtr<CefListValue> deepest = CefListValue::Create();
  deepest->SetList(0, CefListValue::Create());
  CefRefPtr<CefListValue> level = CefListValue::Create();
  level->SetList(0, deepest);
  args->SetList(2, level);
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not be
  // an int literal. This is the smallest int value.
  args->SetInt(3, -2147483647 - 1);
  // Taken before sending, so later changes to the nested values cannot alter what the echo and the
  // copy are compared with.
  const std::string sent = Describe(args);
  // Makes sure the description reaches the innermost bytes; otherwise two equally shallow texts
  // could match and prove nothing.
  ASSERT_NE(sent.find("b0.1.255.0."), std::string::npos);

  ASSERT_TRUE(host->SendProcessMessage(1, message));
  CefRefPtr<CefProcessMessage> echo = inbox.Wait("deep");
  ASSERT_TRUE(echo);
  EXPECT_EQ(Describe(echo->GetArgumentList()), sent);

  // A copy is deep: changing the original's nested values leaves it alone.
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  inner->SetInt("later", 1);
  list->SetInt(0, 0);
  EXPECT_EQ(Describe(copy->GetArgumentList()), sent);
}

// Serves "qortest://pages/..." from a table; anything else gets no handler.
class TableFactory : public CefSchemeHandlerFactory {
 public:
  class Body : public CefResourceHandler {
   public:
    explicit Body(std::string text) : text_(std::move(text)) {}
    CefString GetMimeType() override { return "text/html"; }
    int GetStatus() override { return 200; }
    std::string ReadAll() override { return text_; }

   private:
    std::string text_;
    IMPLEMENT_REFCOUNTING(Body);
  };
  // Records every URL asked for, including those it then refuses with a null handler. The lock
  // covers both `asked` and `pages`, and the body takes its own copy of the text, so it does not
  // depend on the table after the return.
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest> request) override {
    std::lock_guard<std::mutex> guard(lock);
    asked.push_back(request->GetURL());
    auto it = pages.find(request->GetURL());
    return it == pages.end() ? nullptr : new Body(it->second);
  }
  std::mutex lock;
  std::map<std::string, std::string> pages;
  std::vector<std::string> asked;

 private:
  IMPLEMENT_REFCOUNTING(TableFactory);
};

class RendererSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = new TableFactory;
    qortest::WriteFile(dir_ / "local.js", "order.push('file');");
    // Each script that runs pushes its own name, so `order` shows which ones ran and in what
    // sequence. `/` binds tighter than `+`, so the file's path is joined before it is spliced into
    // the HTML.
    factory_->pages["qortest://pages/index.html"] =
        "<script>var order = ['inline'];</script><script src='lib.js'></script>"
        "<script src='qortest://secret/x.js'></script><script src='file://" + dir_ / "local.js" + "'></script>"
        "<iframe name='hidden' src='qortest://secret/frame.html'></iframe>";
    factory_->pages["qortest://pages/lib.js"] = "order.push('lib');";
    CefRegisterSchemeHandlerFactory("qortest", "", factory_.get());
  }
  // The registration is global to the process, so it is removed here to keep this factory out of
  // later tests.
  void TearDown() override { CefClearSchemeHandlerFactories(); }

  qortest::TempDir dir_;
  CefRefPtr<TableFactory> factory_;
};

TEST_F(RendererSchemeTest, PagesReadOnlyWhatTheBrowsersHandlerServes) {
  auto host = qor::cef::RendererHost::Launch(QOR_TEST_RENDERER, {}, nullptr);
  ASSERT_TRUE(host);
  host->CreateBrowser(1, false);
  host->LoadURL(1, "qorTest://ignored");  // no factory for that name: nothing
  // With no page loaded, Evaluate answers with this plain text; otherwise it gives the result as
  // JSON, which is why the expected strings below carry their own quotes.
  EXPECT_EQ(host->Evaluate(1, 0, "1", kLimit), "no frame");
  host->LoadURL(1, "qortest://pages/index.html#/room");
  // Inline and served scripts ran; the unserved one and the local file of a
  // non-local page did not; the unserved frame has an empty page.
  EXPECT_EQ(host->Evaluate(1, 0, "order", kLimit), "[\"inline\",\"lib\"]");
  // Frame 1 is the iframe. It exists although its page was refused, and it does not see the main
  // frame's variables.
  EXPECT_EQ(host->Evaluate(1, 1, "typeof order", kLimit), "\"undefined\"");
  host->CreateBrowser(2, false);
  host->LoadURL(2, "qortest://secret/page.html");
  EXPECT_EQ(host->Evaluate(2, 0, "1", kLimit), "no frame");
  // The host is still alive here, so the list is read under the factory's lock. That the first
  // entry is the index page also shows that the earlier load under the unregistered name never
  // reached the factory.
  std::lock_guard<std::mutex> guard(factory_->lock);
  // The fragment is no part of the request.
  EXPECT_EQ(factory_->asked.front(), "qortest://pages/index.html");
}

// One object acts as the client and as both of its handlers, and stores what it is told for the
// test to check. The members have no lock: messages are expected on the UI thread, which is the
// thread the test itself runs on.
class RecordingClient : public CefClient, public CefLifeSpanHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser_ = browser; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    EXPECT_EQ(source, PID_RENDERER);
    // Stored as "<browser id>:<message name>:<arguments>", so one comparison covers all three.
    received.push_back(std::to_string(browser->GetIdentifier()) + ":" + message->GetName() + ":" +
                       Describe(message->GetArgumentList()));
    return true;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t status) override {
    terminated.push_back(status);
  }
  CefRefPtr<CefBrowser> browser_;
  std::vector<std::string> received;
  std::vector<cef_termination_status_t> terminated;

 private:
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// Runs the UI thread until the condition holds or the limit passes.
template <class Condition>
bool PumpUntil(Condition done) {
  // The test is the UI thread, so a blocking wait would keep the awaited callbacks from ever
  // running; it has to turn the loop itself. The condition is checked before the deadline, so one
  // that already holds succeeds without a turn, and the short sleep avoids a busy loop.
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    CefDoMessageLoopWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(RendererSchemeTest, BrowsersOfTheBrowserProcessLiveInItsRenderer) {
  qor::win32::ResetWindowSystem();
  CefSettings settings;
  settings.user_data_path = dir_ / "data";
  // Names the program that will hold the pages; the checks through BrowserRenderer() below depend
  // on it.
  settings.browser_subprocess_path = QOR_TEST_RENDERER;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  CefRefPtr<RecordingClient> client(new RecordingClient);
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "");
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "qortest://pages/index.html", CefBrowserSettings(),
                                            nullptr));
  // The browser arrives through OnAfterCreated, so the loop is turned until the client has it.
  ASSERT_TRUE(PumpUntil([&] { return client->browser_ != nullptr; }));
  CefRefPtr<CefBrowser> browser = client->browser_;
  const int id = browser->GetIdentifier();
  auto renderer = qor::cef::BrowserRenderer();
  ASSERT_TRUE(renderer);
  CefDoMessageLoopWork();  // the load
  EXPECT_EQ(renderer->Evaluate(id, 0, "order", kLimit), "[\"inline\",\"lib\"]");

  // Both ways: the renderer's answer reaches the client on the UI thread.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ping");
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetInt("n", 3);
  message->GetArgumentList()->SetDictionary(0, dictionary);
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));
  ASSERT_TRUE(PumpUntil([&] { return !client->received.empty(); }));
  // Exactly one message, traced through Describe: the dictionary gives "{n;[i3,]}", and the
  // argument list adds its comma and brackets.
  EXPECT_EQ(client->received, (std::vector<std::string>{std::to_string(id) + ":ping:[{n;[i3,]},]"}));

  // Scripts and HTML given to the main frame run there.
  browser->GetMainFrame()->ExecuteJavaScript("order.push('run');", "", 0);
  // `order` held "inline" and "lib" from the load, so the pushed "run" makes three.
  EXPECT_EQ(renderer->Evaluate(id, 0, "order.length", kLimit), "3");
  browser->GetMainFrame()->LoadString("<script>var shown = 1;</script>", "qortest://pages/error.html");
  // The new HTML replaces the page along with its variables: `order` is gone and only `shown`
  // exists.
  EXPECT_EQ(renderer->Evaluate(id, 0, "[typeof order, shown]", kLimit), "[\"undefined\",1]");

  // A renderer that ends on its own is reported to the browsers' clients.
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("crash")));
  ASSERT_TRUE(PumpUntil([&] { return !client->terminated.empty(); }));
  // One browser was open, so exactly one termination is expected, reported as a crash and not as a
  // normal end.
  EXPECT_EQ(client->terminated, (std::vector<cef_termination_status_t>{TS_PROCESS_CRASHED}));
  // Gives up the test's own handle before the shutdown, after which BrowserRenderer() must return
  // nothing.
  renderer = nullptr;
  CefShutdown();
  EXPECT_FALSE(qor::cef::BrowserRenderer());
}

}  // namespace

