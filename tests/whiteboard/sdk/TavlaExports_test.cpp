// The SDK's C interface: answers before, during and after initialisation,
// the host table's copy, fresh services after a restart, the route binding
// and the version and trace exports.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "DrawContext.h"
#include "DrawManager.h"
#include "FileService.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaSdk.h"
#include "TransportService.h"
#include "qortest_temp_dir.h"
#include "SdkFixture.h"
#include "../LogCapture.h"

namespace {

using tavlatest::SdkTest;

struct Row {
  const char* name;
  std::function<int()> call;
  int result;
};

// Every export; void ones answer 0 so that one table holds them all.
std::vector<Row> AllExports() {
  static unsigned n = 0;
  static int docId = 0, x = 0, y = 0, w = 0, h = 0;
  const int kNo = 368102;
  return {
      {"tavlaUninitialize", [] { return tavlaUninitialize(); }, kNo},
      {"tavlaSetSDKVars", [] { return tavlaSetSDKVars("u", "k", "a", "/tmp", "{}"); }, kNo},
      {"tavlaSdkOutPutLog", [] { tavlaSdkOutPutLog("x"); return 0; }, 0},
      {"tavlaReinitConnection", [] { tavlaReinitConnection(); return 0; }, 0},
      {"tavlaSetTimeOut", [] { tavlaSetTimeOut(10, 10); return 0; }, 0},
      {"tavlaStartNetwork", [] { tavlaStartNetwork(1000); return 0; }, 0},
      {"tavlaStopNetwork", [] { tavlaStopNetwork(); return 0; }, 0},
      {"tavlaUploadFile", [] { return tavlaUploadFile(&n, 1, 1, "/f", "s", ""); }, kNo},
      {"tavlaCancelUploadOrDownloadNOW", [] { return tavlaCancelUploadOrDownloadNOW(1, 0, 0, 0); }, kNo},
      {"OnTavlaConnectError", [] { OnTavlaConnectError(1, "h", 1); return 0; }, 0},
      {"OnTavlaConnectOk", [] { OnTavlaConnectOk(1, "h", 1); return 0; }, 0},
      {"OnTavlaReceiveData", [] { OnTavlaReceiveData(&n, 1, nullptr, 0); return 0; }, 0},
      {"createRoom", [] { return createRoom(&n, 1, 10, "p", 1); }, kNo},
      {"deleteRoom", [] { return deleteRoom(&n, 1000); }, kNo},
      {"leaveRoom", [] { return leaveRoom(&n, 1000); }, kNo},
      {"clearRoom", [] { return clearRoom(&n, 1000); }, kNo},
      {"getRoomMember", [] { return getRoomMember(&n, 1000); }, kNo},
      {"changeMemberAuth", [] { return changeMemberAuth(&n, 1000, "u", 1, 1); }, kNo},
      {"joinRoom", [] { return joinRoom(&n, 1000, "p", 1); }, kNo},
      {"prepareClass", [] { return prepareClass(true); }, kNo},
      {"setRoomStrictMode", [] { setRoomStrictMode(1); return 0; }, 0},
      {"addText", [] { return addText(1, 1, "t", "f", 12, 0, "d", 0); }, kNo},
      {"addImage", [] { return addImage(1, 1, 2, 2, "/i.png"); }, kNo},
      {"addImageBase64URL", [] { return addImageBase64URL(1, 1, 2, 2, "AA", 2, 0); }, kNo},
      {"openPrivateWhiteBoard", [] { return openPrivateWhiteBoard(); }, kNo},
      {"setLocalDocImagePath", [] { return setLocalDocImagePath("/tmp"); }, kNo},
      {"tavlaSetSyncTimestamp", [] { return tavlaSetSyncTimestamp(5); }, kNo},
      {"notifyLocalDocImageStatus", [] { return notifyLocalDocImageStatus("/d", 1, 0); }, kNo},
      {"sendGeneralMessage", [] { return sendGeneralMessage("{}", 2); }, kNo},
      {"setWhiteBoardScale", [] { return setWhiteBoardScale(1.5f); }, kNo},
      {"setDeleteModel", [] { return setDeleteModel(); }, kNo},
      {"setMoveModel", [] { return setMoveModel(); }, kNo},
      {"setFontTextModel", [] { return setFontTextModel(); }, kNo},
      {"setWhiteBoardIfScale", [] { return setWhiteBoardIfScale(1); }, kNo},
      {"setThumb", [] { return setThumb(0.5f); }, kNo},
      {"shareDoc", [] { return shareDoc(&n, 1000, 5, 1); }, kNo},
      {"shareLocalDoc", [] { return shareLocalDoc(&n, "/d.pdf", 1, 3, 1, &docId); }, kNo},
      {"removeDoc", [] { return removeDoc(&n, 1000, 5); }, kNo},
      {"removeWhiteBoardPage", [] { return removeWhiteBoardPage(&n, 1); }, kNo},
      {"insertWhiteBoardPage", [] { return insertWhiteBoardPage(&n, 1); }, kNo},
      {"setDocBackgroundColor", [] { return setDocBackgroundColor(1000, 1, 2, 3, 4); }, kNo},
      {"setLineShape", [] { return setLineShape(1000, 1); }, kNo},
      {"setLineColor", [] { return setLineColor(1000, 1, 2, 3, 4); }, kNo},
      {"setLineWidth", [] { return setLineWidth(1000, 3); }, kNo},
      {"setFillMode", [] { return setFillMode(1000, 1); }, kNo},
      {"getEraser", [] { return getEraser(1000); }, kNo},
      {"getPen", [] { return getPen(1000, 0); }, kNo},
      {"getLaserPen", [] { return getLaserPen(); }, kNo},
      {"currentPageDrawingClear", [] { return currentPageDrawingClear(&n, 1000, "u"); }, kNo},
      {"gotoPage", [] { return gotoPage(&n, 1000, 2); }, kNo},
      {"gotoNextPage", [] { return gotoNextPage(&n); }, kNo},
      {"gotoPrevPage", [] { return gotoPrevPage(&n); }, kNo},
      {"drawUndo", [] { return drawUndo(&n, 0); }, kNo},
      {"drawRedo", [] { return drawRedo(&n); }, kNo},
      {"setZoomState", [] { return setZoomState(1); }, kNo},
      {"scale", [] { return scale(&n, 1, 0, 1.0f, 1, 1); }, kNo},
      {"setViewPort", [] { return setViewPort(0, 0, 10, 10); }, kNo},
      {"move", [] { return move(1, 2, 3, 4, 5); }, kNo},
      {"moveViewVertical", [] { return moveViewVertical(1, 10); }, kNo},
      {"getViewPort", [] { return getViewPort(&x, &y, &w, &h); }, kNo},
      {"save", [] { return save("/tmp/x.png", 0, 1); }, kNo},
      {"tavlaScreenShot", [] { return tavlaScreenShot(&n, 1, 32); }, kNo},
      {"BindWindows", [] { return BindWindows(reinterpret_cast<HWND>(1), 0, 0, 10, 10); }, kNo},
      {"OffScreenBindWindows", [] { return OffScreenBindWindows(10, 10); }, kNo},
      {"TavlaCreateWindow", [] { return TavlaCreateWindow(0, 10, 10) == nullptr ? 0 : -1; }, 0},
      {"tavlaGLUnInit", [] { tavlaGLUnInit(); return 0; }, 0},
      {"tavlaGLOnResize", [] { tavlaGLOnResize(10, 10); return 0; }, 0},
      {"tavlaSetCanvas", [] { tavlaSetCanvas(true); return 0; }, 0},
      {"Draw", [] { Draw(); return 0; }, 0},
      {"handleActionDown", [] { handleActionDown(1, 1); return 0; }, 0},
      {"handleActionMove", [] { handleActionMove(2, 2); return 0; }, 0},
      {"handleActionUP", [] { handleActionUP(3, 3); return 0; }, 0},
      {"loadPageImageToWindow", [] { return loadPageImageToWindow(1000, 0, 1); }, kNo},
      {"setWBViewClearcolor", [] { setWBViewClearcolor(1); return 0; }, 0},
      {"tavlaSetIntervalInfo", [] { tavlaSetIntervalInfo(10, 20); return 0; }, 0},
      {"handleWindowsProc", [] { return static_cast<int>(handleWindowsProc(nullptr, 0x0200, 0, 0)); }, kNo},
      {"tavlaGetVersion", [] { return tavlaGetVersion()[0] != '\0' ? 0 : -1; }, 0},
      {"tavlaSetTraceFlag", [] { tavlaSetTraceFlag(1, nullptr, tavla::kLogTrace); return 0; }, 0},
      {"tavlaInitialize(NULL)", [] { return tavlaInitialize(nullptr); }, 368103},
  };
}

// Not initialised: each export answers its row, logs nothing (apart from the
// two that work at any time) and creates no service.
void SweepUninitialised() {
  for (const Row& row : AllExports()) {
    const std::string name = row.name;
    tavlatest::LogCapture log;
    EXPECT_EQ(row.result, row.call()) << name;
    const std::string out = log.Take();
    if (name != "tavlaSetTraceFlag" && name != "tavlaInitialize(NULL)") {
      EXPECT_EQ("", out) << name;
    }
    EXPECT_EQ(nullptr, tavla::ServiceManage::peekInstance()) << name;
  }
}

TEST_F(SdkTest, EveryExportAnswersNotInitialisedBeforeAndAfterALife) {
  SweepUninitialised();
  ASSERT_EQ(0, Initialize());
  ASSERT_EQ(0, tavlaUninitialize());
  SweepUninitialised();
}

TEST_F(SdkTest, InitialiseTwiceKeepsTheFirstTableAndTheCopyOutlivesTheHostsTable) {
  EXPECT_EQ(368103, tavlaInitialize(nullptr));
  EXPECT_EQ(nullptr, tavla::ServiceManage::peekInstance());

  auto host = std::make_unique<TavlaCallbackInterface>();
  *host = {};
  host->onSave = &tavlatest::SdkTest::OnSave;
  ASSERT_EQ(0, tavlaInitialize(host.get()));
  TavlaCallbackInterface other{};
  EXPECT_EQ(368100, tavlaInitialize(&other));
  EXPECT_EQ(&tavlatest::SdkTest::OnSave, g_tavlacbInterface.onSave);

  // The host reuses its table's memory: the library still calls its copy.
  std::memset(host.get(), 0, sizeof *host);
  host.reset();
  ASSERT_EQ(0, save("", 0, 1));
  ASSERT_TRUE(WaitFor([] { return SdkTest::saves.load() == 1; }));
  EXPECT_EQ(368132, SdkTest::lastSaveCode.load());
}

TEST_F(SdkTest, SaveWithoutAPathIsRefusedThroughOnSave) {
  table.onSave = &tavlatest::SdkTest::OnSave;
  ASSERT_EQ(0, Initialize());
  tavla::ServiceManage::getInstance()->roomState = tavla::kInRoom;
  ASSERT_EQ(0, save(nullptr, 0, 0));
  ASSERT_TRUE(WaitFor([] { return SdkTest::saves.load() == 1; }));
  EXPECT_EQ(-1, SdkTest::lastSaveCode.load());
  tavla::ServiceManage::getInstance()->roomState = tavla::kNotInRoom;
}

TEST_F(SdkTest, ASecondLifeHasFreshServices) {
  ASSERT_EQ(0, Initialize());
  tavla::ServiceManage* svc = tavla::ServiceManage::getInstance();
  svc->getRequestID();
  svc->getRequestID();
  tavla::DrawManager::getInstance()->NewRoom(1000);
  ASSERT_EQ(1u, tavla::DrawManager::getInstance()->rooms.size());
  ASSERT_EQ(0, tavlaUninitialize());

  ASSERT_EQ(0, Initialize());
  EXPECT_EQ(1, tavla::ServiceManage::getInstance()->getRequestID());
  EXPECT_TRUE(tavla::DrawManager::getInstance()->rooms.empty());
  EXPECT_EQ(0u, tavla::ServiceManage::getInstance()->queuedRequests());
  EXPECT_EQ(tavla::kDefaultRequestTimeOutSec, tavla::ServiceManage::getInstance()->requestTimeOut());
}

TEST_F(SdkTest, ArgumentRulesOfTheLifeCycleAndViewExports) {
  ASSERT_EQ(0, Initialize());
  EXPECT_EQ(1, prepareClass(true));
  EXPECT_TRUE(tavla::ServiceManage::getInstance()->prepareMode.load());
  EXPECT_EQ(0, prepareClass(false));
  EXPECT_FALSE(tavla::ServiceManage::getInstance()->prepareMode.load());
  setRoomStrictMode(7);
  EXPECT_TRUE(tavla::ServiceManage::getInstance()->strictMode.load());

  tavla::DrawManager* mgr = tavla::DrawManager::getInstance();
  ASSERT_EQ(0, setZoomState(1));
  ASSERT_EQ(1, mgr->m_Context->zoomState);
  EXPECT_EQ(368113, setZoomState(2));
  EXPECT_EQ(1, mgr->m_Context->zoomState);
  ASSERT_EQ(0, setZoomState(0));
  EXPECT_EQ(368113, setZoomState(-1));
  EXPECT_EQ(0, mgr->m_Context->zoomState);

  tavla::ServiceManage* svc = tavla::ServiceManage::getInstance();
  const int before = svc->getRequestID();
  unsigned id = 77;
  EXPECT_EQ(368113, tavlaScreenShot(&id, 1, 16));
  EXPECT_EQ(368113, tavlaScreenShot(nullptr, 1, 24));
  EXPECT_EQ(77u, id);
  EXPECT_EQ(before + 1, svc->getRequestID());

  tavlaSetTimeOut(0, -1);
  EXPECT_EQ(5, svc->requestTimeOut());
  EXPECT_EQ(180, svc->docConvertTimeOut());
  tavlaSetTimeOut(10, 0);
  EXPECT_EQ(10, svc->requestTimeOut());
  EXPECT_EQ(180, svc->docConvertTimeOut());

  EXPECT_EQ(1, move(1, 2, 3, 4, 5));
  EXPECT_EQ(368113, OffScreenBindWindows(-1, 5));
  EXPECT_EQ(368113, BindWindows(nullptr, 0, 0, 10, 10));
}

TEST_F(SdkTest, VersionTextIsStableAndNamesThisPlatform) {
  const std::string first = tavlaGetVersion();
  EXPECT_EQ(first, tavlaGetVersion());
  EXPECT_TRUE(std::regex_match(
      first, std::regex(R"(vantor_tavlasdk v0\.2\.5\.3#Linux#[A-Za-z0-9_]+#[A-Z][a-z]{2} [ 0-9]\d \d{4} \d{2}:\d{2}:\d{2})")))
      << first;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(SdkTest, TraceFlagWritesTheVersionLineOnlyWhenEnabled) {
  qortest::TempDir dir;
  const std::string off = dir.path() + "/off.log";
  tavlaSetTraceFlag(0, off.c_str(), 0);
  EXPECT_EQ("", ReadFile(off));

  const std::string on = dir.path() + "/on.log";
  testing::internal::CaptureStdout();
  tavlaSetTraceFlag(1, on.c_str(), -1);
  tavlaSetTraceFlag(0, nullptr, 4);
  testing::internal::GetCapturedStdout();
  const std::string text = ReadFile(on);
  EXPECT_THAT(text, testing::HasSubstr(std::string("tavlaSetTraceFlag, version[") + tavlaGetVersion() +
                                       "] level[-1][undefine]"));
  EXPECT_THAT(text, testing::HasSubstr("tavlaSetTraceFlag DEFINE:"));

  const std::string none = dir.path() + "/none.log";
  testing::internal::CaptureStdout();
  tavlaSetTraceFlag(1, none.c_str(), 5);
  tavlaSetTraceFlag(0, nullptr, 4);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ("", ReadFile(none));
}

TEST_F(SdkTest, TheKeyIsNeverLogged) {
  ASSERT_EQ(0, Initialize());
  const std::string marker = "KEY-7f3a9c-never-logged";
  tavlatest::LogCapture log;
  ASSERT_EQ(0, tavlaSetSDKVars("user-42", marker.c_str(), "app-9", "/tmp/data", "{}"));
  const std::string out = log.Take();
  EXPECT_THAT(out, testing::HasSubstr("user-42"));
  EXPECT_THAT(out, testing::HasSubstr("app-9"));
  EXPECT_THAT(out, testing::Not(testing::HasSubstr(marker)));
  std::string key;
  EXPECT_EQ(marker, tavla::ServiceManage::getInstance()->getAuthKey(key));
  EXPECT_EQ(-1, tavla::ServiceManage::getInstance()->curRoomId.load());
  EXPECT_EQ("/tmp/data/roomdata", tavla::FileService::getInstance()->GetDataPath());
}

// ---- route binding, each case in a process of its own ----

int ExitWithRouteFlag() {
  TavlaCallbackInterface table{};
  if (tavlaInitialize(&table) != 0) return 99;
  return g_bRouteMessage.load();
}

using LifecycleFn = int (*)();

// The signalling SDK as a child finds it: its life exports and the route
// registration. The child ends with 90 when the library is missing, 91 when
// an export is.
struct SignallingSdk {
  LifecycleFn init = nullptr, uninit = nullptr;
  tavla::RegisterRouteMessageModuleFn reg = nullptr;
};
SignallingSdk OpenSignallingSdk() {
  void* library = dlopen(QOR_QUVSDK_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) std::_Exit(90);
  SignallingSdk sdk;
  sdk.init = reinterpret_cast<LifecycleFn>(dlsym(library, "QUVSDK_Initialize"));
  sdk.uninit = reinterpret_cast<LifecycleFn>(dlsym(library, "QUVSDK_UnInitialize"));
  sdk.reg = reinterpret_cast<tavla::RegisterRouteMessageModuleFn>(dlsym(library, "RegisterRouteMessageModule"));
  if (sdk.init == nullptr || sdk.uninit == nullptr || sdk.reg == nullptr) std::_Exit(91);
  return sdk;
}

void RouteWithInitialisedCore() {
  const SignallingSdk sdk = OpenSignallingSdk();
  if (sdk.init() != 0) std::_Exit(91);
  if (ExitWithRouteFlag() != 1) std::_Exit(92);
  // Every module is held by the whiteboard now.
  for (int module : {32, 33, 44, 45, 48, 49})
    if (sdk.reg(module, &tavla::ServiceManage::sOnRouteMessageCallBack) != -1) std::_Exit(100 + module);
  std::_Exit(0);
}

// The registrations of the first life stay in the signalling SDK, and the
// second life still routes through them.
void RouteInASecondLife() {
  const SignallingSdk sdk = OpenSignallingSdk();
  if (sdk.init() != 0) std::_Exit(91);
  if (ExitWithRouteFlag() != 1) std::_Exit(92);
  if (tavlaUninitialize() != 0) std::_Exit(93);
  if (g_bRouteMessage.load() != 0) std::_Exit(94);
  std::_Exit(ExitWithRouteFlag() == 1 ? 0 : 95);
}

int OtherHandler(vantor::RouteMessageData*) { return 0; }

// Once the signalling SDK was closed its registrations are gone: a life then
// uses the own transport as a first life without a core does, and what an
// earlier life registered counts for nothing in the next core.
void RouteAfterTheSignallingSdkClosed() {
  const SignallingSdk sdk = OpenSignallingSdk();
  if (sdk.init() != 0) std::_Exit(91);
  if (ExitWithRouteFlag() != 1) std::_Exit(92);
  if (tavlaUninitialize() != 0) std::_Exit(93);
  if (sdk.uninit() != 0) std::_Exit(94);
  if (ExitWithRouteFlag() != 0) std::_Exit(95);
  if (tavlaUninitialize() != 0) std::_Exit(96);
  // A new core where someone else took the notifications' module first.
  if (sdk.init() != 0) std::_Exit(97);
  if (sdk.reg(tavla::kRouteWhiteBoardNotify, &OtherHandler) != 0) std::_Exit(98);
  std::_Exit(ExitWithRouteFlag() == 0 ? 0 : 88);
}

// The signalling SDK closed and opened again with no whiteboard life
// between: the new core holds nothing of the first life. The second life
// routes only where it registers the modules anew; where another took the
// notifications' module first, it uses its own transport.
void RouteAfterTheSignallingSdkReopened(bool other_takes_notifications) {
  const SignallingSdk sdk = OpenSignallingSdk();
  if (sdk.init() != 0) std::_Exit(91);
  if (ExitWithRouteFlag() != 1) std::_Exit(92);
  if (tavlaUninitialize() != 0) std::_Exit(93);
  if (sdk.uninit() != 0 || sdk.init() != 0) std::_Exit(94);
  if (other_takes_notifications && sdk.reg(tavla::kRouteWhiteBoardNotify, &OtherHandler) != 0) std::_Exit(95);
  const int routed = ExitWithRouteFlag();
  std::_Exit(routed == (other_takes_notifications ? 0 : 1) ? 0 : 80 + routed);
}

void RouteWithoutLibrary() {
  tavla::SetSignallingLibraryForTesting("libQuvsdk-nowhere.so");
  std::_Exit(ExitWithRouteFlag());
}

void RouteWithStandIn() {
  if (dlopen(QOR_QUVSDK_STANDIN, RTLD_NOW | RTLD_GLOBAL) == nullptr) std::_Exit(90);
  std::_Exit(ExitWithRouteFlag());
}

void RouteWithoutCore() {
  if (dlopen(QOR_QUVSDK_LIBRARY, RTLD_NOW | RTLD_GLOBAL) == nullptr) std::_Exit(90);
  std::_Exit(ExitWithRouteFlag());
}

TEST(TavlaRouteBinding, RoutesOnlyThroughAnInitialisedSignallingSdk) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RouteWithInitialisedCore(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RouteInASecondLife(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RouteAfterTheSignallingSdkClosed(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RouteAfterTheSignallingSdkReopened(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RouteAfterTheSignallingSdkReopened(false), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RouteWithoutLibrary(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RouteWithStandIn(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RouteWithoutCore(), testing::ExitedWithCode(0), "");
}

}  // namespace
