// The headless launcher as a controlling program drives it: real processes,
// a real socket, and the kit stand-in (or the kit itself) behind it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "launcher_process.h"

namespace {

using launchertest::Count;
using launchertest::kQuietSpell;
using launchertest::PipeClient;
using launchertest::WaitUntil;
using qortest::ProcessResult;
using qortest::Subprocess;

constexpr char kConfigReply[] =
    "{\n\t\"data\" : \n\t{\n\t\t\"data\" : 10002,\n\t\t\"type\" : \"response\"\n\t},\n\t\"type\" : \"data\"\n}";

std::string Message(const std::string& type, const std::string& data_json) {
  return "{\"type\":\"" + type + "\",\"data\":" + data_json + "}\f";
}
// A message whose data is the given JSON carried as a text.
std::string TextMessage(const std::string& type, const std::string& inner) {
  std::string quoted = "\"";
  for (char c : inner) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return Message(type, quoted + "\"");
}
const std::string kOpen = TextMessage("openClassroom", R"({"zudAppToken":"SECRET-42","zudClassId":"c7"})");

class LiveQorTest : public ::testing::Test {
 protected:
  std::unique_ptr<Subprocess> Start(const std::vector<std::string>& args,
                                    std::map<std::string, std::string> extra = {}, bool standin = true) {
    return std::make_unique<Subprocess>(QOR_LIVEQOR_PROGRAM, args, world_.Env(standin, std::move(extra)));
  }
  std::string Socket(const std::string& name) const { return world_.Runtime() + "/" + name; }
  std::size_t KitCount(pid_t pid, const std::string& prefix) const {
    std::size_t n = 0;
    for (const std::string& call : world_.KitCalls(pid)) n += call.rfind(prefix, 0) == 0;
    return n;
  }

