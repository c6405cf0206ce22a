/*
 * Carries out the page's window, settings, feedback, screenshot and log-upload calls and returns
 * their results as events. A call arrives in Call, which compares the method name with a chain of
 * branches, checks the arguments and then acts through a singleton, a local storage file or a
 * message to the browser process. The remembered window state is one text under one storage key:
 * the window commands write it, while HitCapture and GetWindowState read it. Slow work reports
 * through the static methods NativeResponse and onErrorResult, which know no particular page and
 * reach the instances through Registry. Closing has a fixed order: the reason, the stored state,
 * the leave request, then the message to the browser process.
 */
#include "native/pages/V8NativeControl.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <string>
#include <thread>

#include "business/CBusiDataMgr.h"
#include "native/storage/LocalStorage.h"
#include "native/logging/ModuleLoggers.h"
#include "native/logging/UploadUikitLogMgr.h"
#include "native/course/LocalDbMgr.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/userstatus/UserClassStatusMgr.h"

namespace client {
namespace {

// The values are positional, so a new one must go exactly where V8ObjectTraits expects it. The
// first name list repeats the spellings that Call compares, "MinmizeWindow" and "MaxmizeWindow"
// included; changing a spelling in one place alone cuts the page's method off from its branch. The
// second list names the events sent or forwarded below.
const V8ObjectTraits kNative{"V8NativeControl",
                             logger_names::kV8NativeControl,
                             "V8NativeControlHandler",
                             logger_names::kV8NativeControlHandler,
                             {"MinmizeWindow", "MaxmizeWindow", "RestoreWindow", "CloseWindow", "HitCapture",
                              "HasLiveRoom", "HasDeviceCheck", "GetWindowState", "GetNativeVersion", "FeedBack",
                              "SaveCommonForJs", "GetCommonForJs", "SetConfigForJs", "GetConfigForJs",
                              "SaveScreenShot", "StartUploadUikitLog", "CancelUploadUikitLog"},
                             {"onSaveScreenShot", "OnUploadUikitLogProgess", "onNetStateChangeNtf"},
                             &V8NativeControl::Registry(),
                             "Invalid attribute, must a function",
                             "V8NativeControl::OnProcessSDKMessage",
                             "",
                             false,
                             log4cplus::DEBUG_LOG_LEVEL,
                             "OnProcessSDKMessage context is nullptr. maybe has released",
                             false,
                             "Not find the function = ",
                             nullptr,
                             true,
                             nullptr,
                             " new ",
                             " delete ",
                             false,
                             true,
                             true,
                             false,
                             "OnProcessSDKMessage "};

// Storage key of the remembered state. It holds "1" after maximising or closing and "0" after
// minimising or restoring.
constexpr char kWindowSize[] = "windowSize";
constexpr char kMaximised[] = "1";
constexpr char kNotMaximised[] = "0";
// Compared with CBusiDataMgr::GetRole() to keep a student's maximised window from being dragged.
constexpr int kStudent = 1;

constexpr char kTwoArguments[] = "Invalid arguments; expecting two arguments";
constexpr char kOneArgument[] = "Invalid arguments; expecting one arguments";
constexpr char kFirstString[] = "Invalid arguments; first expeccting a string";
constexpr char kSecondString[] = "Invalid arguments; second expeccting a string";
constexpr char kSecondInteger[] = "Invalid arguments; second expeccting a integer";

// Sent with the screenshot telemetry for success and failure alike; the two differ only in the
// report's message text.
constexpr int kScreenShotCode = 6020081;

// Covers a missing, a null and a wrongly typed argument in one test. Text checks nothing itself,
// so it may only be called for an index that has passed here.
bool IsString(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsString(); }
std::string Text(const CefV8ValueList& args, size_t i) { return std::string(args[i]->GetStringValue()); }

// Feedback codes by kind and choice 0 to 3; 0 for any other choice.
int FeedBackCode(const std::string& kind, int choice) {
  // The choice is the index: "clsAfterFeedBack" with 2 gives 6050100, and "clsInFeedBack" with 1
  // gives 6040001. Any kind other than "clsAfterFeedBack" falls to the second table, so the caller
  // has to filter the kinds first.
  static constexpr int kAfter[] = {6050000, 6050001, 6050100, 6050101};
  static constexpr int kIn[] = {6040000, 6040001, 6040100, 6040101};
  if (choice < 0 || choice > 3) return 0;
  return kind == "clsAfterFeedBack" ? kAfter[choice] : kIn[choice];
}

// The static methods have no instance and so no logger_ member; they fetch the logger by name
// here.
log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(logger_names::kV8NativeControl); }

}  // namespace

// The set is allocated once and never deleted. A detached screenshot thread may still ask for it
// while the process shuts down, when a plain static object could already be destroyed.
V8ObjectSet& V8NativeControl::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

V8NativeControl::V8NativeControl(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser>,
                                 std::int64_t context_id)
    : V8ScriptObject(kNative, delegates, nullptr, context_id) {}

