// kdrive's session mode: the script drives the debugging session's controller (configurations,
// start, the session's breakpoints and watches, continue, steps, breaks, attach, detach, restart,
// stop) through the same drain as the window, and prints each stop with its status text, the exit,
// the Output window's text and the events that clients of the events pipe would get.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/interface/watch_interface.h"
#include "foundation/fnv1a.h"
#include "kdrive.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_reason_text.h"
#include "session/headless/headless_actions.h"
#include "session/headless/headless_loop.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"
#include "ui/tool_windows/output_window.h"

// Runs a session script against the debugging session's controller with no window.
// kdrive_read_script hands each line to RunSessionLine, which looks the first word up in
// kSessionCommands and calls its handler with the SessionDrive. The Hook* callbacks that
// app->hooks points at record into that drive: output text, event texts, stop and exit counts, and
// the last failure text. A command that lets the target run works in three steps. It snapshots the
// counts with WaitFromNow, then makes the controller call, then calls WaitAndReport. WaitAndReport
// runs the headless loop until WaitDone sees a settled new stop, the target gone, or an attach
// that keeps running.
struct SessionDrive {
    AppState* app;
    Settings* settings;
    // The loop that HookWake wakes; WaitAndReport, restart and sleep run it.
    HeadlessLoop loop;
    // The table that app->hooks points at; its first member is &d, which Drive() reads back.
    SessionHooks hooks;
    std::string output;             // the Output window's text
    size_t output_printed;          // bytes of it that "output" has printed
    std::vector<std::string> events;  // the events clients would get, as text
    // How many entries of events the "events" command has already printed.
    size_t events_printed;
    // WaitAndReport compares this with Wait::exits_before to tell an exit from a detach.
    size_t exits;                   // exit events (100) so far
    std::string failure;            // the last failure message box's text
    MessageBoxAnswer answer;        // the answer to every question
    // WaitDone compares this with Wait::stops_before to see that a new stop was raised.
    size_t stops;                   // stops so far (each raises the main window)
    bool quit_requested;
    // Entries are only appended, so a script number keeps its breakpoint after deletes;
    // PrintBreakpoint then reports "deleted".
    std::vector<u32> breakpoint_ids;  // script number n (from 1) -> breakpoint id
    std::vector<u32> watch_ids;       // script number n (from 1) -> watch id in "Watch 1"
    // Zero until the first spawn; a non-null hProcess means both handles are open and must be
    // closed by spawn or at the end of kdrive_session_main.
    PROCESS_INFORMATION spawned;      // the last program started outside the debugger
};

// argc and argv are the words after the command name; rest is the line's text from the first of
// those words on, so RunConfig and RunWatch can keep spaces.
typedef void (*SessionCommandFn)(SessionDrive& d, int argc, char** argv, const char* rest);

// Only valid once kdrive_session_main has installed d.hooks, whose user member is the drive.
static SessionDrive* Drive(AppState* app) { return static_cast<SessionDrive*>(app->hooks->user); }

// Waking the loop makes HeadlessLoopRunUntil check its done condition again.
static void HookWake(AppState* app) { HeadlessLoopWake(&Drive(app)->loop); }
// The session raises the main window on each stop, so this count is how WaitDone learns of a stop.
static void HookRaise(AppState* app) { Drive(app)->stops++; }
static void HookNothing(AppState*) {}
static void HookQuit(AppState* app) {
    Drive(app)->quit_requested = true;
    kdrive_print("quit requested");
}
static void HookFailure(AppState* app, const char* text) { Drive(app)->failure = text; }
static MessageBoxAnswer HookAsk(AppState* app, const char* question) {
    kdrive_print("asked %s", question);
    return Drive(app)->answer;
}
static bool HookNoOpenChoice(AppState*, const char*, u8, const char*, const char*, char*, u32) { return false; }
static bool HookNoSaveChoice(AppState*, char*, u32) { return false; }
// Builds the text that RunOutput later prints line by line.
static void HookPrint(AppState* app, u8 time_stamp, const char* text) {
    std::string& output = Drive(app)->output;
    // As the Output window does: a time-stamped message starts a line of its own.
    if (time_stamp && OutputStampNeedsLineFeed(output.data(), output.size())) output += '\n';
    if (time_stamp) output += "[stamp] ";
    output += text;
}
static void HookAppend(AppState* app, const char* text, u64 length) { Drive(app)->output.append(text, length); }
// output_printed is reset with the text, so RunOutput's next search starts inside the emptied
// string.
static void HookClear(AppState* app) {
    Drive(app)->output.clear();
    Drive(app)->output_printed = 0;
}
// No source windows exist here: opening and loading source always yield nothing.
static SourceFile* HookOpenAtLine(AppState*, const char*, i32, u16) { return nullptr; }
static SourceFile* HookLoad(AppState*, const char*) { return nullptr; }
static bool HookNoDisassembly(AppState*, u64) { return false; }

