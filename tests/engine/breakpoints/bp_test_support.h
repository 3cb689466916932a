#pragma once
// What the breakpoint and stepping tests compare with: the debuggees' line tables as llvm-pdbutil
// lists them, line markers in the debuggees' sources, and a run driven stop by stop.
#include <map>
#include <string>
#include <vector>

#include "engine/breakpoints/breakpoints.h"
#include "engine_test_support.h"
#include "processor_breakpoint_probe.h"

// Processor-breakpoint tests skip on machines whose debug registers never trap (some virtual machines).
#define SKIP_UNLESS_PROCESSOR_BREAKPOINTS_FIRE()                                                   \
    if (!processor_breakpoints_fire()) GTEST_SKIP() << "processor breakpoints do not fire on this machine"

struct ListedLine {
    u32 section; // 1-based
    u32 start;   // section offsets
    u32 end;
};

struct ListedLines {
    std::string source_path; // as the PDB names it
    std::map<u32, std::vector<ListedLine>> lines;
};

// The lines of one source file (its name without folders) in a pdbutil listing of the build.
ListedLines read_listed_lines(const char* pdb_name, const char* source_file_name);
// The line that carries "// @marker" in a debuggee source (tests/targets/<area>/<file>); 0 when none.
u32 marker_line(const char* area_and_file, const char* marker);
// The loaded module of that file name, or null.
ModuleRecord* module_named(EngineState* state, const char* file_name);
// Address range of a listed line's first record (lowest address) in a module.
bool listed_range(ModuleRecord* module, const ListedLines& listing, u32 line, u64* start, u64* end);

// Waits for the next stop: a stop, breakpoint or processor-breakpoint event, then the stopped state.
// False when the run ended or the time ran out.
bool next_stop(DebugRun& run, EngineEvent* out, DWORD timeout_ms = kEngineWaitMs);
// The current thread's instruction and stack pointers at a stop.
bool current_ip_sp(DebugRun& run, u64* ip, u64* sp);
// The Windows path of a debuggee in <build>/targets.
std::string bp_debuggee(const char* file_name);
