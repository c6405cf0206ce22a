/*
 * Puts the microphone, speaker and camera adapters before the page as three script objects built
 * on one frame. CreateV8Object binds one function per entry of an object's method table; the
 * handler passes a page call to Execute, which looks up the name's position in that table and
 * hands it to the object's Run. Run checks arguments, serves the calls that work without an
 * adapter, then asks the vantor manager it fetched at the start of the call. Chosen device ids go
 * to local storage, and a changed audio device also sets off the hooks.
 */
#include "native/pages/V8DeviceManagers.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstring>
#include <sstream>

#include "IDeviceManagers.h"
#include "IVideoSdk.h"
#include "MorvaPlayer.h"
#include "business/BusinessMediaSetting.h"
#include "business/CBusiDataMgr.h"
#include "helper/KitTimerServer.h"
#include "native/devices/DefaultAudioEndpoint.h"
#include "native/storage/LocalStorage.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/V8ValueConvert.h"
#include "native/pages/V8VideoEventObserver.h"
#include "native/pages/V8VideoFrameObserver.h"

namespace client {
namespace {

using namespace logger_names;

// Bytes in each text buffer of Describe, terminator included, so a name or id carries at most 511
// bytes to the page.
constexpr size_t kDeviceText = 512;
constexpr int kStudentRole = 1;

constexpr char kExpectUint[] = "Invalid arguments; expecting a uint";
constexpr char kExpectString[] = "Invalid arguments; expecting a string";
constexpr char kFirstBool[] = "Invalid arguments; first expecting a bool";

// Null selects RealHooks. Just the pointer is kept, so a table set here has to outlive every
// device change that may use it.
std::atomic<const V8DeviceObject::Hooks*> g_hooks{nullptr};
// Read at the moment a student's timer is added; a later change leaves timers already added as
// they are.
std::atomic<std::int64_t> g_student_delay{CameraManger::kStudentNetworkResultMs};

// Allocated once and not deleted, so the reference handed out stays valid even while static
// objects are being destroyed.
const V8DeviceObject::Hooks& RealHooks() {
  static const auto* hooks = new V8DeviceObject::Hooks{
      [](const std::string& id) { morva_media_kit::MorvaPlayer::SetPlayoutDevice(id.c_str()); },
      [](const std::string& id) { SetDefaultAudioEndpoint(id); },
      [] { business::StopRecordOnDeviceChange(); }};
  return *hooks;
}

// The bound is tested first and a null entry counts as a mismatch, so Run may ask about an
// argument the page left out: with one argument, index 1 is simply false.
bool IsUInt(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsUInt(); }
bool IsString(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsString(); }
bool IsBool(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsBool(); }
bool IsBoolOrUInt(const CefV8ValueList& args, size_t i) { return IsBool(args, i) || IsUInt(args, i); }
// Reads a switch the page may give as a bool or a number: 0 is false, 1 and 2 are both true. It
// indexes without a bound, so IsBoolOrUInt must have accepted the argument before.
bool Flag(const CefV8ValueList& args, size_t i) {
  return args[i]->IsBool() ? args[i]->GetBoolValue() : args[i]->GetUIntValue() != 0;
}

// Building a std::string from a null pointer is undefined, so a null text from an adapter becomes
// the empty string.
std::string Text(const char* text) { return text ? text : ""; }

// The description object of a device, or null when the adapter has none.
template <class Manager>
CefRefPtr<CefV8Value> Describe(Manager* manager, unsigned index, bool with_index) {
  char name[kDeviceText];
  char id[kDeviceText];
  // Zeroed so that a field the adapter leaves unwritten reads as an empty string and not as stack
  // contents.
  std::memset(name, 0, sizeof name);
  std::memset(id, 0, sizeof id);
  if (!manager->GetDevice(index, name, id)) return nullptr;
  // Ends both texts inside their buffers even when the adapter filled all 512 bytes, since
  // CreateString reads up to the first zero.
  name[kDeviceText - 1] = 0;
  id[kDeviceText - 1] = 0;
  CefRefPtr<CefV8Value> device = CefV8Value::CreateObject(nullptr, nullptr);
  if (with_index) device->SetValue("index", CefV8Value::CreateUInt(index), V8_PROPERTY_ATTRIBUTE_NONE);
  device->SetValue("deviceName", CefV8Value::CreateString(name), V8_PROPERTY_ATTRIBUTE_NONE);
  device->SetValue("deviceId", CefV8Value::CreateString(id), V8_PROPERTY_ATTRIBUTE_NONE);
  return device;
}

// Array position and adapter index stay equal. A device that cannot be described leaves its slot
// unset and does not shift the others: with a count of 3 and device 1 failing, the length is still
// 3 and slots 0 and 2 are filled.
template <class Manager>
CefRefPtr<CefV8Value> AllDevices(Manager* manager, unsigned count) {
  CefRefPtr<CefV8Value> list = CefV8Value::CreateArray(static_cast<int>(count));
  for (unsigned i = 0; i < count; ++i) {
    if (CefRefPtr<CefV8Value> device = Describe(manager, i, true)) list->SetValue(static_cast<int>(i), device);
  }
  return list;
}

// "GetDevice": exactly one uint below the count.
template <class Manager>
bool GetDevice(Manager* manager, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception,
               const char* over, V8DeviceObject* self, bool (V8DeviceObject::*fail)(CefString&, const char*)) {
  // Fail is reached through a member pointer and returns true, so a bad argument ends the page
  // call as handled, with an exception.
  if (args.size() != 1 || !IsUInt(args, 0)) return (self->*fail)(exception, kExpectUint);
  const unsigned index = args[0]->GetUIntValue();
  // Valid indexes run from 0 to count - 1: with two devices, 2 is refused, and with none, even 0
  // is.
  if (index >= manager->GetDeviceCount()) return (self->*fail)(exception, over);
  // A device that disappears after the count was read has no description; retval then stays unset
  // and the page gets undefined without an exception.
  if (CefRefPtr<CefV8Value> device = Describe(manager, index, false)) retval = device;
  return true;
}

// Wraps the single value in a list because the converter works on argument lists. Used for the
// debug log alone.
std::string ResultText(CefRefPtr<CefV8Value> value) {
  if (!value) return std::string();
  return V8ValuesToJson(CefV8ValueList{value});
}

}  // namespace

// --- frame shared by the three objects ---

V8DeviceObject::V8DeviceObject(std::uint64_t context_id, const char* class_name, const char* logger,
                               const char* handler_logger, std::vector<const char*> methods)
    : logger_(log4cplus::Logger::getInstance(logger)),
      contextId(context_id),
      class_name_(class_name),
      handler_logger_(handler_logger),
      methods_(std::move(methods)) {
  // The class name is passed in as text because virtual calls do not reach the derived class
  // during base construction. For the same reason MakeHandler and OnCreated wait until
  // CreateV8Object.
  LOG4CPLUS_DEBUG(logger_, "new " << class_name_);
}

V8DeviceObject::~V8DeviceObject() = default;

void V8DeviceObject::SetHooksForTesting(const Hooks* hooks) { g_hooks = hooks; }

// Loads the pointer once, so the null test and the use see the same table even if another thread
// swaps it in between.
const V8DeviceObject::Hooks& V8DeviceObject::CurrentHooks() {
  const Hooks* hooks = g_hooks.load();
  return hooks ? *hooks : RealHooks();
}

// The object serves as accessor and interceptor of its own script object. One handler serves all
// the functions, since the call carries the method's name. OnCreated comes last, before the page
// has the object, so that stored state is loaded ahead of the first call.
CefRefPtr<CefV8Value> V8DeviceObject::CreateV8Object() {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  CefRefPtr<CefV8Handler> handler = MakeHandler();
  for (const char* method : methods_) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  object->SetUserData(this);
  OnCreated();
  return object;
}

// False tells CEF that the access was not intercepted. The SetValue calls in CreateV8Object depend
// on this, because it lets the method functions become normal properties.
bool V8DeviceObject::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) {
  return false;
}
bool V8DeviceObject::Set(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) {
  return false;
}
bool V8DeviceObject::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8DeviceObject::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

