/*
 * Runs the download manager against a local nginx and scripted HTTP peers, and checks what it
 * tells its callable, what it logs, what it requests and what it leaves on disk. The manager is
 * one object for the whole process, so the fixture resets it around each test and points it at a
 * temporary folder. Its worker reports from another thread into a journal, and the tests block on
 * that journal instead of sleeping. A test scheduler receives each back-off delay and runs the
 * retry at once, and a test clock replaces time, so hours of failures pass in moments. Tests call
 * stop() before reading a task's counters, because it returns after the running download is over.
 */
#include "native/http/HttpDownLoadManager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../peers/http/NginxServer.h"
#include "../../peers/http/ScriptedHttpPeer.h"
#include "qortest_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Task = vantor::HttpDownLoadManager::_task_info;
// An upper bound for a wait that fails. A wait whose condition holds returns at once, so a
// generous limit costs nothing when the tests pass.
constexpr auto kWait = 60s;

// The byte at position i is the digit i % 10, so Pattern(12) is "012345678901". Content depends on
// position, and a lost or repeated byte shifts all that follows it.
std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('0' + i % 10);
  return bytes;
}

// For what is recorded outside the journal.
template <typename Pred>
bool PollUntil(Pred pred) {
  // Runs `pred` on the calling thread with no lock held, so the predicate has to take whatever
  // lock guards the data it reads.
  for (auto end = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < end;) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One last look after the time is up, for a condition that came true during the final sleep.
  return pred();
}

// A file that is missing or cannot be opened reads as an empty string, so comparing with a
// non-empty pattern also proves that the file exists.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the manager tells its callable, and its log lines, for the test to
// wait on.
class Journal : public log4cplus::Appender {
 public:
  // Values copied at the moment of the call. The manager keeps changing the same task object
  // through its later attempts, so a stored pointer would show the newest state for every note.
  struct Note {
    std::string file;
    // As the tests use it: 1 when an attempt starts or reports progress, 3 when the file is
    // complete, 4 when an attempt failed.
    int status;
    int64_t total;
    int64_t now;
    int64_t attempts;
  };
  // Called on whatever thread the manager reports from, hence the lock around the list that the
  // test thread reads.
  void Add(const Task& task) {
    std::lock_guard<std::mutex> guard(lock_);
    notes_.push_back({task.fileName, task.status, task.totalSize, task.downloadedSize, task.attempts});
    changed_.notify_all();
  }
  // `pred` gets both lists by reference while the lock is held. It must not call Notes(), Lines()
  // or another wait, since the mutex is not recursive and the thread would block on itself. Notes
  // and lines that came before the call count too, so nothing is missed between an action and the
  // wait for it.
  template <typename Pred>
  bool WaitUntil(Pred pred) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] { return pred(notes_, lines_); });
  }
  // `count` is a total since the journal began, not since this call: a count of 7 waits for the
  // seventh such note of the file. A second wait for the same status and count returns at once.
  bool WaitStatus(const std::string& file, int status, size_t count = 1) {
    return WaitUntil([&](const std::vector<Note>& notes, const std::vector<std::string>&) {
      return static_cast<size_t>(std::count_if(notes.begin(), notes.end(), [&](const Note& n) {
               return n.file == file && n.status == status;
             })) >= count;
    });
  }
  bool WaitLine(const std::string& text) {
    return WaitUntil([&](const std::vector<Note>&, const std::vector<std::string>& lines) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    });
  }
  // A copy, so the caller can walk it while the worker goes on adding notes.
  std::vector<Note> Notes() {
    std::lock_guard<std::mutex> guard(lock_);
    return notes_;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  // The first note of an attempt has status 1 and both sizes zero, and later progress notes carry
  // sizes. A file that is retried appears once for each attempt.
  std::vector<std::string> Starts() {
    std::vector<std::string> out;
    for (const Note& n : Notes()) {
      if (n.status == 1 && n.now == 0 && n.total == 0) out.push_back(n.file);
    }
    return out;
  }
  void close() override {}

 protected:
  // Runs on the thread that logs. The text is kept without its level, so the waits match on words
  // alone.
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(event.getMessage());
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Note> notes_;
  std::vector<std::string> lines_;
};

