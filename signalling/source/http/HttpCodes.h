// Result codes of the SDK's HTTP layer: message coding, whole answers and
// answer heads. Callers map them to their own codes (the file-server client
// to 171xxx).
#pragma once

namespace vantor {

// THttpRequest::Encode
constexpr int kHttpEncodeNoMethod = -1;
constexpr int kHttpEncodeNoUrl = -2;
// The caller's buffer cannot hold the request.
constexpr int kHttpEncodeNoRoom = -3;

// THttpResponse::Decode
constexpr int kHttpDecodeNoData = -1;
constexpr int kHttpDecodeUnknownStatus = -3;
constexpr int kHttpDecodeNoBlankLine = -5;
constexpr int kHttpDecodeBadHeaders = -6;

// Vrq_THttpClient::recvHttpResponse (else the decode result)
constexpr int kHttpRecvNoBuffer = -1;
constexpr int kHttpRecvNothing = -21;
constexpr int kHttpRecvTooLarge = -22;
constexpr int kHttpRecvClosed = -23;
constexpr int kHttpRecvTimeout = -24;

// Vrq_THttpClient::recvHttpResponseDataHead (else the head length)
constexpr int kHttpHeadClosed = 0;
constexpr int kHttpHeadTooLong = -1;
constexpr int kHttpHeadTimeout = -2;

// httpclient_ssl_connect_socket
constexpr int kSslConnectDone = 0;
constexpr int kSslConnectError = -1;
constexpr int kSslConnectTimeout = 1;
constexpr int kSslConnectNoObject = -2;

// Limits of whole answers, heads read alone and decoded heads.
constexpr int kHttpMaxResponseBytes = 10240;
constexpr int kHttpMaxHeadBytes = 10240;
constexpr int kHttpMaxDecodedHeadBytes = 1024;

}  // namespace vantor
