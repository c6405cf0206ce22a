// Course media on the real player kit: one course's player with its frame
// buffer in shared memory (read by a second process) or the student's
// canvas, and the manager that keeps one player per course and one shared
// player for audio courses. Media files are made by ffmpeg.
#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "native/course/CanversBridge.h"
#include "native/course/CoursesMgr.h"
#include "native/player/MediaManager.h"
#include "native/player/MediaPlayer.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "util/qorsharmem.h"
#include "win32/filemap.h"
#include "win32/synch.h"

namespace {

using vantor::CMeidaPlayManager;

constexpr auto kWait = std::chrono::seconds(120);

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Lines : public log4cplus::Appender {
 public:
  ~Lines() override { destructorImpl(); }
  void close() override {}
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& line : lines_) n += line.find(part) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(event.getMessage());
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Course statuses as the courseware manager hands them to the page.
class Statuses : public client::course::ICourseBusiness {
 public:
  void BusinessResponse(const char*, const char*, int) override {}
  void UpdateCoursePage(int64_t, int) override {}
  void OnStatuChanged(int64_t courseId, int status) override {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.emplace_back(courseId, status);
  }
  std::vector<std::pair<int64_t, int>> Seen() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
  }
  // One course's: the shared audio player that an earlier test's tear-down
  // stopped may still report its stop.
  std::vector<std::pair<int64_t, int>> Seen(int64_t courseId) {
    std::vector<std::pair<int64_t, int>> out;
    for (const auto& s : Seen()) {
      if (s.first == courseId) out.push_back(s);
    }
    return out;
  }
  bool Has(int64_t courseId, int status) {
    for (const auto& s : Seen()) {
      if (s.first == courseId && s.second == status) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<int64_t, int>> seen_;
};

// Colour bars (red, green and blue from the top, 2 s, 320 × 240), a 90.5 s picture and a 90.5 s tone. The
// videos carry no sound: the kit's library keeps its own table of virtual
// speakers, empty in this program, and sound that nobody plays out holds
// the clock that ends and times a file.
struct Media {
  qortest::TempDir dir;
  std::string bars = dir / "bars.mp4";
  std::string still = dir / "still.mp4";
  std::string tone = dir / "tone.m4a";
  bool ok = false;
  Media() {
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    ok = std::system((ff + "-f lavfi -i color=c=red:s=320x80:r=25 -f lavfi -i color=c=lime:s=320x80:r=25 "
                           "-f lavfi -i color=c=blue:s=320x80:r=25 -filter_complex vstack=inputs=3 -t 2 "
                           "-c:v libx264 -pix_fmt yuv420p " + bars).c_str()) == 0 &&
         std::system((ff + "-f lavfi -i color=c=blue:size=64x48:rate=10 -t 90.5 -c:v libx264 -pix_fmt yuv420p " +
                      still).c_str()) == 0 &&
         std::system((ff + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 90.5 -c:a aac " + tone).c_str()) == 0;
  }
};
Media& M() {
  static auto* media = new Media;
  return *media;
}

std::string RegistryName() { return "qortest-course-registry-" + std::to_string(getpid()); }

class CourseMediaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QOR_OBJECT_NAMESPACE", ("qortest-course-" + std::to_string(getpid())).c_str(), 1);
    ASSERT_TRUE(M().ok) << "ffmpeg could not make the test media";
    ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(RegistryName().c_str()));
  }
  static void TearDownTestSuite() {
    qor::qorsharmem::GetInstance()->Close();
    qor::win32::UnlinkNamedObject(qor::kRegistryMutexName);
    unsetenv("QOR_OBJECT_NAMESPACE");
  }
  void SetUp() override {
    lines_ = new Lines;
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    root_.addAppender(log4cplus::SharedAppenderPtr(lines_));
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
    client::course::RegisterCourseBusiness(&statuses_);
    client::MediaManager::GetInstance()->ClearAll();
  }
  void TearDown() override {
    client::MediaManager::GetInstance()->ClearAll();
    client::course::UnregisterCourseBusiness(&statuses_);
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleNone);
    root_.removeAppender(log4cplus::SharedAppenderPtr(lines_));
    root_.setLogLevel(level_);
  }
  static std::string Registered(int64_t courseId) {
    char name[qor::kRegistryNameSize] = {0};
    return qor::qorsharmem::GetInstance()->Find(qor::CourseKeyLow(courseId), qor::CourseKeyHigh(courseId), name)
               ? std::string(name)
               : std::string("<none>");
  }

