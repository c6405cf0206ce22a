/*
 * Keeps the list of courses and exam files for a class and answers queries about it.
 * LoadCourseList puts in the two built-in courses, then posts a folder request; the answer goes
 * through OnAnalyResponse to FindCourse, which turns the flat item list into courses, with
 * CollectCoursePages adding pages and GiveTavlaNumber the whiteboard numbers. The shared maps and
 * the CA path are used under lock_, a plain mutex, so a method that takes it must not be called by
 * one that holds it. The request itself runs with the lock free. The remaining methods hand out
 * copies, JSON or a callback's view of the maps.
 */
#include "native/course/CourseListMgr.h"

#include <json/reader.h>
#include <json/writer.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "Utility/common/NestingDepth.h"
#include "business/BusinessSignature.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/LocalDbMgr.h"
#include "native/pulvar/CPulvarMgr.h"
#include "util/HttpHelper.h"

namespace client {
namespace {

constexpr char kTelemetryTag[] = "zud_coursewaredownload";
constexpr int kFolderProblem = 4000200;

// A missing name or a non-object gives a shared null value, so lookups can be nested without
// checks, as in Member(Member(source, "ext"), "pageCount"). The result refers into `object` and
// must not outlive it.
const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value* found = object.find(name, name + std::strlen(name));
  return found ? *found : null;
}

// A whole number written as such (not a real that happens to be whole).
bool IsInt64(const Json::Value& value) {
  // The type test comes first because isInt64 alone also accepts a real such as 5.0.
  return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt64();
}
// Text, null and fractional numbers give 0. An unsigned value beyond the signed range wraps:
// 18446744073709551615 becomes -1.
int64_t I64(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
  return 0;
}
// A number too wide for 32 bits keeps its low half: 4294967297 becomes 1.
int32_t I32(const Json::Value& value) { return value.isInt() ? value.asInt() : static_cast<int32_t>(I64(value)); }
std::string Text(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

std::string Lower(std::string text) {
  // Taking each character as unsigned char matters: std::tolower is undefined for the negative
  // values that bytes of non-ASCII names have where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The URL with its request signature hidden, for the log.
std::string MaskSig(const std::string& url) {
  // Only the first "sig=" is masked, up to the next '&' or the end: "?sig=abc&x=1" is logged as
  // "?sig=***&x=1".
  const size_t at = url.find("sig=");
  if (at == std::string::npos) return url;
  const size_t end = url.find('&', at);
  return url.substr(0, at + 4) + "***" + (end == std::string::npos ? "" : url.substr(end));
}

// Keeps the order of the list. An entry whose mediaStream is the number 1 gives its m3u8 address
// with the flag true, any other its plain url with the flag false. An address that is missing
// stays in the result as empty text, so callers must expect that.
std::vector<course::_qor_download_url> DownloadSources(const Json::Value& list) {
  std::vector<course::_qor_download_url> urls;
  if (!list.isArray()) return urls;
  for (const Json::Value& entry : list) {
    const Json::Value& stream = Member(entry, "mediaStream");
    if (stream.isInt() && stream.asInt() == 1) {
      urls.push_back({true, Text(Member(entry, "m3u8"))});
    } else {
      urls.push_back({false, Text(Member(entry, "url"))});
    }
  }
  return urls;
}

// `func` and `line` are those of the place that reports, passed in by the caller since __LINE__
// here would name this helper. Failed requests and answers use level 1, an empty folder level 3.
void Report(int level, const char* func, int line, const Json::Value& json) {
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kTelemetryTag, level, func, line, kFolderProblem, Compact(json));
}

// The decimal number at the start of `text`, 0 when none, held to 32 bits.
int32_t LeadingNumber(const std::string& text) {
  // strtoll stops at the first character that is no digit, so "12.png" gives 12. It saturates on
  // overflow by itself; the clamp then brings the value into 32 bits before the cast.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

CourseListMgr* CourseListMgr::GetInstance() {
  static CourseListMgr instance;
  return &instance;
}

void CourseListMgr::ClearCourses() {
  std::lock_guard<std::mutex> guard(lock_);
  courses_.clear();
}

void CourseListMgr::OnReset() { ClearCourses(); }
void CourseListMgr::OnLeaveClass() { ClearCourses(); }
// Clears both maps under one hold of the lock. Forgetting the given numbers goes with the reload:
// from here on GiveTavlaNumber finds them in the business data's table.
void CourseListMgr::OnEnterClassRsp(const Json::Value&) {
  std::lock_guard<std::mutex> guard(lock_);
  courses_.clear();
  given_numbers_.clear();  // the business data reloads the stored numbers at each entry
}

void CourseListMgr::SetCaFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  ca_file_ = path;
}

// The built-in courses go in first, so they are listed even when there is no folder to ask for (an
// id of 0 or less, which counts as success) or when the request fails. Blocks the calling thread
// for the request and its retries.
int CourseListMgr::LoadCourseList(int64_t folder_id, int64_t class_id, course::_qor_course_addr save_type) {
  AddDefaultCourseWare();
  if (folder_id <= 0) return 0;
  return RequestFolderRecursion(folder_id, class_id, save_type);
}

// Ids 0 and 1 are reserved for the whiteboard and the H5 course. Each is added only when absent,
// so repeated loads keep the existing entries and the page they stand at.
void CourseListMgr::AddDefaultCourseWare() {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  std::lock_guard<std::mutex> guard(lock_);
  if (courses_.find(0) == courses_.end()) {
    course::_qor_course_info tavla;
    tavla.type = kCourseTavla;
    tavla.unavailable = 0;
    tavla.name = "tavla";
    tavla.path = "0000";
    tavla.pageCount = busi->IsPrepareLesson() ? 1 : 50;
    courses_.emplace(0, std::move(tavla));
  }
  if (courses_.find(1) != courses_.end()) return;

  Json::Value h5;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string text = busi->GetH5Courseware();
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // The order of the tests counts: empty text and text nested too deeply never reach the parser.
  // On failure course 1 stays absent, so the next load tries again.
  const bool read = !text.empty() && vantor::JsonDepthAllowed(text) && vantor::JsonReadOrRefuse([&] {
    return reader->parse(text.data(), text.data() + text.size(), &h5, &errors);
  });
  if (!read || !h5.isObject()) {
    LOG4CPLUS_DEBUG(g_course_list_logger, "Parse json faild when add h5course.");
    return;
  }
  course::_qor_course_info info;
  info.type = kCourseH5;
  info.id = 1;
  info.unavailable = 0;
  info.path = "qor_h5_course";
  info.name = info.sourceName = Text(Member(h5, "name"));
  info.pageCount = I32(Member(h5, "h5PageCount"));
  // h5Id is expected as text; a JSON number gives 0 here, as Text returns an empty string for it.
  // The one file of this course takes the same id.
  info.sourceId = static_cast<int32_t>(std::strtol(Text(Member(h5, "h5Id")).c_str(), nullptr, 10));
  course::_qor_course_file file;
  file.id = info.sourceId;
  for (const Json::Value& site : Member(h5, "h5Sites")) {
    if (site.isString()) file.urls.push_back({false, site.asString()});
  }
  info.files.emplace(file.id, std::move(file));
  courses_.emplace(1, std::move(info));
}

int CourseListMgr::RequestFolderRecursion(int64_t folder_id, int64_t class_id, course::_qor_course_addr save_type) {
  Json::Value request;
  request["action"] = "listFolderRecursion";
  request["folderId"] = Json::Int64(folder_id);
  request["classId"] = Json::Int64(class_id);
  const std::string body = request.toStyledString();

  std::string sig, auth;
  const std::string url = business::MakeCloudDriverUrl(sig, auth);
  LOG4CPLUS_INFO(g_course_list_logger, "RequestFolderRecursion. url = " << MaskSig(url) << ", body = " << body);

  std::string ca_file;
  {
    // The path is copied so that the lock is free during the transfer. Holding it would stall
    // every other user of the list through the retries, and FindCourse, reached from this method,
    // would deadlock on it.
    std::lock_guard<std::mutex> guard(lock_);
    ca_file = ca_file_;
  }
  int result = 0;
  long status = 0;
  // A 200 answer ends the loop whatever it holds: an answer that can't be parsed or that carries
  // an error status is returned, not asked for again. The pause comes before each attempt but the
  // first.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    HttpHelper http;
    if (!ca_file.empty()) http.SetCaFile(ca_file);
    std::string response;
    status = 0;
    result = http.PostWithAuth(url, body, response, auth, status);
    if (result == 0 && status == 200) return OnAnalyResponse(response, save_type, folder_id);

    Json::Value report;
    report["errCode"] = 2;
    report["errMsg"]["libcurl_res"] = result;
    report["errMsg"]["http_code"] = Json::Int64(status);
    Report(1, "RequestFolderRecursion", __LINE__, report);
    LOG4CPLUS_ERROR(g_course_list_logger, "RequestFolderRecursion faild. res = " << result << " http = " << status);
  }
  // No status at all: the transfer's own failure code, never 0.
  return status != 0 ? static_cast<int>(status) : (result != 0 ? result : -1);
}

// Returns 0 for a list that was read, an empty one included; -1 for an answer that can't be parsed
// or has no usable status; otherwise the server's own status number.
int CourseListMgr::OnAnalyResponse(const std::string& response, course::_qor_course_addr save_type,
                                   int64_t folder_id) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Refused before the recursive reader, which would throw at its limit.
  if (!vantor::JsonDepthAllowed(response)) {
    errors = "nested " + std::to_string(vantor::kMaxNestingDepth) + " levels deep";
  }
  // `errors` doubles as the flag of the depth check: text in it skips the parser and is what the
  // report shows as the reason.
  const bool read = errors.empty() && vantor::JsonReadOrRefuse([&] {
    return reader->parse(response.data(), response.data() + response.size(), &root, &errors);
  });
  if (!read) {
    Json::Value report;
    report["errCode"] = 6;
    report["errMsg"]["reason"] = "OnAnalyResponse Json parse faild.";
    report["errMsg"]["msg"] = errors;
    Report(1, "OnAnalyResponse", __LINE__, report);
    LOG4CPLUS_ERROR(g_course_list_logger, "OnAnalyResponse Json parse faild. error : " << errors);
    return -1;
  }

