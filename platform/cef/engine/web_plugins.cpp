#include "web_plugins.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "plugin_registry.h"
#include "script_text.h"

namespace qor::cef {
namespace {

// A text a page posts is cut here: the plug-in's messages are small JSON
// objects, and one user message must not grow without bound.
constexpr size_t kMaxPostedText = 1 << 20;

// The script, in the page's own world (the page calls `postMessage` and
// listens to the element): it finds the elements of a registered type as
// they are parsed or inserted, and reports each one's content box whenever
// layout may have moved it. `native` is the layer's function; the script
// returns the function that delivers the plug-in's texts.
constexpr char kElementScript[] = R"JS((function(native, types) {
  'use strict';
  var entries = new WeakMap(), live = new Map(), pending = false, ticking = false;
  var sizes = window.ResizeObserver ? new ResizeObserver(schedule) : null;
  function typeOf(e) { return String(e.getAttribute('type') || '').trim().toLowerCase(); }
  function isPlugin(n) {
    return n.nodeType === 1 && (n.localName === 'embed' || n.localName === 'object') &&
           types.indexOf(typeOf(n)) >= 0;
  }
  function px(s, name) { return parseFloat(s.getPropertyValue(name)) || 0; }
  // The engine gives an element's box in the units of its own zoom (the
  // CSS "zoom" of it and its ancestors): the view's pixels are those times
  // that zoom.
  function zoomOf(n) {
    var z = 1;
    for (; n && n.nodeType === 1; n = n.parentElement) {
      var v = parseFloat(n.ownerDocument.defaultView.getComputedStyle(n).zoom);
      if (v > 0) z *= v;
    }
    return z;
  }
  function place(entry) {
    var e = entry.element, r = e.getBoundingClientRect(), s = getComputedStyle(e), z = zoomOf(e);
    var left = px(s, 'border-left-width') + px(s, 'padding-left');
    var top = px(s, 'border-top-width') + px(s, 'padding-top');
    var x = (r.left + left) * z, y = (r.top + top) * z;
    var w = Math.max(0, r.width - left - px(s, 'border-right-width') - px(s, 'padding-right')) * z;
    var h = Math.max(0, r.height - top - px(s, 'border-bottom-width') - px(s, 'padding-bottom')) * z;
    if (s.visibility === 'hidden') w = h = 0;
    // Inside frames of the same origin the place is the view's; a frame of
    // another origin hides its element from this one.
    for (var win = window; win !== win.top; win = win.parent) {
      var f = null;
      try { f = win.frameElement; } catch (err) {}
      if (!f) break;
      var fr = f.getBoundingClientRect(), fz = zoomOf(f);
      x += (fr.left + f.clientLeft) * fz;
      y += (fr.top + f.clientTop) * fz;
    }
    var now = [Math.round(x), Math.round(y), Math.round(w), Math.round(h)];
    var key = now.join();
    if (key === entry.rect) return;
    entry.rect = key;
    native('rect', entry.id, now[0], now[1], now[2], now[3]);
  }
  function adopt(e) {
    if (entries.has(e)) return;
    var id = native('new', typeOf(e));
    if (!id) return;
    var entry = {id: id, element: e, rect: ''};
    entries.set(e, entry);
    live.set(id, entry);
    Object.defineProperty(e, 'postMessage', {configurable: true, writable: true, value: function(message) {
      if (live.get(id) === entry) native('post', id, message);
    }});
    if (sizes) sizes.observe(e);
    // The page's keyboard focus on the element is the instance's.
    e.addEventListener('focus', function() { if (live.get(id) === entry) native('focus', id, true); });
    e.addEventListener('blur', function() { if (live.get(id) === entry) native('focus', id, false); });
    place(entry);
  }
  function check() {
    pending = false;
    live.forEach(function(entry, id) {
      if (entry.element.isConnected) return;
      live.delete(id);
      entries.delete(entry.element);
      if (sizes) sizes.unobserve(entry.element);
      native('gone', id);
    });
    var all = document.querySelectorAll('embed, object');
    for (var i = 0; i < all.length; ++i) if (isPlugin(all[i])) adopt(all[i]);
    live.forEach(place);
    if (live.size > 0 && !ticking) {
      ticking = true;
      requestAnimationFrame(tick);
    }
  }
  // Layout moves elements without telling: while there are any, every
  // frame looks (a report goes only for a change).
  function tick() {
    ticking = false;
    if (live.size === 0) return;
    live.forEach(place);
    ticking = true;
    requestAnimationFrame(tick);
  }
  function schedule() {
    if (pending) return;
    pending = true;
    setTimeout(check, 0);
  }
  new MutationObserver(function(records) {
    for (var i = 0; i < records.length; ++i) {
      var r = records[i];
      if (r.type === 'childList') {
        for (var j = 0; j < r.addedNodes.length; ++j) {
          var n = r.addedNodes[j];
          if (isPlugin(n)) adopt(n);
        }
      }
    }
    schedule();
  }).observe(document, {childList: true, subtree: true, attributes: true});
  window.addEventListener('resize', schedule);
  window.addEventListener('scroll', schedule, true);
  window.addEventListener('load', schedule);
  // The document leaves its frame (a navigation, a reload, its frame
  // removed): its elements' instances go now, not when the engine lets go
  // of the frame. Shown again from the page cache, it gets new ones.
  window.addEventListener('pagehide', function() {
    live.forEach(function(entry, id) {
      if (sizes) sizes.unobserve(entry.element);
      native('gone', id);
    });
    live.clear();
    entries = new WeakMap();
  });
  window.addEventListener('pageshow', function(e) { if (e.persisted) schedule(); });
  return function(id, text) {
    var entry = live.get(id);
    if (entry) entry.element.dispatchEvent(new MessageEvent('message', {data: text}));
  };
}))JS";

