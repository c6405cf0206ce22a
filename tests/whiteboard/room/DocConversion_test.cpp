// The own path's conversion progress thread: a task's progress rows until
// its conversion notice arrives through the transport, and a task whose
// notice never comes ending through the request expiry; the page downloads
// a notice starts end before the room service goes.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../TempDir.h"
#include "DrawManager.h"
#include "FileService.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"
#include "utility/TavlaTime.h"
#include "WobFileServer.h"

namespace {

using tavla::ServiceManage;

std::atomic<int64_t> g_wallMs{1700000000000};
int64_t WallClock() { return g_wallMs.load(); }

struct Seen {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::pair<unsigned, float>> progress;
  std::vector<std::string> calls;
};
Seen* g_seen = nullptr;

void Record(const std::string& call) {
  std::lock_guard<std::mutex> hold(g_seen->mutex);
  g_seen->calls.push_back(call);
  g_seen->cond.notify_all();
}

std::string Frame(const google::protobuf::Message& msg) {
  tavla::ProtoCodec codec;
  codec.encode(msg, 0);
  return std::string(reinterpret_cast<const char*>(codec.frameData), codec.frameLength);
}

class DocConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen;
    tavla::SetClockForTesting(&WallClock);
    // The request thread expires entries on each pass.
    tavla::CurrentRoomServiceTimings().queueWait = std::chrono::milliseconds(20);
    ServiceManage::destroyInstance();
    g_bRouteMessage = 0;
    g_tavlacbInterface = {};
    g_tavlacbInterface.onDocConvertRateOfProgress = [](unsigned id, float progress) {
      std::lock_guard<std::mutex> hold(g_seen->mutex);
      g_seen->progress.emplace_back(id, progress);
      g_seen->cond.notify_all();
    };
    g_tavlacbInterface.onDocConvertNotify = [](unsigned id, int code, int64_t room, int doc, int pages, const char*) {
      Record("onDocConvertNotify(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(room) +
             "," + std::to_string(doc) + "," + std::to_string(pages) + ")");
    };
    g_tavlacbInterface.onDocPngReady = [](int code, int64_t room, int doc, int pages) {
      Record("onDocPngReady(" + std::to_string(code) + "," + std::to_string(room) + "," + std::to_string(doc) + "," +
             std::to_string(pages) + ")");
    };
    svc = ServiceManage::getInstance();
    svc->setSDKVars("u1", "key", "app", "");
    svc->init();
  }
  void TearDown() override {
    if (svc != nullptr) {
      svc->uninit();
      EXPECT_EQ(2, svc->IsTaskDocProcessing.load());
    }
    ServiceManage::destroyInstance();
    tavla::FileService::destroyInstance();
    g_tavlacbInterface = {};
    tavla::SetClockForTesting(nullptr);
    tavla::CurrentRoomServiceTimings() = tavla::RoomServiceTimings{};
    g_seen = nullptr;
  }
  // What the file service hands over after a successful upload.
  void AddUpload(uint32_t reqId, int64_t room, int32_t doc) {
    tavla::TimeOutCheckInfo wait;
    wait.type = tavla::kTypeDocConvertWait;
    wait.sendTime = g_wallMs.load() / 1000;
    wait.reqId = reqId;
    wait.extra = std::make_shared<tavla::ConvertWaitInfo>(tavla::ConvertWaitInfo{room, doc, -1});
    ASSERT_EQ(0, svc->TimeOutCheckInfoMapAdd(reqId, wait));
    tavla::DocConvertTask task;
    task.roomId = room;
    task.docId = doc;
    task.startTime = wait.sendTime;
    ASSERT_EQ(0, svc->DocConvertProcessAdd(reqId, task));
  }
  template <typename Pred>
  bool Wait(Pred pred) {
    std::unique_lock<std::mutex> hold(seen.mutex);
    return seen.cond.wait_for(hold, std::chrono::seconds(30), pred);
  }
  std::vector<float> ProgressOf(unsigned id) {
    std::lock_guard<std::mutex> hold(seen.mutex);
    std::vector<float> out;
    for (const auto& [rid, p] : seen.progress)
      if (rid == id) out.push_back(p);
    return out;
  }
  bool Called(const std::string& call) {
    for (const auto& c : seen.calls)
      if (c == call) return true;
    return false;
  }

  // The notice of a finished conversion of `pages` pages.
  std::string Notice(uint32_t reqId, int64_t room, int32_t doc, int32_t pages) {
    DocConvertNotify note;
    note.mutable_head()->set_reqid(reqId);
    note.mutable_head()->set_roomid(room);
    note.set_docid(doc);
    note.set_url("http://files/c");
    note.set_totalpage(pages);
    note.set_filename("c.pdf");
    note.set_userid("u1");
    note.set_result(0);
    return Frame(note);
  }

  Seen seen;
  ServiceManage* svc = nullptr;
};

