// The engine's event stream as kdrive sees it: output texts, stops, the end of the run; and the
// small parsers and texts every command shares.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "engine/interface/event_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_lookup.h"
#include "foundation/result_codes.h"
#include "foundation/text_helpers.h"
#include "foundation/utf8.h"
#include "kdrive.h"
#include "symbols/line_queries.h"
#include "symbols/nearest_symbol.h"

void kdrive_error(u32 code) { kdrive_print("error %u %s", code, result_code_meaning(code)); }

static const char* kdrive_stop_word(u32 reason) {
    switch (reason) {
    case kStopStepOver: return "stepover";
    case kStopStepInto: return "stepinto";
    case kStopStepOut: return "stepout";
    case kStopProgramBreakpoint: return "programbreak";
    case kStopBreakIn: return "breakin";
    case kStopRunToReached: return "runto";
    case kStopThreadStateApplied: return "threads";
    case kStopFrameSelected: return "frame";
    default: return "?";
    }
}

static void kdrive_record_stop(KdriveContext& k, const char* reason, u64 address) {
    k.stop.seen = true;
    k.stop.reason = reason;
    k.stop.address = address;
    k.stop.condition_error.clear();
}

// A module whose image names a PDB that could not serve: one line, so that a bad PDB does not look
// like a misspelt name later.
static void kdrive_report_pdb_state(const EngineEvent& event) {
    char text[600];
    if (module_pdb_state_text(reinterpret_cast<const char*>(event.address), event.module.pdb_path,
                              event.module.pdb_status, nullptr, text, sizeof(text)))
        kdrive_print("%s", text);
}

void (*kdrive_watch_event_hook)(KdriveContext& k, const EngineEvent& event) = nullptr;
void (*kdrive_stop_hook)(KdriveContext& k) = nullptr;

void kdrive_pump(KdriveContext& k) {
    if (!k.state) return;
    EngineEvent event;
    for (;;) {
        engine_pop_event(k.state, &event);
        switch (event.kind) {
        case kEventNone: return;
        case kEventStopped: kdrive_record_stop(k, kdrive_stop_word(static_cast<u32>(event.argument)), event.address); break;
        case kEventException: kdrive_record_stop(k, "exception", event.address); break;
        case kEventBreakpointHit:
        case kEventProcessorBreakpointHit:
            kdrive_record_stop(k, event.kind == kEventBreakpointHit ? "breakpoint" : "hbreakpoint", event.address);
            // The condition's error text lives in the ring only until it wraps: copy it now.
            if (event.second_argument) k.stop.condition_error = reinterpret_cast<const char*>(event.second_argument);
            break;
        case kEventOutputText:
            // The text lives in the ring only until it wraps: copy it now.
            if (event.argument) k.output.push_back(reinterpret_cast<const char*>(event.argument));
            break;
        case kEventWatchEvaluated:
            if (kdrive_watch_event_hook) kdrive_watch_event_hook(k, event);
            break;
        case kEventModuleLoaded: kdrive_report_pdb_state(event); break;
        case kEventSnapshotReady:
            if (event.argument == kSnapshotCallStack && event.address) {
                u64 length = 0;
                memcpy(&length, &event.location, sizeof(length));
                const u8* bytes = reinterpret_cast<const u8*>(event.address);
                k.callstack.assign(bytes, bytes + length);
            }
            break;
        case kEventModuleUnloaded:
            // Given back at once, as the window does: a program that loads and frees DLLs a thousand
            // times must not run the engine's module records dry.
            if (event.argument) engine_release_module(k.state, reinterpret_cast<ModuleRecord*>(event.argument));
            break;
        case kEventRunDetached:
            k.ended = true;
            k.detached = true;
            break;
        case kEventProcessExited:
            k.ended = true;
            k.exit_code = static_cast<u32>(event.argument);
            break;
        default: break;
        }
    }
}

// The run is over: report how it ended and give its memory back.
static void kdrive_report_end(KdriveContext& k) {
    if (k.detached)
        kdrive_print("detached");
    else
        kdrive_print("exited %u", k.exit_code);
    kdrive_finish(k);
}

bool kdrive_need_run(KdriveContext& k) {
    kdrive_pump(k);
    if (k.state && !k.ended) return true;
    // An end that no request waited for (the program ended, or was ended from outside, between two
    // requests) is told now, in place of the request's answer.
    if (k.state) kdrive_report_end(k);
    else kdrive_error(kResultNoProcess);
    return false;
}

bool kdrive_is_stopped(KdriveContext& k) {
    u8 running = 1;
    return k.state && engine_is_target_running(k.state, &running) == 0 && running == 0;
}

void kdrive_clear_stop(KdriveContext& k) {
    kdrive_pump(k);
    k.stop = KdriveStop{};
}

std::string kdrive_describe(KdriveContext& k, u64 address, bool return_address) {
    return kdrive_describe_at(k.state, address, return_address);
}

std::string kdrive_describe_at(EngineState* state, u64 address, bool return_address) {
    // A call that ends its line returns to the first instruction of the next one: a caller's line
    // and procedure are those of its call.
    u64 at = return_address ? address - 1 : address;
    std::string text;
    ProcedureEntry* procedure = sym_proc_at_address(state, at);
    const char* function = procedure ? sym_proc_name(procedure) : nullptr;
    if (function && function[0]) {
        text = function;
    } else {
        char symbol[kAddressTextSize];
        engine_address_symbol_text(state, address, return_address, symbol, sizeof(symbol));
        text = symbol;
    }
    SourceLocation location = {};
    sym_source_location(&location, state, at);
    text += ' ';
    if (location.file_path && location.file_path[0]) {
        text += location.file_path;
        text += ':';
        text += std::to_string(location.line);
    } else {
        text += "?:?";
    }
    return text;
}