// Keeps the result's kind as the watch's state: enough for a script to see that results arrive.
static void HookWatchResult(AppState*, WatchExpression* watch, const WatchResult* result, WatchWindow* window) {
    // Each entry of this window whose engine watch is this one takes the result. Error and None
    // results become novalue, and any other kind becomes value, which "watches" shows.
    for (i32 i = 0; i < window->entries.count; i++) {
        WatchEntry* entry = &window->entries.data[i];
        if (entry->engine_watch != watch) continue;
        entry->last_result = *result;
        entry->result_state = result->kind == kWatchResultError || result->kind == kWatchResultNone
                                  ? kWatchStateNoValue
                                  : kWatchStateValue;
    }
}

static void HookEvent(AppState* app, u16 code, const void* payload, u32 size) {
    SessionDrive* d = Drive(app);
    // Counted before the text is stored, so an exit is known to WaitAndReport even if "events" is
    // never run.
    if (code == kSessionEventTargetExited) d->exits++;
    d->events.push_back(kdrive_session_event_text(code, static_cast<const u8*>(payload), size));
}

static bool WaitDone(AppState* app, void* user);

// The failure box's text without its line feed, or what else kept the run from starting.
static void PrintFailure(const SessionDrive& d, const char* otherwise) {
    // The fallback is used only when no failure box was shown since start or attach cleared
    // failure.
    std::string text = d.failure.empty() ? otherwise : d.failure;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    kdrive_print("fail %s", text.c_str());
}

// The waits of one request that lets the target run.
struct Wait {
    SessionDrive* d;
    // Counts taken before the request, so anything the request itself raises is seen as new.
    size_t stops_before;
    size_t exits_before;
    // Set only by attach-continue, where no stop is expected.
    bool until_running;  // an attach that continues: done once the target runs on
};

static bool WaitDone(AppState* app, void* user) {
    Wait* w = static_cast<Wait*>(user);
    // A target that is gone ends the wait first, whether it exited or detached.
    if (app->target_state == kTargetNone) return true;
    // A new stop counts only once HeadlessStopSettled holds, so a stop still being worked on is
    // not reported early.
    if (w->d->stops > w->stops_before && HeadlessStopSettled(app)) return true;
    // No stop action pending and no stop work due, with the target running: the attach has gone on
    // running.
    return w->until_running && app->pending_stop_action == kStopActionNone && app->stop_work_due == 0 &&
           app->target_state == kTargetRunning;
}

static void PrintStop(SessionDrive& d) {
    AppState* app = d.app;
    // Exception stops report where the exception happened; other stops report the stop mark.
    u64 address = app->reason == kStopReasonException ? app->exception.address : app->stop_mark.address;
    kdrive_print("stop %u %s %llx \"%s\"", app->reason, kdrive_describe_at(app->engine, address).c_str(),
                 static_cast<unsigned long long>(address), DebugStopReasonText(static_cast<i32>(app->reason), app->run_mode));
    if (app->reason == kStopReasonException) kdrive_print("exception %s", app->exception.message);
}

// Waits for what a request brings (g_kdrive_stop_wait_ms at most) and prints it: the stop, the exit, the detach, or
// with until_running that the target runs on.
static void WaitAndReport(SessionDrive& d, Wait wait) {
    // done is false when the time ran out before WaitDone held.
    bool done = HeadlessLoopRunUntil(d.app, &d.loop, WaitDone, &wait, g_kdrive_stop_wait_ms);
    AppState* app = d.app;
    // Checked before the timeout, so a target that went away is reported even if the loop ran out
    // of time. With a new exit event it is "exited"; with none it is "detached".
    if (app->target_state == kTargetNone) {
        if (d.exits > wait.exits_before) kdrive_print("exited %d", app->exit_code);
        else kdrive_print("detached");
        return;
    }
    if (!done) {
        kdrive_print("error 37 no stop within %u ms", static_cast<unsigned>(g_kdrive_stop_wait_ms));
        return;
    }
    // If no settled new stop is found here, WaitDone can only have held through until_running, so
    // the target runs on.
    if (d.stops > wait.stops_before && HeadlessStopSettled(app)) PrintStop(d);
    else kdrive_print("running");
}

