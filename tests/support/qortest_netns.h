#pragma once
// For tests that need a network of their own (fixed ports, multicast on the
// loopback): the test main moved the process into a network namespace of
// its own before anything ran (qortest_isolation.cpp); where it could not,
// such a test skips instead of touching the machine's network.

#include <string>

#include "qortest_isolation.h"

namespace qortest {

// "" when the process has a network of its own (the test main made it),
// else why not. Nothing is left to enter.
inline std::string EnterOwnNetwork() { return Isolated() ? std::string() : std::string(IsolationNote()); }

}  // namespace qortest

#define QORTEST_IN_OWN_NETWORK()                                                                   \
  do {                                                                                             \
    if (!::qortest::Isolated()) GTEST_SKIP() << "no network namespace: " << ::qortest::IsolationNote(); \
  } while (0)
