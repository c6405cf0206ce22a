// Turning the application's arguments into request fields: ids given as
// decimal text, comma-separated lists, version ranges, roles, event codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::proto {

constexpr size_t kMaxSyncVersions = 10;

// "first,first+1,..." up to `last`, at most kMaxSyncVersions numbers. A last
// of 0 stands for first; first above last gives "" (nothing to send).
std::string SyncVersionList(uint64_t first, uint64_t last);

// Leading decimal digits as an unsigned number; text without a digit at its
// start reads as 0, and a value past 64 bits stays at the largest one.
uint64_t ReadUnsignedId(const std::string& text);
// As above with an optional leading minus sign; clamps at the int64 range.
int64_t ReadSignedId(const std::string& text);

// One entry per comma-separated piece, empty pieces between commas
// included; an empty piece after the last comma is dropped ("a,b," -> a, b).
std::vector<std::string> SplitCommaList(const std::string& text);
// SplitCommaList with each piece read by ReadUnsignedId ("5,,7" -> 5, 0, 7).
std::vector<uint64_t> SplitMemberIds(const std::string& text);

// A member role as the server takes it: 1 or less -> 1, 2 -> 2, above -> 3.
uint32_t NormaliseRole(int role);

// True for the 106 customer-service event codes that may be sent.
bool IsAcceptedMcmEvent(uint32_t event);

}  // namespace vantor::proto
