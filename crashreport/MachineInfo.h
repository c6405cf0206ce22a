#pragma once
// What one upload pass knows besides the dump: the class context from the
// UI kit's marker file, the version parameters of the upload address and a
// description of the machine.

#include <string>
#include <vector>

#include "CrashReportConfig.h"

namespace crashreport {

// Marker files of this size or larger are not read.
inline constexpr std::size_t kMarkFileLimit = 1024;
// The UI kit writes a flat object; anything nested deeper is not a marker.
inline constexpr int kMarkFileMaxDepth = 16;

// Fills markfileText, roler, classId and ssoid from
// "<local data>/VezaduvUiKit/markfile.json"; a missing or broken marker
// leaves them as they are.
void ReadMarkfile(CrashReportConfig& config);
// The class context from a marker's text; false, with the values left as
// they are, when the text is no marker (not JSON, nested too deep, not an
// object).
bool TakeMarkfileText(CrashReportConfig& config, const std::string& text);
// Sets versionQuery ("&version=…&platform=<word><roler>") and appVersion.
void SetVersionQuery(CrashReportConfig& config, const std::string& version, const std::string& platform);
// Fills machineInfo with the machine's description as styled JSON.
void BuildMachineInfo(CrashReportConfig& config);
// The addresses as the "ip" member shows them.
std::string JoinAddresses(const std::vector<std::string>& addresses);

}  // namespace crashreport
