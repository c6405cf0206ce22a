#pragma once
// Reading back what the pusher wrote, with FFmpeg's own command-line tools.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace pushertest {

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// ffprobe's key=value lines of one stream ("v:0", "a:0").
inline std::map<std::string, std::string> ProbeStream(const std::string& target, const std::string& which) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : Lines(RunCommand("ffprobe -v error -select_streams " + which +
                                                  " -show_streams -of default=nw=1 '" + target + "'"))) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The first video frame as 8-bit grey, row by row.
inline std::vector<uint8_t> FirstPictureGrey(const std::string& target) {
  const std::string raw =
      RunCommand("ffmpeg -v error -i '" + target + "' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

// The dominant frequency of the decoded audio (mono, 44.1 kHz), by zero
// crossings over `seconds` from `from`.
inline double ToneFrequency(const std::string& target, double from, double seconds) {
  char cmd[1024];
  snprintf(cmd, sizeof(cmd), "ffmpeg -v error -ss %.3f -t %.3f -i '%s' -ac 1 -ar 44100 -f s16le - 2>/dev/null", from,
           seconds, target.c_str());
  const std::string raw = RunCommand(cmd);
  const size_t n = raw.size() / 2;
  if (n < 2) return 0;
  std::vector<int16_t> s(n);
  memcpy(s.data(), raw.data(), n * 2);
  int crossings = 0;
  for (size_t i = 1; i < n; ++i) {
    if ((s[i - 1] < 0) != (s[i] < 0)) crossings++;
  }
  return crossings / 2.0 / (n / 44100.0);
}

}  // namespace pushertest
