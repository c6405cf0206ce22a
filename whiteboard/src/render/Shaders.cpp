/*
 * Holds the shader texts as constants. The texture pair hands each vertex's texture coordinate on
 * to a fragment stage that mixes two samplers, and the colour pair carries one uniform colour
 * through to the fragments.
 */
#include "render/Shaders.h"

namespace tavla {

// Literals placed side by side are joined, so this becomes the first line of a source. The newline
// at its end is needed because a directive takes up its whole line.
#define TAVLA_GLSL_VERSION "#version 110\t\t\t\t\t\t\t\t\n"

const char* const kTextureVertexShader =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "varying vec2 v_texCoord;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "}\n";

// The line colour is weighted by its own alpha here: at 0.25 the result is a quarter line and
// three quarters background.
const char* const kTextureFragmentShader =
    TAVLA_GLSL_VERSION
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D s_texture_background;\n"
    "uniform sampler2D s_texture_frame_buffer_line;\n"
    "uniform int flag;\n"
    "void main()\n"
    "{\n"
    "  vec4 background = texture2D(s_texture_background, v_texCoord);\n"
    "  if (flag == 0) {\n"
    "    vec4 line = texture2D(s_texture_frame_buffer_line, v_texCoord);\n"
    "    if (line.a == 1.0)\n"
    "      gl_FragColor = line;\n"
    "    else if (line.a > 0.0)\n"
    "      gl_FragColor = line * line.a + background * (1.0 - line.a);\n"
    "    else\n"
    "      gl_FragColor = background;\n"
    "  } else {\n"
    "    gl_FragColor = background;\n"
    "  }\n"
    "}\n";

const char* const kColorVertexShader =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "uniform vec4 u_color;\n"
    "varying vec4 v_color;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = a_position;\n"
    "  v_color = u_color;\n"
    "}\n";

const char* const kColorFragmentShader =
    TAVLA_GLSL_VERSION
    "varying vec4 v_color;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = v_color;\n"
    "}\n";

#undef TAVLA_GLSL_VERSION

}  // namespace tavla
