#include "native/course/CoursePlayer.h"

#include <json/value.h>
#include <json/writer.h>
#include <log4cplus/loggingmacros.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/CoursesMgr.h"

namespace client {

namespace {

std::int64_t BootMs() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// When this process started, in BootMs terms: the kernel's start time of
// the process (field 22 of /proc/self/stat, in clock ticks since boot), or
// the library's load when that cannot be read.
const std::int64_t g_loaded_ms = BootMs();
std::int64_t ProcessStartMs() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return g_loaded_ms;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) {
      const long ticks = sysconf(_SC_CLK_TCK);
      char* end = nullptr;
      const unsigned long long start = std::strtoull(field.c_str(), &end, 10);
      if (ticks > 0 && end != nullptr && *end == '\0') return static_cast<std::int64_t>(start * 1000 / ticks);
    }
  }
  return g_loaded_ms;
}

// The C runtime's clock of the original platform: milliseconds since the
// process started, so that a process's first page turn is measured from
// its start and not from itself.
std::int64_t ProcessMs() {
  static const std::int64_t started = ProcessStartMs();
  return BootMs() - started;
}
std::atomic<CoursePlayer::Clock> g_clock{ProcessMs};
// The last accepted page turn of any player; renderer thread only.
std::int32_t g_last_turn = 0;

const V8ObjectTraits kPlayer{"CoursePlayer",
                             logger_names::kCoursePlayer,
                             "CoursePlayerHandler",
                             logger_names::kCoursePlayerHandler,
                             {"play_course", "close_ppt_course", "ppt_next_action", "course_goto_page",
                              "course_table_switch", "control_media", "get_media_progress", "play_ppt_file"},
                             {},
                             &CoursePlayer::Registry(),
                             "Invalid attribute, must a function",
                             "CoursePlayer::OnProcessSDKMessage",
                             "  ",
                             true,
                             log4cplus::DEBUG_LOG_LEVEL,
                             "OnProcessSDKMessage context is nullptr. maybe has released",
                             false,
                             nullptr,
                             nullptr,
                             false,
                             nullptr,
                             " new ",
                             " delete ",
                             true,
                             true,
                             false};

bool IsUnsigned(const CefRefPtr<CefV8Value>& value) { return value && value->IsUInt(); }
bool IsInteger(const CefRefPtr<CefV8Value>& value) { return value && value->IsInt(); }
bool IsString(const CefRefPtr<CefV8Value>& value) { return value && value->IsString(); }

// Decimal text as a signed 64-bit id; text that is no number gives 0.
std::int64_t ParseId(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// An id given as an integer (widened with its sign) or as decimal text.
std::int64_t IdOf(const CefRefPtr<CefV8Value>& value) {
  if (value->IsInt()) return value->GetIntValue();
  return ParseId(value->GetStringValue());
}

}  // namespace

V8ObjectSet& CoursePlayer::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

CoursePlayer::CoursePlayer(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id)
    : V8ScriptObject(kPlayer, delegates, nullptr, context_id), context_id_kept_(context_id) {
  logger_ = log4cplus::Logger::getInstance(logger_names::kCoursePlayer + std::to_string(instance_number()));
  LOG4CPLUS_DEBUG(logger_, "new CoursePlayer");
}

CoursePlayer::~CoursePlayer() { LOG4CPLUS_DEBUG(logger_, "delete CoursePlayer"); }

void CoursePlayer::SetClockForTesting(Clock clock) { g_clock = clock ? clock : ProcessMs; }
void CoursePlayer::ResetPageTurnForTesting() { g_last_turn = 0; }

// Anyone but the class owner is ignored, whatever the name.
bool CoursePlayer::RefusesCall(const std::string&) {
  if (CBusiDataMgr::GetInstance()->IsClassOwner()) return false;
  LOG4CPLUS_DEBUG(logger_, "now listen so donot execute.");
  return true;
}