  Lines* lines_ = nullptr;
  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Statuses statuses_;
};

// The probe's "frame W H LENGTH COUNTER RED" lines.
struct ProbeFrame {
  int width, height, length;
  unsigned long long counter;
  int red;
};
std::vector<ProbeFrame> Frames(const std::string& output) {
  std::vector<ProbeFrame> frames;
  std::istringstream in(output);
  std::string word;
  while (in >> word) {
    if (word != "frame") continue;
    ProbeFrame f{};
    in >> f.width >> f.height >> f.length >> f.counter >> f.red;
    frames.push_back(f);
  }
  return frames;
}

TEST_F(CourseMediaTest, ATeachersVideoReachesAReaderProcessAndFinishes) {
  const int64_t id = (int64_t{3} << 32) + 41;  // both halves of the key matter
  auto player = std::make_shared<CMeidaPlayManager>(id, client::MediaManager::MakePlayerName(), kCourseMp4);
  // A video course has its buffer and registry entry before any frame.
  ASSERT_NE(nullptr, player->view());
  EXPECT_EQ(player->mapping_name(), Registered(id));
  EXPECT_EQ(0, player->resize_player(320, 240));

  // One reader inside the red bar at the top, one inside the green one below it.
  qortest::Subprocess red(QOR_TAVLA_PROBE, {"read", RegistryName(), "100", "20", "200", "60", std::to_string(id)}, {});
  qortest::Subprocess grey(QOR_TAVLA_PROBE, {"read", RegistryName(), "100", "100", "200", "140", std::to_string(id)}, {});
  ASSERT_TRUE(red.WaitForOutput("buffer " + player->mapping_name() + "\n", kWait));
  ASSERT_TRUE(grey.WaitForOutput("buffer " + player->mapping_name() + "\n", kWait));

  EXPECT_EQ(0, player->play(M().bars, int64_t{0}, false));
  EXPECT_EQ(CMeidaPlayManager::kPlaying, player->statu());
  ASSERT_TRUE(WaitFor([&] { return statuses_.Has(id, 0); })) << "no finished status";
  EXPECT_EQ(CMeidaPlayManager::kFinished, player->statu());
  ASSERT_TRUE(WaitFor([&] { return Frames(red.Output()).size() >= 3 && Frames(grey.Output()).size() >= 3; }));

  const std::vector<ProbeFrame> seen = Frames(red.Output());
  unsigned long long last = 0;
  for (const ProbeFrame& f : seen) {
    EXPECT_EQ(320, f.width);
    EXPECT_EQ(240, f.height);
    EXPECT_EQ(320 * 240 * 4, f.length);
    EXPECT_GT(f.counter, last);  // rises with each frame the reader sees
    last = f.counter;
    EXPECT_GT(f.red, 100 * 40 * 3 / 4) << "the red bar is red";
  }
  for (const ProbeFrame& f : Frames(grey.Output())) EXPECT_EQ(0, f.red) << "the green bar has no red";

  // Finished: a resume plays the file again (from the start when the kit
  // cannot go on) and returns 0 either way.
  statuses_.Clear();
  EXPECT_EQ(0, player->resume());
  EXPECT_EQ(CMeidaPlayManager::kPlaying, player->statu());
  ASSERT_TRUE(WaitFor([&] { return statuses_.Has(id, 1); }));
  player->stop();
  EXPECT_EQ(CMeidaPlayManager::kStopped, player->statu());
  player.reset();
  // The player leaves the entry to the manager's stop.
  EXPECT_NE("<none>", Registered(id));
  qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(id), qor::CourseKeyHigh(id));
}

