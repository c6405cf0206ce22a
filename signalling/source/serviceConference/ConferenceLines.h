// Small text helpers shared by the conference service's request and
// answer files.
#pragma once

#include <cstdint>

namespace vantor::conf_text {

inline bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }
inline const char* OrNull(const char* text) { return text != nullptr ? text : "NULL"; }
inline const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
// A missing serial cell shows as -1.
inline uint32_t Serial(const uint32_t* clientno) { return clientno != nullptr ? *clientno : 0xFFFFFFFFu; }

}  // namespace vantor::conf_text
