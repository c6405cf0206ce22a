// Download bodies: media files of messages and interactive files, streamed
// straight into their local files and resumable from what is on disk, and
// the service core's configuration (server-address) file. Each opens one
// connection, sends one request, reads the answer's head itself (byte by
// byte, so no body byte is taken with it) and streams the body through one
// buffer.
#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "http/FileClientLog.h"
#include "http/FileClientReports.h"
#include "http/FileClientRequests.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

// Lines that name the body they belong to (a media download logs under
// onAsynDownloadFile or onAsynDownloadInteractiveFile).
#define DL_LOG(level, fn, ...) WriteTraceLog("FileClient", __LINE__, (fn), (level), __VA_ARGS__)

constexpr int kBufferBytes = 10240;
constexpr int kMediaSocketTimeOutSec = 20;
constexpr int kMediaHeadTimeOutSec = 60;
constexpr int kMediaHeadLimit = 10240;
constexpr int kConfigHeadLimit = 1024;
// Each read waits at most this long, so that a stop is seen between reads.
constexpr int kReadSliceMs = 200;

std::atomic<int> g_stallLimitMs{TFILEClient::kDownloadStallLimitMs};

uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

bool StartsWithNoCase(const std::string& line, const char* name) {
  const size_t n = std::strlen(name);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// The decimal number at `text` after blanks; false without a digit.
bool ParseNumber(const char* text, uint64_t* out) {
  while (*text == ' ' || *text == '\t') ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  *out = std::strtoull(text, &end, 10);
  return true;
}

// What a download reads of an answer's head.
struct Head {
  int status = 0;
  bool hasLength = false;
  uint64_t length = 0;
  bool hasRange = false;
  uint64_t rangeStart = 0;
  bool transferEncoding = false;
};

int StatusOf(const char* head) {
  char version[32] = {};
  int status = 0;
  if (std::sscanf(head, "%31s %d", version, &status) != 2) return 0;
  return status;
}

// The fields of a head whose blank line must end within `limit` bytes:
// 0, 171261 (no blank line), 171262 (beyond the limit) or 171263 (a field
// that cannot be read).
int ParseHeadFields(const char* data, int length, int limit, Head* head) {
  const std::string text(data, static_cast<size_t>(length));
  const size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) return kFileErrNoBody;
  if (blank + 4 > static_cast<size_t>(limit)) return kFileErrHeadTooLong;
  size_t at = text.find("\r\n");
  while (at != std::string::npos && at < blank) {
    at += 2;
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, std::min<size_t>(end - at, static_cast<size_t>(limit - 1)));
    if (StartsWithNoCase(line, "content-length:")) {
      if (!ParseNumber(line.c_str() + 15, &head->length)) return kFileErrReceive;
      head->hasLength = true;
    } else if (StartsWithNoCase(line, "Content-Range:")) {
      // "bytes 1000-2999/3000"; the unit may follow the colon at once.
      std::string value = line.substr(14, 31);
      size_t i = value.find_first_not_of(" \t");
      if (i != std::string::npos && StartsWithNoCase(value.substr(i), "bytes")) i += 5;
      if (i == std::string::npos || !ParseNumber(value.c_str() + std::min(i, value.size()), &head->rangeStart)) {
        return kFileErrReceive;
      }
      head->hasRange = true;
    } else if (StartsWithNoCase(line, "Transfer-Encoding:")) {
      head->transferEncoding = true;
    }
    at = end;
  }
  return 0;
}

// recvHttpResponseDataHead's result as a download's code; 0 for a head.
int HeadReadCode(int received) {
  if (received > 0) return 0;
  if (received == kHttpHeadClosed) return kFileErrClosed;
  if (received == kHttpHeadTimeout) return kFileErrTimeout;
  return kFileErrReceive;
}

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// How long the next read may wait: the slice, but never past the stall
// limit counted from the last data.
int NextWait(uint64_t last_data_ms, int stall_ms) {
  const uint64_t waited = NowMs() - last_data_ms;
  if (waited >= static_cast<uint64_t>(stall_ms)) return 0;
  return static_cast<int>(std::min<uint64_t>(kReadSliceMs, static_cast<uint64_t>(stall_ms) - waited));
}

