/*
 * Moves whiteboard documents between the local data folder and the file server over HTTP. Each
 * transfer gets a request id and an entry in a locked map; its worker runs from its own copy of
 * that entry and looks back at the map between pieces to learn whether it was cancelled. A
 * document download opens a session with one state per page, starts a first batch, and lets each
 * finished page pick the next one until all pages have succeeded or used up their tries. Results
 * reach the application through callback slots, called on the transfer's thread. Shutdown first
 * refuses new transfers, then marks the running ones and waits for their threads.
 */
#include "FileService.h"

#include <cjson/cJSON.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "DocInfo.h"
#include "DrawManager.h"
#include "HttpClient.h"
#include "HttpMessage.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "image/Base64.h"
#include "utility/FileUtil.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace tavla {
namespace {

// g_instance owns the service and is touched only under the lock. g_current is the same pointer
// for readers that take no lock, so the two must be changed together.
std::mutex g_instanceLock;
std::unique_ptr<FileService> g_instance;
std::atomic<FileService*> g_current{nullptr};

// Longer texts are cut to these byte counts rather than refused.
constexpr size_t kMaxFileName = 1033;
constexpr size_t kMaxSessionId = 63;
constexpr size_t kMaxExtOpts = 511;
// Holds a serialised request head and, in a download, the answer's head and then the body pieces
// as well.
constexpr size_t kHeadBuffer = 10240;
// Lower case and without the dot, because ShareDocFileExtCheck lowers the extension before it
// looks it up here.
constexpr const char* kShareDocExts[] = {"doc", "docx", "xls",  "xlt", "xlsx", "ppt", "pps", "pptx", "pdf",
                                         "png", "jpg",  "jpeg", "gif", "bmp",  "txt", "html", "xml"};

// The count from the encoder includes one closing byte, which the string must not keep: "abc"
// gives a count of 5 and a result of 4 characters. A count of 0 or less gives an empty string.
std::string Base64(const std::string& text) {
  std::string out(static_cast<size_t>(base64_encode_len(static_cast<int>(text.size()))), '\0');
  const int n = base64_encode(&out[0], reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return out;
}

// Null becomes an empty string, so the result can be stored without a further check.
std::string Cut(const char* text, size_t limit) {
  std::string s = text != nullptr ? text : "";
  if (s.size() > limit) s.resize(limit);
  return s;
}

// Returns -1 when the file can't be examined, so a caller's test for "greater than 0" treats a
// missing file and an empty one alike.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // The result holds at most 2047 bytes; vsnprintf cuts longer text and still terminates it.
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Room 7, document 3, page 2 gives "7-3_2.png". clearBadFile spells out the same pattern, so a
// change here must be made there too.
std::string PageFileName(int64_t roomId, int32_t docId, int32_t page) {
  return Format("%lld-%d_%d.png", static_cast<long long>(roomId), docId, page);
}

// The image type from a file's first bytes: 0 PNG (also the fallback), 1 JPEG, 2 BMP.
int ImageTypeOf(const std::string& path) {
  // Zeroed and checked together with the number of bytes read, so a file shorter than a signature
  // can't match it. A file that can't be opened also counts as PNG.
  unsigned char head[4] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n >= 4 && head[0] == 0x89 && head[1] == 0x50 && head[2] == 0x4E && head[3] == 0x47) return 0;
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) return 1;
  if (n >= 2 && head[0] == 0x42 && head[1] == 0x4D) return 2;
  return 0;
}

// A header line's value when the line starts with `name` (any case).
bool HeaderValue(const std::string& line, const char* name, std::string* value) {
  // The caller passes the name with its colon. The value keeps the blank that usually follows, so
  // callers must skip it or use a parser that does, as strtoull does.
  const size_t n = std::strlen(name);
  if (line.size() < n || strncasecmp(line.c_str(), name, n) != 0) return false;
  *value = line.substr(n);
  return true;
}

}  // namespace

// One state per page, page p at index p - 1. The count must not be negative, since it is converted
// to an unsigned size; GetDocPageFilesFromServer checks the range before it builds a session.
MultiplexDownload_FileSession::MultiplexDownload_FileSession(int32_t pages, int32_t start)
    : pageCount(pages), startPage(start), m_pFileDownLoadStatusArr(static_cast<size_t>(pages)) {}

// Claims the next waiting page and returns its zero-based index, or -1 when none waits. The
// direction flips after each find, so loading spreads out on both sides of the start page. With 10
// pages, start page 5 and pages 3 to 7 already claimed, a forward search finds index 7 (page 8)
// and the following backward one finds index 1 (page 2). The caller must hold the session's lock.
int searchNextIndex(MultiplexDownload_FileSession& s) {
  auto& states = s.m_pFileDownLoadStatusArr;
  const int count = static_cast<int>(states.size());
  int waiting = 0;
  for (const auto& st : states) waiting += st.state == 0 ? 1 : 0;
  // Also catches an empty list, for which the clamp below would have an upper bound of -1.
  if (waiting == 0) {
    s.m_isOver = true;
    return -1;
  }
  const int origin = std::clamp(s.startPage - 1, 0, count - 1);
  auto search = [&](int dir) {
    for (int i = origin; i >= 0 && i < count; i += dir)
      if (states[static_cast<size_t>(i)].state == 0) return i;
    return -1;
  };
  int found = search(s.direction);
  // One side may be used up while the other still has waiting pages, for example when the start
  // page is the last one.
  if (found < 0) found = search(-s.direction);
  if (found < 0) return -1;
  s.direction = -s.direction;
  states[static_cast<size_t>(found)].state = 1;
  // The waiting pages were counted before this claim, so 1 means the last one has just been handed
  // out. m_isOver therefore says that nothing is left to start, not that every page has arrived.
  if (waiting == 1) s.m_isOver = true;
  return found;
}

