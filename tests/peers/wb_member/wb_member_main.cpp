// One whiteboard room member in its own process.
//
//   wb_member <signalling port> <user id>
//   wb_member own <REST server host:port> <user id>
//
// Loads the signalling SDK and the whiteboard SDK, logs in to the signalling
// test server on 127.0.0.1 (or, with "own", loads the whiteboard SDK alone,
// which then logs in over REST and carries the room over its own
// connection), binds an off-screen surface of 400 x 300 and then
// reads one command a line from standard input. Every command answers
// "ret <command> <code>"; the SDK's callbacks arrive as "cb <name> <args>" and
// each off-screen frame whose dark pixel count changed, and the first one
// after each successful join, as
// "frame <number> <dark pixels> <dark pixels on row 150> <monotonic ns>"; a
// stroke's pointer-up is "up <monotonic ns>". A line
// "ready" follows the start, "fatal <why>" ends the program early.
//
// Commands:
//   join <room> <password> <role>      pen <r> <g> <b> <width>
//   stroke <x0> <y0> <x1> <y1>         undo <selection>     redo
//   clear                              erase <x> <y>        general <text>
//   goto <page>                        canvas <0|1>         leave
//   quit                               share <doc> <page>
//   insertpage <page>                  removepage <page>
// A password of "-" joins without one.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "QuvsdkCallbacks.h"
#include "QuvsdkLoginExports.h"
#include "TavlaCallbackInterface.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kProbeRow = 150;
constexpr int kBindTimedOut = 368501;

std::mutex g_outLock;
void Out(const char* format, ...) {
  std::lock_guard<std::mutex> hold(g_outLock);
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
const char* T(const char* text) { return text != nullptr && text[0] != '\0' ? text : "-"; }

// The signalling connection's state.
std::mutex g_stateLock;
std::condition_variable g_stateCond;
int g_connectState = -1;

void OnConnectState(_QuvConnectState state) {
  {
    std::lock_guard<std::mutex> hold(g_stateLock);
    g_connectState = state.state;
  }
  g_stateCond.notify_all();
  Out("cb onConnectState %d %d", state.state, state.reason);
}

// Monotonic time, comparable across the processes of one machine.
long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::atomic<int> g_frames{0};
std::atomic<long> g_lastDark{-1};
// The page is laid out by the first frame drawn after a join; input before
// it falls outside the page, so that frame is always reported.
std::atomic<bool> g_reportNextFrame{false};
void OnFrameUpdate(int w, int h, const void* rgba, _tavlaRect*) {
  const auto* p = static_cast<const uint8_t*>(rgba);
  long dark = 0, row = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* px = p + (size_t(y) * w + x) * 4;
      if (px[0] < 128 && px[1] < 128 && px[2] < 128 && px[3] > 0) {
        ++dark;
        // Rows may arrive bottom-up: the probe row is near the middle either way.
        if (y == kProbeRow || y == h - 1 - kProbeRow) ++row;
      }
    }
  const int n = ++g_frames;
  const bool joined = g_reportNextFrame.exchange(false);
  if (g_lastDark.exchange(dark) != dark || joined) Out("frame %d %ld %ld %lld", n, dark, row, NowNs());
}

TavlaCallbackInterface MakeTable() {
  TavlaCallbackInterface cb{};
  cb.onJoinRoom = [](unsigned id, int code, const char* json) {
    std::string flat = json != nullptr ? json : "";
    for (char& c : flat)
      if (c == '\n' || c == '\t') c = ' ';
    Out("cb onJoinRoom %u %d %s", id, code, T(flat.c_str()));
    if (code == 200) g_reportNextFrame = true;
  };
  cb.onLeaveRoom = [](unsigned id, int code) { Out("cb onLeaveRoom %u %d", id, code); };
  cb.onMemberJoinNotify = [](int64_t room, const char* user) {
    Out("cb onMemberJoinNotify %lld %s", static_cast<long long>(room), T(user));
  };
  cb.onMemberLeaveNotify = [](int64_t room, const char* user) {
    Out("cb onMemberLeaveNotify %lld %s", static_cast<long long>(room), T(user));
  };
  cb.onDrawNotify = [] { Out("cb onDrawNotify"); };
  cb.onDrawUndo = [](unsigned id, int code) { Out("cb onDrawUndo %u %d", id, code); };
  cb.onDrawRedo = [](unsigned id, int code) { Out("cb onDrawRedo %u %d", id, code); };
  cb.onDrawUndoNotify = [](const char* user, int64_t room, int doc, int page) {
    Out("cb onDrawUndoNotify %s %lld %d %d", T(user), static_cast<long long>(room), doc, page);
  };
  cb.onDrawRedoNotify = [](const char* user, int64_t room, int doc, int page) {
    Out("cb onDrawRedoNotify %s %lld %d %d", T(user), static_cast<long long>(room), doc, page);
  };
  cb.onCurrentPageDrawingClear = [](unsigned id, int code, int64_t room) {
    Out("cb onCurrentPageDrawingClear %u %d %lld", id, code, static_cast<long long>(room));
  };
  cb.onGotoPage = [](unsigned id, int code, int page, int count) {
    Out("cb onGotoPage %u %d %d %d", id, code, page, count);
  };
  cb.onGotoPageNotify = [](const char* user, int64_t room, int doc, int page, int count, const char*) {
    Out("cb onGotoPageNotify %s %lld %d %d %d", T(user), static_cast<long long>(room), doc, page, count);
  };
  cb.onGeneralMessage = [](const char* data) { Out("cb onGeneralMessage %s", T(data)); };
  cb.onSyncRoomDataNotify = [](unsigned id, int code, int64_t room, const char*) {
    Out("cb onSyncRoomDataNotify %u %d %lld", id, code, static_cast<long long>(room));
  };
  cb.onTcpConnected = [](int reason, const char* ip, int port) { Out("cb onTcpConnected %d %s %d", reason, T(ip), port); };
  cb.onTcpConnectError = [](int reason, const char* ip, int port) {
    Out("cb onTcpConnectError %d %s %d", reason, T(ip), port);
  };
  cb.onShareDoc = [](unsigned id, int code, int page, int count) {
    Out("cb onShareDoc %u %d %d %d", id, code, page, count);
  };
  cb.onRemoveDocNotify = [](int64_t room, int doc, const char* user) {
    Out("cb onRemoveDocNotify %lld %d %s", static_cast<long long>(room), doc, T(user));
  };
  cb.onFrameUpdate = &OnFrameUpdate;
  return cb;
}