  // The status may come as text or as a number; both are brought to text, so "0" and 0 alike mean
  // success. A missing status leaves the text empty, which counts as an error.
  const Json::Value& code = Member(root, "statusCode");
  std::string code_text;
  if (code.isString()) {
    code_text = code.asString();
  } else if (code.isIntegral()) {
    code_text = code.isInt64() ? std::to_string(code.asInt64()) : std::to_string(code.asUInt64());
  }
  if (code_text != "0") {
    Json::Value report;
    report["errCode"] = 7;
    report["errMsg"]["statusCode"] = code;
    report["errMsg"]["reason"] = "Server Error";
    Report(1, "OnAnalyResponse", __LINE__, report);
    LOG4CPLUS_ERROR(g_course_list_logger, "OnAnalyResponse Server error : " << code_text);
    // A status without a number is a failure too, never success.
    char* end = nullptr;
    const long value = std::strtol(code_text.c_str(), &end, 10);
    // With no digits at the start strtol leaves `end` at the beginning. "500" is returned as 500,
    // while "abc", "" and "00" give -1.
    if (end == code_text.c_str() || value == 0) return -1;
    return static_cast<int>(value);
  }

  const Json::Value& data = Member(root, "data");
  if (data.isArray() && !data.empty()) return FindCourse(data, save_type, folder_id);

