// The statistics reporter: its start and stop cycle, collectors, queues and
// batched uploads as the signalling test server receives them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../business/business_fixture.h"
#include "QorClient/QorClient.h"
#include "VantorPulvarEngineImpl.h"
#include "../../uikit/pulvar/pulvar_sink.h"
#include "qortest_temp_dir.h"
#include "vantor_pulvar_common.pb.h"
#include "vantor_pulvar_device.pb.h"

namespace {

using namespace vantor_pulvar_reportor;
using qorpeer::SignalServer;
using qortest::biz::kWait;

// The engine is one process-wide singleton, so settings, registered collectors and queued items
// outlast a test. The fixtures below put it back into a known state for that reason.
VantorPulvarEngineImpl* Engine() { return VantorPulvarEngineImpl::Instance(); }

// Counts its runs and hands out a fixed payload (none when empty).
class CountingCollector : public Collector {
 public:
  explicit CountingCollector(int32_t t, std::string payload = "") : payload_(std::move(payload)) { type = t; }
  // With an empty payload the run is still counted but both out parameters stay untouched, so the
  // caller has to set them beforehand to tell that there is no data. Otherwise the array comes
  // from new[] and is not kept here; releasing it falls to the caller.
  void Collect(char** buffer, int32_t* length) override {
    ++runs;
    if (watched != nullptr) seen = watched->runs.load();
    if (payload_.empty()) return;
    *buffer = new char[payload_.size()];
    std::memcpy(*buffer, payload_.data(), payload_.size());
    *length = static_cast<int32_t>(payload_.size());
  }
  std::atomic<int> runs{0};
  // The run count of another collector as it stood during this one's run.
  CountingCollector* watched = nullptr;
  std::atomic<int> seen{-1};

 private:
  std::string payload_;
};

void Report(const std::string& bytes, int32_t type) {
  Engine()->ReportData(bytes.data(), static_cast<int32_t>(bytes.size()), type);
}

// Stopped, every command carried out (a start still ahead would run the
// next test's info collectors once more) and both controllers idle.
bool Stopped() {
  // The commands are checked first: with a start still pending, idle controllers would prove
  // nothing, as that start could set them running right after the check.
  return Engine()->CommandsDone() && !Engine()->network()->Running() && !Engine()->collectors()->Running();
}

// Leaves the engine stopped, both controllers idle and the queues empty.
void Quiesce() {
  Engine()->Stop();
  ASSERT_TRUE(SignalServer::WaitFor(Stopped, kWait));
  // Queued items leave the queue by being sent, so a leftover is drained by starting once more.
  // This ends even without a server, because a batch whose send fails is not put back.
  if (Engine()->network()->QueuedCount() > 0) {
    ASSERT_EQ(0, Engine()->Start());
    ASSERT_TRUE(SignalServer::WaitFor([] { return Engine()->network()->QueuedCount() == 0; }, kWait));
    Engine()->Stop();
    // An empty queue does not tell that the controllers are idle again, hence a second wait after
    // the second stop.
    ASSERT_TRUE(SignalServer::WaitFor(Stopped, kWait));
  }
}

// The engine's settings as the tests expect them, the engine quiesced.
void ResetEngine() {
  // 100 is the shortest interval the engine keeps (asking for 50 gives 100 as well), which makes
  // the tests' waits short.
  Engine()->SetReportInterval(100);
  Engine()->SetRole(-1);
  for (auto set : {&VantorPulvarEngine::SetContext1, &VantorPulvarEngine::SetContext2,
                   &VantorPulvarEngine::SetContext3, &VantorPulvarEngine::SetContext4,
                   &VantorPulvarEngine::SetContext5}) {
    (Engine()->*set)("unknown");
  }
  // Comes after the settings because the drain may start the engine, which then already works at
  // the short interval.
  Quiesce();
}

class Reporter : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
  void TearDown() override { Quiesce(); }
};

// Built before the core: what earlier tests of the process left queued is
// sent (and lost) before there is a server, not to this test's.
struct EngineQuiescedFirst {
  EngineQuiescedFirst() { ResetEngine(); }
};

// Uploads reach a logged-in service core; the engine is quiet again before
// the core goes.
class ReporterOnServer : public Reporter {
 protected:
  // Members are constructed in the order of declaration, so this one must stay above the core.
  // SetUp quiesces once more when the core exists, and TearDown runs before either member is
  // destroyed.
  EngineQuiescedFirst quiesced_;
  qortest::biz::LoggedInCore core;
};

