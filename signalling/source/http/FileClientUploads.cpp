// Upload bodies: attach and interactive files of chat messages (with the
// resume-offset query and compression), log files and VTM files or buffers.
// Each opens one connection, sends one POST whose body is streamed from the
// file, and reports through its hook.
#include <cjson/cJSON.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/Base64.h"
#include "Utility/common/Utility.h"
#include "http/BigFileClient.h"
#include "http/FileClient.h"
#include "http/FileClientLog.h"
#include "http/FileClientReports.h"
#include "http/FileClientRequests.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr size_t kChunkBytes = 10240;
// The paths of 32-bit formats cannot describe a longer file.
constexpr uint64_t kMax32 = 0xFFFFFFFFull;

std::mutex g_compressor_lock;
TFILEClient::Compressor g_compressor;  // guarded by g_compressor_lock

// A value of the upload parameter text: a quote or a backslash cannot end
// the value it stands in.
std::string ParamText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The text after the last backslash, else after the last slash, cut to 255.
std::string BaseName(const std::string& path) {
  size_t at = path.rfind('\\');
  if (at == std::string::npos) at = path.rfind('/');
  const std::string name = at == std::string::npos ? path : path.substr(at + 1);
  return name.substr(0, 255);
}

struct Identity {
  std::string account, appId, deviceNo, softVersion;
  int deviceType = 0;
};

Identity LoginIdentity(const TFILEClient& client) {
  Identity id;
  client.WithCore([&](ServiceCore* core) {
    if (QuvserviceManage* manager = core->serviceManager()) {
      id.account = manager->loginUserName();
      id.appId = manager->loginAppId();
      id.deviceNo = manager->loginDeviceNumber();
      id.deviceType = manager->loginDeviceType();
      id.softVersion = manager->sdkVersion();
    }
  });
  return id;
}

std::string WobParams(const MediaInfo& m, uint32_t fileId, const Identity& id) {
  const std::string text =
      "{ 'msgType':'" + std::to_string(m.msgType) + "','msgSender':'" + ParamText(id.account) + "','msgReceiver':'" +
      ParamText(m.receiver) + "','msgDomain':'" + ParamText((m.flags & kMediaFlagDomain) ? m.domain : "") +
      "','msgFileName':'" + ParamText(std::string(m.originalFileName).substr(0, 255)) + "','appId':'" +
      ParamText(id.appId) + "','deviceNo':'" + ParamText(id.deviceNo) + "', 'deviceType':'" +
      std::to_string(id.deviceType) + "','msgId':'" + ParamText(m.linkId) + "|" + std::to_string(fileId) +
      "','anonymity':'" + std::to_string(m.isAnonymity != 0 ? 1 : 0) + "','softVersion':'" +
      ParamText(id.softVersion) + "','rotate':'" + std::to_string(m.rotate) + "','extOpts':'" +
      ParamText((m.flags & kMediaFlagExtOpts) ? m.extOpts : "") + "','osUAcc':'" + ParamText(m.osUAcc) + "'}";
  return Base64Text(text);
}

using Target = RequestTarget;

// The members of an upload answer; absent members leave their values.
struct Answer {
  int status = 0;
  std::string statusMsg;
  uint64_t offset = 0;
  bool hasOffset = false;
  std::string fileUrl;
  std::string downloadUrl;
};

// 0 and the members, or 171253 when the body is not a JSON object.
int ParseAnswer(const THttpResponse& response, Answer* answer) {
  cJSON* root = response.GetContentData() != nullptr ? cJSON_Parse(response.GetContentData()) : nullptr;
  if (root == nullptr || !cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return kFileErrJson;
  }
  if (FindAnswerMember(root, "statusCode") != nullptr) answer->status = AnswerStatusCode(root);
  if (FindAnswerMember(root, "statusMsg") != nullptr) answer->statusMsg = AnswerMemberText(root, "statusMsg");
  if (FindAnswerMember(root, "offset") != nullptr) {
    answer->hasOffset = AnswerMemberOffset(root, "offset", &answer->offset);
    // An offset that is none makes an accepted answer a refusal.
    if (!answer->hasOffset && answer->status == 0) answer->status = kFileErrJson;
  }
  if (FindAnswerMember(root, "fileUrl") != nullptr) answer->fileUrl = AnswerMemberText(root, "fileUrl");
  if (FindAnswerMember(root, "downloadurl") != nullptr) answer->downloadUrl = AnswerMemberText(root, "downloadurl");
  cJSON_Delete(root);
  return 0;
}