// The usual call costs one atomic load. The release store pairs with the acquire load, so a thread
// that sees the pointer also sees the finished object; the second check under the lock stops two
// first callers from making two services.
FileService* FileService::getInstance() {
  if (FileService* current = g_current.load(std::memory_order_acquire)) return current;
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (!g_instance) {
    g_instance.reset(new FileService());
    g_current.store(g_instance.get(), std::memory_order_release);
  }
  return g_instance.get();
}

// Returns null instead of creating the service, for callers that must not bring it back during
// shutdown.
FileService* FileService::peekInstance() { return g_current.load(std::memory_order_acquire); }

// The shared pointer is cleared first, so peekInstance() gives null while the destructor waits for
// the transfers. The lock is held all that time: a getInstance() from another thread blocks and
// then makes a new service. A transfer thread must not call this, as the destructor would wait for
// that very thread.
void FileService::destroyInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  g_current.store(nullptr, std::memory_order_release);
  g_instance.reset();
}

FileService::FileService() {
  InitShareDocExt();
  // Called once a document's last page is settled: status 0 when every page arrived, 1 when at
  // least one failed.
  documentDone = [](int status, int64_t roomId, int32_t docId, int32_t pageCount, int type) {
    // From a transfer thread: a room service that is gone is not made anew.
    if (ServiceManage* svc = ServiceManage::peekInstance())
      svc->onDownloadPageStatus(status, roomId, docId, pageCount, type);
  };
}

// The detached threads use this object's members, so the destructor can't go on until the last of
// them has ended.
FileService::~FileService() {
  uninit();
  WaitForTransfers();
  std::lock_guard<std::mutex> map(mapLock_);
  threads_.clear();
}

// Returns when no started thread is left. It cancels nothing itself, so uninit() comes first
// wherever the wait should be short.
void FileService::WaitForTransfers() {
  std::unique_lock<std::mutex> hold(runLock_);
  runDone_.wait(hold, [this] { return running_.load() == 0; });
}

// Ends the current transfers but leaves the service usable: stopping_ is cleared only after the
// wait, otherwise pages that are just finishing could start their successors and keep the count
// above zero.
void FileService::endTransfers() {
  uninit();
  WaitForTransfers();
  stopping_ = false;
}

int FileService::init() {
  stopping_ = false;
  return 0;
}

// Doesn't wait. The flag makes later uploads and downloads fail with kErrTransferCancelled,
// including retries and follow-up pages; a state of 0 makes each running worker stop at its next
// piece. The entries stay in the map until their workers remove them.
void FileService::uninit() {
  TAVLA_LOG(kLogDebug, "FileService::uninit()");
  stopping_ = true;
  std::lock_guard<std::mutex> hold(mapLock_);
  for (auto& [id, info] : threads_) info.state = 0;
}

void FileService::InitShareDocExt() {
  std::lock_guard<std::mutex> hold(configLock_);
  m_shareDocExtMap.clear();
  int n = 0;
  // The stored number is the position in the list, from 1. The check below asks only whether the
  // key is present.
  for (const char* ext : kShareDocExts) m_shareDocExtMap[ext] = ++n;
}

void FileService::SetDataPath(const char* path) {
  std::lock_guard<std::mutex> hold(configLock_);
  // "/var/app" becomes "/var/app/roomdata"; null or an empty path falls back to a folder below the
  // working directory.
  dataPath_ = path == nullptr || path[0] == '\0' ? std::string("./tavlaData") : std::string(path) + "/roomdata";
}

// Host and port change under one lock, and the workers copy both under one lock, so a transfer
// never mixes an old host with a new port. Separate calls to serverIp() and serverPort() don't
// give that guarantee.
void FileService::SetServerAddr(const std::string& host, int port) {
  std::lock_guard<std::mutex> hold(configLock_);
  host_ = host;
  port_ = port;
}

std::string FileService::serverIp() const {
  std::lock_guard<std::mutex> hold(configLock_);
  return host_;
}

int FileService::serverPort() const {
  std::lock_guard<std::mutex> hold(configLock_);
  return port_;
}

std::string FileService::GetDataPath() const {
  std::lock_guard<std::mutex> hold(configLock_);
  return dataPath_;
}

bool FileService::MakeDataDir(const std::string& relative) {
  // Keeps the new folder below the data folder. The test looks for two dots anywhere, so a name
  // such as "a..b" is refused as well.
  if (relative.find("..") != std::string::npos) return false;
  return MakeDirs((GetDataPath() + "/" + relative).c_str()) == 1;
}

bool FileService::MakeDocPath(int64_t roomId, int32_t docId) {
  return MakeDataDir(Format("%lld/%d", static_cast<long long>(roomId), docId));
}

// Returns 0 for an accepted extension and 1 for an unknown or missing one, so callers compare with
// 0. "Plan.PDF" is looked up as "pdf".
int FileService::ShareDocFileExtCheck(const char* fileName) const {
  const char* ext = fileName != nullptr ? FileExtension(BaseName(fileName)) : nullptr;
  if (ext == nullptr || ext[0] == '\0') {
    TAVLA_LOG(kLogError, "Error: get file ext failed\n");
    return 1;
  }
  // The cut only bounds the copy: it leaves 49 characters, far longer than any listed extension,
  // so it can't turn an unknown one into a match.
  std::string lower(ext, std::min<size_t>(std::strlen(ext), 49));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::lock_guard<std::mutex> hold(configLock_);
  return m_shareDocExtMap.count(lower) != 0 ? 0 : 1;
}

// ---- the transfer map ----

uint32_t FileService::TakeRequestId(uint32_t* reqIdInOut) {
  // A caller may bring its own id; 0 asks for a new one, which is written back so that the caller
  // can cancel the transfer or match its callbacks.
  if (reqIdInOut != nullptr && *reqIdInOut != 0) return *reqIdInOut;
  const uint32_t id = static_cast<uint32_t>(ServiceManage::getInstance()->getRequestID());
  if (reqIdInOut != nullptr) *reqIdInOut = id;
  return id;
}

// An id that is already in use is refused and its entry left as it was, so a second transfer can't
// take over the first one's cancel flag.
int FileService::Register(uint32_t reqId, const FileThreadInfo& info) {
  std::lock_guard<std::mutex> hold(mapLock_);
  return threads_.emplace(reqId, info).second ? 0 : kErrTransferRegistered;
}

