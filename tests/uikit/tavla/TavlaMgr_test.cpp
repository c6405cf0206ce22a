// The whiteboard manager and its SDK callbacks over the real whiteboard
// library, rendering off screen on Mesa under Xvfb; frames are read back
// from the shared frame buffer the plug-in reads.
#include "native/tavla/TavlaMgr.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../pulvar/pulvar_sink.h"
#include "TavlaSdk.h"
#include "business/Business.h"
#include "AppDoc.h"
#include "business/CBusiDataMgr.h"
#include "native/course/CanversBridge.h"
#include "native/player/MediaManager.h"
#include "native/tavla/TavlaCallBack.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "tavla_fixture.h"
#include "qortest_xvfb.h"
#include "util/qorsharmem.h"
#ifdef QOR_SIGNAL_SERVER
#include "kit_h5_room.h"
#include "win32/filemap.h"
#endif
#include "fresh_process.h"

namespace {

using client::TavlaMgr;
using client::CBusiDataMgr;
using tavlatest::CountColour;
using tavlatest::Recorder;
using TavlaMgrTest = tavlatest::TavlaMgrTest;

// The lines "frame WIDTH HEIGHT LENGTH COUNTER RED" of the reading process.
struct ReaderFrame {
  // The reading process prints red last, but it is declared here with the other ints, so fill the
  // struct by name and not by position.
  int width = 0, height = 0, length = 0, red = 0;
  unsigned long long counter = 0;
};
// Parses the whole output again on each call, so a caller can poll it while the reading process is
// still writing.
std::vector<ReaderFrame> ReaderFrames(const std::string& output) {
  std::vector<ReaderFrame> frames;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    ReaderFrame f;
    // Asking for all five fields drops the "buffer NAME" line, and also a last line that is still
    // being written: "frame 960 720 2764800 12" yields four. A counter cut short is therefore
    // never taken for a real one.
    if (std::sscanf(line.c_str(), "frame %d %d %d %llu %d", &f.width, &f.height, &f.length, &f.counter, &f.red) == 5)
      frames.push_back(f);
  }
  return frames;
}

// The expected values fit a plain base-16 sum in 32 bits in which a stray character counts as -1:
// "g0" gives -1 * 16 + 0 = 0xFFFFFFF0. Three digits are not widened, so "0f0" is 0x0000F0 and not
// the green of "00FF00".
TEST(TavlaHexColour, DigitsAndOthers) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  for (const Case& c : {Case{"ff0000", 0xFF0000u}, Case{"00FF00", 0x00FF00u}, Case{"0f0", 0x0F0u},
                        Case{"12345678", 0x12345678u}, Case{"", 0u}, Case{"g0", 0xFFFFFFF0u}}) {
    EXPECT_EQ(c.value, client::tavla::ParseHexColor(c.text)) << c.text;
  }
  // The low 24 bits are the colour: a stray character shows above them only.
  EXPECT_EQ(0x00FF00u, client::tavla::ParseHexColor("x00ff00") & 0xFFFFFFu);
}