// The journal is shared by the manager's callable, the logger and the test. The set-up and
// tear-down order below keeps it alive for as long as the worker may write to it.
class DownLoadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Course tests leave tasks, and play media, which pauses the downloads.
    manager()->stop();
    // Comes after stop(), so no worker is taking tasks from the list while it is emptied.
    manager()->ClearTasks();
    manager()->resume();
    ASSERT_TRUE(nginx_.ok()) << nginx_.error();
    base_ = "http://127.0.0.1:" + std::to_string(nginx_.port()) + "/";
    // A plain pointer for the test's use. The logger's shared pointer, made below, owns the
    // journal, so it stays valid until the appenders are removed in TearDown.
    journal_ = new Journal;
    logger_ = log4cplus::Logger::getInstance("HttpDownLoadManager");
    logger_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    logger_.addAppender(log4cplus::SharedAppenderPtr(journal_));
    manager()->setDownloadPath(dir_.path() + "/");
    manager()->setSpeedLimit(0);
    // Copied to a local so that the callable holds the journal's address and not the fixture's.
    Journal* journal = journal_;
    manager()->setTaskCallback([journal](std::shared_ptr<Task> task) { journal->Add(*task); });
    manager()->SetWaitsForTesting(50, 50);
  }
  void TearDown() override {
    // First of all, so that no download is still reporting while the callable, the scheduler and
    // the clock are taken away.
    manager()->stop();
    manager()->resume();
    manager()->ClearTasks();
    // The callable points at the journal, so it goes before the appenders are removed, which drops
    // the journal's owner.
    manager()->setTaskCallback(nullptr);
    manager()->SetRetrySchedulerForTesting(nullptr);
    manager()->SetClockForTesting(nullptr);
    logger_.removeAllAppenders();
  }
  static vantor::HttpDownLoadManager* manager() { return vantor::HttpDownLoadManager::GetInstance(); }
  // By default the source is "files/" plus the name. With `source` given, the address and the
  // saved name differ: Make("video.mp4", 1, "", "slow/video.mp4") fetches slow/video.mp4 and saves
  // video.mp4.
  std::shared_ptr<Task> Make(const std::string& name, int priority = 1, const std::string& folder = "",
                             const std::string& source = "") {
    auto task = std::make_shared<Task>();
    task->fileName = name;
    task->folder = folder;
    task->priority = priority;
    task->url = base_ + (source.empty() ? "files/" + name : source);
    return task;
  }

  qortest::TempDir dir_;
  qortest::NginxServer nginx_{qortest::NginxServer::Options{}};
  std::string base_;
  Journal* journal_ = nullptr;
  log4cplus::Logger logger_;
};

TEST_F(DownLoadManagerTest, MostUrgentFirstLatestAmongEqualsIntoTheirFolders) {
  for (const char* name : {"p1.png", "p4a.png", "p3.png", "p4b.png"}) nginx_.Put(std::string("files/") + name, Pattern(300));
  nginx_.Put("files/a/b.png", Pattern(100));
  // The tasks are queued before start(), so the worker finds them together and the order depends
  // on priority and queue position, not on timing.
  const unsigned first = manager()->addTask(Make("p1.png", 1, "sub"));
  const unsigned second = manager()->addTask(Make("p4a.png", 4));
  const unsigned third = manager()->addTask(Make("p3.png", 3));
  const unsigned fourth = manager()->addTask(Make("p4b.png", 4));
  EXPECT_GT(first, 0u);
  // Ids are handed out one after another, and 0 is kept for a refused task.
  EXPECT_EQ((std::vector<unsigned>{first + 1, first + 2, first + 3}), (std::vector<unsigned>{second, third, fourth}));
  manager()->start();
  // p1.png is the least urgent, so once it is complete the other three have already run.
  ASSERT_TRUE(journal_->WaitStatus("p1.png", 3));
  // p4b.png was added after p4a.png with the same priority 4, and starts before it.
  EXPECT_EQ((std::vector<std::string>{"p4b.png", "p4a.png", "p3.png", "p1.png"}), journal_->Starts());
  EXPECT_EQ(Pattern(300), Read(dir_ / "sub/p1.png"));
  EXPECT_EQ(Pattern(300), Read(dir_ / "p4a.png"));
  // A file name with a folder in it lands in that folder.
  auto nested = Make("a/b.png");
  ASSERT_GT(manager()->addTask(nested), 0u);
  ASSERT_TRUE(journal_->WaitStatus("a/b.png", 3));
  EXPECT_EQ(Pattern(100), Read(dir_ / "a/b.png"));
  // Each attempt is one start, progress with sizes, then the end.
  for (const auto& note : journal_->Notes()) {
    if (note.file != "p3.png") continue;
    EXPECT_EQ(1, note.attempts);
    if (note.status == 1 && note.now > 0) EXPECT_EQ(300, note.total);
  }
  // A task for a file already there is dropped without a call.
  const size_t notes = journal_->Notes().size();
  // The task is accepted and gets an id even though the file exists. The worker drops it later,
  // which shows only as the log line awaited next.
  ASSERT_GT(manager()->addTask(Make("p3.png", 3)), 0u);
  ASSERT_TRUE(journal_->WaitLine("此任务已经下载完成"));
  EXPECT_EQ(notes, journal_->Notes().size());
}

