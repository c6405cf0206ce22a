/*
 * Sets up and tears down the OpenGL context through GLX, and builds shader programs for it. InitGL
 * takes the host's window if hWnd is set and otherwise creates a hidden one; both ways choose a
 * configuration, create a context, make it current and then share the version check and extension
 * loading. What a failed step has already stored in the ESContext stays there for ReleaseEGL. The
 * shader functions need that context current and the extension loader run, because their entry
 * points come from it.
 */
#include "opengles/ESContext.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl/GlxPlatform.h"
#include "utility/PrintLog.h"

namespace {

// The hidden window's configuration: single-buffered RGBA with depth and
// stencil. Off screen the renderer draws into framebuffer objects, so any
// window configuration will do when this one is missing.
GLXFBConfig SetupPixelFormat_OffWindows(Display* display) {
  // GLX attribute lists are name and value pairs closed by None, so an entry has to be added as a
  // pair before the end.
  static const int kPreferred[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                   GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8,
                                   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                   GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8,
                                   GLX_DOUBLEBUFFER, False, None};
  static const int kAnyWindow[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                   GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  GLXFBConfig config = qorgl::ChooseConfig(display, kPreferred);
  if (config == nullptr) config = qorgl::ChooseConfig(display, kAnyWindow);
  if (config == nullptr) TAVLA_LOG(tavla::kLogError, "Pixel format selection failed");
  return config;
}

// The host's window has its visual already; a multisampled, double-buffered
// configuration of it is preferred, any RGBA one of it is taken.
GLXFBConfig ChooseWindowFormat(Display* display, Window window) {
  static const int kPreferred[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                   GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8,
                                   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                   GLX_DEPTH_SIZE, 24, GLX_DOUBLEBUFFER, True,
                                   GLX_STENCIL_SIZE, 0, GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, 4,
                                   None};
  static const int kAnyRgba[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                 GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  TAVLA_LOG(tavla::kLogInfo, "wgl.ChoosePixelFormatARB=%p",
            reinterpret_cast<void*>(&glXChooseFBConfig));
  GLXFBConfig config = qorgl::ConfigForWindow(display, window, kPreferred);
  // Only an unsuitable format leads to a second try with fewer demands. With any other error
  // config stays null, and the caller reads the reason from GetLastError.
  if (config == nullptr && qorgl::GetLastError() == qorgl::kErrorInvalidPixelFormat)
    config = qorgl::ConfigForWindow(display, window, kAnyRgba);
  int id = 0;
  // id stays 0 in the log when no configuration was found.
  if (config != nullptr) glXGetFBConfigAttrib(display, config, GLX_FBCONFIG_ID, &id);
  TAVLA_LOG(tavla::kLogInfo, "ChoosePixelFormatARB pixelFormat=%d", id);
  return config;
}

// Steps shared by both forms once the context is current: the version gate
// and the extension loader.
int FinishInitGL(ESContext* esContext) {
  // Needs a current context: without one glGetString returns null, which the version check
  // refuses. It is a core GL call, so it can run before the extension loader.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  TAVLA_LOG(tavla::kLogInfo, "OpenGL version = %s", version != nullptr ? version : "");
  if (!IsGLVersionSupported(version)) {
    char message[kGLVersionMessageSize];
    std::snprintf(message, sizeof message,
                  "OpenGL 2.0 or higher is required (your version is %s). Please upgrade the "
                  "driver of your video card.",
                  version != nullptr ? version : "");
    TAVLA_LOG(tavla::kLogError, "%s OpenGL version too old", message);
    esContext->lastError = kGLVersionTooOld;
    return kGLVersionTooOld;
  }
  // GLEW looks up its function pointers through the current context, so this cannot move ahead of
  // MakeCurrent.
  const GLenum err = glewInit();
  if (err != GLEW_OK) {
    TAVLA_LOG(tavla::kLogError, "glewInit error %s\n",
              reinterpret_cast<const char*>(glewGetErrorString(err)));
    return kGLEWInitFailed;
  }
  return 0;
}

int InitWindowGL(ESContext* esContext, Display* display) {
  const Window window = esContext->hWnd;
  // The drawable is the host's own window. ReleaseEGL tells it from a hidden one by hWnd, so it
  // will not destroy it.
  esContext->hDC = window;
  GLXFBConfig config = ChooseWindowFormat(display, window);
  if (config == nullptr) {
    // Fetched before anything is logged, so the code returned is the one left by the failed step.
    const int err = qorgl::GetLastError();
    TAVLA_LOG(tavla::kLogError, "err=%d", err);
    TAVLA_LOG(tavla::kLogError, "DescribePixelFormat failed");
    return err;
  }
  // Asks for a 2.0 context, the same minimum that FinishInitGL checks against the version the
  // driver reports.
  esContext->hGLRC = qorgl::CreateContext(display, config, 2, 0);
  if (esContext->hGLRC == nullptr) {
    const int err = qorgl::GetLastError();
    TAVLA_LOG(tavla::kLogError, "wglCreateContext failed, err=%d", err);
    return err;
  }
  if (!qorgl::MakeCurrent(display, window, esContext->hGLRC)) {
    const int err = qorgl::GetLastError();
    TAVLA_LOG(tavla::kLogError, "wglMakeCurrent failed, err=%d", err);
    return err;
  }
  return FinishInitGL(esContext);
}

int InitOffScreenGL(ESContext* esContext, Display* display) {
  int screenWidth = 0, screenHeight = 0;
  qorgl::ScreenSize(&screenWidth, &screenHeight);
  TAVLA_LOG(tavla::kLogDebug, "screenWidth=%d, screenHeight=%d", screenWidth, screenHeight);
  GLXFBConfig config = SetupPixelFormat_OffWindows(display);
  // A missing configuration and a failed window creation both end as 0 and share the error branch
  // below.
  const Window hidden =
      config != nullptr ? qorgl::CreateHiddenWindow(display, config, "opengl", screenWidth, screenHeight) : 0;
  if (hidden == 0) {
    esContext->lastError = qorgl::GetLastError();
    TAVLA_LOG(tavla::kLogError, "createGLWindow failed, err=%d", esContext->lastError);
    return esContext->lastError;
  }
  // Stored before the context is created, so that ReleaseEGL can still destroy the window if a
  // later step fails.
  esContext->hDC = hidden;
  // Uses the configuration the window was made with, since GLX requires a context and its drawable
  // to be compatible.
  esContext->hGLRC = qorgl::CreateContext(display, config, 2, 0);
  if (esContext->hGLRC == nullptr) {
    esContext->lastError = qorgl::GetLastError();
    TAVLA_LOG(tavla::kLogError, "wglCreateContext failed, err=%d", esContext->lastError);
    return esContext->lastError;
  }
  if (!qorgl::MakeCurrent(display, hidden, esContext->hGLRC)) {
    esContext->lastError = qorgl::GetLastError();
    TAVLA_LOG(tavla::kLogError, "wglMakeCurrent failed, err=%d", esContext->lastError);
    return esContext->lastError;
  }
  return FinishInitGL(esContext);
}

}  // namespace

bool IsGLVersionSupported(const char* version) {
  // A desktop GL version string begins with its number. One that begins with text, such as "OpenGL
  // ES 2.0", is refused here.
  if (version == nullptr || !std::isdigit(static_cast<unsigned char>(version[0]))) return false;
  // strtol stops at the dot, so only the major number counts: "1.4" gives 1 and is refused, "2.1"
  // gives 2 and "10.0" gives 10.
  return std::strtol(version, nullptr, 10) >= 2;
}

int InitGL(ESContext* esContext) {
  Display* display = qorgl::SharedDisplay();
  if (display == nullptr) {
    // There is no display to ask for an error here, so a fixed code is reported.
    esContext->lastError = qorgl::kErrorDcNotFound;
    TAVLA_LOG(tavla::kLogError, "XOpenDisplay failed, err=%d", esContext->lastError);
    return esContext->lastError;
  }
  esContext->display = display;
  // hWnd picks the path here and is consulted again in ReleaseEGL, so it must keep its value while
  // the context lives.
  return esContext->hWnd != 0 ? InitWindowGL(esContext, display) : InitOffScreenGL(esContext, display);
}

void ReleaseEGL(ESContext* esContext) {
  TAVLA_LOG(tavla::kLogInfo, "ReleaseEGL()");
  if (esContext == nullptr) {
    TAVLA_LOG(tavla::kLogError, "ReleaseEGL Error: esContext==NULL");
    return;
  }
  // The context goes before the window it draws to, and both need the display stored by InitGL.
  qorgl::DeleteContext(esContext->display, esContext->hGLRC);
  esContext->hGLRC = nullptr;
  // The host's window is the host's; only the hidden one is ours.
  if (esContext->hWnd == 0 && esContext->hDC != 0)
    qorgl::DestroyHiddenWindow(esContext->display, esContext->hDC);
  // Cleared for either kind of window; a further call then has no hidden window to destroy.
  esContext->hDC = 0;
}

// Returns the shader's id, or 0 on failure, which GL never gives to a real shader. On success the
// caller owns the shader and has to delete it.
unsigned int compileShader(unsigned int type, const char* source) {
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  // The null length array tells GL that the source ends at its terminating 0.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the terminating 0, so a length of 1 is an empty log and not worth
  // printing.
  if (length > 1) {
    std::vector<char> log(static_cast<size_t>(length));
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    esLogMessage("Error compiling shader:\n%s\n", log.data());
  }
  // A shader that failed to compile still exists and has to be deleted.
  glDeleteShader(shader);
  return 0;
}

// Compiles both stages and links them into a program the caller owns; 0 stands for failure at any
// stage. The compiler or linker log has been written by then if the driver supplied one.
unsigned int linkProgram(const char* vertexSource, const char* fragmentSource) {
  const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexSource);
  if (vertexShader == 0) return 0;
  const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (fragmentShader == 0) {
    // The vertex shader compiled but no program holds it yet, so it is deleted here.
    glDeleteShader(vertexShader);
    return 0;
  }
  const GLuint program = glCreateProgram();
  if (program == 0) return 0;
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  // Deleting marks them; they live on while attached to the program.
  glDeleteShader(vertexShader);
  glDeleteShader(fragmentShader);
  // Linking reports failure through this status, not through a return value; two shaders that
  // compile alone can still disagree on their shared variables.
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length > 1) {
    std::vector<char> log(static_cast<size_t>(length));
    glGetProgramInfoLog(program, length, nullptr, log.data());
    esLogMessage("Error linking program:\n%s\n", log.data());
  }
  glDeleteProgram(program);
  return 0;
}

void esLogMessage(const char* format, ...) {
  char buffer[kESLogMessageSize];
  va_list args;
  va_start(args, format);
  // Text that does not fit is cut to the buffer size less one and still terminated, so a long
  // shader log loses its end.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Passed as an argument and not as the format, so a percent sign in a driver's log is printed as
  // it is.
  TAVLA_LOG(tavla::kLogInfo, "%s", buffer);
}
