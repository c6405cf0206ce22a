// The client object's two queues: exactly-once delivery on pool threads,
// in-order delivery on the receive-message thread, and stopping it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "client/CallBackEvent.h"
#include "client/ClientQor.h"
#include "qortest_sdk_log.h"

namespace {

using quvsdk::CCallBackEvent;
using quvsdk::CClientQor;

constexpr uint32_t kCodeRecord = 9001;
constexpr uint32_t kCodeRequeue = 9002;
constexpr uint32_t kCodeRequeued = 9003;
constexpr uint32_t kCodeBlock = 9004;

// What the test procedures saw, guarded by its lock.
struct Seen {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<uint32_t> serials;
  std::vector<std::thread::id> threads;
  std::vector<std::string> data;
  bool requeueReturned = false;
  bool release = false;
  int blocked = 0;  // members that have blocked
  int inside = 0;   // members blocking now

  // False when `pred` still fails after the limit (only a failing test waits it).
  template <typename Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> guard(lock);
    return cond.wait_for(guard, std::chrono::seconds(30), pred);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    serials.clear();
    threads.clear();
    data.clear();
    requeueReturned = false;
    release = false;
    blocked = 0;
  }
};
Seen g_seen;

void RecordProc(CClientQor*, CCallBackEvent& event) {
  std::lock_guard<std::mutex> guard(g_seen.lock);
  g_seen.serials.push_back(event.clientNo);
  g_seen.threads.push_back(std::this_thread::get_id());
  g_seen.data.push_back(event.data == nullptr ? "(null)" : std::string(event.data));
  g_seen.cond.notify_all();
}

// A member that queues another record from inside its call.
void RequeueProc(CClientQor* client, CCallBackEvent&) {
  CCallBackEvent next;
  next.code = kCodeRequeued;
  next.clientNo = 77;
  client->InsertCallBackQueue(next);
  client->StartCallBackDelivery();
  std::lock_guard<std::mutex> guard(g_seen.lock);
  g_seen.requeueReturned = true;
  g_seen.cond.notify_all();
}

// A member that stays in its call until the test releases it.
void BlockProc(CClientQor*, CCallBackEvent&) {
  std::unique_lock<std::mutex> guard(g_seen.lock);
  ++g_seen.blocked;
  ++g_seen.inside;
  g_seen.cond.notify_all();
  g_seen.cond.wait(guard, [] { return g_seen.release; });
  --g_seen.inside;
  g_seen.cond.notify_all();
}

class ClientQorQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.Clear();
    CClientQor::SetEventProcForTest(kCodeRecord, &RecordProc);
    CClientQor::SetEventProcForTest(kCodeRequeue, &RequeueProc);
    CClientQor::SetEventProcForTest(kCodeRequeued, &RecordProc);
    CClientQor::SetEventProcForTest(kCodeBlock, &BlockProc);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> guard(g_seen.lock);
      g_seen.release = true;
    }
    g_seen.cond.notify_all();
    // Released members must be out before the next test clears the flag,
    // or they would block for the rest of the process.
    EXPECT_TRUE(g_seen.WaitFor([] { return g_seen.inside == 0; }));
    client().RequestReceiveThreadStop();
    client().WaitReceiveThreadStopped();
    CClientQor::SetRecvStopPollsForTest(quvsdk::kRecvThreadStopPolls);
    for (uint32_t code : {kCodeRecord, kCodeRequeue, kCodeRequeued, kCodeBlock}) {
      CClientQor::SetEventProcForTest(code, nullptr);
    }
  }
  static CClientQor& client() { return CClientQor::instance(); }

  static CCallBackEvent Record(uint32_t code, uint32_t serial) {
    CCallBackEvent event;
    event.code = code;
    event.clientNo = serial;
    return event;
  }
};

TEST_F(ClientQorQueuesTest, CallBackRecordsFromTwoThreadsReachTheirMemberExactlyOnceOffTheQueuingThreads) {
  constexpr uint32_t kPerThread = 25;
  std::set<std::thread::id> producers;
  std::mutex producersLock;
  // The producers live until every record is delivered: the id of an ended
  // thread may be handed to a delivery thread.
  std::promise<void> delivered;
  std::shared_future<void> deliveredFuture = delivered.get_future().share();
  auto produce = [&](uint32_t first) {
    {
      std::lock_guard<std::mutex> guard(producersLock);
      producers.insert(std::this_thread::get_id());
    }
    for (uint32_t i = 0; i < kPerThread; ++i) {
      client().InsertCallBackQueue(Record(kCodeRecord, first + i));
      client().StartCallBackDelivery();
    }
    deliveredFuture.wait();
  };
  std::thread a(produce, 1000u);
  std::thread b(produce, 2000u);
  const bool all = g_seen.WaitFor([] { return g_seen.serials.size() >= 2 * kPerThread; });
  delivered.set_value();
  a.join();
  b.join();
  ASSERT_TRUE(all);

  std::lock_guard<std::mutex> guard(g_seen.lock);
  std::multiset<uint32_t> received(g_seen.serials.begin(), g_seen.serials.end());
  std::multiset<uint32_t> sent;
  for (uint32_t i = 0; i < kPerThread; ++i) sent.insert({1000 + i, 2000 + i});
  EXPECT_EQ(sent, received);
  for (const auto& id : g_seen.threads) EXPECT_EQ(0u, producers.count(id));
}