static Wait WaitFromNow(SessionDrive& d, bool until_running = false) {
    // Must be called before the request is made; taken afterwards, a stop raised during the call
    // would look old.
    return Wait{&d, d.stops, d.exits, until_running};
}

static bool NeedTarget(SessionDrive& d) {
    if (d.app->target_state != kTargetNone) return true;
    // Error 3 when there is no target to act on.
    kdrive_error(3);
    return false;
}

static SessionConfig* CurrentConfig(SessionDrive& d) {
    SessionConfig* config = SessionConfigCurrent(d.app);
    // SessionConfigCurrent gives null when there is no current configuration, for example before
    // any "config".
    if (!config) kdrive_print("error no configuration");
    return config;
}

// config <exe> [arguments]: a new configuration, made the current one.
static void RunConfig(SessionDrive& d, int argc, char** argv, const char* rest) {
    // Example: "config app.exe -v 2" gives command "app.exe" and arguments "-v 2" once the blanks
    // are skipped; "config app.exe" stores null arguments.
    if (argc < 1) {
        kdrive_print("error");
        return;
    }
    SessionConfig* config = SessionConfigAdd(d.app);
    ReplaceString(&config->command, argv[0]);
    const char* arguments = kdrive_after_word(rest);
    while (*arguments == ' ' || *arguments == '\t') arguments++;
    ReplaceString(&config->arguments, *arguments ? arguments : nullptr);
    SessionConfigDeriveDir(config);
    // The new configuration is the last one. For the first, current_config becomes 0 and "config
    // 1" is printed, so the printed number counts from 1.
    d.app->current_config = d.app->config_count - 1;
    kdrive_print("config %d", d.app->config_count);
}

// config-set <dir|env|name|inherit|entry> <value>: env adds one name=value line.
static void RunConfigSet(SessionDrive& d, int argc, char** argv, const char* rest) {
    // A line with too few words prints plain "error" and never asks for the configuration; "error
    // no configuration" comes only from a well-formed line.
    SessionConfig* config = argc >= 2 ? CurrentConfig(d) : nullptr;
    if (!config) {
        if (argc < 2) kdrive_print("error");
        return;
    }
    const char* value = kdrive_after_word(rest);
    while (*value == ' ' || *value == '\t') value++;
    std::string field = argv[0];
    if (field == "dir") {
        ReplaceString(&config->working_directory, value);
    } else if (field == "name") {
        ReplaceString(&config->name, value);
    } else if (field == "env") {
        // Each env adds a line: "env A=1" then "env B=2" leaves "A=1\nB=2".
        std::string text = config->environment ? std::string(config->environment) + "\n" : std::string();
        text += value;
        ReplaceString(&config->environment, text.c_str());
    } else if (field == "inherit") {
        // Any non-zero integer turns the flag on; anything atoi reads as 0 turns it off.
        config->inherit_environment = static_cast<u8>(atoi(value) != 0);
    } else if (field == "entry") {
        config->break_at_nominal_entry = static_cast<u8>(atoi(value) != 0);
    } else {
        kdrive_print("error");
        return;
    }
    kdrive_print("ok");
}

// set <setting> <0|1>: the Output and Source Mode settings the session reads.
static void RunSet(SessionDrive& d, int argc, char** argv, const char*) {
    u32 value = 0;
    if (argc != 2 || !kdrive_parse_u32(argv[1], &value)) {
        kdrive_print("error");
        return;
    }
    Settings* s = d.settings;
    // Maps a name to the byte it sets. QuitOnCleanExit lives on the app, not in Settings. Any
    // non-zero value is stored as 1.
    const struct {
        const char* name;
        u8* member;
    } settings[] = {
        {"ShowModuleLoad", &s->ShowModuleLoad},   {"ShowModuleUnload", &s->ShowModuleUnload},
        {"ShowThreadExit", &s->ShowThreadExit},   {"ShowProcessExit", &s->ShowProcessExit},
        {"SourceLock", &s->SourceLock},           {"AutoClearOutputWindow", &s->AutoClearOutputWindow},
        {"QuitOnCleanExit", &d.app->quit_on_clean_exit},
    };
    for (const auto& setting : settings) {
        if (strcmp(setting.name, argv[0]) == 0) {
            *setting.member = value ? 1 : 0;
            kdrive_print("ok");
            return;
        }
    }
    kdrive_print("error");
}

// answer <yes|no|cancel>: how every later question is answered (no at first).
static void RunAnswer(SessionDrive& d, int argc, char** argv, const char*) {
    // Anything but exactly one of the three words is an error and leaves the answer unchanged.
    std::string word = argc == 1 ? argv[0] : "";
    if (word == "yes") d.answer = kAnswerYes;
    else if (word == "no") d.answer = kAnswerNo;
    else if (word == "cancel") d.answer = kAnswerCancel;
    else {
        kdrive_print("error");
        return;
    }
    kdrive_print("ok");
}