// The pages of earlier tests leave listeners behind: a fresh process.
TEST_F(TavlaMgrTest, TheFirstListenerStartsTheLibraryOnce) {
  if (!qortest::InFreshProcess()) return;
  Recorder second, third;
  client::tavla::AddSdkCallBack(&recorder_);
  EXPECT_EQ(1, lines_->Count("tavlaInitialize : 0"));
  EXPECT_EQ(1, lines_->Count("new tavla sdk callback instance"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/tavla.log"));
  client::tavla::AddSdkCallBack(&second);
  // The text stops before the code, so it matches a start with whatever result: the second
  // listener caused none.
  EXPECT_EQ(1, lines_->Count("tavlaInitialize : "));
  client::tavla::RemoveSdkCallBack(&recorder_);
  client::tavla::RemoveSdkCallBack(&second);
  client::tavla::AddSdkCallBack(&third);
  // Taking off the last listener does not shut the library down. The next first listener asks for
  // a start again, and the library, already running, answers 368100 where the first start gave 0.
  EXPECT_EQ(1, lines_->Count("tavlaInitialize : 368100"));
  // The recorder lives on this stack, so it has to come off the list before the test returns.
  client::tavla::RemoveSdkCallBack(&third);
}

TEST_F(TavlaMgrTest, AJoinInPreparationBindsTheViewAndFramesReachTheSharedBuffer) {
  JoinPreparing();
  // A failed ASSERT inside a helper leaves only the helper; without this check the test would go
  // on without a room.
  if (HasFatalFailure()) return;
  const std::vector<std::string> events = recorder_.Events();
  // Guards the three indexes below; an EXPECT would carry on and read past the end of a short
  // list.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ("onSetUuid|" + CBusiDataMgr::GetInstance()->GetClientGuid() + "|200", events[0]);
  // rfind with position 0 is a starts-with test: the answer's body and code are left open here, as
  // only its place between the other two events matters.
  EXPECT_EQ(0u, events[1].rfind("onJoinRoom|", 0));
  EXPECT_EQ("onOpenglSuport||0", events[2]);
  EXPECT_TRUE(mgr()->IsWorkerRunning());
  EXPECT_EQ(1000, CBusiDataMgr::GetInstance()->GetTavlaRoomId());
  // The join put the pen back at its width.
  EXPECT_TRUE(lines_->WaitFor("OnSelectPaintMode : 1, param : 2"));

  // A second join keeps the one worker, and binds.
  mgr()->JoinRoom(1000);
  EXPECT_TRUE(mgr()->IsWorkerRunning());
  // The count goes from 1 to 2, which shows the second join binding the view again although no new
  // worker was needed.
  EXPECT_TRUE(recorder_.WaitForCount("onOpenglSuport||0", 2)) << Dump(recorder_.Events());

  // The registry names the buffer; a reader of its own sees the frames.
  char name[64] = {};
  // The mapping is made when the first frame is sent, not by the join call, so the registry can be
  // asked for its name only after this line has appeared.
  ASSERT_TRUE(lines_->WaitFor("tavla filemapping success. name = "));
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->Find(0, 0, name));
  EXPECT_EQ(32u, std::string(name).size());
  qor::_qor_course_mem frames;
  ASSERT_TRUE(OpenFrames(&frames));
  std::vector<uint8_t> pixels;
  qor::FrameHeader header{};
  // The predicate accepts whatever picture comes, since just the header matters here; its counter
  // is then the mark that the frame with the stroke has to pass.
  ASSERT_TRUE(WaitFrame(frames, 0, &pixels, &header, [](const std::vector<uint8_t>&, int, int) { return true; }));
  EXPECT_EQ(960, header.width);
  EXPECT_EQ(720, header.height);
  EXPECT_EQ(960 * 720 * 4, header.length);
  const uint64_t first = header.counter;

  // A second process finds the buffer through the registry and reads the
  // frames read-only.
  qortest::Subprocess reader(QOR_TAVLA_PROBE,
                             {"read", CBusiDataMgr::GetInstance()->GetClientGuid(), "350", "290", "550", "310"}, {});
  // The name has to match the one found above: both processes look at one mapping, not at one
  // each.
  ASSERT_TRUE(reader.WaitForOutput("buffer " + std::string(name) + "\n", tavlatest::kWait)) << reader.Output();
  // 2764800 is 960 * 720 * 4, the same length the header gave in this process.
  ASSERT_TRUE(reader.WaitForOutput("frame 960 720 2764800 ", tavlatest::kWait)) << reader.Output();

  // A red pen stroke from the worker shows in a later frame.
  mgr()->OnSelectPaintMode(1, 0, true);
  mgr()->SetPaintColor("#ff0000");
  // Action 0 starts the stroke at x 300, action 2 carries it on in 30 steps of 10 up to x 600, and
  // action 1 ends it. The area searched for red, 350 to 550 by 290 to 310, lies well inside the
  // stroke's ends, so their shape does not matter.
  mgr()->PushMouseAction(0, 300, 300);
  for (int x = 310; x <= 600; x += 10) mgr()->PushMouseAction(2, x, 300);
  mgr()->PushMouseAction(1, 600, 300);
  ASSERT_TRUE(WaitFrame(frames, first, &pixels, &header, [](const std::vector<uint8_t>& px, int w, int h) {
    return CountColour(px, w, h, 350, 290, 550, 310, 255, 0, 0) > 100;
  }));
  EXPECT_GT(header.counter, first);
  // The other process sees it too, with a counter that only rises.
  const auto red = [&] {
    for (const ReaderFrame& f : ReaderFrames(reader.Output()))
      if (f.red > 100) return true;
    return false;
  };
  // Polls until the other process has printed a red frame or the time is up. A timeout is not
  // reported here but by the assertion after the loop, which shows the output.
  for (const auto end = std::chrono::steady_clock::now() + tavlatest::kWait;
       !red() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<ReaderFrame> seen = ReaderFrames(reader.Output());
  ASSERT_TRUE(red()) << reader.Output().substr(0, 4000);
  // Strictly greater: the reader must neither print one frame twice nor see the counter step back.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].counter, seen[i - 1].counter);
  for (const ReaderFrame& f : seen) EXPECT_EQ(960 * 720 * 4, f.length);

  mgr()->LeaveRoom();
  EXPECT_FALSE(mgr()->IsWorkerRunning());
  // Without a worker a leave returns at once.
  mgr()->LeaveRoom();
  EXPECT_FALSE(mgr()->IsWorkerRunning());
}

TEST_F(TavlaMgrTest, ViewSizesAreEvenAndReachTheCoursePlayers) {
  client::MediaManager::GetInstance()->ClearCalls();
  mgr()->OnDidchangeView(961, 721);
  // Odd sizes are rounded up to the next even number, 961 to 962 and 721 to 722, and the players
  // are given the rounded size.
  EXPECT_EQ(962, mgr()->GetViewWidth());
  EXPECT_EQ(722, mgr()->GetViewHeight());
  EXPECT_EQ(std::vector<std::string>{"ResizeAll 962 722"}, client::MediaManager::GetInstance()->Calls());
  client::MediaManager::GetInstance()->ClearCalls();
  // A zero in either direction drops the whole change: the other value, 500, is not taken over and
  // the players hear nothing.
  mgr()->OnDidchangeView(0, 500);
  mgr()->OnDidchangeView(500, 0);
  EXPECT_EQ(962, mgr()->GetViewWidth());
  EXPECT_TRUE(client::MediaManager::GetInstance()->Calls().empty());
  // Before the first join the renderer is not touched.
  EXPECT_EQ(0, lines_->Count("TavlaMgr::OnJoinRoom. pdf in canvas"));
}

TEST_F(TavlaMgrTest, FramesAreCutToTheBuffer) {
  // The frame buffer is shared by the whole process. Closing it first makes the next frame create
  // a new one, so that the counter below starts from 1.
  client::tavla::CloseFrameBufferForTesting();
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(CBusiDataMgr::GetInstance()->GetClientGuid().c_str()));
  std::vector<uint8_t> big(2100 * 2100 * 4, 0x5A);
  ASSERT_EQ(0, client::tavla::SendToRenderPlugin(2000, 2000, big.data(), nullptr));
  qor::_qor_course_mem frames;
  ASSERT_TRUE(OpenFrames(&frames));
  std::vector<uint8_t> pixels(qor::kFrameMaxLength);
  qor::FrameHeader header{};
  qor::ReadFrame(frames, &header, pixels.data(), pixels.size());
  EXPECT_EQ(16000000, header.length);
  EXPECT_EQ(1u, header.counter);
  ASSERT_EQ(0, client::tavla::SendToRenderPlugin(2100, 2100, big.data(), nullptr));
  qor::ReadFrame(frames, &header, pixels.data(), pixels.size());
  // 2100 * 2100 * 4 is 17640000 bytes, more than the buffer holds, so the length is cut to
  // 16777184, which is 16 MiB less 32 bytes. The earlier 16000000 fitted whole.
  EXPECT_EQ(16777184, header.length);
  // The width is still that of the uncut picture. At 8400 bytes a row the data holds 1997 whole
  // rows and part of another, so a reader has to go by the length and not by width times height.
  EXPECT_EQ(2100, header.width);
  EXPECT_EQ(2u, header.counter);
  EXPECT_EQ(0x5A, pixels[16777183]);
}

TEST_F(TavlaMgrTest, ABufferWhoseNameCannotBeRegisteredIsReleasedAndTheNextFrameTriesAgain) {
  client::tavla::CloseFrameBufferForTesting();
  // With the registry closed the mapping itself can still be made, but its name cannot be entered,
  // which is the failure wanted here.
  qor::qorsharmem::GetInstance()->Close();
  std::vector<uint8_t> frame(64 * 32 * 4, 0x11);
  EXPECT_EQ(-1, client::tavla::SendToRenderPlugin(64, 32, frame.data(), nullptr));
  EXPECT_EQ(1, lines_->Count("tavla register share memory faild. name = "));
  EXPECT_EQ(1, lines_->Count("tavla filemapping faild. name = "));
  EXPECT_EQ(nullptr, client::tavla::FrameBufferForTesting().m_pBuf);

  ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(CBusiDataMgr::GetInstance()->GetClientGuid().c_str()));
  EXPECT_EQ(0, client::tavla::SendToRenderPlugin(64, 32, frame.data(), nullptr));
  EXPECT_EQ(1, lines_->Count("tavla filemapping success. name = "));
  qor::_qor_course_mem frames;
  ASSERT_TRUE(OpenFrames(&frames));
  std::vector<uint8_t> pixels(frame.size());
  qor::FrameHeader header{};
  EXPECT_EQ(frame.size(), qor::ReadFrame(frames, &header, pixels.data(), pixels.size()));
  EXPECT_EQ(64, header.width);
  // The failed attempt left no trace in the count: the new buffer starts again at 1.
  EXPECT_EQ(1u, header.counter);
  EXPECT_EQ(frame, pixels);
}