// The rows climb out with either kind of slash, directly or after a folder (a\..\.. ends one level
// above the start), name an absolute file, use a drive letter or leave the name empty. The manager
// is not started, so the task list shows exactly what was accepted.
TEST_F(DownLoadManagerTest, TargetsOutsideTheDownloadFolderAreRefused) {
  const struct {
    const char* folder;
    const char* name;
  } rows[] = {{"../x", "f.png"}, {"a\\..\\..", "f.png"}, {"", "/etc/f.png"}, {"", "..\\f.png"},
              {"/a/../..", "f.png"}, {"c:\\x", "f.png"}, {"", ""}};
  for (const auto& row : rows) {
    EXPECT_EQ(0u, manager()->addTask(Make(row.name, 1, row.folder))) << row.folder << " " << row.name;
  }
  auto no_url = Make("f.png");
  no_url->url.clear();
  EXPECT_EQ(0u, manager()->addTask(no_url));
  EXPECT_TRUE(manager()->Tasks().empty());
  // Sub-folders, course folders written from the course's root and names
  // with dots stay allowed.
  EXPECT_GT(manager()->addTask(Make("x..y.png", 1, "a/b")), 0u);
  // The stored folder has gained a closing backslash, and the slash inside it is unchanged.
  EXPECT_EQ("a/b\\", manager()->Tasks().at(0)->folder);
  // A leading slash is accepted in the folder, while the rows above show it refused in the file
  // name.
  EXPECT_GT(manager()->addTask(Make("1-1.png", 1, "/C_ppt")), 0u);
}

TEST_F(DownLoadManagerTest, PauseAbortsAllButEduFilesAndTheRetryWaitsForResume) {
  nginx_.Put("slow/video.mp4", Pattern(3000));
  nginx_.Put("slow/lesson.edu", Pattern(1800));
  std::mutex lock;
  std::vector<uint64_t> delays;
  manager()->SetRetrySchedulerForTesting([&](uint64_t delay, std::function<void()> retry) {
    // The retry runs before the delay is recorded. A non-empty `delays` therefore means that the
    // task is already back in the queue, which the check of one waiting task relies on.
    retry();
    std::lock_guard<std::mutex> guard(lock);
    delays.push_back(delay);
  });
  manager()->addTask(Make("video.mp4", 1, "", "slow/video.mp4"));
  manager()->start();
  // Paused at its first progress report: it aborts and fails.
  ASSERT_TRUE(journal_->WaitUntil([](const std::vector<Journal::Note>& notes, const std::vector<std::string>&) {
    // Needs a note with bytes in it: the start note also has status 1, and pausing there would not
    // prove that a transfer under way is cut off.
    return std::any_of(notes.begin(), notes.end(), [](const Journal::Note& n) { return n.status == 1 && n.now > 0; });
  }));
  manager()->pause();
  ASSERT_TRUE(journal_->WaitStatus("video.mp4", 4));
  ASSERT_TRUE(journal_->WaitLine("下载失败 "));
  // The retry is handed over after the failure line.
  PollUntil([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !delays.empty();
  });
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(std::vector<uint64_t>{1}, delays);
  }
  // The retry waits in the queue; an ".edu" file would still finish, but it
  // cannot start either while paused. Run it as the running file instead.
  EXPECT_EQ(1u, manager()->Tasks().size());
  manager()->resume();
  ASSERT_TRUE(journal_->WaitStatus("video.mp4", 3));
  EXPECT_EQ(Pattern(3000), Read(dir_ / "video.mp4"));
  const auto notes = journal_->Notes();
  // The last note is the one of completion. The aborted attempt counts, so the resumed one is the
  // second.
  EXPECT_EQ(2, notes.back().attempts);

  manager()->addTask(Make("lesson.edu", 1, "", "slow/lesson.edu"));
  ASSERT_TRUE(journal_->WaitUntil([](const std::vector<Journal::Note>& notes, const std::vector<std::string>&) {
    return std::any_of(notes.begin(), notes.end(),
                       [](const Journal::Note& n) { return n.file == "lesson.edu" && n.status == 1 && n.now > 0; });
  }));
  // Also paused in mid-transfer, yet the wait below is for 3 and not 4: the ".edu" ending lets the
  // running file go on to its end.
  manager()->pause();
  ASSERT_TRUE(journal_->WaitStatus("lesson.edu", 3));
  EXPECT_EQ(Pattern(1800), Read(dir_ / "lesson.edu"));
}

TEST_F(DownLoadManagerTest, FailuresBackOffOneTwoFourEightSixteenThenThirtySeconds) {
  std::mutex lock;
  std::vector<uint64_t> delays;
  // Called with each delay in turn. `retry` runs here with the lock held, so it must return
  // without coming back into this function.
  manager()->SetRetrySchedulerForTesting([&](uint64_t delay, std::function<void()> retry) {
    std::lock_guard<std::mutex> guard(lock);
    delays.push_back(delay);
    // The seventh failure is recorded but not retried, which ends the chain and makes the final
    // list exactly seven long.
    if (delays.size() < 7) retry();
  });
  // A port held but not listened on: a refused connection every time.
  const int held = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the address is left at 0, so the system picks a free one, and getsockname below
  // reads which.
  ASSERT_EQ(0, bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, getsockname(held, reinterpret_cast<sockaddr*>(&address), &length));
  // Closes the socket on every way out, a failed ASSERT included. Until then the port stays taken,
  // so no other program can start listening on it.
  struct Release {
    int fd;
    ~Release() { close(fd); }
  } release{held};
  auto task = Make("away.png");
  task->url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/files/away.png";
  manager()->addTask(task);
  manager()->start();
  ASSERT_TRUE(journal_->WaitStatus("away.png", 4, 7));
  // The scheduler's list is not part of the journal, and the seventh failure note alone does not
  // show that the seventh delay was stored.
  ASSERT_TRUE(PollUntil([&] {
    std::lock_guard<std::mutex> guard(lock);
    return delays.size() == 7;
  }));
  std::lock_guard<std::mutex> guard(lock);
  // The delay doubles over the first five failures, from 1 to 16, and stays at 30000 from the
  // sixth on.
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 4, 8, 16, 30000, 30000}), delays);
}