  Json::Value report;
  report["errCode"] = 6;
  report["errMsg"]["reason"] = "Has no course ware!!!";
  report["errMsg"]["rootId"] = Json::Int64(folder_id);
  Report(3, "OnAnalyResponse", __LINE__, report);
  LOG4CPLUS_INFO(g_course_list_logger, "OnAnalyResponse. data empty. folderId " << folder_id);
  return 0;
}

// Gives a course the same whiteboard number each time it is listed. It looks among the numbers
// given since class entry, then in the stored table, and only then takes the next free one. The
// caller holds lock_, which guards given_numbers_.
std::string CourseListMgr::GiveTavlaNumber(int64_t course_id) {
  int32_t number = 0;
  auto given = given_numbers_.find(course_id);
  if (given != given_numbers_.end()) {
    number = given->second;
  } else {
    CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
    std::map<int64_t, int32_t> table;
    const int next = busi->GetTavlaNumbers(table);
    auto stored = table.find(course_id);
    if (stored != table.end()) {
      number = stored->second;
    } else {
      number = next;
      // Storing the number, advancing the counter and remembering it here belong together. If the
      // next number is 7, course 42 gets 7; a later listing finds 42 in given_numbers_ and gives 7
      // again, though the table read at entry may lack it. Without the advance, the next new
      // course could get 7 as well.
      LocalDbMgr::GetInstance()->InsertPptTavla(course_id, number);
      busi->AdvanceTavlaNo();
      given_numbers_[course_id] = number;
    }
  }
  char text[32];
  // Pads to at least six digits: 7 becomes "000007".
  std::snprintf(text, sizeof text, "%06d", number);
  return text;
}

