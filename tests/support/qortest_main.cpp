// The main of every test program: GoogleTest's, run in the isolation that
// qortest_isolation.cpp sets up before anything else of the process runs.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