TEST_F(DownLoadManagerTest, AServerThatAnswersWronglyIsGivenUpAndLeavesNoPartialFile) {
  std::mutex lock;
  int retries = 0;
  manager()->SetRetrySchedulerForTesting([&](uint64_t, std::function<void()> retry) {
    std::lock_guard<std::mutex> guard(lock);
    ++retries;
    retry();
  });
  // A redirect loop, and a 404 every time.
  qortest::ScriptedHttpPeer loop;
  // One script serves every request, so the redirect to /again is answered by the same redirect.
  loop.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(
      "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  auto looping = Make("loop.png");
  looping->url = "http://127.0.0.1:" + std::to_string(loop.port()) + "/loop.png";
  manager()->addTask(looping);
  // Never put on the nginx server, which therefore answers 404.
  manager()->addTask(Make("gone.png"));
  // A probe of 1000 bytes, then a body that goes on and on, each attempt.
  const auto attempts = static_cast<size_t>(vantor::HttpDownLoadManager::kMaxAnswerFaults);
  qortest::ScriptedHttpPeer endless;
  // Each attempt makes two requests, a size probe and then the body, so two scripts are pushed per
  // attempt. The body names no length and brings 1,048,576 bytes where the probe announced 1000.
  for (size_t i = 0; i < attempts; ++i) {
    endless.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n"));
    endless.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(
        "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(1 << 20)));
  }
  auto flooding = Make("endless.bin");
  flooding->url = "http://127.0.0.1:" + std::to_string(endless.port()) + "/endless.bin";
  manager()->addTask(flooding);
  std::atomic<uintmax_t> largest{0};
  // Replaces the fixture's callable, so it has to pass the task on to the journal or the waits
  // below would never end. It measures the partial file at each call.
  manager()->setTaskCallback([journal = journal_, this, &largest](std::shared_ptr<Task> task) {
    std::error_code ec;
    // The error-code form, because the partial file does not exist at every call and the other
    // form would throw inside the manager's callable.
    const uintmax_t size = fs::file_size(dir_ / "endless.bin.dl", ec);
    if (!ec && size > largest) largest = size;
    journal->Add(*task);
  });
  manager()->start();
  for (const char* name : {"loop.png", "gone.png", "endless.bin"}) {
    ASSERT_TRUE(journal_->WaitStatus(name, 4, attempts)) << name;
  }
  ASSERT_TRUE(journal_->WaitUntil([](const std::vector<Journal::Note>&, const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("given up after") != std::string::npos; }) == 3;
  }));
  manager()->stop();
  {
    std::lock_guard<std::mutex> guard(lock);
    // The attempt that reaches the limit is not retried. With a limit of 5 that is 3 * (5 - 1) =
    // 12 retries.
    EXPECT_EQ(3 * (static_cast<int>(attempts) - 1), retries);
  }
  // No measured size went past the 1000 bytes of the probe, although each answer kept sending.
  EXPECT_LE(largest.load(), 1000u);
  for (const char* name : {"loop.png", "gone.png", "endless.bin"}) {
    EXPECT_FALSE(fs::exists(dir_ / (std::string(name) + ".dl"))) << name;
    EXPECT_FALSE(fs::exists(dir_ / (std::string(name) + ".meta"))) << name;
  }
}

