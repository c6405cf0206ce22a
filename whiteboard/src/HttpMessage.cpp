/*
 * Turns requests into HTTP/1.1 text and received bytes into response fields. Setters put trimmed
 * copies into optional fields of the shared base; Serialize and SerializeText write those they
 * know in a fixed order, through a bounded writer that reports an overflow at the end. Parse goes
 * the other way: it checks the status line and the size of the head before it touches a field, so
 * a failed call leaves the response as it was. Body text and dataLength are separate, since a
 * length can be announced without the bytes being held here.
 */
#include "HttpMessage.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace tavla {
namespace {

struct StatusText {
  int code;
  const char* text;
};

// Doubles as the list of accepted answers: Parse refuses a status that is not in it with -3, for
// example 308.
const StatusText kStatuses[] = {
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
    {408, "Request Time-out"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Requested range not satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {501, "Billing Failed"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "HTTP Version not supported"},
    {511, "Illegal User Status"},
    {512, "Exceed Max Downloads Limit"},
    {513, "Exceed Max Billing Money this Period"},
};
static_assert(sizeof kStatuses / sizeof kStatuses[0] == 43, "the client knows 43 statuses");

bool IsBlank(char c) { return c >= 0x01 && c <= 0x20; }

// Text made only of blanks gives an empty string, because the second loop stops at begin.
std::string Trim(const char* text, size_t length) {
  size_t begin = 0, end = length;
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text + begin, end - begin);
}

const char* MethodName(int method) {
  // Indexed by HttpMethod, so the order must follow the enum values 0 to 3.
  static const char* const kNames[] = {"GET", "PUT", "DELETE", "POST"};
  return method >= kHttpGet && method <= kHttpPost ? kNames[method] : nullptr;
}

// Appends to a fixed buffer; remembers an overflow instead of writing past.
class HeadWriter {
 public:
  HeadWriter(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
  void Text(const char* text) { Bytes(text, std::strlen(text)); }
  void Line(const char* name, const std::optional<std::string>& value) {
    if (!value) return;
    Text(name);
    Bytes(value->data(), value->size());
    Text("\r\n");
  }
  void Bytes(const char* bytes, size_t n) {
    // One byte stays reserved for the zero: with size 10, nine bytes fit and a tenth does not.
    // After an overflow nothing more is added, so a short later piece cannot land behind a gap.
    if (overflow_ || used_ + n + 1 > size_) {
      overflow_ = true;
      return;
    }
    std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
  }
  // 0, or -3 when the text and its zero did not fit.
  int Finish(int* outLength) {
    if (overflow_ || buffer_ == nullptr) return -3;
    buffer_[used_] = '\0';
    if (outLength != nullptr) *outLength = static_cast<int>(used_);
    return 0;
  }

 private:
  char* buffer_;
  size_t size_;
  size_t used_ = 0;
  bool overflow_ = false;
};

void WriteDate(HeadWriter& out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[64] = "";
  if (localtime_r(&now, &local) != nullptr) asctime_r(&local, text);
  // asctime_r ends its text with a newline, which would break the header line. If the local time
  // is not available, the value stays empty.
  const size_t len = std::strcspn(text, "\r\n");
  out.Text("Date:");
  out.Bytes(text, len);
  out.Text("\r\n");
}

}  // namespace

const char* HttpStatusText(int status) {
  for (const StatusText& s : kStatuses)
    if (s.code == status) return s.text;
  return nullptr;
}

void HttpMessage::Set(std::optional<std::string>& field, const char* text) {
  if (text == nullptr) {
    field.reset();
    return;
  }
  field = Trim(text, std::strlen(text));
}

bool HttpMessage::isNoDataMarker() const { return data && strcasecmp(data->c_str(), kNoDataMarker) == 0; }

void HttpMessage::StoreData(const char* text, int64_t length, bool markerTest) {
  // Unlike in a header setter, null keeps what is already held.
  if (text == nullptr) return;
  if (length == -1) length = static_cast<int64_t>(std::strlen(text));
  if (length <= 0) {
    data.reset();
    dataLength = -1;
    return;
  }
  // The marker itself is stored while dataLength keeps the caller's count: the marker with length
  // 5000 makes Serialize write Content-Length:5000 and no body. Copying length bytes instead would
  // read past the end of the marker text.
  if (markerTest && strcasecmp(text, kNoDataMarker) == 0) {
    data = kNoDataMarker;
    dataLength = length;
    return;
  }
  data = std::string(text, static_cast<size_t>(length));
  dataLength = length;
}

void HttpMessage::SetData(const char* text, int64_t length) { StoreData(text, length, true); }

void HttpMessage::SetDataPlain(const char* text, int64_t length) { StoreData(text, length, false); }

// Resets the base part only; a request's method and uri and a response's status stay.
void HttpMessage::Clear() { *this = HttpMessage(); }

// Writes the request line, the date, the fields that are set, extra headers, type, length and body
// in that order. userAgent, mobileNum and transferEncoding are not sent. Each piece goes through
// HeadWriter, so an overflow anywhere ends as -3 in Finish.
int HttpRequest::Serialize(char* buffer, size_t size, int* outLength) const {
  const char* method = MethodName(method_);
  if (method == nullptr) return -1;
  if (!uri_) return -2;
  HeadWriter out(buffer, size);
  out.Text(method);
  out.Text(" ");
  out.Bytes(uri_->data(), uri_->size());
  out.Text(" HTTP/1.1\r\n");
  WriteDate(out);
  out.Line("Accept:", accept);
  out.Line("Authorization:", authorization);
  out.Line("Host:", host);
  out.Line("Agent:", agent);
  out.Line("Range:", range);
  out.Line("Content-Range:", contentRange);
  out.Line("Accept-Ranges:", acceptRanges);
  out.Line("Wob-Params:", wobParams);
  if (connection)
    out.Line("Connection:", connection);
  else
    out.Text("Connection:close\r\n");
  out.Line("Content-Disposition:", disposition);
  for (const auto& [name, value] : headers) {
    out.Bytes(name.data(), name.size());
    out.Text(": ");
    out.Bytes(value.data(), value.size());
    out.Text("\r\n");
  }
  if (contentType)
    out.Line("Content-Type:", contentType);
  else
    out.Text("Content-Type:text/plain\r\n");
  // The longest line takes 15 bytes for the name, 20 for the number and 2 for the line break, so
  // 48 are enough.
  char length[48];
  std::snprintf(length, sizeof length, "Content-Length:%lld\r\n",
                static_cast<long long>(hasData() ? dataLength : 0));
  out.Text(length);
  out.Text("\r\n");
  if (hasData() && !isNoDataMarker()) out.Bytes(data->data(), static_cast<size_t>(dataLength));
  return out.Finish(outLength);
}

// Ranges, Connection, Content-Disposition and the extra headers are among the fields left out
// here, even if set. Content-Type goes out only with data; without data the head ends in
// Content-Length:0.
int HttpRequest::SerializeText(char* buffer, size_t size, int* outLength) const {
  const char* method = MethodName(method_);
  if (method == nullptr) return -1;
  if (!uri_) return -2;
  HeadWriter out(buffer, size);
  out.Text(method);
  out.Text(" ");
  out.Bytes(uri_->data(), uri_->size());
  out.Text(" HTTP/1.1\r\n");
  WriteDate(out);
  out.Line("Accept:", accept);
  out.Line("Authorization:", authorization);
  out.Line("Host:", host);
  out.Line("Agent:", agent);
  if (hasData()) {
    if (contentType)
      out.Line("Content-Type:", contentType);
    else
      out.Text("Content-Type:text/plain\r\n");
    char length[48];
    std::snprintf(length, sizeof length, "Content-Length:%lld\r\n", static_cast<long long>(dataLength));
    out.Text(length);
  } else {
    out.Text("Content-Length:0\r\n");
  }
  out.Text("\r\n");
  if (hasData()) out.Text(data->c_str());
  return out.Finish(outLength);
}

int HttpResponse::Parse(const char* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return -1;
  // The copy ends in a zero, which sscanf and strlen below rely on.
  const std::string text(bytes, length);
  char version[256] = "", reason[256] = "";
  int status = -1;
  // Two converted items are enough, so a status line without reason text passes. The width 255
  // leaves room for the zero in the arrays, and reading stops at a space: HTTP/1.1 404 Not Found
  // yields 404 and the single word Not.
  if (std::sscanf(text.c_str(), "%255s %d %255s\r\n", version, &status, reason) < 2 ||
      HttpStatusText(status) == nullptr)
    return -3;
  const size_t headEnd = text.find("\r\n\r\n");
  if (headEnd == std::string::npos) return -5;
  // A blank line found at offset 1020 makes a head of 1024 bytes and passes; 1021 gives -6.
  if (headEnd + 4 > kMaxResponseHead) return -6;

  // Pairs a header name with the member it fills. Names include their colon and are matched from
  // the start of the line, so the Range entry does not catch a Content-Range line. Headers that
  // are not listed are dropped.
  struct Known {
    const char* name;
    std::optional<std::string> HttpMessage::*field;
  } const known[] = {
      {"content-type:", &HttpMessage::contentType},
      {"Agent:", &HttpMessage::agent},
      {"User-Agent:", &HttpMessage::userAgent},
      {"Authorization:", &HttpMessage::authorization},
      {"X-Up-Calling-Line-ID:", &HttpMessage::mobileNum},
      {"Transfer-Encoding:", &HttpMessage::transferEncoding},
      {"Range:", &HttpMessage::range},
      {"Content-Range:", &HttpMessage::contentRange},
      {"Accept-Ranges:", &HttpMessage::acceptRanges},
      {"wob_params:", &HttpMessage::wobParams},
      {"Connection:", &HttpMessage::connection},
  };
  int64_t bodyLength = -1;
  // Header lines run from behind the status line to the end of the head.
  for (size_t at = text.find("\r\n"); at != std::string::npos;) {
    const size_t start = at + 2;
    if (start > headEnd) break;
    const size_t end = text.find("\r\n", start);
    const char* line = text.c_str() + start;
    const size_t lineLength = end - start;
    static const char kLength[] = "content-length:";
    if (lineLength >= sizeof kLength - 1 && strncasecmp(line, kLength, sizeof kLength - 1) == 0) {
      const std::string value = Trim(line + sizeof kLength - 1, lineLength - (sizeof kLength - 1));
      bodyLength = std::strtoll(value.c_str(), nullptr, 10);
    } else {
      for (const Known& k : known) {
        const size_t n = std::strlen(k.name);
        if (lineLength >= n && strncasecmp(line, k.name, n) == 0) {
          this->*k.field = Trim(line + n, lineLength - n);
          break;
        }
      }
    }
    at = end;
  }
  const size_t bodyStart = headEnd + 4;
  const size_t available = text.size() - bodyStart;
  size_t take;
  // Bytes past the announced length are ignored, and a short body is taken as it is: 100 announced
  // and 40 present gives 40. With a missing or negative length the body runs to its first zero
  // byte.
  if (bodyLength >= 0) {
    take = std::min(available, static_cast<size_t>(bodyLength));
  } else {
    take = std::strlen(text.c_str() + bodyStart);
    if (take > available) take = available;
  }
  if (take > 0) StoreData(text.data() + bodyStart, static_cast<int64_t>(take), true);
  // Lets a caller that parsed only a head learn the body size: 5000 announced and none present
  // gives dataLength 5000 while hasData stays false.
  if (bodyLength >= 0 && !hasData()) dataLength = bodyLength;
  status_ = status;
  return 0;
}

}  // namespace tavla
