#pragma once
// The speech-evaluation wrapper: its work folder, and the least engine its
// one caller (the read-aloud object) needs. The engine scores the fed
// 16 kHz mono 16-bit speech by its level and length; the one result comes
// after a stop, on a thread of the engine's own.

#include <cstdint>
#include <string>

namespace vantor_ai_sound {

enum VantorAIFunctionType { kVantorAISpeechEvaluation = 0 };

// (type, result text, its length); returns 0.
using VantorAIResultCallback = int (*)(int type, const void* data, int length);

class IVantorAISound {
 public:
  // {"ai_se_type": kind, "commit_text": reference}: 0, or -998 for a text
  // that is not such JSON.
  virtual int32_t IVantorAISoundStart(const char* param) = 0;
  // The result follows on the engine's thread.
  virtual int32_t IVantorAISoundStop() = 0;
  virtual int32_t IVantorAISoundFeed(const void* data, int32_t size) = 0;
  // Waits for a result still being delivered.
  virtual ~IVantorAISound() = default;

  // Null for a null callback or a type other than 0.
  static IVantorAISound* IVantorAISoundCreate(VantorAIFunctionType type, VantorAIResultCallback callback);
  // Tests: what IVantorAISoundCreate makes (null restores the engine).
  using Factory = IVantorAISound* (*)(VantorAIFunctionType type, VantorAIResultCallback callback);
  static void SetFactoryForTesting(Factory factory);
};

// Keeps the folder as the engine's work folder. When it has no "eval"
// entry, copies "./resource" (relative to the current folder) into it.
void SetWorkFolder(const std::string& folder);
// The folder last set, empty before.
std::string GetWorkFolder();
}  // namespace vantor_ai_sound