TEST_F(CourseMediaTest, AStudentsFramesGoToTheCanvasAndNoBufferIsMade) {
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
  const int64_t id = 52;
  auto player = std::make_shared<CMeidaPlayManager>(id, client::MediaManager::MakePlayerName(), kCourseMp4);
  EXPECT_EQ(nullptr, player->view());
  EXPECT_EQ("<none>", Registered(id));
  EXPECT_TRUE(player->ConstructShareMem());
  player->resize_player(320, 240);
  ASSERT_EQ(0, player->play(M().bars, int64_t{0}, false));

  auto frame = [&]() -> std::shared_ptr<client::_tagCourseDataInfo> {
    client::CanversState& state = client::GetCanversState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto it = state.frames.find(id);
    return it == state.frames.end() ? nullptr : it->second;
  };
  // The canvas lists a course's entry before its first picture is in it.
  ASSERT_TRUE(WaitFor([&] {
    auto f = frame();
    if (f == nullptr) return false;
    std::lock_guard<std::mutex> guard(f->lock);
    return !f->pixels.empty();
  }));
  {
    auto f = frame();
    std::lock_guard<std::mutex> guard(f->lock);
    ASSERT_EQ(320, f->width);
    ASSERT_EQ(240, f->height);
    const size_t at = (30 * 320 + 160) * 4;  // inside the red bar
    EXPECT_GT(f->pixels.at(at), 150);
    EXPECT_LT(f->pixels.at(at + 1), 60);
    EXPECT_LT(f->pixels.at(at + 2), 60);
  }
  EXPECT_EQ("<none>", Registered(id));
  EXPECT_EQ(nullptr, player->view());
  player.reset();
  EXPECT_EQ(nullptr, frame()) << "the canvas entry goes with the player";
}

TEST_F(CourseMediaTest, TypesWithoutAnEarlyBufferMakeItOnTheFirstFrameAndConfirmOnTheSecond) {
  const std::vector<uint8_t> pixels(8 * 4 * 4, 0x7f);
  for (_qor_course_type type : {kCourseTavla, kCoursePdf, kCourseH5}) {
    SCOPED_TRACE(type);
    const int64_t id = 60 + type;
    CMeidaPlayManager player(id, client::MediaManager::MakePlayerName(), type);
    EXPECT_EQ(nullptr, player.view());
    EXPECT_EQ("<none>", Registered(id));
    const int before = lines_->Count("PlayCourse. but not addshare. id = " + std::to_string(id));
    player.OnQuvMediaMediaCallback(8, 4, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_NE(nullptr, player.view());
    EXPECT_EQ(player.mapping_name(), Registered(id));
    EXPECT_FALSE(player.registered());
    player.OnQuvMediaMediaCallback(8, 4, pixels.data(), static_cast<int32_t>(pixels.size()));
    EXPECT_TRUE(player.registered());
    player.OnQuvMediaMediaCallback(8, 4, pixels.data(), static_cast<int32_t>(pixels.size()));
    EXPECT_EQ(before + 2, lines_->Count("PlayCourse. but not addshare. id = " + std::to_string(id)));
    const auto* header = static_cast<const qor::FrameHeader*>(player.view());
    EXPECT_EQ(3u, header->counter);
    EXPECT_EQ(8 * 4 * 4, header->length);
    qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(id), qor::CourseKeyHigh(id));
  }
  // Types 2 and 4 have theirs from the start.
  for (_qor_course_type type : {kCoursePpt, kCourseMp4}) {
    const int64_t id = 70 + type;
    CMeidaPlayManager player(id, client::MediaManager::MakePlayerName(), type);
    EXPECT_NE(nullptr, player.view());
    EXPECT_EQ(player.mapping_name(), Registered(id));
    qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(id), qor::CourseKeyHigh(id));
  }
}

// A mapping of the buffer's name that someone left smaller than a frame
// buffer: the mapping opens, its view cannot, and that is what is told. A
// new player that ends so is not kept: the manager answers -100.
std::string& SmallMappingName() {
  static auto* name = new std::string("qortest-small-mapping-" + std::to_string(getpid()));
  return *name;
}

