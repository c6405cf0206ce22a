// Pages of the kit's renderer application on this thread as the renderer
// main thread, for the H5 side's page calls, with every log line captured.
#pragma once

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "IVantorSignalSdk.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/h5course/CTransferMgr.h"

namespace h5test {

class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}
  int Count(log4cplus::LogLevel level, const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& [l, text] : lines_) n += l == level && text.find(part) != std::string::npos;
    return n;
  }
  // Lines that hold `part`, in order.
  std::vector<std::string> With(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> out;
    for (const auto& line : lines_)
      if (line.second.find(part) != std::string::npos) out.push_back(line.second);
    return out;
  }
  // Waits for `count` lines that hold `part` (the library logs on its own
  // threads).
  bool WaitFor(const std::string& part, int count = 1) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(60), [&] {
      int n = 0;
      for (const auto& line : lines_) n += line.second.find(part) != std::string::npos;
      return n >= count;
    });
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.emplace_back(event.getLogLevel(), event.getMessage());
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<log4cplus::LogLevel, std::string>> lines_;
};

class H5PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    capture_ = new Capture;
    root_.addAppender(log4cplus::SharedAppenderPtr(capture_));
    app_ = new client::ClientAppRenderer;
    qor::cef::StartRenderer(app_.get(), [this](int, CefRefPtr<CefProcessMessage> message) {
      std::lock_guard<std::mutex> guard(sent_lock_);
      sent_.push_back(message->GetName());
    });
    page_ = OpenPage(1);
  }
  void TearDown() override {
    // A derived fixture whose own set-up failed never came to this one's.
    if (!app_) return;
    H5Course::CTransferMgr::GetInstance()->StopThread();
    H5Course::CTransferMgr::GetInstance()->WaitThreadExit();
    Drain();
    qor::cef::StopRenderer();
    app_ = nullptr;
    // The application started the signalling SDK: a later sign-in starts it
    // afresh, without the route modules registered meanwhile.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    QorV8TaskRunner::GetInstance()->StopRunner();
    root_.removeAppender(log4cplus::SharedAppenderPtr(capture_));
    root_.setLogLevel(level_);
  }

  static void Drain() {
    while (qor::cef::RunRendererTasks(0) > 0) {
    }
  }
  CefRefPtr<CefV8Context> OpenPage(int browser_id) {
    CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(browser_id, false);
    browsers_.push_back(browser);
    CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html");
    return qor::cef::RendererFrameContext(frame);
  }
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    if (!result) return "";
    if (result->IsString()) return result->GetStringValue();
    return result->IsUndefined() ? "undefined" : "";
  }
  std::string Eval(const std::string& code) { return Eval(page_, code); }
  // Runs the renderer's tasks until `done` (script in `context`) is "true".
  bool RunUntil(CefRefPtr<CefV8Context> context, const std::string& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Eval(context, done) != "true") {
      if (std::chrono::steady_clock::now() > end) return false;
      qor::cef::RunRendererTasks(5);
    }
    return true;
  }
  bool RunUntil(const std::string& done) { return RunUntil(page_, done); }

  static std::string Base64Of(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
  }

  // The names of the messages the pages sent to the browser, taken.
  std::vector<std::string> TakeSent() {
    std::lock_guard<std::mutex> guard(sent_lock_);
    return std::move(sent_);
  }

  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Capture* capture_ = nullptr;
  std::mutex sent_lock_;
  std::vector<std::string> sent_;
  CefRefPtr<client::ClientAppRenderer> app_;
  std::vector<CefRefPtr<CefBrowser>> browsers_;
  CefRefPtr<CefV8Context> page_;
};

}  // namespace h5test