// A stop told by a request served while stopped (a thread or frame chosen), not a stop of the program.
static bool kdrive_is_selection_stop(const KdriveStop& stop) {
    return stop.seen && stop.reason && (strcmp(stop.reason, "frame") == 0 || strcmp(stop.reason, "threads") == 0);
}

// Waits for the end of the run and, with stops, for a new stop too (g_kdrive_stop_wait_ms at most); prints it.
static void kdrive_wait(KdriveContext& k, bool stops) {
    DWORD start = GetTickCount();
    for (;;) {
        kdrive_pump(k);
        if (k.ended) {
            kdrive_report_end(k);
            return;
        }
        if (!stops) k.stop = KdriveStop{};
        // A stop event is posted before the stopped state is entered: report it once both hold.
        if (k.stop.seen && kdrive_is_stopped(k)) {
            kdrive_pump(k);
            kdrive_print("stop %s %s %llx", k.stop.reason, kdrive_describe(k, k.stop.address).c_str(),
                         static_cast<unsigned long long>(k.stop.address));
            if (!k.stop.condition_error.empty()) kdrive_print("! %s", k.stop.condition_error.c_str());
            if (kdrive_stop_hook) kdrive_stop_hook(k);
            k.stop = KdriveStop{};
            return;
        }
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= g_kdrive_stop_wait_ms) {
            kdrive_print("error %u no %s within %u ms", kResultOtherFailure, stops ? "stop" : "end of the run",
                         static_cast<unsigned>(g_kdrive_stop_wait_ms));
            return;
        }
        WaitForSingleObject(k.notified, 20);
    }
}

void kdrive_wait_and_report(KdriveContext& k) { kdrive_wait(k, true); }

void kdrive_wait_for_end(KdriveContext& k) { kdrive_wait(k, false); }

bool kdrive_begin_request(KdriveContext& k, bool well_formed) {
    if (!well_formed) {
        kdrive_print("error");
        return false;
    }
    // The events so far are taken; a stop among them not yet reported is forgotten only once the
    // request is accepted (a refused one leaves it to the next).
    return kdrive_need_run(k);
}

void kdrive_end_request(KdriveContext& k, u32 result) {
    // The program ended under the stop the request was made at: its end is the answer.
    if (result == kResultNoProcess) {
        kdrive_wait_for_end(k);
        return;
    }
    if (result != 0) {
        kdrive_error(result);
        return;
    }
    // Not pumped since the request: only stops from before it are forgotten.
    k.stop = KdriveStop{};
    k.callstack.clear(); // the stop this request comes to publishes its own
    kdrive_wait_and_report(k);
}

void kdrive_break_in(KdriveContext& k) {
    u32 result = kdrive_is_stopped(k) ? static_cast<u32>(kResultNotRunning) : engine_break_execution(k.state);
    kdrive_pump(k);
    if (kdrive_is_selection_stop(k.stop)) k.stop = KdriveStop{};
    // A stop reached as the break was asked, or before it and not yet reported, is the break's stop.
    if (result == kResultNotRunning && !k.stop.seen) {
        kdrive_print("error %u the target is already stopped", kResultNotRunning);
        return;
    }
    // The program ended as the break came: its end is the answer.
    if (result == kResultNoProcess) kdrive_pump(k);
    if (result != kResultOk && result != kResultNotRunning && !(result == kResultNoProcess && k.ended)) {
        kdrive_error(result);
        return;
    }
    kdrive_wait_and_report(k);
}

void kdrive_finish(KdriveContext& k) {
    if (!k.state) return;
    kdrive_pump(k);
    if (!k.ended) {
        // A program being detached from is never ended: its run ends with the detach.
        if (!k.detaching) engine_terminate_process(k.state, 1);
        DWORD start = GetTickCount();
        while (!k.ended && GetTickCount() - start < 10000) {
            if (!k.detaching && kdrive_is_stopped(k)) engine_continue_execution(k.state);
            WaitForSingleObject(k.notified, 20);
            kdrive_pump(k);
        }
    }
    if (k.ended) engine_release_session_memory(k.state);
    k.breakpoints.clear();
    k.state = nullptr;
}

bool kdrive_parse_hex(const char* text, u64* out) {
    if (!text || !*text) return false;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    u64 value = 0;
    u32 digits = 0;
    for (; *text; text++, digits++) {
        if (!isxdigit(static_cast<unsigned char>(*text)) || digits == 16) return false;
        value = (value << 4) | static_cast<u64>(hex_digit_value(*text));
    }
    if (digits == 0) return false;
    *out = value;
    return true;
}

bool kdrive_parse_u32(const char* text, u32* out) {
    if (!text || !*text) return false;
    u64 value = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + static_cast<u64>(*text - '0');
        if (value > 0xFFFFFFFFull) return false;
    }
    *out = static_cast<u32>(value);
    return true;
}

bool kdrive_split_file_line(const char* text, std::string* path, u32* line) {
    const char* colon = strrchr(text, ':');
    if (!colon || colon == text) return false;
    if (!kdrive_parse_u32(colon + 1, line)) return false;
    path->assign(text, static_cast<size_t>(colon - text));
    return true;
}