// Walks the flat list once. Items of a type other than 0 are files: exams, media, or documents not
// ready for use. Items of type 0 become slide or PDF courses when they name a source item in the
// same list. The lock is held throughout, so a reader sees the list before or after this merge,
// not halfway.
int CourseListMgr::FindCourse(const Json::Value& data, course::_qor_course_addr save_type, int64_t folder_id) {
  const std::string root = "/" + std::to_string(folder_id);
  std::lock_guard<std::mutex> guard(lock_);
  for (Json::Value::ArrayIndex i = 0; i < data.size(); ++i) {
    const Json::Value& item = data[i];
    if (!item.isObject()) continue;
    const std::string name = Text(Member(item, "name"));
    const std::string full = Text(Member(item, "fullPath"));
    const Json::Value& ext = Member(item, "ext");

    if (I32(Member(item, "type")) != 0) {
      const size_t dot = name.rfind('.');
      if (dot == std::string::npos) continue;
      const std::string extension = Lower(name.substr(dot));
      const size_t slash = full.rfind('/');
      // Paths are kept under the requested folder's id. For folder 12, "/a/b.mp4" gives the folder
      // "/12/a"; a file at the top, "/b.mp4", gives "/12".
      const std::string folder = root + (slash == std::string::npos ? full : full.substr(0, slash));

      if (extension == ".edu") {
        LOG4CPLUS_INFO(g_course_list_logger, "Show Exam : [name]: " << name);
        // Takes exam files only from the top of the folder: the path must start with '/' and hold
        // no second one. "/t.edu" passes, "/a/t.edu" does not.
        if (full.empty() || full[0] != '/' || full.find('/', 1) != std::string::npos) continue;
        course::_qor_course_file file;
        file.id = I64(Member(item, "id"));
        file.fileSize = I64(Member(item, "fileSize"));
        file.name = name;
        file.path = folder;
        file.urls = DownloadSources(Member(item, "downloadInfoList"));
        // Keyed by name, and emplace keeps the first entry, so a later exam file of the same name
        // changes nothing.
        exam_files_.emplace(name, std::move(file));
      } else if (extension == ".mp4" || extension == ".mp3") {
        if (ext.isObject() && IsInt64(Member(ext, "sourceId"))) continue;
        course::_qor_course_info info;
        info.type = extension == ".mp4" ? kCourseMp4 : kCourseMp3;
        info.id = info.sourceId = I64(Member(item, "id"));
        info.fileSize = I64(Member(item, "fileSize"));
        info.name = info.sourceName = name;
        info.path = folder;
        info.fullPath = folder + "/" + name;
        info.saveType = save_type;
        info.folderId = folder_id;
        info.unavailable = I32(Member(item, "unavailable"));
        course::_qor_course_file file;
        file.id = info.id;
        file.fileSize = info.fileSize;
        file.name = name;
        file.path = folder;
        file.urls = DownloadSources(Member(item, "downloadInfoList"));
        info.totalSize += file.fileSize;
        info.files.emplace(file.id, std::move(file));
        auto known = courses_.find(info.id);
        // A media course already listed keeps its entry, and with it the page position; only its
        // save type follows the latest request.
        if (known != courses_.end()) {
          known->second.saveType = save_type;
        } else {
          courses_.emplace(info.id, std::move(info));
        }
        LOG4CPLUS_INFO(g_course_list_logger, "Show lesson : " << name);
      } else if (extension == ".pdf" || extension == ".ppt") {
        const int32_t pages = I32(Member(ext, "pageCount"));
        // A document that has pages and is available is left out here, since its converted folder
        // is listed as the course in the branch for type 0. The others are listed without pages
        // and marked unavailable, so that they still show.
        if (pages >= 1 && I32(Member(item, "unavailable")) == 0) continue;
        const int64_t id = I64(Member(item, "id"));
        if (courses_.find(id) == courses_.end()) {
          course::_qor_course_info info;
          info.type = extension == ".pdf" ? kCoursePdf : kCoursePpt;
          info.id = id;
          info.fileSize = I64(Member(item, "fileSize"));
          info.name = info.sourceName = name;
          info.path = folder;
          info.saveType = save_type;
          info.folderId = folder_id;
          info.unavailable = 1;
          info.pageCount = 0;
          courses_.emplace(id, std::move(info));
        }
        LOG4CPLUS_INFO(g_course_list_logger, "Show lesson : " << name);
      }
      continue;
    }

    if (!ext.isObject() || !IsInt64(Member(ext, "sourceId"))) continue;
    const int64_t source_id = Member(ext, "sourceId").asInt64();
    // Finds the document this folder was converted from. The course takes its id, name and path
    // from the folder, but its page count, file size and source name from the document.
    for (Json::Value::ArrayIndex j = 0; j < data.size(); ++j) {
      if (j == i || !data[j].isObject() || I64(Member(data[j], "id")) != source_id) continue;
      const Json::Value& source = data[j];
      course::_qor_course_info info;
      info.id = I64(Member(item, "id"));
      info.sourceId = source_id;
      info.name = name;
      info.sourceName = Text(Member(source, "name"));
      info.path = info.fullPath = root + full;
      info.pageCount = I32(Member(Member(source, "ext"), "pageCount"));
      info.fileSize = I64(Member(source, "fileSize"));
      info.saveType = save_type;
      info.folderId = folder_id;
      // Must come before GiveTavlaNumber, which stores a number and moves the counter on: a folder
      // that isn't ready would otherwise use up a number without being listed.
      if (info.pageCount < 1 || I32(Member(item, "unavailable")) != 0) break;
      info.unavailable = 0;
      if (name.find("_ppt") != std::string::npos) {
        info.type = kCoursePpt;
        const std::string number = GiveTavlaNumber(info.id);
        std::snprintf(info.tavlaNo, sizeof info.tavlaNo, "%s", number.c_str());
      } else if (name.find("_pdf") != std::string::npos) {
        info.type = kCoursePdf;
      } else {
        break;  // a converted folder of no known kind is not listed
      }
      // Needs info.id and info.type set, as they choose the children and whether names are read as
      // page numbers. The pages come back sorted, so the front one below is the lowest.
      CollectCoursePages(data, info, root);
      if (!info.pages.empty()) info.firstPageFileId = info.pages.front().fileId;
      // Replaces a known entry as a whole, so files and pages match the latest answer; the current
      // page set through SetCoursePage goes back to its default.
      courses_[info.id] = std::move(info);
    }
  }
  return 0;
}