static const char* ResolutionWord(u32 resolution) {
    switch (resolution) {
    case kResolutionNotBound: return "unbound";
    case kResolutionBound: return "bound";
    case kResolutionPending: return "pending";
    default: return "failed";
    }
}

static void PrintBreakpoint(SessionDrive& d, u32 number) {
    // number counts from 1 and callers keep it within breakpoint_ids.
    Breakpoint* breakpoint = BreakpointFindById(&d.app->breakpoints, d.breakpoint_ids[number - 1]);
    if (!breakpoint) {
        kdrive_print("bp %u deleted", number);
        return;
    }
    kdrive_print("bp %u %s%s", number, ResolutionWord(breakpoint->resolution), breakpoint->enabled ? "" : " disabled");
}

// break <path>:<line> | <function> | *<address>: a breakpoint of the session.
static void RunBreak(SessionDrive& d, int argc, char** argv, const char*) {
    if (argc != 1) {
        kdrive_print("error");
        return;
    }
    std::string path;
    u32 line = 0;
    u64 address = 0;
    u32 id = 0;
    // The word decides the form. A leading '*' means a hex address, a path:line pair means a line
    // breakpoint, and anything else is taken as a function name.
    if (argv[0][0] == '*') {
        if (!kdrive_parse_hex(argv[0] + 1, &address)) {
            kdrive_print("error");
            return;
        }
        id = BreakpointAddAtAddress(d.app, address, nullptr);
    } else if (kdrive_split_file_line(argv[0], &path, &line)) {
        // The path's fnv1a hash goes in together with the path itself.
        id = BreakpointAddOrToggleAtLine(d.app, path.c_str(), fnv1a_path(path.c_str(), nullptr), line, 0);
    } else {
        id = BreakpointAddAtFunction(d.app, argv[0], 0, nullptr);
    }
    // An id of 0 means nothing was added; no script number is used up.
    if (id == 0) {
        kdrive_print("error");
        return;
    }
    d.breakpoint_ids.push_back(id);
    // The new breakpoint's number is the vector's new size, e.g. 3 for the third one added.
    PrintBreakpoint(d, static_cast<u32>(d.breakpoint_ids.size()));
}

static void RunDelete(SessionDrive& d, int argc, char** argv, const char*) {
    u32 number = 0;
    // The number must lie in 1..count and still name a live breakpoint, so deleting the same
    // number twice gives error 18.
    if (argc != 1 || !kdrive_parse_u32(argv[0], &number) || number == 0 || number > d.breakpoint_ids.size() ||
        !BreakpointFindById(&d.app->breakpoints, d.breakpoint_ids[number - 1])) {
        kdrive_print("error 18 breakpoint not found");
        return;
    }
    BreakpointDelete(d.app, d.breakpoint_ids[number - 1]);
    kdrive_print("ok");
}

static void RunBreakpoints(SessionDrive& d, int, char**, const char*) {
    for (u32 n = 1; n <= d.breakpoint_ids.size(); n++) PrintBreakpoint(d, n);
}

// start [entry]: launches the current configuration; with "entry" it stops at the entry point.
static void RunStart(SessionDrive& d, int argc, char** argv, const char*) {
    // The only word accepted is "entry"; any other word or more words is an error.
    bool entry = argc == 1 && strcmp(argv[0], "entry") == 0;
    if (argc > 1 || (argc == 1 && !entry)) {
        kdrive_print("error");
        return;
    }
    SessionConfig* config = CurrentConfig(d);
    if (!config) return;
    // Only one run at a time; a stopped or running target blocks a new start.
    if (d.app->target_state != kTargetNone) {
        kdrive_print("error 37 a run is in progress");
        return;
    }
    // Taken before DebugStart so an entry stop raised while starting is seen as new.
    Wait wait = WaitFromNow(d);
    // Cleared so PrintFailure reports only this start's failure box.
    d.failure.clear();
    DebugStart(d.app, config, entry ? 1 : 0, nullptr, 0, entry ? kRunStartStepIntoKey : kRunStartKey);
    // The debug thread makes the process; the script's next line needs it made.
    DebugWaitForStart(d.app, INFINITE);
    // Still no target after the start finished: the launch failed, and the failure box's text
    // explains why if one was shown.
    if (d.app->target_state == kTargetNone) {
        PrintFailure(d, "not started");
        return;
    }
    kdrive_print("started pid=%u", d.app->process_id);
    WaitAndReport(d, wait);
}

