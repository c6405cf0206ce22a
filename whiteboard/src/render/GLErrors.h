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

// Runs one GL call and checks the error queue under the call's own text.
#define TAVLA_GL(call)                \
  do {                                \
    call;                             \
    ::tavla::check_GL_errors(#call);  \
  } while (0)

// The smallest power of two not below n; 1 for n <= 1.
int NextPowerOfTwo(int n);
