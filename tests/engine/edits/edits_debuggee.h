#pragma once
// The edits debuggee (tests/targets/windows/win_edits.c): its addresses from its first output line
// and its results from its last.
#include <stdio.h>

#include <string>

#include "engine_test_support.h"

struct EditSites {
    u64 edit_site = 0;  // a clc under which a breakpoint goes
    u64 grid = 0;       // writable bytes 01 02 03 04 00 FF 'A' 'z' ...
    u64 readonly = 0;   // AA BB CC DD in a read-only section
};

// Continues to the next stop; the index of its stop event or -1.
inline int continue_to_stop(DebugRun& run) {
    if (engine_continue_execution(run.state) != 0) return -1;
    int at = run.wait_for(kEventStopped);
    if (at < 0 || run.wait_stopped() < 0) return -1;
    return at;
}

// Launches the debuggee and runs it to its own breakpoint after it printed its sites.
inline bool start_edits_debuggee(DebugRun& run, EditSites* sites) {
    std::string exe = debuggee_path("win_edits.exe");
    if (run.launch(exe.c_str()) != 0 || continue_to_stop(run) < 0) return false;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        unsigned long long a = 0, b = 0, c = 0;
        if (sscanf(e->text.c_str(), "sites %llx %llx %llx", &a, &b, &c) == 3) {
            sites->edit_site = a;
            sites->grid = b;
            sites->readonly = c;
            return true;
        }
    }
    return false;
}

// The debuggee's result line ("carry=..."), once it has exited; empty when it never came.
inline std::string edits_result_line(DebugRun& run) {
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        if (e->text.compare(0, 6, "carry=") == 0) return e->text;
    }
    return std::string();
}
