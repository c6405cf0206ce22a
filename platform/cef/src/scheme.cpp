#include "cef/cef_scheme.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

#include "cef/cef_task.h"
#include "scheme_internal.h"

namespace {

constexpr char kMimeTypesFile[] = "/etc/mime.types";

struct Factories {
  std::mutex lock;
  std::map<std::string, CefRefPtr<CefSchemeHandlerFactory>> by_scheme;
  std::function<void(const std::string&)> hook;
};

Factories& Registered() {
  static Factories* factories = new Factories;
  return *factories;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CefRefPtr<CefRequest> CefRequest::Create(const CefString& url) {
  CefRefPtr<CefRequest> request(new CefRequest);
  request->url_ = url;
  return request;
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForFile(const CefString& file_name) {
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  if (!file) return nullptr;
  return new CefStreamReader(file);
}

CefStreamReader::~CefStreamReader() {
  if (file_) std::fclose(file_);
}

size_t CefStreamReader::Read(void* ptr, size_t size, size_t n) { return std::fread(ptr, size, n, file_); }

std::string CefStreamResourceHandler::ReadAll() {
  std::string body;
  char buffer[8192];
  size_t n;
  while (stream_ && (n = stream_->Read(buffer, 1, sizeof(buffer))) > 0) body.append(buffer, n);
  return body;
}

bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString&,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  if (scheme_name.empty()) return false;
  Factories& f = Registered();
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(f.lock);
    if (factory) f.by_scheme[scheme_name] = factory;
    else f.by_scheme.erase(scheme_name);
    if (factory) hook = f.hook;
  }
  if (hook) hook(scheme_name);
  return true;
}

bool CefClearSchemeHandlerFactories() {
  Factories& f = Registered();
  std::lock_guard<std::mutex> guard(f.lock);
  f.by_scheme.clear();
  return true;
}

CefString CefURIDecode(const CefString& text, bool, cef_uri_unescape_rule_t rule) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        const char c = static_cast<char>(hi * 16 + lo);
        const bool space = c == ' ';
        const bool special = std::strchr("/\\?#%&=+;:", c) != nullptr || c < 0x20 || c == 0x7F ||
                             static_cast<unsigned char>(c) >= 0x80;
        if ((space && (rule & UU_SPACES)) || (!space && !special && rule != UU_NONE)) {
          out += c;
          i += 2;
          continue;
        }
      }
    }
    if (text[i] == '+' && (rule & UU_REPLACE_PLUS_WITH_SPACE)) {
      out += ' ';
      continue;
    }
    out += text[i];
  }
  return out;
}

CefString CefGetMimeType(const CefString& extension) {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> types;
    std::ifstream in(kMimeTypesFile);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string type, ext;
      words >> type;
      while (words >> ext) types.emplace(ext, type);
    }
    return types;
  }();
  std::string lower;
  for (char c : extension) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = table.find(lower);
  return it == table.end() ? CefString() : it->second;
}

namespace qor::cef {

std::vector<std::string> RegisteredSchemes() {
  Factories& f = Registered();
  std::lock_guard<std::mutex> guard(f.lock);
  std::vector<std::string> schemes;
  for (const auto& [scheme, factory] : f.by_scheme) schemes.push_back(scheme);
  return schemes;
}

void SetSchemeRegistrationHook(std::function<void(const std::string& scheme)> hook) {
  Factories& f = Registered();
  std::lock_guard<std::mutex> guard(f.lock);
  f.hook = std::move(hook);
}

void ResolveSchemeRequestAsync(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url,
                               std::function<void(CefRefPtr<CefResourceHandler>)> done) {
  const std::size_t colon = url.find(':');
  const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
  CefRefPtr<CefSchemeHandlerFactory> factory;
  {
    Factories& f = Registered();
    std::lock_guard<std::mutex> guard(f.lock);
    auto it = f.by_scheme.find(scheme);
    if (it != f.by_scheme.end()) factory = it->second;
  }
  if (!factory) {
    done(nullptr);
    return;
  }
  CefRefPtr<CefRequest> request = CefRequest::Create(url);
  auto ask = [factory, browser, frame, scheme, request, done] {
    done(factory->Create(browser, frame, scheme, request));
  };
  if (!CefPostTask(TID_IO, MakeTask(ask))) ask();
}

CefRefPtr<CefResourceHandler> ResolveSchemeRequest(const CefString& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return nullptr;
  CefRefPtr<CefSchemeHandlerFactory> factory;
  const std::string scheme = url.substr(0, colon);
  {
    Factories& f = Registered();
    std::lock_guard<std::mutex> guard(f.lock);
    auto it = f.by_scheme.find(scheme);
    if (it != f.by_scheme.end()) factory = it->second;
  }
  if (!factory) return nullptr;
  CefRefPtr<CefRequest> request = CefRequest::Create(url);
  auto answer = std::make_shared<std::promise<CefRefPtr<CefResourceHandler>>>();
  auto result = answer->get_future();
  auto ask = [factory, scheme, request, answer] { answer->set_value(factory->Create(nullptr, nullptr, scheme, request)); };
  if (!CefPostTask(TID_IO, MakeTask(ask))) ask();
  return result.get();
}

}  // namespace qor::cef
