#pragma once
// User messages between a page's plug-in elements in the web process
// (web_plugins.h) and the browser process that runs their plug-ins
// (page_plugins.h).
//
// page to browser process:
//   "qor:plugin-new"  (is)    element id (1, 2, ... in the page's order), MIME type
//   "qor:plugin-rect" (iiiii) id, x, y, width, height of its content box in
//                             the view's logical pixels (its zoom applied)
//   "qor:plugin-post" (ibs)   id, whether the value was a string, the text
//   "qor:plugin-focus" (ib)   id, whether the element has the page's focus
//   "qor:plugin-gone" (i)     id: the element left its document
// browser process to page:
//   "qor:plugin-msg"  (is)    id, a text the instance posted

namespace qor::cef {

inline constexpr char kPluginNew[] = "qor:plugin-new";
inline constexpr char kPluginRect[] = "qor:plugin-rect";
inline constexpr char kPluginPost[] = "qor:plugin-post";
inline constexpr char kPluginFocus[] = "qor:plugin-focus";
inline constexpr char kPluginGone[] = "qor:plugin-gone";
inline constexpr char kPluginMessage[] = "qor:plugin-msg";

}  // namespace qor::cef