static void RunContinue(SessionDrive& d, int, char**, const char*) {
    if (!NeedTarget(d)) return;
    Wait wait = WaitFromNow(d);
    u32 result = DebugContinue(d.app, kRunContinueKey, 0);
    if (result != 0) {
        // A non-zero result is the controller's error code, printed through kdrive_error; no wait
        // happens.
        kdrive_error(result);
        return;
    }
    WaitAndReport(d, wait);
}

// The steps, with the run reasons of the frame driver's keys.
static void Step(SessionDrive& d, u32 (*step)(AppState* app)) {
    if (!NeedTarget(d)) return;
    Wait wait = WaitFromNow(d);
    u32 result = step(d.app);
    if (result != 0) {
        kdrive_error(result);
        return;
    }
    WaitAndReport(d, wait);
}
static u32 StepOverLine(AppState* app) { return HeadlessStepOver(app, kRunStepOverLineKey, 0); }
static u32 StepOverInstruction(AppState* app) { return HeadlessStepOver(app, kRunStepOverInstructionKey, 1); }
static u32 StepIntoLine(AppState* app) { return HeadlessStepInto(app, kRunStepIntoLineKey, 0); }
static u32 StepIntoInstruction(AppState* app) { return HeadlessStepInto(app, kRunStepIntoInstructionKey, 1); }
static u32 StepOut(AppState* app) { return HeadlessStepOut(app, kRunStepOutKey); }
static void RunNext(SessionDrive& d, int, char**, const char*) { Step(d, StepOverLine); }
static void RunNexti(SessionDrive& d, int, char**, const char*) { Step(d, StepOverInstruction); }
static void RunStep(SessionDrive& d, int, char**, const char*) { Step(d, StepIntoLine); }
static void RunStepi(SessionDrive& d, int, char**, const char*) { Step(d, StepIntoInstruction); }
static void RunFinish(SessionDrive& d, int, char**, const char*) { Step(d, StepOut); }

// runto <path>:<line>: from a stop, or a start to the line without a target.
static void RunRunTo(SessionDrive& d, int argc, char** argv, const char*) {
    std::string path;
    u32 line = 0;
    if (argc != 1 || !kdrive_split_file_line(argv[0], &path, &line)) {
        kdrive_print("error");
        return;
    }
    Wait wait = WaitFromNow(d);
    // Kept so the result can be judged: an unchanged state other than running means the controller
    // did nothing.
    u32 state = d.app->target_state;
    DebugRunToLocation(d.app, path.c_str(), line, kRunToFromKey);
    // A running target keeps its state either way, so for it the outcome is left to WaitAndReport.
    if (d.app->target_state == state && state != kTargetRunning) {
        kdrive_print("not run");  // no code at the place, or nothing to start
        return;
    }
    WaitAndReport(d, wait);
}

// break-in [menu|key|toolbar|command]: who asks for the break (menu at first).
static void RunBreakIn(SessionDrive& d, int argc, char** argv, const char*) {
    if (!NeedTarget(d)) return;
    // With no word, or an unknown one, the break is asked for as from the menu.
    std::string who = argc == 1 ? argv[0] : "menu";
    u32 reason = who == "key" ? kRunBreakKey : who == "toolbar" ? kRunBreakToolbar
                 : who == "command" ? kRunBreakCommand : kRunBreakMenu;
    Wait wait = WaitFromNow(d);
    u32 result = HeadlessBreak(d.app, reason);
    if (result != 0) {
        kdrive_error(result);
        return;
    }
    WaitAndReport(d, wait);
}