// The Statistics bodies of the reporter's route messages received so far.
std::vector<Statistics> Uploads(qortest::biz::LoggedInCore& core) {
  // Built anew from everything received at each call, so it can be polled inside a wait.
  std::vector<Statistics> out;
  for (const auto& m : core.OfType(39)) {
    comm::MsgDataInner wrapper;
    const std::string& p = m.protodata();
    if (vantor::TProtobufCoder::DecodeMessage(&wrapper, p.data(), static_cast<int>(p.size())) != 0) continue;
    if (wrapper.msgtype() != 1) continue;
    Statistics s;
    // A body that does not parse, which includes one lacking a required field, is skipped without
    // a failure. In a test it shows as a packet that never arrives, that is, as a wait that times
    // out.
    if (s.ParseFromString(wrapper.data())) out.push_back(s);
  }
  return out;
}

// Packets of `type` across the uploads, in arrival order.
std::vector<Statistics::Packet> PacketsOf(const std::vector<Statistics>& uploads, int32_t type) {
  // The borders between messages are lost here; a test about batching has to look at the uploads
  // themselves.
  std::vector<Statistics::Packet> out;
  for (const auto& s : uploads) {
    for (const auto& p : s.packets()) {
      if (p.header().type() == type) out.push_back(p);
    }
  }
  return out;
}

bool HasPayload(qortest::biz::LoggedInCore& core, int32_t type, const std::string& payload) {
  for (const auto& p : PacketsOf(Uploads(core), type)) {
    if (p.payload() == payload) return true;
  }
  return false;
}

TEST_F(Reporter, StartStopCycleRunsTheInfoCollectorsAtEachStart) {
  // Static because the engine holds on to the pointer after the test ends and info collectors are
  // not removed here. Its count therefore carries over when the test is repeated, and the checks
  // compare with the count taken before the start.
  static CountingCollector info(1);
  ASSERT_EQ(0, Engine()->collectors()->AddInfoCollector(&info));
  // Adding the same collector twice succeeds but registers it once: the first start below raises
  // the count by one, not two.
  EXPECT_EQ(0, Engine()->collectors()->AddInfoCollector(&info));
  EXPECT_EQ(-1, Engine()->collectors()->AddInfoCollector(nullptr));
  const int before = info.runs;
  EXPECT_FALSE(Engine()->IsStarted());
  EXPECT_EQ(0, Engine()->Start());
  EXPECT_EQ(-1, Engine()->Start());
  EXPECT_TRUE(Engine()->IsStarted());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return info.runs == before + 1; }, kWait));
  Engine()->Stop();
  EXPECT_FALSE(Engine()->IsStarted());
  // Starts again without waiting for the threads of the stopped run; the start must be accepted
  // and run the info collector all the same.
  EXPECT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return info.runs == before + 2; }, kWait));
}

TEST_F(Reporter, ConcurrentStartsGiveOneSuccess) {
  std::atomic<int> zeros{0}, refusals{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The conditional yields the counter itself, not a copy, so the increment lands on the one
    // chosen. Nobody stops the engine in between, so one thread gets 0 and the other seven are
    // refused.
    threads.emplace_back([&] { (Engine()->Start() == 0 ? zeros : refusals)++; });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, zeros);
  EXPECT_EQ(7, refusals);
}