// Returning true lets callers write "return Fail(...)": CEF throws the exception text into the
// page only for a call reported as handled.
bool V8DeviceObject::Fail(CefString& exception, const char* text) {
  exception = text;
  LOG4CPLUS_ERROR(logger_, text);
  return true;
}

bool V8DeviceObject::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                             CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string method = name;
  std::string params;
  if (!args.empty() && method == "TestNetworkState" && IsString(args, 0)) {
    // The first argument is a signing token: never logged.
    CefV8ValueList shown = args;
    // The copied list holds its own references, so replacing its first entry masks the log and
    // leaves the argument that Run receives untouched.
    shown[0] = CefV8Value::CreateString("***");
    params = V8ValuesToJson(shown);
  } else if (!args.empty()) {
    params = V8ValuesToJson(args);
  }
  LOG4CPLUS_DEBUG(logger_, "Execute " << method << "(" << params << ")");
  // The position found here is the index that Run switches on, so the order of names in each
  // constructor is tied to the case numbers. Inserting a name in the middle would redirect every
  // later method.
  for (size_t i = 0; i < methods_.size(); ++i) {
    if (method != methods_[i]) continue;
    CefRefPtr<CefV8Value> result;
    const bool handled = Run(i, args, result, exception);
    // A method that gives no result leaves the caller's retval alone, and the page reads
    // undefined.
    if (result) {
      retval = result;
      LOG4CPLUS_DEBUG(logger_, method << " result " << ResultText(result));
    }
    return handled;
  }
  return false;
}

