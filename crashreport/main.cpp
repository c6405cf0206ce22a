#include <cstdio>

#include "CrashUploader.h"

int main() {
  // Each console line is seen as it is written, also through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return crashreport::CrashReportMain();
}
