// The class-event hub: forwarders, argument order and receiver lifetime.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SignalCenter.h"

namespace {

using qorsignal::SignalCenter;

// Keeps the pointer it was given, so the text must outlive the record. Comparing json with
// EXPECT_EQ compares addresses, not characters.
struct Answer {
  int serial;
  int code;
  const char* json;
};

// Records what a signal delivers, in order of arrival. Notices carry no serial and are stored with
// 0. The has_slots base tracks the connections, which end when the receiver is destroyed.
class Receiver : public sigslot::has_slots<> {
 public:
  void OnAnswer(int serial, int code, const char* json) { answers.push_back({serial, code, json}); }
  void OnNotice(int code, const char* json) { notices.push_back({0, code, json}); }
  // Drops its own connection while the signal is still emitting. The signal member must be set
  // before the first call.
  void LeaveWhileCalled(int code, const char* json) {
    OnNotice(code, json);
    signal->disconnect(this);
  }
  std::vector<Answer> answers;
  std::vector<Answer> notices;
  qorsignal::ClassNoticeSignal* signal = nullptr;
};

ClassCallBackInterface Table() {
  ClassCallBackInterface table;
  SignalCenter::FillClassCallBack(&table);
  return table;
}

TEST(SignalCenterTest, TableHoldsThirteenForwardersAndNothingElse) {
  ClassCallBackInterface table = Table();
  // Reads the table as an array of pointers, so the count also catches a filled slot that is not
  // named below. This works only while the members are all pointer-sized.
  const auto* slots = reinterpret_cast<void* const*>(&table);
  int filled = 0;
  for (std::size_t i = 0; i < sizeof(table) / sizeof(void*); ++i) filled += slots[i] != nullptr;
  EXPECT_EQ(13, filled);
  EXPECT_NE(nullptr, table.onDeleteClassNtf);
  EXPECT_EQ(nullptr, table.onSendMsgRsp);
  EXPECT_EQ(nullptr, table.onNamedEventNtf);
  SignalCenter::InitClassCallBack();  // registers nothing anywhere
}

TEST(SignalCenterTest, ForwardersReorderArgumentsOntoTheirSignals) {
  SignalCenter* hub = SignalCenter::GetInstance();
  ASSERT_EQ(hub, SignalCenter::GetInstance());
  // The hub is one shared instance, so connections would carry over into other tests if this local
  // receiver did not remove them on destruction.
  Receiver receiver;
  hub->m_EnterClassNtf.connect(&receiver, &Receiver::OnNotice);
  hub->m_LeaveClassRsp.connect(&receiver, &Receiver::OnAnswer);
  hub->m_QuerySubClassMemberRsp.connect(&receiver, &Receiver::OnAnswer);

  ClassCallBackInterface table = Table();
  const char* json = "{\"classId\":1}";
  table.onEnterClassNtf(json, 7);
  // Arrives as serial 11, code 3, json: the code moves ahead of the text and the trailing 99 is
  // not passed on.
  table.onLeaveClassRsp(11, json, 3, 99u);
  table.onQuerySubClassMemberRsp(12, json, 0);
  // Signals without this receiver, and forwarders that feed nothing.
  table.onBeginClassNtf(json, 1);
  table.onEnterSubClassNtf(json, 1);
  table.onLeaveSubClassNtf(json, 1);
  table.onDeleteClassNtf(json, 1);

  ASSERT_EQ(1u, receiver.notices.size());
  EXPECT_EQ(7, receiver.notices[0].code);
  EXPECT_EQ(json, receiver.notices[0].json);  // passed through, not copied
  ASSERT_EQ(2u, receiver.answers.size());
  EXPECT_EQ(11, receiver.answers[0].serial);
  EXPECT_EQ(3, receiver.answers[0].code);
  EXPECT_EQ(json, receiver.answers[0].json);
  EXPECT_EQ(12, receiver.answers[1].serial);
}

TEST(SignalCenterTest, DestroyedReceiverIsNotCalled) {
  SignalCenter* hub = SignalCenter::GetInstance();
  Receiver staying;
  auto leaving = std::make_unique<Receiver>();
  hub->m_EndClassNtf.connect(&staying, &Receiver::OnNotice);
  hub->m_EndClassNtf.connect(leaving.get(), &Receiver::OnNotice);
  hub->m_EndClassNtf(1, "a");
  // Destruction alone has to disconnect it. The second emission then reaches only the staying
  // receiver, whose count goes from 1 to 2.
  leaving.reset();
  hub->m_EndClassNtf(2, "b");
  ASSERT_EQ(2u, staying.notices.size());
  EXPECT_EQ(2, staying.notices[1].code);
}

TEST(SignalCenterTest, ReceiversLeaveWhileCalledAndCopiesJoin) {
  qorsignal::ClassNoticeSignal signal;
  Receiver first, after;
  first.signal = &signal;
  signal.connect(&first, &Receiver::LeaveWhileCalled);
  signal.connect(&after, &Receiver::OnNotice);
  // The first receiver leaves during this call, yet the one connected after it must still be
  // reached. After the second emission the counts are 1 and 2.
  signal(1, "x");
  signal(2, "y");
  EXPECT_EQ(1u, first.notices.size());
  EXPECT_EQ(2u, after.notices.size());

  // Copying also duplicates the recorded notices, so they are cleared to count only what the copy
  // itself receives. The third emission then gives it 1 and the original 3.
  Receiver copy(after);  // connected wherever the original is
  copy.notices.clear();
  signal(3, "z");
  EXPECT_EQ(1u, copy.notices.size());
  EXPECT_EQ(3u, after.notices.size());
}

TEST(SignalCenterTest, SignalDestroyedBeforeItsReceivers) {
  // Declared outside the inner block so that it outlives the signal.
  Receiver receiver;
  {
    qorsignal::ClassAnswerSignal signal;
    signal.connect(&receiver, &Receiver::OnAnswer);
    signal(1, 2, "x");
  }
  EXPECT_EQ(1u, receiver.answers.size());
  // receiver's destruction must not reach the dead signal (sanitizer build)
}

class Counter : public sigslot::has_slots<> {
 public:
  // Disconnecting here, and not only in the base destructor, ends delivery while the calls member
  // still exists. A class derived from this one would need the same call in its own destructor.
  ~Counter() override { disconnect_all(); }  // others may be emitting
  void OnNotice(int, const char*) { ++calls; }
  std::atomic<int> calls{0};
};

TEST(SignalCenterTest, EmittersOnSeveralThreadsAreSerialised) {
  qorsignal::ClassNoticeSignal signal;
  Counter counter;
  // Connected before the threads start and kept until they are joined, so it must see all 4 * 2000
  // = 8000 emissions.
  signal.connect(&counter, &Counter::OnNotice);
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) signal(i, "n");
    });
  }
  // Receivers come and go meanwhile.
  for (int i = 0; i < 200; ++i) {
    // Connects and is destroyed in each round while the threads emit. How many calls it gets
    // depends on timing, so its count is not checked.
    Counter passing;
    signal.connect(&passing, &Counter::OnNotice);
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(4 * kPerThread, counter.calls.load());
}

}  // namespace
