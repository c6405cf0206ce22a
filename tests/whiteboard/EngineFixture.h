// A running drawing engine for one test: the manager initialised, the local
// user "t-user-1" (user ids may hold '-'), a surface marked bound so that
// appends start no host notices, and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include "DrawContext.h"
#include "DrawManager.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "utility/TavlaTime.h"

namespace tavlatest {

constexpr int64_t kFixedNowMs = 1700000000123;
inline int64_t FixedClock() { return kFixedNowMs; }

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tavla::SetClockForTesting(&FixedClock);
    tavla::ServiceManage::getInstance()->setSDKVars("t-user-1", "key", "app", "");
    mgr = tavla::DrawManager::getInstance();
    mgr->init();
    mgr->serverVersion.clear();
    mgr->m_strLocalImagePath.clear();
    tavla::DrawManager::setBound(true);
    tavla::DrawManager::setCanvas(false);
    g_tavlacbInterface = {};
  }
  void TearDown() override {
    mgr->drawFrame = nullptr;
    mgr->uninit();
    g_tavlacbInterface = {};
    tavla::SetClockForTesting(nullptr);
  }

  tavla::DrawManager* mgr = nullptr;
};

}  // namespace tavlatest