TEST_F(DocConversionTest, ProgressClimbsToNinetyTenthsThenCompletesOnTheNotice) {
  AddUpload(41, 1000, 1500);
  auto count = [this] {
    size_t n = 0;
    for (const auto& entry : seen.progress) n += entry.first == 41;
    return n;
  };
  ASSERT_TRUE(Wait([&] { return count() >= 13; }));

  DocConvertNotify note;
  note.mutable_head()->set_reqid(41);
  note.mutable_head()->set_roomid(1000);
  note.set_docid(1500);
  note.set_url("http://files/c");
  note.set_totalpage(4);
  note.set_filename("c.pdf");
  note.set_userid("u1");
  note.set_result(0);
  const std::string frame = Frame(note);
  svc->putTransportFrame(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size()));
  ASSERT_TRUE(Wait([&] { return !seen.progress.empty() && seen.progress.back() == std::make_pair(41u, 1.0f); }));
  // Reported after the task left the map: nothing follows the 1.0.
  tavla::DocConvertTask task;
  EXPECT_FALSE(svc->DocConvertTaskOf(41, &task));

  const std::vector<float> rows = ProgressOf(41);
  ASSERT_GE(rows.size(), 14u);
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(i / 10.0f, rows[i]) << i;
  for (size_t i = 10; i + 1 < rows.size(); ++i) EXPECT_FLOAT_EQ(0.9f, rows[i]) << i;
  EXPECT_FLOAT_EQ(1.0f, rows.back());
  EXPECT_TRUE(Wait([&] { return Called("onDocConvertNotify(41,200,1000,1500,4)"); }));
  EXPECT_EQ(0u, svc->TimeOutCheckInfoMapSize());
  // The own upload's pages are fetched under its request id.
  bool tagged = false;
  for (const auto& d : tavla::FileService::getInstance()->docDownloads())
    tagged = tagged || (d.docId == 1500 && d.tag == 41);
  EXPECT_TRUE(tagged);
}

TEST_F(DocConversionTest, ATaskWhoseNoticeNeverComesEndsAtTheConversionTimeOut) {
  AddUpload(42, 1000, 1501);
  ASSERT_TRUE(Wait([&] { return !seen.progress.empty(); }));
  g_wallMs += 181000;
  ASSERT_TRUE(Wait([&] {
    return Called("onDocConvertNotify(42,368501,1000,1501,-1)") && Called("onDocPngReady(368501,1000,1501,-1)");
  }));
  // The failed task leaves silently: no 1.0, and no row after it is gone.
  tavla::DocConvertTask task;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (svc->DocConvertTaskOf(42, &task) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(svc->DocConvertTaskOf(42, &task));
  const std::vector<float> rows = ProgressOf(42);
  for (float p : rows) EXPECT_LT(p, 1.0f);
}

// The notice starts the document's page downloads; the room service
// destroyed while they wait for the file server's answer ends them first:
// none runs on, and none makes a room service anew.
TEST_F(DocConversionTest, TheDownloadsANoticeStartedEndBeforeTheRoomServiceGoes) {
  qortest::WobFileServer server;
  server.SetDownloadHold(std::chrono::milliseconds(500));
  for (int page = 1; page <= 3; ++page) server.SetFile("1000-1503_" + std::to_string(page) + ".png", {"\x89PNG"});
  tavlatest::TempDir dir;
  tavla::FileService* files = tavla::FileService::getInstance();
  files->SetDataPath(dir.path().c_str());
  files->SetServerAddr("127.0.0.1", server.port());
  AddUpload(44, 1000, 1503);
  const std::string frame = Notice(44, 1000, 1503, 3);
  svc->putTransportFrame(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size()));
  ASSERT_TRUE(server.WaitForRequests(1));
  svc->uninit();
  ServiceManage::destroyInstance();
  svc = nullptr;
  EXPECT_EQ(0, files->runningTransfers());
  EXPECT_EQ(nullptr, ServiceManage::peekInstance());
}

// State changes through the join path (by document) wake the thread too.
TEST_F(DocConversionTest, ARepeatedJoinMarkingTheDocumentDoneReportsOne) {
  AddUpload(43, 1000, 1502);
  ASSERT_TRUE(Wait([&] { return !seen.progress.empty(); }));
  EXPECT_EQ(0, svc->DocConvertProcessSetStatusByDoc(1502, tavla::kDocConvertDone));
  EXPECT_EQ(1, svc->DocConvertProcessSetStatusByDoc(9999, tavla::kDocConvertDone));
  ASSERT_TRUE(Wait([&] { return seen.progress.back() == std::make_pair(43u, 1.0f); }));
}

}  // namespace
