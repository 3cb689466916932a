// The program's protocol side without its window: a headless AppState, the real command handlers and
// one-shot commands, the pipe servers and the engine's events, run by a main loop that waits alertably
// as the window's loop does. What needs the window (the window commands, which answer 2 here, and
// forwarded commands) is tested on kestrune.exe itself. The command line runs as a one-shot command, else
// it gives the options:
//   --servername <name>  the pipes (as the program's option)
//   --log <file>         the protocol's log lines and the Output window's texts
// Control lines on standard input:
//   stats                      prints "stats passes=<n> clients=<n> in_flight=<n> handles=<n> private=<bytes>
//                              target=<state>" (handles held, bytes committed)
//   answer-yes-no yes|no       the answer of the next questions (default: no)
//   save-dialog <path>|cancel  the save dialog's choice (default: cancel)
//   quit                       ends the loop
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "control_lines.h"
#include "protocol/command_handlers.h"
#include "protocol/command_line.h"
#include "protocol/pipe_driver.h"
#include "protocol/proto_log.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/controller/event_drain.h"
#include "session/headless/headless_loop.h"
#include "session/settings/settings.h"
#include "ui/common/ui_hooks.h"
// After windows.h (through the protocol's headers), which it needs.
#include <psapi.h>

namespace {

PipeDriver g_driver;
ProtoHandlerTable g_handlers;
SessionHooks g_hooks;
HeadlessLoop g_loop;
AppState* g_app;
FILE* g_log;
u64 g_passes;
MessageBoxAnswer g_answer = kAnswerNo;
std::string g_save_choice;

void Log(const char* prefix, const char* text) {
    if (!g_log) return;
    fprintf(g_log, "%s%s\n", prefix, text);
    fflush(g_log);
}

void LogLine(const char* line) { Log("", line); }

void OutputPrint(AppState*, u8, const char* text) { Log("Output: ", text); }
void OutputAppend(AppState*, const char* text, u64 length) {
    std::string line(text, length);
    Log("Output: ", line.c_str());
}
void ShowFailure(AppState*, const char* text) { Log("Failure: ", text); }
MessageBoxAnswer Ask(AppState*, const char* question) {
    Log("Question: ", question);
    return g_answer;
}
bool SaveDialog(AppState*, char* out, u32 size) {
    if (g_save_choice.empty() || g_save_choice.size() >= size) return false;
    memcpy(out, g_save_choice.c_str(), g_save_choice.size() + 1);
    return true;
}
void PostQuit(AppState*) { PostQuitMessage(0); }
void Wake(AppState*) { HeadlessLoopWake(&g_loop); }
void SendEvent(AppState*, u16 code, const void* payload, u32 size) { PipeSendEvent(&g_driver, code, payload, size); }

// The handles this process holds: Wine keeps no count of them, so every handle value is tried.
u32 CountHandles() {
    u32 count = 0;
    for (uintptr_t value = 4; value < 0x40000; value += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) count++;
    }
    return count;
}

void PrintStats() {
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    // Wine fills the page-file usage (the committed bytes), not the private usage.
    u64 committed = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    printf("stats passes=%llu clients=%u in_flight=%d handles=%u private=%llu target=%u\n",
           static_cast<unsigned long long>(g_passes), g_driver.event_client_count, g_driver.event_writes_in_flight,
           CountHandles(), static_cast<unsigned long long>(committed), g_app->target_state);
    fflush(stdout);
}

// Runs one control line on the loop's thread.
void ControlLine(const char* line) {
    if (strcmp(line, "quit") == 0) PostQuitMessage(0);
    else if (strcmp(line, "stats") == 0) PrintStats();
    else if (strcmp(line, "answer-yes-no yes") == 0) g_answer = kAnswerYes;
    else if (strcmp(line, "answer-yes-no no") == 0) g_answer = kAnswerNo;
    else if (strcmp(line, "save-dialog cancel") == 0) g_save_choice.clear();
    else if (strncmp(line, "save-dialog ", 12) == 0) g_save_choice = line + 12;
}

struct Options {
    std::string server_name;
    std::string log_path;
};

void ReadOptions(int argc, char** argv, Options* out) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--servername") == 0 && i + 1 < argc) out->server_name = argv[++i];
        else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) out->log_path = argv[++i];
    }
}

} // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);

    static Settings settings;
    g_app = new AppState();
    SettingsInitDefaults(&settings, g_app);
    if (!AppStateInit(g_app, &settings) || !HeadlessLoopInit(&g_loop)) return 1;
    g_hooks = *SessionHooksDefault();
    UiFillSessionHooks(&g_hooks);
    g_hooks.wake_main_loop = Wake;
    g_hooks.post_quit = PostQuit;
    g_hooks.show_failure = ShowFailure;
    g_hooks.ask_yes_no = Ask;
    g_hooks.ask_yes_no_cancel = Ask;
    g_hooks.show_save_session_dialog = SaveDialog;
    g_hooks.output_print = OutputPrint;
    g_hooks.output_append_raw = OutputAppend;
    g_hooks.send_event = SendEvent;
    g_app->hooks = &g_hooks;
    ProtoInstallCommandHandlers(&g_handlers, nullptr);

    Options options;
    bool one_shot = CmdRunCommandLine(g_app, argc, argv) != 0;
    if (!one_shot) ReadOptions(argc, argv, &options);
    if (!options.log_path.empty()) g_log = fopen(options.log_path.c_str(), "ab");
    ProtoSetLogSink(LogLine);
    if (!options.server_name.empty()) {
        std::string base_name = "\\\\.\\pipe\\" + options.server_name;
        if (!PipeDriverInit(&g_driver, base_name.c_str(), &g_handlers) || !PipeServerStart(&g_driver)) {
            printf("failed\n");
            return 2;
        }
    }
    ControlLinesStart(ControlLine, false);
    printf("ready pid=%lu\n", GetCurrentProcessId());
    fflush(stdout);

    MSG message = {};
    for (;;) {
        g_passes++;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        HANDLE handles[3];
        u32 pipes = PipeServerWaitHandles(&g_driver, handles);
        handles[pipes] = g_loop.wake;
        DWORD woke = MsgWaitForMultipleObjectsEx(pipes + 1, handles, 100, QS_ALLINPUT,
                                                 MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
        u8 signalled[2] = {pipes > 0 && woke == WAIT_OBJECT_0, pipes > 1 && woke == WAIT_OBJECT_0 + 1};
        DebugProcessEngineEvents(g_app);
        DebugRefreshTargetState(g_app);
        PipeServerPoll(&g_driver, g_app, signalled);
    }
    if (g_log) fclose(g_log);
    return static_cast<int>(message.wParam);
}