// Maps recvHttpResponse's failures.
int ReceiveCode(int received) {
  if (received == kHttpRecvClosed) return kFileErrClosed;
  if (received == kHttpRecvTimeout) return kFileErrTimeout;
  return kFileErrReceive;
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// 0 and the length, or 171257.
int OpenFile(const char* path, File* file, uint64_t* length) {
  file->reset(std::fopen(path, "rb"));
  if (!*file) return kFileErrOpen;
  if (fseeko(file->get(), 0, SEEK_END) != 0) return kFileErrOpen;
  const off_t end = ftello(file->get());
  if (end < 0 || fseeko(file->get(), 0, SEEK_SET) != 0) return kFileErrOpen;
  *length = static_cast<uint64_t>(end);
  return 0;
}

}  // namespace

void TFILEClient::SetCompressorForTest(Compressor compressor) {
  std::lock_guard<std::mutex> guard(g_compressor_lock);
  g_compressor = std::move(compressor);
}

int TFILEClient::getOffsetFromFileServer(uint32_t fileId, uint64_t* offset) {
  MediaThreadInfo info;
  int ret = MediaThreadInfoMapFind(fileId, &info);
  if (ret != 0) return ret;
  const MediaInfo& m = info.media;
  std::string sig;
  MakeFileSig(m.companyId, m.companyPwd, &sig, nullptr);
  const std::string query = "?sig=" + sig + "&token=" + EscapeRequestText(m.uuid) +
                            "&type=" + std::to_string(m.mcmType) + "&isBreak=1";
  Target target;
  ret = MakeTarget(*this, m.fileUrl, "/2015-03-26/Corp/" + EscapeRequestText(m.companyId) + "/Upload/Attach", query,
                   &target);
  if (ret != 0) return ret;
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  request.SetUrl(target.url.c_str());
  request.SetAccept("application/json");
  request.SetContentType("application/octet-stream");
  request.SetHost(target.hostValue.c_str());
  request.SetConnection("keep-alive");
  request.SetParams(WobParams(m, fileId, LoginIdentity(*this)).c_str());
  request.SetContentData(kHttpNoDataOnlyLength, 0);
  THttpResponse response;
  ret = RestExchange(target.host, target.port, target.tls, request, &response);
  if (ret == 0 && response.GetStatusCode() != 200) {
    ret = response.GetStatusCode() != 0 ? response.GetStatusCode() : kFileErrStatus;
  }
  if (ret != 0) return ret;
  FC_LOG_INFO("response.GetContentData()=%s", SafeCString(response.GetContentData()));
  Answer answer;
  ret = ParseAnswer(response, &answer);
  if (ret != 0) return ret;
  if (answer.status != 0) return answer.status;
  *offset = answer.offset;
  return 0;
}