TEST_F(Reporter, IntervalsAndCollectorRegistration) {
  const struct {
    int32_t asked, kept;
  } intervals[] = {{50, 100}, {30000, 20000}, {150, 150}, {-5, 100}};
  // Requests are clamped to 100 through 20000: 50 and -5 become 100, 30000 becomes 20000, and 150
  // stays as it is.
  for (const auto& c : intervals) {
    Engine()->SetReportInterval(c.asked);
    EXPECT_EQ(c.kept, Engine()->network()->ReportInterval()) << c.asked;
  }
  Engine()->SetReportInterval(100);
  EXPECT_EQ(1000, Engine()->GetCollectInterval());

  static CountingCollector wide(32), negative(-1), statistics(5);
  // Counted from this run: a repeated run finds them as the last left them
  // (the engine, stopped now, runs none of them).
  statistics.runs = 0;
  EXPECT_EQ(-1, Engine()->AddCollector(nullptr));
  EXPECT_EQ(-1, Engine()->AddCollector(&wide));
  EXPECT_EQ(-1, Engine()->AddCollector(&negative));
  EXPECT_EQ(0, Engine()->AddCollector(&statistics));
  EXPECT_EQ(0, Engine()->AddCollector(&statistics));

  // An info collector notes how often the statistics collector had run when
  // the start began: never while stopped.
  static CountingCollector marker(2);
  marker.runs = 0;
  marker.seen = -1;
  // The marker stays registered after this test and goes on reading through this pointer at later
  // starts, so the watched collector has to be static too.
  marker.watched = &statistics;
  Engine()->collectors()->AddInfoCollector(&marker);
  ASSERT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return marker.runs == 1; }, kWait));
  EXPECT_EQ(0, marker.seen);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return statistics.runs >= 2; }, kWait));
  Engine()->Stop();
  // The count is read once the collector controller is idle; before that, a run under way could
  // still raise it.
  ASSERT_TRUE(SignalServer::WaitFor([] { return !Engine()->collectors()->Running(); }, kWait));
  const int stopped_at = statistics.runs;
  ASSERT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return marker.runs == 2; }, kWait));
  EXPECT_EQ(stopped_at, marker.seen);  // added once: one run per interval

  // Removed, not destroyed: it stays usable and is no longer run.
  EXPECT_EQ(-1, Engine()->RemoveCollector(nullptr));
  EXPECT_EQ(0, Engine()->RemoveCollector(&statistics));
  // Stopping and waiting before the count is taken lets a run that overlapped the removal finish
  // first.
  Engine()->Stop();
  ASSERT_TRUE(SignalServer::WaitFor([] { return !Engine()->collectors()->Running(); }, kWait));
  const int removed_at = statistics.runs;
  ASSERT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return marker.runs == 3; }, kWait));
  static CountingCollector late(6);
  late.runs = 0;
  // Serves as a clock: after two runs of this collector, a statistics collector still registered
  // would have had its turn as well. It also shows that a collector can be added while the engine
  // runs.
  Engine()->AddCollector(&late);
  ASSERT_TRUE(SignalServer::WaitFor([&] { return late.runs >= 2; }, kWait));
  EXPECT_EQ(removed_at, statistics.runs);
  Engine()->RemoveCollector(&late);
}

TEST_F(ReporterOnServer, ReportDataQueuesWhileStoppedAndUploadsAtStart) {
  ASSERT_TRUE(core.loggedIn());
  Engine()->ReportData(nullptr, 4, 20);
  // One byte is too short to be queued, two bytes are enough.
  Report("x", 20);
  EXPECT_EQ(0u, Engine()->network()->QueuedCount());
  Report("ab", 20);
  EXPECT_EQ(1u, Engine()->network()->QueuedCount());
  // Stopped: nothing goes out however long the interval.
  EXPECT_TRUE(Uploads(core).empty());
  ASSERT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return HasPayload(core, 20, "ab"); }, kWait));
  EXPECT_EQ(1u, PacketsOf(Uploads(core), 20).size());
}

