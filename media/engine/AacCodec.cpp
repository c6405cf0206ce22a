#include "AacCodec.h"

#include <neaacdec.h>

#include <cstdio>
#include <cstring>

#include "QuvMedia.h"
#include "faac.h"

AacEncoder* aac_enc_open(unsigned char channels, int sampleRate, unsigned bitsPerSample, bool rawOutput) {
  auto* encoder = new AacEncoder;
  unsigned long inputSamples = 0;
  unsigned long maxOutput = 0;
  encoder->encoder = faacEncOpen(static_cast<unsigned long>(sampleRate), channels, &inputSamples, &maxOutput);
  encoder->inputSamples = static_cast<unsigned int>(inputSamples);
  encoder->outputCapacity = static_cast<unsigned int>(maxOutput);
  encoder->inputCapacity = static_cast<unsigned int>(inputSamples * bitsPerSample / 8);
  if (encoder->inputCapacity > 0) encoder->inputBuffer = new unsigned char[encoder->inputCapacity];
  if (encoder->outputCapacity > 0) encoder->outputBuffer = new unsigned char[encoder->outputCapacity];
  if (faacEncConfigurationPtr config = faacEncGetCurrentConfiguration(encoder->encoder); config != nullptr) {
    config->inputFormat = FAAC_INPUT_16BIT;
    config->outputFormat = rawOutput ? RAW_STREAM : ADTS_STREAM;
    config->useTns = 0;
    config->aacObjectType = LOW;
    config->mpegVersion = MPEG4;
    config->bitRate = kAacBitRatePerChannel;
    faacEncSetConfiguration(encoder->encoder, config);
  }
  return encoder;
}

int aac_enc_encode(AacEncoder* encoder, const void* pcm, int length, void* out, int* outLength) {
  if (encoder == nullptr || encoder->inputBuffer == nullptr || length < 0) return 0;
  const auto* input = static_cast<const unsigned char*>(pcm);
  const unsigned int n = static_cast<unsigned int>(length);
  if (encoder->fill + n < encoder->inputCapacity) {
    std::memcpy(encoder->inputBuffer + encoder->fill, input, n);
    encoder->fill += n;
    return 0;
  }
  const unsigned int oldFill = encoder->fill;
  const unsigned int room = encoder->inputCapacity - encoder->fill;
  std::memcpy(encoder->inputBuffer + encoder->fill, input, room);
  const int bytes = faacEncEncode(encoder->encoder, reinterpret_cast<int32_t*>(encoder->inputBuffer),
                                  encoder->inputSamples, encoder->outputBuffer, encoder->outputCapacity);
  if (bytes > 0 && out != nullptr && outLength != nullptr) {
    std::memcpy(out, encoder->outputBuffer, static_cast<size_t>(bytes));
    *outLength = bytes;
  }
  unsigned int rest = n - room;
  if (rest > encoder->inputCapacity) {
    WriteLogToFile("[AAC ERROR] aac_enc_encode drops %u bytes of input past one frame\n", rest - encoder->inputCapacity);
    rest = encoder->inputCapacity;
  }
  std::memcpy(encoder->inputBuffer, input + room, rest);
  encoder->fill = rest;
  return static_cast<int>(oldFill);
}

void aac_enc_close(AacEncoder* encoder) {
  if (encoder == nullptr) return;
  if (encoder->encoder != nullptr) faacEncClose(encoder->encoder);
  delete[] encoder->inputBuffer;
  delete[] encoder->outputBuffer;
  delete encoder;
}

void* aac_dec_open(const void* firstFrame, int length, unsigned char* channels, unsigned long* sampleRate) {
  NeAACDecHandle decoder = NeAACDecOpen();
  if (decoder == nullptr) return nullptr;
  NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder);
  config->outputFormat = FAAD_FMT_16BIT;
  NeAACDecSetConfiguration(decoder, config);
  unsigned long rate = 0;
  unsigned char count = 0;
  const long ret = NeAACDecInit(decoder, static_cast<unsigned char*>(const_cast<void*>(firstFrame)),
                                length > 0 ? static_cast<unsigned long>(length) : 0, &rate, &count);
  if (channels != nullptr) *channels = count;
  if (sampleRate != nullptr) *sampleRate = rate;
  if (ret < 0) {
    NeAACDecClose(decoder);
    return nullptr;
  }
  return decoder;
}

int aac_dec_decode(void* decoder, const void* frame, int length, void* out, int* outLength, int* error) {
  if (error != nullptr) *error = 0;
  if (outLength == nullptr) return 0;
  if (decoder == nullptr) return *outLength;
  const int room = *outLength;
  NeAACDecFrameInfo info{};
  void* samples = NeAACDecDecode(static_cast<NeAACDecHandle>(decoder), &info,
                                 static_cast<unsigned char*>(const_cast<void*>(frame)),
                                 length > 0 ? static_cast<unsigned long>(length) : 0);
  if (error != nullptr) *error = info.error;
  if (info.error != 0) {
    std::printf("%s\n", NeAACDecGetErrorMessage(info.error));
    return 0;
  }
  if (samples == nullptr || info.samples == 0) return 0;
  // info.samples counts every channel's samples: two bytes each.
  const unsigned long bytes = info.samples * 2;
  if (bytes > static_cast<unsigned long>(room > 0 ? room : 0)) return 0;
  std::memcpy(out, samples, bytes);
  *outLength = static_cast<int>(bytes);
  return *outLength;
}

void aac_dec_close(void* decoder) {
  if (decoder != nullptr) NeAACDecClose(static_cast<NeAACDecHandle>(decoder));
}
