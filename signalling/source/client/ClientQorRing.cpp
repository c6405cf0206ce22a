// Ring tones of incoming and outgoing calls, and the screen capture that
// the snapshot exports save as PNG, BMP or JPEG.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "QorClient/QorClient.h"
#include "Utility/SdkLog.h"
#include "client/ClientQor.h"
#include "gdi/capture.h"

namespace quvsdk {
namespace {

// Ring file names are written Windows-style (".\\ring.wav").
std::string LocalPath(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

struct PictureType {
  const char* extension;
  qor::gdi::ImageFormat format;
};

PictureType PictureOf(int type) {
  switch (type) {
    case 2:
      return {".bmp", qor::gdi::ImageFormat::kBmp};
    case 3:
      return {".jpg", qor::gdi::ImageFormat::kJpeg};
    default:
      return {".png", qor::gdi::ImageFormat::kPng};
  }
}

}  // namespace

void CClientQor::PlayRing() {
  startPlayWaveFile(LocalPath(m_sRingFileName).c_str(), true);
  WriteSdkLog(__LINE__, "      %s  m_sRingFileName:%s", "quvsdk::CClientQor::PlayRing", m_sRingFileName.c_str());
}

void CClientQor::PlayRingback() {
  startPlayWaveFile(LocalPath(m_sRingbackFileName).c_str(), true);
  WriteSdkLog(__LINE__, "      %s m_sRingbackFileName:%s", "quvsdk::CClientQor::PlayRingback",
              m_sRingbackFileName.c_str());
}

int CClientQor::StopPlay() {
  const int ret = stopPlayWaveFile();
  WriteSdkLog(__LINE__, "      %s , nRet:%d", "quvsdk::CClientQor::StopPlay", ret);
  return ret;
}

int CClientQor::PrintScreen(int x, int y, int width, int height) {
  WriteSdkLog(__LINE__, "      %s  ", "PrintScreen");
  auto* image = new qor::gdi::ScreenImage;
  std::string error;
  if (!qor::gdi::CaptureScreen(x, y, width, height, image, &error)) {
    WriteSdkLog(__LINE__, "      %s  capture failed: %s", "PrintScreen", error.c_str());
    delete image;
    return 0;
  }
  delete m_pScreenImage;
  m_pScreenImage = image;
  return 1;
}

void CClientQor::SaveAsPic(const char* fileName, const char* filePath, int type) {
  const std::string name = fileName != nullptr ? fileName : "";
  std::string path;
  if (filePath == nullptr || filePath[0] == '\0') {
    const std::string folder = m_AppPath + "jt";
    mkdir(folder.c_str(), 0755);
    type = 1;
    path = folder + "/" + name;
  } else {
    path = std::string(filePath) + "/" + name;
  }
  const PictureType picture = PictureOf(type);
  path += picture.extension;
  if (m_pScreenImage == nullptr) {
    WriteSdkLog(__LINE__, "      %s  no capture to save", "SaveAsPic");
  } else {
    std::string error;
    if (!qor::gdi::SaveImage(*m_pScreenImage, path, picture.format, &error)) {
      WriteSdkLog(__LINE__, "      %s  %s", "SaveAsPic", error.c_str());
    }
  }
  WriteSdkLog(__LINE__, "      %s  fileNmae:%s  filePath:%s ", "SaveAsPic", fileName != nullptr ? fileName : "null",
              filePath != nullptr ? filePath : "null");
}

}  // namespace quvsdk
