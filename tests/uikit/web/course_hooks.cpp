// The course tests' part of the renderer module: a "qorcourse" object in
// every script context of WebKit's web processes.
//
//   qorcourse.clock(ms[, fresh])
//                              the page-turn throttle reads ms from now on
//                              (fresh: and forgets its last turn); no
//                              argument: the process clock again
//   qorcourse.pid()            the web process's id
//   qorcourse.alias(f, name)   a function of that name calling f's handler
//   qorcourse.classroom(listing)
//                              a begun class (7, "c1") whose course folder
//                              500 lists the listing's JSON, with the
//                              signalling SDK's courseware requests
//                              recorded instead of sent
//   qorcourse.sdkCalls(), qorcourse.mediaCalls()
//                              the courseware requests and course media
//                              calls so far, one text each
//   qorcourse.respond(name, msg, code)
//                              the course manager's notification from a
//                              thread of its own (name null: a null name)
//   qorcourse.page(id, page), qorcourse.status(id, status)
//                              page and status changes (id as decimal
//                              text) from a thread of its own
//   qorcourse.idOf(object)     the course object's id
//   qorcourse.alive(id)        whether the course object of that id lives
//   qorcourse.deliver(id, name)
//                              a message to the course object of that id,
//                              as the manager hands it on
//   qorcourse.collect()        a full collection of the script heap
//   qorcourse.watch()          from now on a delegate that sorts after
//                              every course object records the names of
//                              the browser messages that reach it; true
//                              when it does sort after them all;
//                              qorcourse.watched() lists them

#include <json/value.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "cef/cef_process_message.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "hook_object.h"
#include "native/pages/V8CoursesMgr.h"
#include "native/course/CourseListMgr.h"
#include "native/course/CoursePlayer.h"
#include "native/course/CoursesMgr.h"
#include "native/player/MediaManager.h"

namespace {

using client::ClientAppRenderer;

std::atomic<std::int64_t> g_course_ms{0};
std::int64_t CourseMs() { return g_course_ms.load(); }

std::mutex g_sdk_lock;
std::vector<std::string> g_sdk_calls;
void NoteSdk(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_sdk_lock);
  g_sdk_calls.push_back(line);
}
std::string Text(const char* text) { return text ? text : ""; }

int RecordBegin(int* serial, int64_t id, int, const char* name, const char**, int, int64_t, const char*,
                const char*, const char* path, int type, int64_t folder, char* uuid) {
  *serial = 1;
  const std::string made = "uuid-" + std::to_string(id);
  std::snprintf(uuid, 64, "%s", made.c_str());
  NoteSdk("Begin " + std::to_string(id) + " " + Text(name) + " [" + Text(path) + "] " + std::to_string(type) + " " +
          std::to_string(folder));
  return 0;
}
int RecordUpdate(int* serial, const char* uuid, int64_t, const char*, const char*, int action, int64_t time,
                 int number, int sub, const char* path, int type, int64_t) {
  *serial = 1;
  NoteSdk("Update " + Text(uuid) + " " + std::to_string(action) + " " + std::to_string(time) + " " +
          std::to_string(number) + " " + std::to_string(sub) + " [" + Text(path) + "] " + std::to_string(type));
  return 0;
}
int RecordEnd(int* serial, const char* uuid, int64_t, const char*, const char*, const char* path, int type) {
  *serial = 1;
  NoteSdk("End " + Text(uuid) + " [" + Text(path) + "] " + std::to_string(type));
  return 0;
}
void RecordCallbacks(const CoursewareCallBackInterface*) {}

std::mutex g_watch_lock;
std::vector<std::string> g_watched;

class Watcher : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    std::lock_guard<std::mutex> guard(g_watch_lock);
    g_watched.push_back(message->GetName());
    return false;
  }
};

CefRefPtr<CefV8Value> Strings(const std::vector<std::string>& texts) {
  CefRefPtr<CefV8Value> out = CefV8Value::CreateArray(static_cast<int>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) out->SetValue(static_cast<int>(i), CefV8Value::CreateString(texts[i]));
  return out;
}