// Hands out a copy, which the worker then reads without the lock. Later changes to the entry, such
// as a cancel, are not seen in the copy; Running() is there for that.
bool FileService::Fetch(uint32_t reqId, FileThreadInfo* out) {
  std::lock_guard<std::mutex> hold(mapLock_);
  const auto it = threads_.find(reqId);
  if (it == threads_.end()) return false;
  *out = it->second;
  return true;
}

// False for a cancelled transfer and also for one that is no longer registered, so a worker stops
// in both cases.
bool FileService::Running(uint32_t reqId) {
  std::lock_guard<std::mutex> hold(mapLock_);
  const auto it = threads_.find(reqId);
  return it != threads_.end() && it->second.state != 0;
}

void FileService::Unregister(uint32_t reqId) {
  std::lock_guard<std::mutex> hold(mapLock_);
  threads_.erase(reqId);
}

// The count goes up before the thread exists, so a wait that begins right afterwards already
// includes it. A page that starts its successor does so inside body(), before its own decrement,
// and the count can't touch zero between the two.
void FileService::StartThread(std::function<void()> body) {
  ++running_;
  std::thread([this, body = std::move(body)] {
    body();
    // Decrement and notify happen under runLock_, otherwise a waiter could check the count, miss
    // the notify and sleep on.
    std::lock_guard<std::mutex> hold(runLock_);
    if (--running_ == 0) runDone_.notify_all();
  }).detach();
}

// Only sets the flag. A result of 0 means that the request was noted, not that the transfer has
// ended; the worker sees it before its next piece and removes the entry itself.
int FileService::CancelTransfer(uint32_t reqId) {
  std::lock_guard<std::mutex> hold(mapLock_);
  const auto it = threads_.find(reqId);
  if (it == threads_.end()) return kErrNoSuchTransfer;
  it->second.state = 0;
  return 0;
}

// ---- uploads ----

int FileService::AsynUploadFile(uint32_t* reqIdInOut, int64_t roomId, int32_t fileType, const char* sessionId,
                                const char* filePath, const char* extOpts) {
  // Checks the arguments, registers the transfer and starts its thread. A return of 0 means only
  // that it was started; the outcome comes through onUploadFile. A room id of 0 or less stands for
  // the current room.
  if (roomId <= 0) roomId = ServiceManage::getInstance()->curRoomId.load();
  if (fileType < 1 || fileType > 3) return kErrFileType;
  if (sessionId == nullptr || filePath == nullptr || reqIdInOut == nullptr) {
    TAVLA_LOG(kLogError, "sessionId||fileName||reqIdOut==NULL");
    return kErrEmptyFileName;
  }
  if (sessionId[0] == '\0' || filePath[0] == '\0') {
    TAVLA_LOG(kLogError, "%s is empty", sessionId[0] == '\0' ? "sessionId" : "fileName");
    return kErrEmptyFileName;
  }
  // For type 3 the path is not opened as a local file but passed on to the server as it is, so its
  // extension is not checked.
  if (fileType != 3 && ShareDocFileExtCheck(filePath) != 0) {
    TAVLA_LOG(kLogError, "Error: file format not support\n");
    return kErrFileType;
  }
  TAVLA_LOG(kLogDebug, "AsynUploadFile(fileName:%s,fileType:%d,roomId:%lld)", filePath, fileType,
            static_cast<long long>(roomId));
  FileThreadInfo info;
  info.roomId = roomId;
  info.fileType = fileType;
  info.finfo.fileName = Cut(filePath, kMaxFileName);
  info.sessionId = Cut(sessionId, kMaxSessionId);
  if (extOpts != nullptr && extOpts[0] != '\0') info.extOpts = Cut(Base64(extOpts).c_str(), kMaxExtOpts);
  if (stopping_.load()) return kErrTransferCancelled;
  const uint32_t reqId = TakeRequestId(reqIdInOut);
  // Registration must come before the thread starts, because the worker's first step is to fetch
  // its entry and it gives up silently when there is none.
  if (Register(reqId, info) != 0) return kErrTransferRegistered;
  StartThread([this, reqId] {
    FileThreadInfo copy;
    if (!Fetch(reqId, &copy)) return;
    int32_t docId = -1;
    const int result = onAsynUploadFile(reqId, copy, &docId);
    // The id is released before the callback, so it is no longer registered when onUploadFile
    // runs.
    Unregister(reqId);
    if (result == 0) {
      // The room waits for the server's conversion of the new document.
      ServiceManage* svc = ServiceManage::peekInstance();
      TimeOutCheckInfo wait;
      wait.type = kTypeDocConvertWait;
      // Milliseconds are turned into seconds here, and the conversion task below gets the same
      // start time.
      wait.sendTime = GetTimestampMs() / 1000;
      wait.reqId = reqId;
      wait.extra = std::make_shared<ConvertWaitInfo>(ConvertWaitInfo{copy.roomId, docId, -1});
      if (svc != nullptr) {
        svc->TimeOutCheckInfoMapAdd(reqId, wait);
        svc->TimeOutCheckInfoMapSizeSetResSelectTimeOut();
        DocConvertTask task;
        task.roomId = copy.roomId;
        task.docId = docId;
        task.startTime = wait.sendTime;
        svc->DocConvertProcessAdd(reqId, task);
      }
    }
    // Success is reported as 200, while a failure keeps its own code. The document id stays -1 if
    // the server named none.
    const int code = result == 0 ? 200 : result;
    TAVLA_LOG(kLogInfo, "[APICALL] onUploadFile(%d, %d, %d)", reqId, code, docId);
    if (auto slot = g_tavlacbInterface.onUploadFile) slot(reqId, code, docId);
  });
  return 0;
}