// A name whose mapping exists but cannot be viewed as a frame buffer (it
// is too small) is a failed view, not a failed creation.
TEST_F(TavlaMgrTest, AFrameBufferThatCannotBeViewedSaysSo) {
  client::tavla::CloseFrameBufferForTesting();
  const std::string name = CBusiDataMgr::GetInstance()->GetClientGuid() + "small";
  // The handle stays open until the end of the test so that the name still exists when
  // InitializeShareMem asks for it. Creation then finds this mapping of 4096 bytes, and the step
  // that fails is the view.
  HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(nullptr, small);
  EXPECT_FALSE(client::tavla::InitializeShareMem(name));
  EXPECT_EQ(1, lines_->Count("tavla MapViewOfFile faild. error = "));
  EXPECT_EQ(0, lines_->Count("CreageFileMapping faild"));
  EXPECT_EQ(nullptr, client::tavla::FrameBufferForTesting().m_pBuf);
  CloseHandle(small);
}

TEST_F(TavlaMgrTest, AStudentsFramesGoToThePageCanvasAndNoMappingIsMade) {
  client::tavla::CloseFrameBufferForTesting();
  // A registry of its own, with nothing registered yet.
  const std::string registry = CBusiDataMgr::GetInstance()->GetClientGuid() + "s";
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(registry.c_str()));
  CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
  // The two frames differ in size and content, and the second has a running pattern, so a leftover
  // of the first or a shifted row would show in the comparison at the end.
  std::vector<uint8_t> first(40 * 30 * 4, 0x22), second(50 * 20 * 4);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i * 7);
  client::tavla::onFrameUpdate(40, 30, first.data(), nullptr);
  client::tavla::onFrameUpdate(50, 20, second.data(), nullptr);
  // For a student this reports success without making a mapping, so a caller cannot take true to
  // mean that a buffer exists.
  EXPECT_TRUE(client::tavla::InitializeShareMem("unused"));
  EXPECT_EQ(1, lines_->Count("tavla. Use canvas, no need share memory."));

  char name[64] = {};
  EXPECT_FALSE(qor::qorsharmem::GetInstance()->Find(0, 0, name));
  EXPECT_EQ(nullptr, client::tavla::FrameBufferForTesting().m_pBuf);
  // The short text matches the success line as well as the failure line, so neither was written.
  EXPECT_EQ(0, lines_->Count("filemapping"));
  client::CanversState& state = client::GetCanversState();
  std::shared_ptr<client::_tagCourseDataInfo> board;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // Checked first because the index operator on the next line would insert an empty entry if
    // none were there.
    ASSERT_EQ(1u, state.frames.count(0));
    // The pointer is copied under the state's lock, which is released before the board's own lock
    // is taken; the two are not held together here.
    board = state.frames[0];
  }
  std::lock_guard<std::mutex> guard(board->lock);
  // The later frame replaced the earlier one, size included: 50 by 20, not 40 by 30.
  EXPECT_EQ(50, board->width);
  EXPECT_EQ(20, board->height);
  EXPECT_EQ(second, board->pixels);
}

