#include "protocol/command_line.h"

#include <stdlib.h>
#include <string.h>

#include "engine/interface/run_interface.h"
#include "foundation/fnv1a.h"
#include "protocol/jit_event.h"
#include "session/app_state.h"
#include "session/breakpoint_operations.h"
#include "session/debug_controller.h"
#include "session/session_file.h"
#include "ui/source_file_load.h"

enum CommandLineCommand : i32 {
    kCmdOpenSession,
    kCmdOpenFile,
    kCmdCloseFile,
    kCmdStartDebugging,
    kCmdStopDebugging,
    kCmdAttachToProcessById,
    kCmdAddBreakpointAtFile,
    kCmdRemoveBreakpointAtFile,
    kCmdRemoveAllBreakpoints,
    kCmdAddBreakpointAtFunction,
    kCmdRemoveBreakpointAtFunction,
    kCmdContinueExecution,
    kCmdRunToCursor,
};

static const char* const kCommandNames[kCommandLineCommandCount] = {
    "open-session",       "open-file",
    "close-file",         "start-debugging",
    "stop-debugging",     "attach-to-process-by-id",
    "add-breakpoint-at-file", "remove-breakpoint-at-file",
    "remove-all-breakpoints", "add-breakpoint-at-function",
    "remove-breakpoint-at-function", "continue-execution",
    "run-to-cursor",
};

i32 CmdFindCommand(const char* name) {
    if (!name) return -1;
    for (u32 i = 0; i < kCommandLineCommandCount; i++)
        if (strcmp(kCommandNames[i], name) == 0) return (i32)i;
    return -1;
}

// The file argument's path as found on disk; null when it cannot be located.
static const char* locate(const char* file, char full[kSourceFilePathSize]) { return file ? LocateFile(file, full) : nullptr; }

static void open_file(AppState* app, i32 argc, char** argv) {
    if (argc < 3) return;
    i32 line = argc > 3 ? atoi(argv[3]) : 0;
    SourceFile* file = app->hooks->open_source_file_at_line(app, argv[2], line, kShownByOpenFileCommand);
    if (file) file->requests[kSourceRequestFocus] = 1;
}

static void close_file(AppState* app, i32 argc, char** argv) {
    char full[kSourceFilePathSize];
    const char* path = argc > 2 ? locate(argv[2], full) : nullptr;
    if (!path) return;
    SourceFile* file;
    {
        TicketLockGuard guard(&app->source_files.lock);
        file = FindOpenSourceFile(app, path);
    }
    if (file) CloseSourceFile(app, file);
}

static void attach(AppState* app, i32 argc, char** argv) {
    u32 pid = (u32)atoi(argv[2]);
    u8 continue_after = argc == 4 && strcmp(argv[3], "--continue") == 0;
    HANDLE jit_event = nullptr;
    if (argc == 5 && strcmp(argv[3], "--jit-event-handle") == 0 && !JitEventHandleParse(argv[4], &jit_event))
        jit_event = nullptr;
    u32 result = DebugAttachPrompted(app, pid, continue_after);
    if (result == 0 && jit_event) {
        app->pending_stop_action = kStopActionContinueAndSignal;
        app->pending_stop_argument = (u64)(uintptr_t)jit_event;
    }
}

static void breakpoint_at_file(AppState* app, i32 argc, char** argv, bool add) {
    char full[kSourceFilePathSize];
    const char* path = argc > 3 ? locate(argv[2], full) : nullptr;
    if (!path) return;
    u32 line = (u32)atoi(argv[3]);
    u32 hash = fnv1a_path(path, nullptr);
    if (add) {
        BreakpointAddOrToggleAtLine(app, path, hash, line, 0);
        return;
    }
    Breakpoint* found = BreakpointFindAtLine(app, hash, line);
    if (found) BreakpointDelete(app, found->id);
}

static void remove_function_breakpoints(AppState* app, const char* name) {
    // Deleting moves the records: look again from the start after each one.
    for (bool again = true; again;) {
        again = false;
        for (i32 i = 0; i < app->breakpoints.count; i++) {
            const Breakpoint* b = &app->breakpoints.data[i];
            if (b->kind == kBreakpointFunction && b->function.name && strcmp(b->function.name, name) == 0) {
                BreakpointDelete(app, b->id);
                again = true;
                break;
            }
        }
    }
}

u8 CmdRunCommandLine(AppState* app, i32 argc, char** argv) {
    if (argc < 2) return 0;
    i32 command = CmdFindCommand(argv[1]);
    if (command < 0) return 0;
    if (command == kCmdAttachToProcessById && (argc < 3 || argc > 5)) return 0;
    SessionConfig* config = SessionConfigCurrent(app);
    switch (command) {
    case kCmdOpenSession:
        if (argc < 3) break;
        if (app->modified && SessionPromptSaveChanges(app)) break;
        if (SessionOpenPrompted(app, argv[2])) app->hooks->retitle_main_window(app);
        break;
    case kCmdOpenFile: open_file(app, argc, argv); break;
    case kCmdCloseFile: close_file(app, argc, argv); break;
    case kCmdStartDebugging:
        if (config) DebugStart(app, config, argc > 2 && atoi(argv[2]) != 0, nullptr, 0, kRunStartCommand);
        break;
    case kCmdStopDebugging:
        app->quit_on_clean_exit = 0;
        if (app->target_state != kTargetNone && app->engine) engine_terminate_process(app->engine, 0);
        break;
    case kCmdAttachToProcessById: attach(app, argc, argv); break;
    case kCmdAddBreakpointAtFile: breakpoint_at_file(app, argc, argv, true); break;
    case kCmdRemoveBreakpointAtFile: breakpoint_at_file(app, argc, argv, false); break;
    case kCmdRemoveAllBreakpoints: BreakpointRemoveAll(app); break;
    case kCmdAddBreakpointAtFunction:
        if (argc > 2) BreakpointAddAtFunction(app, argv[2], 0, argc > 3 ? argv[3] : nullptr);
        break;
    case kCmdRemoveBreakpointAtFunction:
        if (argc > 2) remove_function_breakpoints(app, argv[2]);
        break;
    case kCmdContinueExecution:
        if (DebugIsStopped(app))
            DebugContinue(app, kRunContinueCommand, 0);
        else if (app->target_state == kTargetNone && config)
            DebugStart(app, config, 0, nullptr, 0, kRunContinueCommand);
        break;
    case kCmdRunToCursor: {
        char full[kSourceFilePathSize];
        const char* path = argc > 3 ? locate(argv[2], full) : nullptr;
        if (path) DebugRunToLocation(app, path, (u32)atoi(argv[3]), kRunToFromCommand);
        break;
    }
    default: break;
    }
    return 1;
}
