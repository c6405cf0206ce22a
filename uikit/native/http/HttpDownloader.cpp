#include "native/http/HttpDownloader.h"

#include <curl/curl.h>
#include <log4cplus/loggingmacros.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "native/storage/FileSystem.h"
#include "native/http/CurlGlobal.h"

namespace vantor {

namespace {

// "\" separates like "/" in the kit's paths.
std::string LocalPath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::wstring Wide(const std::string& path) { return filesystem::FromUtf8(path); }

// A server too busy or too slow to serve the file now; asked again later it
// may.
bool BusyStatus(long status) { return (status >= 500 && status < 600) || status == 408 || status == 429; }

// A course file is fetched over the web only, redirects included: a server
// that sends the client elsewhere (file://, gopher://) answered wrongly.
void LimitSchemes(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

// The value of a header line, when its name is `name`.
bool HeaderValue(const std::string& line, const char* name, std::string* value) {
  const size_t length = std::strlen(name);
  if (line.size() <= length || line[length] != ':' || strncasecmp(line.c_str(), name, length) != 0) return false;
  size_t begin = length + 1;
  size_t end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  while (end > begin && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ' ||
                         line[end - 1] == '\t')) {
    --end;
  }
  *value = line.substr(begin, end - begin);
  return true;
}

bool FitForIfRange(const std::string& value) {
  if (value.empty() || value.size() > HttpDownloader::kMaxValidatorBytes) return false;
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool IsEtag(const std::string& validator) { return !validator.empty() && validator.front() == '"'; }

// A weak ETag may not be sent in If-Range: the date stands in for it.
std::string Validator(const std::string& etag, const std::string& modified) {
  if (FitForIfRange(etag) && IsEtag(etag)) return etag;
  if (FitForIfRange(modified)) return modified;
  return "";
}

// Seconds, or an HTTP date; -1 when neither.
int64_t RetryAfterMs(const std::string& value) {
  constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;
  if (value.empty()) return -1;
  if (value.find_first_not_of("0123456789") == std::string::npos) {
    if (value.size() > 9) return kDayMs;
    return std::min<int64_t>(std::strtoll(value.c_str(), nullptr, 10) * 1000, kDayMs);
  }
  const time_t when = curl_getdate(value.c_str(), nullptr);
  if (when < 0) return -1;
  const time_t now = std::time(nullptr);
  if (when <= now) return 0;
  return std::min<int64_t>(static_cast<int64_t>(when - now) * 1000, kDayMs);
}

}  // namespace

void HttpDownloader::SetCaFile(const std::string& path) { http::SetCaFile(path); }

HttpDownloader::HttpDownloader()
    : id_(static_cast<int>(static_cast<uint32_t>(http::NextTransferNumber()))),
      logger_(log4cplus::Logger::getInstance("DownloadHelper")) {
  http::EnsureCurlGlobal();
  LOG4CPLUS_DEBUG(logger_, "vantor::HttpDownloader::HttpDownloader" << " id=" << id_);
}

HttpDownloader::~HttpDownloader() {
  cancelled_ = true;
  LOG4CPLUS_DEBUG(logger_, "vantor::HttpDownloader::~HttpDownloader" << " id=" << id_);
}

int HttpDownloader::setUrl(const std::string& url) {
  url_ = url;
  return 0;
}

int HttpDownloader::setFilePath(const std::string& path) {
  filesystem::create_directory(Wide(path));
  path_ = path;
  return 0;
}

int HttpDownloader::setSpeedLimit(int bytesPerSecond) {
  speed_limit_ = bytesPerSecond;
  return 0;
}

int HttpDownloader::setUserData(void* userData) {
  user_data_ = userData;
  return 0;
}

int HttpDownloader::setProgressCallback(ProgressCallback callback) {
  progress_ = std::move(callback);
  return 0;
}

int HttpDownloader::setCompleteCallback(CompleteCallback callback) {
  complete_ = std::move(callback);
  return 0;
}

int HttpDownloader::setTimeout(int seconds) {
  timeout_seconds_ = seconds;
  return 0;
}

void HttpDownloader::ApplyTls(void* handle) const { http::ApplyTls(handle); }

int64_t HttpDownloader::getFileSize() {
  if (url_.empty()) return -1;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return 0;
  const auto discard = +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; };
  answer_etag_.clear();
  answer_modified_.clear();
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kProbeTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kProbeTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_RANGE, "0-");
  LimitSchemes(curl);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpDownloader::OnProbeHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  ApplyTls(curl);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  http_status_ = static_cast<int>(status);
  probe_busy_ = code != CURLE_OK || BusyStatus(status);
  int64_t size = 0;
  validator_.clear();
  if (code == CURLE_OK && status >= 200 && status <= 300) {
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    size = static_cast<int64_t>(length);
    validator_ = Validator(answer_etag_, answer_modified_);
  } else {
    error_text_ = curl_easy_strerror(code);
    LOG4CPLUS_ERROR(logger_, "getFileSize fail " << url_ << " , curl_code: " << error_text_
                                                 << " http code:" << http_status_ << " id=" << id_);
  }
  curl_easy_cleanup(curl);
  return size;
}

