// The GL surface of the whiteboard renderer and the helpers that create it:
// a GLX context bound to the host's X window, or off screen to a hidden
// window of the screen's size while the renderer draws into framebuffer
// objects. Everything here runs on the render thread, which makes the
// context current and keeps it.
#pragma once

#include <cstdint>

// Xlib's and GLX's own names, declared here so that users of the record do
// not pull in the X headers and their macros.
typedef struct _XDisplay Display;
typedef struct __GLXcontextRec* GLXContext;

// One per process, made zero-filled by the binder, which also fills width,
// height and, for a window, hWnd.
struct ESContext {
  void* userData;  // the renderer's UserData; owned by the renderer
  int32_t width;   // surface size in pixels
  int32_t height;
  uint8_t msaaEnabled;  // set by the renderer's Init
  uint8_t pboReadBack;  // set by the renderer's Init
  int32_t lastError;    // what InitGL stored: a platform error code, or kGLVersionTooOld
  unsigned long hWnd;   // the host's X window; 0 off screen
  void* windowReadyEvent;  // set by the engine's own window thread once hWnd exists
  unsigned long hDC;    // the drawable the context is bound to: hWnd, or the hidden window
  GLXContext hGLRC;
  Display* display;     // the connection hDC and hGLRC belong to
};

// InitGL results besides 0 and the platform's error codes.
constexpr int kGLVersionTooOld = -22;
constexpr int kGLEWInitFailed = -33;

// Sizes of the formatted texts.
constexpr int kGLVersionMessageSize = 256;
constexpr int kESLogMessageSize = 512;

// Creates the GL context for the record and makes it current on the calling
// thread; windowed when hWnd is set. Returns 0, a platform error code,
// kGLVersionTooOld (GL below 2.0, with the upgrade message in the log) or
// kGLEWInitFailed.
int InitGL(ESContext* esContext);

// Deletes the context, and the hidden window InitGL made off screen; the
// record may be initialised again afterwards.
void ReleaseEGL(ESContext* esContext);

// True when the leading number of a GL_VERSION text is 2.0 or more; a missing
// text counts as older.
bool IsGLVersionSupported(const char* version);

// Compiles one shader of the given GL type; 0 on failure with the driver's log
// in ours. Needs a current context.
unsigned int compileShader(unsigned int type, const char* source);

// Builds a program from a vertex and a fragment source; 0 on failure.
unsigned int linkProgram(const char* vertexSource, const char* fragmentSource);

// Formats into kESLogMessageSize bytes (longer text is cut) and logs at info.
void esLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