namespace {

int CompressFile(const TFILEClient& client, const std::string& in, const std::string& out) {
  TFILEClient::Compressor compressor;
  {
    std::lock_guard<std::mutex> guard(g_compressor_lock);
    compressor = g_compressor;
  }
  if (compressor) return compressor(in, out);
  int ret = kFileErrArgument;
  client.WithCore([&](ServiceCore* core) { ret = core->parlix_compressFile2Gz(in.c_str(), out.c_str()); });
  return ret;
}

// What an upload read of its file: the bytes sent and the file's length.
struct UploadCounts {
  uint64_t sent = 0;
  uint64_t length = 0;
};

// An attach (or interactive) upload of the record's file on `client` (made
// here): the result, the offset reached and the answer's file URL.
int UploadMediaOn(TFILEClient& self, uint32_t fileId, bool interactive, MediaThreadInfo* info, uint64_t* offset_out,
                  std::string* file_url_out, UploadCounts* counts, std::unique_ptr<Vrq_THttpClient>& client) {
  MediaInfo& m = info->media;
  uint64_t server_offset = 0;
  if (!interactive && m.offset != 0) {
    const int ret = self.getOffsetFromFileServer(fileId, &server_offset);
    if (ret != 0) return ret;
  }
  File file;
  uint64_t length = 0;
  int ret = OpenFile(m.fileName, &file, &length);
  if (ret != 0) return ret;
  counts->length = length;
  if (interactive && length > kMax32) return kFileErrArgument;
  uint64_t start = 0;
  if (interactive) {
    start = m.offset & kMax32;
  } else if (m.offset != 0) {
    if (server_offset >= length) return kFileErrOffset;
    start = server_offset;
  }
  if (start > length) return kFileErrOffset;
  if (start != 0 && fseeko(file.get(), static_cast<off_t>(start), SEEK_SET) != 0) return kFileErrOpen;
  *offset_out = start;

  std::string sig;
  TFILEClient::MakeFileSig(m.companyId, m.companyPwd, &sig, nullptr);
  const std::string query =
      "?sig=" + sig + "&token=" + EscapeRequestText(m.uuid) + "&type=" + std::to_string(m.mcmType);
  Target target;
  ret = MakeTarget(self, m.fileUrl, "/2015-03-26/Corp/" + EscapeRequestText(m.companyId) + "/Upload/Attach", query,
                   &target);
  if (ret != 0) return ret;
  const std::string params = WobParams(m, fileId, LoginIdentity(self));
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  request.SetUrl(target.url.c_str());
  request.SetAccept("application/json");
  request.SetContentType("application/octet-stream");
  request.SetHost(target.hostValue.c_str());
  request.SetConnection("keep-alive");
  request.SetParams(params.c_str());
  if (start != 0 || (interactive && m.offset != 0)) {
    char range[96];
    if (interactive) {
      std::snprintf(range, sizeof range, "bytes=%u-%u/%lu", static_cast<unsigned>(start),
                    static_cast<unsigned>(length), static_cast<unsigned long>(length));
    } else {
      std::snprintf(range, sizeof range, "bytes=%llu-%llu/%llu", static_cast<unsigned long long>(start),
                    static_cast<unsigned long long>(length), static_cast<unsigned long long>(length));
    }
    request.SetRange(range);
  }
  request.SetContentData(kHttpNoDataOnlyLength, static_cast<int64_t>(length - start));
  std::string head;
  if (request.Encode(&head) != 0) return kFileErrCompose;
  client = self.OpenConnection(target.host, target.port, target.tls, TFILEClient::DefaultTimeOutSec(), true, true,
                               &ret, TFILEClient::TransferDeadlineMs());
  if (!client) return ret;
  if (client->sendHttpRequestData(head.data(), static_cast<int64_t>(head.size())) != 0) return kFileErrSend;

  // An answer that comes before the body is complete is honoured.
  Answer answer;
  bool answered = false;
  auto take_early = [&]() -> int {
    THttpResponse early;
    const int got = TFILEClient::recvResponseData(client.get(), &early, fileId);
    if (got != 0) return got;
    const int parsed = ParseAnswer(early, &answer);
    if (parsed != 0) return parsed;
    m.statusMsg = answer.statusMsg.substr(0, 127);
    answered = true;
    return answer.status;
  };
  if (client->WaitReadable(0, 100000) > 0) {
    ret = take_early();
    if (ret != 0) return ret;
  }
  std::vector<char> buffer(kChunkBytes + params.size());
  uint64_t sent = 0;
  uint64_t position = start;
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (got == 0) break;
    if (!answered && client->WaitReadable(0, 0) > 0) {
      ret = take_early();
      if (ret != 0) return ret;
    }
    int status = 0;
    if (self.GetProcessStatus(fileId, &status) != 0 || status == 0) {
      FC_LOG_INFO("CANCEL_UP_NOW,ret=%d,fileId=%u,m_socket=%d", kFileErrStopped, fileId, -1);
      *offset_out = position;
      return kFileErrStopped;
    }
    if (client->sendHttpRequestData(buffer.data(), static_cast<int64_t>(got)) != 0) {
      *offset_out = position;
      return kFileErrSend;
    }
    sent += got;
    counts->sent = sent;
    position += got;
    *offset_out = position;
    ReportProgress(self, fileId, position, length);
  }
  if (length == 0 || (sent == 0 && start < length)) return kFileErrRead;
  if (!answered) {
    THttpResponse response;
    if (interactive) {
      const int received = client->recvHttpResponse(&response, 0);
      if (received != 0) return ReceiveCode(received);
      if (response.GetStatusCode() != 200) {
        return response.GetStatusCode() != 0 ? response.GetStatusCode() : kFileErrStatus;
      }
    } else {
      ret = TFILEClient::recvResponseData(client.get(), &response, fileId);
      if (ret != 0) return ret;
    }
    ret = ParseAnswer(response, &answer);
    if (ret != 0) return ret;
  }
  m.statusMsg = answer.statusMsg.substr(0, 127);
  if (answer.hasOffset) *offset_out = interactive ? (answer.offset & kMax32) : answer.offset;
  *file_url_out = answer.fileUrl;
  return answer.status;
}