void HttpDownloader::ReadAnswerLine(const std::string& line) {
  const size_t n = line.size();
  std::string value;
  if (n >= 5 && std::memcmp(line.data(), "HTTP/", 5) == 0) {
    // A new answer (after a redirect or a 100): its own status, range and
    // validators.
    const size_t space = line.find(' ');
    answer_status_ = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    range_start_ = -1;
    answer_length_ = -1;
    answer_etag_.clear();
    answer_modified_.clear();
  } else if (n > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
    char* end = nullptr;
    const long long length = std::strtoll(line.c_str() + 15, &end, 10);
    answer_length_ = end != line.c_str() + 15 && length >= 0 ? static_cast<int64_t>(length) : -1;
  } else if (n > 14 && strncasecmp(line.c_str(), "Content-Range:", 14) == 0) {
    // "bytes 400-999/1000"
    const char* at = line.c_str() + 14;
    while (*at == ' ' || *at == '\t') ++at;
    if (strncasecmp(at, "bytes", 5) == 0) at += 5;
    while (*at == ' ' || *at == '\t') ++at;
    char* end = nullptr;
    const long long start = std::strtoll(at, &end, 10);
    range_start_ = end != at && start >= 0 ? static_cast<int64_t>(start) : -1;
  } else if (HeaderValue(line, "ETag", &value)) {
    answer_etag_ = value.substr(0, kMaxValidatorBytes + 1);
  } else if (HeaderValue(line, "Last-Modified", &value)) {
    answer_modified_ = value.substr(0, kMaxValidatorBytes + 1);
  } else if (HeaderValue(line, "Retry-After", &value)) {
    // The longest any answer of the attempt asked for.
    retry_after_ms_ = std::max(retry_after_ms_, RetryAfterMs(value));
  }
}

size_t HttpDownloader::OnProbeHeader(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<HttpDownloader*>(self);
  const size_t n = size * count;
  d->ReadAnswerLine(std::string(data, n));
  return n;
}

size_t HttpDownloader::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<HttpDownloader*>(self);
  const size_t n = size * count;
  const bool status_line = n >= 5 && std::memcmp(data, "HTTP/", 5) == 0;
  if (status_line) d->header_bytes_ = 0;
  d->header_bytes_ += n;
  if (d->header_bytes_ > kMaxHeaderBytes) {
    LOG4CPLUS_ERROR(d->logger_, "doDownload refused " << d->url_ << " , headers past " << kMaxHeaderBytes
                                                      << " bytes id=" << d->id_);
    d->refused_ = true;
    return 0;
  }
  d->ReadAnswerLine(std::string(data, n));
  return n;
}

bool HttpDownloader::CutPartial(int64_t length) {
  // The partial file is opened for appending: cut, its end is where the
  // next bytes go.
  if (fflush(out_file_) != 0 || ftruncate(fileno(out_file_), static_cast<off_t>(length)) != 0) return false;
  downloaded_ = length;
  resume_offset_ = length;
  return true;
}

bool HttpDownloader::StartBody() {
  if (answer_status_ < 200 || answer_status_ >= 300) {
    // An error page is not the file's beginning.
    discard_body_ = true;
    return true;
  }
  // Without a size no body is written (OnWrite refuses it), so nothing on
  // disk is cut for it.
  if (total_size_ <= 0) return true;
  if (answer_status_ == 206) {
    if (range_start_ < 0 || range_start_ > downloaded_) {
      LOG4CPLUS_ERROR(logger_, "doDownload refused " << url_ << " , range from " << range_start_ << " for "
                                                     << downloaded_ << " id=" << id_);
      return false;
    }
    // Bytes that go behind those on disk must be of their file: a server
    // that ignores If-Range, or a file replaced since the probe, is
    // refused.
    const std::string& named = IsEtag(validator_) ? answer_etag_ : answer_modified_;
    if (range_start_ > 0 && !validator_.empty() && !named.empty() && named != validator_) {
      LOG4CPLUS_ERROR(logger_, "doDownload refused " << url_ << " , the answer names " << named << " for "
                                                     << validator_ << " id=" << id_);
      changed_ = true;
      return false;
    }
    if (range_start_ == 0) AdoptValidator();
    return range_start_ == downloaded_ || CutPartial(range_start_);
  }
  // The whole file, whatever was asked: it replaces what is on disk, unless
  // it says it is another length than the probe found.
  if (answer_length_ >= 0 && answer_length_ != total_size_) {
    LOG4CPLUS_ERROR(logger_, "doDownload refused " << url_ << " , " << answer_length_ << " bytes for "
                                                   << total_size_ << " id=" << id_);
    return false;
  }
  AdoptValidator();
  return downloaded_ == 0 || CutPartial(0);
}

