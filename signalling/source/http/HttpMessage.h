// HTTP/1.1 messages as the cloud platform exchanges them: a request composed
// byte for byte (no space after a header colon, fixed header order) and a
// response parsed within a 1024-byte head. Plain value objects; one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor {

// A body declared by this text (any case) is sent by the caller itself:
// encoding writes the head only, with the given length.
inline constexpr char kHttpNoDataOnlyLength[] = "TRestClient(NoDataOnlyLenth)";

// Bytes of value 0x20 or below removed from both ends; null gives "".
std::string TrimSpaces(const char* text);
// Reason phrase of a status of the platform's table; null for any other.
const char* GetHttpStatusText(int code);

class THttpMessage {
 public:
  THttpMessage() = default;
  THttpMessage(const THttpMessage&) = default;
  THttpMessage& operator=(const THttpMessage&) = default;

  // Text setters store a trimmed copy; null clears the field. Getters
  // return null for an unset field; the text lives until the next set.
  void SetContentType(const char* value) { content_type_.Set(value); }
  const char* GetContentType() const { return content_type_.Get(); }
  // `length` -1 takes the bytes up to their NUL. Sets the content length;
  // a positive length stores a copy. The marker text declares a body the
  // caller streams after the head.
  void SetContentData(const char* data, int64_t length);
  const char* GetContentData() const { return content_data_.Get(); }
  int64_t GetContentLength() const { return content_length_; }
  void SetAgent(const char* value) { agent_.Set(value); }
  const char* GetAgent() const { return agent_.Get(); }
  void SetUserAgent(const char* value) { user_agent_.Set(value); }
  const char* GetUserAgent() const { return user_agent_.Get(); }
  void SetServer(const char* value) { server_.Set(value); }
  void SetHost(const char* value) { host_.Set(value); }
  void SetWWWAuthenticate(const char* value) { www_authenticate_.Set(value); }
  void SetAuthorization(const char* value) { authorization_.Set(value); }
  const char* GetAuthorization() const { return authorization_.Get(); }
  void SetXUpCallingLineID(const char* value) { calling_line_id_.Set(value); }
  const char* GetXUpCallingLineID() const { return calling_line_id_.Get(); }
  void SetTransferEncoding(const char* value) { transfer_encoding_.Set(value); }
  const char* GetTransferEncoding() const { return transfer_encoding_.Get(); }
  void SetAccept(const char* value) { accept_.Set(value); }
  void SetRange(const char* value) { range_.Set(value); }
  const char* GetRange() const { return range_.Get(); }
  void SetContentRange(const char* value) { content_range_.Set(value); }
  const char* GetContentRange() const { return content_range_.Get(); }
  void SetAcceptRanges(const char* value) { accept_ranges_.Set(value); }
  const char* GetAcceptRanges() const { return accept_ranges_.Get(); }
  void SetParams(const char* value) { params_.Set(value); }
  const char* GetParams() const { return params_.Get(); }
  void SetVersion(const char* value) { version_.Set(value); }
  const char* GetVersion() const { return version_.Get(); }
  void SetRandom(const char* value) { random_.Set(value); }
  const char* GetRandom() const { return random_.Get(); }
  void SetConnection(const char* value) { connection_.Set(value); }
  const char* GetConnection() const { return connection_.Get(); }

  bool HasMarkerBody() const;

 protected:
  // Writes the header lines after the request line, the blank line and the
  // body (unless it is the marker).
  void EncodeHeaders(std::string* out) const;
  // Fills the fields from a head of at most 1024 bytes and the body after
  // it; false when there is no blank line or the head is too long.
  bool DecodeHeaders(const char* data, size_t length);

 private:
  struct Text {
    std::string value;
    bool set = false;
    void Set(const char* text) {
      set = text != nullptr;
      value = set ? TrimSpaces(text) : std::string();
    }
    const char* Get() const { return set ? value.c_str() : nullptr; }
  };

  Text content_type_;
  Text content_data_;  // raw bytes, not trimmed
  Text agent_;
  Text user_agent_;
  Text server_;
  Text host_;
  Text www_authenticate_;
  Text authorization_;
  Text calling_line_id_;
  Text transfer_encoding_;
  Text accept_;
  Text range_;
  Text content_range_;
  Text accept_ranges_;
  Text params_;
  Text version_;
  Text random_;
  Text connection_;
  int64_t content_length_ = -1;
};

class THttpRequest : public THttpMessage {
 public:
  static constexpr int kGet = 0;
  static constexpr int kPut = 1;
  static constexpr int kDelete = 2;
  static constexpr int kPost = 3;

  // 0 to 3; any other index leaves the method unset.
  void SetMethod(int method) { method_ = method >= kGet && method <= kPost ? method : -1; }
  int GetMethod() const { return method_; }
  void SetUrl(const char* url);
  const char* GetUrl() const { return url_set_ ? url_.c_str() : nullptr; }

  // Composes the whole request into `buffer` (a NUL follows, not counted)
  // and its length into `*length`. 0, or kHttpEncodeNoMethod,
  // kHttpEncodeNoUrl, kHttpEncodeNoRoom (nothing written).
  int Encode(char* buffer, size_t size, int* length) const;
  int Encode(std::string* out) const;

 private:
  int method_ = -1;
  std::string url_;
  bool url_set_ = false;
};

class THttpResponse : public THttpMessage {
 public:
  void SetStatusCode(int code) { status_code_ = code; }
  int GetStatusCode() const { return status_code_; }
  // 0, or kHttpDecodeNoData, kHttpDecodeUnknownStatus,
  // kHttpDecodeNoBlankLine, kHttpDecodeBadHeaders. Fields set before a
  // failure stay set.
  int Decode(const char* data, size_t length);

 private:
  int status_code_ = 0;
};

}  // namespace vantor
