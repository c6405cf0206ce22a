#pragma once
// The debugger output. There is no debugger channel here: each text goes to
// standard error, as one write, so texts of several threads do not mix.

// Writes the text as it stands; the caller adds any line end.
void OutputDebugStringA(const char* text);
