// The window-system half of OpenGL for the whiteboard renderer: one shared X
// connection, frame-buffer configurations, never-shown windows and GLX
// contexts. GLEW is included first so that its GL declarations win.
//
// Failures set a per-thread code readable with GetLastError(): the Windows
// codes the renderer's callers already know for the same faults.
#pragma once

#include <GL/glew.h>
#include <GL/glx.h>

namespace qorgl {

// No X server could be reached (no DISPLAY, or the server is gone).
constexpr int kErrorDcNotFound = 1425;
// The window id is not a window of the display.
constexpr int kErrorInvalidWindowHandle = 1400;
// No configuration fits, or the window's visual does not match it.
constexpr int kErrorInvalidPixelFormat = 2000;
// The server refused to make or bind the context.
constexpr int kErrorInvalidHandle = 6;

// The error of the last failed call of this layer on the calling thread; 0
// when the last call succeeded.
int GetLastError();
void SetLastError(int code);

// The process-wide connection to the server named by DISPLAY, opened on first
// use after making Xlib thread-safe. It stays open for the life of the
// process; null while no server answers (the next call tries again). X
// protocol errors on it are recorded instead of ending the process.
Display* SharedDisplay();

// Size of the default screen in pixels; false without a display.
bool ScreenSize(int* width, int* height);

// The first configuration, in GLX's order of preference, that meets the
// attribute list (GLX_* pairs ending in None) on the default screen.
GLXFBConfig ChooseConfig(Display* display, const int* attribs);

// Like ChooseConfig, but only configurations of the window's own visual count,
// since an X window cannot change its visual once created.
GLXFBConfig ConfigForWindow(Display* display, Window window, const int* attribs);

// An input-output window of the configuration's visual, at (0, 0), child of
// the root; it is never mapped. 0 on failure.
Window CreateHiddenWindow(Display* display, GLXFBConfig config, const char* title, int width,
                          int height);
// Destroys a window made by CreateHiddenWindow together with its colormap.
void DestroyHiddenWindow(Display* display, Window window);

// A direct-rendering compatibility-profile context of at least the given
// version when GLX_ARB_create_context is there, else a classic one.
GLXContext CreateContext(Display* display, GLXFBConfig config, int major, int minor);

// Binds the context to the drawable on the calling thread (a null context
// releases the current one). False on refusal.
bool MakeCurrent(Display* display, GLXDrawable drawable, GLXContext context);

// Deletes the context, releasing it first when it is current on this thread.
void DeleteContext(Display* display, GLXContext context);

}  // namespace qorgl
