// Result codes of the file-server client, its transfers and the block
// uploader. Queueing calls return 171250, 171255 or 0 at once; every other
// code reaches the application as a callback's reason (0 becomes 200).
#pragma once

namespace vantor {

constexpr int kFileOk = 0;
constexpr int kFileErrArgument = 171250;     // bad argument, no client, no buffer, bad proxy target
constexpr int kFileErrConnect = 171251;      // set-up to the server or the proxy failed
constexpr int kFileErrStatus = 171252;       // HTTP status other than 200 (status 0 in recvResponseData)
constexpr int kFileErrJson = 171253;         // the answer is not JSON or lacks what is expected
constexpr int kFileErrQueued = 171255;       // a record with this file id is queued already
constexpr int kFileErrNoRecord = 171256;     // no record with this file id
constexpr int kFileErrOpen = 171257;         // the local file cannot be opened
constexpr int kFileErrCompose = 171258;      // the request cannot be composed
constexpr int kFileErrStopped = 171259;      // the transfer was stopped
constexpr int kFileErrSend = 171260;         // sending failed
constexpr int kFileErrNoBody = 171261;       // no body (downloads: no complete head)
constexpr int kFileErrHeadTooLong = 171262;  // a download head over its limit
constexpr int kFileErrReceive = 171263;      // receiving failed otherwise
constexpr int kFileErrTimeout = 171264;      // receiving timed out
constexpr int kFileErrOffset = 171265;       // the resume offset is not below the file length
constexpr int kFileErrSeek = 171266;         // seeking in the local file failed
constexpr int kFileErrWrite = 171269;        // writing the local file failed
constexpr int kFileErrRead = 171270;         // reading the local file failed (or it is empty)
constexpr int kFileErrShort = 171271;        // a download ended before its announced length
constexpr int kFileErrKey = 171272;          // server-balance key index or decryption failed
constexpr int kFileErrClosed = 171273;       // the peer closed, or a read returned nothing
constexpr int kFileErrSocksMethod = 171274;  // SOCKS5 greeting reply refused
constexpr int kFileErrSocksAuth = 171275;    // SOCKS5 user name and password refused
constexpr int kFileErrProxyRefused = 171276; // the proxy refused the connect request
// Internal to a block worker step.
constexpr int kFileErrQueueEmpty = 171131;

}  // namespace vantor
