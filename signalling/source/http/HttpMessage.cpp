/*
 * Turns message fields into request text and received bytes back into fields. Encoding writes the
 * request line, then a fixed run of headers, the blank line and the stored body. Decoding checks
 * the status line first, then the blank line, and only then lets the header loop fill the fields
 * and cut out the body. Both directions share one body rule: SetContentData decides whether bytes
 * are kept as a copy or stand for a body streamed by the caller, and the encoder relies on that
 * choice.
 */
#include "http/HttpMessage.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "http/HttpCodes.h"

namespace vantor {
namespace {

struct StatusRow {
  int code;
  const char* text;
};

// Decoding also uses this table as its list of accepted statuses: an answer with a code that has
// no row, such as 429, is refused before its headers are read. A new row therefore widens what is
// accepted, and the row count asserted below must change with it.
constexpr StatusRow kStatusTable[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {501, "Billing Failed"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Illegal User Status"},
    {512, "Exceed Max Downloads Limit"},
    {513, "Exceed Max Billing Money this Period"},
};
static_assert(sizeof kStatusTable / sizeof kStatusTable[0] == 43, "the platform's status table has 43 rows");

// Indexed by the request's method number, so the order must match kGet 0, kPut 1, kDelete 2 and
// kPost 3.
const char* const kMethodNames[] = {"GET", "PUT", "DELETE", "POST"};

// Size of the marker with its NUL.
constexpr size_t kMarkerBytes = 29;
static_assert(sizeof("TRestClient(NoDataOnlyLenth)") == kMarkerBytes, "marker size");

bool IsMarker(const char* data, int64_t length) {
  if (data == nullptr) return false;
  // The marker itself, whatever length it declares.
  if (data == kHttpNoDataOnlyLength) return true;
  // The comparison below may read 29 bytes, so a shorter declared length is ruled out first. With
  // -1 the text ends in a NUL, where the comparison stops by itself.
  if (length != -1 && length < static_cast<int64_t>(kMarkerBytes)) return false;
  // The count includes the NUL, so text that merely begins with the marker does not match.
  return strncasecmp(data, kHttpNoDataOnlyLength, kMarkerBytes) == 0;
}

void AppendHeader(std::string* out, const char* name, const char* value) {
  // An unset field yields no line at all, while a field set to "" still yields its name with an
  // empty value.
  if (value == nullptr) return;
  out->append(name);
  out->append(value);
  out->append("\r\n");
}

// The head's length through its blank line, or 0 when there is none.
size_t HeadLength(const char* data, size_t length) {
  if (length < 4) return 0;
  for (size_t i = 0; i + 4 <= length; ++i) {
    // The result is also the offset of the first body byte: in "A\r\n\r\nB" the match is at 1 and
    // 5 is returned.
    if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') return i + 4;
  }
  return 0;
}

}  // namespace

std::string TrimSpaces(const char* text) {
  if (text == nullptr) return std::string();
  // Unsigned bytes keep UTF-8 text intact: as signed char, values from 0x80 up would be negative
  // and count as blanks.
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = begin + std::strlen(text);
  while (begin < end && *begin <= 0x20) ++begin;
  while (end > begin && end[-1] <= 0x20) --end;
  return std::string(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

const char* GetHttpStatusText(int code) {
  for (const StatusRow& row : kStatusTable) {
    if (row.code == code) return row.text;
  }
  return nullptr;
}

void THttpMessage::SetContentData(const char* data, int64_t length) {
  if (IsMarker(data, length)) {
    // With -1 the length becomes 28, the marker without its NUL; otherwise the given length is
    // that of the body the caller will stream, say 5000000.
    content_length_ = length == -1 ? static_cast<int64_t>(kMarkerBytes - 1) : length;
    content_data_.value = kHttpNoDataOnlyLength;
    content_data_.set = true;
    return;
  }
  if (length == -1) length = data != nullptr ? static_cast<int64_t>(std::strlen(data)) : 0;
  // The length is recorded even when no bytes are stored, so a null pointer with length 500 leaves
  // 500 here and the body unset.
  content_length_ = length;
  content_data_.value.clear();
  content_data_.set = false;
  if (length > 0 && data != nullptr) {
    content_data_.value.assign(data, static_cast<size_t>(length));
    content_data_.set = true;
  }
}

bool THttpMessage::HasMarkerBody() const {
  return content_data_.set && strcasecmp(content_data_.value.c_str(), kHttpNoDataOnlyLength) == 0;
}

void THttpMessage::EncodeHeaders(std::string* out) const {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[64] = {};
  if (asctime_r(&utc, date) == nullptr) date[0] = '\0';
  // asctime_r ends its text with a newline, which would break the header line in two.
  date[std::strcspn(date, "\n")] = '\0';
  out->append("Date:").append(date).append("\r\n");
  AppendHeader(out, "Accept:", accept_.Get());
  AppendHeader(out, "WWW-Authenticate:", www_authenticate_.Get());
  AppendHeader(out, "Authorization:", authorization_.Get());
  AppendHeader(out, "Host:", host_.Get());
  AppendHeader(out, "Agent:", agent_.Get());
  AppendHeader(out, "Server:", server_.Get());
  AppendHeader(out, "Range:", range_.Get());
  AppendHeader(out, "Content-Range:", content_range_.Get());
  AppendHeader(out, "Accept-Ranges:", accept_ranges_.Get());
  AppendHeader(out, "wob_params:", params_.Get());
  AppendHeader(out, "wob-version:", version_.Get());
  AppendHeader(out, "wob-random:", random_.Get());
  // Unset connection and content type fall back to defaults, so these two lines are written in
  // every request.
  AppendHeader(out, "Connection:", connection_.set ? connection_.Get() : "close");
  AppendHeader(out, "Content-Type:", content_type_.set ? content_type_.Get() : "text/plain");
  char length_line[48];
  // Without a stored body or marker the line says 0, whatever content_length_ holds.
  std::snprintf(length_line, sizeof length_line, "Content-Length:%lld\r\n",
                content_data_.set ? static_cast<long long>(content_length_) : 0LL);
  out->append(length_line);
  out->append("\r\n");
  // For a marker body the head already declares the length, and the caller must send exactly that
  // many bytes next.
  if (content_data_.set && !HasMarkerBody()) out->append(content_data_.value);
}

// Nothing is cleared first: a header absent from this head keeps the value from an earlier decode,
// and of a repeated header the last one wins.
bool THttpMessage::DecodeHeaders(const char* data, size_t length) {
  const size_t head = HeadLength(data, length);
  if (head == 0 || head > static_cast<size_t>(kHttpMaxDecodedHeadBytes)) return false;
  static const char* const kNames[] = {"content-type:",   "Agent:",         "User-Agent:",    "Authorization:",
                                       "X-Up-Calling-Line-ID:", "Transfer-Encoding:", "Range:", "Content-Range:",
                                       "Accept-Ranges:",  "wob_params:",    "wob-version:",   "wob-random:",
                                       "Connection:",     "content-length:"};
  // Runs parallel to kNames, entry by entry; the null slot belongs to content-length, which is
  // parsed as a number instead. A new header needs an entry at the same place in both arrays.
  Text* const fields[] = {&content_type_,      &agent_,         &user_agent_,  &authorization_, &calling_line_id_,
                          &transfer_encoding_, &range_,         &content_range_, &accept_ranges_, &params_,
                          &version_,           &random_,        &connection_,  nullptr};
  bool length_known = false;
  size_t start = 0;
  while (start < head) {
    const char* line = data + start;
    size_t line_length = 0;
    while (start + line_length + 1 < head && !(line[line_length] == '\r' && line[line_length + 1] == '\n')) {
      ++line_length;
    }
    if (start + line_length + 1 >= head) break;
    start += line_length + 2;
    if (line_length == 0) break;  // the blank line
    const std::string text(line, line_length < 1023 ? line_length : 1023);
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
      const size_t name_length = std::strlen(kNames[i]);
      if (text.size() < name_length || strncasecmp(text.c_str(), kNames[i], name_length) != 0) continue;
      const char* value = text.c_str() + name_length;
      if (fields[i] != nullptr) {
        fields[i]->Set(value);
      } else {
        // Text without digits gives 0, which counts as a known length and so an empty body.
        content_length_ = std::strtoll(TrimSpaces(value).c_str(), nullptr, 10);
        length_known = true;
      }
      break;
    }
  }
  const char* body = data + head;
  const size_t available = length - head;
  size_t body_length;
  if (length_known && content_length_ >= 0) {
    // Takes no more than has arrived: a declared 500 with 120 bytes present gives 120.
    // SetContentData then overwrites content_length_, so afterwards it tells the bytes held, not
    // the bytes declared.
    body_length = static_cast<uint64_t>(content_length_) < available ? static_cast<size_t>(content_length_) : available;
  } else {
    // With no length, or a negative one, the body ends at its first NUL or at the end of the data.
    body_length = strnlen(body, available);
  }
  SetContentData(body, static_cast<int64_t>(body_length));
  return true;
}

void THttpRequest::SetUrl(const char* url) {
  // Kept apart from the text because "" counts as a set URL, while null makes Encode return
  // kHttpEncodeNoUrl.
  url_set_ = url != nullptr;
  url_ = url_set_ ? TrimSpaces(url) : std::string();
}

int THttpRequest::Encode(std::string* out) const {
  if (method_ < kGet || method_ > kPost) return kHttpEncodeNoMethod;
  if (!url_set_) return kHttpEncodeNoUrl;
  // Cleared only after both checks, so a refused request leaves the caller's string as it was.
  out->clear();
  out->append(kMethodNames[method_]).append(" ").append(url_).append(" HTTP/1.1\r\n");
  EncodeHeaders(out);
  return 0;
}

int THttpRequest::Encode(char* buffer, size_t size, int* length) const {
  std::string text;
  const int ret = Encode(&text);
  if (ret != 0) return ret;
  // The extra byte is for the NUL: a request of 200 bytes needs a buffer of 201.
  if (buffer == nullptr || text.size() + 1 > size) return kHttpEncodeNoRoom;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  if (length != nullptr) *length = static_cast<int>(text.size());
  return 0;
}

int THttpResponse::Decode(const char* data, size_t length) {
  if (data == nullptr || length == 0) return kHttpDecodeNoData;
  const char* eol = static_cast<const char*>(memchr(data, '\n', length));
  // sscanf needs a terminated string and the received bytes need not have one, hence the bounded
  // copy of the first line.
  const std::string first(data, eol != nullptr ? static_cast<size_t>(eol - data) : length);
  char version[256] = {};
  char phrase[256] = {};
  int code = 0;
  // Two items suffice, so "HTTP/1.1 200" without a phrase passes. The widths of 255 leave room for
  // the NUL in each array.
  if (std::sscanf(first.c_str(), "%255s %d %255s", version, &code, phrase) < 2) code = 0;
  if (GetHttpStatusText(code) == nullptr) return kHttpDecodeUnknownStatus;
  // DecodeHeaders would also fail without a blank line; testing here first leaves
  // kHttpDecodeBadHeaders to mean a head over the size limit.
  if (HeadLength(data, length) == 0) return kHttpDecodeNoBlankLine;
  if (!DecodeHeaders(data, length)) return kHttpDecodeBadHeaders;
  // Set last, so a failed decode leaves the previous status code in place.
  SetStatusCode(code);
  return 0;
}

}  // namespace vantor
