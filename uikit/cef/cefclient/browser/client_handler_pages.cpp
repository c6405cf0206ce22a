// The error page and the certificate table that the client handler loads
// into a frame that failed.

#include <ctime>
#include <vector>

#include "cef/cefclient/browser/client_handler.h"

namespace client {
namespace {

struct Named {
  long long value;
  const char* name;
};

constexpr Named kErrorNames[] = {
    {0, "ERR_NONE"},
    {-2, "ERR_FAILED"},
    {-3, "ERR_ABORTED"},
    {-4, "ERR_INVALID_ARGUMENT"},
    {-5, "ERR_INVALID_HANDLE"},
    {-6, "ERR_FILE_NOT_FOUND"},
    {-7, "ERR_TIMED_OUT"},
    {-8, "ERR_FILE_TOO_BIG"},
    {-9, "ERR_UNEXPECTED"},
    {-10, "ERR_ACCESS_DENIED"},
    {-11, "ERR_NOT_IMPLEMENTED"},
    {-100, "ERR_CONNECTION_CLOSED"},
    {-101, "ERR_CONNECTION_RESET"},
    {-102, "ERR_CONNECTION_REFUSED"},
    {-103, "ERR_CONNECTION_ABORTED"},
    {-104, "ERR_CONNECTION_FAILED"},
    {-105, "ERR_NAME_NOT_RESOLVED"},
    {-106, "ERR_INTERNET_DISCONNECTED"},
    {-107, "ERR_SSL_PROTOCOL_ERROR"},
    {-108, "ERR_ADDRESS_INVALID"},
    {-109, "ERR_ADDRESS_UNREACHABLE"},
    {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
    {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
    {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
    {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
    {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
    {-200, "ERR_CERT_COMMON_NAME_INVALID"},
    {-201, "ERR_CERT_DATE_INVALID"},
    {-202, "ERR_CERT_AUTHORITY_INVALID"},
    {-203, "ERR_CERT_CONTAINS_ERRORS"},
    {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
    {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
    {-206, "ERR_CERT_REVOKED"},
    {-207, "ERR_CERT_INVALID"},
    {-213, "ERR_CERT_END"},
    {-300, "ERR_INVALID_URL"},
    {-301, "ERR_DISALLOWED_URL_SCHEME"},
    {-302, "ERR_UNKNOWN_URL_SCHEME"},
    {-310, "ERR_TOO_MANY_REDIRECTS"},
    {-311, "ERR_UNSAFE_REDIRECT"},
    {-312, "ERR_UNSAFE_PORT"},
    {-320, "ERR_INVALID_RESPONSE"},
    {-321, "ERR_INVALID_CHUNKED_ENCODING"},
    {-322, "ERR_METHOD_NOT_SUPPORTED"},
    {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
    {-324, "ERR_EMPTY_RESPONSE"},
    {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
    {-400, "ERR_CACHE_MISS"},
    {-501, "ERR_INSECURE_RESPONSE"},
};

constexpr Named kStatusNames[] = {
    {0x1, "CERT_STATUS_COMMON_NAME_INVALID"},
    {0x2, "CERT_STATUS_DATE_INVALID"},
    {0x4, "CERT_STATUS_AUTHORITY_INVALID"},
    {0x10, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
    {0x20, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"},
    {0x40, "CERT_STATUS_REVOKED"},
    {0x80, "CERT_STATUS_INVALID"},
    {0x100, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"},
    {0x400, "CERT_STATUS_NON_UNIQUE_NAME"},
    {0x800, "CERT_STATUS_WEAK_KEY"},
    {0x2000, "CERT_STATUS_PINNED_KEY_MISSING"},
    {0x4000, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
    {0x8000, "CERT_STATUS_VALIDITY_TOO_LONG"},
    {0x10000, "CERT_STATUS_IS_EV"},
    {0x20000, "CERT_STATUS_REV_CHECKING_ENABLED"},
    {0x80000, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"},
    {0x100000, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
};

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Texts from the failed request or the server's certificate are shown, never
// run: the error page's scripts would run with the failed URL's trust.
std::string HtmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Name(CefRefPtr<CefX509CertPrincipal> principal) {
  return principal ? HtmlText(principal->GetDisplayName()) : std::string("&nbsp;");
}

}  // namespace

std::string ClientHandler::ErrorCodeName(int error_code) {
  for (const Named& entry : kErrorNames) {
    if (entry.value == error_code) return entry.name;
  }
  return "UNKNOWN";
}

std::string ClientHandler::ErrorPageHtml(const std::string& failed_url, int error_code,
                                         const std::string& other_info) {
  std::string html =
      "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\"><h3>Page failed to load.</h3>"
      "URL: <a href=\"" +
      HtmlText(failed_url) + "\">" + HtmlText(failed_url) + "</a><br/>Error: " + ErrorCodeName(error_code) + " (" +
      std::to_string(error_code) + ")";
  if (!other_info.empty()) html += "<br/>" + other_info;
  html += "</body></html>";
  return html;
}

void ClientHandler::ShowErrorPage(CefRefPtr<CefFrame> frame, const std::string& failed_url, int error_code,
                                  const std::string& other_info) {
  if (frame) frame->LoadString(ErrorPageHtml(failed_url, error_code, other_info), failed_url);
}

std::string ClientHandler::CertStatusText(unsigned cert_status) {
  std::string text;
  for (const Named& entry : kStatusNames) {
    if (cert_status & static_cast<unsigned>(entry.value)) text += std::string(entry.name) + "<br/>";
  }
  return text.empty() ? "&nbsp;" : text;
}

std::string ClientHandler::TimeText(const CefTime& time) {
  long long seconds = 0;
  cef_time_to_timet(&time, &seconds);
  if (seconds == 0) return "Unspecified";
  const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "Invalid";
  char clock[16];
  std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return std::string(month) + " " + std::to_string(time.day_of_month) + ", " + std::to_string(time.year) + " " +
         clock;
}

std::string ClientHandler::Base64Text(CefRefPtr<CefBinaryValue> value) {
  if (!value) return "&nbsp;";
  std::vector<unsigned char> bytes(value->GetSize());
  if (!bytes.empty()) value->GetData(bytes.data(), bytes.size(), 0);
  return CefBase64Encode(bytes.data(), bytes.size());
}

std::string ClientHandler::CertificateInfoHtml(CefRefPtr<CefX509Certificate> certificate, unsigned cert_status) {
  std::string html = "<h3>X.509 Certificate Information:</h3><table border=1><tr><th>Field</th><th>Value</th></tr>";
  if (cert_status != 0) html += "<tr><td>Status</td><td>" + CertStatusText(cert_status) + "</td></tr>";
  html += "<tr><td>Subject</td><td>" + Name(certificate->GetSubject()) + "</td></tr><tr><td>Issuer</td><td>" +
          Name(certificate->GetIssuer()) + "</td></tr><tr><td>Serial #*</td><td>" +
          Base64Text(certificate->GetSerialNumber()) + "</td></tr>";
  html += "<tr><td>Valid Start</td><td>" + TimeText(certificate->GetValidStart()) +
          "</td></tr><tr><td>Valid Expiry</td><td>" + TimeText(certificate->GetValidExpiry()) + "</td></tr>";
  CefX509Certificate::IssuerChainBinaryList der_chain, pem_chain;
  certificate->GetDEREncodedIssuerChain(der_chain);
  certificate->GetPEMEncodedIssuerChain(pem_chain);
  der_chain.insert(der_chain.begin(), certificate->GetDEREncoded());
  pem_chain.insert(pem_chain.begin(), certificate->GetPEMEncoded());
  for (std::size_t i = 0; i < der_chain.size(); ++i) {
    html += "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" + Base64Text(der_chain[i]) +
            "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
            Base64Text(i < pem_chain.size() ? pem_chain[i] : nullptr) + "</td></tr>";
  }
  html += "</table> * Displayed value is base64 encoded.";
  return html;
}

}  // namespace client
