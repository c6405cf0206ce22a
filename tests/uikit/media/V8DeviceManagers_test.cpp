// The page's microphone, speaker and camera objects on the in-process
// renderer, over managers that record what reaches the adapter: argument
// checks and their texts, volume scales, selection and its stored ids, the
// camera preview through the frame sink and the network test's results.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "IDeviceManagers.h"
#include "KitFolders.h"
#include "business/CBusiDataMgr.h"
#include "native/storage/LocalStorage.h"
#include "native/pages/V8DeviceManagers.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "../v8imsdk_fixture.h"

namespace {

using client::V8DeviceObject;
using qortest::im::V8IMSDKTest;

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void Note(const std::string& line) { Calls().push_back(line); }

// Two devices "<kind>0" and "<kind>1"; index `failing` cannot be described.
struct Devices {
  explicit Devices(const char* kind) : kind(kind) {}
  bool Describe(unsigned index, char* name, char* id) {
    if (index >= count || static_cast<int>(index) == failing) return false;
    std::snprintf(name, 512, "%s name %u", kind, index);
    std::snprintf(id, 512, "%s%u", kind, index);
    return true;
  }
  bool Select(const char* id_text) {
    const std::string id = id_text;
    Note(std::string(kind) + " SetCurDevice " + id);
    for (unsigned i = 0; i < count; ++i) {
      if (id == kind + std::to_string(i)) {
        current = id;
        return true;
      }
    }
    return false;
  }
  const char* kind;
  unsigned count = 2;
  int failing = -1;
  std::string current;
  unsigned volume = 0;
};

struct Mic : vantor::IAudioInputManager, Devices {
  Mic() : Devices("mic") {}
  unsigned GetVolume() override { return volume; }
  bool SetVolume(unsigned v) override {
    Note("mic SetVolume " + std::to_string(v));
    return true;
  }
  unsigned GetDeviceCount() override { return count; }
  const char* GetCurDeviceID() override { return current.c_str(); }
  bool SetCurDevice(const char* id) override { return Select(id); }
  bool GetDevice(unsigned i, char* name, char* id) override { return Describe(i, name, id); }
  void TestAudInputDevice(bool on, int interval, int smooth) override {
    Note("mic Test " + std::to_string(on) + " " + std::to_string(interval) + " " + std::to_string(smooth));
  }
};

struct Speaker : vantor::IAudioPlayoutManager, Devices {
  Speaker() : Devices("spk") {}
  unsigned GetVolume() override { return volume; }
  bool SetVolume(unsigned v) override {
    Note("spk SetVolume " + std::to_string(v));
    return true;
  }
  unsigned GetDeviceCount() override { return count; }
  const char* GetCurDeviceID() override { return current.c_str(); }
  bool SetCurDevice(const char* id) override { return Select(id); }
  bool GetDevice(unsigned i, char* name, char* id) override { return Describe(i, name, id); }
  void TestPlaybackDevice(bool on, const char* file, double* volume, bool loop) override {
    Note("spk Test " + std::to_string(on) + " [" + file + "] " + (volume ? "volume" : "null") + " " +
         std::to_string(loop));
  }
};

struct Camera : vantor::IVideoCameraManager, Devices {
  Camera() : Devices("cam") {}
  unsigned GetDeviceCount() override { return count; }
  const char* GetCurDeviceID() override { return current.c_str(); }
  bool SetCurDevice(const char* id) override { return Select(id); }
  bool GetDevice(unsigned i, char* name, char* id) override { return Describe(i, name, id); }
  int TestCameraDevice(void* window, bool on) override {
    Note("cam Test " + std::string(window ? "window" : "null") + " " + std::to_string(on));
    return on ? 0 : -1;
  }
  void SetTestNetworkCallBack(NetworkStateCallBack callback) override { m_pNetworkStateCallBack = callback; }
  void TestNetworkState(const char* token, const char* user, const char* app, double value) override {
    Note(std::string("cam Network ") + token + " " + user + " " + app + " " + std::to_string(value));
  }
  char* GetNetworkState() override { return state.empty() ? nullptr : state.data(); }
  NetworkStateCallBack Callback() const { return m_pNetworkStateCallBack; }
  std::string state;
};

class DeviceObjectsTest : public V8IMSDKTest {
 protected:
  static void SetUpTestSuite() {
    if (client::GetDataFolder().empty()) {
      static auto* home = new qortest::TempDir;  // the folders are fixed once per process
      setenv("XDG_DATA_HOME", home->path().c_str(), 1);
      client::InitKitFolders();
    }
  }
  void SetUp() override {
    ASSERT_FALSE(client::GetDataFolder().empty());
    for (const char* key : {"MicroDId", "SpeakerDId", "CameraDId"}) ::WriteLocalStorageFile(key, "");
    Calls().clear();
    vantor::IAudioInputManager::SetInstanceForTesting(&mic_);
    vantor::IAudioPlayoutManager::SetInstanceForTesting(&speaker_);
    vantor::IVideoCameraManager::SetInstanceForTesting(&camera_);
    hooks_.setPlayoutDevice = [](const std::string& id) { Note("playout " + id); };
    hooks_.setDefaultAudioEndpoint = [](const std::string& id) { Note("endpoint " + id); };
    hooks_.onAudioDeviceChanged = [] { Note("device changed"); };
    V8DeviceObject::SetHooksForTesting(&hooks_);
    V8IMSDKTest::SetUp();
    page_ = LoadPage()[0];
    // The renderer's start applies the stored settings.
    Calls().clear();
  }
  void TearDown() override {
    qor::cef::RunRendererTasks(0);
    V8IMSDKTest::TearDown();
    V8DeviceObject::SetHooksForTesting(nullptr);
    client::CameraManger::SetStudentResultDelayForTesting(0);
    client::CBusiDataMgr::GetInstance()->SetRole(0);
    vantor::IAudioInputManager::SetInstanceForTesting(nullptr);
    vantor::IAudioPlayoutManager::SetInstanceForTesting(nullptr);
    vantor::IVideoCameraManager::SetInstanceForTesting(nullptr);
  }
  std::string Call(const std::string& expression) { return Json(page_, "qorMediaModule." + expression); }

