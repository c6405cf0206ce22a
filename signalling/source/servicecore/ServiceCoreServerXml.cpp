// Server address files, the access server's answer, explicit addresses and
// the error-code file.
#include <json/json.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/NestingDepth.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "business/BusinessRouting.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr const char* kKindElements[3] = {"Connector", "LVS", "FileServer"};
constexpr const char* kErrcodeFileName = "ServerSDKErrorCode.xml";

// Sections of the error-code file, in the order they are written.
constexpr const char* kErrcodeSections[9] = {"ConnectorServer", "FileServer", "AuthServer",
                                             "IMServer",        "GroupServer", "CallRouteGwServer",
                                             "LayerSDK",        "MiddleSDK",   "Other"};
// The short names the read errors log ("Connector->Errcode").
constexpr const char* kErrcodeSectionLogNames[9] = {"Connector", "FileServer", "AuthServer",
                                                    "IMServer",  "GroupServer", "CallRouteGwServer",
                                                    "LayerSDK",  "MiddleSDK",   "Other"};

int SectionOf(int code) {
  switch (code / 10000) {
    case 55: return 0;
    case 56: return 1;
    case 52: return 2;
    case 58: return 3;
    case 59: return 4;
    default: break;
  }
  switch (code / 1000) {
    case 175: return 5;
    case 171: return 6;
    case 170: return 7;
    default: return 8;
  }
}

// TinyXML parses elements by recursion: a peer's file nested deep enough
// would exhaust the stack. Our files nest three levels.
constexpr int kMaxXmlDepth = 64;

// Files from a peer are bounded in size and depth before they are parsed.
bool LoadBounded(TiXmlDocument* doc, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_size > ServiceCoreSettings::kMaxXmlFileBytes) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string text(static_cast<size_t>(st.st_size), '\0');
  const size_t read = std::fread(&text[0], 1, text.size(), file);
  std::fclose(file);
  text.resize(read);
  text = std::string(vantor::WithoutUtf8Bom(text));
  if (vantor::XmlElementDepth(text, kMaxXmlDepth) > kMaxXmlDepth) return false;
  // Line ends as TinyXML's own file loading leaves them.
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      lines += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      lines += '\n';
    }
  }
  text.swap(lines);
  // UTF-8 as written, references included; other text byte by byte, its
  // references as UTF-8. Both readings nest as the depth was counted.
  if (vantor::IsValidUtf8(text)) {
    doc->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  } else {
    doc->Parse(vantor::XmlReferencesAsUtf8(text).c_str(), nullptr, TIXML_ENCODING_LEGACY);
  }
  return !doc->Error();
}

ServiceCoreProxyAddr MakeRecord(uint32_t kind, const char* host, int port, uint8_t priority, uint32_t version) {
  ServiceCoreProxyAddr record;
  record.type = kind;
  std::snprintf(record.host, sizeof record.host, "%s", host ? host : "");
  TrimInPlace(record.host);
  record.port = port;
  record.priority = priority;
  record.version = version;
  return record;
}

std::string PathInAnsi(const std::string& path) {
  std::vector<char> converted(path.size() * 2 + 1);
  if (Utf8ToAnsi(path.c_str(), converted.data(), static_cast<int>(converted.size())) >= 0) return converted.data();
  return path;
}

}  // namespace

int ServiceCore::parlix_core_set_ServerArr(const char* path, int version, int flag) {
  if (path == nullptr) {
    QUV_LOG_ERR("NULL==ServerAddrXML");
    return ERR_CORE_BAD_ARGUMENT;
  }
  if (path[0] == '\0' || version < 1) {
    QUV_LOG_ERR("==ServerAddrXML||qorsdkversion<=0");
    return ERR_CORE_BAD_ARGUMENT;
  }
  m_sdkVersion = version;
  m_serviceManage->init(version, "", 0);
  m_serverXmlFlag = flag;
  const std::string file = PathInAnsi(path);
  char dir[1024];
  DirectoryOfPath(dir, file.c_str(), sizeof dir);
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_ServerAddrFileName = file;
    m_ServerAddrFileDir = dir;
    m_DownloadServerAddrFile = file + ".tmp";
    m_errcodeXmlPath = std::string(dir) + kErrcodeFileName;
  }
  QUV_LOG_INFO("m_ServerAddrFileName=%s,m_ServerAddrFileDir=%s", file.c_str(), dir);
  return ReadServerXml(file.c_str(), true, nullptr);
}