// Counts lines that hold the text, not occurrences: a line with the text twice counts once.
size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Answers that are no file at all, each given every time it is asked: a
// redirect to another scheme, bytes that are not HTTP, a megabyte of
// header lines or one header line of a megabyte. Each is a wrong answer,
// given up after the limit of them, and nothing lands on disk.
TEST_F(DownLoadManagerTest, AnswersThatAreNoFileAreWrongAnswersAndGivenUp) {
  std::mutex lock;
  int retries = 0;
  manager()->SetRetrySchedulerForTesting([&](uint64_t, std::function<void()> retry) {
    {
      // The lock covers the counter alone and is released before the retry, so the retry never
      // runs under the test's lock.
      std::lock_guard<std::mutex> guard(lock);
      ++retries;
    }
    retry();
  });
  std::string manyLines;
  // 1024 lines of a little over 1000 bytes, so no line is long by itself and their sum is what
  // goes past a megabyte.
  for (int i = 0; i < 1024; ++i) manyLines += "X-Line-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"file.png", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"},
      {"gopher.png", "HTTP/1.1 302 Found\r\nLocation: gopher://127.0.0.1:1/x\r\nContent-Length: 0\r\n\r\n"},
      {"garbage.png", "\x16\x03\x01\x02 garbage, not an answer\r\n\r\n" + Pattern(500)},
      {"lines.png", "HTTP/1.1 200 OK\r\n" + manyLines + "Content-Length: 10\r\n\r\n" + Pattern(10)},
      {"line.png", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\nContent-Length: 10\r\n\r\n" +
                       Pattern(10)},
  };
  // Kept until the test ends, so that each port goes on answering through all the attempts of its
  // task.
  std::vector<std::unique_ptr<qortest::ScriptedHttpPeer>> peers;
  for (const auto& c : cases) {
    peers.push_back(std::make_unique<qortest::ScriptedHttpPeer>());
    peers.back()->Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(c.answer));
    auto task = Make(c.name);
    task->url = "http://127.0.0.1:" + std::to_string(peers.back()->port()) + "/" + c.name;
    manager()->addTask(task);
  }
  manager()->start();
  const size_t limit = static_cast<size_t>(vantor::HttpDownLoadManager::kMaxAnswerFaults);
  ASSERT_TRUE(journal_->WaitUntil([&](const std::vector<Journal::Note>&, const std::vector<std::string>& lines) {
    return CountLines(lines, "wrong answers") == std::size(cases);
  }));
  manager()->stop();
  {
    std::lock_guard<std::mutex> guard(lock);
    // Five cases with a limit of 5 give 5 * (5 - 1) = 20 retries.
    EXPECT_EQ(static_cast<int>(std::size(cases) * (limit - 1)), retries);
  }
  const std::vector<Journal::Note> notes = journal_->Notes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t attempts = 0;
    for (const Journal::Note& n : notes) {
      // The count grows over a task's notes, so the largest value is the number of attempts made.
      if (n.file == c.name) attempts = std::max(attempts, n.attempts);
    }
    EXPECT_EQ(static_cast<int64_t>(limit), attempts);
    EXPECT_EQ(0, std::count_if(notes.begin(), notes.end(),
                               [&](const Journal::Note& n) { return n.file == c.name && n.status == 3; }));
    // The empty suffix is the finished file itself; ".dl" and ".meta" are what the manager keeps
    // beside it while fetching.
    for (const char* suffix : {"", ".dl", ".meta"}) EXPECT_FALSE(fs::exists(dir_ / (std::string(c.name) + suffix)));
  }
}

// A failure of the network may pass, so it is retried, but not for ever:
// until the attempt limit, or until the task's deadline has passed on the
// manager's clock (ten minutes a retry here).
TEST_F(DownLoadManagerTest, NetworkFailuresEndAtTheAttemptLimitOrTheDeadline) {
  const int held = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(0, bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, getsockname(held, reinterpret_cast<sockaddr*>(&address), &length));
  struct Release {
    int fd;
    ~Release() { close(fd); }
  } release{held};
  const std::string away = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/files/";
  constexpr int64_t kStepMs = 10 * 60 * 1000;
  const struct {
    const char* name;
    int64_t stepMs;
    bool paused;  // the step passes while the kit keeps the manager paused
    const char* line;
    int64_t attempts;
  } cases[] = {
      {"limit.png", 0, false, "failed attempts", vantor::HttpDownLoadManager::kMaxAttempts},
      {"deadline.png", kStepMs, false, "past the task's deadline",
       vantor::HttpDownLoadManager::kTaskDeadlineMs / kStepMs + 1},
      {"paused.png", kStepMs, true, "failed attempts", vantor::HttpDownLoadManager::kMaxAttempts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int64_t> now{5000};
    manager()->SetClockForTesting([&now] { return now.load(); });
    // `c` is copied while `now` is shared with the clock above, so each step taken here is what
    // the manager reads next.
    manager()->SetRetrySchedulerForTesting([&now, c](uint64_t, std::function<void()> retry) {
      if (c.paused) manager()->pause();
      now += c.stepMs;
      if (c.paused) manager()->resume();
      retry();
    });
    auto task = Make(c.name);
    task->url = away + c.name;
    manager()->addTask(task);
    manager()->start();
    ASSERT_TRUE(journal_->WaitUntil([&](const std::vector<Journal::Note>&, const std::vector<std::string>& lines) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        // Both texts must be in the same line. The journal keeps the lines of earlier rows, and
        // the file name tells this row's line from theirs.
        return l.find(c.name) != std::string::npos && l.find(c.line) != std::string::npos;
      });
    }));
    manager()->stop();
    EXPECT_EQ(c.attempts, task->attempts);
    // Equal to the attempts because no attempt brought a byte. An attempt with progress would not
    // count as a failure.
    EXPECT_EQ(c.attempts, task->failures);
    EXPECT_EQ(4, task->status);
    EXPECT_TRUE(manager()->Tasks().empty());
  }
}