  Mic mic_;
  Speaker speaker_;
  Camera camera_;
  V8DeviceObject::Hooks hooks_;
  CefRefPtr<CefV8Context> page_;
};

TEST_F(DeviceObjectsTest, VolumesConvertBetweenPercentAndTheAdaptersScale) {
  for (const char* percent : {"0", "50", "100", "200"}) {
    EXPECT_EQ("true", Call(std::string("microManager.SetVolume(") + percent + ")"));
    EXPECT_EQ("true", Call(std::string("speakerManager.SetVolume(") + percent + ")"));
  }
  EXPECT_EQ((std::vector<std::string>{"mic SetVolume 0", "spk SetVolume 0", "mic SetVolume 127", "spk SetVolume 127",
                                      "mic SetVolume 255", "spk SetVolume 255", "mic SetVolume 510",
                                      "spk SetVolume 510"}),
            Calls());
  for (unsigned reading : {255u, 128u}) {
    mic_.volume = speaker_.volume = reading;
    EXPECT_EQ(std::to_string(reading), Call("microManager.GetVolume()"));
    EXPECT_EQ(reading == 255 ? "100" : "50", Call("speakerManager.GetVolume()"));
  }
}

TEST_F(DeviceObjectsTest, WrongArgumentsThrowTheirTextsAndReachNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"microManager.SetVolume('50')", "Invalid arguments; expecting a uint"},
      {"microManager.SetVolume(-1)", "Invalid arguments; expecting a uint"},
      {"microManager.SetVolume(1, 2)", "Invalid arguments; expecting a uint"},
      {"speakerManager.SetVolume()", "Invalid arguments; expecting a uint"},
      {"microManager.SetCurDevice(5)", "Invalid arguments; expecting a string"},
      {"speakerManager.SetCurDevice()", "Invalid arguments; expecting a string"},
      {"cameraManager.SetCurDevice('a', 'b')", "Invalid arguments; expecting a string"},
      {"microManager.GetDevice('0')", "Invalid arguments; expecting a uint"},
      {"microManager.GetDevice(2)", "Invalid arguments; device index"},
      {"speakerManager.GetDevice(2)", "Invalid arguments; device index"},
      {"cameraManager.GetDevice(2)", "Invalid arguments; device index over flow"},
      {"microManager.TestAudInputDevice(true, 100)", "Invalid arguments; need three arguments"},
      {"microManager.TestAudInputDevice('yes', 100, 3)", "Invalid arguments; first expecting a bool"},
      {"microManager.TestAudInputDevice(true, -5, 3)", "Invalid arguments; second expecting a uint"},
      {"microManager.TestAudInputDevice(true, 100, 'x')", "Invalid arguments; third expecting a uint"},
      {"speakerManager.TestPlaybackDevice()", "Invalid arguments; first expecting a bool"},
      {"speakerManager.TestPlaybackDevice(true, 5)", "Invalid arguments; second expecting a string"},
      {"speakerManager.TestPlaybackDevice(true, '/a.wav', 'x')", "Invalid arguments; third expecting a bool"},
      {"cameraManager.TestCameraDevice()", "Invalid arguments; first param is canvas "},
      {"cameraManager.TestCameraDevice('c1', true)", "Invalid arguments; first param is canvas "},
      {"cameraManager.TestCameraDevice({id: 'c1'}, 'on')", "Invalid arguments; second expecting a bool"},
      {"cameraManager.TestNetworkState()", "Invalid arguments; TestNetworkState "},
      {"cameraManager.TestNetworkState('a', 'b', 'c', '5')", "Invalid arguments; TestNetworkState "},
  };
  for (const auto& [call, text] : cases) {
    EXPECT_EQ(std::string("throw:") + text, Call(call)) << call;
  }
  EXPECT_TRUE(Calls().empty());
  // The network test's rejection is not logged as an error.
  EXPECT_EQ(0, capture_->Count(log4cplus::ERROR_LOG_LEVEL, "Invalid arguments; TestNetworkState "));
  EXPECT_EQ(1, capture_->Count(log4cplus::ERROR_LOG_LEVEL, "Invalid arguments; device index over flow"));
}