int ServiceCore::parlix_core_read_serverxml(const char* path, uint32_t* version) {
  if (path == nullptr || path[0] == '\0') {
    QUV_LOG_ERR("NULL==ServerAddrXML");
    return ERR_CORE_BAD_ARGUMENT;
  }
  return ReadServerXml(path, false, version);
}

// `selecting`: the application's own file (priorities read, every kind
// selected afterwards); otherwise a downloaded file whose version goes into
// every record.
int ServiceCore::ReadServerXml(const char* path, bool selecting, uint32_t* version_out) {
  ProxyAddrListClear();
  TiXmlDocument doc;
  if (!LoadBounded(&doc, path)) {
    QUV_LOG_ERR("doc.LoadFile(ServerAddrXML),xmlret=%d,m_ServerAddrFileName=%s", doc.ErrorId(), path);
    return ERR_CORE_XML;
  }
  TiXmlElement* root = doc.RootElement();
  if (root == nullptr) {
    QUV_LOG_ERR("ServerAddr");
    return ERR_CORE_XML;
  }
  const char* version_text = root->Attribute("version");
  const uint32_t version = version_text ? static_cast<uint32_t>(std::strtoul(version_text, nullptr, 10)) : 0;
  if (selecting) m_XMLverson = version;
  if (version_out != nullptr) *version_out = version;
  bool has_priority[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    const std::string kind_name = kKindElements[k];
    TiXmlElement* kind = root->FirstChildElement(kind_name.c_str());
    if (kind == nullptr) {
      QUV_LOG_ERR("%s", kind_name.c_str());
      return ERR_CORE_XML;
    }
    TiXmlElement* server = kind->FirstChildElement("server");
    if (server == nullptr) {
      QUV_LOG_ERR("%s->server", kind_name.c_str());
      return ERR_CORE_XML;
    }
    for (; server != nullptr; server = server->NextSiblingElement("server")) {
      TiXmlElement* host = server->FirstChildElement("host");
      TiXmlElement* port = server->FirstChildElement("port");
      if (host == nullptr) {
        QUV_LOG_ERR("%s->server->host", kind_name.c_str());
        return ERR_CORE_XML;
      }
      if (selecting && host->GetText() == nullptr) {
        QUV_LOG_ERR("%s->server->host conten null", kind_name.c_str());
        return ERR_CORE_XML;
      }
      if (port == nullptr) {
        QUV_LOG_ERR("%s->server->port", kind_name.c_str());
        return ERR_CORE_XML;
      }
      if (selecting && port->GetText() == nullptr) {
        QUV_LOG_ERR("%s->server->port conten null", kind_name.c_str());
        return ERR_CORE_XML;
      }
      uint8_t priority = 0;
      if (selecting) {
        TiXmlElement* prio = server->FirstChildElement("priority");
        if (prio != nullptr && prio->GetText() != nullptr) {
          priority = static_cast<uint8_t>(std::strtoul(prio->GetText(), nullptr, 10));
        }
        if (priority != 0) has_priority[k] = true;
      }
      const char* port_text = port->GetText();
      ProxyAddrListAppend(MakeRecord(static_cast<uint32_t>(k + 1), host->GetText(),
                                     port_text ? std::atoi(port_text) : 0, priority, selecting ? 0 : version));
    }
  }
  if (!selecting) {
    QUV_LOG_INFO("parlix_core_read_serverxml, XMLverson=%u", version);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(m_proxyAddrLock);
    m_reseed = true;
  }
  int result = 0;
  for (int k = 0; k < 3; ++k) {
    result = parlix_core_set_ServerArr_policy(has_priority[k] ? kPolicyPriority : kPolicyRandom,
                                              static_cast<uint32_t>(k + 1));
  }
  QUV_LOG_INFO("m_XMLverson=%u", m_XMLverson.load());
  return result;
}

