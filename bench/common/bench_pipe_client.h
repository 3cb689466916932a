#pragma once
// A small client of a running kestrune.exe's control and events pipes, for the benchmarks that time
// the window: requests built field by field, one reply read per request, events awaited by code.
#include <windows.h>

#include <string>

#include "foundation/types.h"

constexpr u16 kBenchAddBreakpointAtFunction = 603, kBenchAddBreakpointAtAddress = 605, kBenchDeleteAllBreakpoints = 611;
constexpr u16 kBenchGetTargetState = 300, kBenchStartDebugging = 301, kBenchStopDebugging = 302;
constexpr u16 kBenchContinueExecution = 312, kBenchAddSessionConfig = 107, kBenchSetActiveConfig = 108;
constexpr u16 kBenchEventTargetExited = 100, kBenchEventSourceShown = 200, kBenchEventBreakpointHit = 600;

// A UTF-16 copy of a UTF-8 text.
std::wstring bench_wide(const char* text);
// Opens \\.\pipe\<name> in message mode, trying for about ten seconds; INVALID_HANDLE_VALUE when it cannot.
HANDLE bench_open_pipe(const std::string& name, DWORD access);
// Opens the command pipe and the events pipe of the server; false (with a line on stderr) when either fails.
bool bench_open_pipes(const char* server, HANDLE* control, HANDLE* events);
void bench_put_u16(std::string& message, u16 value);
void bench_put_u32(std::string& message, u32 value);
// A string field: its u16 byte count, then its bytes.
void bench_put_string(std::string& message, const char* text);
// Sends one request and returns the reply's status (0 when the pipe failed); the reply's bytes after the
// status go to *fields when it is given.
u16 bench_request(HANDLE pipe, const std::string& message, std::string* fields = nullptr);
// Reads events until one with the code arrives (its bytes after the code go to *payload when it is given);
// false on a broken pipe.
bool bench_wait_event(HANDLE events, u16 code, std::string* payload = nullptr);
// Adds a configuration for the program (with its arguments; stopping at the nominal entry or not) and
// makes it the active one; false when either request fails.
bool bench_use_program(HANDLE control, const char* exe, const char* arguments, bool break_at_entry);
// Ends the run (STOP_DEBUGGING) and waits for the exit's event.
void bench_stop_debugging(HANDLE control, HANDLE events);
