// The one-shot commands of the command line and their forwarding to the running instance.
#include "protocol/command_line.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine/interface/run_interface.h"
#include "foundation/fnv1a.h"
#include "protocol/forward_transport.h"
#include "protocol/jit_event.h"
#include "protocol/proto_log.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/controller/event_drain.h"
#include "session/files/session_file.h"
#include "ui/code/source_file_load.h"

namespace {

// How long each top-level window may take the forwarded-command message.
constexpr u32 kForwardTimeoutMs = 1000;
constexpr char kContinueOption[] = "--continue";

// A number as atoi reads it (text that is no number is 0); a line below 0 is no line.
u32 LineNumber(const char* text) {
    int value = atoi(text);
    return value > 0 ? static_cast<u32>(value) : 0;
}

// The located path of a file argument, null when it cannot be located.
const char* Locate(const char* path, char* full_path) { return LocateFile(path, full_path); }

void OpenSession(AppState* app, i32 argc, char** argv) {
    if (argc < 3) return;
    if (app->modified && SessionPromptSaveChanges(app)) return;
    if (SessionOpenPrompted(app, argv[2])) app->hooks->retitle_main_window(app);
}

void OpenFile(AppState* app, i32 argc, char** argv) {
    if (argc < 3) return;
    // Without a line the file is shown from its top.
    u32 line = argc >= 4 ? LineNumber(argv[3]) : 1;
    i32 wanted = line > 0x7FFFFFFFu ? 0 : static_cast<i32>(line);
    SourceFile* file = OpenSourceFileAtLine(app, argv[2], wanted, kShownByOpenFileCommand);
    if (file) file->requests[kSourceRequestFocus] = 1;
}

void CloseFile(AppState* app, i32 argc, char** argv) {
    char full_path[kSourceFilePathSize];
    const char* located = argc >= 3 ? Locate(argv[2], full_path) : nullptr;
    if (!located) return;
    SourceFile* file;
    {
        TicketLockGuard guard(&app->source_files.lock);
        file = FindOpenSourceFile(app, located);
    }
    if (file) CloseSourceFile(app, file);
}

void StartDebugging(AppState* app, i32 argc, char** argv) {
    SessionConfig* config = SessionConfigCurrent(app);
    if (!config) return;
    u8 break_at_entry = argc >= 3 && atoi(argv[2]) != 0;
    DebugStart(app, config, break_at_entry, nullptr, 0, kRunStartCommand);
}

void StopDebugging(AppState* app, i32, char**) {
    app->quit_on_clean_exit = 0;
    if (SessionHasTarget(app)) engine_terminate_process(app->engine, 0);
}

void AttachToProcessById(AppState* app, i32 argc, char** argv) {
    u32 process_id = static_cast<u32>(atoi(argv[2]));
    u8 continue_after_attach = argc == 4 && strcmp(argv[3], kContinueOption) == 0;
    HANDLE event = nullptr;
    if (argc == 5 && strcmp(argv[3], kJitEventHandleOption) == 0 && !JitEventHandleParse(argv[4], &event)) {
        // Setting and closing it would act on whatever object this process holds under that number.
        ProtoLog("ERROR: the just-in-time event handle '%s' is no event of this process; it is not signalled.",
                 argv[4]);
    }
    bool had_target = app->target_state != kTargetNone;
    u32 result = DebugAttachPrompted(app, process_id, continue_after_attach);
    // The event waits for the first stop of this very process: an attach deferred until another target has
    // exited, or one the user declined, must not let a stop of some other run signal it.
    bool attached = !had_target && result == 0 && app->starting.engine && app->starting.attach &&
                    app->starting.process_id == process_id;
    if (event && attached) {
        app->pending_stop_action = kStopActionContinueAndSignal;
        app->pending_stop_argument = reinterpret_cast<u64>(event);
    } else if (event) {
        // No stop of that process will come: the process waiting on the event is let go at once.
        SetEvent(event);
        CloseHandle(event);
    }
}

void AddBreakpointAtFile(AppState* app, i32 argc, char** argv) {
    char full_path[kSourceFilePathSize];
    const char* located = argc >= 4 ? Locate(argv[2], full_path) : nullptr;
    if (!located) return;
    BreakpointAddOrToggleAtLine(app, located, fnv1a_path(located, nullptr), LineNumber(argv[3]), 0);
}

void RemoveBreakpointAtFile(AppState* app, i32 argc, char** argv) {
    char full_path[kSourceFilePathSize];
    const char* located = argc >= 4 ? Locate(argv[2], full_path) : nullptr;
    if (!located) return;
    const Breakpoint* found = BreakpointFindAtLine(app, fnv1a_path(located, nullptr), LineNumber(argv[3]));
    if (found) BreakpointDelete(app, found->id);
}

void RemoveAllBreakpoints(AppState* app, i32, char**) { BreakpointRemoveAll(app); }

void AddBreakpointAtFunction(AppState* app, i32 argc, char** argv) {
    if (argc < 3) return;
    const char* condition = argc >= 4 && argv[3][0] ? argv[3] : nullptr;
    BreakpointAddAtFunction(app, argv[2], 0, condition);
}

void RemoveBreakpointAtFunction(AppState* app, i32 argc, char** argv) {
    if (argc < 3) return;
    // Deleting moves the records: the matches are collected by id first.
    std::vector<u32> matches;
    const BreakpointArray* array = &app->breakpoints;
    for (i32 i = 0; i < array->count; i++) {
        const Breakpoint* b = &array->data[i];
        if (b->kind == kBreakpointFunction && b->function.name && strcmp(b->function.name, argv[2]) == 0)
            matches.push_back(b->id);
    }
    for (u32 id : matches) BreakpointDelete(app, id);
}

void ContinueExecution(AppState* app, i32, char**) {
    if (app->target_state == kTargetNone) {
        SessionConfig* config = SessionConfigCurrent(app);
        if (config) DebugStart(app, config, 0, nullptr, 0, kRunContinueCommand);
        return;
    }
    if (app->target_state != kTargetStopped || !app->engine) return;
    // What the engine posted meanwhile first (a step into's stop, say).
    DebugProcessAllEngineEvents(app);
    DebugContinueOnceStopEntered(app, kRunContinueCommand);
}

void RunToCursor(AppState* app, i32 argc, char** argv) {
    char full_path[kSourceFilePathSize];
    const char* located = argc >= 4 ? Locate(argv[2], full_path) : nullptr;
    if (!located || app->target_state == kTargetRunning) return;
    // A stop the engine has not entered yet refuses it, as it refuses the keys, and the Output says so.
    DebugRunToLocation(app, located, LineNumber(argv[3]), kRunToFromCommand);
}

struct OneShotCommand {
    const char* name;
    void (*run)(AppState* app, i32 argc, char** argv);
};

const OneShotCommand kCommands[kOneShotCommandCount] = {
    {"open-session", OpenSession},
    {"open-file", OpenFile},
    {"close-file", CloseFile},
    {"start-debugging", StartDebugging},
    {"stop-debugging", StopDebugging},
    {"attach-to-process-by-id", AttachToProcessById},
    {"add-breakpoint-at-file", AddBreakpointAtFile},
    {"remove-breakpoint-at-file", RemoveBreakpointAtFile},
    {"remove-all-breakpoints", RemoveAllBreakpoints},
    {"add-breakpoint-at-function", AddBreakpointAtFunction},
    {"remove-breakpoint-at-function", RemoveBreakpointAtFunction},
    {"continue-execution", ContinueExecution},
    {"run-to-cursor", RunToCursor},
};

const OneShotCommand* FindCommand(const char* name) {
    if (!name) return nullptr;
    for (const OneShotCommand& command : kCommands) {
        if (strcmp(command.name, name) == 0) return &command;
    }
    return nullptr;
}

bool HasArgument(i32 argc, char** argv, const char* text) {
    for (i32 i = 1; i < argc; i++) {
        if (argv[i] && strcmp(argv[i], text) == 0) return true;
    }
    return false;
}

} // namespace