void CoursePlayer::Call(const std::string& method, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                        CefString& exception) {
  LeaveUntimed();
  course::CoursesMgr* courses = course::CoursesMgr::GetInstance();
  if (method == "play_course") {
    if (args.size() < 3 || !IsUnsigned(args[0]) || !IsString(args[1]) || !(IsInteger(args[2]) || IsString(args[2]))) {
      exception = "Invalid arguments; play_course";
      return;
    }
    const bool announce = args.size() == 4 ? args[3]->GetBoolValue() : true;
    const std::string path = args[1]->GetStringValue();
    courses->play_course(static_cast<int>(args[0]->GetUIntValue()), path.c_str(), IdOf(args[2]), announce);
  } else if (method == "ppt_next_action") {
    if (args.size() != 1 || !IsUnsigned(args[0])) {
      exception = "Invalid arguments; expecting a uint";
      return;
    }
    courses->PptNextAction(static_cast<std::int64_t>(args[0]->GetUIntValue()));
  } else if (method == "close_ppt_course") {
    if (args.size() != 1 || !IsUnsigned(args[0])) {
      exception = "Invalid arguments; expecting a uint";
      return;
    }
  } else if (method == "course_goto_page") {
    if (args.size() < 3) {
      exception = "Invalid arguments; course_goto_page -- size";
      return;
    }
    if (!IsUnsigned(args[0])) {
      exception = "Invalid arguments; course_goto_page -- param 1";
      return;
    }
    if (!IsString(args[1])) {
      exception = "Invalid arguments; course_goto_page -- param 2";
      return;
    }
    if (!IsInteger(args[2])) {
      exception = "Invalid arguments; course_goto_page -- param 3";
      return;
    }
    const bool announce = args.size() >= 4 ? args[3]->GetBoolValue() : true;
    const bool force = args.size() >= 5 ? args[4]->GetBoolValue() : false;
    const std::string id = args[1]->GetStringValue();
    const int page = args[2]->GetIntValue();
    if (!force) {
      const auto now = static_cast<std::int32_t>(g_clock.load()());
      if (!(now > g_last_turn + kPageTurnMs)) {
        LOG4CPLUS_DEBUG(logger_, "Execute course_goto_page too quick. id = " << id << ", num = " << page);
        retval = CefV8Value::CreateBool(false);
        return;
      }
      g_last_turn = now;
      retval = CefV8Value::CreateBool(true);
    }
    courses->course_goto_page(static_cast<int>(args[0]->GetUIntValue()), ParseId(id), page, announce);
  } else if (method == "course_table_switch") {
    if (args.size() != 3 || !IsUnsigned(args[0]) || !IsString(args[1]) || !IsInteger(args[2])) {
      exception = "Invalid arguments; course_table_switch";
      return;
    }
    const std::string path = args[1]->GetStringValue();
    courses->table_switch(static_cast<int>(args[0]->GetUIntValue()), path.c_str(), args[2]->GetIntValue());
  } else if (method == "control_media") {
    if (args.size() < 3 || !IsString(args[0]) || !IsInteger(args[1]) || !IsInteger(args[2])) {
      exception = "Invalid arguments; control_media";
      return;
    }
    const bool announce = args.size() >= 4 ? args[3]->GetBoolValue() : true;
    courses->control_media(ParseId(args[0]->GetStringValue()), args[1]->GetIntValue(), args[2]->GetIntValue(),
                           announce);
  } else if (method == "get_media_progress") {
    if (args.empty() || !IsString(args[0])) {
      exception = "Invalid arguments; get_media_progress";
      return;
    }
    const int type = args.size() >= 2 && IsInteger(args[1]) ? args[1]->GetIntValue() : 4;
    int total = 0;
    int cur = 0;
    if (courses->GetMediaProgress(ParseId(args[0]->GetStringValue()), &total, &cur, type) != 0) {
      total = 0;
      cur = 0;
    }
    Json::Value progress;
    progress["total"] = total;
    progress["cur"] = cur;
    retval = CefV8Value::CreateString(Json::writeString(Json::StreamWriterBuilder(), progress));
  }
  // play_ppt_file: nothing.
}

}  // namespace client
