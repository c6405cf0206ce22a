#pragma once
// Certificates and the SSL information of a failed request; times as the
// framework records them.

#include <vector>

#include "cef/cef_base.h"

// A calendar time in UTC.
struct CefTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day_of_week = 0;
  int day_of_month = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Seconds since 1970 for the time; out-of-range fields carry over as the C
// library's calendar does. False only for a null argument.
CEF_EXPORT bool cef_time_to_timet(const CefTime* time, long long* seconds);

class CEF_EXPORT CefBinaryValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefBinaryValue> Create(const void* data, size_t size);
  size_t GetSize() const { return data_.size(); }
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) const;

 private:
  std::vector<unsigned char> data_;
  IMPLEMENT_REFCOUNTING(CefBinaryValue);
};

class CEF_EXPORT CefX509CertPrincipal : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefX509CertPrincipal> Create(const CefString& display_name);
  CefString GetDisplayName() const { return display_name_; }

 private:
  CefString display_name_;
  IMPLEMENT_REFCOUNTING(CefX509CertPrincipal);
};

// A certificate as a record: the fields a client reads of it.
class CEF_EXPORT CefX509Certificate : public CefBaseRefCounted {
 public:
  using IssuerChainBinaryList = std::vector<CefRefPtr<CefBinaryValue>>;
  static CefRefPtr<CefX509Certificate> Create() { return new CefX509Certificate; }

  CefRefPtr<CefX509CertPrincipal> GetSubject() { return subject; }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() { return issuer; }
  CefRefPtr<CefBinaryValue> GetSerialNumber() { return serial_number; }
  CefTime GetValidStart() { return valid_start; }
  CefTime GetValidExpiry() { return valid_expiry; }
  CefRefPtr<CefBinaryValue> GetDEREncoded() { return der; }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() { return pem; }
  void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) { chain = der_chain; }
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList& chain) { chain = pem_chain; }

  CefRefPtr<CefX509CertPrincipal> subject;
  CefRefPtr<CefX509CertPrincipal> issuer;
  CefRefPtr<CefBinaryValue> serial_number;
  CefTime valid_start;
  CefTime valid_expiry;
  CefRefPtr<CefBinaryValue> der;
  CefRefPtr<CefBinaryValue> pem;
  IssuerChainBinaryList der_chain;
  IssuerChainBinaryList pem_chain;

 private:
  CefX509Certificate() = default;
  IMPLEMENT_REFCOUNTING(CefX509Certificate);
};

enum cef_cert_status_t : unsigned {
  CERT_STATUS_NONE = 0,
  CERT_STATUS_COMMON_NAME_INVALID = 1 << 0,
  CERT_STATUS_DATE_INVALID = 1 << 1,
  CERT_STATUS_AUTHORITY_INVALID = 1 << 2,
  CERT_STATUS_UNABLE_TO_CHECK_REVOCATION = 1 << 5,
};

class CEF_EXPORT CefSSLInfo : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefSSLInfo> Create(unsigned cert_status, CefRefPtr<CefX509Certificate> certificate);
  unsigned GetCertStatus() const { return cert_status_; }
  CefRefPtr<CefX509Certificate> GetX509Certificate() const { return certificate_; }

 private:
  unsigned cert_status_ = 0;
  CefRefPtr<CefX509Certificate> certificate_;
  IMPLEMENT_REFCOUNTING(CefSSLInfo);
};

// Standard base64 of the bytes.
CEF_EXPORT CefString CefBase64Encode(const void* data, size_t data_size);
