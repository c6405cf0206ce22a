#pragma once
// The teacher's class recording. Each call posts its work and returns at
// once; until the recorder over the live pusher lands, the calls are kept
// in order for whoever needs to see them.

#include <cstdint>
#include <string>
#include <vector>

namespace record {

void initRecord();
void startRecord(uint64_t classId);
void stopRecord(bool flag);
void unitRecord();

// The calls made so far, e.g. "startRecord 5001".
std::vector<std::string> Calls();
void ClearCalls();

}  // namespace record