TEST_F(DeviceObjectsTest, ANameOutsideTheTableIsNotHandled) {
  CefRefPtr<client::V8DeviceObject> objects[] = {new client::MicroManger(1), new client::SpeakerManger(1),
                                                 new client::CameraManger(1)};
  for (auto& object : objects) {
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    const size_t before = capture_->Lines().size();
    EXPECT_FALSE(object->Execute("TestNetwork", nullptr, {}, retval, exception));
    EXPECT_FALSE(retval);
    EXPECT_TRUE(exception.empty());
    const auto lines = capture_->Lines();
    ASSERT_EQ(before + 1, lines.size());
    EXPECT_EQ("Execute TestNetwork()", lines.back().text);
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DeviceObjectsTest, TestsPassTheirFlagsOn) {
  EXPECT_EQ("undefined", Call("microManager.TestAudInputDevice(1, 100, 3)"));
  EXPECT_EQ("0", Call("speakerManager.TestPlaybackDevice(true)"));
  EXPECT_EQ("0", Call("speakerManager.TestPlaybackDevice(0, '/a.wav', true)"));
  EXPECT_EQ((std::vector<std::string>{"mic Test 1 100 3", "spk Test 1 [] null 0", "spk Test 0 [/a.wav] null 0"}),
            Calls());
}

TEST_F(DeviceObjectsTest, SelectionStoresTheIdAndReportsAChangeOnce) {
  EXPECT_EQ("true", Call("microManager.SetCurDevice('mic1')"));
  EXPECT_EQ("false", Call("microManager.SetCurDevice('nope')"));
  EXPECT_EQ("\"mic1\"", Call("microManager.GetCurDeviceID()"));
  EXPECT_EQ("nope", ::ReadLocalStorageFile("MicroDId"));
  EXPECT_EQ("false", Call("microManager.SetCurDevice('nope')"));
  EXPECT_EQ((std::vector<std::string>{"device changed", "mic SetCurDevice mic1", "device changed",
                                      "mic SetCurDevice nope", "mic SetCurDevice nope"}),
            Calls());
  Calls().clear();
  EXPECT_EQ("true", Call("speakerManager.SetCurDevice('spk0')"));
  EXPECT_EQ("true", Call("speakerManager.SetCurDevice('spk0')"));
  EXPECT_EQ((std::vector<std::string>{"playout spk0", "endpoint spk0", "device changed", "spk SetCurDevice spk0",
                                      "spk SetCurDevice spk0"}),
            Calls());
  EXPECT_EQ("spk0", ::ReadLocalStorageFile("SpeakerDId"));
  // Stored whatever the adapter answered.
  EXPECT_EQ("false", Call("cameraManager.SetCurDevice('nope')"));
  EXPECT_EQ("nope", ::ReadLocalStorageFile("CameraDId"));
}

TEST_F(DeviceObjectsTest, TheStoredIdIsTheStartingPoint) {
  ::WriteLocalStorageFile("MicroDId", "mic1");
  auto frame = qor::cef::RendererAddFrame(browser_, "b", "qorfile://" + dir_.path() + "/a.html");
  auto other = qor::cef::RendererFrameContext(frame);
  EXPECT_EQ("true", Json(other, "qorMediaModule.microManager.SetCurDevice('mic1')"));
  EXPECT_EQ((std::vector<std::string>{"mic SetCurDevice mic1"}), Calls());
}

TEST_F(DeviceObjectsTest, ListsDescribeEachDevice) {
  mic_.failing = 1;
  EXPECT_EQ("{\"deviceName\":\"mic name 0\",\"deviceId\":\"mic0\"}", Call("microManager.GetDevice(0)"));
  EXPECT_EQ("undefined", Call("microManager.GetDevice(1)"));
  EXPECT_EQ("[{\"index\":0,\"deviceName\":\"mic name 0\",\"deviceId\":\"mic0\"},null]",
            Call("microManager.GetAllDevice()"));
  EXPECT_EQ("2", Call("cameraManager.GetAllDevice().length"));
  EXPECT_EQ("\"spk1\"", Call("speakerManager.GetAllDevice()[1].deviceId"));
  EXPECT_TRUE(Calls().empty());
  // No device: the empty id is selected first.
  mic_.count = speaker_.count = camera_.count = 0;
  EXPECT_EQ("[]", Call("microManager.GetAllDevice()"));
  EXPECT_EQ("true", Call("speakerManager.GetAllDevice() === undefined"));
  EXPECT_EQ("true", Call("cameraManager.GetAllDevice() === undefined"));
  EXPECT_EQ((std::vector<std::string>{"mic SetCurDevice ", "spk SetCurDevice ", "cam SetCurDevice "}), Calls());
}

TEST_F(DeviceObjectsTest, TheCameraTestDrawsTheLocalPictureIntoTheCanvas) {
  auto sink = client::V8VideoFrameObserver::Instance();
  ASSERT_TRUE(sink);
  Eval(page_,
       "var drawn = [];"
       "function ImageData(p, w, h) { this.data = p; this.width = w; this.height = h; }"
       "function createImageBitmap(i) { return { then: function(f) { f(i); } }; }"
       "var preview = { id: 'preview', width: 2, height: 1, getContext: function() {"
       "  return { drawImage: function(i) { drawn.push(i.data[0]); } }; } }; 0");
  EXPECT_EQ("0", Call("cameraManager.TestCameraDevice(preview, 1)"));
  std::uint8_t pixels[8] = {77, 0, 0, 255, 77, 0, 0, 255};
  vantor::IVideoFrameObserver::VideoFrame frame;
  frame.width = 2;
  frame.height = 1;
  frame.pixels = pixels;
  frame.pixelBytes = 8;
  std::thread([&] { sink->onCaptureVideoFrame(frame); }).join();
  ASSERT_TRUE(RunUntil([&] { return Json(page_, "drawn") == "[77]"; }));
  // Off: user 0 goes, so the next picture is not drawn.
  EXPECT_EQ("-1", Call("cameraManager.TestCameraDevice(preview, false)"));
  EXPECT_EQ("0", Call("cameraManager.TestCameraDevice(preview)"));
  EXPECT_EQ((std::vector<std::string>{"cam Test null 1", "cam Test null 0", "cam Test null 1"}), Calls());
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "TestCameraDevice ,test=0, rc = -1"));
  sink->RemoveVideoFrameInfo(0);
}