V8DeviceHandler::V8DeviceHandler(const std::string& logger, V8DeviceObject* object)
    : logger_(log4cplus::Logger::getInstance(logger)), object_(object) {}

// The device object does the lookup by name, so this class needs no table of its own.
bool V8DeviceHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                              CefRefPtr<CefV8Value>& retval, CefString& exception) {
  return object_ ? object_->Execute(name, object, arguments, retval, exception) : false;
}

MicroMangerHandler::MicroMangerHandler(V8DeviceObject* object)
    : V8DeviceHandler(kV8MediaSDKMicroMangerHandler, object) {}
SpeakerMangerHandler::SpeakerMangerHandler(V8DeviceObject* object)
    : V8DeviceHandler(kV8MediaSDKSpeakerMangerHandler, object) {}
CameraMangerHandler::CameraMangerHandler(V8DeviceObject* object)
    : V8DeviceHandler(kV8MediaSDKCameraMangerHandler, object) {}

// --- microphone ---

MicroManger::MicroManger(std::uint64_t context_id)
    : V8DeviceObject(context_id, "MicroManger", kV8MediaSDKMicroManger, kV8MediaSDKMicroMangerHandler,
                     {"GetVolume", "SetVolume", "GetDeviceCount", "GetCurDeviceID", "SetCurDevice", "GetDevice",
                      "GetAllDevice", "TestAudInputDevice"}) {}

MicroManger::~MicroManger() { LOG4CPLUS_DEBUG(logger_, "delete MicroManger"); }

CefRefPtr<CefV8Handler> MicroManger::MakeHandler() { return new MicroMangerHandler(this); }

// Remembers the stored choice, so that selecting the same microphone again in a new page does not
// count as a change.
void MicroManger::OnCreated() { currentDeviceId = ReadLocalStorageFile("MicroDId"); }

