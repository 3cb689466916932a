#pragma once
// Drives one debugging run of a real debuggee for the engine tests: starts it, collects its
// events (copying texts out of the text ring), continues stops and ends the run, each wait
// bounded so that a hang fails the test instead of stalling the suite.
#include <string>
#include <vector>

#include "engine/interface/run_interface.h"

// The full Windows path of a debuggee built into <build>/targets.
std::string debuggee_path(const char* file_name);

// The performance counter's time in seconds, for benchmarks' wall-clock figures.
double now_seconds();

struct CollectedEvent {
    EngineEvent event;
    std::string text;      // output texts, module image paths
    std::string pdb_path;  // module-loaded events
};

// The default bound of a wait for an engine event: a hang's, far beyond what a loaded machine takes.
constexpr DWORD kEngineWaitMs = 120000;

struct DebugRun {
    EngineState* state = nullptr;
    u32 process_id = 0;
    u64 entry_point = 0;
    HANDLE notified = nullptr;
    std::vector<CollectedEvent> events;
    bool ended = false;
    size_t cursor = 0; // the first event wait_for has not looked at

    DebugRun();
    ~DebugRun();
    u32 launch(const char* exe, const char* arguments = nullptr, const EnvironmentPair* pairs = nullptr,
               u32 pair_count = 0, u8 inherit = 1, const char* working_directory = nullptr);
    u32 attach(u32 pid);
    // Pops events until one of the kind arrives after those already waited for (returns its
    // index) or the time runs out (-1).
    int wait_for(u32 kind, DWORD timeout_ms = kEngineWaitMs);
    // Waits for the next stop (kind 1) or an exception stop (kind 4 followed by the stopped state).
    int wait_stopped(DWORD timeout_ms = kEngineWaitMs);
    // Continues and waits for the process exit or detach; returns the kind-14 exit code or ~0u.
    u32 run_to_exit(DWORD timeout_ms = kEngineWaitMs);
    bool is_stopped();
    // The current thread and its registers at a stop; false when either is missing.
    bool current_registers(ThreadRecord** thread, RegisterAreas* registers);
    void drain();
    std::vector<const CollectedEvent*> of_kind(u32 kind) const;
    // Ends the run whatever its state and releases the engine's memory.
    void finish();
};

// Every stop posted from event index `from` on (after a drain), as "kind K argument A at X" in hex.
std::vector<std::string> stops_since(DebugRun& run, size_t from);