std::vector<std::string>& Types() {
  static auto* types = new std::vector<std::string>;
  return *types;
}

// One script context of a frame that watches its elements.
struct Watch {
  WebKitWebPage* page = nullptr;
  guint64 page_id = 0;
  JSGlobalContextRef context = nullptr;  // retained
  JSObjectRef deliver = nullptr;         // protected
  std::set<int32_t> elements;
};

struct State {
  std::map<WebKitFrame*, Watch*> frames;
  std::map<guint64, int32_t> last_id;                    // by page
  std::map<std::pair<guint64, int32_t>, Watch*> owners;  // (page, element) -> its context
};

State& S() {
  static auto* state = new State;  // lives as long as the web process
  return *state;
}

// A page's number as it is, within what 32 bits hold: an element made
// huge stays huge, for the browser to refuse.
int32_t Int(JSContextRef ctx, JSValueRef value) {
  const double n = JSValueToNumber(ctx, value, nullptr);
  if (!std::isfinite(n)) return 0;
  return static_cast<int32_t>(std::clamp(n, -1e9, 1e9));
}

void Send(Watch* watch, const char* name, GVariant* parameters) {
  if (!watch->page) return;
  webkit_web_page_send_message_to_view(watch->page, webkit_user_message_new(name, parameters), nullptr, nullptr,
                                       nullptr);
}

// The elements of a context that ends leave the browser's instances too.
void EndWatch(Watch* watch) {
  for (int32_t id : watch->elements) {
    S().owners.erase({watch->page_id, id});
    Send(watch, kPluginGone, g_variant_new("(i)", id));
  }
  watch->elements.clear();
  if (watch->page) g_object_remove_weak_pointer(G_OBJECT(watch->page), reinterpret_cast<gpointer*>(&watch->page));
  if (watch->deliver) JSValueUnprotect(watch->context, watch->deliver);
  if (watch->context) JSGlobalContextRelease(watch->context);
  delete watch;
}

JSValueRef OnNative(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count, const JSValueRef args[],
                    JSValueRef*) {
  auto* frame = static_cast<WebKitFrame*>(JSObjectGetPrivate(function));
  auto found = frame ? S().frames.find(frame) : S().frames.end();
  if (found == S().frames.end() || count < 1) return JSValueMakeUndefined(ctx);
  Watch* watch = found->second;
  // A context of the frame's earlier document has nothing to say.
  if (JSContextGetGlobalContext(ctx) != watch->context) return JSValueMakeUndefined(ctx);
  const std::string kind = ScriptText(ctx, args[0]);
  if (kind == "new" && count >= 2) {
    const int32_t id = ++S().last_id[watch->page_id];
    watch->elements.insert(id);
    S().owners[{watch->page_id, id}] = watch;
    Send(watch, kPluginNew, g_variant_new("(is)", id, ScriptText(ctx, args[1]).c_str()));
    return JSValueMakeNumber(ctx, id);
  }
  if (count < 2) return JSValueMakeUndefined(ctx);
  const int32_t id = Int(ctx, args[1]);
  if (!watch->elements.count(id)) return JSValueMakeUndefined(ctx);
  if (kind == "rect" && count >= 6) {
    Send(watch, kPluginRect,
         g_variant_new("(iiiii)", id, Int(ctx, args[2]), Int(ctx, args[3]), std::max(0, Int(ctx, args[4])),
                       std::max(0, Int(ctx, args[5]))));
  } else if (kind == "post") {
    const bool is_string = count >= 3 && JSValueIsString(ctx, args[2]);
    std::string text = is_string ? ScriptText(ctx, args[2]) : std::string();
    if (text.size() > kMaxPostedText) text.resize(kMaxPostedText);
    // A cut in the middle of a character would not be valid UTF-8.
    while (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) text.pop_back();
    Send(watch, kPluginPost, g_variant_new("(ibs)", id, static_cast<gboolean>(is_string), text.c_str()));
  } else if (kind == "focus" && count >= 3) {
    Send(watch, kPluginFocus, g_variant_new("(ib)", id, static_cast<gboolean>(JSValueToBoolean(ctx, args[2]))));
  } else if (kind == "gone") {
    watch->elements.erase(id);
    S().owners.erase({watch->page_id, id});
    Send(watch, kPluginGone, g_variant_new("(i)", id));
  }
  return JSValueMakeUndefined(ctx);
}