TEST_F(CourseMediaTest, ABufferWhoseViewFailsIsToldAndItsPlayerIsNotKept) {
  HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, 4096,
                                    SmallMappingName().c_str());
  ASSERT_NE(nullptr, small);
  {
    CMeidaPlayManager player(91, SmallMappingName(), kCourseMp4);
    EXPECT_EQ(-2, player.init_result());
    EXPECT_EQ(nullptr, player.view());
    EXPECT_EQ(1, lines_->Count("CMeidaPlayManager  MapViewOfFile faild : " + SmallMappingName() + ", error = "));
    EXPECT_EQ(1, lines_->Count("tag : zud_quvmedia, level : 1, func : MapViewOfFile, line : 93"));
    EXPECT_EQ(0, lines_->Count("mapping faild"));
    EXPECT_EQ("<none>", Registered(91));
  }
  client::MediaManager::SetNameMakerForTesting([] { return SmallMappingName(); });
  client::MediaManager* media = client::MediaManager::GetInstance();
  const int ended = lines_->Count("dtor CMeidaPlayManager 2");
  EXPECT_EQ(-100, media->Play(92, M().bars.c_str(), 0, kCourseMp4, false));
  client::MediaManager::SetNameMakerForTesting(nullptr);
  EXPECT_EQ(ended + 1, lines_->Count("dtor CMeidaPlayManager 2")) << "the attempt's player and buffer are let go";
  EXPECT_FALSE(media->HasCourse(92));
  EXPECT_EQ(nullptr, media->PlayerOf(92, kCourseMp4));
  EXPECT_EQ("<none>", Registered(92));
  // With a name of its own the same course plays.
  EXPECT_GE(media->Play(92, M().bars.c_str(), 0, kCourseMp4, false), 0);
  EXPECT_TRUE(media->HasCourse(92));
  media->Stop(92, kCourseMp4);
  CloseHandle(small);
}

// A mapping that cannot be made at all: an empty name, and a name longer
// than the system takes. The failure is the mapping's, not the view's.
TEST_F(CourseMediaTest, ABufferWhoseMappingFailsIsToldWithTheSystemError) {
  const struct {
    int64_t course;
    std::string name;
    DWORD error;
  } cases[] = {{95, "", ERROR_INVALID_PARAMETER}, {96, std::string(300, 'm'), ERROR_ACCESS_DENIED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.course);
    const int mapping = lines_->Count("CMeidaPlayManager  mapping faild : " + c.name + ", error = " +
                                      std::to_string(c.error));
    const int told = lines_->Count("tag : zud_quvmedia, level : 1, func : CreateFileMappingA, line : 85");
    CMeidaPlayManager player(c.course, c.name, kCourseMp4);
    EXPECT_EQ(-2, player.init_result());
    EXPECT_EQ(nullptr, player.view());
    EXPECT_EQ(mapping + 1, lines_->Count("CMeidaPlayManager  mapping faild : " + c.name + ", error = " +
                                         std::to_string(c.error)));
    EXPECT_EQ(told + 1, lines_->Count("tag : zud_quvmedia, level : 1, func : CreateFileMappingA, line : 85"));
    EXPECT_EQ(0, lines_->Count("MapViewOfFile faild"));
    EXPECT_EQ("<none>", Registered(c.course));
  }
}