// attach <pid> | attach-continue <pid> | attach-name <name>
static void Attach(SessionDrive& d, u32 process_id, bool continue_after) {
    // attach-continue waits until the target runs on rather than for a stop.
    Wait wait = WaitFromNow(d, continue_after);
    d.failure.clear();
    u32 result = DebugAttachToProcessId(d.app, process_id, continue_after ? 1 : 0);
    // A refused attach prints the failure box's text if there was one, and otherwise "a run is in
    // progress".
    if (result != 0) {
        PrintFailure(d, "a run is in progress");
        return;
    }
    // The debug thread attaches; the script's next line needs the attach made.
    DebugWaitForStart(d.app, INFINITE);
    if (d.app->target_state == kTargetNone) {
        PrintFailure(d, "not attached");
        return;
    }
    kdrive_print("attached");
    WaitAndReport(d, wait);
}
// A process id, or "spawned" for the spawned program's.
static bool ParseProcessId(SessionDrive& d, const char* word, u32* out) {
    // "spawned" gives the spawned program's id; with nothing spawned the id is 0 and the word is
    // rejected.
    if (strcmp(word, "spawned") == 0) {
        *out = d.spawned.dwProcessId;
        return *out != 0;
    }
    return kdrive_parse_u32(word, out);
}
static void RunAttach(SessionDrive& d, int argc, char** argv, const char*) {
    u32 pid = 0;
    if (argc != 1 || !ParseProcessId(d, argv[0], &pid)) kdrive_print("error");
    else Attach(d, pid, false);
}
static void RunAttachContinue(SessionDrive& d, int argc, char** argv, const char*) {
    u32 pid = 0;
    if (argc != 1 || !ParseProcessId(d, argv[0], &pid)) kdrive_print("error");
    else Attach(d, pid, true);
}
static void RunAttachName(SessionDrive& d, int argc, char** argv, const char*) {
    if (argc != 1) {
        kdrive_print("error");
        return;
    }
    // 0 means no process of that name was found.
    u32 pid = DebugFindProcessIdByName(argv[0], nullptr);
    if (pid == 0) kdrive_print("fail process not found");
    else Attach(d, pid, false);
}

// spawn <exe> [arguments]: a program started outside the debugger, to attach to ("spawned" stands
// for its process id in the attach commands).
static void RunSpawn(SessionDrive& d, int argc, char** argv, const char* rest) {
    if (argc < 1) {
        kdrive_print("error");
        return;
    }
    // A second spawn closes the handles of the earlier program before reusing the record; the
    // earlier process itself is left running.
    if (d.spawned.hProcess) {
        CloseHandle(d.spawned.hProcess);
        CloseHandle(d.spawned.hThread);
        d.spawned = PROCESS_INFORMATION{};
    }
    const char* arguments = kdrive_after_word(rest);
    // The executable is quoted so a path with spaces stays one word; the arguments follow as
    // written.
    std::string command = std::string("\"") + argv[0] + "\"";
    if (*arguments) command += std::string(" ") + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    // CreateProcessA may write into the command line, hence the writable buffer.
    // CREATE_NEW_CONSOLE gives the program a console of its own.
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                        &d.spawned)) {
        kdrive_print("error 4 process creation failed");
        return;
    }
    kdrive_print("spawned");
}

