#pragma once
// The page's device objects under "qorMediaModule": "microManager",
// "speakerManager" and "cameraManager". Each lists, selects and tests the
// adapter's devices synchronously on the renderer thread; wrong arguments
// throw a fixed text and reach nothing.
//
// Lifetime: reference-counted; the script object's user data and the
// handler keep the device object alive.

#include <log4cplus/logger.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cef/cef_v8.h"

namespace client {

class V8DeviceObject : public CefV8Accessor, public CefV8Interceptor {
 public:
  // One page call; false for a name that is not a method.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception);
  ~V8DeviceObject() override;

  // The script object with one function per method, keeping this alive.
  CefRefPtr<CefV8Value> CreateV8Object();

  // The object's ordinary properties serve.
  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  std::uint64_t context_id() const { return contextId; }
  // Sets and logs an argument error; the call still counts as handled.
  bool Fail(CefString& exception, const char* text);

  // What a change of audio device sets off; tests put recorders here.
  struct Hooks {
    std::function<void(const std::string&)> setPlayoutDevice;
    std::function<void(const std::string&)> setDefaultAudioEndpoint;
    std::function<void()> onAudioDeviceChanged;
  };
  static void SetHooksForTesting(const Hooks* hooks);

  IMPLEMENT_REFCOUNTING(V8DeviceObject);

 protected:
  V8DeviceObject(std::uint64_t context_id, const char* class_name, const char* logger, const char* handler_logger,
                 std::vector<const char*> methods);
  // Runs method `index` of the table; true when handled.
  virtual bool Run(size_t index, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                   CefString& exception) = 0;
  virtual void OnCreated() {}
  virtual CefRefPtr<CefV8Handler> MakeHandler() = 0;
  static const Hooks& CurrentHooks();

  log4cplus::Logger logger_;
  std::uint64_t contextId;

 private:
  std::string class_name_;
  std::string handler_logger_;
  std::vector<const char*> methods_;
};

class MicroManger : public V8DeviceObject {
 public:
  explicit MicroManger(std::uint64_t context_id);
  ~MicroManger() override;

 protected:
  bool Run(size_t index, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  void OnCreated() override;
  CefRefPtr<CefV8Handler> MakeHandler() override;

 private:
  std::string currentDeviceId;
};

class SpeakerManger : public V8DeviceObject {
 public:
  explicit SpeakerManger(std::uint64_t context_id);
  ~SpeakerManger() override;

 protected:
  bool Run(size_t index, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  void OnCreated() override;
  CefRefPtr<CefV8Handler> MakeHandler() override;

 private:
  std::string currentDeviceId;
};

class CameraManger : public V8DeviceObject {
 public:
  static constexpr std::int64_t kStudentNetworkResultMs = 3000;
  static constexpr char kStudentNetworkResult[] =
      "{\"state\":1,\"bandWidth\":4000000.000000,\"lossPercent\":0.000000,\"rtt\":7.000000}";

  explicit CameraManger(std::uint64_t context_id);
  ~CameraManger() override;
  // The students' fixed result's delay; 0 or less restores it.
  static void SetStudentResultDelayForTesting(std::int64_t ms);

 protected:
  bool Run(size_t index, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  void OnCreated() override;
  CefRefPtr<CefV8Handler> MakeHandler() override;
};

// Hands every page call to its device object.
class V8DeviceHandler : public CefV8Handler {
 public:
  V8DeviceHandler(const std::string& logger, V8DeviceObject* object);
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  log4cplus::Logger logger_;
  CefRefPtr<V8DeviceObject> object_;
  IMPLEMENT_REFCOUNTING(V8DeviceHandler);
};

class MicroMangerHandler : public V8DeviceHandler {
 public:
  explicit MicroMangerHandler(V8DeviceObject* object);
};
class SpeakerMangerHandler : public V8DeviceHandler {
 public:
  explicit SpeakerMangerHandler(V8DeviceObject* object);
};
class CameraMangerHandler : public V8DeviceHandler {
 public:
  explicit CameraMangerHandler(V8DeviceObject* object);
};

}  // namespace client