i32 CmdFindCommand(const char* name) {
    const OneShotCommand* command = FindCommand(name);
    return command ? static_cast<i32>(command - kCommands) : -1;
}

u8 CmdRunCommandLine(AppState* app, i32 argc, char** argv) {
    if (argc < 2) return 0;
    const OneShotCommand* command = FindCommand(argv[1]);
    if (!command) return 0;
    // Without a process id the line is no command: the options are read instead.
    if (command->run == AttachToProcessById && (argc < 3 || argc > 5)) return 0;
    command->run(app, argc, argv);
    return 1;
}

bool CmdShouldForward(i32 argc, char** argv) {
    return argc >= 2 && CmdFindCommand(argv[1]) >= 0 && !HasArgument(argc, argv, kJitEventHandleOption);
}

bool CmdForwardToRunningInstance(i32 argc, char** argv, HANDLE* out_mutex) {
    if (InstanceMutexCreate(out_mutex)) return false;
    bool forward = CmdShouldForward(argc, argv);
    // A command line that cannot be forwarded whole (too many arguments, too long) is not forwarded; the
    // instance still exits, as it would have after forwarding.
    if (forward) ForwardCommandLine(argc, argv, kForwardTimeoutMs);
    if (*out_mutex) CloseHandle(*out_mutex);
    *out_mutex = nullptr;
    return forward;
}

bool CmdRunForwardedCommand(AppState* app) {
    // Each message gets its own copy: a command that opens a message box lets the next message in.
    std::unique_ptr<ForwardedCommand> command(new (std::nothrow) ForwardedCommand);
    if (!command || !ForwardReceive(command.get())) return false;
    CmdRunCommandLine(app, command->argc, command->argv);
    return true;
}
