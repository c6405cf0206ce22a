/*
 * Sends one file as a multipart POST through libcurl and reports progress and outcome to
 * callables. HttpUploader passes its settings to a shared UploadHelper, and perform runs the
 * helper's transfer in place or on a thread holding its own share. Settings are written without a
 * lock, so they must be in place before a threaded perform. Cancelling only raises an atomic flag,
 * which the next progress call turns into an abort.
 */
#include "native/http/HttpUploader.h"

#include <curl/curl.h>

#include <cstring>

#include "native/http/CurlGlobal.h"

namespace vantor {

namespace {

// errorText returns a reference, so its empty answer needs an object that outlives the call.
const std::string kEmpty;

// The form's text parts in the order sent; "rootId" repeats "folderId".
constexpr const char* kFormFields[][2] = {{"folderId", "folderId"}, {"classId", "classId"},
                                          {"userId", "userId"},     {"schoolId", "schoolId"},
                                          {"rootId", "folderId"}};

void AddText(curl_mime* form, const char* name, const std::string& value) {
  curl_mimepart* part = curl_mime_addpart(form);
  curl_mime_name(part, name);
  curl_mime_data(part, value.data(), value.size());
}

// Claims the whole answer body as taken: a smaller count would make libcurl fail the transfer, and
// with no write function the body would go to stdout.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

HttpUploader::UploadHelper::UploadHelper() : id_(static_cast<int64_t>(http::NextTransferNumber())) {
  http::EnsureCurlGlobal();
}

HttpUploader::UploadHelper::~UploadHelper() {
  // The last share may go on the worker itself, which cannot join itself.
  std::lock_guard<std::mutex> guard(worker_lock_);
  if (worker_ && worker_->joinable()) worker_->detach();
}

int HttpUploader::UploadHelper::OnProgress(void* self, int64_t, int64_t, int64_t ultotal, int64_t ulnow) {
  auto* helper = static_cast<UploadHelper*>(self);
  if (helper->cancel_) return 1;
  // Counting from 0, 512000 bytes sent report nothing and 512001 do. A retry starts ulnow from
  // zero again while last_reported_ stays, so reports pause until the old mark is passed by more
  // than a step.
  const int64_t diff = ulnow - helper->last_reported_;
  if (diff < 0 || diff <= kProgressStep) return 0;
  helper->last_reported_ = ulnow;
  return helper->progress_(ultotal, ulnow, reinterpret_cast<void*>(static_cast<intptr_t>(helper->user_data_)));
}

int HttpUploader::UploadHelper::doUpload() {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    error_text_ = curl_easy_strerror(CURLE_FAILED_INIT);
    failed_ = true;
    return CURLE_FAILED_INIT;
  }
  curl_mime* form = curl_mime_init(curl);
  AddText(form, "action", "uploadFile");
  // A key absent from params_ is added empty by operator[], so its part is still sent, with no
  // text.
  for (const auto& field : kFormFields) AddText(form, field[0], params_[field[1]]);
  curl_mimepart* file = curl_mime_addpart(form);
  curl_mime_name(file, "file");
  curl_mime_filedata(file, file_path_.c_str());
  // curl_mime_filedata also sets the part's file name from the path, so the caller's name must
  // come after it.
  curl_mime_filename(file, params_["fileName"].c_str());
  curl_mime_type(file, "application/octet-stream");

