// A server loop for the pipe tests: the pipe driver run as the main loop runs it (an alertable wait on
// the two slot events, then the poll), with small handlers that answer from a little state of their own
// and send the events the real ones would. Control lines on standard input make it send events:
//   event <code> <u32>            one event with a u32 payload
//   source <line> <reason> <path> one event 200
//   output <count> <length>      count events 800, each a text of that length starting with its number
//   stats                        prints "stats passes=<n> clients=<n> in_flight=<n> waiting=<n>"
// End of input quits. Log lines go to the file named by the second argument.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "control_lines.h"
#include "protocol/breakpoint_record.h"
#include "protocol/pipe_driver.h"
#include "protocol/proto_log.h"
#include "protocol/proto_status.h"
#include "protocol/protocol_event.h"
#include "session/model/app_state.h"

namespace {

// The one driver that the main loop waits on and polls; the send_event hook and the stats control
// line use it as well.
PipeDriver g_driver;
// Filled in main before PipeDriverInit is given it, so every handler is set before the server
// starts.
ProtoHandlerTable g_handlers;
// The session's event senders reach the pipe through the send_event hook, as in the program.
SessionHooks g_hooks;
// Created in main and never freed; its hooks point at g_hooks, so each SessionSend call made by a
// handler or a control line ends in PipeSendEvent.
AppState* g_app;
FILE* g_log;
// Counts every loop pass, including those that only dispatch a message; the stats line reports it
// so a test can see the loop turning.
u64 g_passes;

// One configuration as AddConfig stores it: the request's first four texts, its next two numbers
// reduced to 0 or 1, and the optional seventh field as the name.
struct Config {
    u32 id;
    std::string fields[4];
    u8 flags[2];
    std::string name;
};
std::vector<Config> g_configs;
// One counter serves configurations, line breakpoints and watches, so no id repeats across kinds,
// and starting at 100 keeps them apart from the sample breakpoint ids 1 to 4.
u32 g_next_id = 100;
// Returned by GetWindowPos until a SetWindowPos request replaces it.
i32 g_window[4] = {10, 20, 800, 600};

void LogToFile(const char* line) {
    // Flushing each line lets a test read the log while the server is still running.
    fprintf(g_log, "%s\n", line);
    fflush(g_log);
}

// A field with no text reads as an empty string; the copy goes by length, so the text needs no
// terminator.
std::string Text(const ProtoValue& value) { return value.text ? std::string(value.text, value.length) : ""; }

u16 SetWindowPos(ProtoCommandContext*, const ProtoRequest* r, WireCursor*) {
    // Each number is cut to 32 bits and then read as signed, so 4294967286 becomes -10.
    for (u32 i = 0; i < 4; i++) g_window[i] = static_cast<i32>(static_cast<u32>(r->fields[i].number));
    return kProtoSuccess;
}

u16 GetWindowPos(ProtoCommandContext*, const ProtoRequest*, WireCursor* reply) {
    for (i32 v : g_window) WireWriteI32(reply, v);
    WireWriteU8(reply, 0);
    return kProtoSuccess;
}

u16 ExitDebugger(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    context->exit_requested = 1;
    return kProtoSuccess;
}

u16 GetConfigs(ProtoCommandContext*, const ProtoRequest*, WireCursor* reply) {
    // The count is written as a u16 ahead of the records, each record being an id, four texts, two
    // flag bytes and the name.
    WireWriteU16(reply, static_cast<u16>(g_configs.size()));
    for (const Config& c : g_configs) {
        WireWriteU32(reply, c.id);
        for (const std::string& f : c.fields) WireWriteText(reply, f.data(), f.size());
        WireWriteU8(reply, c.flags[0]);
        WireWriteU8(reply, c.flags[1]);
        ProtoWriteString(reply, c.name.c_str());
    }
    return kProtoSuccess;
}

u16 AddConfig(ProtoCommandContext*, const ProtoRequest* r, WireCursor* reply) {
    Config c;
    c.id = g_next_id++;
    for (u32 i = 0; i < 4; i++) c.fields[i] = Text(r->fields[i]);
    c.flags[0] = r->fields[4].number != 0;
    c.flags[1] = r->fields[5].number != 0;
    // Only a present seventh field sets the name; it is copied up to its terminator, unlike the
    // four texts, which go by length.
    if (r->fields[6].present) c.name = r->fields[6].text;
    g_configs.push_back(c);
    WireWriteU32(reply, c.id);
    return kProtoSuccess;
}

u16 DeleteAllConfigs(ProtoCommandContext*, const ProtoRequest*, WireCursor*) {
    g_configs.clear();
    return kProtoSuccess;
}

// "missing" stands for a file that cannot be opened.
u16 GotoFile(ProtoCommandContext*, const ProtoRequest* r, WireCursor* reply) {
    // Here "missing" fails with no event; any other file sends an event 200 for the requested line
    // before the reply carries 7.
    if (strcmp(r->fields[0].text, "missing") == 0) return kProtoOpenFailed;
    SessionSendSourceShown(g_app, r->fields[0].text, static_cast<u32>(r->fields[1].number), kShownByGotoFileCommand);
    WireWriteU32(reply, 7);
    return kProtoSuccess;
}

u16 GetTargetState(ProtoCommandContext*, const ProtoRequest*, WireCursor* reply) {
    // Always reports no target, whatever commands came before.
    WireWriteU16(reply, kstr_TargetState_None);
    return kProtoSuccess;
}

u16 ContinueExecution(ProtoCommandContext*, const ProtoRequest*, WireCursor*) {
    // The resumed event always carries 4321 as its payload.
    SessionSendEventU32(g_app, kSessionEventTargetResumed, 4321);
    return kProtoSuccess;
}

// One breakpoint of each kind, ids 1 to 4.
Breakpoint SampleBreakpoint(u32 kind) {
    // The id is the kind plus one, only the address kind is disabled, and only the source line
    // kind has a condition; GET_BREAKPOINT 3 therefore answers with kind 2.
    Breakpoint b = {};
    b.id = 1 + kind;
    b.enabled = kind != kBreakpointAddress;
    b.condition = kind == kBreakpointSourceLine ? const_cast<char*>("i == 3") : nullptr;
    b.kind = kind;
    switch (kind) {
    case kBreakpointFunction: b.function = {const_cast<char*>("main"), 0}; break;
    case kBreakpointSourceLine: b.source_line = {const_cast<char*>("Z:\\src\\a.c"), 0, nullptr, 12}; break;
    case kBreakpointAddress: b.address.address = 0x140001000ull; break;
    case kBreakpointProcessor: b.processor = {const_cast<char*>("&g_counter"), 4, kAccessReadWrite}; break;
    }
    return b;
}

u16 GetBreakpoints(ProtoCommandContext*, const ProtoRequest*, WireCursor* reply) {
    // The count of 4 matches the four kinds the loop writes.
    WireWriteU16(reply, 4);
    for (u32 kind = 0; kind < 4; kind++) {
        Breakpoint b = SampleBreakpoint(kind);
        ProtoWriteBreakpoint(&b, reply);
    }
    return kProtoSuccess;
}

u16 GetBreakpoint(ProtoCommandContext*, const ProtoRequest* r, WireCursor* reply) {
    u64 id = r->fields[0].number;
    // Any id outside 1 to 4, zero included, is logged under the command's log name and answered as
    // an invalid request.
    if (id < 1 || id > 4) {
        ProtoLog("ERROR: a breakpoint with id %u was not found in %s.", static_cast<u32>(id), r->command->log_name);
        return kProtoInvalidRequest;
    }
    Breakpoint b = SampleBreakpoint(static_cast<u32>(id - 1));
    ProtoWriteBreakpoint(&b, reply);
    return kProtoSuccess;
}

u16 GetOverloads(ProtoCommandContext*, const ProtoRequest* r, WireCursor* reply) {
    // Always two overloads, each an id and a signature built from the requested name: "twice"
    // gives "int twice(int)" and "int twice(double)".
    WireWriteU8(reply, 2);
    WireWriteU32(reply, 0x1001);
    std::string one = "int " + Text(r->fields[0]) + "(int)";
    WireWriteText(reply, one.data(), one.size());
    WireWriteU32(reply, 0x1002);
    std::string two = "int " + Text(r->fields[0]) + "(double)";
    WireWriteText(reply, two.data(), two.size());
    return kProtoSuccess;
}

u16 AddBreakpointAtLine(ProtoCommandContext*, const ProtoRequest*, WireCursor* reply) {
    // The request's fields are ignored; the new id is announced as a breakpoint-added event before
    // the reply carries it.
    u32 id = g_next_id++;
    SessionSendEventU32(g_app, kSessionEventBreakpointAdded, id);
    WireWriteU32(reply, id);
    return kProtoSuccess;
}

u16 AddWatch(ProtoCommandContext*, const ProtoRequest*, WireCursor* reply) {
    // A watch id comes from the same counter but sends no event.
    WireWriteU32(reply, g_next_id++);
    return kProtoSuccess;
}

void SendOutputBurst(u32 count, u32 length) {
    for (u32 i = 0; i < count; i++) {
        char head[16];
        // Each text starts with its six-digit number and a colon, and resize pads with 'x' or
        // cuts: number 42 with length 10 gives "000042:xxx", and a length under 7 cuts off part of
        // the number.
        snprintf(head, sizeof(head), "%06u:", i);
        std::string text = head;
        text.resize(length, 'x');
        SessionSendDebugOutput(g_app, text.data(), text.size());
    }
}

// Runs one control line on the loop's thread.
void ControlLine(const char* line) {
    // a and b are reused by each pattern; the path width of 1023 leaves room for the terminator,
    // and [^\n] takes the rest of the line, spaces included.
    unsigned a = 0, b = 0;
    char path[1024];
    if (strcmp(line, "quit") == 0) {
        // The quit message makes the main loop break; PipeServer's destructor sends this line.
        PostQuitMessage(0);
    } else if (strcmp(line, "stats") == 0) {
        printf("stats passes=%llu clients=%u in_flight=%d waiting=%u\n", static_cast<unsigned long long>(g_passes),
               g_driver.event_client_count, g_driver.event_writes_in_flight, PipeEventsWaiting(&g_driver));
        fflush(stdout);
    } else if (sscanf(line, "event %u %u", &a, &b) == 2) {
        SessionSendEventU32(g_app, static_cast<u16>(a), b);
    } else if (sscanf(line, "source %u %u %1023[^\n]", &a, &b, path) == 3) {
        SessionSendSourceShown(g_app, path, a, static_cast<u16>(b));
    } else if (sscanf(line, "output %u %u", &a, &b) == 2) {
        SendOutputBurst(a, b);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: pipe_test_server <server name> <log file>\n");
        return 1;
    }
    // Binary mode stops the C runtime from turning "\n" into "\r\n" in the stats and ready lines.
    _setmode(_fileno(stdout), _O_BINARY);
    // "wb" truncates any log left behind by an earlier server with the same name.
    g_log = fopen(argv[2], "wb");
    if (!g_log) return 1;
    ProtoSetLogSink(LogToFile);
    g_app = new AppState();
    g_hooks = *SessionHooksDefault();
    // A lambda without captures converts to a plain function pointer, and it reaches the driver
    // through the global.
    g_hooks.send_event = [](AppState*, u16 code, const void* payload, u32 size) {
        PipeSendEvent(&g_driver, code, payload, size);
    };
    g_app->hooks = &g_hooks;
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_SET_WINDOW_POS, SetWindowPos);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_GET_WINDOW_POS, GetWindowPos);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_EXIT_DEBUGGER, ExitDebugger);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_GET_SESSION_CONFIGS, GetConfigs);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_ADD_SESSION_CONFIG, AddConfig);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_DELETE_ALL_SESSION_CONFIGS, DeleteAllConfigs);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_GOTO_FILE_AT_LINE, GotoFile);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_GET_TARGET_STATE, GetTargetState);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_CONTINUE_EXECUTION, ContinueExecution);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_GET_BREAKPOINTS, GetBreakpoints);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_GET_BREAKPOINT, GetBreakpoint);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_GET_FUNCTION_OVERLOADS, GetOverloads);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_ADD_BREAKPOINT_AT_FILENAME_LINE, AddBreakpointAtLine);
    ProtoSetHandler(&g_handlers, KSTR_COMMAND_ADD_WATCH, AddWatch);

    // The name from the command line becomes a name in the local pipe namespace.
    std::string base_name = std::string("\\\\.\\pipe\\") + argv[1];
    // Printing "failed" in place of "ready" and exiting with 2 ends the run before any control
    // line is read.
    if (!PipeDriverInit(&g_driver, base_name.c_str(), &g_handlers) || !PipeServerStart(&g_driver)) {
        printf("failed\n");
        return 2;
    }
    // Started only after the driver is running, so a control line that sends an event finds a live
    // pipe.
    ControlLinesStart(ControlLine, true);
    printf("ready\n");
    fflush(stdout);

    // The main loop's pipe part: sleep alertably on the slot events (completion routines and control lines
    // run in the wait), then poll the slots.
    MSG message = {};
    for (;;) {
        g_passes++;
        // Queued messages are handled before any wait, and continue drains them all; WM_QUIT is
        // the only way out of the loop.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        HANDLE handles[2];
        u32 count = PipeServerWaitHandles(&g_driver, handles);
        // The alertable wait lets completion routines and control lines run inside it,
        // MWMO_INPUTAVAILABLE returns at once when input is already queued, and the two-second
        // timeout caps each pass.
        DWORD woke = MsgWaitForMultipleObjectsEx(count, handles, 2000, QS_ALLINPUT,
                                                 MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
        // Only the handle whose index woke the wait is marked; after a timeout, a message or a
        // completion routine both flags are 0 and the poll still runs.
        u8 signalled[2] = {woke == WAIT_OBJECT_0, woke == WAIT_OBJECT_0 + 1};
        PipeServerPoll(&g_driver, nullptr, signalled);
    }
    fclose(g_log);
    // The loop leaves only on WM_QUIT, so the exit code is the 0 that PostQuitMessage gave.
    return static_cast<int>(message.wParam);
}