  launchertest::LauncherWorld world_;
};

struct OptionCase {
  std::vector<std::string> args;
  std::string served;  // empty: serves nothing
  int exit_code;
  std::string output;  // a text the output holds
};

TEST_F(LiveQorTest, CommandLineOptions) {
  const std::string custom = world_.Path("custom.sock");
  const OptionCase cases[] = {
      {{"-p", "n1"}, "n1", 0, "n1\nInitIpc threadId: "},
      {{"--parameter=n2"}, "n2", 0, "n2\n"},
      {{"A", "B"}, "B", 0, "B\n"},
      {{"-p", custom}, custom, 0, custom + "\n"},
      {{"A"}, "", 0, ""},
      {{"-d"}, "", 0, ""},
      {{"-h", "-p", "n3"}, "", 0, "  -h, --help  Print help\n"},
      {{"-p"}, "", 2, "LiveQor: "},
      {{"--bogus"}, "", 2, "LiveQor: "},
  };
  for (const OptionCase& c : cases) {
    const std::string label = ::testing::PrintToString(c.args);
    auto process = Start(c.args);
    if (!c.served.empty()) {
      const std::string path = c.served.find('/') == std::string::npos ? Socket(c.served) : c.served;
      PipeClient client;
      ASSERT_TRUE(client.Connect(path)) << label;
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << label;
      // The first classroom's enter call returns at once here: the launcher
      // winds down.
      ASSERT_TRUE(client.Send(kOpen));
      EXPECT_EQ(client.NextCode(), 10003) << label;
    }
    ProcessResult result = process->Wait();
    EXPECT_EQ(result.exit_code, c.exit_code) << label << result.output;
    EXPECT_NE(result.output.find(c.output), std::string::npos) << label << result.output;
    if (!c.served.empty()) {
      EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << label << ": the name comes first";
    } else {
      EXPECT_EQ(result.output.find("InitIpc"), std::string::npos) << label;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Socket("n3")));
  EXPECT_FALSE(std::filesystem::exists(Socket("n1")));  // removed when the launcher ends
}

TEST_F(LiveQorTest, APipeThatCannotBeBoundEndsTheLauncher) {
  ProcessResult missing = Start({"-p", world_.Path("no/such/folder/sock")})->Wait();
  EXPECT_EQ(missing.exit_code, 3) << missing.output;
  EXPECT_NE(missing.output.find("uv_pipe_bind: "), std::string::npos) << missing.output;
  EXPECT_NE(missing.output.find("cannot serve the pipe"), std::string::npos);

  // The name is taken by a running launcher; a socket file left by one that
  // died is not in the way.
  auto first = Start({"-p", "taken"});
  PipeClient client;
  ASSERT_TRUE(client.Connect(Socket("taken")));
  ProcessResult second = Start({"-p", "taken"})->Wait();
  EXPECT_EQ(second.exit_code, 3) << second.output;
  ASSERT_TRUE(client.Send(TextMessage("config", "{}")));
  EXPECT_EQ(client.NextCode(), 10002);  // the first still serves its client
  kill(first->pid(), SIGKILL);
  first->Wait();
  ASSERT_TRUE(std::filesystem::exists(Socket("taken")));
  auto third = Start({"-p", "taken"});
  PipeClient again;
  ASSERT_TRUE(again.Connect(Socket("taken")));
  ASSERT_TRUE(again.Send(kOpen));
  EXPECT_EQ(again.NextCode(), 10003);
  EXPECT_EQ(third->Wait().exit_code, 0);
}

struct ConfigCase {
  std::string message;
  std::string initialize;  // the kit's record, or empty when not called
};

TEST_F(LiveQorTest, ConfigInitialisesTheKitThenReplies) {
  auto process = Start({"-p", "cfg"}, {{"QOR_STANDIN_INIT_DELAY_MS", "150"}});
  PipeClient client;
  ASSERT_TRUE(client.Connect(Socket("cfg")));
  const pid_t pid = process->pid();

  ASSERT_TRUE(client.Send(TextMessage("config", R"({"langue":"0"})")));
  EXPECT_EQ(client.NextReply(), kConfigReply);
  // The reply left only once the kit's initialisation had returned.
  EXPECT_EQ(KitCount(pid, "Initialize returned"), 1u);

  const ConfigCase cases[] = {
      {TextMessage("config", R"({"langue":0,"reserver1":5,"reserver2":3.9})"), "language=zh_CN reserver1=5 reserver2=3"},
      {TextMessage("config", R"({"langue":"1","reserver1":"r","reserver2":true})"), "language= reserver1=r reserver2=1"},
      {TextMessage("config", R"({"reserver1":{},"reserver2":"7"})"), "language= reserver1= reserver2=0"},
      {TextMessage("config", R"({"reserver2":1e12,"langue":[0]})"), "language= reserver1= reserver2=0"},
      {TextMessage("config", R"({"reserver2":-2.5} trailing text)"), "language= reserver1= reserver2=-2"},
      {TextMessage("config", "{}"), ""},
      {TextMessage("config", "[1]"), ""},
      {Message("config", R"({"langue":"0"})"), ""},
      {Message("config", "null"), ""},
  };
  for (const ConfigCase& c : cases) {
    const std::size_t before = KitCount(pid, "Initialize language=");
    ASSERT_TRUE(client.Send(c.message));
    EXPECT_EQ(client.NextCode(), 10002) << c.message;
    const std::vector<std::string> calls = world_.KitCalls(pid);
    if (c.initialize.empty()) {
      EXPECT_EQ(KitCount(pid, "Initialize language="), before) << c.message;
    } else {
      EXPECT_EQ(KitCount(pid, "Initialize language="), before + 1) << c.message;
      EXPECT_NE(std::find(calls.begin(), calls.end(), "Initialize " + c.initialize), calls.end()) << c.message;
      // Every initialisation registers the callback table again.
      EXPECT_EQ(calls.back(), "SetCallBack") << c.message;
    }
  }
  EXPECT_EQ(KitCount(pid, "SetCallBack"), KitCount(pid, "Initialize language="));

  // Types are compared exactly and other types get no reply.
  ASSERT_TRUE(client.Send(TextMessage("Config", "{\"langue\":\"0\"}") + TextMessage("unknown", "{}") +
                          TextMessage("config", "{}")));
  EXPECT_EQ(client.NextCode(), 10002);
  EXPECT_EQ(client.NextReply(kQuietSpell), "");

  ASSERT_TRUE(client.Send(kOpen));
  EXPECT_EQ(client.NextCode(), 10003);
  EXPECT_EQ(process->Wait().exit_code, 0);
}

TEST_F(LiveQorTest, MessagesAreCutAtFormFeedsAcrossReads) {
  auto process = Start({"-p", "frames"});
  const pid_t pid = process->pid();
  PipeClient client;
  ASSERT_TRUE(client.Connect(Socket("frames")));
  const std::string config = TextMessage("config", R"({"langue":"0"})");

  // A leading form feed and junk pieces do not swallow what follows them.
  ASSERT_TRUE(client.Send("\f" + config));
  EXPECT_EQ(client.NextCode(), 10002);
  ASSERT_TRUE(client.Send("not json\f[]\f{}\fnull\f{\"type\":\"config\"}\f{\"type\":{},\"data\":\"{}\"}\f\f" + config));
  EXPECT_EQ(client.NextCode(), 10002);
  EXPECT_EQ(client.NextReply(kQuietSpell), "");

  // A message split over two writes is dispatched once, when it is whole.
  const std::size_t initialised = KitCount(pid, "Initialize language=");
  ASSERT_TRUE(client.Send(config.substr(0, 20)));
  EXPECT_EQ(client.NextReply(kQuietSpell), "");
  ASSERT_TRUE(client.Send(config.substr(20)));
  EXPECT_EQ(client.NextCode(), 10002);
  EXPECT_EQ(KitCount(pid, "Initialize language="), initialised + 1);

  // A client that goes leaves the next one served, mid-message or not.
  ASSERT_TRUE(client.Send(config.substr(0, 10)));
  client.Close();
  PipeClient next;
  ASSERT_TRUE(next.Connect(Socket("frames")));
  ASSERT_TRUE(next.Send(config));
  EXPECT_EQ(next.NextCode(), 10002);
  EXPECT_EQ(KitCount(pid, "Initialize language=zh_CN"), initialised + 2);

  // Three in one write, in order: what follows the first classroom in the
  // same read is dispatched before the main thread enters it for good.
  ASSERT_TRUE(next.Send(config + kOpen + config + Message("closeClassroom", "null")));
  EXPECT_EQ(next.NextCode(), 10002);
  EXPECT_EQ(next.NextCode(), 10003);
  EXPECT_EQ(next.NextCode(), 10002);
  EXPECT_EQ(process->Wait().exit_code, 0);
  const std::vector<std::string> calls = world_.KitCalls(pid);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 3], "LeaveClassRoom");
  EXPECT_EQ(calls[calls.size() - 2].rfind("EnterClassRoomEx ", 0), 0u);
  EXPECT_EQ(calls.back(), "Enter returned");
}

