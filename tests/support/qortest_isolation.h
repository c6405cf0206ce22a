#pragma once
// What the test main made of the process's isolation (see
// qortest_isolation.cpp): every test program links it.

namespace qortest {

// Whether the process (or the test process that started it) runs in a
// network namespace of its own.
bool Isolated();
// Why a namespace or the private /dev/shm could not be made ("" if all was).
const char* IsolationNote();

}  // namespace qortest