// Adds the files whose pid is this course's id, that is its direct children, with their sizes
// summed in totalSize. Uses no member data; `info` belongs to the caller until it is stored.
void CourseListMgr::CollectCoursePages(const Json::Value& data, course::_qor_course_info& info,
                                       const std::string& root) {
  const bool paged = info.type == kCoursePpt || info.type == kCoursePdf;
  for (const Json::Value& item : data) {
    if (!item.isObject() || I32(Member(item, "type")) != 1) continue;
    const Json::Value& pid = Member(item, "pid");
    if (!IsInt64(pid) || pid.asInt64() != info.id) continue;
    course::_qor_course_file file;
    file.id = I64(Member(item, "id"));
    file.fileSize = I64(Member(item, "fileSize"));
    file.name = Text(Member(item, "name"));
    const std::string full = root + Text(Member(item, "fullPath"));
    // `root` begins with '/', so a slash is always found. For root "/12" and "/deck_ppt/3-2.png"
    // the path is "/12/deck_ppt".
    file.path = full.substr(0, full.rfind('/'));
    file.urls = DownloadSources(Member(item, "downloadInfoList"));
    if (paged) {
      // The name carries the position: "3-2.png" is page 3, sub page 2, and "3.png" is page 3, sub
      // page 0.
      const size_t dash = file.name.find('-');
      if (dash == std::string::npos) {
        file.page = LeadingNumber(file.name);
        file.subPage = 0;
      } else {
        file.page = LeadingNumber(file.name.substr(0, dash));
        file.subPage = LeadingNumber(file.name.substr(dash + 1));
      }
      // Has to precede the move of `file` into the map below, which may leave its name empty.
      info.pages.push_back({file.name, file.page, file.subPage, file.id});
    }
    info.totalSize += file.fileSize;
    info.files.emplace(file.id, std::move(file));
  }
  if (paged) {
    // Compares numbers, not names, so page 2 comes before page 10. Equal positions keep the order
    // of the answer, as list::sort is stable.
    info.pages.sort([](const course::_qor_course_page& a, const course::_qor_course_page& b) {
      return a.page != b.page ? a.page < b.page : a.subPage < b.subPage;
    });
  }
}

