// The adapters of the client object that the service core's handler record
// points at, their installation and the procedures of the events they
// queue.
#pragma once

#include <cstdint>

#include "QorClient/QorCallbackTables.h"
#include "client/ClientQor.h"

namespace quvsdk {

constexpr uint32_t kEvtSendCmdToRest = 309;        // callback queue
constexpr uint32_t kEvtSendTextMessage = 311;      // receive-message queue
constexpr uint32_t kEvtDeleteMessage = 320;        // callback queue
constexpr uint32_t kEvtReceiveNoVersionMessage = 321;  // receive-message queue
constexpr uint32_t kEvtWithDrawMessage = 370;      // callback queue
constexpr uint32_t kEvtReadMessage = 371;          // callback queue
constexpr uint32_t kEvtSendMcmMessage = 373;       // callback queue
constexpr uint32_t kEvtReceiveMcmCmdMessage = 375;  // callback queue
constexpr uint32_t kEvtSendGroupMessage = 800;     // receive-message queue

void onSendCmdToRestProc(CClientQor* client, CCallBackEvent& event);
void onSendTextMessageProc(CClientQor* client, CCallBackEvent& event);
void onSendGroupMessageProc(CClientQor* client, CCallBackEvent& event);
void onSendMcmMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveNoVersionMessageProc(CClientQor* client, CCallBackEvent& event);
void onDeleteMessageProc(CClientQor* client, CCallBackEvent& event);
void onWithDrawMessageProc(CClientQor* client, CCallBackEvent& event);
void onReadMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveMcmCmdMessageProc(CClientQor* client, CCallBackEvent& event);

// Fills the connection, logout, telemetry and raw-message handlers.
void InstallConnectionAdapters(vantor::QorGeneralCallbacks& handlers);
// Fills the instant-message handlers.
void InstallMessageAdapters(vantor::QorGeneralCallbacks& handlers);

}  // namespace quvsdk
