// The client object's handlers for the class-business managers: each hands
// a manager's answer or notification to the slot of the application's
// class, courseware, question, timer or common structure, or to class slot
// 51 (answers) or 52 (notifications) under its event name where the
// structure has no slot of its own.
//
// They run on the thread the manager reports on (the service manager's
// response thread, or the courseware play thread) and read the
// application's structure copy at that moment; an unregistered structure or
// an empty slot drops the event.
#pragma once

namespace quvsdk {

// The raw middle-ware forwarders of the service core's handler slots 112
// and 113: common members 1 and 2, nothing logged.
struct CClientQorRawForwarders {
  static void onRecvRawMsgFromServer(int protoType, int msgType, const char* body);
  static void onRecvRawMsg2(int first, int second, int third);
};

// Installs the five handler tables in the managers. QUVSDK_Initialize runs
// it before the service core starts; running it again changes nothing.
void InstallClassBusinessAdapters();

}  // namespace quvsdk