// One media download, run on its worker thread.
class MediaDownload {
 public:
  MediaDownload(TFILEClient& client, uint32_t fileId, const char* function, bool interactive)
      : self_(client), fileId_(fileId), fn_(function), interactive_(interactive) {}

  void Run() {
    MediaThreadInfo info;
    const int found = self_.MediaThreadInfoMapFind(fileId_, &info);
    if (found != 0) {
      DL_LOG(kTraceErr, fn_, "MediaThreadInfoMapFind ret=%d,fileId=%u", found, fileId_);
      return;
    }
    const MediaInfo& m = info.media;
    const int ret = TFILEClient::TimeOutOr(client_.get(), Transfer(m));
    client_.reset();
    file_.reset();
    DL_LOG(ret == 0 ? kTraceInfo : kTraceErr, fn_, "%s,ret=%d,fileId=%u,offset=%llu", fn_, ret, fileId_,
           static_cast<unsigned long long>(current_));
    DownloadFileRecord record;
    record.fileType = m.msgType;
    record.localPath = m.fileName;
    ReportDownloadFile(self_, fileId_, ret, current_, &record);
  }

 private:
  int Transfer(const MediaInfo& m) {
    int ret = OpenLocalFile(m);
    if (ret != 0) return ret;
    RequestTarget target;
    ret = MakeDownloadTarget(self_, m.fileUrl, &target);
    if (ret != 0) {
      DL_LOG(kTraceErr, fn_, "ret=%d,fileId=%u,fileUrl=%s", ret, fileId_, m.fileUrl);
      return ret;
    }
    if (std::strstr(m.fileUrl, "http") != nullptr && target.hostValue.find(':') == std::string::npos) {
      DL_LOG(kTraceInfo, fn_, "%s,NO TCP port, default %d,fileId=%u", fn_, target.port, fileId_);
    }
    // The message's token goes with the request, as an upload's does, for
    // the file server to check. It is never logged.
    if (m.uuid[0] != '\0') {
      target.url += target.url.find('?') == std::string::npos ? "?token=" : "&token=";
      target.url += EscapeRequestText(m.uuid);
      if (target.url.size() > kMaxUrlBytes) return kFileErrArgument;
    }
    client_ = self_.OpenConnection(target.host, target.port, target.tls, kMediaSocketTimeOutSec, true, true, &ret,
                                   TFILEClient::TransferDeadlineMs());
    if (!client_) return ret;
    THttpRequest request;
    request.SetMethod(THttpRequest::kGet);
    request.SetUrl(target.url.c_str());
    request.SetAccept("application/octet-stream,*/*");
    request.SetHost(target.hostValue.c_str());
    if (resume_) {
      char range[48];
      std::snprintf(range, sizeof range, "bytes=%llu-", static_cast<unsigned long long>(start_));
      request.SetRange(range);
      request.SetAcceptRanges("bytes");
    }
    std::string bytes;
    if (request.Encode(&bytes) != 0 || bytes.size() >= static_cast<size_t>(kBufferBytes)) return kFileErrCompose;
    // A lost connection shows in the answer.
    if (client_->sendHttpRequestData(bytes.data(), static_cast<int64_t>(bytes.size())) != 0) {
      DL_LOG(kTraceErr, fn_, "sendHttpRequestData failed,fileId=%u", fileId_);
    }
    std::vector<char> buffer(static_cast<size_t>(kBufferBytes) + 1, '\0');
    const int received = client_->recvHttpResponseDataHead(buffer.data(), kBufferBytes, kMediaHeadTimeOutSec);
    ret = HeadReadCode(received);
    if (ret != 0) {
      DL_LOG(kTraceErr, fn_, "recvHttpResponseDataHead ret=%d,fileId=%u", received, fileId_);
      return ret;
    }
    Head head;
    head.status = StatusOf(buffer.data());
    if (head.status != 200 && head.status != 206) {
      DL_LOG(kTraceErr, fn_, "response.GetStatusCode()=%d,msgId=%u", head.status, fileId_);
      return head.status == 0 ? kFileErrStatus : head.status;
    }
    ret = ParseHeadFields(buffer.data(), received, kMediaHeadLimit, &head);
    if (ret != 0) return ret;
    // A chunked body would be stored with its framing.
    if (head.transferEncoding) {
      DL_LOG(kTraceErr, fn_, "Transfer-Encoding refused,fileId=%u", fileId_);
      return kFileErrReceive;
    }
    ret = Position(head);
    if (ret != 0) return ret;
    return Body(head, buffer.data());
  }