// wait-spawned: how the spawned program ends (30 s at most).
static void RunWaitSpawned(SessionDrive& d, int, char**, const char*) {
    if (!d.spawned.hProcess) {
        kdrive_print("error 3 no process");
        return;
    }
    // Anything but a signalled process within the wait time counts as still running.
    if (WaitForSingleObject(d.spawned.hProcess, g_kdrive_stop_wait_ms) != WAIT_OBJECT_0) {
        kdrive_print("error 37 still running");
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(d.spawned.hProcess, &code);
    kdrive_print("spawned exited %lu", static_cast<unsigned long>(code));
}

static void RunDetach(SessionDrive& d, int, char**, const char*) {
    if (!NeedTarget(d)) return;
    Wait wait = WaitFromNow(d);
    // When the detach works, WaitAndReport sees the target gone with no new exit and prints
    // "detached".
    DebugDetach(d.app);
    WaitAndReport(d, wait);
}

// restart: a launched target ends and starts again (without an entry stop); what it does next is the
// script's to ask.
static void RunRestart(SessionDrive& d, int, char**, const char*) {
    if (!NeedTarget(d)) return;
    // The old process id tells the relaunched process apart from the one being ended.
    u32 first = d.app->process_id;
    DebugRestart(d.app, kRunRestartKey);
    // The restart goes ahead only if the controller queued a relaunch as the exit action;
    // otherwise nothing happens.
    if (d.app->pending_exit_action != kExitActionRelaunch) {
        kdrive_print("error not restarted");
        return;
    }
    struct Relaunch {
        u32 first;
    } relaunch = {first};
    // A timeout is not checked here; the test after the loop covers it, since the process id is
    // still the old one.
    HeadlessLoopRunUntil(
        d.app, &d.loop,
        [](AppState* app, void* user) {
            // The new process is made on the debug thread: its id is known once the start is finished.
            return app->target_state == kTargetNone ||
                   (!app->starting.engine && app->process_id != 0 &&
                    app->process_id != static_cast<Relaunch*>(user)->first);
        },
        &relaunch, g_kdrive_stop_wait_ms);
    if (d.app->target_state == kTargetNone || d.app->process_id == first) {
        kdrive_print("error not restarted");
        return;
    }
    kdrive_print("restarted pid=%u", d.app->process_id);
}

static void RunStop(SessionDrive& d, int, char**, const char*) {
    if (DebugStopAndWait(d.app)) kdrive_print("ended");
    else kdrive_print("error 37 the target is still there");
}

static void RunStatus(SessionDrive& d, int, char**, const char*) {
    AppState* app = d.app;
    // target_state indexes this table, and any value of 3 or more is shown as "none".
    static const char* const kStates[] = {"none", "stopped", "running"};
    // A stopped target shows its stop reason's text; otherwise the reason is read as a run reason.
    const char* text = app->target_state == kTargetStopped ? DebugStopReasonText(static_cast<i32>(app->reason), app->run_mode)
                                                           : DebugRunReasonText(static_cast<i32>(app->reason));
    kdrive_print("state %s %u \"%s\"", kStates[app->target_state < 3 ? app->target_state : 0], app->reason, text);
}

// output: the Output window's complete lines since the last "output", each after "| ".
static void RunOutput(SessionDrive& d, int, char**, const char*) {
    // Only complete lines are printed. With output "a\nb", "| a" is printed, output_printed
    // becomes 2, and "b" waits for its line feed.
    for (;;) {
        size_t end = d.output.find('\n', d.output_printed);
        if (end == std::string::npos) return;
        std::string line = d.output.substr(d.output_printed, end - d.output_printed);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        kdrive_print("| %s", line.c_str());
        d.output_printed = end + 1;
    }
}

static void RunEvents(SessionDrive& d, int, char**, const char*) {
    // events_printed moves past each event printed, so each event is printed by "events" once.
    for (; d.events_printed < d.events.size(); d.events_printed++) kdrive_print("%s", d.events[d.events_printed].c_str());
}

static void RunModules(SessionDrive& d, int, char**, const char*) {
    kdrive_print("modules %d", d.app->modules.count);
    for (i32 i = 0; i < d.app->modules.count; i++) {
        const ModuleEntry& entry = d.app->modules.data[i];
        // The module is named by its file name, else its path, else "?".
        kdrive_print("module %s %u%s", entry.file_name ? entry.file_name : (entry.path ? entry.path : "?"),
                     entry.symbol_status, entry.selected ? " selected" : "");
    }
}

// watch <expression>: a watch of "Watch 1", registered with the run when there is one.
static void RunWatch(SessionDrive& d, int argc, char**, const char* rest) {
    WatchWindow* window = &d.app->watch_windows[0];
    // rest is the whole expression. Anything of kWatchEntryTextSize or more is rejected, so the
    // strcpy below fits with its terminator.
    if (argc < 1 || strlen(rest) >= kWatchEntryTextSize) {
        kdrive_print("error");
        return;
    }
    WatchEntry* entry = WatchListAppend(&window->entries);
    if (!entry) {
        kdrive_print("error 36 out of memory");
        return;
    }
    strcpy(entry->expression, rest);
    // The watch reaches the engine only while there is one. The window pointer is the tag passed
    // with it, and the result is matched back through engine_watch in HookWatchResult.
    if (d.app->engine) engine_add_watch(d.app->engine, entry->expression, reinterpret_cast<u64>(window), &entry->engine_watch);
    d.watch_ids.push_back(entry->id);
    kdrive_print("watch %zu", d.watch_ids.size());
}

static void RunWatches(SessionDrive& d, int, char**, const char*) {
    static const char* const kStates[] = {"none", "novalue", "waiting", "value"};
    for (size_t n = 1; n <= d.watch_ids.size(); n++) {
        WatchEntry* entry = WatchListFindById(&d.app->watch_windows[0].entries, d.watch_ids[n - 1]);
        // The state is masked to 0..3 to index kStates; entries no longer found are skipped.
        if (entry) kdrive_print("watch %zu %s %s", n, entry->expression, kStates[entry->result_state & 3]);
    }
}

// sleep <ms>: the loop runs on meanwhile, as a window's would.
static void RunSleep(SessionDrive& d, int argc, char** argv, const char*) {
    u32 milliseconds = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &milliseconds)) {
        kdrive_print("error");
        return;
    }
    // The condition never holds, so the loop runs the full time and hooks are handled meanwhile.
    HeadlessLoopRunUntil(d.app, &d.loop, [](AppState*, void*) { return false; }, nullptr, milliseconds);
    kdrive_print("ok");
}

static void RunExitCode(SessionDrive& d, int, char**, const char*) { kdrive_print("exitcode %d", d.app->exit_code); }

