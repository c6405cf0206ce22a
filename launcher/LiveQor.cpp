// The headless launcher: serves the pipe named on its command line and
// opens classrooms through the UI kit on the messages that arrive there.

#include <signal.h>
#include <uv.h>

#include <cxxopts.hpp>
#include <iostream>
#include <string>

#include "WrapUikit.h"
#include "win32/app_model.h"

namespace {

constexpr wchar_t kAppUserModelId[] = L"com.vezaduv.liveqor";
// Exit codes of the failures that leave nobody able to reach the launcher.
constexpr int kExitBadCommandLine = 2;
constexpr int kExitNoPipe = 3;

}  // namespace

int main(int argc, char* argv[]) {
  SetCurrentProcessExplicitAppUserModelID(kAppUserModelId);
  // A reply to a client that has gone fails with an error, as a broken
  // pipe does on Windows, instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  cxxopts::Options options("", "");
  options.positional_help("[options args]");
  options.add_options()
      ("h,help", "Print help")
      ("d,debug", "show console")
      ("p,parameter", "class parameters", cxxopts::value<std::string>())
      ("c,config", "set config", cxxopts::value<std::string>());
  options.parse_positional({"config", "parameter", "debug"});

  cxxopts::ParseResult result;
  try {
    result = options.parse(argc, argv);
  } catch (const cxxopts::exceptions::exception& error) {
    std::cout << "LiveQor: " << error.what() << std::endl;
    return kExitBadCommandLine;
  }
  if (result.count("help")) {
    std::cout << options.help({"", "Group"}) << std::endl;
    return 0;
  }
  if (!result.count("parameter")) return 0;

  uv_loop_t* loop = uv_default_loop();
  const std::string name = result["parameter"].as<std::string>();
  std::cout << name << std::endl;

  WrapUikit& uikit = WrapUikit::GetInstance();
  const bool serving = uikit.StartIpc(name);
  if (serving) {
    // Runs until the first classroom's enter call returns, or the kit ends
    // the process.
    uv_run(loop, UV_RUN_DEFAULT);
  } else {
    std::cout << "LiveQor: cannot serve the pipe \"" << name << "\"" << std::endl;
  }
  uikit.StopIpc();
  uv_run(loop, UV_RUN_DEFAULT);
  uv_loop_close(loop);
  return serving ? 0 : kExitNoPipe;
}
