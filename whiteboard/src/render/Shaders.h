// GLSL 1.10 sources of the renderer's two programs.
#pragma once

namespace tavla {

// Textured quad: draws the "s_texture_background" sample when "flag" is not 0;
// with flag 0 it lays "s_texture_frame_buffer_line" over it by its alpha.
extern const char* const kTextureVertexShader;
extern const char* const kTextureFragmentShader;

// Flat colour: every vertex takes "u_color".
extern const char* const kColorVertexShader;
extern const char* const kColorFragmentShader;

}  // namespace tavla
