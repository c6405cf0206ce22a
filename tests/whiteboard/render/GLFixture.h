// An off-screen GL context on the private Xvfb, with a renderer record.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "gl/GlxPlatform.h"
#include "opengles/ESContext.h"
#include "render/UserData.h"
#include "qortest_xvfb.h"

extern char** environ;

namespace tavlatest {

// Runs this test binary again on one test with an extra environment entry
// (Mesa reads its version override once per process); its exit status.
inline int RunSelf(const std::string& filter, const std::string& env) {
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
  envs.push_back(env);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", arg = "--gtest_filter=" + filter;
  char* argv[] = {self.data(), arg.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