JSClassRef NativeClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "QorPlugins";
    definition.callAsFunction = &OnNative;
    return JSClassCreate(&definition);
  }();
  return cls;
}

void OnFrameGone(gpointer, GObject* object) {
  auto* frame = reinterpret_cast<WebKitFrame*>(object);
  auto found = S().frames.find(frame);
  if (found == S().frames.end()) return;
  Watch* watch = found->second;
  S().frames.erase(found);
  EndWatch(watch);
}

}  // namespace

void SetRegisteredPluginTypes(const std::string& switch_value) {
  Types().clear();
  for (const RegisteredPlugin& plugin : ParseRegisteredPlugins(switch_value, "")) {
    for (const std::string& type : plugin.mime_types) Types().push_back(type);
  }
}

void WatchPluginElements(WebKitWebPage* page, WebKitFrame* frame) {
  if (Types().empty()) return;
  auto found = S().frames.find(frame);
  if (found != S().frames.end()) {
    EndWatch(found->second);
    S().frames.erase(found);
  } else {
    g_object_weak_ref(G_OBJECT(frame), &OnFrameGone, nullptr);
  }
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, webkit_script_world_get_default());
  if (!ctx) return;
  auto* watch = new Watch;
  watch->page = page;
  watch->page_id = webkit_web_page_get_id(page);
  watch->context = JSGlobalContextRetain(ctx);
  S().frames[frame] = watch;
  // The page's weak reference clears the page when it goes.
  g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&watch->page));

  JSObjectRef native = JSObjectMake(ctx, NativeClass(), frame);
  JSValueRef types[64];
  size_t n = 0;
  for (const std::string& type : Types()) {
    if (n == 64) break;
    JSStringRef text = JSStringCreateWithUTF8CString(type.c_str());
    types[n++] = JSValueMakeString(ctx, text);
    JSStringRelease(text);
  }
  JSObjectRef list = JSObjectMakeArray(ctx, n, types, nullptr);
  JSStringRef code = JSStringCreateWithUTF8CString(kElementScript);
  JSValueRef installer = JSEvaluateScript(ctx, code, nullptr, nullptr, 1, nullptr);
  JSStringRelease(code);
  if (!installer || !JSValueIsObject(ctx, installer)) return;
  JSValueRef args[] = {native, list};
  JSValueRef deliver = JSObjectCallAsFunction(ctx, JSValueToObject(ctx, installer, nullptr), nullptr, 2, args, nullptr);
  if (deliver && JSValueIsObject(ctx, deliver)) {
    watch->deliver = JSValueToObject(ctx, deliver, nullptr);
    JSValueProtect(ctx, watch->deliver);
  }
}

bool HandlePluginMessage(WebKitWebPage* page, const std::string& name, GVariant* parameters) {
  if (name != kPluginMessage) return false;
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(is)"))) return true;
  gint32 id = 0;
  const char* text = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &text);
  auto owner = S().owners.find({webkit_web_page_get_id(page), id});
  if (owner == S().owners.end() || !owner->second->deliver) return true;
  Watch* watch = owner->second;
  JSStringRef value = JSStringCreateWithUTF8CString(text);
  JSValueRef args[] = {JSValueMakeNumber(watch->context, id), JSValueMakeString(watch->context, value)};
  JSStringRelease(value);
  JSObjectCallAsFunction(watch->context, watch->deliver, nullptr, 2, args, nullptr);
  return true;
}

}  // namespace qor::cef