void HttpDownloader::AdoptValidator() {
  // The file from its first byte: what its answer names it by is what a
  // later resume asks for (a file replaced since the probe, or a server
  // whose nodes name it otherwise).
  const std::string named = Validator(answer_etag_, answer_modified_);
  if (named.empty() || named == validator_) return;
  validator_ = named;
  if (!WriteRecord(meta_path_)) {
    LOG4CPLUS_ERROR(logger_, "doDownload record not written " << meta_path_ << " id=" << id_);
  }
}

size_t HttpDownloader::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<HttpDownloader*>(self);
  const size_t n = size * count;
  if (!d->body_started_) {
    d->body_started_ = true;
    if (!d->StartBody()) {
      d->refused_ = !d->changed_;
      return 0;
    }
  }
  if (d->discard_body_) return n;
  if (d->total_size_ <= 0 || d->downloaded_ + static_cast<int64_t>(n) > d->total_size_) {
    LOG4CPLUS_ERROR(d->logger_, "doDownload refused " << d->url_ << " , body past the size " << d->total_size_
                                                      << " id=" << d->id_);
    // No size because the probe met a busy server or a failing network is
    // no fault of the answer: the next attempt probes again.
    d->refused_ = !(d->total_size_ <= 0 && d->probe_busy_);
    return 0;
  }
  const size_t written = fwrite(data, 1, n, d->out_file_);
  d->downloaded_ += static_cast<int64_t>(written);
  d->Pace();
  return written;
}

void HttpDownloader::Pace() {
  // libcurl checks its receive limit only between bursts of up to a hundred
  // reads, so a near server delivers a whole small file unthrottled; this
  // holds the average of the transfer to the limit as well.
  if (speed_limit_ <= 0) return;
  const int64_t received = downloaded_ - resume_offset_;
  const auto due = transfer_start_ + std::chrono::microseconds(received * 1000000 / speed_limit_);
  const auto now = std::chrono::steady_clock::now();
  if (due > now) std::this_thread::sleep_for(due - now);
}

int HttpDownloader::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t) {
  auto* d = static_cast<HttpDownloader*>(self);
  const int64_t step = d->total_size_ / 100;
  if (d->downloaded_ - d->last_reported_ <= step) return d->cancelled_ ? 1 : 0;
  d->last_reported_ = d->downloaded_;
  return d->progress_(d->total_size_, d->downloaded_, d->user_data_);
}

