/*
 * Drives one run of a real debuggee for the session tests and feeds its engine events into the
 * session's breakpoint records. Launch ends any earlier run, starts a new DebugRun, points the app
 * state at its engine and rebinds every record. ContinueToHit then resumes and polls
 * ApplyNewEvents, which replays the run's recorded events from index applied onward and stops at
 * the first hit. EndRun finishes and frees the run and clears every resolution, and TearDown calls
 * it so no debuggee outlives a test. TakeEvents drains the hook recorder into (code, id) pairs.
 */
#include "session_run.h"

#include <string.h>

#include <fstream>

#include "session/breakpoints/breakpoint_operations.h"

std::string SessionTargetSource(const char* file_name) {
    std::string path = std::string(KESTRUNE_SESSION_TARGETS_SOURCE) + "/" + file_name;
    // Every forward slash becomes a backslash, so "dir/a.c" reads "dir\a.c" and hashes like the
    // Windows paths the engine reports.
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}

u32 SessionTargetMarker(const char* file_name, const char* marker) {
    std::ifstream in(std::string(KESTRUNE_SESSION_TARGETS_SOURCE) + "/" + file_name);
    std::string text, wanted = std::string("// @") + marker;
    for (u32 n = 1; std::getline(in, text); n++) {
        size_t at = text.find(wanted);
        // Matches only when the marker ends the line, so "// @accumulate" does not match a line
        // ending in "// @accumulate_more"; only the first occurrence on a line is checked, and
        // lines count from 1.
        if (at != std::string::npos && at + wanted.size() == text.size()) return n;
    }
    return 0;
}

void SessionRunTest::TearDown() {
    EndRun();
    SessionTest::TearDown();
}

bool SessionRunTest::Launch(const char* exe_name) {
    EndRun();
    run = new DebugRun();
    applied = 0;
    // ~0u stands for "no exit seen", so a run that never reports an exit cannot pass a check for
    // exit code 0.
    exit_code = ~0u;
    std::string exe = std::string(KESTRUNE_SESSION_TARGETS_DIR) + "/" + exe_name;
    for (char& c : exe) c = c == '/' ? '\\' : c;
    u32 launched = run->launch(exe.c_str());
    if (launched != 0) {
        ADD_FAILURE() << "the launch of " << exe << " answered " << launched;
        return false;
    }
    app->engine = run->state;
    app->process_id = run->process_id;
    app->target_state = kTargetStopped;
    // Records made before the launch are bound or made pending here, as at a controller start,
    // before the first continue.
    BreakpointRebindAll(app);
    return true;
}

void SessionRunTest::ApplyNewEvents(u32* out_hit_id, bool* out_hit) {
    run->drain();
    // The loop stops right after a hit, with applied already past it, so events behind the hit
    // wait for the next continue.
    for (; applied < run->events.size() && !*out_hit; applied++) {
        const EngineEvent& event = run->events[applied].event;
        switch (event.kind) {
        case kEventPendingBreakpointBound:
            BreakpointOnResolved(app, reinterpret_cast<BreakpointLocation*>(event.argument), event.address,
                                 &event.location, static_cast<u32>(event.second_argument));
            break;
        case kEventBreakpointUnbound:
            BreakpointOnUnbound(app, reinterpret_cast<BreakpointLocation*>(event.argument));
            break;
        case kEventBreakpointHit: {
            Breakpoint* hit = BreakpointFindByEngineHandle(&app->breakpoints, reinterpret_cast<void*>(event.argument));
            *out_hit_id = hit && hit->resolution == kResolutionBound ? hit->id : 0;
            app->last_hit_breakpoint_id = *out_hit_id;
            *out_hit = true;
            break;
        }
        case kEventProcessExited:
            exit_code = static_cast<u32>(event.argument);
            break;
        default:
            break;
        }
    }
}

bool SessionRunTest::ContinueToHit(u32* out_hit_id) {
    *out_hit_id = 0;
    // Without a live run this returns false and leaves the app state untouched.
    if (!run || !run->state || run->ended) return false;
    if (engine_continue_execution(run->state) != 0) return false;
    app->target_state = kTargetRunning;
    app->last_hit_breakpoint_id = 0;
    bool hit = false;
    DWORD start = GetTickCount();
    // Unsigned subtraction keeps the 30-second limit correct across a tick-count wrap.
    while (GetTickCount() - start < 30000) {
        ApplyNewEvents(out_hit_id, &hit);
        if (hit && run->is_stopped()) {
            app->target_state = kTargetStopped;
            return true;
        }
        if (!hit && run->ended) {
            // One more pass reads events recorded after the last drain, such as the process exit
            // that sets exit_code.
            ApplyNewEvents(out_hit_id, &hit);
            return false;
        }
        WaitForSingleObject(run->notified, 20);
    }
    return false;
}

void SessionRunTest::EndRun() {
    if (!run) return;
    run->finish();
    delete run;
    run = nullptr;
    app->engine = nullptr;
    app->target_state = kTargetNone;
    app->process_id = 0;
    // The run's engine handles are gone, so every record drops its binding.
    BreakpointArrayResetResolution(&app->breakpoints);
}

std::vector<std::pair<u16, u32>> SessionRunTest::TakeEvents() {
    std::vector<std::pair<u16, u32>> events;
    for (const RecordedEvent& e : hooks.events) {
        u32 id = 0;
        // Only a 4-byte payload carries a breakpoint id; any other payload reports id 0.
        if (e.payload.size() == 4) memcpy(&id, e.payload.data(), 4);
        events.emplace_back(e.code, id);
    }
    hooks.events.clear();
    return events;
}
