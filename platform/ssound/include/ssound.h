#pragma once
// The speech-evaluation engine: one engine per configuration, one request at
// a time. The result of a request comes after its stop, through the result
// function, on a thread of the engine's own; deleting the engine drops a
// result not yet given and returns once that thread has ended.
//
// The configuration is a JSON object with "appKey" and "secretKey" (an
// engine is made only when both are non-empty) and "native", the scoring
// cores it loads. A request is a JSON object whose "request" names the
// "coreType" (one of the loaded cores) and the "refText"; the audio is
// 16-bit mono PCM at 16 kHz. The result is a JSON text:
//   {"coreType":..,"refText":..,"result":{"duration":ms,"level":mean |sample|,"overall":0..100}}

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ssound ssound_t;

// (user data, request id, type, message, its size); 0 taken, -1 dropped.
typedef int (*ssound_callback)(const void* usrdata, const char* id, int type, const void* message, int size);

enum { SSOUND_ID_SIZE = 64 };

// Null for a configuration that is not JSON or lacks a credential.
ssound_t* ssound_new(const char* cfg);
// 0 when the request started; its id is written into `id` (NUL-terminated).
int ssound_start(ssound_t* engine, const char* param, char* id, ssound_callback callback, const void* usrdata);
int ssound_feed(ssound_t* engine, const void* data, int size);
// 0 when stopped; the result follows.
int ssound_stop(ssound_t* engine);
int ssound_delete(ssound_t* engine);

#ifdef __cplusplus
}
#endif
