// What the live engine sees of a puller of a live stream.
#pragma once

#include <string>

#include "LiveStatus.h"

namespace vantor_rtc {

class Quv_AVCacher;

class Quv_MediaPullerBase {
 public:
  virtual ~Quv_MediaPullerBase() = default;
  virtual int start(const std::string& url) = 0;
  virtual void stop() = 0;
  virtual void setReceiverCallback(Quv_ReceiverCallback* receiver) = 0;
  virtual Quv_AVCacher* getCacher() = 0;
};

}  // namespace vantor_rtc