TEST_F(TavlaMgrTest, PageZeroIsPageOneAndTextsFollowTheDeviceScale) {
  JoinPreparing();
  if (HasFatalFailure()) return;
  // Lesson preparation: page turns go to the preparing room.
  CBusiDataMgr::GetInstance()->SetPrepareLesson(true);
  // The board has three pages, so page 3 is accepted below and page 4 is refused with 368121.
  mgr()->ShowDoc("board", 3, 0, 1);
  EXPECT_EQ(0, mgr()->GotoPage(3));
  // Page 0 is turned into page 1 before the library is asked; the direct call below shows what the
  // library would answer otherwise.
  EXPECT_EQ(0, mgr()->GotoPage(0));
  unsigned request = 0;
  EXPECT_EQ(368121, gotoPage(&request, 0, 0));  // the library itself refuses page 0
  EXPECT_EQ(368121, mgr()->GotoPage(4));
  // The library stands on page 1: its next page is 2.
  EXPECT_EQ(0, gotoNextPage(&request));
  // From page 3 the next page would not be 2, so this shows both that page 0 led to page 1 and
  // that the refused pages moved nothing.
  EXPECT_NE(std::string::npos, LibraryLog().find(",nextPageId:2")) << LibraryLog().substr(0, 3000);

  mgr()->AddText(R"({"drawId":"d1","text":"hi","size":15,"color":"#ff0000",)"
                 R"("pos":{"left":10,"top":20,"right":30,"bottom":40}})",
                 2.0f, 0);
  mgr()->AddText(R"({"drawId":"d2","text":"ho","size":15,"color":"#00ff00","notify":false,)"
                 R"("pos":{"left":10,"top":20,"right":30,"bottom":40}})",
                 1.0f, 0);
  // The JSON breaks off in the middle: the text is dropped, and the log must hold no d3.
  mgr()->AddText(R"({"drawId":"d3","text":)", 2.0f, 0);
  // Numbers that do not fit an int are read as 0, not thrown at.
  EXPECT_NO_THROW(mgr()->AddText(R"({"drawId":"d4","text":"big","size":1e300,"color":"#000000",)"
                                 R"("pos":{"left":5000000000,"top":7}})",
                                 1.0f, 0));
  const std::string log = LibraryLog();
  // Both 1e300 and 5000000000 are past the int range and become 0, while top keeps its 7. The text
  // is still added, although its position has no right or bottom.
  EXPECT_NE(std::string::npos,
            log.find("addText(x:0.000000, y:7.000000, text:big, type:msyh.ttc, size:0, color:(0,0,0,255), "
                     "drawId:d4, status:1)"))
      << log.substr(0, 3000);
  // Scale 2 doubles the place and the size: 10 and 20 become 20 and 40, and 15 becomes 30. Without
  // a "notify" member the status is 1.
  EXPECT_NE(std::string::npos,
            log.find("addText(x:20.000000, y:40.000000, text:hi, type:msyh.ttc, size:30, color:(255,0,0,255), "
                     "drawId:d1, status:1)"))
      << log.substr(0, 3000);
  // At scale 1 the numbers pass unchanged, and "notify":false gives status 0.
  EXPECT_NE(std::string::npos,
            log.find("addText(x:10.000000, y:20.000000, text:ho, type:msyh.ttc, size:15, color:(0,255,0,255), "
                     "drawId:d2, status:0)"));
  EXPECT_EQ(std::string::npos, log.find("drawId:d3"));
}