int ServiceCore::parlix_core_write_serverxml(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    QUV_LOG_ERR("NULL==ServerAddrXML");
    return ERR_CORE_BAD_ARGUMENT;
  }
  const std::vector<ServiceCoreProxyAddr> list = ProxyAddrListSnapshot();
  if (list.empty()) {
    QUV_LOG_ERR("ProxyAddrListRandomSelect,m_ServiceCoreProxyAddrList.size()<=0");
    return ERR_CORE_LIST_EMPTY;
  }
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  auto* root = new TiXmlElement("ServerAddr");
  root->SetAttribute("version", std::to_string(m_XMLverson.load()));
  doc.LinkEndChild(root);
  for (int k = 0; k < 3; ++k) {
    auto* kind = new TiXmlElement(kKindElements[k]);
    root->LinkEndChild(kind);
    for (const auto& record : list) {
      if (record.type != static_cast<uint32_t>(k + 1)) continue;
      auto* server = new TiXmlElement("server");
      kind->LinkEndChild(server);
      auto add = [server](const char* name, const std::string& text) {
        auto* element = new TiXmlElement(name);
        element->LinkEndChild(new TiXmlText(text));
        server->LinkEndChild(element);
      };
      add("host", record.host);
      add("port", std::to_string(record.port));
      add("priority", std::to_string(static_cast<unsigned>(record.priority)));
    }
  }
  if (!doc.SaveFile(path)) {
    QUV_LOG_ERR("doc.SaveFile,path=%s", path);
    return ERR_CORE_XML_BUILD;
  }
  return 0;
}

int ServiceCore::parlix_core_rewrite_serverxml(const char* path) {
  if (path == nullptr || path[0] == '\0') return ERR_CORE_BAD_ARGUMENT;
  // The old file stays as ".bak"; it comes back only when writing fails.
  const std::string backup = std::string(path) + ".bak";
  const bool moved = std::rename(path, backup.c_str()) == 0;
  const int ret = parlix_core_write_serverxml(path);
  if (ret != 0 && moved) std::rename(backup.c_str(), path);
  return ret;
}

int ServiceCore::getIpPort(const std::string& text, std::string* host, int* port) {
  std::vector<std::string> parts;
  SplitString(text, ":", parts);
  if (parts.size() != 2) {
    QUV_LOG_ERR("wrong server format, %s, size: %d", text.c_str(), static_cast<int>(parts.size()));
    return -1;
  }
  if (host != nullptr) *host = parts[0];
  if (port != nullptr) *port = std::atoi(parts[1].c_str());
  return 0;
}

int ServiceCore::read_access_server_json(const char* json) {
  if (json == nullptr || json[0] == '\0') {
    QUV_LOG_ERR("NULL==pJson");
    return ERR_CORE_BAD_ARGUMENT;
  }
  const size_t length = strnlen(json, ServiceCoreSettings::kMaxAccessJsonBytes + 1);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  bool parsed = false;
  try {
    // jsoncpp throws on what it refuses to read, nesting past its limit included.
    parsed = length <= ServiceCoreSettings::kMaxAccessJsonBytes && reader->parse(json, json + length, &root, &errors);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || !root.isObject()) {
    QUV_LOG_ERR("ret=%d,pRoot is NULL", ERR_CORE_ACCESS_JSON);
    return ERR_CORE_ACCESS_JSON;
  }
  const Json::Value& status = root["statusCode"];
  if (!status.isNull()) {
    const int code = status.isString() ? std::atoi(status.asCString()) : status.isInt() ? status.asInt() : 0;
    if (code != 0) {
      QUV_LOG_ERR("statusCode not success, server internal error");
      return code;
    }
  }
  ProxyAddrListClear();
  const Json::Value& data = root["data"];
  if (!data.isObject()) {
    QUV_LOG_ERR("ret=%d,pstrData is NULL", ERR_CORE_ACCESS_JSON);
    return ERR_CORE_ACCESS_JSON;
  }
  const Json::Value& user_id = data["userId"];
  if (!user_id.isString() || user_id.asString().empty()) {
    QUV_LOG_ERR("userid is null");
    return ERR_CORE_ACCESS_JSON;
  }
  // Ids stay 64-bit: an id above 2^31 must not wrap.
  const uint64_t account = std::strtoull(user_id.asCString(), nullptr, 10);
  m_serviceManage->setAccountNumber(account);
  SetBusinessUserId(static_cast<int64_t>(account));
  const Json::Value& connectors = data["connectors"];
  if (!connectors.isArray() || connectors.empty()) {
    QUV_LOG_ERR("connectors is null");
    return ERR_CORE_ACCESS_JSON;
  }
  int appended = 0;
  for (const Json::Value& connector : connectors) {
    if (!connector.isObject() || !connector.isMember("addr")) {
      QUV_LOG_ERR("not found key, skip the connector");
      continue;
    }
    const Json::Value& addr = connector["addr"];
    std::string host;
    int port = 0;
    if (!addr.isString() || getIpPort(addr.asString(), &host, &port) != 0) {
      QUV_LOG_ERR("ip:port not correct, skip the connector");
      continue;
    }
    ProxyAddrListAppend(MakeRecord(kServerConnector, host.c_str(), port, 0, 0));
    ++appended;
  }
  if (appended == 0) {
    QUV_LOG_ERR("not found available servers");
    return ERR_CORE_ACCESS_JSON;
  }
  return 0;
}