// HEAD and ranged GET answers of a file of `size` bytes, as a server that
// resumes would give them.
std::string SizeAnswer(size_t size) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
         "\r\nETag: \"v1\"\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n";
}
// The headers promise everything from `from` to the end, but at most `count` bytes follow, so a
// smaller count makes a cut-off answer. For 50,000 bytes from 10,000 with count 0 they say "bytes
// 10000-49999/50000" and length 40000, with no body. A count past the end sends the whole rest,
// since substr stops at the end.
std::string RangeAnswer(const std::string& file, size_t from, size_t count) {
  return "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes " + std::to_string(from) + "-" +
         std::to_string(file.size() - 1) + "/" + std::to_string(file.size()) +
         "\r\nContent-Length: " + std::to_string(file.size() - from) + "\r\nConnection: close\r\n\r\n" +
         file.substr(from, count);
}

// A link that drops after each 10,000 new bytes of a 400,000-byte file, ten
// minutes an attempt on the manager's clock: every attempt moves the file
// on, so none counts toward the attempt limit or the deadline, and each is
// followed by the shortest back-off.
TEST_F(DownLoadManagerTest, ADownloadThatKeepsMakingProgressCompletes) {
  const std::string file = Pattern(400000);
  constexpr size_t kSlice = 10000;
  qortest::ScriptedHttpPeer peer;
  // Two scripts for each of the 40 slices: the size probe, then a body that closes after 10,000
  // bytes.
  for (size_t from = 0; from < file.size(); from += kSlice) {
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(SizeAnswer(file.size())));
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(RangeAnswer(file, from, kSlice)).Close());
  }
  std::atomic<int64_t> now{5000};
  std::mutex lock;
  std::vector<uint64_t> delays;
  manager()->SetClockForTesting([&now] { return now.load(); });
  manager()->SetRetrySchedulerForTesting([&](uint64_t delay, std::function<void()> retry) {
    {
      std::lock_guard<std::mutex> guard(lock);
      delays.push_back(delay);
    }
    // 39 retries move the clock on by 390 minutes in all, so the download completes only if
    // progress keeps renewing the deadline.
    now += 10 * 60 * 1000;
    retry();
  });
  auto task = Make("lesson.mp4");
  task->url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/lesson.mp4";
  manager()->addTask(task);
  manager()->start();
  ASSERT_TRUE(journal_->WaitStatus("lesson.mp4", 3));
  manager()->stop();
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 400,000 bytes.
  EXPECT_TRUE(file == Read(dir_ / "lesson.mp4"));
  EXPECT_EQ(static_cast<int64_t>(file.size() / kSlice), task->attempts);
  for (size_t i = 0; i < file.size() / kSlice; ++i) {
    // Requests count from 0, with probes at even places and bodies at odd ones. For i = 3 that is
    // request 7, which must ask for "bytes=30000-".
    EXPECT_NE(std::string::npos, peer.Received(2 * i + 1).find("Range: bytes=" + std::to_string(i * kSlice) + "-"))
        << i;
  }
  ASSERT_TRUE(journal_->WaitLine("下载完成 "));
  EXPECT_EQ(0u, CountLines(journal_->Lines(), "given up"));
  std::lock_guard<std::mutex> guard(lock);
  // 40 attempts have 39 pauses between them. Each is 1 because every attempt brought bytes, which
  // puts the back-off at its start again.
  EXPECT_EQ(std::vector<uint64_t>(file.size() / kSlice - 1, 1), delays);
}

// 390,000 of 400,000 bytes in, then the link stalls for 61 minutes and
// drops: the attempt brought bytes, so the next one resumes at the end of
// them and completes.
TEST_F(DownLoadManagerTest, AnAttemptThatStalledPastTheDeadlineAfterItsBytesIsResumed) {
  const std::string file = Pattern(400000);
  qortest::ScriptedHttpPeer peer;
  peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(SizeAnswer(file.size())));
  // Sends 390,000 of the promised 400,000 bytes, then holds the connection open without a word
  // until the test releases it.
  peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(RangeAnswer(file, 0, 390000)).Silent());
  peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(SizeAnswer(file.size())));
  peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(RangeAnswer(file, 390000, 10000)));
  std::atomic<int64_t> now{5000};
  manager()->SetClockForTesting([&now] { return now.load(); });
  manager()->SetRetrySchedulerForTesting([](uint64_t, std::function<void()> retry) { retry(); });
  std::mutex lock;
  std::condition_variable stalled_signal;
  bool stalled = false;
  manager()->setTaskCallback([&, journal = journal_](std::shared_ptr<Task> task) {
    // Any report from 300,000 bytes on will do, so the test does not depend on one arriving
    // exactly at the last byte sent.
    if (task->status == 1 && task->downloadedSize >= 300000) {
      std::lock_guard<std::mutex> guard(lock);
      // Moves the clock once, however many reports follow. A second step would add another 61
      // minutes to the same stall.
      if (!stalled) now += 61 * 60 * 1000;
      stalled = true;
      stalled_signal.notify_all();
    }
    journal->Add(*task);
  });
  auto task = Make("long.mp4");
  task->url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/long.mp4";
  manager()->addTask(task);
  manager()->start();
  {
    std::unique_lock<std::mutex> guard(lock);
    // The connection is released after this wait, so the clock has already passed the deadline
    // when the attempt fails.
    ASSERT_TRUE(stalled_signal.wait_for(guard, kWait, [&] { return stalled; }));
  }
  peer.ReleaseSilences();
  ASSERT_TRUE(journal_->WaitStatus("long.mp4", 3));
  manager()->stop();
  EXPECT_TRUE(file == Read(dir_ / "long.mp4"));
  EXPECT_EQ(2, task->attempts);
  // Request 3 is the body request of the second attempt, after the probe and body of the first and
  // the second probe.
  EXPECT_NE(std::string::npos, peer.Received(3).find("Range: bytes=390000-"));
}