static void RunQuit(SessionDrive& d, int, char**, const char*) {
    // Ends the whole process at once with code 0, after stopping any target and ending a spawned
    // program still running with code 99.
    if (d.app->target_state != kTargetNone) DebugStopAndWait(d.app);
    if (d.spawned.hProcess && WaitForSingleObject(d.spawned.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(d.spawned.hProcess, 99);
    kdrive_print("bye");
    fflush(stdout);
    // ExitProcess returns nowhere, so the end of kdrive_session_main does not run.
    ExitProcess(0);
}

// Looked up by exact name; the first entry whose name matches handles the line.
static const struct {
    const char* name;
    SessionCommandFn run;
} kSessionCommands[] = {
    {"config", RunConfig},       {"config-set", RunConfigSet}, {"set", RunSet},
    {"answer", RunAnswer},       {"break", RunBreak},          {"delete", RunDelete},
    {"breakpoints", RunBreakpoints}, {"start", RunStart},      {"continue", RunContinue},
    {"next", RunNext},           {"nexti", RunNexti},          {"step", RunStep},
    {"stepi", RunStepi},         {"finish", RunFinish},        {"runto", RunRunTo},
    {"break-in", RunBreakIn},    {"attach", RunAttach},        {"attach-continue", RunAttachContinue},
    {"attach-name", RunAttachName}, {"detach", RunDetach},     {"restart", RunRestart},
    {"spawn", RunSpawn},         {"wait-spawned", RunWaitSpawned}, {"sleep", RunSleep},
    {"stop", RunStop},           {"status", RunStatus},        {"output", RunOutput},
    {"events", RunEvents},       {"modules", RunModules},      {"watch", RunWatch},
    {"watches", RunWatches},     {"exitcode", RunExitCode},    {"quit", RunQuit},
};

static void RunSessionLine(char* line, void* user) {
    SessionDrive& d = *static_cast<SessionDrive*>(user);
    char* tokens[kKdriveMaxTokens];
    std::string rest;
    int count = kdrive_split_words(line, tokens, &rest);
    // Blank lines are ignored; a negative count skips the lookup and prints "error".
    if (count == 0) return;
    if (count > 0) {
        for (const auto& command : kSessionCommands) {
            if (strcmp(command.name, tokens[0]) == 0) {
                command.run(d, count - 1, tokens + 1, rest.c_str());
                return;
            }
        }
    }
    kdrive_print("error");
}

int kdrive_session_main(FILE* in) {
    // Owned by unique_ptr so they can be released when a run will not end.
    std::unique_ptr<AppState> app(new AppState);
    std::unique_ptr<Settings> settings(new Settings);
    SettingsInitDefaults(settings.get(), app.get());
    if (!AppStateInit(app.get(), settings.get())) {
        kdrive_print("error 36 out of memory");
        AppStateDestroy(app.get());
        SettingsFree(settings.get());
        return 2;
    }
    // Zeroed so counts, spawned and the id vectors start empty.
    SessionDrive d = {};
    d.app = app.get();
    d.settings = settings.get();
    d.answer = kAnswerNo;
    if (!HeadlessLoopInit(&d.loop)) {
        kdrive_print("error 9 no event");
        AppStateDestroy(app.get());
        SettingsFree(settings.get());
        return 2;
    }
    // The order must follow SessionHooks' members, with &d first as the user pointer; HookAsk
    // answers both question hooks.
    d.hooks = SessionHooks{
        &d,          HookWake,         HookRaise,     HookNothing,     HookQuit,
        HookFailure, HookAsk,          HookAsk,       HookNoOpenChoice, HookNoSaveChoice,
        HookPrint,   HookAppend,       HookClear,     HookOpenAtLine,  HookLoad,
        HookNoDisassembly, HookNothing, HookNothing, HookWatchResult, HookEvent,
    };
    d.app->hooks = &d.hooks;
    kdrive_read_script(in, RunSessionLine, &d);
    // Only true when there was no target or the stop succeeded.
    bool ended = d.app->target_state == kTargetNone || DebugStopAndWait(d.app);
    if (d.spawned.hProcess) {
        // A spawned program the script left running ends with the script.
        if (WaitForSingleObject(d.spawned.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(d.spawned.hProcess, 99);
        CloseHandle(d.spawned.hProcess);
        CloseHandle(d.spawned.hThread);
    }
    // A run that would not end may still post to the session's records: they are left to the process's end.
    if (!ended) {
        app.release();
        settings.release();
        return 0;
    }
    // The loop is destroyed only here, after the run has ended.
    HeadlessLoopDestroy(&d.loop);
    AppStateDestroy(app.get());
    SettingsFree(settings.get());
    return 0;
}