template <typename Fn>
Fn Sym(void* library, const char* name) {
  void* fn = dlsym(library, name);
  if (fn == nullptr) {
    Out("fatal missing %s", name);
    std::_Exit(3);
  }
  return reinterpret_cast<Fn>(fn);
}

// Loads the signalling SDK and logs in; null after a "fatal" line.
void* LoginToSignalling(int port, const std::string& user) {
  // The signalling SDK first, global, so that the whiteboard's look-up by
  // name finds this copy.
  void* quvsdk = dlopen(QOR_QUVSDK_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  if (quvsdk == nullptr) {
    Out("fatal %s", dlerror());
    return nullptr;
  }
  auto quvInit = Sym<int (*)()>(quvsdk, "QUVSDK_Initialize");
  auto setGeneral = Sym<int (*)(const GeneralCallBackInterface*)>(quvsdk, "SetGeneralCallBackFuction");
  auto setServer = Sym<int (*)(const char*, int, const char*, int)>(quvsdk, "SetServerAddress");
  auto login = Sym<int (*)(const LoginInfo*, const char*)>(quvsdk, "Login");
  if (quvInit() != 0) {
    Out("fatal QUVSDK_Initialize");
    return nullptr;
  }
  static GeneralCallBackInterface general{};
  general.pfonConnectState = &OnConnectState;
  setGeneral(&general);
  setServer("127.0.0.1", port, "127.0.0.1", port);
  LoginInfo info{};
  info.authType = 1;
  info.userName = user.c_str();
  info.realName = user.c_str();
  info.appId = "app-1";
  info.token = "tok";
  info.timestamp = "";
  if (login(&info, "1.0") != 0) {
    Out("fatal Login");
    return nullptr;
  }
  std::unique_lock<std::mutex> hold(g_stateLock);
  g_stateCond.wait(hold, [] { return g_connectState == 0 || g_connectState >= 2; });
  if (g_connectState != 0) {
    Out("fatal login state %d", g_connectState);
    return nullptr;
  }
  return quvsdk;
}

}  // namespace