// One message is built and shared by all deliveries: the JSON text at index 0 and the code at
// index 1, the order in which the page function receives them.
void V8NativeControl::NativeResponse(const char* name, const char* json, int code) {
  if (!name) return;
  const char* text = json ? json : "";
  QorMessage message(name);
  message.SetString(0, text);
  message.SetInt(1, code);
  // References are taken under the registry's lock; each delivery only
  // posts to the renderer thread.
  for (CefRefPtr<V8ScriptObject>& object : Registry().Hold()) {
    LOG4CPLUS_DEBUG(Logger(), "NativeResponse(" << name << ", " << text << ")");
    Deliver(std::move(object), message);
  }
}

// Any code other than kSuccess becomes 0 for the page; the exact number goes only to the debug
// log.
void V8NativeControl::onErrorResult(screen_capture::ErrorCode code) {
  const bool saved = code == screen_capture::kSuccess;
  QorMessage message("onSaveScreenShot");
  message.SetInt(0, saved ? 1 : 0);
  for (CefRefPtr<V8ScriptObject>& object : Registry().Hold()) {
    LOG4CPLUS_DEBUG(Logger(), "onSaveScreenShot(" << static_cast<int>(code) << ")");
    Deliver(std::move(object), message);
  }
  // Outside the loop, so a screenshot is reported once however many pages are open, and also when
  // none is left.
  Json::Value report;
  report["message"] = std::string("截图") + (saved ? "成功" : "失败");
  report["type"] = "直播";
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  compact["emitUTF8"] = true;
  pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_screenshot", 1, "onSaveScreenShot", __LINE__, kScreenShotCode,
                                               Json::writeString(compact, report));
}

// Relies on a V8 context being entered, which holds while a page call is running. Outside one, or
// without a browser, nothing is sent and the caller isn't told.
void V8NativeControl::SendToBrowser(const std::string& name) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (browser) browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(name));
}

void V8NativeControl::CloseWindow() {
  // The leave request that follows reports a window close.
  UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_DEFAULT);
  // Resets the remembered state, so a window closed while small is reported as maximised the next
  // time GetWindowState is asked.
  WriteLocalStorageFile(kWindowSize, kMaximised);
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (browser) {
    // The page shown now decides, not the first one of the browser: a window
    // that went from the login page into a classroom leaves the class.
    CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
    // Must come before IsRoomBrowser, which would otherwise judge by the address recorded earlier
    // for this browser.
    if (main_frame) ClientAppRenderer::SetBrowserPage(browser->GetIdentifier(), main_frame->GetURL());
    if (ClientAppRenderer::IsRoomBrowser(browser->GetIdentifier())) CBusiDataMgr::GetInstance()->LeaveBusiness(true);
  }
  // Sent last, so that the leave request is made before the browser process hears of the close. It
  // goes out for pages that aren't classrooms too.
  SendToBrowser("CloseWindow");
}

