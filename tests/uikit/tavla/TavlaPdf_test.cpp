// The page-drawn documents: backgrounds chosen for document pages, page
// images fetched when missing and shown when they arrive, the join answer's
// document, the library's document notices, and leaving the mode.

#include "native/tavla/TavlaPdfCallBack.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "native/course/RecoveryMgr.h"
#include "tavla_fixture.h"

#ifdef QOR_SIGNAL_SERVER
#include "kit_h5_room.h"
#endif

namespace tavlatest {
namespace {

namespace tavla = client::tavla;

class TavlaPdfTest : public TavlaMgrTest {
 protected:
  void SetUp() override {
    TavlaMgrTest::SetUp();
    // The library's renderer needs the display from its start.
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    folder_ = dir_.path() + "/course";
    std::filesystem::create_directories(folder_ + "/abc");
    busi()->SetCourseFolder(folder_);
    busi()->SetPdfInCanvas(true);
    client::RecoveryMgr::GetInstance()->SetPendingDocument("", 0);
    client::tavla::AddSdkCallBack(&recorder_);
    tavla::ResetPdfState();
  }
  void TearDown() override {
    busi()->SetPdfInCanvas(false);
    busi()->SetCourseFolder("");
    TavlaMgrTest::TearDown();
  }
  static CBusiDataMgr* busi() { return CBusiDataMgr::GetInstance(); }
  // The "onChangePdf" events so far, taken.
  std::vector<std::string> Taken() {
    std::vector<std::string> found;
    for (const std::string& e : recorder_.Events()) {
      if (e.rfind("onChangePdf|", 0) == 0) found.push_back(e.substr(12));
    }
    found.erase(found.begin(), found.begin() + std::min(found.size(), seen_));
    seen_ += found.size();
    return found;
  }
  static std::string Event(const std::string& src, const std::string& style) {
    // jsoncpp's fast writer ends its text with a line feed.
    return "{\"src\":\"" + src + "\",\"style\":" + style + "}\n|200";
  }
  void Touch(const std::string& path) { std::ofstream(path) << "png"; }
  static bool Pending(std::string* path, int* page) {
    return client::RecoveryMgr::GetInstance()->GetPendingDocument(*path, *page);
  }