// Replies go back on the connection that asked; the kit's callback replies
// to the one that opened the classroom. Clients that come later or leave
// early change nothing for the others.
TEST_F(LiveQorTest, EachClientGetsItsOwnReplies) {
  auto process = Start({"-p", "many"}, {{"QOR_STANDIN_ENTER", "block"}, {"QOR_STANDIN_CALLS", "0:100"}});
  const std::string config = TextMessage("config", R"({"langue":"0"})");
  PipeClient a, b;
  ASSERT_TRUE(a.Connect(Socket("many")));
  ASSERT_TRUE(a.Send(config));
  EXPECT_EQ(a.NextCode(), 10002);
  ASSERT_TRUE(b.Connect(Socket("many")));
  // The earlier client asks after the later one connected.
  ASSERT_TRUE(a.Send(config));
  EXPECT_EQ(a.NextCode(), 10002);
  ASSERT_TRUE(b.Send(config));
  EXPECT_EQ(b.NextCode(), 10002);
  EXPECT_EQ(b.NextReply(kQuietSpell), "");
  EXPECT_EQ(a.NextReply(kQuietSpell), "");

  // The first to come opens a classroom; a third comes, the second leaves.
  PipeClient c;
  ASSERT_TRUE(c.Connect(Socket("many")));
  b.Close();
  ASSERT_TRUE(a.Send(kOpen));
  EXPECT_EQ(a.NextCode(), 10003);
  EXPECT_EQ(a.NextCode(), 6);  // the kit's slot 0, for the classroom's opener
  ASSERT_TRUE(c.Send(config));
  EXPECT_EQ(c.NextCode(), 10002);
  EXPECT_EQ(c.NextReply(kQuietSpell), "");
  // The opener leaves first; the others are still served.
  a.Close();
  ASSERT_TRUE(c.Send(config));
  EXPECT_EQ(c.NextCode(), 10002);
  PipeClient d;
  ASSERT_TRUE(d.Connect(Socket("many")));
  ASSERT_TRUE(d.Send(config));
  EXPECT_EQ(d.NextCode(), 10002);
  EXPECT_EQ(c.NextReply(kQuietSpell), "");

  world_.Release();
  EXPECT_EQ(process->Wait().exit_code, 0);
}

