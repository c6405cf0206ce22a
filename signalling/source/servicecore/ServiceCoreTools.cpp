// Tools of the service core: compression, the text cipher, the proxy
// setting, server failover, compressed downloads and error descriptions.
// They run on the caller's thread.
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/Base64.h"
#include "Utility/common/Scrambler.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "Utility/common/ZipHelper.h"
#include "call/QuvCallStateMachine.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr size_t kFileBlockBytes = 16384;
constexpr int kGzipDownloadFileType = 6;
constexpr int kFileServerFailed = 171251;
constexpr size_t kProxyFieldLimit = 256;
constexpr size_t kProxyUserLimit = 1024;

int RoundUp8(int n) { return (n + 7) / 8 * 8; }

int Base64TextSize(int bytes) { return (bytes + 2) / 3 * 4 + 1; }

std::vector<unsigned char> DecodeBase64(const char* text, size_t extra) {
  std::vector<unsigned char> buffer(static_cast<size_t>(Base64DecodedSize(text)) + extra, 0);
  const int n = Base64Decode(buffer.data(), text);
  buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buffer;
}

}  // namespace

int ServiceCore::parlix_core_setCompressLevel(int text_level, int file_level) {
  const bool text_ok = text_level >= 1 && text_level <= 9;
  const bool file_ok = file_level >= 1 && file_level <= 9;
  if (text_ok) m_TextCompressLevel = text_level;
  if (file_ok) m_FileCompressLevel = file_level;
  QUV_LOG_INFO("m_TextCompressLevel=%d,textLevel=%d,m_FileCompressLevel=%d,fileLevel=%d", m_TextCompressLevel.load(),
               text_level, m_FileCompressLevel.load(), file_level);
  return text_ok && file_ok ? 0 : ERR_CORE_BAD_ARGUMENT;
}

int ServiceCore::parlix_core_compress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                                      unsigned long source_len, int level) {
  uLongf length = *dest_len;
  const int ret = compress2(dest, &length, source, source_len, level);
  *dest_len = length;
  return ret;
}

int ServiceCore::parlix_core_uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                                        unsigned long source_len) {
  uLongf length = *dest_len;
  const int ret = uncompress(dest, &length, source, source_len);
  *dest_len = length;
  return ret;
}

unsigned long ServiceCore::parlix_core_compressBound(unsigned long length) { return compressBound(length); }

int ServiceCore::parlix_compressFile2Gz(const char* in_file, const char* out_file) {
  QUV_LOG_INFO("inFile=%s,outfile=%s", SafeCString(in_file), SafeCString(out_file));
  QUV_LOG_INFO("fopen");
  FILE* in = in_file ? std::fopen(in_file, "rb") : nullptr;
  if (in == nullptr) {
    QUV_LOG_ERR("fopen err,inFile");
    return -2;
  }
  char mode[16];
  std::snprintf(mode, sizeof mode, "wb%d", m_FileCompressLevel.load());
  QUV_LOG_INFO("gzopen mode=%s", mode);
  gzFile out = out_file ? gzopen(out_file, mode) : nullptr;
  if (out == nullptr) {
    std::fclose(in);
    QUV_LOG_ERR("gzopen err,outfile");
    return -3;
  }
  int result = 0;
  std::vector<char> block(kFileBlockBytes);
  for (;;) {
    const size_t n = std::fread(block.data(), 1, block.size(), in);
    QUV_LOG_DEBUG("fread,in=%p,len=%d,buflen=%d", static_cast<void*>(in), static_cast<int>(n),
                  static_cast<int>(block.size()));
    if (n == 0) break;
    const int written = gzwrite(out, block.data(), static_cast<unsigned>(n));
    QUV_LOG_DEBUG("gzwrite,wirtelen=%d,out=%p,len=%d", written, static_cast<void*>(out), static_cast<int>(n));
    if (written <= 0) {
      QUV_LOG_ERR("gzwrite err");
      result = -4;
      break;
    }
  }
  std::fclose(in);
  QUV_LOG_INFO("gzclose,out=%p", static_cast<void*>(out));
  gzclose(out);
  return result;
}

