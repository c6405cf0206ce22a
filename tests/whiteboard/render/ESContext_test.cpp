/*
 * Checks how GL contexts are made, bound to a window, refused and released, and how shader and log
 * helpers report failure. Tests that need a display share a fixture that starts Xvfb and holds one
 * zeroed context record; a test fills in a size or a window handle, calls InitGL, and the fixture
 * releases the record afterwards. The plain tests need neither display nor context. Failures are
 * judged by return codes together with the text LogCapture collected, so a capture has to exist
 * before the call it watches.
 */
#include "opengles/ESContext.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "../LogCapture.h"
#include "gl/GlxPlatform.h"
#include "GLFixture.h"
#include "qortest_xvfb.h"

namespace {

using tavlatest::LogCapture;
using tavlatest::RunSelf;

class ESContextTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no GL call runs without a display.
  void SetUp() override { ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started"; }
  // Runs after failed and refused InitGL calls too, so the record may hold no context at this
  // point.
  void TearDown() override { ReleaseEGL(&es_); }
  // Zeroed, so hWnd starts at 0, which selects the hidden window unless a test sets a host window.
  ESContext es_{};
};

// The major version must be read as a whole number: judged by its first digit alone, "10.0.1"
// would count as 1 and be refused. Text that does not begin with a number is unsupported, as are
// empty and null.
TEST(GLVersionGate, LeadingNumberOfTheVersionText) {
  const struct {
    const char* version;
    bool supported;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
      {"2.0", true},
      {"2.1 Mesa 22.3.6", true},
      {"10.0.1", true},
      {"1.4 Mesa 22.3.6", false},
      {"1.5.0 - Build 8.15.10.2900", false},
      {"", false},
      {nullptr, false},
      {"OpenGL ES 3.2", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsGLVersionSupported(c.version), c.supported) << (c.version ? c.version : "(none)");
}

TEST_F(ESContextTest, OffScreenContextRendersIntoFramebufferObjects) {
  es_.width = 640;
  es_.height = 480;
  ASSERT_EQ(InitGL(&es_), 0);
  EXPECT_EQ(es_.hWnd, 0u);
  ASSERT_NE(es_.hGLRC, nullptr);
  EXPECT_TRUE(IsGLVersionSupported(reinterpret_cast<const char*>(glGetString(GL_VERSION))));

  // The hidden window covers the screen whatever the frame size, and is never shown.
  XWindowAttributes wa;
  // hDC is the X window being drawn to. It measures 1920 x 1080 although the record asks for 640 x
  // 480.
  ASSERT_NE(XGetWindowAttributes(es_.display, es_.hDC, &wa), 0);
  EXPECT_EQ(wa.width, 1920);
  EXPECT_EQ(wa.height, 1080);
  EXPECT_EQ(wa.map_state, IsUnmapped);

  // GLEW is loaded, and a framebuffer object takes the drawing.
  ASSERT_NE(glGenFramebuffers, nullptr);
  GLuint texture = 0, fbo = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 64, 64);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[3], 255);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
  // GL keeps an error flag until it is read, so this one check covers the calls above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Released and made again in the same process.
  ReleaseEGL(&es_);
  EXPECT_EQ(es_.hGLRC, nullptr);
  EXPECT_EQ(es_.hDC, 0u);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  // TearDown releases this second context.
  ASSERT_EQ(InitGL(&es_), 0);
  EXPECT_NE(glXGetCurrentContext(), nullptr);
}

TEST_F(ESContextTest, HostWindowKeepsItsWindowAndRefusesABadOne) {
  Display* display = qorgl::SharedDisplay();
  const int attribs[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                         GLX_DOUBLEBUFFER, True, GLX_DEPTH_SIZE, 24, None};
  GLXFBConfig config = qorgl::ChooseConfig(display, attribs);
  ASSERT_NE(config, nullptr);
  const Window host = qorgl::CreateHiddenWindow(display, config, "host", 320, 240);
  ASSERT_NE(host, 0u);
  XMapWindow(display, host);
  // XSync waits until the server has handled the mapping, so the window exists on screen before GL
  // draws to it and reads pixels back.
  XSync(display, False);

  // The second pass shows that the first release left the host's window usable. hWnd is set anew
  // each time, so nothing depends on whether the release keeps it.
  for (int bind = 0; bind < 2; ++bind) {
    es_.hWnd = host;
    ASSERT_EQ(InitGL(&es_), 0) << "bind " << bind;
    EXPECT_EQ(es_.hDC, host);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    ReleaseEGL(&es_);
    XWindowAttributes wa;
    EXPECT_NE(XGetWindowAttributes(display, host, &wa), 0) << "the host's window stays";
  }
  qorgl::DestroyHiddenWindow(display, host);

  LogCapture log;
  es_.hWnd = host;  // destroyed by now
  // Xlib's default error handler ends the process on a bad window, so the stale handle has to be
  // caught and turned into a return code.
  EXPECT_EQ(InitGL(&es_), qorgl::kErrorInvalidWindowHandle);
  const std::string text = log.Take();
  EXPECT_NE(text.find("DescribePixelFormat failed"), std::string::npos) << text;
  // Keeps TearDown from being handed the handle of a destroyed window.
  es_.hWnd = 0;
}

