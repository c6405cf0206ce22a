#pragma once
// The signed address of the cloud platform's crash-log upload service, with
// the time stamp, signature and authorisation value that belong to it.

#include <ctime>
#include <string>

class CrashLogAddress {
 public:
  // Built from the current time, or from a given moment.
  CrashLogAddress();
  explicit CrashLogAddress(std::time_t now);

  std::string GetUrl() const { return url_; }
  std::string GetSig() const { return sig_; }
  std::string GetAuthorization() const { return authorization_; }
  std::string GetTime() const { return time_; }

  // The file's version as "a_b_c_d"; a bare name is looked up beside the
  // executable. Read once per process: later calls return the first
  // answer, whatever file they name; "0_0_0_0" when it has no version.
  static std::string GetFileVersion(const std::string& file);
  // The same read without the cache.
  static std::string ReadFileVersionText(const std::string& file);

  // Settings: the endpoint (QOR_CLOUD_ENDPOINT), application key
  // (QOR_CLOUD_APPKEY) and secret (QOR_CLOUD_APPSECRET), with built-in
  // defaults; the secret is never logged.
  static std::string Endpoint();
  static std::string AppKey();
  static std::string AppSecret();

 private:
  void Sign(std::time_t now);

  std::string url_;
  std::string sig_;
  std::string authorization_;
  std::string time_;
  std::string endpoint_;
};

// The name of the client program whose version the uploads carry.
inline constexpr char kClientProgram[] = "VezaduvClient.exe";
