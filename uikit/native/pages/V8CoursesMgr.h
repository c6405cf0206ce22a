#pragma once
// "qorCoursesMgr": the page's door to the course manager. It lists the
// course folder, asks the browser for a courseware file, carries the course
// player as "coursePlayerManager", and is the manager's listener: every
// course notification reaches the page function stored under its name.
//
// Threads: page calls and deliveries run on the renderer thread. The
// listener operations run on the manager's threads under its listener
// lock; they only build a message and post it, also when raised on the
// renderer thread, so a page function may call the player again (the
// manager's listener lock is not re-entrant). Browser messages offered to
// the page are delivered at once.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "cef/shared/renderer/v8_script_objects.h"
#include "native/course/CoursePlayer.h"
#include "native/course/CoursesMgr.h"

namespace client {

class V8CoursesMgr : public course::ICourseBusiness, public V8ScriptObject {
 public:
  static V8ObjectSet& Registry();
  V8CoursesMgr(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id);
  ~V8CoursesMgr() override;

  void BusinessResponse(const char* name, const char* msg, int code) override;
  void UpdateCoursePage(int64_t courseId, int page) override;
  void OnStatuChanged(int64_t courseId, int status) override;

  // The method "GetTopFolder" is also an event name: binding its function
  // must not take it as the page's event function.
  using V8ScriptObject::Set;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;

  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;

  // To the course object of that id, on the renderer thread; any thread.
  static void OnProcessSDKMessage(std::int64_t id, CefRefPtr<CefProcessMessage> message);
  using V8ScriptObject::OnProcessSDKMessage;

  // The id registry (object ids from 0, in construction order).
  static void AddInstance(std::int64_t id, V8CoursesMgr* object);
  static void RemoveInstance(std::int64_t id);
  // A counted reference while the object is alive, else null.
  static CefRefPtr<V8CoursesMgr> FindInstance(std::int64_t id);

  std::int64_t id() const { return id_; }
  CefRefPtr<CoursePlayer> player() const { return player_; }

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;
  void AddSubObjects(CefRefPtr<CefV8Value> object) override;

 private:
  ClientAppRenderer::DelegateSet* delegates_;
  CefRefPtr<CoursePlayer> player_;
  std::set<std::string> ignored_;
  const std::int64_t id_;
};

}  // namespace client