TEST_F(TavlaMgrTest, TheServerListHoldsALongHostWholeAndPort443ByDefault) {
  const std::string host = std::string(96, 'h') + ".com";
  {
    // The inner block closes the file, so its text is on disk before AppDocIml is made from the
    // folder.
    std::ofstream config(dir_.path() + "/config.xml");
    config << "<business_info><ServerIP>" << host << "</ServerIP></business_info>\n";
  }
  client::AppDocIml* doc = new client::AppDocIml(dir_.path() + "/");
  // Making the object is what installs it as the instance that the manager's code finds.
  ASSERT_EQ(doc, client::AppDoc::GetInstance());
  client::tavla::AddSdkCallBack(&recorder_);
  EXPECT_EQ(0, mgr()->SetUserID("7"));
  // The host has 100 characters and the configuration names no port: the list must hold each of
  // them and then ":443".
  EXPECT_NE(std::string::npos, LibraryLog().find("serveraddrs_json={\"restServers\":[\"" + host + ":443\"]}"))
      << LibraryLog().substr(0, 3000);
  delete doc;
}

TEST(TavlaMgrExit, AProcessThatEndsInAClassWithoutLeavingEndsCleanly) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  qortest::TempDir dir;
  // The end of a process is what is tested, so the class is held in a process of its own whose
  // exit code can be read.
  qortest::Subprocess probe(QOR_TAVLA_PROBE, {"exit-joined", dir.path()}, {});
  const qortest::ProcessResult result = probe.Wait(std::chrono::minutes(5));
  // Shows that the process got as far as drawing; an exit code of 0 alone could also come from one
  // that ended before that.
  EXPECT_NE(std::string::npos, result.output.find("drawing\n"));
  EXPECT_EQ(0, result.exit_code) << result.output;
}