int ServiceCore::parlix_uncompressGz2File(const char* in_gz_file, const char* out_file) {
  QUV_LOG_INFO("inGzFile=%s,outFile=%s", SafeCString(in_gz_file), SafeCString(out_file));
  gzFile in = in_gz_file ? gzopen(in_gz_file, "rb") : nullptr;
  if (in == nullptr) {
    QUV_LOG_ERR("gzopen err,inGzFile");
    return -1;
  }
  FILE* out = out_file ? std::fopen(out_file, "wb") : nullptr;
  if (out == nullptr) {
    gzclose(in);
    QUV_LOG_ERR("fopen err,outFile");
    return -2;
  }
  std::vector<char> block(kFileBlockBytes);
  int result = 0;
  for (;;) {
    const int n = gzread(in, block.data(), static_cast<unsigned>(block.size()));
    if (n < 1) {
      // A stream that is not gzip data, or one cut short, is a failure: the
      // caller must not take a half-inflated file for the download.
      int err = Z_OK;
      gzerror(in, &err);
      if (n < 0 || (err != Z_OK && err != Z_STREAM_END)) result = -3;
      break;
    }
    // zlib passes data that is not gzip through unchanged; that is no
    // inflation.
    if (gzdirect(in)) {
      result = -3;
      break;
    }
    if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      result = -4;
      break;
    }
  }
  gzclose(in);
  std::fclose(out);
  return result;
}

int ServiceCore::parlix_compressFileDir2Zip(const char* in_folder, const char* out_file) {
  if (in_folder == nullptr || out_file == nullptr || in_folder[0] == '\0' || out_file[0] == '\0') {
    QUV_LOG_ERR("inFile=%s,outfile=%s", SafeCString(in_folder), SafeCString(out_file));
    return -1;
  }
  zipFile archive = zipOpen(out_file, APPEND_STATUS_CREATE);
  if (archive == nullptr) return -2;
  const bool added = AddFolderToZip(archive, in_folder, "", out_file);
  zipClose(archive, nullptr);
  return added ? 0 : -3;
}

int ServiceCore::parlix_core_uncompress_base64(char* out, int out_size, const char* in) {
  QUV_LOG_INFO("out=%p,in=%s,outSize=%d", static_cast<void*>(out), SafeCString(in), out_size);
  if (out == nullptr || in == nullptr) {
    QUV_LOG_ERR("((NULL==out)||(NULL==in))\n");
    return ERR_CORE_BAD_ARGUMENT;
  }
  if (out_size <= 0) {
    QUV_LOG_ERR("outSize<=0\n");
    return ERR_CORE_BAD_ARGUMENT;
  }
  const std::vector<unsigned char> decoded = DecodeBase64(in, 1);
  std::memset(out, 0, static_cast<size_t>(out_size));
  uLongf length = static_cast<uLongf>(out_size);
  const int ret = uncompress(reinterpret_cast<Bytef*>(out), &length, decoded.data(), decoded.size());
  // A text that fills the buffer has no terminator: the length bounds it.
  QUV_LOG_INFO("ret=%d,out=%.*s,destLen=%d", ret, static_cast<int>(length), out, static_cast<int>(length));
  return ret;
}