  std::string folder_;
  size_t seen_ = 0;
};

TEST_F(TavlaPdfTest, BackgroundsByDocument) {
  Touch(folder_ + "/abc/slide3.png");
  struct Case {
    int id;
    const char* name;
    int page;
    float fromY;
    bool inCanvas;
    std::string event;
  };
  const std::string image = "qorfile://" + folder_ + "/abc/slide3.png";
  for (const Case& c : {
           Case{0, "", 0, 0.0f, true, Event("static/whiteplank/whiteplank.png", "0.0")},
           Case{0, "", 0, 0.0f, false, Event("", "0.0")},
           Case{-1, "", 0, 0.0f, true, Event("", "0.0")},
           Case{999, "", 0, 0.0f, true, Event("", "0.0")},
           Case{5, "/abc/slide", 3, 0.0f, true, Event("", "0.0")},
           Case{1001, "/abc/slide", 3, 12.5f, true, Event(image, "12.5")},
           Case{1001, "/abc/slide", 3, 0.0f, false, Event("", "0.0")},
       }) {
    busi()->SetPdfInCanvas(c.inCanvas);
    tavla::SetBoardBackground(c.id, c.name, c.page, c.fromY);
    EXPECT_EQ(Taken(), std::vector<std::string>{c.event}) << c.id << " " << c.inCanvas;
  }
  busi()->SetPdfInCanvas(true);

  // A name that climbs out of the course folder: no background, no task, no
  // request, even where the file exists.
  std::filesystem::create_directories(dir_.path() + "/x");
  Touch(dir_.path() + "/x/slide3.png");
  tavla::SetBoardBackground(1001, "/../x/slide", 3, 0.0f);
  tavla::SetBoardBackground(1002, "/../../x/slide", 3, 0.0f);
  EXPECT_EQ(Taken(), (std::vector<std::string>{Event("", "0.0"), Event("", "0.0")}));
  EXPECT_EQ(tavla::PdfStateForTesting().pending, 0u);
  std::string path;
  int page = 0;
  EXPECT_FALSE(Pending(&path, &page));
  EXPECT_EQ(2, lines_->Count("ChangePdfPage. file outside the course folder."));
  // ".." that stays inside is still inside; the address keeps the name.
  tavla::SetBoardBackground(1001, "/abc/../abc/slide", 3, 0.0f);
  EXPECT_EQ(Taken(), std::vector<std::string>{Event("qorfile://" + folder_ + "/abc/../abc/slide3.png", "0.0")});
}

TEST_F(TavlaPdfTest, AMissingImageIsFetchedAndShownWhenItArrives) {
  tavla::SetBoardBackground(1001, "/abc/slide", 3, 40.0f);
  EXPECT_TRUE(Taken().empty());
  std::string path;
  int page = 0;
  ASSERT_TRUE(Pending(&path, &page));  // the course manager looks for it
  EXPECT_EQ(path, "/abc/slide");
  EXPECT_EQ(page, 3);
  EXPECT_EQ(tavla::PdfStateForTesting().pending, 1u);

  // A second request for the document replaces the first.
  tavla::SetBoardBackground(1001, "/abc/slide", 3, 60.0f);
  EXPECT_EQ(tavla::PdfStateForTesting().pending, 1u);

  Touch(folder_ + "/abc/slide3.png");
  tavla::NotifyLocalDocImageStatusCanvas("/abc/slide", 4);
  EXPECT_EQ(1, lines_->Count("NotifyLocalDocImageStatusCanvas, but not found in task."));
  EXPECT_TRUE(Taken().empty());
  tavla::NotifyLocalDocImageStatusCanvas("/abc/slide", 3);
  const std::string shown = Event("qorfile://" + folder_ + "/abc/slide3.png", "60.0");
  EXPECT_EQ(Taken(), std::vector<std::string>{shown});
  const tavla::PdfState state = tavla::PdfStateForTesting();
  EXPECT_EQ(state.docId, 1001);
  EXPECT_EQ(state.page, 3);
  EXPECT_EQ(state.file, "/abc/slide");
  // The task stays until the next join: a second report answers again.
  tavla::NotifyLocalDocImageStatusCanvas("/abc/slide", 3);
  EXPECT_EQ(Taken(), std::vector<std::string>{shown});
  tavla::ResetPdfState();
  tavla::NotifyLocalDocImageStatusCanvas("/abc/slide", 3);
  EXPECT_TRUE(Taken().empty());
}

TEST_F(TavlaPdfTest, TheJoinAnswerAndTheLibrarysNotices) {
  Touch(folder_ + "/abc/slide2.png");
  Touch(folder_ + "/abc/slide5.png");
  const std::string two = "qorfile://" + folder_ + "/abc/slide2.png";
  const std::string five = "qorfile://" + folder_ + "/abc/slide5.png";
  tavla::OnJoinRoomFodDoc(R"({"curFile": "/abc/slide", "curDocid": 1001, "curPage": 2})");
  EXPECT_EQ(Taken(), std::vector<std::string>{Event(two, "0.0")});
  EXPECT_EQ(tavla::PdfStateForTesting().docId, 1001);

  tavla::OnJoinRoomFodDoc("not json");
  EXPECT_EQ(1, lines_->Count("OnJoinRoomFodDoc. Json error. data = not json"));
  EXPECT_TRUE(Taken().empty());
  tavla::PdfState state = tavla::PdfStateForTesting();
  EXPECT_EQ(state.docId, -1);
  EXPECT_EQ(state.page, 1);
  EXPECT_EQ(state.file, "");

  // Another member turned the page.
  tavla::onGotoPageNotify("8", 1000, 1001, 5, 9, R"({"id": 1001, "filename": "/abc/slide", "pageindex": 5})");
  EXPECT_EQ(Taken(), std::vector<std::string>{Event(five, "0.0")});
  EXPECT_EQ(tavla::PdfStateForTesting().page, 5);
  tavla::onGotoPageNotify("8", 1000, 1001, 5, 9, "{");
  EXPECT_EQ(1, lines_->Count("onGotoPageNotify. Json error. data = {"));

  // An image move shows the page at its offset and leaves the state.
  tavla::onDocImageMoveNotify(R"({"id": 1001, "filename": "/abc/slide", "pageindex": 2, "fromy": 33.5})");
  EXPECT_EQ(Taken(), std::vector<std::string>{Event(two, "33.5")});
  EXPECT_EQ(tavla::PdfStateForTesting().page, 5);
  EXPECT_EQ(1, lines_->Count("client::tavla::onDocImageMoveNotify, id = 1001, _form = 33.5"));
  tavla::onDocImageMoveNotify(R"({"id": 1001, "filename": "/abc/slide", "pageindex": 2})");
  EXPECT_EQ(1, lines_->Count("onDocImageMoveNotify. Json error."));
  EXPECT_TRUE(Taken().empty());

  // Numbers past an int are no numbers of a document or page.
  tavla::onGotoPageNotify("8", 1000, 1001, 5, 9, R"({"id": 4000000000, "filename": "/abc/slide", "pageindex": 1e300})");
  EXPECT_EQ(tavla::PdfStateForTesting().docId, 1001);
  EXPECT_EQ(tavla::PdfStateForTesting().page, 5);
  Taken();
  tavla::onDocImageMoveNotify(R"({"id": 1001, "filename": "/abc/slide", "pageindex": -3000000000, "fromy": 1})");
  EXPECT_EQ(2, lines_->Count("onDocImageMoveNotify. Json error."));
  EXPECT_TRUE(Taken().empty());

  tavla::onShareDocNotify(1000, 1002, 1, 4, "{}");
  EXPECT_EQ(1, lines_->Count("onShareDocNotify; id = 1002, page = 1"));
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(tavla::PdfStateForTesting().docId, 1001);
}

TEST_F(TavlaPdfTest, LeavingTheModeBindsTheOffScreenViewAndClearsTheBackground) {
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(CBusiDataMgr::GetInstance()->GetClientGuid().c_str()));
  busi()->SetRole(client::kRoleTeacher);
  tavla::onNeedInitialize();
  EXPECT_EQ(Taken(), std::vector<std::string>{Event("", "0.0")});
  EXPECT_FALSE(busi()->IsPdfInCanvas());
  EXPECT_EQ(1, lines_->Count("Pdf not in canvas any more!!!"));
  // The renderer is bound at the view's size: once in a room, frames reach
  // the shared buffer.
  JoinPreparing();
  if (HasFatalFailure()) return;
  Taken();  // the join's own background
  ASSERT_TRUE(lines_->WaitFor("tavla filemapping success. name = "));
  qor::_qor_course_mem frames;
  ASSERT_TRUE(OpenFrames(&frames));
  std::vector<uint8_t> pixels;
  qor::FrameHeader header{};
  ASSERT_TRUE(WaitFrame(frames, 0, &pixels, &header, [](const std::vector<uint8_t>&, int, int) { return true; }));
  EXPECT_EQ(header.width, mgr()->GetViewWidth());
  EXPECT_EQ(header.height, mgr()->GetViewHeight());
  // Document pages now have no background.
  Touch(folder_ + "/abc/slide3.png");
  tavla::SetBoardBackground(1001, "/abc/slide", 3, 0.0f);
  EXPECT_EQ(Taken(), std::vector<std::string>{Event("", "0.0")});
}

TEST_F(TavlaPdfTest, NoticesAndImageReportsOnManyThreads) {
  Touch(folder_ + "/abc/slide1.png");
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const int page = 1 + (i + t) % 3;  // pages 2 and 3 are missing
        tavla::onGotoPageNotify("8", 1000, 1001, page, 3,
                                ("{\"id\": 1001, \"filename\": \"/abc/slide\", \"pageindex\": " + std::to_string(page) +
                                 "}").c_str());
        tavla::onDocImageMoveNotify(R"({"id": 1002, "filename": "/abc/slide", "pageindex": 2, "fromy": 1})");
        if (i % 50 == 0) tavla::OnJoinRoomFodDoc(R"({"curFile": "/abc/slide", "curDocid": 1001, "curPage": 1})");
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      tavla::NotifyLocalDocImageStatusCanvas("/abc/slide", 2);
      tavla::SetBoardBackground(1003, "/abc/slide", 3, 0.0f);
    }
  });
  for (size_t i = 0; i + 1 < threads.size(); ++i) threads[i].join();
  stop = true;
  threads.back().join();
  EXPECT_FALSE(Taken().empty());
  EXPECT_LE(tavla::PdfStateForTesting().pending, 3u);
}

