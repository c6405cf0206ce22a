// What the shared kit exports: its classes and statics, nothing of its
// WebRTC layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string DynamicSymbols() {
  std::string out;
  FILE* p = popen(("nm -DC --defined-only '" + std::string(QOR_MORVA_MEDIA_KIT) + "'").c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

TEST(KitExports, ClassesAndStaticsOnly) {
  const std::string symbols = DynamicSymbols();
  ASSERT_FALSE(symbols.empty());
  for (const char* name : {"morva_media_kit::MorvaAudioDeviceInterface::CreateInstance",
                           "morva_media_kit::MorvaAudioDeviceInterface::DestroyInstance",
                           "morva_media_kit::MorvaMediaKit::SetTraceLog", "morva_media_kit::MorvaMediaKit::SetDebugLog",
                           "morva_media_kit::MorvaMediaKit::Version",
                           "morva_media_kit::MorvaMediaKit::SetEventTrackinglCallback",
                           "morva_media_kit::MorvaPlayer::MorvaPlayer(void*, bool)",
                           "morva_media_kit::MorvaPlayer::Start(char const*, long, bool)",
                           "morva_media_kit::MorvaPlayer::RGBAZoomFill", "morva_media_kit::MorvaPlayer::SetPlayoutDevice",
                           "morva_media_kit::MorvaPlayer::Release", "morva_media_kit::MorvaUtil::NowMs"}) {
    EXPECT_NE(symbols.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(symbols.find("morva_rtc"), std::string::npos);
  EXPECT_EQ(symbols.find("MorvaAudioManager"), std::string::npos);
  EXPECT_EQ(symbols.find("MorvaLogManager"), std::string::npos);
  EXPECT_EQ(symbols.find("MorvaMediaCore"), std::string::npos);
  EXPECT_EQ(symbols.find("MorvaFFPlayer"), std::string::npos);
  EXPECT_EQ(symbols.find("libyuv"), std::string::npos);
}

}  // namespace