TEST_F(ClientQorQueuesTest, MemberThatQueuesFromInsideItsCallDoesNotBlock) {
  client().InsertCallBackQueue(Record(kCodeRequeue, 1));
  client().StartCallBackDelivery();
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.requeueReturned && g_seen.serials.size() == 1; }));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  EXPECT_EQ(77u, g_seen.serials[0]);
}

// Records queued behind one whose member blocks reach their member meanwhile,
// whether they were queued before its delivery began or while it runs.
TEST_F(ClientQorQueuesTest, MemberThatBlocksHoldsNoOtherRecordBack) {
  client().InsertCallBackQueue(Record(kCodeBlock, 1));
  client().InsertCallBackQueue(Record(kCodeRecord, 2));
  client().InsertCallBackQueue(Record(kCodeRecord, 3));
  client().StartCallBackDelivery();
  g_seen.WaitFor([] { return g_seen.blocked == 1 && g_seen.serials.size() == 2; });
  client().InsertCallBackQueue(Record(kCodeBlock, 4));
  client().StartCallBackDelivery();
  g_seen.WaitFor([] { return g_seen.blocked == 2; });
  client().InsertCallBackQueue(Record(kCodeRecord, 5));
  client().StartCallBackDelivery();
  g_seen.WaitFor([] { return g_seen.serials.size() == 3; });
  std::lock_guard<std::mutex> guard(g_seen.lock);
  EXPECT_EQ((std::multiset<uint32_t>{2, 3, 5}), std::multiset<uint32_t>(g_seen.serials.begin(), g_seen.serials.end()));
}

// A thread takes the whole queue at once: when a member blocks part way,
// what its thread still holds (over many chunks of the queue) goes to
// another thread, each record once, with its data.
TEST_F(ClientQorQueuesTest, RecordsTakenWithABlockedOneReachTheirMemberOnceEachWhileItBlocks) {
  constexpr uint32_t kRecords = 1000;
  for (uint32_t i = 0; i < kRecords; ++i) {
    CCallBackEvent event = Record(i == 10 ? kCodeBlock : kCodeRecord, i);
    const std::string text = "record " + std::to_string(i);
    event.SetData(text.data(), static_cast<int32_t>(text.size()));
    client().InsertCallBackQueue(std::move(event));
  }
  client().StartCallBackDelivery();
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.blocked == 1 && g_seen.serials.size() == kRecords - 1; }));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  std::multiset<uint32_t> expected;
  for (uint32_t i = 0; i < kRecords; ++i) {
    if (i != 10) expected.insert(i);
  }
  EXPECT_EQ(expected, std::multiset<uint32_t>(g_seen.serials.begin(), g_seen.serials.end()));
  for (size_t i = 0; i < g_seen.serials.size(); ++i) {
    EXPECT_EQ("record " + std::to_string(g_seen.serials[i]), g_seen.data[i]);
  }
}

TEST_F(ClientQorQueuesTest, ReceiveRecordsArriveInQueueOrderOnOneThreadAndWakeItWhenWaiting) {
  client().StartReceiveThread();
  for (uint32_t i = 0; i < 100; ++i) client().InsertReceiveMsgCallbackQueue(Record(kCodeRecord, i));
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.serials.size() == 100; }));
  {
    std::lock_guard<std::mutex> guard(g_seen.lock);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(i, g_seen.serials[i]);
    EXPECT_EQ(1u, std::set<std::thread::id>(g_seen.threads.begin(), g_seen.threads.end()).size());
    EXPECT_NE(std::this_thread::get_id(), g_seen.threads[0]);
  }
  // The thread now waits on its event; one more record wakes it.
  client().InsertReceiveMsgCallbackQueue(Record(kCodeRecord, 100));
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.serials.size() == 101; }));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  EXPECT_EQ(100u, g_seen.serials.back());
  EXPECT_EQ(g_seen.threads.front(), g_seen.threads.back());
}

TEST_F(ClientQorQueuesTest, StopWithAnEmptyQueueEndsTheThreadWithinTheWait) {
  client().StartReceiveThread();
  EXPECT_EQ(quvsdk::kRecvThreadRunning, client().m_nRecvThreadState.load());
  client().RequestReceiveThreadStop();
  EXPECT_TRUE(client().WaitReceiveThreadStopped());
  EXPECT_EQ(quvsdk::kRecvThreadEnded, client().m_nRecvThreadState.load());
}

// The thread ends while the stop waits for it: the waiter must never join it
// while holding what the ending thread still needs (that hung now and then).
TEST_F(ClientQorQueuesTest, ManyStartsAndStopsWithRecordsInFlightEachEnd) {
  for (uint32_t round = 0; round < 300; ++round) {
    client().StartReceiveThread();
    client().InsertReceiveMsgCallbackQueue(Record(kCodeRecord, round));
    if (round % 2 == 0) g_seen.WaitFor([] { return !g_seen.serials.empty(); });
    client().RequestReceiveThreadStop();
    ASSERT_TRUE(client().WaitReceiveThreadStopped()) << round;
    g_seen.Clear();
  }
}