int HttpDownloader::doDownload() {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return CURLE_FAILED_INIT;
  const std::string range = std::to_string(downloaded_) + "-";
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds_));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpDownloader::OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpDownloader::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpDownloader::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  if (speed_limit_ > 0) curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(speed_limit_));
  curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  // The bytes on disk are of the file this validator names; another file
  // comes whole.
  curl_slist* headers = nullptr;
  if (downloaded_ > 0 && !validator_.empty()) {
    headers = curl_slist_append(headers, ("If-Range: " + validator_).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  LimitSchemes(curl);
  ApplyTls(curl);
  resume_offset_ = downloaded_;
  answer_status_ = 0;
  range_start_ = -1;
  answer_length_ = -1;
  answer_etag_.clear();
  answer_modified_.clear();
  header_bytes_ = 0;
  body_started_ = discard_body_ = refused_ = changed_ = false;
  transfer_start_ = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  http_status_ = static_cast<int>(status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK || status < 200 || status > 300) {
    error_text_ = curl_easy_strerror(code);
    LOG4CPLUS_ERROR(logger_, "doDownload fail " << url_ << " , curl_code: " << error_text_
                                                << " http code:" << http_status_ << " id=" << id_);
  }
  if (code != CURLE_OK) return static_cast<int>(code);
  return status >= 300 ? static_cast<int>(status) : 0;
}

bool HttpDownloader::PartialIsCurrent(const std::string& meta) const {
  if (validator_.empty() || total_size_ <= 0) return false;
  FILE* in = fopen(meta.c_str(), "rb");
  if (in == nullptr) return false;
  unsigned char bytes[8 + kMaxValidatorBytes + 1];
  const size_t n = fread(bytes, 1, sizeof(bytes), in);
  fclose(in);
  if (n < 8 || n > 8 + kMaxValidatorBytes) return false;
  uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return static_cast<int64_t>(size) == total_size_ &&
         std::string(reinterpret_cast<const char*>(bytes) + 8, n - 8) == validator_;
}

bool HttpDownloader::WriteRecord(const std::string& meta) {
  FILE* out = fopen(meta.c_str(), "wb");
  if (out == nullptr) return false;
  unsigned char bytes[8];
  const uint64_t size = static_cast<uint64_t>(total_size_);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(size >> (8 * i));
  bool ok = fwrite(bytes, 1, sizeof(bytes), out) == sizeof(bytes);
  ok = fwrite(validator_.data(), 1, validator_.size(), out) == validator_.size() && ok;
  return fclose(out) == 0 && ok;
}

int HttpDownloader::perform() {
  int result = 0;
  retry_after_ms_ = -1;
  changed_ = false;
  total_size_ = getFileSize();
  if (total_size_ < 0) result = kSizeUnknown;
  const std::string target = LocalPath(path_);
  const std::string partial = target + ".dl";
  const std::string meta = target + ".meta";
  meta_path_ = meta;
  // Read before it is rewritten for this attempt. A probe that found no
  // size (a busy server, a failed network) leaves the record as it is.
  const bool current = PartialIsCurrent(meta);
  if (result == 0 && total_size_ > 0 && !WriteRecord(meta)) {
    LOG4CPLUS_ERROR(logger_, "perform--_wfopen meta_file_name fail " << errno << " :  " << meta << " id=" << id_);
    result = kFileOpenFailed;
  }
  if (result == 0) {
    out_file_ = fopen(partial.c_str(), "a+b");
    if (out_file_ == nullptr) {
      LOG4CPLUS_ERROR(logger_, "perform--_wfopen out_file_name fail " << errno << " :" << partial << " id=" << id_);
      result = kFileOpenFailed;
    }
  }
  if (result == 0) {
    fseek(out_file_, 0, SEEK_END);
    downloaded_ = static_cast<int64_t>(ftell(out_file_));
    if (total_size_ > 0 && downloaded_ > 0 && (downloaded_ > total_size_ || !current)) {
      // Longer than the file, or of a file that changed or that nothing
      // names: what it holds cannot be trusted.
      LOG4CPLUS_INFO(logger_, "perform--partial file not of the current file, starting over " << partial << " ("
                                  << downloaded_ << " bytes) id=" << id_);
      if (!CutPartial(0)) result = kFileOpenFailed;
    }
    attempt_start_ = downloaded_;
    // A partial file of the whole size needs no transfer, only the check.
    if (result == 0 && (downloaded_ < total_size_ || total_size_ <= 0)) result = doDownload();
  }
  if (out_file_ != nullptr) fclose(out_file_);
  out_file_ = nullptr;
  bool success = false;
  if (result == 0) {
    const uint64_t size = filesystem::path_size(Wide(partial));
    if (size != 0 && static_cast<int64_t>(size) == total_size_) {
      filesystem::remove_path(Wide(target));
      success = filesystem::rename(Wide(partial), Wide(target));
      filesystem::remove_path(Wide(meta));
    } else {
      // The lengths disagree: the next attempt starts from nothing.
      filesystem::remove_path(Wide(meta));
      filesystem::remove_path(Wide(partial));
    }
  }
  result_ = result;
  success_ = success;
  complete_(id_, success, user_data_);
  return result;
}

bool HttpDownloader::answerFault() const {
  if (refused_) return true;
  if (changed_) return false;
  // A server busy now (whatever body its answer had) may serve the file on
  // a later attempt, as a network that failed may.
  if (result_ != 0 && BusyStatus(http_status_)) return false;
  if (result_ == kSizeUnknown || result_ >= 300) return true;
  if (result_ == 0) return !success_;
  switch (result_) {
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:  // another scheme, or not HTTP at all
    case CURLE_OUT_OF_MEMORY:         // a header line past libcurl's own limit
    case CURLE_RANGE_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return true;
    case CURLE_PARTIAL_FILE:
      // Closed before the body began, as a dropped connection is; a body
      // that began and brought nothing new comes the same way again.
      return body_started_ && downloaded_ <= attempt_start_;
    default:
      return false;
  }
}

void HttpDownloader::discardPartial() {
  const std::string target = LocalPath(path_);
  filesystem::remove_path(Wide(target + ".dl"));
  filesystem::remove_path(Wide(target + ".meta"));
}

}  // namespace vantor