// What the transfer's deadline cut off ends as a time-out.
int UploadMedia(TFILEClient& self, uint32_t fileId, bool interactive, MediaThreadInfo* info, uint64_t* offset_out,
                std::string* file_url_out, UploadCounts* counts) {
  std::unique_ptr<Vrq_THttpClient> client;
  const int ret = UploadMediaOn(self, fileId, interactive, info, offset_out, file_url_out, counts, client);
  return TFILEClient::TimeOutOr(client.get(), ret);
}

}  // namespace

void TFILEClient::onAsynUploadFile(uint32_t fileId) {
  MediaThreadInfo info;
  int ret = MediaThreadInfoMapFind(fileId, &info);
  if (ret != 0) return;
  MediaInfo& m = info.media;
  std::string temporary;
  if (m.msgType == 6) {
    temporary = std::string(m.fileName) + "_" + std::to_string(NextFileId()) + "_.quvgz";
    if (CompressFile(*this, m.fileName, temporary) == 0) {
      CopyText(m.fileName, temporary.c_str());
    } else {
      std::remove(temporary.c_str());
      temporary.clear();
      FC_LOG_ERR("compressFile2Gz err ,alter msgInfo.media.msgType=SERVICE_CORE_MSG_TYPE_FILE_UNCOMPRESS");
      m.msgType = 7;
    }
  }
  uint64_t offset = 0;
  std::string file_url;
  UploadCounts counts;
  ret = UploadMedia(*this, fileId, false, &info, &offset, &file_url, &counts);
  if (!temporary.empty()) std::remove(temporary.c_str());
  FC_LOG(ret == 0 ? kTraceInfo : kTraceErr,
         "onAsynUploadFile,ret=%d,fileId=%u,offset=%llu,readlen=%llu,dwfilelenth=%llu,statusMsg=%s", ret, fileId,
         static_cast<unsigned long long>(offset), static_cast<unsigned long long>(counts.sent),
         static_cast<unsigned long long>(counts.length), m.statusMsg.c_str());
  ReportUploadFile(*this, fileId, ret, offset, &info, file_url.c_str());
}

void TFILEClient::onAsynUploadInteractiveFile(uint32_t fileId) {
  std::lock_guard<std::mutex> one_at_a_time(interactive_upload_lock_);
  MediaThreadInfo info;
  if (MediaThreadInfoMapFind(fileId, &info) != 0) return;
  uint64_t offset = 0;
  std::string file_url;
  UploadCounts counts;
  const int ret = UploadMedia(*this, fileId, true, &info, &offset, &file_url, &counts);
  FC_LOG(ret == 0 ? kTraceInfo : kTraceErr, "onAsynUploadInteractiveFile,ret=%d,fileId=%u,offset=%u,statusMsg=%s",
         ret, fileId, static_cast<unsigned>(offset), info.media.statusMsg.c_str());
  ReportUploadFile(*this, fileId, ret, offset, &info, file_url.c_str());
}

namespace {

// Log and VTM uploads: one POST of `length` bytes from `next`, judged by a
// 200 answer's "statusCode" (171252 for any other status).
int UploadPlain(TFILEClient& self, uint32_t fileId, const Target& target, bool close, uint64_t length,
                             const std::function<size_t(char*, size_t)>& next, THttpResponse* response,
                             Answer* answer) {
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  request.SetUrl(target.url.c_str());
  request.SetAccept("application/json");
  request.SetContentType("application/octet-stream");
  request.SetHost(target.hostValue.c_str());
  request.SetConnection(close ? "close" : "keep-alive");
  request.SetContentData(kHttpNoDataOnlyLength, static_cast<int64_t>(length));
  std::string head;
  if (request.Encode(&head) != 0) return kFileErrCompose;
  int ret = 0;
  std::unique_ptr<Vrq_THttpClient> client =
      self.OpenConnection(target.host, target.port, target.tls, TFILEClient::DefaultTimeOutSec(), true, true, &ret,
                          TFILEClient::TransferDeadlineMs());
  if (!client) return ret;
  // What the transfer's deadline cuts off ends as a time-out.
  const auto failed = [&](int code) { return TFILEClient::TimeOutOr(client.get(), code); };
  if (client->sendHttpRequestData(head.data(), static_cast<int64_t>(head.size())) != 0) return failed(kFileErrSend);
  std::vector<char> buffer(kChunkBytes);
  uint64_t sent = 0;
  while (sent < length) {
    const size_t got = next(buffer.data(), buffer.size());
    if (got == 0) break;
    int status = 0;
    if (self.GetProcessStatus(fileId, &status) != 0 || status == 0) return kFileErrStopped;
    if (client->sendHttpRequestData(buffer.data(), static_cast<int64_t>(got)) != 0) return failed(kFileErrSend);
    sent += got;
    ReportProgress(self, fileId, sent, length);
  }
  const int received = client->recvHttpResponse(response, 0);
  if (received != 0 || response->GetStatusCode() != 200) return failed(kFileErrStatus);
  ret = ParseAnswer(*response, answer);
  return ret != 0 ? ret : answer->status;
}

}  // namespace

