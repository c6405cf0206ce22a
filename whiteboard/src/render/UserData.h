// The renderer's GL names and locations, hung on ESContext::userData. Made
// with `new UserData()` (zero-filled) by the binder, filled by the renderer's
// Init on the render thread, deleted by its UnInit.
#pragma once

#include <cstdint>

struct UserData {
  uint32_t programObject;   // textured quads: page images, placed images, board, final copy
  uint32_t programObject1;  // flat colour: every stroke
  int32_t samplerLoc;           // "s_texture_background"
  int32_t frameBufferLineLoc;   // "s_texture_frame_buffer_line"
  int32_t flagLoc;              // "flag"
  int32_t a_position_location;  // "a_position" of programObject
  int32_t a_texture_location;   // "a_texCoord" of programObject
  int32_t a_position_location1; // "a_position" of programObject1
  int32_t a_color_location;     // "a_color" of programObject1
  int32_t u_color_location;     // "u_color" of programObject1
  uint32_t fbo;
  uint32_t fbo1;
  uint32_t frame_buffer_texture;
  uint32_t depthRenderBuffer;
  uint32_t frame_buffer_texture1;
  uint32_t depthRenderBuffer1;
  uint32_t multisample_fbo[2];  // only the first is drawn into
  uint32_t multisample_rbo_color[2];
  uint32_t multisample_rbo_depth[2];
  uint32_t wb_texture;  // background of the fixed-scale board view
};