// Index by the constructor's table: 0 GetVolume, 1 SetVolume, 2 GetDeviceCount, 3 GetCurDeviceID,
// 4 SetCurDevice, 5 GetDevice, 6 GetAllDevice, 7 TestAudInputDevice. The first switch validates,
// the second runs what needs the manager.
bool MicroManger::Run(size_t index, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                      CefString& exception) {
  vantor::IAudioInputManager* manager = vantor::IAudioInputManager::GetInstance();
  // Argument checks come first: a wrong call reaches nothing.
  switch (index) {
    case 1:
      if (args.size() != 1 || !IsUInt(args, 0)) return Fail(exception, kExpectUint);
      break;
    case 4:
      if (args.size() != 1 || !IsString(args, 0)) return Fail(exception, kExpectString);
      break;
    case 7:
      if (args.size() != 3) return Fail(exception, "Invalid arguments; need three arguments");
      if (!IsBoolOrUInt(args, 0)) return Fail(exception, kFirstBool);
      if (!IsUInt(args, 1)) return Fail(exception, "Invalid arguments; second expecting a uint");
      if (!IsUInt(args, 2)) return Fail(exception, "Invalid arguments; third expecting a uint");
      break;
    default:
      break;
  }
  if (index == 4) {
    // Stored and followed whether or not the adapter takes the device.
    const std::string id = args[0]->GetStringValue();
    WriteLocalStorageFile("MicroDId", id);
    // The hook stops a running recording, so it fires for a real change and not when the page
    // selects the current id again.
    if (id != currentDeviceId) {
      CurrentHooks().onAudioDeviceChanged();
      currentDeviceId = id;
    }
    if (manager) retval = CefV8Value::CreateBool(manager->SetCurDevice(id.c_str()));
    return true;
  }
  // Without an adapter the remaining calls count as handled and return undefined, with no
  // exception.
  if (!manager) return true;
  switch (index) {
    case 0:
      retval = CefV8Value::CreateUInt(manager->GetVolume());
      break;
    case 1:
      // Turns the page's percentage into the adapter's 0 to 255 scale: 50 gives 12750 / 100 = 127.
      // Multiplying comes first because in integers 50 / 100 would already be 0.
      retval = CefV8Value::CreateBool(manager->SetVolume(args[0]->GetUIntValue() * 255u / 100u));
      break;
    case 2:
      retval = CefV8Value::CreateUInt(manager->GetDeviceCount());
      break;
    case 3:
      retval = CefV8Value::CreateString(Text(manager->GetCurDeviceID()));
      break;
    case 5:
      return GetDevice(manager, args, retval, exception, "Invalid arguments; device index", this,
                       &V8DeviceObject::Fail);
    case 6: {
      const unsigned count = manager->GetDeviceCount();
      // With no device left the adapter's selection is cleared, while the stored id is kept. The
      // page still gets an array here, an empty one.
      if (count < 1) manager->SetCurDevice("");
      retval = AllDevices(manager, count);
      break;
    }
    case 7:
      manager->TestAudInputDevice(Flag(args, 0), static_cast<int>(args[1]->GetUIntValue()),
                                  static_cast<int>(args[2]->GetUIntValue()));
      break;
    default:
      break;
  }
  return true;
}

// --- speaker ---

SpeakerManger::SpeakerManger(std::uint64_t context_id)
    : V8DeviceObject(context_id, "SpeakerManger", kV8MediaSDKSpeakerManger, kV8MediaSDKSpeakerMangerHandler,
                     {"GetVolume", "SetVolume", "GetDeviceCount", "GetCurDeviceID", "SetCurDevice", "GetDevice",
                      "GetAllDevice", "TestPlaybackDevice"}) {}

SpeakerManger::~SpeakerManger() { LOG4CPLUS_DEBUG(logger_, "delete SpeakerManger"); }

CefRefPtr<CefV8Handler> SpeakerManger::MakeHandler() { return new SpeakerMangerHandler(this); }

void SpeakerManger::OnCreated() { currentDeviceId = ReadLocalStorageFile("SpeakerDId"); }