#ifdef QOR_SIGNAL_SERVER
TEST_F(TavlaMgrTest, AnotherMembersPageTurnAndImageMoveAtTheRoomServerSendTheBackground) {
  qortest::KitH5Room room;
  ASSERT_TRUE(room.Start(false));
  CBusiDataMgr::GetInstance()->SetPdfInCanvas(true);  // the library's canvas mode follows at the join
  client::tavla::AddSdkCallBack(&recorder_);
  ASSERT_EQ(0, mgr()->SetUserID("7"));
  mgr()->JoinRoom(1000);
  ASSERT_TRUE(recorder_.WaitFor("onOpenglSuport|", "")) << Dump(recorder_.Events());
  ASSERT_FALSE(room.server.WaitRoomLine({"32 ", "JoinRoomReq", "roomID: 1000"}).empty());
  // The join answer's own background comes last of the join; each notice
  // after it is waited for as one more such event.
  ASSERT_TRUE(recorder_.WaitFor("onChangePdf|", "|200")) << Dump(recorder_.Events());
  const std::string board = "onChangePdf|{\"src\":\"static/whiteplank/whiteplank.png\",\"style\":0.0}\n|200";
  const std::string moved = "onChangePdf|{\"src\":\"static/whiteplank/whiteplank.png\",\"style\":42.5}\n|200";
  auto count = [&](const std::string& event) {
    const std::vector<std::string> events = recorder_.Events();
    return std::count(events.begin(), events.end(), event);
  };
  auto wait_more = [&](const std::string& event, long before) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (count(event) <= before && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count(event) > before;
  };
  // Another member turns the whiteboard to page 3.
  const long boards = count(board);
  ASSERT_EQ(0, room.server.RoomCommand("core wb play 1000 8 GotoPageReq head { } docID: 0 pageIndex: 3"));
  EXPECT_TRUE(wait_more(board, boards)) << Dump(recorder_.Events());
  EXPECT_EQ(1, lines_->Count("onGotoPageNotify; id = 0, page = 3"));
  EXPECT_EQ(client::tavla::PdfStateForTesting().page, 3);
  // And moves its page image: shown at its offset, the state unchanged.
  ASSERT_EQ(0, room.server.RoomCommand(
                   "core wb play 1000 8 DocImageMoveReq head { } docID: 0 pageIndex: 5 coordinates: 0 coordinates: 42.5"));
  EXPECT_TRUE(wait_more(moved, 0)) << Dump(recorder_.Events());
  EXPECT_EQ(client::tavla::PdfStateForTesting().page, 3);
  // Out of the canvas mode the library moves its own view for an image move
  // and no longer hands the notice to the page.
  client::tavla::onNeedInitialize();
  int x = 0, y = 0, width = 0, height = 0;
  getViewPort(&x, &y, &width, &height);
  const int y_before = y;
  const std::string moved_again = "onChangePdf|{\"src\":\"\",\"style\":0.5}\n|200";
  ASSERT_EQ(0, room.server.RoomCommand(
                   "core wb play 1000 8 DocImageMoveReq head { } docID: 0 pageIndex: 5 coordinates: 0 coordinates: 0.5"));
  const auto end = std::chrono::steady_clock::now() + kWait;
  while ((getViewPort(&x, &y, &width, &height), y == y_before) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(height * 3 / 4, y);  // fromY 0.5 in the view's -1..1 range
  EXPECT_EQ(0, count(moved_again)) << Dump(recorder_.Events());
  CBusiDataMgr::GetInstance()->SetPdfInCanvas(false);
  mgr()->LeaveRoom();
  room.Stop();
}
#endif

}  // namespace
}  // namespace tavlatest
