#pragma once
// The C boundary between a plug-in host and a plug-in library. The host
// hands the library a lookup for its browser interface; the library answers
// with its instance interface. Every call runs on the plug-in's main thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PP_Instance;
typedef int32_t PP_Module;

#define PP_OK 0
#define PP_ERROR_ABORTED (-3)
#define PP_ERROR_FAILED (-2)

typedef enum {
  PP_INPUTEVENT_TYPE_UNDEFINED = -1,
  PP_INPUTEVENT_TYPE_MOUSEDOWN = 0,
  PP_INPUTEVENT_TYPE_MOUSEUP = 1,
  PP_INPUTEVENT_TYPE_MOUSEMOVE = 2,
  PP_INPUTEVENT_TYPE_MOUSEENTER = 3,
  PP_INPUTEVENT_TYPE_MOUSELEAVE = 4,
  PP_INPUTEVENT_TYPE_WHEEL = 5,
  PP_INPUTEVENT_TYPE_RAWKEYDOWN = 6,
  PP_INPUTEVENT_TYPE_KEYDOWN = 7,
  PP_INPUTEVENT_TYPE_KEYUP = 8,
  PP_INPUTEVENT_TYPE_CHAR = 9
} PP_InputEvent_Type;

typedef enum {
  PP_INPUTEVENT_MOUSEBUTTON_NONE = -1,
  PP_INPUTEVENT_MOUSEBUTTON_LEFT = 0,
  PP_INPUTEVENT_MOUSEBUTTON_MIDDLE = 1,
  PP_INPUTEVENT_MOUSEBUTTON_RIGHT = 2
} PP_InputEvent_MouseButton;

typedef enum {
  PP_INPUTEVENT_CLASS_MOUSE = 1 << 0,
  PP_INPUTEVENT_CLASS_KEYBOARD = 1 << 1,
  PP_INPUTEVENT_CLASS_WHEEL = 1 << 2
} PP_InputEvent_Class;

typedef enum { PP_IMAGEDATAFORMAT_BGRA_PREMUL = 0, PP_IMAGEDATAFORMAT_RGBA_PREMUL = 1 } PP_ImageDataFormat;

typedef enum {
  PP_MOUSECURSOR_TYPE_CUSTOM = -1,
  PP_MOUSECURSOR_TYPE_POINTER = 0,
  PP_MOUSECURSOR_TYPE_NONE = 37
} PP_MouseCursor_Type;

// One input event as the host delivers it; positions in the view's logical
// pixels.
struct PP_QorInputEvent {
  int32_t type;
  int32_t button;
  float x;
  float y;
  float wheel_x;
  float wheel_y;
  uint32_t key_code;
};

typedef void (*PP_QorCompletion)(void* user_data, int32_t result);

// The largest surface a host holds (its pixels travel whole between the
// processes): each side at most PP_QOR_MAX_SURFACE_SIDE device pixels, and
// the pixels, 4 bytes each, at most PP_QOR_MAX_SURFACE_BYTES. A view, a
// surface or an image beyond it is refused, never allocated.
#define PP_QOR_MAX_SURFACE_SIDE 16384
#define PP_QOR_MAX_SURFACE_BYTES (60u * 1024u * 1024u)
static inline int PP_QorSurfaceFits(double width, double height) {
  return width >= 0 && height >= 0 && width <= PP_QOR_MAX_SURFACE_SIDE && height <= PP_QOR_MAX_SURFACE_SIDE &&
         width * height * 4 <= (double)PP_QOR_MAX_SURFACE_BYTES;
}

#define PPB_QOR_HOST_INTERFACE "PPB_QorHost;1.0"
struct PPB_QorHost_1_0 {
  void (*PostMessage)(PP_Instance instance, const char* text, uint32_t length);
  void (*RequestInputEvents)(PP_Instance instance, uint32_t classes);
  // A surface of that size bound to the instance; false when refused.
  int32_t (*BindSurface)(PP_Instance instance, int32_t width, int32_t height, float scale, int32_t opaque);
  // Shows the surface's pixels (4 bytes each, rows of width); the
  // completion runs once the host has shown them.
  int32_t (*Flush)(PP_Instance instance, const uint8_t* pixels, int32_t width, int32_t height,
                   PP_QorCompletion completion, void* user_data);
  void (*SetCursor)(PP_Instance instance, int32_t type, const uint8_t* bgra, int32_t width, int32_t height,
                    int32_t hot_x, int32_t hot_y);
  // Copies what the instance last flushed into pixels (width x height x 4
  // bytes); zero where nothing of that size was flushed.
  void (*ReadSurface)(PP_Instance instance, uint8_t* pixels, int32_t width, int32_t height);
};

#define PPP_QOR_INSTANCE_INTERFACE "PPP_QorInstance;1.0"
struct PPP_QorInstance_1_0 {
  int32_t (*DidCreate)(PP_Instance instance);
  void (*DidDestroy)(PP_Instance instance);
  void (*DidChangeView)(PP_Instance instance, int32_t width, int32_t height, float scale);
  void (*DidChangeFocus)(PP_Instance instance, int32_t has_focus);
  int32_t (*HandleInputEvent)(PP_Instance instance, const struct PP_QorInputEvent* event);
  // is_string 0: a value that is not a string.
  void (*HandleMessage)(PP_Instance instance, const char* text, uint32_t length, int32_t is_string);
};

typedef const void* (*PPB_GetInterface)(const char* name);

#define PP_EXPORT __attribute__((visibility("default")))
PP_EXPORT int32_t PPP_InitializeModule(PP_Module module, PPB_GetInterface get_browser_interface);
PP_EXPORT const void* PPP_GetInterface(const char* interface_name);
PP_EXPORT void PPP_ShutdownModule(void);

#ifdef __cplusplus
}
#endif
