// GL error logging and the small numeric helpers of the render unit. Render
// thread only, with the context current.
#pragma once

namespace tavla {

// Errors drained from the GL queue by one check at most.
constexpr int kMaxGLErrorsPerCheck = 50;

// Drains and logs the GL error queue; `label` names the call just made.
void check_GL_errors(const char* label);

// Logs "GL <name> = <glGetString(e)>".
void printGLString(const char* name, unsigned int e);

}  // namespace tavla

namespace tavla {
// Whether each GL call is checked on its own: while debug logging is on, the
// level at which GL errors are logged. Otherwise the render code drains the
// queue once per stage (check_GL_errors under the stage's name), which keeps
// frames of many strokes from paying a query per call.
bool CheckEachGLCall();
}  // namespace tavla

// Runs one GL call and, when CheckEachGLCall, checks the error queue under
// the call's own text.
#define TAVLA_GL(call)                                            \
  do {                                                            \
    call;                                                         \
    if (::tavla::CheckEachGLCall()) ::tavla::check_GL_errors(#call); \
  } while (0)

// The smallest power of two not below n; 1 for n <= 1.
int NextPowerOfTwo(int n);