  int OpenLocalFile(const MediaInfo& m) {
    const char* path = m.fileName;
    resume_ = m.offset != 0;
    if (!resume_) {
      file_.reset(std::fopen(path, "wb+"));
    } else {
      // Made when missing, then opened for writing in place.
      FilePtr made(std::fopen(path, "ab+"));
      if (made) {
        made.reset();
        file_.reset(std::fopen(path, "rb+"));
      }
    }
    if (!file_) {
      DL_LOG(kTraceErr, fn_, "open failed,fileId=%u,fileName=%s", fileId_, path);
      return kFileErrOpen;
    }
    if (resume_) {
      if (fseeko(file_.get(), 0, SEEK_END) != 0) return kFileErrOpen;
      const off_t length = ftello(file_.get());
      if (length < 0) return kFileErrOpen;
      DL_LOG(kTraceInfo, fn_, "fileId=%u,offset=%lld", fileId_, static_cast<long long>(length));
      start_ = std::min<uint64_t>(m.offset, static_cast<uint64_t>(length));
      if (fseeko(file_.get(), static_cast<off_t>(start_), SEEK_SET) != 0) return kFileErrOpen;
    }
    current_ = start_;
    return 0;
  }

  // Where the body's first byte goes, and where it ends.
  int Position(const Head& head) {
    uint64_t first = current_;
    if (head.status == 200) {
      // The whole file: it replaces whatever is on disk, from byte 0.
      if (current_ != 0) {
        DL_LOG(kTraceInfo, fn_, "whole file for a resume,fileId=%u,offset=%llu", fileId_,
               static_cast<unsigned long long>(current_));
        std::fflush(file_.get());
        if (ftruncate(fileno(file_.get()), 0) != 0 || fseeko(file_.get(), 0, SEEK_SET) != 0) return kFileErrSeek;
      }
      first = 0;
    } else if (head.hasRange) {
      if (head.rangeStart > current_) {
        DL_LOG(kTraceErr, fn_, "Content-Range start=%llu,offset=%llu,fileId=%u",
               static_cast<unsigned long long>(head.rangeStart), static_cast<unsigned long long>(current_), fileId_);
        return kFileErrSeek;
      }
      first = head.rangeStart;
      if (fseeko(file_.get(), static_cast<off_t>(first), SEEK_SET) != 0) return kFileErrSeek;
    }
    current_ = first;
    known_ = head.hasLength;
    expected_ = known_ ? first + head.length : 0;
    return 0;
  }