// A server too busy to serve the file for five attempts after 10,000 of
// its 50,000 bytes came: busy answers (whatever body they carry, at the
// size probe too) and answers cut off before their body began are the
// network's failures, so the partial file stays and the file completes
// from where it stopped, after the usual back-off, or what a Retry-After
// asks up to the longest back-off. Five 404s, the server's wrong answers,
// are given up on as before and leave nothing.
TEST_F(DownLoadManagerTest, ABusyServerKeepsThePartialFileAndTheDownloadResumesThere) {
  const std::string file = Pattern(50000);
  constexpr size_t kFirst = 10000;
  constexpr int kBusyAttempts = 5;
  // `more` is put between the status line and the length as it stands, so each header in it must
  // bring its own line end.
  auto answer = [](const std::string& status, const std::string& body, const std::string& more = "") {
    return "HTTP/1.1 " + status + "\r\n" + more + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  const std::string unavailable = answer("503 Service Unavailable", "busy, come back later", "Retry-After: 1\r\n");
  const std::string gone = answer("404 Not Found", "no such file");
  // Six failed attempts come before the one that completes. The first brought bytes, so it takes
  // the shortest delay, and the five busy ones climb from there.
  const std::vector<uint64_t> backoff{1, 2, 4, 8, 16, 30000};
  const struct {
    const char* name;
    std::string probe;  // the size probe's answer while the server is busy
    std::string body;   // and the body request's
    bool completes;
    std::vector<uint64_t> delays;
  } rows[] = {
      {"503 with Retry-After", unavailable, unavailable, true, {1, 1000, 1000, 1000, 1000, 30000}},
      {"503 with Retry-After past the longest back-off",
       answer("503 Service Unavailable", "", "Retry-After: 3600\r\n"),
       answer("503 Service Unavailable", "", "Retry-After: 3600\r\n"), true, {1, 30000, 30000, 30000, 30000, 30000}},
      {"504", answer("504 Gateway Timeout", ""), answer("504 Gateway Timeout", ""), true, backoff},
      {"429", answer("429 Too Many Requests", "slow down"), answer("429 Too Many Requests", "slow down"), true,
       backoff},
      {"408", SizeAnswer(file.size()), answer("408 Request Timeout", ""), true, backoff},
      {"closed after the headers", SizeAnswer(file.size()), RangeAnswer(file, kFirst, 0), true, backoff},
      {"busy probes, bodies of unknown size", unavailable, RangeAnswer(file, kFirst, file.size()), true,
       {1, 1000, 1000, 1000, 1000, 30000}},
      {"404", gone, gone, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's index makes the name, which keeps the files and journal entries of one row from
    // satisfying the checks of another.
    const std::string name = std::string("busy-") + std::to_string(&row - rows) + ".bin";
    qortest::ScriptedHttpPeer peer;
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(SizeAnswer(file.size())));
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(RangeAnswer(file, 0, kFirst)).Close());
    // An attempt uses up both scripts even when its probe gets a busy answer: the body request is
    // still sent.
    for (int i = 0; i < kBusyAttempts; ++i) {
      peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(row.probe));
      peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(row.body));
    }
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(SizeAnswer(file.size())));
    peer.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(RangeAnswer(file, kFirst, file.size())));
    std::mutex lock;
    std::vector<uint64_t> delays;
    manager()->SetRetrySchedulerForTesting([&](uint64_t delay, std::function<void()> retry) {
      {
        std::lock_guard<std::mutex> guard(lock);
        delays.push_back(delay);
      }
      retry();
    });
    auto task = Make(name);
    task->url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/" + name;
    manager()->addTask(task);
    manager()->start();
    if (row.completes) {
      ASSERT_TRUE(journal_->WaitStatus(name, 3));
      manager()->stop();
      EXPECT_TRUE(file == Read(dir_ / name));
      EXPECT_EQ(kBusyAttempts + 2, task->attempts);
      // Busy and cut-off answers must not count here, since five wrong answers would have removed
      // the partial file and ended the task.
      EXPECT_EQ(0, task->answerFaults);
      // 2 * (5 + 1) + 1 = 13, the body request of the seventh attempt. It must still ask from
      // 10,000, the bytes of the first attempt.
      const size_t last = 2 * (kBusyAttempts + 1) + 1;
      EXPECT_NE(std::string::npos, peer.Received(last).find("Range: bytes=10000-")) << peer.Received(last);
      std::lock_guard<std::mutex> guard(lock);
      EXPECT_EQ(row.delays, delays);
    } else {
      ASSERT_TRUE(journal_->WaitUntil([&](const std::vector<Journal::Note>&, const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
          return l.find(name) != std::string::npos && l.find("given up after 5 wrong answers") != std::string::npos;
        });
      }));
      manager()->stop();
      // The first attempt brought bytes and was no wrong answer, so the five 404s are attempts two
      // to six.
      EXPECT_EQ(kBusyAttempts + 1, task->attempts);
      // The 10,000 bytes already fetched go too, unlike in the rows where the server was only
      // busy.
      for (const char* suffix : {"", ".dl", ".meta"}) EXPECT_FALSE(fs::exists(dir_ / (name + suffix))) << suffix;
    }
    EXPECT_TRUE(manager()->Tasks().empty());
  }
}

