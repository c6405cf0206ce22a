#pragma once
// The launchers' console: standard output, written and flushed under one
// lock so that lines of several threads never mix and nothing waits in a
// buffer when the kit ends the process.

#include <string>

namespace liveqor {

// Writes the text as it stands.
void WriteConsole(const std::string& text);
// The log function: the message and a line end. The function name and line
// number are not written.
void LogLine(const char* function, int line, const std::string& message);
// The calling thread's id as the system numbers threads.
long ThreadId();

}  // namespace liveqor

#define LIVEQOR_LOG(message) ::liveqor::LogLine(__func__, __LINE__, (message))
