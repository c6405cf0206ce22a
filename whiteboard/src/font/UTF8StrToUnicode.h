#pragma once

#include <cstdint>

// Converts n bytes of UTF-8 into UTF-16 units, one unit per sequence (the
// low 16 bits of sequences of four bytes or more, no surrogate pairs), and
// returns the number of units; with no `out` it only counts. A sequence cut
// by the end stops the walk; a byte that cannot start a sequence makes the
// whole text invalid (0). No terminator is written: callers size their
// buffer count + 1, zeroed.
int UTF8StrToUnicode(const char* utf8, int n, uint16_t* out);