// The key and the plain text never reach the log: only sizes do.
int ServiceCore::parlix_core_encrypt(char* out, int out_size, const char* in, const char* key) {
  if (out == nullptr || in == nullptr || key == nullptr) {
    QUV_LOG_ERR("((NULL==out)||(NULL==in)||(NULL==key))\n");
    return ERR_CORE_BAD_ARGUMENT;
  }
  const int n = static_cast<int>(std::strlen(in));
  if (out_size < n + 9) {
    QUV_LOG_ERR("out must more 8 Bytes than in,outSize=%d,inSize=%d,ret=%d", out_size, n + 1, ERR_CORE_BAD_ARGUMENT);
    return ERR_CORE_BAD_ARGUMENT;
  }
  std::vector<unsigned char> plain(static_cast<size_t>(n) + 9, 0);
  std::memcpy(plain.data(), in, static_cast<size_t>(n));
  const int m = RoundUp8(n);
  std::vector<unsigned char> cipher(static_cast<size_t>(m) + 8, 0);
  if (ScrambleEncrypt(plain.data(), m, cipher.data(), key) != m) return ERR_CORE_BAD_ARGUMENT;
  std::memset(out, 0, static_cast<size_t>(n) + 9);
  std::memcpy(out, cipher.data(), static_cast<size_t>(m));
  return m;
}

int ServiceCore::parlix_core_decrypt(char* out, int out_size, const char* in, int in_size, const char* key) {
  if (out == nullptr || in == nullptr || key == nullptr) {
    QUV_LOG_ERR("((NULL==out)||(NULL==in)||(NULL==key))\n");
    return ERR_CORE_BAD_ARGUMENT;
  }
  if (in_size < 0 || in_size >= out_size) {
    QUV_LOG_ERR("out must more than in,outSize=%d,inSize=%d,ret=%d", out_size, in_size, ERR_CORE_BAD_ARGUMENT);
    return ERR_CORE_BAD_ARGUMENT;
  }
  std::vector<unsigned char> cipher(static_cast<size_t>(in_size) + 8, 0);
  std::memcpy(cipher.data(), in, static_cast<size_t>(in_size));
  std::vector<unsigned char> plain(static_cast<size_t>(in_size) + 8, 0);
  if (ScrambleDecrypt(cipher.data(), in_size, plain.data(), key) < 0) return ERR_CORE_BAD_ARGUMENT;
  std::memset(out, 0, static_cast<size_t>(out_size));
  std::memcpy(out, plain.data(), static_cast<size_t>(in_size));
  return 0;
}

int ServiceCore::parlix_core_encrypt_base64(char* out, int out_size, const char* in, const char* key) {
  if (out == nullptr || in == nullptr || key == nullptr) {
    QUV_LOG_ERR("((NULL==out)||(NULL==in)||(NULL==key))\n");
    return ERR_CORE_BAD_ARGUMENT;
  }
  const int n = static_cast<int>(std::strlen(in));
  const int m = RoundUp8(n);
  if (out_size < n + 9 || out_size < Base64TextSize(m)) {
    QUV_LOG_ERR("out must more 8 Bytes than in,outSize=%d,inSize=%d,ret=%d", out_size, n + 1, ERR_CORE_BAD_ARGUMENT);
    return ERR_CORE_BAD_ARGUMENT;
  }
  std::vector<unsigned char> plain(static_cast<size_t>(n) + 9, 0);
  std::memcpy(plain.data(), in, static_cast<size_t>(n));
  std::vector<unsigned char> cipher(static_cast<size_t>(m) + 8, 0);
  if (ScrambleEncrypt(plain.data(), m, cipher.data(), key) != m) return ERR_CORE_BAD_ARGUMENT;
  std::memset(out, 0, static_cast<size_t>(out_size));
  Base64Encode(out, cipher.data(), m);
  return 0;
}