// The table matches the microphone's except for entry 7, TestPlaybackDevice. SetVolume and
// SetCurDevice are served before the manager test because part of their work does not need the
// adapter.
bool SpeakerManger::Run(size_t index, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                        CefString& exception) {
  vantor::IAudioPlayoutManager* manager = vantor::IAudioPlayoutManager::GetInstance();
  switch (index) {
    case 1:
      if (args.size() != 1 || !IsUInt(args, 0)) return Fail(exception, kExpectUint);
      break;
    case 4:
      if (args.size() != 1 || !IsString(args, 0)) return Fail(exception, kExpectString);
      break;
    case 7:
      if (!IsBoolOrUInt(args, 0)) return Fail(exception, kFirstBool);
      // The second and third arguments are optional: each is checked when the page passes it.
      if (args.size() > 1 && !IsString(args, 1)) return Fail(exception, "Invalid arguments; second expecting a string");
      if (args.size() > 2 && !IsBool(args, 2)) return Fail(exception, "Invalid arguments; third expecting a bool");
      break;
    default:
      break;
  }
  if (index == 1) {
    const unsigned percent = args[0]->GetUIntValue();
    // The player takes the percentage unchanged and is set even without an adapter; the manager
    // below gets the same value scaled, so 100 becomes 255.
    morva_media_kit::MorvaPlayer::SetPlayoutVolume(percent);
    if (manager) {
      retval = CefV8Value::CreateBool(
          manager->SetVolume(static_cast<unsigned>(static_cast<float>(percent) * 255.0f / 100.0f)));
    }
    return true;
  }
  if (index == 4) {
    const std::string id = args[0]->GetStringValue();
    WriteLocalStorageFile("SpeakerDId", id);
    if (id != currentDeviceId) {
      // Player, system endpoint and recording all follow the new speaker. The id is remembered
      // after the hooks have run, so if one of them throws, the next selection counts as a change
      // again.
      const Hooks& hooks = CurrentHooks();
      hooks.setPlayoutDevice(id);
      hooks.setDefaultAudioEndpoint(id);
      hooks.onAudioDeviceChanged();
      currentDeviceId = id;
    }
    if (manager) retval = CefV8Value::CreateBool(manager->SetCurDevice(id.c_str()));
    return true;
  }
  if (!manager) return true;
  switch (index) {
    case 0:
      // The way back from 0..255 to a percentage, cut to an integer: 255 reads as 100 and 127 as
      // 49.
      retval = CefV8Value::CreateInt(static_cast<int>(static_cast<float>(manager->GetVolume()) * 100.0f / 255.0f));
      break;
    case 2:
      retval = CefV8Value::CreateUInt(manager->GetDeviceCount());
      break;
    case 3:
      retval = CefV8Value::CreateString(Text(manager->GetCurDeviceID()));
      break;
    case 5:
      return GetDevice(manager, args, retval, exception, "Invalid arguments; device index", this,
                       &V8DeviceObject::Fail);
    case 6: {
      const unsigned count = manager->GetDeviceCount();
      // Unlike the microphone's list, an empty speaker list leaves retval unset, so the page gets
      // undefined and not an empty array.
      if (count > 0) {
        retval = AllDevices(manager, count);
      } else {
        manager->SetCurDevice("");
      }
      break;
    }
    case 7: {
      // The third argument is checked but, as the page's contract has it,
      // not passed on.
      const std::string path = args.size() > 1 ? std::string(args[1]->GetStringValue()) : std::string();
      manager->TestPlaybackDevice(Flag(args, 0), path.c_str(), nullptr, false);
      retval = CefV8Value::CreateUInt(0);
      break;
    }
    default:
      break;
  }
  return true;
}

// --- camera ---

CameraManger::CameraManger(std::uint64_t context_id)
    : V8DeviceObject(context_id, "CameraManger", kV8MediaSDKCameraManger, kV8MediaSDKCameraMangerHandler,
                     {"GetDeviceCount", "GetCurDeviceID", "SetCurDevice", "GetDevice", "GetAllDevice",
                      "TestCameraDevice", "TestNetworkState", "GetNetworkState"}) {}

CameraManger::~CameraManger() { LOG4CPLUS_DEBUG(logger_, "delete CameraManger"); }

CefRefPtr<CefV8Handler> CameraManger::MakeHandler() { return new CameraMangerHandler(this); }

void CameraManger::SetStudentResultDelayForTesting(std::int64_t ms) {
  g_student_delay = ms > 0 ? ms : kStudentNetworkResultMs;
}

// The callback is a plain function without an object, so results do not depend on which
// CameraManger registered it.
void CameraManger::OnCreated() {
  if (vantor::IVideoCameraManager* manager = vantor::IVideoCameraManager::GetInstance()) {
    manager->SetTestNetworkCallBack(onTestNetworkCb);
  }
}