class CourseHooks : public CefV8Handler {
 public:
  explicit CourseHooks(ClientAppRenderer* app) : app_(app) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    auto text = [&](size_t i) {
      return i < args.size() && args[i]->IsString() ? std::string(args[i]->GetStringValue()) : std::string();
    };
    auto number = [&](size_t i) { return i < args.size() ? args[i]->GetIntValue() : 0; };
    auto id = [&](size_t i) { return static_cast<std::int64_t>(std::strtoll(text(i).c_str(), nullptr, 10)); };
    if (name == "clock") {
      if (args.empty()) {
        client::CoursePlayer::SetClockForTesting(nullptr);
      } else {
        g_course_ms = static_cast<std::int64_t>(args[0]->GetDoubleValue());
        client::CoursePlayer::SetClockForTesting(CourseMs);
      }
      if (args.empty() || (args.size() > 1 && args[1]->GetBoolValue())) client::CoursePlayer::ResetPageTurnForTesting();
    } else if (name == "pid") {
      retval = CefV8Value::CreateInt(static_cast<int>(getpid()));
    } else if (name == "alias") {
      retval = CefV8Value::CreateFunction(text(1), args.at(0)->GetFunctionHandler());
    } else if (name == "classroom") {
      client::course::GetCoursewareSdk() = {&RecordBegin, &RecordUpdate, &RecordEnd, &RecordCallbacks};
      client::course::CoursesMgr::SetRequestPauseForTesting(0);
      client::CBusiDataMgr* busi = client::CBusiDataMgr::GetInstance();
      busi->SetPrepareLesson(false);
      busi->SetClassStatus(client::kClassBegun);
      busi->SetClassId(7);
      busi->SetMainClassId(7);
      busi->SetClassCode("c1");
      busi->SetSchoolId("s1");
      client::CourseListMgr::GetInstance()->OnEnterClassRsp(Json::Value());
      client::CourseListMgr::GetInstance()->OnAnalyResponse(text(0), client::course::_qor_course_addr(0), 500);
      client::MediaManager::GetInstance()->ClearCalls();
      std::lock_guard<std::mutex> guard(g_sdk_lock);
      g_sdk_calls.clear();
    } else if (name == "sdkCalls") {
      std::lock_guard<std::mutex> guard(g_sdk_lock);
      retval = Strings(g_sdk_calls);
    } else if (name == "mediaCalls") {
      retval = Strings(client::MediaManager::GetInstance()->Calls());
    } else if (name == "respond") {
      const bool named = !args.empty() && args[0]->IsString();
      const std::string event = text(0), msg = text(1);
      const int code = number(2);
      std::thread([&] { client::course::NotifyBusinessResponse(named ? event.c_str() : nullptr, msg.c_str(), code); })
          .join();
    } else if (name == "page" || name == "status") {
      const std::int64_t course = id(0);
      const int value = number(1);
      std::thread([&] {
        if (name == "page") {
          client::course::NotifyCoursePage(course, value);
        } else {
          client::course::NotifyStatusChanged(course, value);
        }
      }).join();
    } else if (name == "idOf") {
      CefRefPtr<CefBaseRefCounted> data = args.empty() ? nullptr : args[0]->GetUserData();
      auto* object = dynamic_cast<client::V8CoursesMgr*>(data.get());
      retval = CefV8Value::CreateInt(object ? static_cast<int>(object->id()) : -1);
    } else if (name == "alive") {
      retval = CefV8Value::CreateBool(client::V8CoursesMgr::FindInstance(number(0)) != nullptr);
    } else if (name == "deliver") {
      client::V8CoursesMgr::OnProcessSDKMessage(number(0), CefProcessMessage::Create(text(1)));
    } else if (name == "collect") {
      qor::cef::CollectV8Garbage();
    } else if (name == "watch") {
      // In the module's static storage, above every object of the heap.
      static Watcher watcher(app_->delegates());
      bool last = true;
      for (ClientAppRenderer::Delegate* delegate : *app_->delegates()) {
        if (dynamic_cast<client::V8CoursesMgr*>(delegate) && std::less<const void*>()(&watcher, delegate)) last = false;
      }
      std::lock_guard<std::mutex> guard(g_watch_lock);
      g_watched.clear();
      retval = CefV8Value::CreateBool(last);
    } else if (name == "watched") {
      std::lock_guard<std::mutex> guard(g_watch_lock);
      retval = Strings(g_watched);
    }
    return true;
  }

 private:
  ClientAppRenderer* app_;
  IMPLEMENT_REFCOUNTING(CourseHooks);
};

class CourseHooksDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    qortest::BindHooks(context, "qorcourse", new CourseHooks(app.get()),
                       {"clock", "pid", "alias", "classroom", "sdkCalls", "mediaCalls", "respond", "page", "status",
                        "idOf", "alive", "deliver", "collect", "watch", "watched"});
  }
};

}  // namespace

namespace qortest {

void AddCourseHooks(ClientAppRenderer* app) {
  static CourseHooksDelegate hooks(app->delegates());  // lives as long as the web process
}

}  // namespace qortest
