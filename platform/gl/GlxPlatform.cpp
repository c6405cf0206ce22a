/*
 * Opens the shared X connection and builds on it: frame-buffer configurations, unmapped windows,
 * and contexts that are bound to drawables. The results feed one another, from SharedDisplay
 * through ChooseConfig, CreateHiddenWindow and CreateContext to MakeCurrent. X reports a refused
 * request later, through a handler, so functions that send such requests hold an ErrorTrap and
 * turn what it caught into a return value and the thread's last error. The traps rely on the
 * handler that SharedDisplay installs when it opens the connection.
 */
#include "gl/GlxPlatform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <mutex>

namespace qorgl {
namespace {

thread_local int t_lastError = 0;
// The X error raised on this thread since the last ErrorTrap began.
thread_local int t_xError = 0;

int RecordXError(Display*, XErrorEvent* event) {
  t_xError = event->error_code;
  return 0;
}

// Collects the X errors that a sequence of requests raises: the server
// reports them asynchronously, so Check() waits for its answers first.
class ErrorTrap {
 public:
  // Syncing before the reset lets errors of earlier requests arrive first, so they are not blamed
  // on the trapped ones. Traps on a thread share one variable, so starting a second trap wipes
  // what the first had caught.
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    t_xError = 0;
  }
  int Check() {
    XSync(display_, False);
    return t_xError;
  }

 private:
  Display* display_;
};

// GLX's own errors have codes above the core ones and take the default, as does 0, which means
// that no X error was caught.
int MapXError(int xerror) {
  switch (xerror) {
    case BadWindow:
    case BadDrawable:
      return kErrorInvalidWindowHandle;
    case BadMatch:
      return kErrorInvalidPixelFormat;
    default:
      return kErrorInvalidHandle;
  }
}

bool HasGlxExtension(Display* display, int screen, const char* name) {
  const char* list = glXQueryExtensionsString(display, screen);
  const size_t n = std::strlen(name);
  for (const char* p = list; p != nullptr && (p = std::strstr(p, name)) != nullptr; p += n) {
    // Accepts whole names only: a search for GLX_ARB_create_context also hits the front of
    // GLX_ARB_create_context_profile, where the next character is '_', so the loop steps past it.
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

}  // namespace

int GetLastError() { return t_lastError; }
void SetLastError(int code) { t_lastError = code; }

Display* SharedDisplay() {
  static std::mutex lock;
  static Display* display = nullptr;
  std::lock_guard<std::mutex> hold(lock);
  if (display == nullptr) {
    // A process that starts before its X server tries again on the next call.
    static std::once_flag threads;
    // XInitThreads has to come before other Xlib calls; the flag keeps a retry after a failed open
    // from repeating it.
    std::call_once(threads, [] { XInitThreads(); });
    display = XOpenDisplay(nullptr);
    if (display != nullptr) XSetErrorHandler(RecordXError);
  }
  return display;
}

bool ScreenSize(int* width, int* height) {
  Display* display = SharedDisplay();
  if (display == nullptr) {
    SetLastError(kErrorDcNotFound);
    return false;
  }
  const int screen = DefaultScreen(display);
  *width = DisplayWidth(display, screen);
  *height = DisplayHeight(display, screen);
  return true;
}

GLXFBConfig ChooseConfig(Display* display, const int* attribs) {
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attribs, &count);
  GLXFBConfig chosen = count > 0 ? configs[0] : nullptr;
  // Frees the array alone; the chosen configuration is a handle that stays valid.
  if (configs != nullptr) XFree(configs);
  SetLastError(chosen != nullptr ? 0 : kErrorInvalidPixelFormat);
  return chosen;
}

GLXFBConfig ConfigForWindow(Display* display, Window window, const int* attribs) {
  XWindowAttributes wa;
  ErrorTrap trap(display);
  // Window 0 is never sent to the server. The attributes are filled only on success, so wa is read
  // after the check below.
  const Status ok = window != 0 ? XGetWindowAttributes(display, window, &wa) : 0;
  if (trap.Check() != 0 || ok == 0) {
    SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  const VisualID visual = XVisualIDFromVisual(wa.visual);
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, XScreenNumberOfScreen(wa.screen), attribs, &count);
  GLXFBConfig chosen = nullptr;
  for (int i = 0; i < count && chosen == nullptr; ++i) {
    int id = 0;
    if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &id) == Success &&
        static_cast<VisualID>(id) == visual)
      chosen = configs[i];
  }
  if (configs != nullptr) XFree(configs);
  SetLastError(chosen != nullptr ? 0 : kErrorInvalidPixelFormat);
  return chosen;
}

