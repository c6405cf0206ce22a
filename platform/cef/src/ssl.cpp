/*
 * Builds small value objects through static factories, each of which makes the object first and
 * then sets its private fields, so a caller gets a finished object. Two free functions sit beside
 * them: one turns calendar fields into seconds since 1970, the other encodes bytes as base64. No
 * state is kept between calls.
 */
#include <algorithm>
#include <cstring>
#include <ctime>

#include "cef/cef_context_menu.h"
#include "cef/cef_ssl.h"

// The fields are read as UTC, since timegm ignores the local time zone: midnight on 2 January 1970
// gives 86400. When either pointer is null, nothing is written.
bool cef_time_to_timet(const CefTime* time, long long* seconds) {
  if (!time || !seconds) return false;
  std::tm parts{};
  parts.tm_year = time->year - 1900;
  parts.tm_mon = time->month - 1;
  parts.tm_mday = time->day_of_month;
  parts.tm_hour = time->hour;
  parts.tm_min = time->minute;
  parts.tm_sec = time->second;
  *seconds = static_cast<long long>(timegm(&parts));
  return true;
}

// Null data or a zero size gives an empty value, not a null one.
CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t size) {
  CefRefPtr<CefBinaryValue> value(new CefBinaryValue);
  if (data && size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    value->data_.assign(bytes, bytes + size);
  }
  return value;
}

// Copies no more than is left past the offset: of 10 stored bytes, offset 8 with a buffer of 4
// yields 2. The offset test comes first so that the subtraction cannot wrap.
size_t CefBinaryValue::GetData(void* buffer, size_t buffer_size, size_t data_offset) const {
  if (!buffer || data_offset >= data_.size()) return 0;
  const size_t n = std::min(buffer_size, data_.size() - data_offset);
  std::memcpy(buffer, data_.data() + data_offset, n);
  return n;
}

CefRefPtr<CefX509CertPrincipal> CefX509CertPrincipal::Create(const CefString& display_name) {
  CefRefPtr<CefX509CertPrincipal> principal(new CefX509CertPrincipal);
  principal->display_name_ = display_name;
  return principal;
}

CefRefPtr<CefSSLInfo> CefSSLInfo::Create(unsigned cert_status, CefRefPtr<CefX509Certificate> certificate) {
  CefRefPtr<CefSSLInfo> info(new CefSSLInfo);
  info->cert_status_ = cert_status;
  info->certificate_ = std::move(certificate);
  return info;
}

CefString CefBase64Encode(const void* data, size_t data_size) {
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve((data_size + 2) / 3 * 4);
  for (size_t i = 0; i < data_size; i += 3) {
    // A lone byte 0x4D makes 0x4D0000, whose top two six-bit groups are 19 and 16: "TQ", then "=="
    // for the two bytes that are not there.
    const unsigned v = (bytes[i] << 16) | (i + 1 < data_size ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < data_size ? bytes[i + 2] : 0);
    out += kTable[(v >> 18) & 63];
    out += kTable[(v >> 12) & 63];
    out += i + 1 < data_size ? kTable[(v >> 6) & 63] : '=';
    out += i + 2 < data_size ? kTable[v & 63] : '=';
  }
  return out;
}

CefRefPtr<CefContextMenuParams> CefContextMenuParams::Create(int type_flags) {
  CefRefPtr<CefContextMenuParams> params(new CefContextMenuParams);
  params->type_flags_ = type_flags;
  return params;
}

CefRefPtr<CefMenuModel> CefMenuModel::Create() { return new CefMenuModel; }