TEST_F(ClientQorQueuesTest, StopWithAMemberBlockedReturnsAfterItsPollsAndTheOldThreadNeverDeliversAgain) {
  CClientQor::SetRecvStopPollsForTest(20);
  client().StartReceiveThread();
  client().InsertReceiveMsgCallbackQueue(Record(kCodeBlock, 1));
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.blocked == 1; }));
  client().RequestReceiveThreadStop();
  EXPECT_FALSE(client().WaitReceiveThreadStopped());
  EXPECT_EQ(quvsdk::kRecvThreadStopped, client().m_nRecvThreadState.load());

  // A new thread serves the queue; the old one, once released, ends without
  // taking anything.
  client().StartReceiveThread();
  {
    std::lock_guard<std::mutex> guard(g_seen.lock);
    g_seen.release = true;
  }
  g_seen.cond.notify_all();
  for (uint32_t i = 0; i < 20; ++i) client().InsertReceiveMsgCallbackQueue(Record(kCodeRecord, i));
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.serials.size() == 20; }));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(i, g_seen.serials[i]);
  EXPECT_EQ(1u, std::set<std::thread::id>(g_seen.threads.begin(), g_seen.threads.end()).size());
}

TEST_F(ClientQorQueuesTest, StopWithAMemberBlockedGivesUpAfterThreeThousandPollsAtRealTiming) {
  client().StartReceiveThread();
  client().InsertReceiveMsgCallbackQueue(Record(kCodeBlock, 1));
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.blocked == 1; }));
  const auto start = std::chrono::steady_clock::now();
  client().RequestReceiveThreadStop();
  EXPECT_FALSE(client().WaitReceiveThreadStopped());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
}

TEST_F(ClientQorQueuesTest, DeliveryThreadFindingTheQueueEmptyLogsAndCallsNothing) {
  qortest::SdkLogCapture log;
  EXPECT_EQ(0u, CClientQor::CallBackDispatchProc(nullptr));
  EXPECT_EQ(0u, CClientQor::CallBackDispatchProc(new quvsdk::CallBackThreadParam{&client(), 0}));
  EXPECT_TRUE(log.Contains("> GetCallBackQueue empty\n\r\n"));
  // A record that is there is taken and delivered by the same procedure.
  client().InsertCallBackQueue(Record(kCodeRecord, 5));
  EXPECT_EQ(0u, CClientQor::CallBackDispatchProc(new quvsdk::CallBackThreadParam{&client(), 0}));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  ASSERT_EQ(1u, g_seen.serials.size());
  EXPECT_EQ(5u, g_seen.serials[0]);
  EXPECT_TRUE(log.Contains("      quvsdk::CClientQor::InsertCallBackQueue Ret = 0.\r\n\r\n"));
  EXPECT_TRUE(log.Contains("GetCallBackQueue not empty\n"));
}

TEST_F(ClientQorQueuesTest, DataSetEmptyArrivesAsAZeroByteAndDataNeverSetAsNull) {
  client().StartReceiveThread();
  CCallBackEvent empty = Record(kCodeRecord, 1);
  empty.SetData(nullptr, 0);
  CCallBackEvent unset = Record(kCodeRecord, 2);
  CCallBackEvent text = Record(kCodeRecord, 3);
  text.SetData("json", 4);
  for (const CCallBackEvent* event : {&empty, &unset, &text}) client().InsertReceiveMsgCallbackQueue(*event);
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.data.size() == 3; }));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  EXPECT_EQ((std::vector<std::string>{"", "(null)", "json"}), g_seen.data);
}

TEST_F(ClientQorQueuesTest, RecordsWithoutAProcedureAreDroppedWithTheirItems) {
  client().StartReceiveThread();
  const char* texts[] = {"a", nullptr, "c"};
  for (bool receive : {true, false}) {
    CCallBackEvent orphan = Record(55555, 1);
    orphan.items = CCallBackEvent::MakeItems(texts, 3);
    orphan.count = 3;
    if (receive) {
      client().InsertReceiveMsgCallbackQueue(orphan);
    } else {
      client().InsertCallBackQueue(orphan);
      client().StartCallBackDelivery();
    }
  }
  // Records behind them still arrive; the sanitizer build sees the items
  // freed.
  client().InsertReceiveMsgCallbackQueue(Record(kCodeRecord, 2));
  client().InsertCallBackQueue(Record(kCodeRecord, 3));
  client().StartCallBackDelivery();
  ASSERT_TRUE(g_seen.WaitFor([] { return g_seen.serials.size() >= 2; }));
  std::lock_guard<std::mutex> guard(g_seen.lock);
  // The orphans reached no procedure: only the two records behind them.
  EXPECT_EQ((std::multiset<uint32_t>{2, 3}), std::multiset<uint32_t>(g_seen.serials.begin(), g_seen.serials.end()));
}

}  // namespace
