// A second kit client for end-to-end tests: the kit's renderer application
// with one trusted page on this thread, and the kit's shared SDK signed in
// at the signalling test server's access look-up.
//
//   uikit_test_kit_client <access port> <user> <teacher|student>
//
// Writes "ready" once signed in with the page bound ("fatal <why>"
// otherwise), then answers standard input, one line each:
//   eval <expression>   ->  ret <the value's JSON, or throw:<message>>
// The page's messaging events are kept in `ev[name]`, as arrays of their
// arguments. Ends when standard input closes.
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "business/CBusiDataMgr.h"
#include "cef/cef_renderer.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "kit_sdk_sign_in.h"

namespace {

// The answers go to the standard output as it was at start; whatever the
// libraries print goes to the standard error instead.
FILE* Answers() {
  static FILE* answers = [] {
    std::fflush(stdout);
    FILE* out = fdopen(dup(STDOUT_FILENO), "w");
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return out;
  }();
  return answers;
}

void Out(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), Answers());
  std::fputc('\n', Answers());
  std::fflush(Answers());
}

std::string Eval(CefRefPtr<CefV8Context> context, const std::string& expression) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  const std::string source = "JSON.stringify((function() { return (" + expression + "); })())";
  if (!context->Eval(source, "", 1, result, exception)) return "throw:" + exception->GetMessage();
  return result && result->IsString() ? result->GetStringValue() : "undefined";
}

}  // namespace

int main(int argc, char** argv) {
  Answers();
  if (argc < 4) {
    Out("fatal usage: uikit_test_kit_client <access port> <user> <teacher|student>");
    return 2;
  }
  const int access_port = std::atoi(argv[1]);
  const std::string user = argv[2];
  client::CBusiDataMgr::GetInstance()->SetRole(std::string(argv[3]) == "teacher" ? client::kRoleTeacher
                                                                                 : client::kRoleStudent);
  char dir[] = "/tmp/qor_kit_client_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    Out("fatal mkdtemp");
    return 3;
  }
  const std::string page = std::string(dir) + "/index.html";
  std::ofstream(page) << "<html><body></body></html>";
  client::LocalFileRegistry::Get().AddRoot(dir);
  CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  if (!qortest::SignInKitSdk(static_cast<uint16_t>(access_port), 7, user)) {
    Out("fatal sign-in");
    return 3;
  }
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser, "", "qorfile://" + page);
  CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(frame);
  Eval(context,
       "(function() { window.ev = {}; ['onJoinGroup', 'onQuitGroup', 'onReceiveMessage', 'onSendGroupMessage',"
       " 'onReceiveBatchMessage'].forEach(function(n) { qorIMModule[n] = function() {"
       " (ev[n] = ev[n] || []).push([].slice.call(arguments)); }; }); return 0; })()");
  Out("ready");

  std::string pending;
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buf[4096];
      const ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      size_t at;
      while ((at = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, at);
        pending.erase(0, at + 1);
        if (line.rfind("eval ", 0) == 0) Out("ret " + Eval(context, line.substr(5)));
      }
    }
    qor::cef::RunRendererTasks(5);
  }
  vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
  qor::cef::StopRenderer();
  std::remove(page.c_str());
  rmdir(dir);
  Out("bye");
  // The page's objects and the renderer's statics go with the process.
  _exit(0);
}