int ServiceCore::parlix_core_decrypt_base64(char* out, int out_size, const char* in, const char* key) {
  if (out == nullptr || in == nullptr || key == nullptr) {
    QUV_LOG_ERR("((NULL==out)||(NULL==in)||(NULL==key))\n");
    return ERR_CORE_BAD_ARGUMENT;
  }
  const int n = static_cast<int>(std::strlen(in));
  if (n >= out_size) {
    QUV_LOG_ERR("out must more than in,outSize=%d,inSize=%d,ret=%d", out_size, n, ERR_CORE_BAD_ARGUMENT);
    return ERR_CORE_BAD_ARGUMENT;
  }
  std::vector<unsigned char> cipher = DecodeBase64(in, 8);
  const int decoded = static_cast<int>(cipher.size());
  cipher.resize(static_cast<size_t>(decoded) + 8, 0);
  std::vector<unsigned char> plain(static_cast<size_t>(decoded) + 8, 0);
  if (ScrambleDecrypt(cipher.data(), decoded, plain.data(), key) < 0) return ERR_CORE_BAD_ARGUMENT;
  std::memset(out, 0, static_cast<size_t>(out_size));
  // Decoded bytes are fewer than the text's characters, so they fit.
  std::memcpy(out, plain.data(), static_cast<size_t>(decoded));
  return 0;
}

int ServiceCore::parlix_set_network_proxy(const char* host, int port, int auth_type, const char* user,
                                          const char* password, int proxy_type) {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  // A rejected call leaves no proxy behind.
  m_proxy.host.clear();
  QUV_LOG_INFO("proxyHost=%s,proxyPort=%d,authType=%d,proxyType=%d", SafeCString(host), port, auth_type, proxy_type);
  if (host == nullptr || host[0] == '\0' || std::strlen(host) >= kProxyFieldLimit || port < 1 || port > 65535 ||
      (proxy_type != 0 && proxy_type != 1)) {
    return ERR_CORE_BAD_ARGUMENT;
  }
  if (auth_type == 2) {
    if (user == nullptr || user[0] == '\0' || std::strlen(user) >= kProxyFieldLimit ||
        (password != nullptr && std::strlen(password) >= kProxyFieldLimit)) {
      return ERR_CORE_BAD_ARGUMENT;
    }
    m_proxy.user.assign(user, strnlen(user, kProxyUserLimit));
    m_proxy.password = password ? password : "";
    if (proxy_type == 1) {
      const std::string credentials = std::string(user) + ":" + m_proxy.password;
      std::vector<char> encoded(static_cast<size_t>(Base64TextSize(static_cast<int>(credentials.size()))));
      Base64Encode(encoded.data(), reinterpret_cast<const unsigned char*>(credentials.data()),
                   static_cast<int>(credentials.size()));
      m_proxy.user.assign(encoded.data(), strnlen(encoded.data(), kProxyUserLimit));
    }
  } else if (auth_type != 0) {
    return ERR_CORE_BAD_ARGUMENT;
  }
  m_proxy.authType = auth_type;
  m_proxy.host = host;
  m_proxy.port = port;
  m_proxy.proxyType = proxy_type;
  if (proxy_type == 0) m_callStateMachine->setNatTraversal(false);
  return 0;
}

ServiceCore::ProxySettings ServiceCore::proxySettings() const {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  return m_proxy;
}

int ServiceCore::parlix_core_process_fileserver_state(uint32_t clientno, int reason) {
  QUV_LOG_INFO("parlix_core_process_fileserver_state,clientNo=%u,reason=%d", clientno, reason);
  if (reason != kFileServerFailed) return 0;
  std::string host = m_fileClient->serverHost();
  int port = m_fileClient->serverPort();
  const int ret = ProxyAddrListCompositeSelect(&host, &port, kServerFile);
  if (ret != 0) return ret;
  m_fileClient->SetFileServerAddress(host.c_str(), port);
  CallServerAddressSlot(kSlotFileServerForUpload, host, port);
  return 0;
}

int ServiceCore::parlix_core_process_lvsserver_state(const char* ip, int port) {
  if (ip == nullptr) {
    QUV_LOG_ERR(" ");
    return ERR_CORE_BAD_ARGUMENT;
  }
  QUV_LOG_INFO("parlix_core_process_lvsserver_state,ip=%s,port=%d", ip, port);
  std::string host = ip;
  int selected_port = port;
  const int ret = ProxyAddrListCompositeSelect(&host, &selected_port, kServerLvs);
  if (ret == 0) CallServerAddressSlot(kSlotLvsForDownload, host, selected_port);
  return ret;
}

