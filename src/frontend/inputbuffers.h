// flex's input buffers, under the front end's input sources (frontend.h):
// for the scanner and for the tests that switch buffers by hand. The shell
// reaches them only through openFileInput, openMemoryInput, pushInput and
// popInput.
#pragma once

#include <cstdio>

#include "frontend/frontend.h"

// A file buffer starts with inputBufferSize bytes and grows for a token that
// does not fit.
constexpr int inputBufferSize = 16384;

// flex's buffer constructors: a buffer over a file (read a line at a time
// when the file is a terminal), and a memory buffer over a copy of the bytes
// that becomes current at once and is never refilled.
inbuf* yy_create_buffer(std::FILE* file, int size);
inbuf* yy_scan_bytes(const char* bytes, int length);

// The current buffer, or null before the first read and after scannerEnd.
inbuf* currentBuffer();
// Makes buffer current, saving the position of the one it replaces.
void useBuffer(inbuf* buffer);
// Empties buffer: its next read starts afresh from its file.
void resetBuffer(inbuf* buffer);
// Frees the current buffer and makes the one below it current, if any.
void dropBuffer();

// The scanner's state of the current input, handed back (nestInput), which
// then starts outside every block; and the state given back (unnestInput).
scanState nestInput();
void unnestInput(const scanState& outer);
