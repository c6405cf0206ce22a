// AMR-NB voice, compression and cipher tools of the flat layer. Keys and
// clear texts never reach a line.
#include <cstring>

#include "QorClient/FlatShape.h"
#include "QorClient/QorClient.h"
#include "Utility/amr/AmrNB.h"

using vantor::flatshape::Empty;
using vantor::flatshape::Level;

namespace {

int AmrResult(int ret) {
  QUV_LOG(Level(ret), "ret=%d\n", ret);
  return ret;
}

}  // namespace

int createEncAmrNB() { return AmrResult(AmrNBCreateEnc()); }
int freeEncAmrNB() { return AmrResult(AmrNBFreeEnc()); }
int createDecAmrNB() { return AmrResult(AmrNBCreateDec()); }
int freeDecAmrNB() { return AmrResult(AmrNBFreeDec()); }
int encoderInitAmrNB(uint16_t dtx) { return AmrResult(AmrNBEncoderInit(static_cast<int16_t>(dtx))); }

int encodeAmrNB(const int16_t* speech, uint16_t speechLength, uint8_t* out, uint16_t mode) {
  return AmrResult(AmrNBEncode(speech, static_cast<int16_t>(speechLength), out, static_cast<int16_t>(mode)));
}

int decodeAmrNB(const uint8_t* data, uint16_t length, int16_t* out) {
  // Lengths beyond the codec's 16-bit range are refused rather than wrapped.
  if (length > 32767) return AmrResult(-1);
  return AmrResult(AmrNBDecode(data, static_cast<int16_t>(length), out));
}

int getVersionAmrNB(char* buffer, uint16_t length) {
  return AmrResult(AmrNBVersion(buffer, static_cast<int16_t>(length > 32767 ? 32767 : length)));
}

int setCompressLevel(int32_t textLevel, int32_t fileLevel) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_core_setCompressLevel(textLevel, fileLevel);
  QUV_LOG(Level(ret), "ret=%d,textLevel=%d,fileLevel=%d \n", ret, textLevel, fileLevel);
  return ret;
}

int compressFile2Gz(const char* inFile, const char* outGzFile) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_compressFile2Gz(inFile, outGzFile);
  QUV_LOG(Level(ret), "ret=%d,inFile=%s,outGzFile=%s \n", ret, Empty(inFile), Empty(outGzFile));
  return ret;
}

int uncompressGz2File(const char* inGzFile, const char* outFile) {
  QORF_REQUIRE_CORE(core);
  const int ret = vantor::ServiceCore::parlix_uncompressGz2File(inGzFile, outFile);
  QUV_LOG(Level(ret), "ret=%d,inGzFile=%s,outFile=%s \n", ret, Empty(inGzFile), Empty(outFile));
  return ret;
}

int uncompressBase64Tool(char* outData, int32_t outSize, const char* inData) {
  QORF_REQUIRE_CORE(core);
  const int ret = vantor::ServiceCore::parlix_core_uncompress_base64(outData, outSize, inData);
  // The output need not end with a zero: show no more than was inflated.
  int shown = 0;
  if (outData != nullptr && outSize > 0) shown = static_cast<int>(strnlen(outData, static_cast<size_t>(outSize)));
  QUV_LOG(Level(ret), "ret=%d,outData=%.*s,outSize=%d,inData=%s \n", ret, shown, outData != nullptr ? outData : "",
          outSize, Empty(inData));
  return ret;
}

int encryptTool(char* out, int32_t outSize, const char* in, const char* key) {
  QORF_REQUIRE_CORE(core);
  const int ret = vantor::ServiceCore::parlix_core_encrypt(out, outSize, in, key);
  QUV_LOG(Level(ret), "ret=%d,outSize=%d\n", ret, outSize);
  return ret;
}

int decryptTool(char* out, int32_t outSize, const char* in, int32_t inSize, const char* key) {
  QORF_REQUIRE_CORE(core);
  const int ret = vantor::ServiceCore::parlix_core_decrypt(out, outSize, in, inSize, key);
  QUV_LOG(Level(ret), "ret=%d,outSize=%d,inSize=%d\n", ret, outSize, inSize);
  return ret;
}

int encryptBase64Tool(char* out, int32_t outSize, const char* in, const char* key) {
  QORF_REQUIRE_CORE(core);
  const int ret = vantor::ServiceCore::parlix_core_encrypt_base64(out, outSize, in, key);
  QUV_LOG(Level(ret), "ret=%d,outSize=%d\n", ret, outSize);
  return ret;
}

int decryptBase64Tool(char* out, int32_t outSize, const char* in, const char* key) {
  QORF_REQUIRE_CORE(core);
  const int ret = vantor::ServiceCore::parlix_core_decrypt_base64(out, outSize, in, key);
  QUV_LOG(Level(ret), "ret=%d,outSize=%d\n", ret, outSize);
  return ret;
}