// Runs on the transfer thread: builds the head, connects, sends the head and then the file in
// pieces, and reads the answer. Returns 0 on success, a local error code, or the status code found
// in the server's JSON.
int FileService::onAsynUploadFile(uint32_t reqId, const FileThreadInfo& info, int32_t* docIdOut) {
  std::string host;
  int port = 0;
  {
    std::lock_guard<std::mutex> hold(configLock_);
    host = host_;
    port = port_;
  }
  const bool agent = info.fileType == 3;
  FILE* file = nullptr;
  uint64_t size = 0;
  std::string name = info.finfo.fileName;
  if (!agent) {
    file = std::fopen(info.finfo.fileName.c_str(), "rb");
    if (file == nullptr) return kErrLocalFile;
    const int64_t length = FileSize(info.finfo.fileName);
    // An empty file is refused too; the range header below counts on it, since size - 1 would wrap
    // around for 0.
    if (length <= 0 || static_cast<uint64_t>(length) >= kMaxUploadBytes) {
      std::fclose(file);
      return kErrUploadSize;
    }
    size = static_cast<uint64_t>(length);
    // Names on this system are UTF-8 already.
    name = BaseName(info.finfo.fileName.c_str());
  }
  std::string user;
  if (ServiceManage* svc = ServiceManage::peekInstance()) svc->getUserId(user);
  // The parameters travel Base64-encoded in the request head, apart from the body, which is the
  // bare file.
  const std::string json = Format(
      "{ \"roomId\":\"%lld\",\"fileName\":\"%s\",\"userId\":\"%s\",\"reqId\":\"%u\",\"fileType\":\"%d\","
      "\"extOpts\":\"%s\"}",
      static_cast<long long>(info.roomId), name.c_str(), user.c_str(), reqId, info.fileType, info.extOpts.c_str());
  HttpRequest request;
  request.SetMethod(kHttpPost);
  request.SetUri(Format("http://%s:%d/%s", host.c_str(), port, agent ? "download_agent" : "upload").c_str());
  request.SetAccept("application/json");
  request.SetContentType(agent ? "text/plain" : "application/octet-stream");
  if (!agent) request.SetDisposition(("attachment;filename=\"" + name + "\"").c_str());
  request.SetHost(Format("%s:%d", host.c_str(), port).c_str());
  request.SetConnection("keep-alive");
  request.AddHeader("Session-ID", info.sessionId);
  request.SetWobParams(Base64(json).c_str());
  if (!agent) {
    // The end of the range is inclusive: 1000 bytes give "bytes=0-999/1000".
    request.SetRange(Format("bytes=%llu-%llu/%llu", 0ULL, static_cast<unsigned long long>(size - 1),
                            static_cast<unsigned long long>(size))
                         .c_str());
  }
  // The head is serialised without the body; only the size is passed along, and the file's bytes
  // follow in the loop below.
  request.SetData(kNoDataMarker, static_cast<int64_t>(size));
  std::vector<char> head(kHeadBuffer);
  int headLength = 0;
  // Clears the pointer after closing, so that a second call does nothing. Type 3 has no file, and
  // then the first call does nothing either.
  auto close = [&] {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  };
  if (request.Serialize(head.data(), head.size(), &headLength) != 0) {
    close();
    return kErrHttpHead;
  }
  HttpClient client(host, port);
  if (host.empty() || !client.SynHttpSetup()) {
    TAVLA_LOG(kLogError, "onAsynUploadFile, no connection to the file server %s:%d", host.c_str(), port);
    close();
    return kErrFileServerConnect;
  }
  if (client.sendHttpRequestData(head.data(), static_cast<size_t>(headLength)) != 0) {
    close();
    return kErrUploadSend;
  }
  uint64_t sent = 0;
  if (agent) {
    if (client.sendHttpRequestData("test", 4) != 0) return kErrUploadSend;
  } else {
    std::vector<char> piece(kTransferPiece);
    while (sent < size) {
      const size_t n = std::fread(piece.data(), 1, piece.size(), file);
      if (n == 0) break;
      // Checked before each send, so a cancel takes effect after at most one more piece.
      if (!Running(reqId)) {
        close();
        return kErrTransferCancelled;
      }
      if (client.sendHttpRequestData(piece.data(), n) != 0) {
        close();
        return kErrUploadSend;
      }
      sent += n;
      if (auto slot = g_tavlacbInterface.onRateOfProgress) slot(reqId, sent, size);
    }
    close();
  }
  HttpResponse response;
  client.recvHttpResponse(response);
  int result = 0;
  if (response.GetStatusCode() != 200) {
    TAVLA_LOG(kLogError, "onAsynUploadFile,response.GetStatusCode()=%d", response.GetStatusCode());
    result = kErrUploadStatus;
  } else {
    TAVLA_LOG(kLogInfo, "onAsynUploadFile,response.GetContentData()=%s", response.GetContentData().c_str());
    cJSON* root = cJSON_Parse(response.GetContentData().c_str());
    if (root == nullptr) {
      result = kErrUploadAnswerNotJson;
    } else {
      for (cJSON* item = root->child; item != nullptr; item = item->next) {
        // Only values sent as JSON strings are read, and keys match in any case.
        // {"statusCode":"0","docId":"42"} gives result 0 and document 42, while a bare number
        // would be skipped.
        if (!cJSON_IsString(item) || item->string == nullptr) continue;
        if (strcasecmp(item->string, "statusCode") == 0) result = std::atoi(item->valuestring);
        if (strcasecmp(item->string, "offset") == 0) TAVLA_LOG(kLogDebug, "offset=%s", item->valuestring);
        if (strcasecmp(item->string, "docId") == 0) *docIdOut = std::atoi(item->valuestring);
      }
      cJSON_Delete(root);
    }
  }
  TAVLA_LOG(kLogInfo, "onAsynUploadFile,ret=%d,reqId=%u,offset=%llu,readlen=%llu,dwfilelenth=%llu", result, reqId,
            0ULL, static_cast<unsigned long long>(sent), static_cast<unsigned long long>(size));
  return result;
}

// ---- downloads ----