TEST_F(CourseMediaTest, KitStatesBecomeCourseStatuses) {
  CMeidaPlayManager player(81, "", kCourseMp3);
  const std::vector<std::pair<int, int>> table = {{0, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                  {5, 2}, {6, 2}, {7, 0}, {9, 2}};
  for (const auto& [state, status] : table) {
    statuses_.Clear();
    player.OnQuvMediaMediaEvent(state, nullptr);
    EXPECT_EQ((std::vector<std::pair<int64_t, int>>{{81, status}}), statuses_.Seen(81)) << "state " << state;
  }
  EXPECT_EQ(CMeidaPlayManager::kFinished, player.statu()) << "set by state 7 alone";
}

TEST_F(CourseMediaTest, StatusPositionsAndSizeFollowTheCalls) {
  CMeidaPlayManager player(90, "", kCourseMp3);
  EXPECT_EQ(CMeidaPlayManager::kNew, player.statu());
  ASSERT_EQ(0, player.play(M().still, int64_t{1}, true));
  EXPECT_EQ(CMeidaPlayManager::kPaused, player.statu());
  int32_t duration = 0, position = 0;
  ASSERT_TRUE(WaitFor([&] {
    player.get_current_pos(&duration, &position);
    return duration > 0;
  }));
  EXPECT_EQ(90, duration);  // 90,500 ms, truncated to seconds
  int32_t ms = 0;
  EXPECT_EQ(0, player.get_file_duration(&ms));
  EXPECT_GE(ms, 90500);  // milliseconds, not divided
  EXPECT_LT(ms, 91000);

  EXPECT_EQ(0, player.resume());
  EXPECT_EQ(CMeidaPlayManager::kPlaying, player.statu());
  ASSERT_GE(player.seek_time(50.0), 0);
  ASSERT_TRUE(WaitFor([&] {
    player.get_current_pos(&duration, &position);
    return position >= 50;
  }));
  EXPECT_GE(player.pause(), 0);
  EXPECT_EQ(CMeidaPlayManager::kPaused, player.statu());
  // Under a second restarts the file from its start, unpaused; the status stays.
  ASSERT_EQ(0, player.seek_time(0.7));
  EXPECT_EQ(CMeidaPlayManager::kPaused, player.statu());
  ASSERT_TRUE(WaitFor([&] {
    player.get_current_pos(&duration, &position);
    return position < 50;
  })) << "playing from the start, at " << position;
  const int32_t restarted = position;
  ASSERT_TRUE(WaitFor([&] {
    player.get_current_pos(&duration, &position);
    return position > restarted;
  })) << "and not paused";
  player.stop();
  EXPECT_EQ(CMeidaPlayManager::kStopped, player.statu());

  // The size is passed on only when it changes.
  const int resizes = lines_->Count("resize_player width: ");
  EXPECT_EQ(0, player.resize_player(640, 480));
  EXPECT_EQ(0, player.resize_player(640, 480));
  EXPECT_EQ(resizes + 1, lines_->Count("resize_player width: "));

  // Without its player every operation is refused and touches nothing.
  EXPECT_EQ(0, player.release_player());
  duration = 7;
  position = 8;
  EXPECT_EQ(-1, player.get_current_pos(&duration, &position));
  EXPECT_EQ(7, duration);
  EXPECT_EQ(8, position);
  EXPECT_EQ(-1, player.get_file_duration(&ms));
  EXPECT_EQ(-1, player.play(M().tone, int64_t{0}, false));
  EXPECT_EQ(-1, player.pause());
  EXPECT_EQ(-1, player.resume());
  EXPECT_EQ(-1, player.seek_time(3));
  EXPECT_EQ(-1, player.stop());
  EXPECT_EQ(-1, player.resize_player(320, 240));
  EXPECT_EQ(320, player.width());
  EXPECT_EQ(0, player.init());  // a new player
  EXPECT_EQ(0, player.init());
}

TEST_F(CourseMediaTest, TheManagerKeepsOnePlayerPerCourseAndOneForAudio) {
  client::MediaManager* media = client::MediaManager::GetInstance();
  auto shared = media->PlayerOf(0, kCourseMp3);
  ASSERT_NE(nullptr, shared);

  // Audio courses share one player: a second one takes it over.
  ASSERT_EQ(0, media->Play(11, M().tone.c_str(), 0, kCourseMp3, false));
  ASSERT_EQ(0, media->Play(12, M().tone.c_str(), 0, kCourseMp3, true));
  EXPECT_EQ(shared, media->PlayerOf(12, kCourseMp3));
  EXPECT_EQ(12, shared->course_id());
  EXPECT_FALSE(media->HasCourse(11));
  EXPECT_FALSE(media->HasCourse(12));
  // Seeking an audio course to 0 replays its file unpaused.
  EXPECT_EQ(CMeidaPlayManager::kPaused, shared->statu());
  EXPECT_GE(media->Seek(12, 0, kCourseMp3), 0);
  EXPECT_EQ(CMeidaPlayManager::kPlaying, shared->statu());
  EXPECT_EQ(M().tone, shared->get_file());

  // A video course played twice keeps its player and its buffer's name.
  ASSERT_EQ(0, media->Play(20, M().tone.c_str(), 0, kCourseMp4, false));
  auto video = media->PlayerOf(20, kCourseMp4);
  ASSERT_NE(nullptr, video);
  const std::string name = video->mapping_name();
  EXPECT_EQ(32u, name.size());
  EXPECT_EQ(name, Registered(20));
  EXPECT_EQ(960, video->width());  // the view's size before it reports one
  EXPECT_EQ(720, video->height());
  ASSERT_EQ(0, media->Play(20, M().bars.c_str(), 0, kCourseMp4, false));
  EXPECT_EQ(video, media->PlayerOf(20, kCourseMp4));
  EXPECT_EQ(M().bars, video->get_file());
  EXPECT_EQ(name, Registered(20));

  media->ResizeAll(1000, 562);
  EXPECT_EQ(1000, video->width());
  EXPECT_EQ(562, video->height());
  EXPECT_EQ(0, shared->width()) << "the audio player is never sized";

  // Stop takes the course and its registry entry away.
  EXPECT_EQ(0, media->Stop(20, kCourseMp4));
  EXPECT_FALSE(media->HasCourse(20));
  EXPECT_EQ("<none>", Registered(20));
  EXPECT_EQ(CMeidaPlayManager::kStopped, video->statu());
}

TEST_F(CourseMediaTest, CoursesWithoutAPlayerAreRefusedAndClassEventsDropThem) {
  client::MediaManager* media = client::MediaManager::GetInstance();
  EXPECT_EQ(0, media->Stop(33, kCourseMp4));
  EXPECT_EQ(-1, media->Pause(33, kCourseMp4));
  EXPECT_EQ(-1, media->Resume(33, kCourseMp4));
  EXPECT_EQ(-1, media->Seek(33, 5, kCourseMp4));
  int total = 7, position = 8;
  EXPECT_EQ(-1, media->GetCurrentPos(33, &total, &position, kCourseMp4));
  EXPECT_EQ(0, total);
  EXPECT_EQ(0, position);
  EXPECT_EQ(0, media->GetFileDuration(33));

  ASSERT_EQ(0, media->Play(34, M().tone.c_str(), 0, kCourseMp4, false));
  ASSERT_EQ(0, media->Play(35, M().tone.c_str(), 0, kCoursePdf, false));
  ASSERT_EQ(0, media->Play(36, M().tone.c_str(), 0, kCourseMp3, false));
  EXPECT_EQ(0, media->PauseOthers(34));
  EXPECT_EQ(CMeidaPlayManager::kPlaying, media->PlayerOf(34, kCourseMp4)->statu());
  EXPECT_EQ(CMeidaPlayManager::kPaused, media->PlayerOf(35, kCoursePdf)->statu());
  media->OnEnterClassRsp(Json::Value());
  EXPECT_FALSE(media->HasCourse(34));
  EXPECT_FALSE(media->HasCourse(35));
  EXPECT_EQ(CMeidaPlayManager::kStopped, media->PlayerOf(0, kCourseMp3)->statu());
  // Class events leave the registry entries for a later player to replace.
  EXPECT_NE("<none>", Registered(34));
  qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(34), qor::CourseKeyHigh(34));
}

TEST_F(CourseMediaTest, CallsFromThreeThreadsAtOnceStayClean) {
  client::MediaManager* media = client::MediaManager::GetInstance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([media, t] {
      for (int i = 0; i < 12; ++i) {
        const int64_t id = 100 + (i + t) % 4;
        const _qor_course_type type = (i % 3 == 0) ? kCourseMp3 : kCourseMp4;
        media->Play(id, M().tone.c_str(), 0, type, i % 2 == 0);
        int total = 0, position = 0;
        media->GetCurrentPos(id, &total, &position, type);
        media->Seek(id, i % 2, type);
        media->Pause(id, type);
        media->ResizeAll(640 + 2 * t, 360);
        if (i % 4 == 3) media->Stop(id, type);
        if (t == 2 && i == 6) media->OnLeaveClass();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  media->ClearAll();
  for (int64_t id = 100; id < 104; ++id) {
    EXPECT_FALSE(media->HasCourse(id));
    qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(id), qor::CourseKeyHigh(id));
  }
}

}  // namespace
