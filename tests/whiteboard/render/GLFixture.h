// An off-screen GL context on the private Xvfb, with a renderer record.
#pragma once

#include <gtest/gtest.h>

#include "gl/GlxPlatform.h"
#include "opengles/ESContext.h"
#include "render/UserData.h"
#include "xvfb.h"

namespace tavlatest {

class GLFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure()) << "Xvfb could not be started";
    ASSERT_EQ(InitGL(&es_), 0);
    es_.userData = &user_;
  }
  // The context takes its GL objects with it.
  void TearDown() override {
    es_.userData = nullptr;
    ReleaseEGL(&es_);
  }
  ESContext es_{};
  UserData user_{};
};

}  // namespace tavlatest
