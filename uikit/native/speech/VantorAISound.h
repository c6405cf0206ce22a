#pragma once
// The kit's speech-evaluation engine as its caller (the read-aloud object)
// sees it: create with a function type and a result function, start with
// the page's parameter, feed the recorded 16 kHz mono 16-bit speech, stop;
// the one result (the score, or the time-out result) reaches the result
// function on the library's or the evaluator's thread. The module set-up
// puts the engine's models into the kit's data folder once.

#include <cstdint>
#include <string>

namespace vantor_ai_sound {

enum VantorAIFunctionType { kVantorAISpeechEvaluation = 0 };

// (function type, result text, its length); the result is ignored.
using VantorAIResultCallback = int (*)(int type, const void* data, int length);

class IVantorAISound {
 public:
  // {"ai_se_type": kind, "commit_text": reference}: 0, -999 no engine,
  // -998 not JSON or refused.
  virtual int32_t IVantorAISoundStart(const char* param) = 0;
  // Returns once the result was handed on or the wait timed out.
  virtual int32_t IVantorAISoundStop() = 0;
  virtual int32_t IVantorAISoundFeed(const void* data, int32_t size) = 0;
  virtual ~IVantorAISound() = default;

  // Null for a null result function or a type other than 0.
  static IVantorAISound* IVantorAISoundCreate(VantorAIFunctionType type, VantorAIResultCallback callback);
  // Keeps the folder as the resource folder; when nothing exists at
  // folder + "/eval", copies "./resource" (from the current folder) into it.
  static void IVantorAISoundInit(const char* folder);
  // Tests: what IVantorAISoundCreate makes (null restores the engine).
  using Factory = IVantorAISound* (*)(VantorAIFunctionType type, VantorAIResultCallback callback);
  static void SetFactoryForTesting(Factory factory);
};

// The folder IVantorAISoundInit kept, empty before.
std::string GetResourceFolder();

}  // namespace vantor_ai_sound