// Index by the constructor's table: 0 GetDeviceCount, 1 GetCurDeviceID, 2 SetCurDevice, 3
// GetDevice, 4 GetAllDevice, 5 TestCameraDevice, 6 TestNetworkState, 7 GetNetworkState. There are
// no volume entries, so the numbers differ from the audio objects.
bool CameraManger::Run(size_t index, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                       CefString& exception) {
  vantor::IVideoCameraManager* manager = vantor::IVideoCameraManager::GetInstance();
  switch (index) {
    case 2:
      if (args.size() != 1 || !IsString(args, 0)) return Fail(exception, kExpectString);
      break;
    case 5:
      if (args.empty() || !args[0] || !args[0]->IsObject()) {
        return Fail(exception, "Invalid arguments; first param is canvas ");
      }
      if (args.size() > 1 && !IsBoolOrUInt(args, 1)) {
        return Fail(exception, "Invalid arguments; second expecting a bool");
      }
      break;
    default:
      break;
  }
  if (index == 6) {
    // The role is tested before the arguments, so a student's call is accepted whatever it passes.
    if (CBusiDataMgr::GetInstance()->GetRole() == kStudentRole) {
      // Students run no test: a fixed good result follows.
      KitTimerServer().Start();
      // The fixed text goes through the callback that real results use, so it travels the same
      // path. The lambda captures nothing, so the timer may fire after this object has gone.
      KitTimerServer().AddTimer(g_student_delay.load(), [] { onTestNetworkCb(kStudentNetworkResult); });
      return true;
    }
    // The first three arguments are strings and the fourth any number, since a whole number such
    // as 5 reaches V8 as an int and not as a double.
    if (args.size() < 4 || !IsString(args, 0) || !IsString(args, 1) || !IsString(args, 2) || !args[3] ||
        !(args[3]->IsInt() || args[3]->IsUInt() || args[3]->IsDouble())) {
      exception = "Invalid arguments; TestNetworkState ";
      return true;
    }
    const std::string user = args[1]->GetStringValue();
    const std::string app = args[2]->GetStringValue();
    const double value = args[3]->GetDoubleValue();
    // The signing token never reaches a log.
    LOG4CPLUS_DEBUG(logger_, "TestNetworkState : ***, " << user << ", " << app << ", " << value);
    if (manager) manager->TestNetworkState(std::string(args[0]->GetStringValue()).c_str(), user.c_str(), app.c_str(), value);
    return true;
  }
  if (index == 5) {
    // A call with the canvas alone switches the test on.
    const bool on = args.size() > 1 ? Flag(args, 1) : true;
    if (on) {
      auto info = std::make_shared<V8VideoFrameObserver::V8VideoFrameInfo>();
      // The local picture is filed under uid 0; switching the test off removes the entry by the
      // same number.
      info->uid = 0;
      info->contextId = contextId;
      CefRefPtr<CefV8Value> id = args[0]->GetValue("id");
      // The canvas is named by its element's "id" attribute; a missing or non-string id becomes an
      // empty name.
      info->canvasName = id && id->IsString() ? std::string(id->GetStringValue()) : std::string();
      if (auto sink = V8VideoFrameObserver::Instance()) sink->AddVideoFrameInfo(info);
      if (vantor::IVideoSdk* video = vantor::IVideoSdk::GetIVideoSdk()) video->EnableLocalVideo(true);
    } else if (auto sink = V8VideoFrameObserver::Instance()) {
      sink->RemoveVideoFrameInfo(0);
    }
    // The canvas entry is in place before the test starts. Without an adapter the page gets -1.
    const int rc = manager ? manager->TestCameraDevice(nullptr, on) : -1;
    LOG4CPLUS_DEBUG(logger_, "TestCameraDevice ,test=" << on << ", rc = " << rc);
    retval = CefV8Value::CreateInt(rc);
    return true;
  }
  if (index == 2) {
    // Stored after the adapter's answer, whatever it was.
    const std::string id = args[0]->GetStringValue();
    if (manager) retval = CefV8Value::CreateBool(manager->SetCurDevice(id.c_str()));
    WriteLocalStorageFile("CameraDId", id);
    return true;
  }
  if (!manager) return true;
  switch (index) {
    case 0:
      retval = CefV8Value::CreateUInt(manager->GetDeviceCount());
      break;
    case 1:
      retval = CefV8Value::CreateString(Text(manager->GetCurDeviceID()));
      break;
    case 3:
      return GetDevice(manager, args, retval, exception, "Invalid arguments; device index over flow", this,
                       &V8DeviceObject::Fail);
    case 4: {
      const unsigned count = manager->GetDeviceCount();
      if (count > 0) {
        retval = AllDevices(manager, count);
      } else {
        // As with the speaker, an empty list clears the adapter's selection and returns undefined.
        manager->SetCurDevice("");
      }
      break;
    }
    case 7:
      // No text from the manager gives the page "" (a null text would
      // crash the renderer).
      retval = CefV8Value::CreateString(Text(manager->GetNetworkState()));
      break;
    default:
      break;
  }
  return true;
}

}  // namespace client
