#include "native/course/WorkerMutex.h"

std::mutex& g_workerMutex = *new std::mutex;