Window CreateHiddenWindow(Display* display, GLXFBConfig config, const char* title, int width,
                          int height) {
  XVisualInfo* vi = glXGetVisualFromFBConfig(display, config);
  if (vi == nullptr || width <= 0 || height <= 0) {
    if (vi != nullptr) XFree(vi);
    SetLastError(kErrorInvalidPixelFormat);
    return 0;
  }
  ErrorTrap trap(display);
  const Window root = RootWindow(display, vi->screen);
  XSetWindowAttributes swa;
  std::memset(&swa, 0, sizeof swa);
  // A window whose visual or depth differs from the root's cannot inherit the root's colormap or
  // border; without both attributes the server would answer BadMatch.
  swa.colormap = XCreateColormap(display, root, vi->visual, AllocNone);
  swa.border_pixel = 0;
  Window window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, vi->depth, InputOutput,
                                vi->visual, CWColormap | CWBorderPixel, &swa);
  XFree(vi);
  if (window != 0 && title != nullptr) XStoreName(display, window, title);
  // Xlib picks the window id on the client side, so a non-zero id proves nothing until the
  // server's answers are in.
  const int xerror = trap.Check();
  if (xerror != 0 || window == 0) {
    if (window != 0) XDestroyWindow(display, window);
    XFreeColormap(display, swa.colormap);
    SetLastError(MapXError(xerror));
    return 0;
  }
  SetLastError(0);
  return window;
}

void DestroyHiddenWindow(Display* display, Window window) {
  if (display == nullptr || window == 0) return;
  ErrorTrap trap(display);
  XWindowAttributes wa;
  // The colormap's id is kept nowhere but in the window's attributes, so it is read before the
  // window goes.
  const Status ok = XGetWindowAttributes(display, window, &wa);
  XDestroyWindow(display, window);
  if (ok != 0) XFreeColormap(display, wa.colormap);
  trap.Check();
}

GLXContext CreateContext(Display* display, GLXFBConfig config, int major, int minor) {
  using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
  GLXContext context = nullptr;
  ErrorTrap trap(display);
  auto createAttribs = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  // glXGetProcAddressARB may return a pointer even for a function that is not supported, so the
  // extension list must agree.
  if (createAttribs != nullptr && HasGlxExtension(display, DefaultScreen(display), "GLX_ARB_create_context")) {
    // The renderer draws with client-side arrays and wide lines.
    const int attribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, major,
                           GLX_CONTEXT_MINOR_VERSION_ARB, minor,
                           GLX_CONTEXT_PROFILE_MASK_ARB,  GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                           None};
    context = createAttribs(display, config, nullptr, True, attribs);
    // A version the server cannot give comes back as an X error, which leads to the classic call
    // below instead of to failure.
    if (trap.Check() != 0) context = nullptr;
  }
  if (context == nullptr) {
    ErrorTrap retry(display);
    context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (retry.Check() != 0 && context != nullptr) {
      glXDestroyContext(display, context);
      context = nullptr;
    }
  }
  SetLastError(context != nullptr ? 0 : kErrorInvalidHandle);
  return context;
}

bool MakeCurrent(Display* display, GLXDrawable drawable, GLXContext context) {
  ErrorTrap trap(display);
  const Bool ok = glXMakeCurrent(display, context != nullptr ? drawable : None, context);
  const int xerror = trap.Check();
  if (ok == False || xerror != 0) {
    // The X error is preferred as the more exact: BadMatch gives 2000, while a refusal without an
    // X error gives 6.
    SetLastError(xerror != 0 ? MapXError(xerror) : kErrorInvalidHandle);
    return false;
  }
  SetLastError(0);
  return true;
}

void DeleteContext(Display* display, GLXContext context) {
  if (display == nullptr || context == nullptr) return;
  if (glXGetCurrentContext() == context) glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
}

}  // namespace qorgl