  int Body(const Head&, char* buffer) {
    const int stall_ms = g_stallLimitMs.load();
    uint64_t last_data = NowMs();
    while (!known_ || current_ < expected_) {
      int status = 0;
      const int found = self_.GetProcessStatus(fileId_, &status);
      if (found != 0 || status == 0) {
        DL_LOG(kTraceInfo, fn_, "CANCEL_DOWN_NOW,ret=%d,fileId=%u", kFileErrStopped, fileId_);
        return kFileErrStopped;
      }
      // Past the deadline nothing more is taken, even bytes already waiting:
      // a peer that keeps a byte ready holds the transfer no longer.
      if (client_->expired()) {
        DL_LOG(kTraceErr, fn_, "ret=%d,fileId=%u,offset=%llu,transfer deadline passed", kFileErrTimeout, fileId_,
               static_cast<unsigned long long>(current_));
        return kFileErrTimeout;
      }
      std::memset(buffer, 0, static_cast<size_t>(kBufferBytes));
      int want = kBufferBytes;
      if (known_) want = static_cast<int>(std::min<uint64_t>(kBufferBytes, expected_ - current_));
      const int got = client_->recvHttpResponseDataOnce(buffer, want, NextWait(last_data, stall_ms));
      if (got > 0) {
        const size_t written = std::fwrite(buffer, 1, static_cast<size_t>(got), file_.get());
        if (written != static_cast<size_t>(got)) {
          DL_LOG(kTraceErr, fn_, "ret=%d,fileId=%u,NumToWrite=%ld,msglen=%d", kFileErrWrite, fileId_,
                 static_cast<long>(written), got);
          return kFileErrWrite;
        }
        current_ += static_cast<uint64_t>(got);
        DL_LOG(kTraceDebug, fn_, "ret=%d,fileId=%u,offset=%llu,filelen=%llu,NumToWrite=%ld", 0, fileId_,
               static_cast<unsigned long long>(current_), static_cast<unsigned long long>(expected_),
               static_cast<long>(written));
        ReportProgress(self_, fileId_, current_, known_ ? expected_ : current_);
        last_data = NowMs();
      } else if (got == 0) {
        // Without a length the close is the body's end.
        if (!known_) return 0;
        DL_LOG(kTraceErr, fn_, "peer closed,ret=%d,fileId=%u,offset=%llu", kFileErrClosed, fileId_,
               static_cast<unsigned long long>(current_));
        return kFileErrClosed;
      } else if (client_->expired()) {
        continue;  // told above
      } else if (NowMs() - last_data >= static_cast<uint64_t>(stall_ms)) {
        if (interactive_) {
          DL_LOG(kTraceErr, fn_, "FILE_RECV_BLOCK,ret=%d,fileId=%u", kFileErrTimeout, fileId_);
        } else {
          DL_LOG(kTraceErr, fn_, "ret=%d,fileId=%u,no data for %d ms", kFileErrTimeout, fileId_, stall_ms);
        }
        return kFileErrTimeout;
      }
    }
    if (known_ && current_ != expected_) {
      DL_LOG(kTraceErr, fn_, "ret=%d,fileId=%u,offset=%llu,m_nContentLen=%lld", kFileErrShort, fileId_,
             static_cast<unsigned long long>(current_), static_cast<long long>(expected_));
      return kFileErrShort;
    }
    return 0;
  }

  TFILEClient& self_;
  const uint32_t fileId_;
  const char* const fn_;
  const bool interactive_;
  std::unique_ptr<Vrq_THttpClient> client_;
  FilePtr file_;
  bool resume_ = false;
  bool known_ = false;
  uint64_t start_ = 0;
  uint64_t current_ = 0;
  uint64_t expected_ = 0;
};

}  // namespace

void TFILEClient::SetDownloadStallLimitForTest(int ms) { g_stallLimitMs = ms > 0 ? ms : kDownloadStallLimitMs; }

void TFILEClient::onAsynDownloadFile(uint32_t fileId) {
  MediaDownload(*this, fileId, "onAsynDownloadFile", false).Run();
}

void TFILEClient::onAsynDownloadInteractiveFile(uint32_t fileId) {
  std::lock_guard<std::mutex> one_at_a_time(interactive_download_lock_);
  MediaDownload(*this, fileId, "onAsynDownloadInteractiveFile", true).Run();
}

// --- the configuration file ---