// Values of 0 or less become 1. The upper end is not checked against pageCount, and an unknown
// course is ignored.
void CourseListMgr::SetCoursePage(int64_t course_id, int page, int sub_page) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = courses_.find(course_id);
  if (found == courses_.end()) return;
  found->second.curPage = page > 0 ? page : 1;
  found->second.curSubPage = sub_page > 0 ? sub_page : 1;
}

bool CourseListMgr::GetCourse(int64_t course_id, course::_qor_course_info& out) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = courses_.find(course_id);
  if (found == courses_.end()) return false;
  out = found->second;
  return true;
}

// Looks up the step after the current position without moving it; SetCoursePage does that. From
// page 2, sub page 1, it takes the file 2-2 if there is one, else 3-1. False for an unknown
// course, one that isn't a slide course, or when no step follows.
bool CourseListMgr::GetNextStep(int64_t course_id, int& page_changed, course::_qor_course_file& file,
                                course::_qor_course_info& info) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = courses_.find(course_id);
  if (found == courses_.end() || found->second.type != kCoursePpt) return false;
  const course::_qor_course_info& course = found->second;
  for (const auto& [id, candidate] : course.files) {
    if (candidate.page == course.curPage && candidate.subPage == course.curSubPage + 1) {
      file = candidate;
      info = course;
      return true;
    }
  }
  if (course.curPage >= course.pageCount) return false;
  for (const auto& [id, candidate] : course.files) {
    if (candidate.page == course.curPage + 1 && candidate.subPage == 1) {
      file = candidate;
      info = course;
      // Set only on a change of page and left alone otherwise: the caller has to set it to 0
      // before the call.
      page_changed = 1;
      return true;
    }
  }
  return false;
}