TEST_F(ReporterOnServer, BatchesOneMessagePerTypeWithHeadersOfQueueTime) {
  ASSERT_TRUE(core.loggedIn());
  Engine()->SetContext1("c1");
  Engine()->SetContext2("c2");
  Engine()->SetContext3("c3");
  Engine()->SetContext4("c4");
  Engine()->SetContext5("c5");
  // A null context is ignored: the headers below still carry "c3".
  Engine()->SetContext3(nullptr);
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Both times are taken before the start, so a timestamp between them proves that the header is
  // filled when the item is queued, not when it is sent. The role shows the same: "p1" keeps -1
  // though the role is 2 by the time it goes out.
  const int64_t t0 = now();
  Report("p1", 101);
  {
    qortest::PulvarSink sink;  // the role goes into the items, and nowhere else
    Engine()->SetRole(2);
    EXPECT_TRUE(sink.Args("VantorPulvarEngine::SetRole").empty());
  }
  Report("p2", 101);
  // Queued last but with the lower type, so its message has to leave before that of type 101.
  Report("p3", 1);
  const int64_t t1 = now();
  ASSERT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] { return PacketsOf(Uploads(core), 101).size() == 2 && HasPayload(core, 1, "p3"); }, kWait));

  const auto uploads = Uploads(core);
  int first_of_1 = -1, first_of_101 = -1;
  for (size_t i = 0; i < uploads.size(); ++i) {
    ASSERT_GT(uploads[i].packets_size(), 0);
    const int32_t type = uploads[i].packets(0).header().type();
    for (const auto& p : uploads[i].packets()) EXPECT_EQ(type, p.header().type());  // one type per message
    if (type == 1 && first_of_1 < 0) first_of_1 = static_cast<int>(i);
    if (type == 101 && first_of_101 < 0) first_of_101 = static_cast<int>(i);
  }
  EXPECT_LT(first_of_1, first_of_101);
  // "p1" and "p2" share one message although the role changed between them; the type alone splits
  // batches.
  ASSERT_EQ(2, uploads[first_of_101].packets_size());

  const auto rtc = PacketsOf(uploads, 101);
  const struct {
    const Statistics::Packet& packet;
    const char* payload;
    int32_t role;
  } cases[] = {{rtc[0], "p1", -1}, {rtc[1], "p2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const Header& h = c.packet.header();
    EXPECT_EQ(c.payload, c.packet.payload());
    EXPECT_EQ(3, h.marker());
    EXPECT_EQ(101, h.type());
    EXPECT_GE(h.timestamp(), t0);
    EXPECT_LE(h.timestamp(), t1);
    EXPECT_EQ(c.role, h.role());
    EXPECT_EQ("c1", h.context1());
    EXPECT_EQ("c2", h.context2());
    EXPECT_EQ("c3", h.context3());
    EXPECT_EQ("c4", h.context4());
    EXPECT_EQ("c5", h.context5());
  }
  // Context 1 travels in field 5 and context 2 in field 4.
  const std::string header = rtc[0].header().SerializeAsString();
  // A tag byte is the field number times 8 plus the wire type, 2 for strings: 5 * 8 + 2 is 0x2a
  // and 4 * 8 + 2 is 0x22. The 02 is the length. The literal is split because "c" is a hex digit
  // and would otherwise be read as part of the escape.
  EXPECT_NE(std::string::npos, header.find(std::string("\x2a\x02" "c1", 4)));
  EXPECT_NE(std::string::npos, header.find(std::string("\x22\x02" "c2", 4)));
}

#ifdef QOR_PROTOC
TEST_F(ReporterOnServer, ServerReceivesARouteMessageThatProtocDecodes) {
  ASSERT_TRUE(core.loggedIn());
  Report("hello", 21);
  ASSERT_EQ(0, Engine()->Start());
  std::optional<MsgLiteInner> found;
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        for (const auto& m : core.OfType(39)) {
          comm::MsgDataInner w;
          const std::string& p = m.protodata();
          // Looks for the raw bytes instead of parsing the body, so that the generated Statistics
          // class has no part in this check.
          if (vantor::TProtobufCoder::DecodeMessage(&w, p.data(), static_cast<int>(p.size())) == 0 &&
              w.data().find("hello") != std::string::npos) {
            found = m;
            return true;
          }
        }
        return false;
      },
      kWait));
  comm::MsgDataInner wrapper;
  const std::string& p = found->protodata();
  ASSERT_EQ(0, vantor::TProtobufCoder::DecodeMessage(&wrapper, p.data(), static_cast<int>(p.size())));
  EXPECT_EQ(39u, found->prototype());
  EXPECT_EQ(1u, wrapper.msgtype());

  qortest::TempDir dir;
  const std::string in = dir / "body.bin", out = dir / "decoded.txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before protoc reads it.
  std::ofstream(in, std::ios::binary) << wrapper.data();
  const std::string command = std::string(QOR_PROTOC) + " --decode vantor_pulvar_reportor.Statistics -I " +
                              QOR_REPORTOR_PROTO_DIR + " vantor_pulvar_common.proto < " + in + " > " + out;
  ASSERT_EQ(0, std::system(command.c_str()));
  std::ifstream decoded(out);
  const std::string text((std::istreambuf_iterator<char>(decoded)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("marker: 3")) << text;
  EXPECT_NE(std::string::npos, text.find("type: 21")) << text;
  EXPECT_NE(std::string::npos, text.find("role: -1")) << text;
  EXPECT_NE(std::string::npos, text.find("payload: \"hello\"")) << text;
}
#endif

