// The whiteboard's HTTP/1.1 messages: a request head with the fixed header
// order its file and REST servers expect, and a parsed response. One thread
// owns a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tavla {

// Data set to this text (any case) means the caller sends the body after the
// head: the head carries the length given alongside and no body bytes.
constexpr const char* kNoDataMarker = "TRestClient(NoDataOnlyLenth)";
// A parsed head, "\r\n\r\n" included, is at most this long.
constexpr size_t kMaxResponseHead = 1024;

enum HttpMethod : int32_t { kHttpNone = -1, kHttpGet = 0, kHttpPut = 1, kHttpDelete = 2, kHttpPost = 3 };

// The reason text of a known status, or null for a status the client refuses.
const char* HttpStatusText(int status);

class HttpMessage {
 public:
  // Each setter stores a copy of `text` without the bytes 0x01..0x20 around
  // it; a null text clears the field.
  void SetContentType(const char* text) { Set(contentType, text); }
  void SetAgent(const char* text) { Set(agent, text); }
  void SetUserAgent(const char* text) { Set(userAgent, text); }
  void SetHost(const char* text) { Set(host, text); }
  void SetAuthorization(const char* text) { Set(authorization, text); }
  void SetMobileNum(const char* text) { Set(mobileNum, text); }
  void SetTransferEncoding(const char* text) { Set(transferEncoding, text); }
  void SetAccept(const char* text) { Set(accept, text); }
  void SetRange(const char* text) { Set(range, text); }
  void SetContentRange(const char* text) { Set(contentRange, text); }
  void SetAcceptRanges(const char* text) { Set(acceptRanges, text); }
  void SetWobParams(const char* text) { Set(wobParams, text); }
  void SetConnection(const char* text) { Set(connection, text); }
  void SetDisposition(const char* text) { Set(disposition, text); }
  // Enters or replaces an extra header; written in name order.
  void AddHeader(const std::string& name, const std::string& value) { headers[name] = value; }
  // length -1: the text's own length; 0 leaves the message without data.
  void SetData(const char* text, int64_t length);
  // SetData without the marker test; a null text is ignored.
  void SetDataPlain(const char* text, int64_t length);
  void Clear();

  bool hasData() const { return data.has_value(); }
  bool isNoDataMarker() const;
  const std::string& GetContentData() const { return data ? *data : empty_; }

  std::optional<std::string> contentType, agent, userAgent, host, authorization, mobileNum, transferEncoding,
      accept, range, contentRange, acceptRanges, wobParams, connection, disposition;
  std::optional<std::string> data;
  int64_t dataLength = -1;
  std::map<std::string, std::string> headers;

 protected:
  static void Set(std::optional<std::string>& field, const char* text);
  void StoreData(const char* text, int64_t length, bool markerTest);

 private:
  std::string empty_;
};

class HttpRequest : public HttpMessage {
 public:
  void SetMethod(int method) { method_ = method >= kHttpGet && method <= kHttpPost ? method : kHttpNone; }
  void SetUri(const char* uri) { Set(uri_, uri); }
  // The full form (file transfers): head and, unless the marker is set, the
  // body, then a terminating zero. *outLength excludes the zero. 0, -1 no
  // method, -2 no uri, -3 when `size` bytes cannot hold it.
  int Serialize(char* buffer, size_t size, int* outLength) const;
  // The short form of the REST login; same results.
  int SerializeText(char* buffer, size_t size, int* outLength) const;

 private:
  int method_ = kHttpNone;
  std::optional<std::string> uri_;
};

class HttpResponse : public HttpMessage {
 public:
  // 0; -1 no bytes; -3 unknown status; -5 no end of head; -6 a head over
  // kMaxResponseHead bytes. The status stays -1 unless 0 is returned.
  int Parse(const char* bytes, size_t length);
  int GetStatusCode() const { return status_; }

 private:
  int status_ = -1;
};

}  // namespace tavla