std::shared_ptr<MultiplexDownload_FileSession> FileService::Session(int32_t docId) {
  // The caller gets a share in the session, so it stays valid even if another thread removes it
  // from the map meanwhile.
  std::lock_guard<std::mutex> hold(sessionsLock_);
  const auto it = sessions_.find(docId);
  return it != sessions_.end() ? it->second : nullptr;
}

// Mode 0 sends the result to onDowloadMultiplex_2, which does the retries and follow-ups. Each
// attempt gets a fresh request id. While the service is stopping the call starts nothing, and so
// the chain of pages ends.
void FileService::StartPage(const MultiplexDownload_FileSession& session, int32_t page) {
  uint32_t reqId = 0;
  AsynDownloadFile(&reqId, session.roomId, session.docId, page, 1,
                   PageFileName(session.roomId, session.docId, page).c_str(), 0, 0, true);
}

// Starts the download of a whole document. Returns 1 when it was started and 0 when the arguments
// are out of range or the document is already being loaded. The request is recorded before these
// checks, so docDownloads() lists refused ones too.
int FileService::GetDocPageFilesFromServer(int64_t roomId, int32_t docId, int32_t pages, int32_t type,
                                           int32_t curPageIndex, uint32_t tag) {
  TAVLA_LOG(kLogDebug, "GetDocPageFilesFromServer(roomId:%lld,docId:%d,pages:%d,type:%d,curPageIndex:%d, %u)",
            static_cast<long long>(roomId), docId, pages, type, curPageIndex, tag);
  {
    std::lock_guard<std::mutex> hold(recordLock_);
    docs_.push_back({roomId, docId, pages, type, curPageIndex, tag});
  }
  if (pages <= 0 || pages > kMaxDocPages || roomId < 0 || docId < 0 || curPageIndex < 1 || curPageIndex > pages) {
    TAVLA_LOG(kLogError, "Error: params is invalid\n");
    return 0;
  }
  DrawManager::getInstance()->setDocDownloadPages(roomId, docId);
  std::shared_ptr<MultiplexDownload_FileSession> session;
  {
    std::lock_guard<std::mutex> hold(sessionsLock_);
    // Sessions are keyed by the document id alone, so one document has at most one running
    // session.
    if (sessions_.count(docId) != 0) return 0;
    session = std::make_shared<MultiplexDownload_FileSession>(pages, curPageIndex);
    session->tag = tag;
    session->roomId = roomId;
    session->docId = docId;
    session->type = type;
    session->m_strDownloadPathPrefix = GetDataPath() + Format("/%lld/%d", static_cast<long long>(roomId), docId);
    MakeDirs(session->m_strDownloadPathPrefix.c_str());
    // The session must be in the map before any page runs, because the workers find their folder
    // and their page list through it.
    sessions_[docId] = session;
  }
  MakeDocPath(roomId, docId);
  std::vector<int32_t> first;
  {
    std::lock_guard<std::mutex> hold(session->lock);
    auto& states = session->m_pFileDownLoadStatusArr;
    if (pages <= kParallelPages) {
      for (int32_t p = 1; p <= pages; ++p) first.push_back(p);
      // The first batch covers the whole document, so no finished page needs to look for another.
      session->m_isOver = true;
    } else {
      const int32_t c = curPageIndex;
      first.push_back(c);
      // Takes the shown page and two neighbours on each side; a neighbour beyond an end moves by 5
      // to the other side of the group. With 10 pages, page 1 gives 1, 5, 2, 4, 3 and page 10
      // gives 10, 9, 6, 8, 7, so the five stay distinct.
      for (int32_t p : {c - 1, c + 1, c - 2, c + 2}) {
        if (p < 1) p += 5;
        if (p > pages) p -= 5;
        first.push_back(p);
      }
    }
    // Marked as claimed before anything starts, so that searchNextIndex can't hand out the same
    // page again.
    for (int32_t p : first)
      if (p >= 1 && p <= pages) states[static_cast<size_t>(p - 1)].state = 1;
  }
  // Every page of the first batch is registered before any runs, so a
  // quick page's follow-up never overtakes the batch.
  std::vector<std::function<void()>> launches;
  for (int32_t p : first) {
    if (p < 1 || p > pages) {
      TAVLA_LOG(kLogError, "Error: index is rangeout\n");
      continue;
    }
    uint32_t reqId = 0;
    std::function<void()> launch;
    QueueDownload(&reqId, roomId, docId, p, 1, PageFileName(roomId, docId, p).c_str(), 0, 0, &launch);
    if (launch) launches.push_back(std::move(launch));
  }
  {
    // Set before the first launch, since each page lowers the count as it ends. Pages that could
    // not be queued are left out.
    std::lock_guard<std::mutex> hold(session->lock);
    session->running = static_cast<int32_t>(launches.size());
  }
  if (pages > kParallelPages) {
    std::string list;
    for (int32_t p : first) list += std::to_string(p) + " ";
    TAVLA_LOG(kLogDebug, "first page is %d\n", first[0]);
    TAVLA_LOG(kLogDebug, "vec=[%s]\n", list.c_str());
  }
  for (size_t i = 0; i < launches.size(); ++i) {
    StartThread(launches[i]);
    // The shown page gets a head start.
    if (i == 0 && pages > kParallelPages) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 1;
}

// The return value tells whether the download was accepted, not how it ended, even in the
// synchronous case. That one runs on the caller's thread and is not counted in running_, so
// WaitForTransfers doesn't wait for it.
int FileService::AsynDownloadFile(uint32_t* reqIdInOut, int64_t roomId, int32_t docId, int32_t pageIndex,
                                  int32_t fileType, const char* fileName, uint64_t offset, int32_t mode, bool async) {
  std::function<void()> launch;
  const int result = QueueDownload(reqIdInOut, roomId, docId, pageIndex, fileType, fileName, offset, mode, &launch);
  if (!launch) return result;
  if (async) {
    StartThread(launch);
  } else {
    launch();
  }
  return result;
}

// Prepares a download without running it: on success *launch holds the work, on a refusal it stays
// empty. This lets a document register its whole first batch before any page starts.
int FileService::QueueDownload(uint32_t* reqIdInOut, int64_t roomId, int32_t docId, int32_t pageIndex,
                               int32_t fileType, const char* fileName, uint64_t offset, int32_t mode,
                               std::function<void()>* launch) {
  DrawManager* mgr = DrawManager::getInstance();
  if (reqIdInOut == nullptr || fileName == nullptr || fileName[0] == '\0') {
    mgr->setPageInfoStatus(roomId, docId, pageIndex, 4);
    return kErrEmptyFileName;
  }
  // The page is marked as loading before the worker exists, so the worker's final status, 0 for
  // done or 1 for failed, can't be overwritten by this one.
  mgr->setPageInfoStatus(roomId, docId, pageIndex, 3);
  {
    std::lock_guard<std::mutex> hold(recordLock_);
    started_.push_back({roomId, docId, pageIndex, fileType, Cut(fileName, kMaxFileName)});
  }
  FileThreadInfo info;
  info.offset = offset;
  info.roomId = roomId;
  info.docId = docId;
  info.fileType = fileType;
  info.finfo.fileName = Cut(fileName, kMaxFileName);
  info.pageIndex = pageIndex;
  info.mode = mode;
  if (stopping_.load()) return kErrTransferCancelled;
  const uint32_t reqId = TakeRequestId(reqIdInOut);
  if (Register(reqId, info) != 0) return kErrTransferRegistered;
  TAVLA_LOG(kLogDebug, "[0X%X] AsynDownloadFile,roomId=%lld,docId=%d,fileType=%d,fileName=%s,offset=%u", reqId,
            static_cast<long long>(roomId), docId, fileType, fileName, static_cast<unsigned>(offset));
  *launch = [this, reqId] {
    FileThreadInfo copy;
    const int result = onAsynDownloadFile(reqId, &copy);
    Unregister(reqId);
    TAVLA_LOG(kLogDebug, "[0X%X] onAsynDownloadFile,ret=%d,reqId=%u,offset=%llu", reqId, result, reqId,
              static_cast<unsigned long long>(copy.offset));
    // The entry was gone before the work began, so the copy holds no room or page to report on.
    if (result == kErrNoSuchTransfer) return;
    // Mode 0 belongs to a document session with its retries. Any other mode gets a single try,
    // reported straight to the application.
    if (copy.mode == 0) {
      onDowloadMultiplex_2(result, copy, reqId);
    } else {
      onDowloadPage(result, copy);
      onDowloadDefault(result, copy);
    }
  };
  return 0;
}

// Fetches one page into the document's folder. Returns 0 on success, the HTTP status when the
// server answers with anything but 200, or a transfer error code.
int FileService::onAsynDownloadFile(uint32_t reqId, FileThreadInfo* info) {
  if (!Fetch(reqId, info)) return kErrNoSuchTransfer;
  std::string prefix;
  if (auto session = Session(info->docId)) {
    prefix = session->m_strDownloadPathPrefix;
  } else {
    // A single page with no document download: its folder comes from the
    // data folder, so the page is fetched rather than left loading.
    prefix = GetDataPath() + Format("/%lld/%d", static_cast<long long>(info->roomId), info->docId);
    MakeDirs(prefix.c_str());
  }
  const std::string path = prefix + "/" + info->finfo.fileName;
  TAVLA_LOG(kLogInfo, "[0X%X] %s", reqId, path.c_str());
  // A page file with content counts as downloaded and the server isn't asked, so a damaged file
  // has to be removed with clearBadFile before the page can be fetched again.
  if (FileSize(path) > 0) {
    TAVLA_LOG(kLogWarn, "[0X%X] file %s had exists and filesize>0, so no need to download\n", reqId, path.c_str());
    return 0;
  }
  std::string host;
  int port = 0;
  {
    std::lock_guard<std::mutex> hold(configLock_);
    host = host_;
    port = port_;
  }
  // No file server known: the page fails as an unreachable one does, and
  // its tries and reports follow.
  if (host.empty()) {
    TAVLA_LOG(kLogError, "[0X%X] Error: no file server for %s", reqId, info->finfo.fileName.c_str());
    return kErrFileServerConnect;
  }
  // The body goes to a temporary name: a cut-off download leaves no page file.
  const std::string partial = path + ".part";
  FILE* file = std::fopen(partial.c_str(), "w+b");
  if (file == nullptr) return kErrLocalFile;
  // Every failure while the temporary file is open must leave through here, which closes and
  // deletes it and passes the code on.
  auto fail = [&](int code) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    std::remove(partial.c_str());
    return code;
  };
  std::string user;
  if (ServiceManage* svc = ServiceManage::peekInstance()) svc->getUserId(user);
  const std::string name = info->finfo.fileName.substr(0, 255);
  const std::string json =
      Format("{\"roomId\":\"%lld\",\"docId\":\"%d\",\"fileName\":\"%s\",\"userId\":\"%s\",\"reqId\":\"%u\","
             "\"fileType\":\"%d\"}",
             static_cast<long long>(info->roomId), info->docId, name.c_str(), user.c_str(), reqId, info->fileType);
  HttpRequest request;
  request.SetMethod(kHttpGet);
  request.SetUri(Format("http://%s:%d/download", host.c_str(), port).c_str());
  request.SetAccept("application/octet-stream");
  request.SetContentType("application/octet-stream");
  request.SetDisposition(("attachment;filename=" + info->finfo.fileName).c_str());
  request.SetHost(Format("%s:%d", host.c_str(), port).c_str());
  request.SetWobParams(Base64(json).c_str());
  std::vector<char> buffer(kHeadBuffer);
  int headLength = 0;
  if (request.Serialize(buffer.data(), buffer.size(), &headLength) != 0) return fail(kErrHttpHead);
  HttpClient client(host, port);
  if (!client.SynHttpSetup()) return fail(kErrFileServerConnect);
  if (client.sendHttpRequestData(buffer.data(), static_cast<size_t>(headLength)) != 0)
    return fail(kErrFileServerConnect);
  const int got = client.recvHttpResponseDataHead(buffer.data(), static_cast<int>(buffer.size()));
  // A head that fills the whole buffer is treated as not having fitted, so it is refused like a
  // missing one.
  if (got <= 0 || got >= static_cast<int>(buffer.size())) return fail(kErrDownloadNoHead);
  const std::string head(buffer.data(), static_cast<size_t>(got));
  char version[64] = "";
  int status = -1;
  // "HTTP/1.1 200 OK" gives 200. The width 63 leaves room for the terminator in version; an
  // unreadable line leaves status at -1, which then becomes the result.
  std::sscanf(head.c_str(), "%63s %d", version, &status);
  if (status != 200) {
    TAVLA_LOG(kLogError, "[0X%X] http statusCode not 200 OK, code=%d\n", reqId, status);
    return fail(status);
  }
  TAVLA_LOG(kLogDebug, "[0X%X] http statusCode is 200 OK, code=%d\n", reqId, status);
  // The head must end with the blank line, since the body is read from the connection right after
  // it.
  if (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) return fail(kErrDownloadHeadNoEnd);
  uint64_t length = 0;
  size_t at = 0;
  while (at < head.size()) {
    const size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? head.size() : end + 2;
    std::string value;
    if (HeaderValue(line, "content-length:", &value)) length = std::strtoull(value.c_str(), nullptr, 10);
    if (HeaderValue(line, "Content-Range:", &value)) {
      // For " bytes 0-999/1000" the unit starts at index 1 and the blank after it is at 6, so the
      // number is read from index 7 and gives 0. An answer that starts later is refused, because
      // the file is always written from its beginning.
      const size_t unit = value.find_first_not_of(' ');
      const size_t blank = value.find(' ', unit);
      const uint64_t first = std::strtoull(value.c_str() + (blank == std::string::npos ? unit : blank + 1), nullptr, 10);
      if (first > 0) return fail(kErrDownloadRange);
    }
  }
  uint64_t written = 0;
  while (written < length) {
    if (!Running(reqId)) return fail(kErrTransferCancelled);
    const int want = static_cast<int>(std::min<uint64_t>(kTransferPiece, length - written));
    const int n = client.recvHttpResponseData(buffer.data(), want);
    if (n > 0) {
      std::fwrite(buffer.data(), 1, static_cast<size_t>(n), file);
      written += static_cast<uint64_t>(n);
      TAVLA_LOG(kLogDebug, "[0X%X] onAsynDownloadFile,ret=%d,reqId=%u,offset=%llu,filelen=%llu", reqId, n, reqId,
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(length));
      if (auto slot = g_tavlacbInterface.onRateOfProgress) slot(reqId, written, length);
    }
    // A piece shorter than asked for means that the connection ended before the announced length,
    // so the partial file is dropped.
    if (n < want) {
      TAVLA_LOG(kLogError, "[0X%X] eof by remote, socket has closed by remote", reqId);
      return fail(kErrDownloadCut);
    }
  }
  // Closed before the type check and the rename: closing writes out the buffered bytes, without
  // which ImageTypeOf might not see the signature.
  std::fclose(file);
  file = nullptr;
  info->imageType = ImageTypeOf(partial);
  std::string target = path;
  // The extension follows the content, not the requested name: JPEG data for "7-3_2.png" is stored
  // as "7-3_2.jpg".
  if (info->imageType != 0) {
    const size_t dot = target.rfind('.');
    target = target.substr(0, dot + 1) + (info->imageType == 1 ? "jpg" : "bmp");
  }
  // Both names are in the same folder, so the page appears under its final name in one step and
  // never half written.
  if (std::rename(partial.c_str(), target.c_str()) != 0) {
    std::remove(partial.c_str());
    return kErrLocalFile;
  }
  return 0;
}

