#pragma once
// What the benchmarks of the real window share: clocks, a line of the debuggee's source, and the settings of
// the window they start.
#include "foundation/types.h"

struct AppState;

// The performance counter in milliseconds.
double WallMs();
// The calling thread's CPU time (kernel and user) in milliseconds.
double ThreadCpuMs();
// The whole process's CPU time (kernel and user) in milliseconds.
double ProcessCpuMs();
// The line of the file that holds the text; 0 when none does.
u32 LineOf(const char* path, const char* text);
// Makes a settings folder named after the benchmark and the process in the temporary folder, with the settings
// of a 1280x800 window at 0,0 and the tests' fonts where they exist; its path goes into folder (260 bytes).
void WindowBenchSettingsFolder(const char* bench, char* folder);
// Main-loop passes of the window started by WindowBenchStartStopped.
void Passes(AppState* app, u32 count);
// Starts the window in this process (the settings folder and program as its command line names them), puts a
// breakpoint on the source line and runs the program to it; null, having said why (the benchmark's name first),
// when the window does not start or the program does not stop there within a minute.
AppState* WindowBenchStartStopped(const char* bench, char* argv0, char* folder, char* program, const char* source,
                                  u32 line);
// Sends a press and release of the virtual key to the window in front.
void SendKeyPress(u16 virtual_key);