// Given up after the network failed it, a task leaves what it fetched, and
// a later task for the same file resumes there.
TEST_F(DownLoadManagerTest, ATaskGivenUpOnTheNetworkKeepsItsBytesForALaterStart) {
  const std::string file = Pattern(50000);
  // Held by pointer so that the retry function can destroy it in the middle of the test and leave
  // its port with nobody listening.
  auto first = std::make_unique<qortest::ScriptedHttpPeer>();
  first->Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(SizeAnswer(file.size())));
  first->Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(RangeAnswer(file, 0, 10000)).Close());
  // Gone after its first answer: every later attempt is refused.
  manager()->SetRetrySchedulerForTesting([&first](uint64_t, std::function<void()> retry) {
    // Takes effect at the first retry; on the later ones the pointer is already empty and reset()
    // does nothing.
    first.reset();
    retry();
  });
  auto task = Make("notes.pdf");
  task->url = "http://127.0.0.1:" + std::to_string(first->port()) + "/notes.pdf";
  manager()->addTask(task);
  manager()->start();
  ASSERT_TRUE(journal_->WaitLine("failed attempts"));
  manager()->stop();
  // The first attempt brought 10,000 bytes and does not count toward the limit, so there is one
  // more attempt than the limit allows failures.
  EXPECT_EQ(vantor::HttpDownLoadManager::kMaxAttempts + 1, task->attempts);
  EXPECT_EQ(file.substr(0, 10000), Read(dir_ / "notes.pdf.dl"));

  qortest::ScriptedHttpPeer second;
  second.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(SizeAnswer(file.size())));
  second.Push(qortest::ScriptedHttpPeer::Script().ReadRequest().Write(RangeAnswer(file, 10000, file.size())));
  auto later = Make("notes.pdf");
  later->url = "http://127.0.0.1:" + std::to_string(second.port()) + "/notes.pdf";
  manager()->addTask(later);
  manager()->start();
  // The first task never reached status 3, so this can be met by the second task alone, though
  // both use the same file name.
  ASSERT_TRUE(journal_->WaitStatus("notes.pdf", 3));
  EXPECT_TRUE(file == Read(dir_ / "notes.pdf"));
  // Attempts are counted on the task object and not for the file, so the new task starts from
  // zero.
  EXPECT_EQ(1, later->attempts);
  EXPECT_NE(std::string::npos, second.Received(1).find("Range: bytes=10000-"));
}

TEST_F(DownLoadManagerTest, StopDropsTheQueueAndLetsTheRunningDownloadFinish) {
  nginx_.Put("slow/running.bin", Pattern(1200));
  for (int i = 0; i < 5; ++i) nginx_.Put("files/q" + std::to_string(i), Pattern(10));
  manager()->addTask(Make("running.bin", 9, "", "slow/running.bin"));
  manager()->start();
  // Makes sure that the worker has taken the file out of the queue. Otherwise stop() could drop it
  // along with the waiting ones.
  ASSERT_TRUE(journal_->WaitStatus("running.bin", 1));
  for (int i = 0; i < 5; ++i) manager()->addTask(Make("q" + std::to_string(i)));
  manager()->stop();
  // Read straight after stop() with no further wait: the file is whole because stop() returns once
  // the running download has ended.
  EXPECT_EQ(Pattern(1200), Read(dir_ / "running.bin"));
  EXPECT_TRUE(manager()->Tasks().empty());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(dir_ / ("q" + std::to_string(i))));
  // A later start runs a new worker.
  manager()->addTask(Make("q0"));
  manager()->start();
  // q0 was dropped from the queue before and no file was written, so this completion belongs to
  // the task just added.
  ASSERT_TRUE(journal_->WaitStatus("q0", 3));
}

}  // namespace