// Books the result of one page and decides what follows: another try of the same page, the next
// waiting page, the end of the document, or nothing. The decision is made under the session's lock
// and carried out after its release.
void FileService::onDowloadMultiplex_2(int result, const FileThreadInfo& info, uint32_t reqId) {
  TAVLA_LOG(kLogInfo, "[0X%X] ********onDownloadMultiplex_2(%d,%d)********\n", reqId, result, info.pageIndex);
  if (info.pageIndex <= 0) {
    TAVLA_LOG(kLogError, "[0X%X] Error: curPageIndex %d\n", reqId, info.pageIndex);
    return;
  }
  std::shared_ptr<MultiplexDownload_FileSession> session = Session(info.docId);
  if (!session || info.pageIndex > session->pageCount) {
    TAVLA_LOG(kLogError, "[0X%X] Error: Not Found Download Doc SessionInfo\n", reqId);
    return;
  }
  DrawManager* mgr = DrawManager::getInstance();
  const size_t slot = static_cast<size_t>(info.pageIndex - 1);
  int32_t next = -1;
  bool done = false, anyFailed = false;
  int32_t retry = 0;
  {
    std::unique_lock<std::mutex> hold(session->lock);
    FileDownLoadStatus& st = session->m_pFileDownLoadStatusArr[slot];
    --session->running;
    if (result != 0) {
      ++st.tries;
      if (st.tries < kPageTries) {
        TAVLA_LOG(kLogError, "[0X%X] Error: Download the %d page at the %d time\n", reqId, info.pageIndex, st.tries);
        retry = info.pageIndex;
        // The retry keeps this page's place among the running ones, so no other page may start in
        // its stead.
        ++session->running;
      } else {
        TAVLA_LOG(kLogDebug, "[0X%X] Error: Download the index %d page Failed,reach %d times\n", reqId, info.pageIndex,
                  st.tries);
        // The lock is released around the callback and the DrawManager call, so application code
        // never runs while it is held. The reference st stays valid, because the page list keeps
        // its size.
        hold.unlock();
        TAVLA_LOG(kLogInfo, "[0X%X] [APICALL] onDocPngOne(%lld, %d, %d)", reqId, static_cast<long long>(info.roomId),
                  info.docId, info.pageIndex);
        if (auto cb = g_tavlacbInterface.onDocPngOne)
          cb(kErrPageFailedThrice, info.roomId, info.docId, info.pageIndex, session->pageCount);
        mgr->setPageInfoStatus(info.roomId, info.docId, info.pageIndex, 1);
        hold.lock();
        st.state = 3;
        ++session->failed;
        ++session->finished;
      }
    } else {
      hold.unlock();
      mgr->setDocImageType(info.roomId, info.docId, info.imageType);
      mgr->setPageInfoStatus(info.roomId, info.docId, info.pageIndex, 0);
      TAVLA_LOG(kLogDebug, "[0X%X] Download the %d page success\n", reqId, info.pageIndex);
      if (auto cb = g_tavlacbInterface.onDocPngOne) cb(200, info.roomId, info.docId, info.pageIndex, session->pageCount);
      hold.lock();
      // Counts pages that are settled, failed ones included. With 4 pages, the third to finish
      // reports 0.75 if it succeeded; a failed page reports no progress itself.
      ++session->finished;
      st.state = 2;
      if (session->tag != 0) {
        const float progress = static_cast<float>(session->finished) / static_cast<float>(session->pageCount);
        TAVLA_LOG(kLogDebug, "[APICALL] onDocFilesDownloadOfProgress(%d,%f)", session->tag, progress);
        if (auto cb = g_tavlacbInterface.onDocFilesDownloadOfProgress) cb(session->tag, progress);
      }
    }
    if (retry == 0) {
      // The count was raised under the same hold of the lock, so two pages ending together can't
      // both miss the end.
      if (session->finished >= session->pageCount) {
        TAVLA_LOG(kLogDebug, "[0X%X] Multithreading Download Files Over:======Success:%d, Failed:%d======", reqId,
                  session->finished - session->failed, session->failed);
        done = true;
        anyFailed = session->failed > 0;
      } else if (session->m_isOver) {
        TAVLA_LOG(kLogDebug, "[0X%X] m_isOver is true, Thread terminal\n", reqId);
      } else if (session->running < kParallelPages) {
        const int index = searchNextIndex(*session);
        if (index < 0) {
          TAVLA_LOG(kLogDebug, "[0X%X] Waring: not found pageIndex to download", reqId);
        } else {
          // Turns the index back into a page number, and counts the page as running before the
          // lock is released, so that other finishing pages respect the limit.
          next = index + 1;
          ++session->running;
        }
      }
    }
  }
  if (retry != 0) {
    StartPage(*session, retry);
    return;
  }
  if (done) {
    {
      std::lock_guard<std::mutex> hold(sessionsLock_);
      const auto it = sessions_.find(info.docId);
      // Compares the session itself, so a newer one under the same id would stay. It is removed
      // before documentDone, so that the document can be requested again from there.
      if (it != sessions_.end() && it->second == session) sessions_.erase(it);
    }
    if (documentDone) documentDone(anyFailed ? 1 : 0, session->roomId, session->docId, session->pageCount, session->type);
    return;
  }
  if (next > 0) {
    TAVLA_LOG(kLogDebug, "[0X%X] Download next page %d\n", reqId, next);
    StartPage(*session, next);
  }
}