void TFILEClient::onAsynUploadLogFile(uint32_t fileId) {
  MediaThreadInfo info;
  if (MediaThreadInfoMapFind(fileId, &info) != 0) return;
  const MediaInfo& m = info.media;
  const Identity id = LoginIdentity(*this);
  const std::string query = "?appId=" + EscapeRequestText(id.appId) + "&userName=" + EscapeRequestText(id.account) +
                            "&fileName=" + EscapeRequestText(BaseName(m.fileName));
  Target target;
  File file;
  uint64_t length = 0;
  THttpResponse response;
  Answer answer;
  int ret = OpenFile(m.fileName, &file, &length);
  if (ret == 0 && length > kMax32) ret = kFileErrArgument;
  if (ret == 0) {
    ret = MakeTarget(*this, m.fileUrl, "/2015-03-26/Corp/" + EscapeRequestText(m.companyId) + "/Upload/Log", query,
                     &target);
  }
  if (ret == 0) {
    ret = UploadPlain(*this, fileId, target, true, length,
                      [&](char* out, size_t size) { return std::fread(out, 1, size, file.get()); }, &response,
                      &answer);
  }
  FC_LOG(ret == 0 ? kTraceInfo : kTraceErr, "onAsynUploadLogFile,ret=%d,msgId=%u,fileName=%s,strUri=%s,ContentData()=%s",
         ret, fileId, m.fileName, target.url.c_str(), SafeCString(response.GetContentData()));
  ReportUploadLogFile(*this, fileId, ret);
}

namespace {

void UploadVtm(TFILEClient& self, uint32_t fileId, bool from_buffer) {
  MediaThreadInfo info;
  if (self.MediaThreadInfoMapFind(fileId, &info) != 0) return;
  const MediaInfo& m = info.media;
  const Identity id = LoginIdentity(self);
  std::string sig;
  TFILEClient::MakeFileSig(m.companyId, m.companyPwd, &sig, nullptr);
  const std::string callback = Base64Text((m.flags & kMediaFlagDomain) ? m.domain.substr(0, 1023) : "");
  const std::string path = "/2015-03-26/Corp/" + EscapeRequestText(m.companyId) +
                           "/Upload/VTM?appId=" + EscapeRequestText(id.appId) +
                           "&userName=" + EscapeRequestText(id.account) +
                           "&fileName=" + EscapeRequestText(BaseName(m.fileName)) + "&callbackurl=" + callback +
                           "&sig=" + sig;
  Target target;
  File file;
  uint64_t length = 0;
  size_t taken = 0;
  THttpResponse response;
  Answer answer;
  int ret = 0;
  if (from_buffer) {
    if (!m.buf) ret = kFileErrArgument;
    length = m.buf ? m.buf->size() : 0;
  } else {
    ret = OpenFile(m.fileName, &file, &length);
    if (ret == 0 && length > kMax32) ret = kFileErrArgument;
  }
  if (ret == 0) ret = MakeTarget(self, "", path, "", &target);
  if (ret == 0) {
    ret = UploadPlain(self, fileId, target, false, length,
                      [&](char* out, size_t size) -> size_t {
                        if (!from_buffer) return std::fread(out, 1, size, file.get());
                        const size_t n = std::min(size, m.buf->size() - taken);
                        std::memcpy(out, m.buf->data() + taken, n);
                        taken += n;
                        return n;
                      },
                      &response, &answer);
  }
  FC_LOG(ret == 0 ? kTraceInfo : kTraceErr, "ret=%d,fileId=%u,sDownloadUrl=%s", ret, fileId,
         answer.downloadUrl.c_str());
  ReportUploadVtm(self, fileId, ret, &info, answer.downloadUrl.c_str());
}

}  // namespace

void TFILEClient::onAsynUploadVTMFile(uint32_t fileId) { UploadVtm(*this, fileId, false); }

void TFILEClient::onAsynUploadVTMBuf(uint32_t fileId) { UploadVtm(*this, fileId, true); }

}  // namespace vantor
