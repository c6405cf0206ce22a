#include "util/FormUploader.h"

#include <cstdio>

#include "native/http/CurlGlobal.h"

FormUploader::~FormUploader() { Release(); }

void FormUploader::Release() {
  if (form_) curl_mime_free(form_);
  if (headers_) curl_slist_free_all(headers_);
  if (curl_) curl_easy_cleanup(curl_);
  form_ = nullptr;
  headers_ = nullptr;
  curl_ = nullptr;
}

void FormUploader::Init() {
  Release();  // an earlier upload that never ran leaves nothing behind
  vantor::http::EnsureCurlGlobal();
  curl_ = curl_easy_init();
  cancel_ = false;
  response_.clear();
  file_path_.clear();
  total_size_ = 0;
}

void FormUploader::SetUrl(const std::string& url) {
  url_ = url;
  if (curl_) curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
}

void FormUploader::AddField(const std::string& name, const std::string& value) {
  if (!curl_) return;
  if (!form_) form_ = curl_mime_init(curl_);
  curl_mimepart* part = curl_mime_addpart(form_);
  curl_mime_name(part, name.c_str());
  curl_mime_data(part, value.data(), value.size());
}

void FormUploader::AddFile(const std::string& shown_name, const std::string& path) {
  if (!curl_ || shown_name.empty() || path.empty()) return;
  if (!form_) form_ = curl_mime_init(curl_);
  curl_mimepart* part = curl_mime_addpart(form_);
  curl_mime_name(part, "file");
  curl_mime_filedata(part, path.c_str());
  curl_mime_filename(part, shown_name.c_str());
  curl_mime_type(part, "application/octet-stream");
  file_path_ = path;
}

void FormUploader::SetHeader(const std::string& line) {
  if (headers_) curl_slist_free_all(headers_);
  headers_ = curl_slist_append(nullptr, line.c_str());
  if (curl_) curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
}

std::string FormUploader::ProgressJson(std::int64_t total, std::int64_t sent) {
  return "{\"total_size\":" + std::to_string(total) + ",\"upload_size\":" + std::to_string(sent) + "}\n";
}

void FormUploader::Cancel() {
  std::lock_guard<std::recursive_mutex> guard(report_lock_);
  cancel_ = true;
}

bool FormUploader::Report(std::int64_t total, std::int64_t sent, bool closing) {
  std::lock_guard<std::recursive_mutex> guard(report_lock_);
  if (cancel_ && !closing) return false;
  if (!callback_) return true;
  total_size_ = total;
  callback_("OnUploadUikitLogProgess", ProgressJson(total, sent), 200);
  return true;
}

int FormUploader::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* uploader = static_cast<FormUploader*>(self);
  if (!uploader) return 0;
  if (uploader->cancel_) return 1;
  std::printf("upload cur:%lld, total:%lld\n", static_cast<long long>(ulnow), static_cast<long long>(ultotal));
  return uploader->Report(ultotal, ulnow) ? 0 : 1;
}

static size_t AppendResponse(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (!data || !out) return 0;
  out->append(data, size * count);
  return size * count;
}

void FormUploader::Perform() {
  last_result_ = CURLE_FAILED_INIT;
  last_status_ = 0;
  attempts_ = 0;
  final_reported_ = false;
  if (curl_) {
    if (form_) curl_easy_setopt(curl_, CURLOPT_MIMEPOST, form_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, low_speed_limit_);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, low_speed_seconds_);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &FormUploader::OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &AppendResponse);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &response_);

    CURLcode rc;
    do {
      response_.clear();
      rc = curl_easy_perform(curl_);
      ++attempts_;
    } while (rc == CURLE_OPERATION_TIMEDOUT && attempts_ <= kTimeoutRetries);
    last_result_ = rc;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &last_status_);
    if (rc == CURLE_OK && last_status_ == 200) {
      std::printf("upload success\n");
      Report(total_size_, total_size_, true);
      final_reported_ = static_cast<bool>(callback_);
    } else {
      std::printf("error string :%s\n", curl_easy_strerror(rc));
      std::printf("response : %s\n", response_.c_str());
      std::printf("host : %s\n", url_.c_str());
    }
  }
  Release();
  if (!file_path_.empty()) std::remove(file_path_.c_str());
}