int TFILEClient::AsynDownloadConfigFile(uint32_t* id, const char* url, const char* token, const char* company_id,
                                        const char* file, uint32_t offset, uint32_t version, int type, int extra) {
  FC_LOG_INFO("fileIdOut=%u,fileUrl=%s,companyId=%s,fileName=%s,offset=%u,version=%u,type=%d",
              id != nullptr ? *id : 0u, SafeCString(url), SafeCString(company_id), SafeCString(file), offset, version,
              type);
  if (token == nullptr || token[0] == '\0' || company_id == nullptr || company_id[0] == '\0' || file == nullptr ||
      file[0] == '\0') {
    return kFileErrArgument;
  }
  ConfigDownloadTransport transport;
  {
    std::lock_guard<std::mutex> guard(hooks_lock_);
    transport = download_transport_;
  }
  uint32_t local = 0;
  uint32_t* serial = id != nullptr ? id : &local;
  if (transport) {
    if (*serial == 0) *serial = NextFileId();
    return transport(*serial, url != nullptr ? url : "", file);
  }
  MediaThreadInfo info;
  MediaInfo& m = info.media;
  CopyText(m.fileUrl, url);
  CopyText(m.uuid, token);
  CopyText(m.companyId, company_id);
  CopyText(m.fileName, file);
  m.offset = offset;
  m.msgType = type;
  m.intParam1 = static_cast<int32_t>(version);
  m.intParam2 = extra;
  const int ret = QueueOperation(serial, std::move(info), &DoDownConfigFileProc, 0);
  if (ret != 0) FC_LOG_ERR("MediaThreadInfoMapInsert,fileIdOut=%u,ret=%d", *serial, ret);
  return ret;
}