// Reports a page fetched outside the session's retry scheme: one failure is final. The page count
// comes from a running session of the document, or else from the DrawManager.
void FileService::onDowloadPage(int result, const FileThreadInfo& info) {
  TAVLA_LOG(kLogInfo, "************onDownloadPage(%d)************\n", result);
  int32_t count = -1;
  if (auto session = Session(info.docId)) count = session->pageCount;
  else count = DrawManager::getInstance()->getDocPageCount(info.roomId, info.docId);
  DrawManager::getInstance()->setPageInfoStatus(info.roomId, info.docId, info.pageIndex, result == 0 ? 0 : 1);
  if (result == 0) DrawManager::getInstance()->setDocImageType(info.roomId, info.docId, info.imageType);
  TAVLA_LOG(kLogInfo, "[APICALL] onDocPngOne(%lld, %d, %d)", static_cast<long long>(info.roomId), info.docId,
            info.pageIndex);
  if (auto cb = g_tavlacbInterface.onDocPngOne)
    cb(result == 0 ? 200 : kErrPageFailedThrice, info.roomId, info.docId, info.pageIndex, count);
}

// Only writes the outcome to the log; status and callback are handled by onDowloadPage.
void FileService::onDowloadDefault(int result, const FileThreadInfo& info) {
  TAVLA_LOG(kLogInfo, "==========onDowloadDefault()==========\n");
  if (result == 0) {
    TAVLA_LOG(kLogInfo, "Download Default Png File Success, filename: %s\n", info.finfo.fileName.c_str());
  } else {
    TAVLA_LOG(kLogWarn, "Download Default Png Files Failed, ret: %d, filename: %s\n", result,
              info.finfo.fileName.c_str());
  }
}

// Removes a page's PNG so that the next download asks the server again instead of accepting the
// file on disk. Returns 1 when it was removed and 0 when it could not be, for instance because
// there was none.
int FileService::clearBadFile(int64_t roomId, int32_t docId, int32_t pageIndex) {
  const std::string path = Format("%s/%lld/%d/%lld-%d_%d.png", GetDataPath().c_str(), static_cast<long long>(roomId),
                                  docId, static_cast<long long>(roomId), docId, pageIndex);
  TAVLA_LOG(kLogDebug, "Remove Bad File %s\n", path.c_str());
  return std::remove(path.c_str()) == 0 ? 1 : 0;
}

// Returns a copy taken under the lock, so the caller can walk it while transfers add to the list.
// It also holds downloads that were refused after being recorded, such as those made while
// stopping.
std::vector<PageDownload> FileService::startedDownloads() const {
  std::lock_guard<std::mutex> hold(recordLock_);
  return started_;
}

std::vector<DocDownload> FileService::docDownloads() const {
  std::lock_guard<std::mutex> hold(recordLock_);
  return docs_;
}

}  // namespace tavla