int ServiceCore::parlix_core_process_access_server_config(const char* json, int type) {
  QUV_LOG_INFO("type=%d,pJson=%s", type, SafeCString(json));
  int ret = read_access_server_json(json);
  if (ret != 0) return ret;
  std::string host;
  int port = 0;
  ProxyAddrListOrderSelect(&host, &port, kServerConnector);
  ret = m_serviceManage->setserviceaddr(host.c_str(), port);
  std::string file_host, lvs_host;
  int file_port = 0, lvs_port = 0;
  ProxyAddrListRandomSelect(&file_host, &file_port, kServerFile);
  m_fileClient->SetFileServerAddress(file_host.c_str(), file_port);
  CallServerAddressSlot(kSlotFileServerForUpload, file_host, file_port);
  ProxyAddrListRandomSelect(&lvs_host, &lvs_port, kServerLvs);
  CallServerAddressSlot(kSlotLvsForDownload, lvs_host, lvs_port);
  return ret;
}

int ServiceCore::parlix_core_process_ondownload_serverJson(const char* json, int type) {
  QUV_LOG_INFO("parlix_core_process_ondownload_serverJson,type=%d", type);
  return parlix_core_process_access_server_config(json, type);
}

int ServiceCore::parlix_core_refresh_server_json(const char* app_id, const char* user_name) {
  uint32_t id = m_fileClient->NextFileId();
  uint32_t idle = 0;
  if (!m_serverJsonPending.compare_exchange_strong(idle, id)) return 0;
  const int ret = m_fileClient->AsynGetServerBalance(&id, accessServerHost().c_str(), accessServerPort(),
                                                     PrivateCloudCompanyId().c_str(),
                                                     PrivateCloudCompanyPassword().c_str(), app_id, user_name, true);
  if (ret != 0) m_serverJsonPending = 0;
  return ret;
}

void ServiceCore::parlix_core_server_json_done(uint32_t file_id) {
  uint32_t expected = file_id;
  m_serverJsonPending.compare_exchange_strong(expected, 0);
}

int ServiceCore::parlix_setserviceAddress(int version, const char* connector_host, int connector_port,
                                          const char* file_host, int file_port, const char* lvs_host, int lvs_port) {
  QUV_LOG_INFO(
      "qorsdkversion=%d,protobuf_addr=%s,protobuf_port=%d,filehttp_addr=%s,filehttp_port=%d,lvs_addr=%s,lvs_port=%d",
      version, connector_host ? connector_host : "NULL", connector_port, file_host ? file_host : "NULL", file_port,
      lvs_host ? lvs_host : "NULL", lvs_port);
  if (connector_host == nullptr || connector_host[0] == '\0' || file_host == nullptr || file_host[0] == '\0') {
    return ERR_CORE_BAD_ARGUMENT;
  }
  const ServiceCoreProxyAddr connector = MakeRecord(kServerConnector, connector_host, connector_port, 0, 0);
  const ServiceCoreProxyAddr file = MakeRecord(kServerFile, file_host, file_port, 0, 0);
  m_sdkVersion = version;
  m_serviceManage->setserviceaddr(connector.host, connector_port);
  m_fileClient->SetFileServerAddress(file.host, file_port);
  CallServerAddressSlot(kSlotFileServerForUpload, file.host, file_port);
  ProxyAddrListAppend(connector);
  ProxyAddrListAppend(file);
  if (lvs_host != nullptr && lvs_host[0] != '\0') {
    const ServiceCoreProxyAddr lvs = MakeRecord(kServerLvs, lvs_host, lvs_port, 0, 0);
    CallServerAddressSlot(kSlotLvsForDownload, lvs.host, lvs_port);
    ProxyAddrListAppend(lvs);
  }
  return 0;
}