void TFILEClient::onAsynDownloadConfigFile(uint32_t fileId) {
  MediaThreadInfo info;
  const int found = MediaThreadInfoMapFind(fileId, &info);
  if (found != 0) {
    FC_LOG_ERR("MediaThreadInfoMapFind ret=%d,fileId=%u", found, fileId);
    return;
  }
  const MediaInfo& m = info.media;
  uint64_t current = 0;
  // The target is replaced only by a whole answer: a failed download leaves
  // the file as it was.
  const std::string target_file = m.fileName;
  const std::string part_file = target_file + "." + std::to_string(fileId) + ".part";
  int ret = 0;
  {
    FilePtr file(std::fopen(part_file.c_str(), "wb"));
    std::unique_ptr<Vrq_THttpClient> client;
    auto run = [&]() -> int {
      if (!file) return kFileErrOpen;
      std::string sig, stamp;
      MakeFileSig(m.companyId, m.uuid, &sig, &stamp);
      RequestTarget target;
      int r = MakeTarget(*this, m.fileUrl,
                         "/2015-03-26/Corp/" + EscapeRequestText(m.companyId) + "/Download/Attach", "?sig=" + sig,
                         &target);
      if (r != 0) return r;
      client = OpenConnection(target.host, target.port, target.tls, DefaultTimeOutSec(), true, true, &r,
                              TransferDeadlineMs());
      if (!client) return r;
      const std::string body = "{ 'type':'" + std::to_string(m.msgType) + "','version':'" +
                               std::to_string(static_cast<uint32_t>(m.intParam1)) + "'}";
      THttpRequest request;
      request.SetMethod(THttpRequest::kPost);
      request.SetUrl(target.url.c_str());
      request.SetAccept("application/json");
      request.SetContentType("application/octet-stream");
      request.SetAuthorization(stamp.c_str());
      request.SetHost(target.hostValue.c_str());
      if (m.offset != 0) {
        // The file was just emptied: the range starts at its length, 0.
        request.SetRange("bytes=0-");
        request.SetAcceptRanges("bytes");
      }
      request.SetContentData(body.c_str(), static_cast<int64_t>(body.size()));
      std::string bytes;
      if (request.Encode(&bytes) != 0 || bytes.size() >= static_cast<size_t>(kBufferBytes)) return kFileErrCompose;
      FC_LOG_INFO("fileId=%u,request=%s", fileId, MaskedRequest(bytes).c_str());
      if (client->sendHttpRequestData(bytes.data(), static_cast<int64_t>(bytes.size())) != 0) {
        FC_LOG_ERR("sendHttpRequestData failed,fileId=%u", fileId);
      }
      std::vector<char> buffer(static_cast<size_t>(kBufferBytes) + 1, '\0');
      const int received = client->recvHttpResponseDataHead(buffer.data(), kBufferBytes, 0);
      r = HeadReadCode(received);
      if (r != 0) return r;
      Head head;
      head.status = StatusOf(buffer.data());
      if (head.status != 200) {
        FC_LOG_ERR("response.GetStatusCode()=%d,msgId=%u", head.status, fileId);
        return head.status == 0 ? kFileErrStatus : head.status;
      }
      r = ParseHeadFields(buffer.data(), received, kConfigHeadLimit, &head);
      if (r != 0) return r;
      if (head.transferEncoding) return kFileErrReceive;
      if (head.hasRange) {
        if (head.rangeStart > current) return kFileErrSeek;
        current = head.rangeStart;
      }
      const int stall_ms = g_stallLimitMs.load();
      uint64_t last_data = NowMs();
      uint64_t body_received = 0;
      bool first_chunk = true;
      while (!head.hasLength || body_received < head.length) {
        int status = 0;
        if (GetProcessStatus(fileId, &status) != 0 || status == 0) {
          FC_LOG_INFO("CANCEL_DOWN_NOW,ret=%d,fileId=%u", kFileErrStopped, fileId);
          return kFileErrStopped;
        }
        std::memset(buffer.data(), 0, static_cast<size_t>(kBufferBytes) + 1);
        int want = kBufferBytes;
        if (head.hasLength) want = static_cast<int>(std::min<uint64_t>(kBufferBytes, head.length - body_received));
        const int got = client->recvHttpResponseDataOnce(buffer.data(), want, NextWait(last_data, stall_ms));
        if (got == 0) return head.hasLength ? kFileErrClosed : 0;
        if (got < 0) {
          if (client->expired() || NowMs() - last_data >= static_cast<uint64_t>(stall_ms)) return kFileErrTimeout;
          continue;
        }
        last_data = NowMs();
        body_received += static_cast<uint64_t>(got);
        if (first_chunk) {
          first_chunk = false;
          cJSON* root = cJSON_ParseWithLength(buffer.data(), static_cast<size_t>(got));
          const int code = AnswerStatusCode(root);
          cJSON_Delete(root);
          if (code != 0) {
            FC_LOG_ERR("statusCode=%d,fileId=%u", code, fileId);
            return code;
          }
        }
        const size_t written = std::fwrite(buffer.data(), 1, static_cast<size_t>(got), file.get());
        current += written;
        if (written != static_cast<size_t>(got)) return kFileErrWrite;
      }
      return 0;
    };
    ret = TimeOutOr(client.get(), run());
    client.reset();
    if (file && std::fclose(file.release()) != 0 && ret == 0) ret = kFileErrWrite;
  }
  if (ret == 0 && std::rename(part_file.c_str(), target_file.c_str()) != 0) ret = kFileErrOpen;
  if (ret != 0) std::remove(part_file.c_str());
  FC_LOG(ret == 0 ? kTraceInfo : kTraceErr, "onAsynDownloadConfigFile,ret=%d,fileId=%u,offset=%u", ret, fileId,
         static_cast<uint32_t>(current));
  ServiceCore::ServerFileRecord record;
  record.version = static_cast<uint32_t>(m.intParam1);
  record.url = m.fileUrl;
  record.reconnect = m.intParam2;
  ReportDownloadConfigFile(*this, fileId, ret, static_cast<uint32_t>(current), &record);
}

}  // namespace vantor