// A branch that rejects its arguments sets exception and returns before doing any work. The window
// commands leave retval unset, so the page gets no result from them.
void V8NativeControl::Call(const std::string& method, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                           CefString& exception) {
  CBusiDataMgr* business = CBusiDataMgr::GetInstance();
  if (method == "MinmizeWindow" || method == "RestoreWindow") {
    // Restoring is stored just like minimising: only a maximised window counts as "1".
    WriteLocalStorageFile(kWindowSize, kNotMaximised);
    SendToBrowser(method);
  } else if (method == "MaxmizeWindow") {
    WriteLocalStorageFile(kWindowSize, kMaximised);
    SendToBrowser(method);
  } else if (method == "CloseWindow") {
    CloseWindow();
  } else if (method == "HitCapture") {
    // A student's maximised window ignores the drag: no message is sent. With nothing stored yet
    // the text isn't "1", so the message goes out, although GetWindowState counts that case as
    // maximised.
    if (ReadLocalStorageFile(kWindowSize) == kMaximised && business->GetRole() == kStudent) {
      LeaveUntimed();
      return;
    }
    SendToBrowser(method);
  } else if (method == "HasLiveRoom") {
    retval = CefV8Value::CreateBool(ClientAppRenderer::HasInstanceWithUrl("room/index.html") ||
                                    ClientAppRenderer::HasInstanceWithUrl("student/index.html"));
  } else if (method == "HasDeviceCheck") {
    retval = CefV8Value::CreateBool(ClientAppRenderer::HasInstanceWithUrl("check/index.html"));
  } else if (method == "GetWindowState") {
    LeaveUntimed();
    const std::string state = ReadLocalStorageFile(kWindowSize);
    // The page gets 2 for maximised, also when nothing has been stored yet, and 1 for "0". Any
    // other stored text leaves retval unset.
    if (state == kMaximised || state.empty()) {
      LOG4CPLUS_INFO(logger_, "SHOW MAXWINDOW ");
      retval = CefV8Value::CreateInt(2);
    } else if (state == kNotMaximised) {
      LOG4CPLUS_INFO(logger_, "SHOW MINIWINDOW ");
      retval = CefV8Value::CreateInt(1);
    }
  } else if (method == "GetNativeVersion") {
    Json::Value versions;
    versions["os_v"] = business->GetOSVersion();
    versions["app_v"] = business->GetAppVersion();
    versions["tavla_v"] = business->GetTavlaVersion();
    versions["av_v"] = business->GetMediaVersion();
    versions["im_v"] = business->GetSignalSdkVersion();
    versions["mem_info"] = business->GetMemoryInfo();
    versions["cpu_info"] = business->GetCpuUsage();
    // The page receives JSON text, not an object, and has to parse it.
    retval = CefV8Value::CreateString(versions.toStyledString());
  } else if (method == "FeedBack") {
    if (args.size() < 2) {
      exception = kTwoArguments;
      return;
    }
    if (!IsString(args, 0)) {
      exception = kFirstString;
      return;
    }
    if (!args[1] || !args[1]->IsInt()) {
      exception = kSecondInteger;
      return;
    }
    const std::string kind = Text(args, 0);
    const int choice = args[1]->GetIntValue();
    // Only the two known kinds reach the telemetry, yet the call answers true for any kind. For
    // example, "clsAfterFeedBack" with choice 0 is logged with 1 and code 6050000, with choice 3
    // it is logged with 3 and code 6050101, and choice 7 is logged with 3 and code 0.
    if (kind == "clsAfterFeedBack" || kind == "clsInFeedBack") {
      pulvar::CPulvarMgr::GetInstance()->PulvarLog(kind, choice == 0 ? 1 : 3, "FeedBack", __LINE__,
                                                   FeedBackCode(kind, choice), "");
    }
    retval = CefV8Value::CreateBool(true);
  } else if (method == "SaveCommonForJs" || method == "SetConfigForJs") {
    if (args.size() < 2) {
      exception = kTwoArguments;
      return;
    }
    if (!IsString(args, 0)) {
      exception = kFirstString;
      return;
    }
    if (!IsString(args, 1)) {
      exception = kSecondString;
      return;
    }
    LocalDbMgr* db = LocalDbMgr::GetInstance();
    // The common settings are kept per main class and give the page no result; the configuration
    // is kept per user and returns SetConfig's number.
    if (method == "SaveCommonForJs") {
      db->SaveCommon(static_cast<std::int64_t>(business->GetMainClassId()), Text(args, 0), Text(args, 1));
    } else {
      retval = CefV8Value::CreateInt(db->SetConfig(business->GetUserId(), Text(args, 0), Text(args, 1)));
    }
  } else if (method == "GetCommonForJs" || method == "GetConfigForJs") {
    // GetCommonForJs ignores extra arguments, whereas GetConfigForJs insists on exactly one.
    if (method == "GetCommonForJs" ? args.empty() : args.size() != 1) {
      exception = kOneArgument;
      return;
    }
    if (!IsString(args, 0)) {
      exception = kFirstString;
      return;
    }
    LocalDbMgr* db = LocalDbMgr::GetInstance();
    retval = CefV8Value::CreateString(
        method == "GetCommonForJs" ? db->GetCommon(static_cast<std::int64_t>(business->GetMainClassId()), Text(args, 0))
                                   : db->GetConfig(business->GetUserId(), Text(args, 0)));
  } else if (method == "SaveScreenShot") {
    if (args.size() != 1) {
      exception = kOneArgument;
      return;
    }
    if (!IsString(args, 0)) {
      exception = kFirstString;
      return;
    }
    LeaveUntimed();
    // The thread owns its copy of the text, so the page's arguments may go away. The false
    // returned below isn't the outcome: that comes later as "onSaveScreenShot".
    std::thread(screen_capture::ScreenShotTask, Text(args, 0), &V8NativeControl::onErrorResult).detach();
    retval = CefV8Value::CreateBool(false);
  } else if (method == "StartUploadUikitLog") {
    LeaveUntimed();
    // The callback captures nothing, so an upload can outlast the object that started it; its
    // reports go to the instances registered at that time.
    UploadUikitLogMgr::GetInstance()->Start(
        std::function<void(const char*, const std::string&, int)>([](const char* name, const std::string& json,
                                                                     int code) {
          NativeResponse(name, json.c_str(), code);
        }));
  } else if (method == "CancelUploadUikitLog") {
    LeaveUntimed();
    UploadUikitLogMgr::GetInstance()->Cancel();
  }
}

bool V8NativeControl::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                               CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  LOG4CPLUS_DEBUG(logger_, "OnProcessMessageReceived: " << name);
  // False leaves the message to the other delegates; true is returned only after the event has
  // been handed to a stored function.
  if (name != "onNetStateChangeNtf") return false;
  if (!ClientAppRenderer::FindInstance(context_id_)) {
    LOG4CPLUS_DEBUG(logger_, "OnProcessMessageReceived context is nullptr. maybe has released");
    return false;
  }
  if (!HasFunction(name)) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // V8 values can only be created inside a context, so the conversion is passed along as a lambda
  // instead of being done here. The lambda's own reference keeps the argument list alive.
  CallPageFunction(name, [args] { return ListValueToV8Values(args); },
                   "OnProcessMessageReceived context is nullptr. maybe has released", log4cplus::DEBUG_LOG_LEVEL,
                   false, "V8NativeControl::OnProcessMessageReceived", "  ", true);
  return true;
}

}  // namespace client