int main(int argc, char** argv) {
  const bool own = argc >= 4 && std::string(argv[1]) == "own";
  if (argc < 3) {
    Out("fatal usage: wb_member <signalling port> <user id> | wb_member own <REST host:port> <user id>");
    return 2;
  }
  const std::string user = own ? argv[3] : argv[2];
  void* quvsdk = nullptr;
  if (!own) {
    quvsdk = LoginToSignalling(std::atoi(argv[1]), user);
    if (quvsdk == nullptr) return 3;
  }
  // Without the signalling SDK the whiteboard logs in to this REST server;
  // with it the lists are never used.
  const std::string servers = own ? std::string(R"({"restServers":[")") + argv[2] + "\"]}"
                                  : std::string(R"({"restServers":["127.0.0.1:1"],"roomServers":["127.0.0.1:1"]})");

  void* tavla = dlopen(QOR_TAVLA_LIBRARY, RTLD_NOW);
  if (tavla == nullptr) {
    Out("fatal %s", dlerror());
    return 3;
  }
  auto tInit = Sym<int (*)(const TavlaCallbackInterface*)>(tavla, "tavlaInitialize");
  auto tUninit = Sym<int (*)()>(tavla, "tavlaUninitialize");
  auto tVars = Sym<int (*)(const char*, const char*, const char*, const char*, const char*)>(tavla,
                                                                                            "tavlaSetSDKVars");
  auto tBind = Sym<int (*)(int, int)>(tavla, "OffScreenBindWindows");
  auto tJoin = Sym<int (*)(unsigned*, int64_t, const char*, int)>(tavla, "joinRoom");
  auto tLeave = Sym<int (*)(unsigned*, int64_t)>(tavla, "leaveRoom");
  auto tPen = Sym<int (*)(int64_t, int)>(tavla, "getPen");
  auto tColor = Sym<int (*)(int64_t, int, int, int, int)>(tavla, "setLineColor");
  auto tWidth = Sym<int (*)(int64_t, int)>(tavla, "setLineWidth");
  auto tDeleteMode = Sym<int (*)()>(tavla, "setDeleteModel");
  auto tDown = Sym<void (*)(float, float)>(tavla, "handleActionDown");
  auto tMove = Sym<void (*)(float, float)>(tavla, "handleActionMove");
  auto tUp = Sym<void (*)(float, float)>(tavla, "handleActionUP");
  auto tUndo = Sym<int (*)(unsigned*, int)>(tavla, "drawUndo");
  auto tRedo = Sym<int (*)(unsigned*)>(tavla, "drawRedo");
  auto tClear = Sym<int (*)(unsigned*, int64_t, const char*)>(tavla, "currentPageDrawingClear");
  auto tGeneral = Sym<int (*)(const char*, int)>(tavla, "sendGeneralMessage");
  auto tGoto = Sym<int (*)(unsigned*, int64_t, int)>(tavla, "gotoPage");
  auto tCanvas = Sym<void (*)(bool)>(tavla, "tavlaSetCanvas");
  auto tShare = Sym<int (*)(unsigned*, int64_t, int, int)>(tavla, "shareDoc");
  auto tInsertPage = Sym<int (*)(unsigned*, int)>(tavla, "insertWhiteBoardPage");
  auto tRemovePage = Sym<int (*)(unsigned*, int)>(tavla, "removeWhiteBoardPage");

  static TavlaCallbackInterface table = MakeTable();
  if (tInit(&table) != 0) {
    Out("fatal tavlaInitialize");
    return 3;
  }
  const std::string data = "/tmp/wb_member_" + std::to_string(getpid());
  tVars(user.c_str(), "key", "app-1", data.c_str(), servers.c_str());
  // Making a GL context can outlast the bind's wait on a loaded machine; the
  // bind goes on meanwhile and a later call finds it done.
  int bind = tBind(kWidth, kHeight);
  for (int i = 0; bind == kBindTimedOut && i < 20; ++i) bind = tBind(kWidth, kHeight);
  if (bind != 0) {
    Out("fatal OffScreenBindWindows %d", bind);
    return 3;
  }
  Out("ready");

  int64_t room = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    unsigned req = 0;
    int ret = 0;
    if (cmd == "join") {
      std::string password;
      int role = 2;
      in >> room >> password >> role;
      if (password == "-") password.clear();
      ret = tJoin(&req, room, password.c_str(), role);
    } else if (cmd == "leave") {
      ret = tLeave(&req, room);
    } else if (cmd == "pen") {
      int r = 0, g = 0, b = 0, width = 6;
      in >> r >> g >> b >> width;
      ret = tPen(room, 0);
      if (ret == 0) ret = tColor(room, r, g, b, 255);
      if (ret == 0) ret = tWidth(room, width);
    } else if (cmd == "stroke") {
      float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      in >> x0 >> y0 >> x1 >> y1;
      tDown(x0, y0);
      for (int i = 1; i < 8; ++i) tMove(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
      Out("up %lld", NowNs());
      tUp(x1, y1);
    } else if (cmd == "erase") {
      float x = 0, y = 0;
      in >> x >> y;
      ret = tDeleteMode();
      tDown(x, y);
      tUp(x, y);
    } else if (cmd == "undo") {
      int selection = 0;
      in >> selection;
      ret = tUndo(&req, selection);
    } else if (cmd == "redo") {
      ret = tRedo(&req);
    } else if (cmd == "clear") {
      ret = tClear(&req, room, user.c_str());
    } else if (cmd == "general") {
      std::string text;
      std::getline(in >> std::ws, text);
      ret = tGeneral(text.c_str(), static_cast<int>(text.size()));
    } else if (cmd == "goto") {
      int page = 1;
      in >> page;
      ret = tGoto(&req, room, page);
    } else if (cmd == "canvas") {
      int on = 0;
      in >> on;
      tCanvas(on != 0);
    } else if (cmd == "share") {
      int doc = 0, page = 0;
      in >> doc >> page;
      ret = tShare(&req, room, doc, page);
    } else if (cmd == "insertpage" || cmd == "removepage") {
      int page = 0;
      in >> page;
      ret = cmd == "insertpage" ? tInsertPage(&req, page) : tRemovePage(&req, page);
    } else if (cmd == "quit") {
      break;
    } else {
      ret = -1;
    }
    Out("ret %s %d %u", cmd.c_str(), ret, req);
  }
  tUninit();
  if (quvsdk != nullptr) Sym<int (*)()>(quvsdk, "QUVSDK_UnInitialize")();
  Out("bye");
  std::fflush(stdout);
  // The libraries stay loaded: their threads are gone, their statics may not be.
  std::_Exit(0);
}