TEST_F(ESContextTest, OldDriverIsRefusedWithTheUpgradeMessage) {
  const char* override = std::getenv("MESA_GL_VERSION_OVERRIDE");
  // Without the variable, the test starts itself again in a child process that has it from the
  // beginning, and passes if the child exits with 0. The child finds the variable set and goes on
  // to the real checks. The name given to RunSelf must follow any renaming of this test.
  if (override == nullptr) {
    EXPECT_EQ(RunSelf("ESContextTest.OldDriverIsRefusedWithTheUpgradeMessage", "MESA_GL_VERSION_OVERRIDE=1.4"),
              0);
    return;
  }
  LogCapture log;
  EXPECT_EQ(InitGL(&es_), kGLVersionTooOld);
  EXPECT_EQ(es_.lastError, kGLVersionTooOld);
  const std::string text = log.Take();
  EXPECT_NE(text.find("OpenGL 2.0 or higher is required (your version is 1.4"), std::string::npos) << text;
  EXPECT_NE(text.find("Please upgrade the driver of your video card. OpenGL version too old"),
            std::string::npos)
      << text;
}

TEST_F(ESContextTest, ShaderAndProgramFailuresGiveZeroAndTheDriversLog) {
  ASSERT_EQ(InitGL(&es_), 0);
  // GLSL treats a source without a #version line as version 110, so this shader matches the
  // fragment shader, which states it.
  const char* vertex = "attribute vec4 a_position; varying vec4 v_color;\n"
                       "void main() { v_color = a_position; gl_Position = a_position; }\n";
  const char* fragment = "#version 110\nvarying vec4 v_color;\nvoid main() { gl_FragColor = v_color; }\n";
  const GLuint program = linkProgram(vertex, fragment);
  EXPECT_NE(program, 0u);
  glDeleteProgram(program);

  {
    LogCapture log;
    EXPECT_EQ(compileShader(GL_FRAGMENT_SHADER, "void main( { gl_FragColor = vec4(1.0); }"), 0u);
    // The bad fragment source fails while compiling, before any linking, so the log must hold the
    // compile heading twice: once from compileShader, once from here.
    EXPECT_EQ(linkProgram(vertex, "void main() { syntax error }"), 0u);
    const std::string text = log.Take();
    const size_t first = text.find("Error compiling shader:\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("Error compiling shader:\n", first + 1), std::string::npos) << text;
    EXPECT_GT(text.size(), first + 30) << "the driver's log follows";
  }
  {
    // Compiles alone, but reads a varying the vertex shader never writes.
    LogCapture log;
    EXPECT_EQ(linkProgram("void main() { gl_Position = vec4(0.0); }",
                          "varying vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }\n"),
              0u);
    const std::string text = log.Take();
    EXPECT_NE(text.find("Error linking program:\n"), std::string::npos) << text;
  }
  // A failed compile or link shows in the object's status and not in the GL error flag, so the
  // flag must still be clear after all these failures.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ESContext, ReleaseWithoutRecordIsLogged) {
  LogCapture log;
  ReleaseEGL(nullptr);
  EXPECT_NE(log.Take().find("ReleaseEGL Error: esContext==NULL"), std::string::npos);
}

TEST(ESContext, LogMessageIsCutToItsBuffer) {
  LogCapture log;
  esLogMessage("%s", std::string(1000, 'x').c_str());
  const std::string text = log.Take();
  // One byte of the buffer goes to the terminator, so a run of size minus one survives and a run
  // of the full size must not appear. This needs the 1000 characters to exceed the buffer.
  EXPECT_NE(text.find(std::string(kESLogMessageSize - 1, 'x')), std::string::npos);
  EXPECT_EQ(text.find(std::string(kESLogMessageSize, 'x')), std::string::npos);
}

}  // namespace
