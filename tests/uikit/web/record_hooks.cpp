// The class recording tests' part of the renderer module: a "qorrecord"
// object in every script context of WebKit's web processes, where the
// kit's recorder runs the live pusher.
//
//   qorrecord.setUp(window, pushUrl)
//                              the process gets a microphone playing a
//                              440 Hz tone and a silent speaker; the
//                              recorder's local-storage entries name them,
//                              the X window `window` (a decimal text) and
//                              the push address; the recorder starts afresh
//                              with an empty record folder, whose path is
//                              the answer
//   qorrecord.audioFrames()    the running recording's encoded audio frames
//                              (1024 samples each), -1 while none runs
//   qorrecord.stopped()        true once every recorder task posted so far
//                              has run and no pusher is left
//   qorrecord.tearDown()       no devices, the recorder as at the start

#include <filesystem>
#include <future>
#include <string>
#include <system_error>

#include "KitFolders.h"
#include "LivePusher.h"
#include "Recording.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "devices/VirtualDevices.h"
#include "hook_object.h"
#include "native/storage/LocalStorage.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/record/QorRecord.h"

namespace {

using client::ClientAppRenderer;

constexpr char kMicrophone[] = "Microphone (virtual)";
constexpr char kSpeaker[] = "Speakers (virtual)";

// Runs `read` on the recorder's own thread, after what was posted before.
template <class T, class Read>
T OnRecorderThread(Read read) {
  std::promise<T> answer;
  auto got = answer.get_future();
  QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner,
                                           [&answer, &read] { answer.set_value(read()); });
  return got.get();
}

void ResetRecorder() {
  OnRecorderThread<bool>([] {
    record::ResetForTest();
    return true;
  });
}

class RecordHooks : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    const auto text = [&](size_t i) { return i < args.size() ? std::string(args[i]->GetStringValue()) : ""; };
    if (name == "setUp") {
      devices::AudioDevice mic;
      mic.name = kMicrophone;
      mic.guid = "{record-mic}";
      mic.toneHz = 440;
      mic.toneLevel = 0.3;
      devices::AudioDevice speaker;  // plays nothing: the sound is the microphone's
      speaker.name = kSpeaker;
      speaker.guid = "{record-speaker}";
      devices::SetMicrophones({mic});
      devices::SetSpeakers({speaker});
      WriteLocalStorageFile("active_hwd", text(0));
      WriteLocalStorageFile("pushUrl", text(1));
      WriteLocalStorageFile("MicroDId", kMicrophone);
      WriteLocalStorageFile("SpeakerDId", kSpeaker);
      const std::string folder = client::GetRecordFolder();
      std::error_code ec;
      for (const auto& old : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(old.path(), ec);
      ResetRecorder();
      retval = CefV8Value::CreateString(folder);
      return true;
    }
    if (name == "audioFrames") {
      const int64_t frames = OnRecorderThread<int64_t>([]() -> int64_t {
        // The handle is the pusher's own record, read as its tests read it.
        auto* stats = static_cast<nimboLivePusher::LivePusher::LivePusherStats*>(record::g_pusher);
        if (!stats || stats->status.load() != nimboLivePusher::PUSHER_STATUS_STARTED || !stats->recording) return -1;
        return stats->recording->audioFramesEncoded.load();
      });
      retval = CefV8Value::CreateDouble(static_cast<double>(frames));
      return true;
    }
    if (name == "stopped") {
      retval = CefV8Value::CreateBool(OnRecorderThread<bool>([] { return record::g_pusher == nullptr; }));
      return true;
    }
    if (name == "tearDown") {
      ResetRecorder();
      devices::SetMicrophones({});
      devices::SetSpeakers({});
      retval = CefV8Value::CreateBool(true);
      return true;
    }
    return false;
  }

 private:
  IMPLEMENT_REFCOUNTING(RecordHooks);
};

class RecordHooksDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    qortest::BindHooks(context, "qorrecord", new RecordHooks, {"setUp", "audioFrames", "stopped", "tearDown"});
  }
};

}  // namespace

namespace qortest {

void AddRecordHooks(ClientAppRenderer* app) {
  static RecordHooksDelegate hooks(app->delegates());  // lives as long as the web process
}

}  // namespace qortest
