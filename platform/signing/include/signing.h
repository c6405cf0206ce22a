#pragma once
// Request signatures. A map collects name and value pairs; the signature of
// a text is the HMAC-SHA256, under the key of the setting QOR_SIGNING_KEY
// (empty when unset), of the pairs sorted by name as "name=value" joined by
// "&", followed directly by the text; written as standard Base64 (44
// characters and a NUL) into a buffer of 64 bytes.

#ifdef __cplusplus
extern "C" {
#endif

enum { SIGNING_RESULT_SIZE = 64 };

void* createMap(void);
// A later pair of the same name replaces the earlier one. 0, or -1 for a
// missing argument.
int addMap(void* handle, const char* name, const char* value);
// 0, or -1 for a missing argument or a failed HMAC (the result is then "").
int sign(void* handle, const char* text, int length, char* result);
void freeMap(void* handle);

#ifdef __cplusplus
}
#endif