TEST_F(TavlaMgrTest, SavesReportTheLibrarysCodeAndLeavesEndTheLeaveWait) {
  client::tavla::AddSdkCallBack(&recorder_);
  client::tavla::onSave(0, 1000, 0, 0);
  client::tavla::onSave(368140, 1000, 0, 0);
  // Success, 0 in the library, reaches the listeners as 200; another code is passed on as it is.
  EXPECT_EQ((std::vector<std::string>{"onSaveBlackBord||200", "onSaveBlackBord||368140"}), recorder_.Events());
  // An empty name returns 0 without the log line of a save.
  EXPECT_EQ(0, mgr()->SaveBlackBoard(""));
  EXPECT_EQ(0, lines_->Count("SaveBlackBoard = "));
  client::tavla::onLeaveRoom(1, 200);
  EXPECT_EQ(1, lines_->Count("LeaveSigal: onLeaveRoom "));
  // The end is kept for the tear-down's wait, which takes it: none is left
  // to end a later wait at once.
  EXPECT_TRUE(client::CBusiDataMgr::GetInstance()->WaitLeaveStep(0));
}

TEST_F(TavlaMgrTest, ScrollsScaleOnlyTheirOwnType) {
  client::tavla::AddSdkCallBack(&recorder_);
  // Type 1 ignores the scale: 10.5 arrives as 10. Type 0 is multiplied before the fraction is cut,
  // so 10.5 at scale 2 gives 21, where cutting first would give 20.
  mgr()->ScrollActive(1, 10.5, 2.0f);
  mgr()->ScrollActive(0, 10.5, 2.0f);
  mgr()->ScrollActive(0, 10.5, 1.0f);
  EXPECT_EQ(3, lines_->Count("ScrollActive rc = "));
  // The library's own trace of what it was asked.
  std::ifstream log(dir_.path() + "/tavla.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  const size_t one = text.find("moveViewVertical(type:1, ylen:10)");
  const size_t two = text.find("moveViewVertical(type:0, ylen:21)");
  const size_t three = text.find("moveViewVertical(type:0, ylen:10)");
  // These come before the order checks because npos is the largest value: a missing last line
  // would otherwise pass as coming after the others.
  ASSERT_NE(std::string::npos, one);
  ASSERT_NE(std::string::npos, two);
  ASSERT_NE(std::string::npos, three);
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
}

#ifdef QOR_SIGNAL_SERVER
// The configuration, which reads the password, is made once per process.
TEST_F(TavlaMgrTest, AtTheRoomServerTheJoinCarriesRoomRoleAndPassword) {
  if (!qortest::InFreshProcess()) return;
  setenv("QOR_TAVLA_ROOM_PASSWORD", "246810", 1);  // read when the configuration is first made
  qortest::PulvarSink sink;
  qortest::KitH5Room room;
  ASSERT_TRUE(room.Start(false));
  client::tavla::AddSdkCallBack(&recorder_);
  // An answer of 368100 would mean the library had been started earlier in this process, before
  // the settings made above.
  ASSERT_EQ(0, lines_->Count("tavlaInitialize : 368100"));
  EXPECT_EQ(0, mgr()->SetUserID("7"));
  // The rule has to be in place before the join, as it makes the server answer that request with
  // error 500.
  ASSERT_EQ(0, room.server.RoomCommand("core wb rule JoinRoomReq error 500"));
  mgr()->JoinRoom(1000);
  EXPECT_FALSE(room.server.WaitRoomLine({"32 ", "JoinRoomReq", "roomID: 1000", "password: \"246810\"", "roleID: 1"})
                   .empty())
      << Dump(room.server.RoomLines());
  // The view is bound even though the server refused the join, so the event list has its usual
  // order and the join answer is at index 1.
  ASSERT_TRUE(recorder_.WaitFor("onOpenglSuport||0"));
  EXPECT_EQ(0u, recorder_.Events()[1].rfind("onJoinRoom|", 0));
  // The code is what follows the last bar, so bars in the answer's body would not disturb it.
  EXPECT_EQ("500", recorder_.Events()[1].substr(recorder_.Events()[1].rfind('|') + 1));
  bool reported = false;
  for (const Json::Value& a : sink.Events())
    reported |= a[1].asString() == "zud_tavla" && a[5].asInt() == 6060000 && a[8].asString() == "onjoinroom. code = 500";
  EXPECT_TRUE(reported);
  // The password goes to the server in the request but must not appear in a line of the log.
  for (const std::string& line : lines_->All()) EXPECT_EQ(std::string::npos, line.find("246810")) << line;
  // The library was handed the server list whole.
  std::ifstream log(dir_.path() + "/tavla.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("{\"restServers\":[\"")) << text.substr(0, 2000);
  // Leaves while the server is still running, so that the leave does not meet a closed connection.
  mgr()->LeaveRoom();
  room.Stop();
}
#endif

}  // namespace
