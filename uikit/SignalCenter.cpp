/*
 * Turns the SDK's C callbacks into signals of the SignalCenter singleton. FillClassCallBack puts
 * the forwarders into a table; once such a table is registered, each call reaches the hub through
 * Hub and is emitted on the signal of the same name. The emission is synchronous, so the JSON
 * pointer is passed on as it came and receivers must copy what they want to keep.
 */
#include "SignalCenter.h"

#include <cstring>

namespace qorsignal {
namespace {

// The first forwarded event builds the hub if nobody has asked for it before.
SignalCenter* Hub() { return SignalCenter::GetInstance(); }

// The callback delivers text before code, while the signal carries code before text, so the two
// change places.
void onPrepareClassRsp(int serial, const char* json, int code) { Hub()->m_PrepareClassRsp(serial, code, json); }
void onEnterClassRsp(int serial, const char* json, int code) { Hub()->m_EnterClassRsp(serial, code, json); }
// The trailing unsigned argument has no place in the signal and is dropped.
void onLeaveClassRsp(int serial, const char* json, int code, unsigned int) {
  Hub()->m_LeaveClassRsp(serial, code, json);
}
void onBeginClassRsp(int serial, const char* json, int code) { Hub()->m_BeginClassRsp(serial, code, json); }
void onEndClassRsp(int serial, const char* json, int code) { Hub()->m_EndClassRsp(serial, code, json); }
void onQuerySubClassMemberRsp(int serial, const char* json, int code) {
  Hub()->m_QuerySubClassMemberRsp(serial, code, json);
}
void onBeginClassNtf(const char* json, int code) { Hub()->m_BeginClassNtf(code, json); }
void onEndClassNtf(const char* json, int code) { Hub()->m_EndClassNtf(code, json); }
void onEnterClassNtf(const char* json, int code) { Hub()->m_EnterClassNtf(code, json); }
void onLeaveClassNtf(const char* json, int code) { Hub()->m_LeaveClassNtf(code, json); }
// No signal carries these; they must not build the hub either.
void onEnterSubClassNtf(const char*, int) {}
void onLeaveSubClassNtf(const char*, int) {}
void onDeleteClassNtf(const char*, int) {}

}  // namespace

void SignalCenter::FillClassCallBack(ClassCallBackInterface* table) {
  // Slots without a forwarder, such as onSendMsgRsp, stay null after this.
  std::memset(table, 0, sizeof(*table));
  table->onPrepareClassRsp = onPrepareClassRsp;
  table->onEnterClassRsp = onEnterClassRsp;
  table->onLeaveClassRsp = onLeaveClassRsp;
  table->onBeginClassRsp = onBeginClassRsp;
  table->onEndClassRsp = onEndClassRsp;
  table->onQuerySubClassMemberRsp = onQuerySubClassMemberRsp;
  table->onBeginClassNtf = onBeginClassNtf;
  table->onEndClassNtf = onEndClassNtf;
  table->onEnterClassNtf = onEnterClassNtf;
  table->onLeaveClassNtf = onLeaveClassNtf;
  table->onEnterSubClassNtf = onEnterSubClassNtf;
  table->onLeaveSubClassNtf = onLeaveSubClassNtf;
  table->onDeleteClassNtf = onDeleteClassNtf;
}

void SignalCenter::InitClassCallBack() {
  ClassCallBackInterface table;
  FillClassCallBack(&table);
}

}  // namespace qorsignal