// An open whose data the kit cannot enter opens nothing; the next good one
// is the first classroom, and a later one is entered off the pipe's thread,
// so every client keeps getting answers.
TEST_F(LiveQorTest, ABadOpenOpensNothingAndThePipeKeepsAnswering) {
  auto process = Start({"-p", "opens"}, {{"QOR_STANDIN_ENTER", "block"}, {"QOR_STANDIN_CALLS", "0:100"}});
  const pid_t pid = process->pid();
  const std::string config = TextMessage("config", R"({"langue":"0"})");
  PipeClient a;
  ASSERT_TRUE(a.Connect(Socket("opens")));
  ASSERT_TRUE(a.Send(config));
  EXPECT_EQ(a.NextCode(), 10002);
  const std::string bad[] = {
      Message("openClassroom", R"({"zudClassId":"c7"})"),     // not a text
      TextMessage("openClassroom", "not json"),                 //
      TextMessage("openClassroom", "[1,2]"),                    //
      Message("openClassroom", R"("{\"zudClassId\":\"c\u0000d\"}")"),  // a NUL would cut it short
  };
  for (const std::string& message : bad) {
    ASSERT_TRUE(a.Send(message));
    EXPECT_EQ(a.NextCode(), 10003) << message;
  }
  EXPECT_EQ(KitCount(pid, "EnterClassRoomEx "), 0u);
  ASSERT_TRUE(a.Send(kOpen));
  EXPECT_EQ(a.NextCode(), 10003);
  EXPECT_EQ(a.NextCode(), 6);
  PipeClient b;
  ASSERT_TRUE(b.Connect(Socket("opens")));
  ASSERT_TRUE(b.Send(config));
  EXPECT_EQ(b.NextCode(), 10002);
  // A second classroom: its enter call runs on a thread of its own.
  ASSERT_TRUE(a.Send(kOpen));
  EXPECT_EQ(a.NextCode(), 10003);
  EXPECT_EQ(a.NextCode(), 6);
  ASSERT_TRUE(b.Send(config));
  EXPECT_EQ(b.NextCode(), 10002);
  ASSERT_TRUE(a.Send(config));
  EXPECT_EQ(a.NextCode(), 10002);
  EXPECT_EQ(KitCount(pid, "EnterClassRoomEx "), 2u);
  world_.Release();
  EXPECT_EQ(process->Wait().exit_code, 0);
}

// Input a broken or hostile controller may send: each is refused or answered
// as a message, and a good message after it is still answered.
TEST_F(LiveQorTest, HostileMessagesLeaveThePipeServing) {
  auto process = Start({"-p", "hostile"});
  const pid_t pid = process->pid();
  PipeClient client;
  ASSERT_TRUE(client.Connect(Socket("hostile")));
  const std::string config = TextMessage("config", R"({"langue":"0"})");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string bytes;
    int replies;  // 10002 replies the hostile bytes themselves earn
  } cases[] = {
      {"nested past the reader's limit", deep + "\f", 0},
      {"nested config text", TextMessage("config", deep), 1},
      {"nested type", "{\"type\":" + deep + ",\"data\":\"{}\"}\f", 0},
      {"truncated", "{\"type\":\"config\",\"data\":\"{\\\"langue\\\"\f", 0},
      {"truncated config text", TextMessage("config", R"({"langue":"0)"), 1},
      {"invalid UTF-8", "{\"type\":\"config\",\"data\":\"{\\\"reserver1\\\":\\\"\xff\xfe\\\"}\"}\f", 1},
      {"NUL bytes", std::string("{\"type\":\"con") + '\0' + "fig\",\"data\":\"{}\"}\f", 0},
      {"NUL in the config text", Message("config", R"("{\"reserver1\":\"a\u0000b\"}")"), 1},
      {"oversized numbers", TextMessage("config", R"({"reserver2":1e400,"langue":123456789012345678901234567890})"), 1},
      {"oversized type", "{\"type\":1e999999,\"data\":1}\f", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(client.Send(c.bytes + config)) << c.name;
    for (int i = 0; i <= c.replies; ++i) EXPECT_EQ(client.NextCode(), 10002) << c.name;
    EXPECT_EQ(client.NextReply(kQuietSpell), "") << c.name;
  }
  EXPECT_TRUE(process->StillRunningAfter(kQuietSpell));
  EXPECT_GE(KitCount(pid, "Initialize language=zh_CN"), std::size(cases));
  ASSERT_TRUE(client.Send(kOpen));
  EXPECT_EQ(client.NextCode(), 10003);
  EXPECT_EQ(process->Wait().exit_code, 0);
}

TEST_F(LiveQorTest, AClassroomSessionWithCallbackReplies) {
  auto process = Start({"-p", "class"}, {{"QOR_STANDIN_ENTER", "block"}, {"QOR_STANDIN_CALLS", "0:100,2,4:77,1"}});
  const pid_t pid = process->pid();
  PipeClient client;
  ASSERT_TRUE(client.Connect(Socket("class")));
  // Only a configured kit has the launcher's callback table.
  ASSERT_TRUE(client.Send(TextMessage("config", R"({"langue":"0"})")));
  EXPECT_EQ(client.NextCode(), 10002);

  // The open, and right after it a message in a read of its own, which may
  // come before or after the main thread has counted the open: either way
  // the pipe thread serves it while the main thread sits in the classroom.
  ASSERT_TRUE(client.Send(kOpen));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(client.Send(Message("closeClassroom", "null")));
  EXPECT_EQ(client.NextCode(), 10003);
  EXPECT_EQ(client.NextCode(), 6);   // slot 0
  EXPECT_EQ(client.NextCode(), 16);  // slot 2
  EXPECT_EQ(client.NextCode(), 77);  // slot 4's first argument
  ASSERT_TRUE(world_.WaitForKitCall(pid, "LeaveClassRoom"));

  // "closeClassroom" needs its "data"; a second open brings the running
  // classroom forward and the kit's slot 0 answers.
  ASSERT_TRUE(client.Send("{\"type\":\"closeClassroom\"}\f" + kOpen));
  EXPECT_EQ(client.NextCode(), 10003);
  EXPECT_EQ(client.NextCode(), 6);
  EXPECT_EQ(KitCount(pid, "LeaveClassRoom"), 1u);
  EXPECT_EQ(KitCount(pid, "EnterClassRoomEx "), 2u);
  EXPECT_TRUE(process->StillRunningAfter(kQuietSpell));

  world_.Release();
  EXPECT_TRUE(client.ClosedByServer());
  ProcessResult result = process->Wait();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("\n\n\n\n\n\n-------first in-------\n\n\n\n\n\n\n\n\n\n"), std::string::npos);
  EXPECT_NE(result.output.find("\n\n\n\n\n\n\n\n-------first out-------\n\n\n\n\n\n\n\n\n\n\n"), std::string::npos);
  EXPECT_NE(result.output.find(" enterclassRoom: 100\nerror number 100\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("will closed\n"), std::string::npos);
  EXPECT_NE(result.output.find("classroom did closed\n"), std::string::npos);
  EXPECT_NE(result.output.find("loop count "), std::string::npos);
  // The token reached the kit as it was sent, and never the console.
  EXPECT_EQ(result.output.find("SECRET-42"), std::string::npos) << result.output;
  EXPECT_GE(Count(result.output, R"(\"zudAppToken\":\"***\")"), 2u);
  EXPECT_NE(world_.KitLog().find(R"(EnterClassRoomEx {"zudAppToken":"SECRET-42","zudClassId":"c7"})"),
            std::string::npos);
}

// Two opens in one read: the second waits for the kit's answer to the
// first, so the first becomes the classroom that keeps the launcher (and its
// pipe) alive, and the second only brings it forward.
TEST_F(LiveQorTest, TwoOpensInOneReadEnterTheFirstFirst) {
  auto process = Start({"-p", "two"}, {{"QOR_STANDIN_ENTER", "block"},
                                       {"QOR_STANDIN_CALLS", "0:100"},
                                       {"QOR_STANDIN_MAIN_WAITS_MS", "300"}});
  const pid_t pid = process->pid();
  PipeClient client;
  ASSERT_TRUE(client.Connect(Socket("two")));
  ASSERT_TRUE(client.Send(TextMessage("config", R"({"langue":"0"})")));
  EXPECT_EQ(client.NextCode(), 10002);
  ASSERT_TRUE(client.Send(kOpen + TextMessage("openClassroom", R"({"zudAppToken":"SECRET-43","zudClassId":"c8"})")));
  EXPECT_EQ(client.NextCode(), 10003);
  EXPECT_EQ(client.NextCode(), 10003);
  EXPECT_EQ(client.NextCode(), 6);  // the first classroom
  EXPECT_EQ(client.NextCode(), 6);  // the second, brought forward
  const std::string log = world_.KitLog();
  const size_t first = log.find(R"(EnterClassRoomEx {"zudAppToken":"SECRET-42","zudClassId":"c7"})");
  const size_t second = log.find(R"(EnterClassRoomEx {"zudAppToken":"SECRET-43","zudClassId":"c8"})");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second) << log;
  // The pipe serves on while the first classroom runs.
  ASSERT_TRUE(client.Send(TextMessage("config", "{}")));
  EXPECT_EQ(client.NextCode(), 10002);
  // The second enter returns once its answer is out, which the pipe may
  // outrun: only the second, the first still runs.
  ASSERT_TRUE(world_.WaitForKitCall(pid, "Enter returned"));
  EXPECT_EQ(KitCount(pid, "Enter returned"), 1u);
  world_.Release();
  EXPECT_TRUE(client.ClosedByServer());
  EXPECT_EQ(process->Wait().exit_code, 0);
}

TEST_F(LiveQorTest, AClientOfAnotherUserIsRefused) {
  // Needs two users: the launcher runs as "nobody", the test as root.
  if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  constexpr uid_t kNobody = 65534;
  // A build tree in a folder of root's alone (a fresh clone in mktemp -d)
  // is closed to "nobody".
  const pid_t probe = fork();
  if (probe == 0) _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && access(QOR_LIVEQOR_PROGRAM, X_OK) == 0 ? 0 : 1);
  int reachable = 0;
  waitpid(probe, &reachable, 0);
  if (!WIFEXITED(reachable) || WEXITSTATUS(reachable) != 0) {
    GTEST_SKIP() << "\"nobody\" cannot run " << QOR_LIVEQOR_PROGRAM;
  }
  const std::string home = world_.Path("nobody");
  chmod(world_.Path("").c_str(), 0711);
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
  auto process = std::make_unique<Subprocess>(
      "/usr/bin/setpriv",
      std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", QOR_LIVEQOR_PROGRAM, "-p", "guarded"},
      world_.Env(true, {{"XDG_RUNTIME_DIR", home}, {"TMPDIR", home}, {"XDG_DATA_HOME", home},
                        {"QOR_STANDIN_LOG", home + "/kit.log"}}));
  const std::string path = home + "/guarded";

  PipeClient root_client;
  ASSERT_TRUE(root_client.Connect(path));
  // The refusal may already have closed the socket when we write.
  root_client.Send(TextMessage("config", "{}"));
  EXPECT_TRUE(root_client.ClosedByServer());

  // The launcher's own user is served.
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(10);
    PipeClient client;
    if (!client.Connect(path) || !client.Send(kOpen)) _exit(11);
    _exit(client.NextCode() == 10003 ? 0 : 12);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ProcessResult result = process->Wait();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("refused a client of user id 0\n"), std::string::npos) << result.output;
}

TEST_F(LiveQorTest, WithTheKitItself) {
  auto process = Start({"-p", "real"}, {}, false);
  PipeClient client;
  ASSERT_TRUE(client.Connect(Socket("real")));
  ASSERT_TRUE(client.Send(TextMessage("config", R"({"langue":"0"})")));
  EXPECT_EQ(client.NextReply(), kConfigReply);
  // The kit runs its browser for the classroom and says so through slot 0.
  ASSERT_TRUE(client.Send(kOpen));
  EXPECT_EQ(client.NextCode(), 10003);
  EXPECT_EQ(client.NextCode(), 6);
  ProcessResult result = process->Wait(kQuietSpell);
  EXPECT_TRUE(result.timed_out);
  EXPECT_NE(result.output.find("enterclassRoom: 100\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("SECRET-42"), std::string::npos) << result.output;
}

}  // namespace
