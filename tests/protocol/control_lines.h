#pragma once
// The control lines of the tests' server programs: standard input is read on a thread of its own, and each
// line runs on the main thread inside its alertable wait (as a queued APC), between two passes of its loop.

// Starts reading; every line is handed to handle on the calling thread. At the end of the input the line
// "quit" follows when asked.
void ControlLinesStart(void (*handle)(const char* line), bool quit_at_end);
