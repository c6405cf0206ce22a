/*
 * Answers a page's calls on one script object: version texts, a machine token, request signatures,
 * stored entries and configuration values. Call receives the method name and arguments, checks the
 * arguments first, and then sets a return value, an exception text or neither. The work runs in
 * place, so the page waits for it, and computing the token for the first time also waits for
 * another program. Encrypted entries depend on a pass phrase read once, at construction, from the
 * environment. Signatures, the machine token and results marked secret bypass or blank the debug
 * line that other results get.
 */
#include "native/pages/V8TravinSDK.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "AppDoc.h"
#include "IVideoSdk.h"
#include "KitFolders.h"
#include "MorvaMediaKit.h"
#include "QuvsdkClassExports.h"
#include "QuvsdkLifecycleExports.h"
#include "business/CBusiDataMgr.h"
#include "native/storage/LocalStorage.h"
#include "native/script/QorV8Helper.h"
#include "native/pulvar/CPulvarMgr.h"
#include "signing.h"
#include "util/SteadyStopwatch.h"

// Handed to posix_spawn below, so a started program inherits this process's environment.
extern char** environ;

namespace client {
namespace {

// Values are given by position, so their order is tied to the fields of V8ObjectTraits. The method
// names must match the strings compared in Call letter for letter: a name listed here without a
// branch there would return neither a value nor an exception.
const V8ObjectTraits kTravin{"V8LoginSDK",
                             "V8LoginSDK",
                             "V8TravinSDKHandler",
                             "V8TravinSDK.Handler",
                             {"GetAllVersion",
                              "GetSystemToken",
                              "GetPlatform",
                              "Sign",
                              "GetVersion",
                              "Open",
                              "LocalStorageSet",
                              "LocalStorageGet",
                              "LocalStorageSetEnc",
                              "LocalStorageGetDec",
                              "GetURL",
                              "GetAppID",
                              "GetAppKey",
                              "GetTestMode",
                              "GetUserInfoURL",
                              "GetNetworkDetectAppToken",
                              "GetNetworkDetectAppID",
                              "GetNetworkDetectURL",
                              "GetDisplayBoardURL",
                              "GetIsDisplayBoard",
                              "GetUseH5Tavla",
                              "SetMsgDataClassId",
                              "SetClassAssociatedData",
                              "GetClassAssociatedData",
                              "PulvarLog",
                              "crash"},
                             {},
                             &V8TravinSDK::Registry(),
                             "Invalid attribute, must a function object",
                             "V8TravinSDK::OnProcessSDKMessage",
                             "  ",
                             true,
                             log4cplus::DEBUG_LOG_LEVEL,
                             "OnProcessSDKMessage context is nullptr. maybe has released",
                             false,
                             nullptr,
                             nullptr,
                             false,
                             "V8TravinSDK",
                             " new ",
                             " delete ",
                             true,
                             true};

constexpr const char* kTwoStrings = "Invalid arguments; expecting two string parameters(key value)";
constexpr const char* kOneString = "Invalid arguments; expecting a string parameters(key)";

// A variable that is set but empty counts as unset, so the fallback applies in both cases.
std::string Setting(const char* name, const std::string& fallback = std::string()) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// A GUID text: 8-4-4-4-12 hexadecimal digits.
bool IsGuidText(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Offsets of the four dashes: 8 digits put the first at 8, and each group of 4 puts the next 5
    // further on, at 13, 18 and 23. The other 32 places must be hexadecimal digits of either case,
    // so a text wrapped in braces fails on its length of 38.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Returns the text as a quoted JSON string. The loop reads unsigned bytes, so the bytes of a
// multi-byte UTF-8 character, all 0x80 or above, pass through unchanged; as signed values they
// would be negative and fall into the control-character case.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Turns a null C string into an empty one, because building a std::string from a null pointer is
// undefined.
const char* Or(const char* text) { return text ? text : ""; }

bool IsString(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsString(); }
// Anything that is not a string reads as empty. A caller that must tell a missing argument from an
// empty one has to ask IsString first.
std::string Text(const CefV8ValueList& args, size_t i) {
  return IsString(args, i) ? std::string(args[i]->GetStringValue()) : std::string();
}

// "%u"-style digits of a signed 64-bit value; 0 for anything else.
std::int64_t ClassId(const CefRefPtr<CefV8Value>& value) {
  // Ids must arrive as strings. A script number is a double and cannot hold every integer above
  // 2^53, so a number is refused here and yields 0.
  if (!value || !value->IsString()) return 0;
  const std::string text = value->GetStringValue();
  if (!QorV8Helper::GetInstance()->IsNumber(text)) return 0;
  // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // reject a good id. With it cleared, 9223372036854775808, one above the largest signed value, is
  // caught below and gives 0.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || !end || *end != '\0') return 0;
  return static_cast<std::int64_t>(parsed);
}

// Key "notes" in class 42 for user 7 becomes "notes_42_7". The class and user are read at each
// call, so the same page key leads to another entry once either changes.
std::string ClassKey(const std::string& key) {
  CBusiDataMgr* business = CBusiDataMgr::GetInstance();
  return key + "_" + std::to_string(business->GetClassId()) + "_" + business->GetUserId();
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// A hash of the library's thread id, good for telling threads apart in a report. It is not the
// number the operating system shows for the thread.
std::uint64_t ThreadNumber() {
  return static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

// Starts the program with its arguments, without a shell; the child is
// reaped on a thread of its own. The program's pid, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, bool search, int out_fd) {
  std::vector<char*> argv;
  // The argument array only borrows the characters of program and args, so both must stay
  // unchanged until the spawn call returns. The array must end with a null pointer.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) {
    // In the child the descriptor becomes standard output. The copy made by dup2 does not carry
    // the close-on-exec flag, so it survives the start of the program, while the original number
    // is closed.
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_fd);
  }
  pid_t pid = -1;
  // With search set, a bare name such as xdg-open is looked up in PATH; otherwise program must be
  // a path. Both calls return an error number directly instead of setting errno.
  const int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Nothing here waits for the child, so the caller must call waitpid on the returned pid or the
  // ended child stays a zombie. SystemToken waits in place, Open on a detached thread.
  return rc == 0 ? pid : -1;
}

}  // namespace

// Created on first use, which the initialiser of kTravin needs when it takes the address during
// static initialisation. It is never deleted, so objects that go away late in process exit still
// find it.
V8ObjectSet& V8TravinSDK::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

// A pass phrase that is not a GUID text is dropped and stored as empty. From then on
// LocalStorageSetEnc raises an exception and LocalStorageGetDec returns an empty text. Later
// changes to the environment have no effect on this object.
V8TravinSDK::V8TravinSDK(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id)
    : V8ScriptObject(kTravin, delegates, nullptr, context_id),
      passphrase_(IsGuidText(Setting(kPassphraseSetting)) ? Setting(kPassphraseSetting) : std::string()),
      machine_info_tool_(Setting(kMachineInfoSetting, kDefaultMachineInfoTool)) {}

bool V8TravinSDK::IsWebAddress(const std::string& text) {
  auto starts = [&](const char* scheme) {
    const size_t n = std::strlen(scheme);
    if (text.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// Returns an empty text for the two methods named below and the base class's text for the others.
// A new method that takes a secret has to be added to this test.
std::string V8TravinSDK::CallParams(const std::string& method, const CefV8ValueList& arguments) {
  // Their arguments are secrets: not even their number is written.
  if (method == "Sign" || method == "LocalStorageSetEnc") return std::string();
  return V8ScriptObject::CallParams(method, arguments);
}

// A call that takes exactly kSlowMs counts as slow. The warning and the telemetry carry the method
// name and the time, never the arguments.
void V8TravinSDK::ReportIfSlow(const std::string& method, std::int64_t elapsed_ms) {
  if (elapsed_ms < kSlowMs) return;
  LOG4CPLUS_WARN(logger_, "V8TravinSDK::Execute  " << method << " H5CallCpp Elapsed " << elapsed_ms);
  pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(method, __LINE__, std::string(), ThreadNumber(),
                                                        static_cast<int>(elapsed_ms));
}

// Looks for the token in three places: the stored entry "imei", then the last line printed by the
// machine-information program, then a newly generated UUID. Whichever is found is stored, so later
// calls return the same token without starting the program again.
std::string V8TravinSDK::SystemToken() {
  std::string token = ReadLocalStorageFile("imei");
  if (!token.empty()) return token;
  // The program itself, never a command processor: the path is a setting.
  int pipe_fds[2];
  // The pipe is created last, so a setting that is not an absolute path leaves no descriptors to
  // close. When any of these tests fails, the token stays empty and the UUID is used.
  if (!machine_info_tool_.empty() && machine_info_tool_[0] == '/' && pipe2(pipe_fds, O_CLOEXEC) == 0) {
    const pid_t pid = Spawn(machine_info_tool_, {"-s", "system-uuid"}, false, pipe_fds[1]);
    // The parent must drop its write end before reading. While it stays open, read never reports
    // end of file and the loop below would wait for ever.
    close(pipe_fds[1]);
    if (pid > 0) {
      std::string output;
      char buffer[1024];
      ssize_t n = 0;
      while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
      // Reaps the child after its output has ended. The exit status is ignored; only the text it
      // printed counts.
      waitpid(pid, nullptr, 0);
      // The last line holding anything.
      size_t end = output.size();
      while (end > 0 && (output[end - 1] == '\n' || output[end - 1] == '\r')) --end;
      // Finds the line break before the last line. For "a\nb\n" the end moves back to 3, the
      // search from 2 finds the break at 1, and the token is the single character at 2, "b".
      // Without an earlier break the line starts at 0.
      const size_t begin = output.rfind('\n', end == 0 ? 0 : end - 1);
      token = output.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
      if (token.size() > 1023) token.resize(1023);
    }
    close(pipe_fds[0]);
  }
  token = Trimmed(token);
  // Trimming first lets output of nothing but blanks count as no answer, just like a failed start.
  if (token.empty()) {
    uuid_t id;
    uuid_generate(id);
    char text[33];
    // Each of the 16 bytes writes two digits and a terminator, which the next step overwrites. The
    // last one starts at 30 and ends its terminator at 32, hence the 33 bytes of text.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", id[i]);
    token.assign(text, 32);
  }
  WriteLocalStorageFile("imei", token);
  return token;
}

// The check comes first because xdg-open also takes file paths and other schemes, and would start
// whatever program is registered for them.
void V8TravinSDK::Open(const std::string& url) {
  if (!IsWebAddress(url)) {
    LOG4CPLUS_ERROR(logger_, "Open refused: not a web address");
    return;
  }
  const pid_t pid = Spawn("xdg-open", {url}, true, -1);
  if (pid <= 0) {
    LOG4CPLUS_ERROR(logger_, "Open: the opener could not be started");
    return;
  }
  // The wait happens on a separate thread so that the page is not held up until the opener ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

void V8TravinSDK::Call(const std::string& method, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                       CefString& exception) {
  AppDoc* doc = AppDoc::GetInstance();
  // The secret flag blanks only the log line; the page still receives the full value.
  auto text_result = [&](const std::string& value, bool secret = false) {
    retval = CefV8Value::CreateString(value);
    LOG4CPLUS_DEBUG(logger_, "返回值 " << (secret ? std::string() : value));
  };
  auto int_result = [&](int value) {
    retval = CefV8Value::CreateInt(value);
    LOG4CPLUS_DEBUG(logger_, "返回值 " << value);
  };
  if (method == "GetAllVersion") {
    vantor::IVideoSdk* video = vantor::IVideoSdk::GetIVideoSdk();
    CBusiDataMgr* business = CBusiDataMgr::GetInstance();
    // The JSON is put together by hand, so each value goes through JsonString; a quote inside a
    // version text would otherwise end its string early. Or guards the values that come as C
    // strings, and a missing video object gives an empty adapter text.
    const std::string report = "{\"rtc\":" + JsonString(business->GetMediaVersion()) +
                               ",\"morva\":" + JsonString(Or(morva_media_kit::MorvaMediaKit::Version())) +
                               ",\"tavla\":" + JsonString(business->GetTavlaVersion()) +
                               ",\"UiKit\":" + JsonString(GetUiKitVersion()) +
                               ",\"adapter\":" + JsonString(video ? Or(video->GetSDKVersion()) : "") +
                               ",\"midSig\":" + JsonString(Or(GetSDKVersion())) + "}";
    text_result(report);
  } else if (method == "GetSystemToken") {
    // Set directly instead of through text_result, which would write the token to the debug log.
    retval = CefV8Value::CreateString(SystemToken());
  } else if (method == "GetPlatform") {
    LeaveUntimed();
    text_result("windows");
  } else if (method == "Sign") {
    LeaveUntimed();  // timed here: its arguments stay out of the report
    const SteadyStopwatch watch;
    char result[SIGNING_RESULT_SIZE] = {0};
    if (args.size() != 2) {
      exception = "Invalid arguments; expecting two arguments";
      return;
    }
    if (!args[0] || !args[0]->IsObject()) {
      exception = "Invalid arguments; first expecting a object";
      return;
    }
    if (!IsString(args, 1)) {
      exception = "Invalid arguments; second expecting a string";
      return;
    }
    const std::string text = args[1]->GetStringValue();
    // From here on each way out must call freeMap. The argument checks above return before the map
    // exists and need no cleanup.
    void* map = createMap();
    std::vector<CefString> keys;
    args[0]->GetKeys(keys);
    for (const CefString& key : keys) {
      CefRefPtr<CefV8Value> value = args[0]->GetValue(key);
      // One property that is not a string stops the whole signature: {a: "1", b: 2} adds a, then
      // fails at b and frees the map.
      if (!value || !value->IsString()) {
        exception = "Invalid arguments; first arguments property expeccting a string";
        freeMap(map);
        return;
      }
      addMap(map, std::string(key).c_str(), std::string(value->GetStringValue()).c_str());
    }
    // The length is in bytes of UTF-8, not in characters, so an accented letter such as é counts
    // as 2.
    sign(map, text.c_str(), static_cast<int>(text.size()), result);
    // Makes sure the buffer ends within its bounds before it is read as a C string, whatever sign
    // has written.
    result[SIGNING_RESULT_SIZE - 1] = '\0';
    retval = CefV8Value::CreateString(result);
    freeMap(map);
    ReportIfSlow(method, watch.ElapsedMs());
  } else if (method == "GetVersion") {
    text_result(GetUiKitVersion());
  } else if (method == "Open") {
    if (!IsString(args, 0)) {
      exception = "Invalid arguments; first param is url string";
      return;
    }
    // A refused address or a failed start is only logged; the page gets no exception for either.
    Open(Text(args, 0));
    LOG4CPLUS_DEBUG(logger_, "返回值 ");
  } else if (method == "LocalStorageSet" || method == "SetClassAssociatedData") {
    if (args.size() < 2 || !IsString(args, 0)) {
      exception = kTwoStrings;
      return;
    }
    // Both methods write to the same store, and only the key differs. A per-class entry can
    // therefore also be reached through LocalStorageSet with the full key, such as "notes_42_7".
    const std::string key = method == "LocalStorageSet" ? Text(args, 0) : ClassKey(Text(args, 0));
    WriteLocalStorageFile(key, Text(args, 1));
    LOG4CPLUS_DEBUG(logger_, "返回值 ");
  } else if (method == "LocalStorageGet" || method == "GetClassAssociatedData") {
    if (args.empty() || !IsString(args, 0)) {
      exception = kOneString;
      return;
    }
    const std::string key = method == "LocalStorageGet" ? Text(args, 0) : ClassKey(Text(args, 0));
    text_result(ReadLocalStorageFile(key));
  } else if (method == "LocalStorageSetEnc") {
    LeaveUntimed();  // timed here: its arguments stay out of the report
    const SteadyStopwatch watch;
    if (args.size() < 2 || !IsString(args, 0)) {
      exception = kTwoStrings;
      return;
    }
    // Tested before the value is looked at, so without a pass phrase even clearing an entry is
    // refused and nothing is written.
    if (passphrase_.empty()) {
      exception = "LocalStorageSetEnc: no pass phrase is set";
      return;
    }
    const std::string key = Text(args, 0);
    // Null or undefined clears the entry by storing an empty text through the plain writer,
    // without encryption.
    if (!args[1] || args[1]->IsUndefined() || args[1]->IsNull()) {
      WriteLocalStorageFile(key, std::string());
      return;
    }
    if (!WriteEncryptedLocalStorageFile(key, Text(args, 1), passphrase_)) {
      exception = "LocalStorageSetEnc: the entry could not be written";
      return;
    }
    LOG4CPLUS_DEBUG(logger_, "返回值 ");
    ReportIfSlow(method, watch.ElapsedMs());
  } else if (method == "LocalStorageGetDec") {
    if (args.empty() || !IsString(args, 0)) {
      exception = kOneString;
      return;
    }
    // A missing pass phrase gives an empty text here and no exception, unlike in
    // LocalStorageSetEnc.
    text_result(passphrase_.empty() ? std::string() : ReadEncryptedLocalStorageFile(Text(args, 0), passphrase_),
                true);
  } else if (method == "GetURL") {
    text_result(doc->GetMobiUrl());
  } else if (method == "GetAppID") {
    text_result(doc->GetMobiAppId());
  } else if (method == "GetAppKey") {
    text_result(doc->GetMobiAppKey(), true);
  } else if (method == "GetTestMode") {
    text_result(doc->GetTestMode());
  } else if (method == "GetUserInfoURL") {
    text_result(doc->GetUserInfoUrl());
  } else if (method == "GetNetworkDetectAppToken") {
    text_result(doc->GetAppToken(), true);
  } else if (method == "GetNetworkDetectAppID") {
    text_result(doc->GetAppId(), true);
  } else if (method == "GetNetworkDetectURL") {
    text_result("https://" + doc->GetServerIp());
  } else if (method == "GetDisplayBoardURL") {
    LeaveUntimed();
    text_result(doc->GetDisplayBoardUrl());
  } else if (method == "GetIsDisplayBoard") {
    LeaveUntimed();
    int_result(doc->GetIsDisplayBoard());
  } else if (method == "GetUseH5Tavla") {
    LeaveUntimed();
    int_result(doc->GetUseH5Tavla());
  } else if (method == "SetMsgDataClassId") {
    if (args.size() != 2) {
      exception = "Invalid arguments; expecting 2 arguments";
      LOG4CPLUS_ERROR(logger_, std::string(exception));
      return;
    }
    const std::int64_t user_class = ClassId(args[0]);
    const std::int64_t main_class = ClassId(args[1]);
    // ClassId reports failure as 0, so this refuses numbers, malformed text and overflow along
    // with a real 0. The main class is not tested and may go on as 0.
    if (user_class == 0) {
      exception = "Invalid arguments; userClassId must > 0";
      LOG4CPLUS_ERROR(logger_, std::string(exception));
      return;
    }
    LOG4CPLUS_INFO(logger_, "SetMsgDataClassId userClassId : " << user_class << ",mainClassId:" << main_class);
    ::SetMsgDataClassId(static_cast<uint64_t>(user_class), static_cast<uint64_t>(main_class));
  } else if (method == "PulvarLog") {
    LeaveUntimed();
    if (args.size() < 3) {
      exception = "Invalid arguments; expecting at least 3 args(event, code, message)";
      return;
    }
    if (!IsString(args, 0)) {
      exception = "Invalid arguments; expecting arg 1 event as string";
      return;
    }
    // IsInt refuses a fractional number such as 1.5 as well as a numeric string.
    if (!args[1] || !args[1]->IsInt()) {
      exception = "Invalid arguments; expecting arg 2 code as int";
      return;
    }
    if (!IsString(args, 2)) {
      exception = "Invalid arguments; expecting arg 3 message as string";
      return;
    }
    const std::string event = Text(args, 0);
    // An empty event would leave the bare prefix "zud_" as the tag; "join" gives "zud_join".
    if (event.empty()) {
      exception = "Invalid arguments; expecting arg 1 event is empty";
      return;
    }
    const int code = args[1]->GetIntValue();
    const std::string message = Text(args, 2);
    const std::string tag = "zud_" + event;
    pulvar::CPulvarMgr::GetInstance()->PulvarEventEx(tag, "V8TravinSDK::Execute", __LINE__, message);
    LOG4CPLUS_DEBUG(logger_, "js pulvarlog: " << tag << " code: " << code << "msg: "
                                              << "{\"code\":" << code << ",\"msg\":" << JsonString(message) << "}");
  } else if (method == "crash") {
    LeaveUntimed();
    // Ends the process at once with SIGABRT. No destructors or exit handlers run, and the page's
    // call never returns.
    std::abort();
  }
}

}  // namespace client