  const std::string& auth = params_["auth"];
  // libcurl drops a custom header with nothing after its colon; the
  // semicolon form sends it empty.
  const std::string auth_line = auth.empty() ? "Authorization;" : "Authorization:" + auth;
  // An empty Expect header stops libcurl from waiting for a 100-continue before it sends the body.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  headers = curl_slist_append(headers, auth_line.c_str());

  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds_));
  // Progress calls are off by default; without them cancel() would go unnoticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &UploadHelper::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, low_speed_limit_);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, low_speed_seconds_);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  if (max_send_speed_ > 0) {
    curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(max_send_speed_));
  }
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  http::ApplyTls(curl);

  // The whole-transfer time-out and the low-speed rule both end an attempt
  // with a time-out; either is tried again.
  CURLcode code;
  int retries_left = retries_;
  // With retries_ at 3, time-outs of attempts 1 to 3 go round again and the fourth ends the loop.
  // An abort by cancel is no time-out, so it leaves at once.
  do {
    code = curl_easy_perform(curl);
    ++attempts_;
  } while (code == CURLE_OPERATION_TIMEDOUT && retries_left-- > 0);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  http_status_ = static_cast<int>(status);
  if (code != CURLE_OK || status < 200 || status > 300) {
    error_text_ = curl_easy_strerror(code);
    failed_ = true;
  }
  // The handle still refers to the form and the headers, so it goes first.
  curl_easy_cleanup(curl);
  curl_mime_free(form);
  curl_slist_free_all(headers);
  // This is libcurl's code alone: a 404 answer returns CURLE_OK here and shows only in failed_ and
  // http_status_.
  return static_cast<int>(code);
}

void HttpUploader::UploadHelper::run() {
  doUpload();
  complete_(static_cast<int>(static_cast<uint32_t>(id_)), !failed_,
            reinterpret_cast<void*>(static_cast<intptr_t>(user_data_)));
}

HttpUploader::HttpUploader() : helper_(std::make_shared<UploadHelper>()) {}

HttpUploader::~HttpUploader() {
  cancel();
  helper_.reset();
}

int HttpUploader::setUrl(const std::string& url) {
  if (!helper_) return kNoHelper;
  helper_->url_ = url;
  return kOk;
}

int HttpUploader::setFilePath(const std::string& path) {
  if (!helper_) return kNoHelper;
  helper_->file_path_ = path;
  return kOk;
}

int HttpUploader::setParams(const std::map<std::string, std::string>& params) {
  if (!helper_) return kNoHelper;
  helper_->params_ = params;
  return kOk;
}

int HttpUploader::setUserData(int userData) {
  if (!helper_) return kNoHelper;
  helper_->user_data_ = userData;
  return kOk;
}

int HttpUploader::setMaxSendSpeed(int bytesPerSecond) {
  if (!helper_) return kNoHelper;
  helper_->max_send_speed_ = bytesPerSecond;
  return kOk;
}

int HttpUploader::setProgressCallback(ProgressCallback callback) {
  if (!helper_) return kNoHelper;
  helper_->progress_ = std::move(callback);
  return kOk;
}

int HttpUploader::setCompleteCallback(CompleteCallback callback) {
  if (!helper_) return kNoHelper;
  helper_->complete_ = std::move(callback);
  return kOk;
}

int HttpUploader::setTimeoutForTesting(int seconds) {
  if (!helper_) return kNoHelper;
  helper_->timeout_seconds_ = seconds;
  return kOk;
}

int HttpUploader::setLowSpeedForTesting(long bytesPerSecond, long seconds) {
  if (!helper_) return kNoHelper;
  helper_->low_speed_limit_ = bytesPerSecond;
  helper_->low_speed_seconds_ = seconds;
  return kOk;
}

const std::string& HttpUploader::errorText() const { return helper_ ? helper_->error_text_ : kEmpty; }

HttpUploader::UploadHelper* HttpUploader::perform(int mode) {
  if (!helper_) return nullptr;
  // The helper's destructor takes the same lock, so a worker that finishes at once still finds
  // worker_ set and can detach it.
  std::unique_lock<std::mutex> guard(helper_->worker_lock_);
  if (helper_->worker_) return nullptr;
  if (mode == 0) {
    // Mode 0 leaves worker_ null and reads helper_ after the run, so its completion must not
    // destroy this owner.
    guard.unlock();
    helper_->run();
    return helper_.get();
  }
  if (mode != 1) return nullptr;
  // Once the worker runs, its completion may destroy this owner: nothing
  // of the owner is read after the start.
  UploadHelper* handle = helper_.get();
  handle->worker_ = std::make_unique<std::thread>([helper = helper_] { helper->run(); });
  return handle;
}

void HttpUploader::cancel() {
  // Nothing clears the flag again, so a cancel before perform stops the upload at its first
  // progress call.
  if (helper_) helper_->cancel_ = true;
}

}  // namespace vantor
