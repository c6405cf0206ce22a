#pragma once
// The kit's worker mutex: held by the whiteboard's input worker while it
// applies queued input, and by each messaging object's worker while it
// hands an event on to the renderer thread, so the two never interleave.

#include <mutex>

// Never destroyed: workers may hold it while the process exits.
extern std::mutex& g_workerMutex;