int ServiceCore::parlix_process_ondownload_file(uint32_t clientno, int reason, uint64_t offset,
                                                const DownloadFileRecord* record) {
  QUV_LOG_INFO("parlix_process_ondownload_file,clientNo=%u,reason=%d,offset=%llu", clientno, reason,
               static_cast<unsigned long long>(offset));
  if (reason != 0 || record == nullptr || record->fileType != kGzipDownloadFileType || record->localPath == nullptr ||
      record->localPath[0] == '\0') {
    return 0;
  }
  const std::string path = record->localPath;
  const std::string packed = path + ".quvgz";
  const int renamed = std::rename(path.c_str(), packed.c_str());
  QUV_LOG_INFO("rename,ret=%d,old=%s,new=%s", renamed, path.c_str(), packed.c_str());
  if (renamed != 0) return ERR_CORE_DOWNLOAD_INFLATE;
  if (parlix_uncompressGz2File(packed.c_str(), path.c_str()) != 0) {
    std::remove(path.c_str());
    std::rename(packed.c_str(), path.c_str());
    return ERR_CORE_DOWNLOAD_INFLATE;
  }
  std::remove(packed.c_str());
  return 0;
}

int ServiceCore::parlix_GetErrorDescribe(const char** out, int err_code) {
  std::lock_guard<std::mutex> guard(m_describeLock);
  m_errorDescribe.clear();
  std::string describe;
  int found = ErrcodeMapFind(err_code, &describe);
  bool table_exists = found != ERR_CORE_LIST_EMPTY;
  if (!table_exists) {
    const std::string path = serverAddrFileDir() + "ServerSDKErrorCode.xml";
    if (parlix_core_read_errcodexml(path.c_str()) == 0) {
      table_exists = true;
      found = ErrcodeMapFind(err_code, &describe);
    }
  }
  if (found == 0) {
    m_errorDescribe = describe;
    if (out != nullptr) *out = m_errorDescribe.c_str();
    return 0;
  }
  const int64_t now = NowSeconds();
  if (table_exists && now - m_lastErrorDescribeRequest > ServiceCoreSettings::kErrorDescribeIntervalSeconds) {
    m_lastErrorDescribeRequest = now;
    uint32_t serial = 0;
    m_fileClient->AsynGetErrorDescribe(&serial, err_code, PrivateCloudCompanyId().c_str(), "");
  }
  QUV_LOG_ERR("reason=%d,errCode=%d,errCodeDescribe=%s", ERR_CORE_NO_DESCRIPTION, err_code, m_errorDescribe.c_str());
  if (out != nullptr) *out = m_errorDescribe.c_str();
  return ERR_CORE_NO_DESCRIPTION;
}

int ServiceCore::parlix_process_onget_error_describe(uint32_t clientno, int reason, int err_code,
                                                     const char* describe) {
  QUV_LOG_INFO("clientNo=%u,reason=%d,errCode=%d,errCodeDescribe=%s", clientno, reason, err_code,
               SafeCString(describe));
  if (reason != 0 || describe == nullptr || describe[0] == '\0') return 0;
  ErrcodeMapInsert(err_code, describe);
  const std::string path = serverAddrFileDir() + "ServerSDKErrorCode.xml";
  const std::string backup = path + ".bak";
  const bool moved = std::rename(path.c_str(), backup.c_str()) == 0;
  if (parlix_core_write_errcodexml(path.c_str()) != 0) {
    if (moved) std::rename(backup.c_str(), path.c_str());
  } else if (moved) {
    std::remove(backup.c_str());
  }
  return 0;
}

}  // namespace vantor
