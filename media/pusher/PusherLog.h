#pragma once
// The pusher's log file. One process-wide hook into FFmpeg's av_log sends the
// pusher's own lines and every line of FFmpeg to one file, in a folder the
// caller chooses (the working directory when none is set). The hook is
// installed by NimboPusher_Create and removed by NimboPusher_Destroy of any
// object and at the start of NimboPusher_Create; without it nothing is logged.
// The file, once opened, stays open for the life of the process. Calls of the
// sink are serialised by one lock, so lines from many threads stay whole.

#include <cstdint>
#include <string>

namespace nimboLivePusher {

constexpr int kDefaultLogThreshold = 24;
// The file is rewound (and overwritten from its start) at this many bytes.
constexpr int64_t kLogRewindBytes = 33554432;
constexpr size_t kLogLineBytes = 10240;

void InstallLogHook();
void RemoveLogHook();
bool LogHookInstalled();
void SetLogThreshold(int level);
int LogThreshold();
void SetLogDirectory(const std::string& dir);

// 32-bit FNV-1a over the id's four bytes, lowest first.
uint32_t HashThreadId(uint32_t tid);
// The system id of the calling thread, hashed as in the line header.
uint32_t CurrentThreadHash();

// Test hooks: the rewind limit, the path of the open file, and closing it so
// that the next line opens a new one.
void SetLogRewindBytesForTest(int64_t bytes);
std::string LogFilePathForTest();
void CloseLogFileForTest();

}  // namespace nimboLivePusher