TEST_F(DeviceObjectsTest, NetworkResultsReachThePageAndTheTokenNoLog) {
  ASSERT_TRUE(camera_.Callback());
  Eval(page_, "qorMediaModule.onTestNetworkStateRsp = keep; 0");
  EXPECT_EQ("\"\"", Call("cameraManager.GetNetworkState()"));
  camera_.state = "{\"state\":0}";
  EXPECT_EQ("\"{\\\"state\\\":0}\"", Call("cameraManager.GetNetworkState()"));

  client::CBusiDataMgr::GetInstance()->SetRole(2);
  EXPECT_EQ("undefined", Call("cameraManager.TestNetworkState('tok-MARKER-9', 'u', 'app', 5)"));
  EXPECT_EQ((std::vector<std::string>{"cam Network tok-MARKER-9 u app 5.000000"}), Calls());
  EXPECT_EQ(0, capture_->Containing("MARKER"));
  auto callback = camera_.Callback();
  std::thread([callback] { callback("{\"state\":1}"); }).join();
  ASSERT_TRUE(RunUntil([&] { return Json(page_, "got.length") == "1"; }));
  EXPECT_EQ("[[\"{\\\"state\\\":1}\"]]", Json(page_, "got"));

  // Students run no test: the fixed text follows on the kit's timer.
  EXPECT_EQ(3000, client::CameraManger::kStudentNetworkResultMs);
  client::CameraManger::SetStudentResultDelayForTesting(5);
  client::CBusiDataMgr::GetInstance()->SetRole(1);
  EXPECT_EQ("undefined", Call("cameraManager.TestNetworkState()"));
  ASSERT_TRUE(RunUntil([&] { return Json(page_, "got.length") == "2"; }));
  EXPECT_EQ(std::string("[\"") + "{\\\"state\\\":1,\\\"bandWidth\\\":4000000.000000,\\\"lossPercent\\\":0.000000,"
                                  "\\\"rtt\\\":7.000000}" + "\"]",
            Json(page_, "got[1]"));
  EXPECT_EQ(1u, Calls().size());
}

}  // namespace
