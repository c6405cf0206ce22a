#include "win32/debug.h"

#include <unistd.h>

#include <cstring>

void OutputDebugStringA(const char* text) {
  if (!text) return;
  const char* p = text;
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, p, left);
    if (written <= 0) return;
    p += written;
    left -= static_cast<std::size_t>(written);
  }
}
