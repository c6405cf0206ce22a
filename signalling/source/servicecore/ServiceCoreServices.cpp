// The service manager's answers and pushes that belong to the conference
// and chatroom services, and the server-file order it passes on.
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "serviceChatroom/serviceChatroom.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {
constexpr int kPushedServerFileRetries = 3;
}  // namespace

void ServiceCore::parlix_onManageConference(uint32_t client_no, int reason, const std::string& json) {
  if (m_conference != nullptr) m_conference->ManageConferenceResp(client_no, reason, json.c_str());
}

void ServiceCore::onAsynAgoraLiveResp(uint32_t client_no, int msg_type, int reason, const std::string& json) {
  if (m_conference != nullptr) m_conference->onAsynAgoraLiveResp(client_no, msg_type, reason, json.c_str());
}

void ServiceCore::parlix_onConferenceNotification(int var, const std::string& json) {
  if (m_conference != nullptr) m_conference->ReceivedConferenceNotification(var, json.c_str());
}

int ServiceCore::parlix_onManageChatroom(uint32_t client_no, int reason, int proto_type, const char* data,
                                         int length) {
  return m_chatroom != nullptr ? m_chatroom->ManageChatroomResp(client_no, reason, proto_type, data, length) : 0;
}

void ServiceCore::parlix_onChatroomNotification(int proto_type, const char* data, int length) {
  if (m_chatroom != nullptr) m_chatroom->ReceivedChatroomNotification(proto_type, data, length);
}

void ServiceCore::DownloadServerFile(uint32_t version, const char* url, int kind) {
  setServerFileRetries(kPushedServerFileRetries);
  ServerFileRecord record;
  record.version = version;
  record.url = url != nullptr ? url : "";
  record.reconnect = kind;
  parlix_core_download_serverfile(version, url, record);
}

}  // namespace vantor