int ServiceCore::parlix_core_read_errcodexml(const char* path) {
  if (path == nullptr) {
    QUV_LOG_ERR("NULL==xmlFile");
    return ERR_CORE_BAD_ARGUMENT;
  }
  if (path[0] == '\0') {
    QUV_LOG_ERR("strlen(xmlFile)<=0");
    return ERR_CORE_BAD_ARGUMENT;
  }
  {
    std::lock_guard<std::mutex> guard(m_errcodeLock);
    m_ServiceCoreErrcodeMap.clear();
  }
  TiXmlDocument doc;
  if (!LoadBounded(&doc, path)) {
    QUV_LOG_ERR("ERR,doc.LoadFile(ServerAddrXML),xmlret=%d,ServerAddrXML=%s", doc.ErrorId(), path);
    return ERR_CORE_XML;
  }
  TiXmlElement* root = doc.RootElement();
  if (root == nullptr) return ERR_CORE_XML;
  for (int s = 0; s < 9; ++s) {
    TiXmlElement* section = root->FirstChildElement(kErrcodeSections[s]);
    if (section == nullptr) {
      QUV_LOG_ERR("%s", kErrcodeSections[s]);
      return ERR_CORE_XML;
    }
    TiXmlElement* entry = section->FirstChildElement("ErrorCodeDescribe");
    if (entry == nullptr) {
      QUV_LOG_ERR("%s->ErrorCodeDescribe", kErrcodeSectionLogNames[s]);
      return ERR_CORE_XML;
    }
    for (; entry != nullptr; entry = entry->NextSiblingElement("ErrorCodeDescribe")) {
      TiXmlElement* code = entry->FirstChildElement("Errcode");
      TiXmlElement* describe = entry->FirstChildElement("Describe");
      if (code == nullptr || code->GetText() == nullptr) {
        QUV_LOG_ERR("%s->Errcode", kErrcodeSectionLogNames[s]);
        return ERR_CORE_XML;
      }
      if (describe == nullptr) {
        QUV_LOG_ERR("%s->Describe", kErrcodeSectionLogNames[s]);
        return ERR_CORE_XML;
      }
      ErrcodeMapInsert(std::atoi(code->GetText()), describe->GetText() ? describe->GetText() : "");
    }
  }
  QUV_LOG_INFO("complete");
  return 0;
}

int ServiceCore::parlix_core_write_errcodexml(const char* path) {
  if (path == nullptr || path[0] == '\0') return ERR_CORE_XML_BUILD;
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  auto* root = new TiXmlElement("ServerSDKErrorCode");
  root->SetAttribute("version", 1);
  doc.LinkEndChild(root);
  TiXmlElement* sections[9];
  for (int s = 0; s < 9; ++s) {
    sections[s] = new TiXmlElement(kErrcodeSections[s]);
    root->LinkEndChild(sections[s]);
  }
  {
    std::lock_guard<std::mutex> guard(m_errcodeLock);
    for (const auto& entry : m_ServiceCoreErrcodeMap) {
      auto* item = new TiXmlElement("ErrorCodeDescribe");
      auto* code = new TiXmlElement("Errcode");
      code->LinkEndChild(new TiXmlText(std::to_string(entry.first)));
      auto* describe = new TiXmlElement("Describe");
      describe->LinkEndChild(new TiXmlText(entry.second));
      item->LinkEndChild(code);
      item->LinkEndChild(describe);
      sections[SectionOf(entry.first)]->LinkEndChild(item);
    }
  }
  if (!doc.SaveFile(path)) return ERR_CORE_XML_BUILD;
  return 0;
}

void ServiceCore::ErrcodeMapInsert(int code, const std::string& describe) {
  std::lock_guard<std::mutex> guard(m_errcodeLock);
  m_ServiceCoreErrcodeMap[code] = describe;
}

int ServiceCore::ErrcodeMapFind(int code, std::string* describe) {
  std::lock_guard<std::mutex> guard(m_errcodeLock);
  if (m_ServiceCoreErrcodeMap.empty()) {
    QUV_LOG_ERR("m_ServiceCoreErrcodeMap.size()<=0");
    return ERR_CORE_LIST_EMPTY;
  }
  auto it = m_ServiceCoreErrcodeMap.find(code);
  if (it == m_ServiceCoreErrcodeMap.end()) return -1;
  if (describe != nullptr) *describe = it->second;
  return 0;
}

}  // namespace vantor