TEST_F(Reporter, AFailedSendLosesOnlyItsBatch) {
  ASSERT_EQ(nullptr, vantor::FlatLayerCore());
  Report("lost", 22);
  ASSERT_EQ(0, Engine()->Start());  // 171003: no service core
  ASSERT_TRUE(SignalServer::WaitFor([] { return Engine()->network()->QueuedCount() == 0; }, kWait));
  // Both controllers must be idle before the core exists, so that nothing of the failed run
  // overlaps with it.
  Quiesce();
  qortest::biz::LoggedInCore core;
  ASSERT_TRUE(core.loggedIn());
  Report("kept", 22);
  ASSERT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return HasPayload(core, 22, "kept"); }, kWait));
  EXPECT_FALSE(HasPayload(core, 22, "lost"));
  // The core is a local and is gone before TearDown runs, so the engine has to be quiet already
  // here.
  Quiesce();
}

TEST_F(ReporterOnServer, EachTypeKeepsItsNewestThousandItems) {
  ASSERT_TRUE(core.loggedIn());
  char text[8];
  // Queues 1001 items, "i0000" to "i1000", one more than a type keeps, so the oldest is dropped.
  for (int i = 0; i <= 1000; ++i) {
    std::snprintf(text, sizeof text, "i%04d", i);
    Report(text, 23);
  }
  Report("other", 24);
  // 1000 of type 23 plus one of type 24: the limit holds per type, not for the whole queue.
  EXPECT_EQ(1001u, Engine()->network()->QueuedCount());
  ASSERT_EQ(0, Engine()->Start());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return PacketsOf(Uploads(core), 23).size() == 1000; }, kWait));
  const auto packets = PacketsOf(Uploads(core), 23);
  EXPECT_EQ("i0001", packets.front().payload());
  EXPECT_EQ("i1000", packets.back().payload());
}

TEST(ReporterWire, EnvelopeAndDeviceBytes) {
  Header header;
  header.set_marker(3);
  header.set_type(1);
  header.set_timestamp(5);
  header.set_role(-1);
  const std::string bytes = header.SerializeAsString();
  // 0x48 is field 9 as a varint (9 * 8 + 0). A negative int32 is sign-extended to 64 bits, so -1
  // takes ten bytes, nine FF and a 01, eleven with the tag. The role ends the message because
  // fields are written in order of their numbers.
  EXPECT_EQ(std::string("\x48\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11), bytes.substr(bytes.size() - 11));

  Statistics empty;
  EXPECT_EQ(0u, empty.SerializeAsString().size());
  EXPECT_TRUE(empty.IsInitialized());

  Statistics statistics;
  Statistics::Packet* packet = statistics.add_packets();
  *packet->mutable_header() = header;
  packet->set_payload("ab");
  EXPECT_TRUE(statistics.IsInitialized());
  // The timestamp is a required field, and the check on the outer message reaches down into its
  // packets' headers.
  packet->mutable_header()->clear_timestamp();
  EXPECT_FALSE(statistics.IsInitialized());

  const std::string device("\x12\x02os\x08\x0b", 6);  // osVersion "os", type 11
  DeviceBase parsed;
  ASSERT_TRUE(parsed.ParseFromString(device));
  // 11 is not a value of the enum, so the parser keeps it among the unknown fields and leaves the
  // type unset. Unknown fields are written after the known ones, which is why the input has the
  // type last and comes back byte for byte.
  EXPECT_FALSE(parsed.has_type());
  EXPECT_EQ("os", parsed.osversion());
  EXPECT_EQ(device, parsed.SerializeAsString());
}

TEST(ReporterWire, SerializeToBufferHandsOutANewArray) {
  SdkInfo info;
  info.set_name("n");
  char* buffer = nullptr;
  int32_t length = 0;
  EXPECT_EQ(-1, SerializeToBuffer(nullptr, &buffer, &length));
  ASSERT_EQ(0, SerializeToBuffer(&info, &buffer, &length));
  // Field 1 with length 1 and "n". The string is built with the length, as serialized bytes have
  // no terminator.
  EXPECT_EQ(std::string("\x0a\x01n", 3), std::string(buffer, static_cast<size_t>(length)));
  delete[] buffer;
}

#ifdef QOR_REPORTOR_UNLOAD_PROBE
TEST(ReporterLifetime, ThreadsEndAndAreJoinedWhenTheLibraryUnloads) {
  // Runs as a process of its own because the teardown happens at exit. The probe returns 0 when
  // its thread count is back at the initial value, 3 when it is not, 2 when the start fails and 4
  // when fewer than three threads were added.
  EXPECT_EQ(0, std::system(QOR_REPORTOR_UNLOAD_PROBE));
}
#endif

}  // namespace