// A course with the right path but without the page does not end the search, as another may share
// the path. If a page has several sub pages, the first in the map's order is taken. On false the
// outputs are unchanged.
bool CourseListMgr::FindCoursePage(const std::string& full_path, int page, int64_t& course_id,
                                   course::_qor_course_file& file) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [id, course] : courses_) {
    if (course.fullPath != full_path) continue;
    for (const auto& [file_id, candidate] : course.files) {
      if (candidate.page == page) {
        course_id = id;
        file = candidate;
        return true;
      }
    }
  }
  return false;
}

void CourseListMgr::GetCoursesJson(Json::Value& out, course::_qor_course_addr filter) {
  // Read before the lock is taken, which keeps this call out of the locked part.
  const int64_t class_id = static_cast<int64_t>(CBusiDataMgr::GetInstance()->GetClassId());
  std::lock_guard<std::mutex> guard(lock_);
  // With no courses `out` is left as the caller passed it, not made an empty array.
  if (courses_.empty()) return;
  out = Json::Value(Json::arrayValue);
  // The outer loop sets the order of the result: whiteboard, H5, slides, PDF, video, sound. Within
  // a type the courses keep the map's order, and a type not named here is not listed.
  for (int type : {kCourseTavla, kCourseH5, kCoursePpt, kCoursePdf, kCourseMp4, kCourseMp3}) {
    for (const auto& [id, course] : courses_) {
      if (course.type != type) continue;
      if (id != 0 && filter != course::kAllCourses && course.saveType == filter) continue;
      Json::Value entry;
      entry["id"] = Json::Int64(id);
      entry["name"] = course.name;
      entry["path"] = course.path;
      // A position of 0 means no page has been set yet and is given out as page 1.
      entry["cur"] = course.curPage == 0 ? 1 : course.curPage;
      if (type != kCourseMp3 && type != kCourseMp4) entry["total"] = course.pageCount;
      entry["size"] = Json::Int64(course.fileSize);
      entry["type"] = type;
      entry["saveType"] = course.saveType;
      entry["unavailable"] = course.unavailable;
      entry["source_name"] = course.sourceName;
      entry["source_id"] = Json::Int64(type == kCoursePpt || type == kCoursePdf ? course.sourceId : id);
      entry["class_id"] = Json::Int64(class_id);
      out.append(entry);
    }
  }
}

// The callback may change the courses in place, but it runs with lock_ held: calling back into a
// method that locks would deadlock, and references to the map must not be kept after it returns.
// It isn't called for an empty map.
void CourseListMgr::VisitCourses(const std::function<void(CourseMap&)>& visit) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!courses_.empty()) visit(courses_);
}

void CourseListMgr::VisitExamFiles(const std::function<void(ExamMap&)>& visit) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!exam_files_.empty()) visit(exam_files_);
}

// Returns an empty string for an unknown name or a path that is refused. With the course folder
// "D:\data\", the path "/12" and the name "t.edu" the result is "D:/data/12/t.edu".
std::string CourseListMgr::GetExamFilePath(const std::string& name) {
  std::string folder = CBusiDataMgr::GetInstance()->GetCourseFolder();
  std::lock_guard<std::mutex> guard(lock_);
  auto found = exam_files_.find(name);
  if (found == exam_files_.end()) return {};
  const course::_qor_course_file& file = found->second;
  // Only names within the course folder: no separators, drive or parent steps.
  if (file.name.empty() || file.name == "." || file.name == ".." ||
      file.name.find_first_of("/\\:") != std::string::npos)
    return {};
  // Checks the path part by part, split at either kind of slash, so that only a whole part ".." is
  // refused: "/12/a..b" passes, "/12/../b" does not.
  size_t start = 0;
  while (start <= file.path.size()) {
    const size_t end = file.path.find_first_of("/\\", start);
    const std::string part = file.path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return {};
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // The stored path begins with its own '/', so one at the end of the folder would be doubled.
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + file.path + "/" + file.name;
}

}  // namespace client
