#pragma once
// What the benchmarks of the real window share: clocks, a line of the debuggee's source, and the settings of
// the window they start.
#include "foundation/types.h"

// The performance counter in milliseconds.
double WallMs();
// The calling thread's CPU time (kernel and user) in milliseconds.
double ThreadCpuMs();
// The whole process's CPU time (kernel and user) in milliseconds.
double ProcessCpuMs();
// The line of the file that holds the text; 0 when none does.
u32 LineOf(const char* path, const char* text);
// Writes the settings file of a 1280x800 window at 0,0 into the folder, with the tests' fonts where they exist.
void WriteWindowBenchSettings(const char* folder);
