#pragma once
// The kit's hub of class-event signals. Nothing feeds it unless someone
// registers the forwarding table with the SDK or emits on it; receivers
// derive from sigslot::has_slots<> and are called on the emitting thread
// (for the forwarders, the SDK's class-callback thread) under the signal's
// lock. The JSON texts are the emitter's and live only for the call.

#include "ClassCallBackInterface.h"
#include "QorSingletonT.h"
#include "sigslot/sigslot.h"

namespace qorsignal {

// (request serial, error code, JSON text)
using ClassAnswerSignal = sigslot::signal3<int, int, const char*, sigslot::multi_threaded_local>;
// (error code, JSON text)
using ClassNoticeSignal = sigslot::signal2<int, const char*, sigslot::multi_threaded_local>;

class SignalCenter : public QorSingletonT<SignalCenter> {
 public:
  void Initialize() override {}

  // Declares a class callback table, fills it with the forwarders and hands
  // it to nobody: the SDK keeps one table, the business bridge's.
  static void InitClassCallBack();
  // Nulls the table and sets the thirteen forwarders; for whoever decides
  // to feed the hub from the SDK.
  static void FillClassCallBack(ClassCallBackInterface* table);

  ClassAnswerSignal m_PrepareClassRsp;
  ClassAnswerSignal m_EnterClassRsp;
  ClassAnswerSignal m_LeaveClassRsp;
  ClassAnswerSignal m_BeginClassRsp;
  ClassAnswerSignal m_EndClassRsp;
  ClassAnswerSignal m_QuerySubClassMemberRsp;
  ClassNoticeSignal m_BeginClassNtf;
  ClassNoticeSignal m_EndClassNtf;
  ClassNoticeSignal m_EnterClassNtf;
  ClassNoticeSignal m_SpareNtf1;
  ClassNoticeSignal m_LeaveClassNtf;
  ClassNoticeSignal m_SpareNtf2;
  ClassNoticeSignal m_SpareNtf3;
  ClassNoticeSignal m_SpareNtf4;
  ClassNoticeSignal m_SpareNtf5;
  ClassNoticeSignal m_SpareNtf6;

 private:
  friend class QorSingletonT<SignalCenter>;
  SignalCenter() = default;
  ~SignalCenter() override = default;
};

}  // namespace qorsignal
