// Attaching to running programs through the controller: the attach and its break-in stop, the
// continue after the attach, detaching (the program goes on and ends by itself), finding a process by
// its name, and attaching after the current target has been ended.
#include <string>

#include "controller_run_support.h"
#include "held_process.h"
#include "session/controller/debug_reason_text.h"

using ControllerAttachTest = ControllerRunTest;

static std::string ProgramCommand(const char* arguments) {
    std::string path = std::string(KESTRUNE_TARGETS_DIR) + "/ctl_program.exe";
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "\"" + path + "\" " + arguments;
}

// A copy of the debuggee under a name no other test uses, so that a search by name finds only it.
struct UniqueCopy {
    std::string name;
    std::string path;
    std::string folder; // made for a copy under a given name, removed with it
    // A copy of the test program under a name of its own, or under `given` in a folder of its own.
    explicit UniqueCopy(const char* given = nullptr) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        std::string unique = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
        name = given ? given : "Ctl_Find_" + unique + ".exe";
        if (given) {
            folder = std::string(temp) + "ctl_find_" + unique;
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        path = (given ? folder + "\\" : std::string(temp)) + name;
        std::string source = std::string(KESTRUNE_TARGETS_DIR) + "/ctl_program.exe";
        for (char& c : source) c = c == '/' ? '\\' : c;
        CopyFileA(source.c_str(), path.c_str(), FALSE);
    }
    ~UniqueCopy() {
        DeleteFileA(path.c_str());
        if (!folder.empty()) RemoveDirectoryA(folder.c_str());
    }
};

TEST_F(ControllerAttachTest, AttachBreakInAndDetach) {
    OutsideProcess program;
    ASSERT_TRUE(program.Start(ProgramCommand("loop 6000")));
    u32 pid = program.info.dwProcessId;
    ASSERT_EQ(DebugAttachToProcessId(app, pid, 0), 0u);
    // Begun: the debug thread attaches while the caller goes on; the drain completes the attach.
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunAttach);
    EXPECT_EQ(app->attached, 1);
    EXPECT_EQ(app->process_id, pid);
    EXPECT_EQ(app->engine, nullptr);
    EXPECT_TRUE(EventCodesBesidesOutput().empty());
    EXPECT_EQ(hooks.output, std::vector<std::string>{"[stamp] Attaching to process ID " + std::to_string(pid) + "..."});
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_NE(app->engine, nullptr);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunAttach);
    EXPECT_STREQ(DebugRunReasonText(static_cast<i32>(app->reason)), "Program is running because it has been attached to");
    EXPECT_EQ(app->attached, 1);
    EXPECT_EQ(app->process_id, pid);
    EXPECT_EQ(EventCodesBesidesOutput(), std::vector<u16>{kSessionEventAttached});
    std::vector<std::string> want = {"[stamp] Attaching to process ID " + std::to_string(pid) + "...", "[OK]\n"};
    EXPECT_EQ(std::vector<std::string>(hooks.output.begin(), hooks.output.begin() + 2), want);

    // The attach's break-in is nobody's request: the program's own breakpoint, as far as the text goes.
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonProgramBreakpoint);
    EXPECT_EQ(StopText(), "Program stopped because of a non-user breakpoint instruction");

    // A restart is only for launched targets.
    DebugRestart(app, kRunRestartMenu);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);

    DebugDetach(app);
    EXPECT_EQ(EventCodes().back(), kSessionEventDetachRequested);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->attached, 0);
    EXPECT_EQ(hooks.output.back(), "[stamp] Detached from process (" + std::to_string(pid) + ")\n");
    // The program runs on and ends by itself.
    EXPECT_EQ(program.WaitExit(30000), 7u);
}

TEST_F(ControllerAttachTest, ContinueAfterTheAttach) {
    OutsideProcess program;
    ASSERT_TRUE(program.Start(ProgramCommand("loop 20000")));
    ASSERT_EQ(DebugAttachToProcessId(app, program.info.dwProcessId, 1), 0u);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    EXPECT_EQ(app->pending_stop_action, kStopActionContinue);
    HeadlessLoopRunUntil(
        app, &loop,
        [](AppState* state, void*) {
            return state->pending_stop_action == kStopActionNone && state->target_state == kTargetRunning;
        },
        nullptr, kRunWaitMs);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunContinueCommand);
    std::vector<u16> want = {kSessionEventAttached, kSessionEventTargetResumed};
    EXPECT_EQ(EventCodesBesidesOutput(), want);
    // It keeps running: no stop follows.
    size_t stops = StopCount();
    Pump(500);
    EXPECT_EQ(StopCount(), stops);
    u8 running = 0;
    ASSERT_EQ(engine_is_target_running(app->engine, &running), 0u);
    EXPECT_EQ(running, 1);
    EXPECT_TRUE(DebugStopAndWait(app));
}

// A failed attach (a process id that names no running process) says so and leaves no target.
TEST_F(ControllerAttachTest, AttachFailure) {
    OutsideProcess program;
    ASSERT_TRUE(program.Start(ProgramCommand("exit 0")));
    u32 pid = program.info.dwProcessId;
    ASSERT_EQ(program.WaitExit(20000), 0u);
    EXPECT_NE(DebugAttachToProcessId(app, pid, 0), 0u);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->engine, nullptr);
    ASSERT_EQ(hooks.questions.size(), 1u);
    EXPECT_EQ(hooks.questions[0], "Unable to debug process: no such process exists\n");
    EXPECT_EQ(hooks.output.back(), "[FAIL] no such process exists\n");
}

// An attach that passes the checks made at once and fails on the debug thread (here to a process that
// another debugger holds: access denied) is reported when the drain finishes it, and leaves the state as it was before:
// no target, the status reason of before, no stop action left for a later run. The event clients hear of
// it (event 105 with the process id and the reason).
TEST_F(ControllerAttachTest, AFailedAttachRestoresTheState) {
    HeldProcess held;
    ASSERT_TRUE(held.Start(ProgramCommand("loop 60000")));
    u32 pid = held.process_id;
    app->reason = kStopReasonProgramBreakpoint;  // what the status showed before
    ASSERT_EQ(DebugAttachToProcessId(app, pid, 1), 0u);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunAttach);
    EXPECT_TRUE(hooks.questions.empty());
    EXPECT_TRUE(HeadlessLoopRunUntil(
        app, &loop, [](AppState* state, void*) { return state->target_state == kTargetNone; }, nullptr, kRunWaitMs))
        << RunStateText();
    EXPECT_EQ(app->starting.engine, nullptr);
    EXPECT_EQ(app->engine, nullptr);
    EXPECT_EQ(app->attached, 0);
    EXPECT_EQ(app->process_id, 0u);
    EXPECT_EQ(app->reason, kStopReasonProgramBreakpoint);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    ASSERT_EQ(hooks.questions.size(), 1u);
    const std::string reason = "access denied";
    EXPECT_EQ(hooks.questions[0], "Unable to debug process: " + reason + "\n");
    std::vector<std::string> want = {"[stamp] Attaching to process ID " + std::to_string(pid) + "...",
                                     "[FAIL] " + reason + "\n"};
    EXPECT_EQ(hooks.output, want);
    EXPECT_EQ(EventCodesBesidesOutput(), std::vector<u16>{kSessionEventStartFailed});
    EXPECT_EQ(StartFailedText(hooks.events.back()), std::to_string(pid) + " " + reason);
}

// A failure found on the debug thread is told the way the start's caller had failures told when it began
// (a pipe command's caller never opens a message box): the hooks in place later, when the drain finishes
// the start, are not asked.
TEST_F(ControllerAttachTest, ALateFailureIsToldAsTheStartsCallerTellsIt) {
    HeldProcess held;
    ASSERT_TRUE(held.Start(ProgramCommand("loop 60000")));
    u32 pid = held.process_id;
    static std::vector<std::string> told;
    told.clear();
    SessionHooks unattended = hooks.table;
    unattended.show_failure = [](AppState*, const char* text) { told.push_back(text); };
    unattended.unattended = 1;
    app->hooks = &unattended;
    ASSERT_EQ(DebugAttachToProcessId(app, pid, 0), 0u);
    app->hooks = &hooks.table;  // the command is over: a person's hooks are back
    EXPECT_TRUE(HeadlessLoopRunUntil(
        app, &loop, [](AppState* state, void*) { return state->target_state == kTargetNone; }, nullptr, kRunWaitMs))
        << RunStateText();
    EXPECT_TRUE(hooks.questions.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Unable to debug process: ", 0), 0u) << told[0];
    EXPECT_EQ(hooks.output.back().rfind("[FAIL] ", 0), 0u) << hooks.output.back();
    EXPECT_EQ(EventCodesBesidesOutput(), std::vector<u16>{kSessionEventStartFailed});
}

// Kestrune's own process (here the test program stands for it) is refused at once, before anything is begun,
// as by name; asked with a target, before the question whether to stop debugging.
TEST_F(ControllerAttachTest, AttachToItselfIsRefusedAtOnce) {
    u32 self = GetCurrentProcessId();
    EXPECT_EQ(DebugAttachToProcessId(app, self, 1), static_cast<u32>(kResultAttachFailed));
    EXPECT_EQ(app->starting.engine, nullptr);
    EXPECT_EQ(app->target_state, kTargetNone);
    ASSERT_EQ(hooks.questions.size(), 1u);
    EXPECT_EQ(hooks.questions[0], std::string("Unable to debug process: ") + kAttachToSelfText + "\n");
    std::vector<std::string> want = {"[stamp] Attaching to process ID " + std::to_string(self) + "...",
                                     std::string("[FAIL] ") + kAttachToSelfText + "\n"};
    EXPECT_EQ(hooks.output, want);
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(StartFailedText(hooks.events[0]), std::to_string(self) + " " + kAttachToSelfText);

    OutsideProcess program;
    ASSERT_TRUE(program.Start(ProgramCommand("loop 60000")));
    ASSERT_EQ(DebugAttachToProcessId(app, program.info.dwProcessId, 0), 0u);
    ASSERT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    hooks.questions.clear();
    hooks.yes_no_answer = kAnswerYes;
    EXPECT_EQ(DebugAttachPrompted(app, self, 0), static_cast<u32>(kResultAttachFailed));
    ASSERT_EQ(hooks.questions.size(), 1u);  // the refusal alone: no question whether to stop debugging
    EXPECT_EQ(hooks.questions[0], std::string("Unable to debug process: ") + kAttachToSelfText + "\n");
    EXPECT_NE(app->engine, nullptr);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_TRUE(DebugStopAndWait(app));
}

// Stopping while the attach is being made lets the process go once it is attached: it runs on and ends by
// itself, and the next attach can be made.
TEST_F(ControllerAttachTest, StopWhileAttachingDetaches) {
    OutsideProcess program;
    ASSERT_TRUE(program.Start(ProgramCommand("loop 6000")));
    u32 pid = program.info.dwProcessId;
    ASSERT_EQ(DebugAttachToProcessId(app, pid, 1), 0u);
    ASSERT_NE(app->starting.engine, nullptr);
    EXPECT_EQ(DebugTerminate(app, "Stop Debugging"), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    std::vector<u16> want = {kSessionEventAttached, kSessionEventDetachRequested};
    EXPECT_EQ(EventCodesBesidesOutput(), want);
    EXPECT_EQ(program.WaitExit(30000), 7u);
}

// A debugger's process maker is never picked by its name: stopped by an attach, its debugger's launches would wait.
TEST_F(ControllerAttachTest, FindByNameNeverPicksAProcessMaker) {
    UniqueCopy copy("kestrune_process_maker.exe");
    OutsideProcess program;
    ASSERT_TRUE(program.Start("\"" + copy.path + "\" loop 20000"));
    u32 skipped = 0;
    EXPECT_EQ(DebugFindProcessIdByName("KESTRUNE_PROCESS_MAKER.EXE", &skipped), 0u);
    EXPECT_GE(skipped, 1u);
    // By its id it can still be had.
    ASSERT_EQ(DebugAttachToProcessId(app, program.info.dwProcessId, 0), 0u);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    EXPECT_EQ(app->process_id, program.info.dwProcessId);
}

TEST_F(ControllerAttachTest, FindAndReattachByName) {
    UniqueCopy copy;
    OutsideProcess program;
    ASSERT_TRUE(program.Start("\"" + copy.path + "\" loop 20000"));
    std::string folded = copy.name;
    for (char& c : folded) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(DebugFindProcessIdByName(folded.c_str(), nullptr), program.info.dwProcessId);
    EXPECT_EQ(DebugFindProcessIdByName(copy.name.c_str(), nullptr), program.info.dwProcessId);
    EXPECT_EQ(DebugFindProcessIdByName(("x" + copy.name).c_str(), nullptr), 0u);

    strcpy(app->last_attached_name, copy.name.c_str());
    DebugReattachByName(app);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->process_id, program.info.dwProcessId);
    EXPECT_EQ(app->attached, 1);
    ASSERT_TRUE(WaitForStop());
}

// With a target, an attach asks first; Yes ends the target, and the attach follows its exit.
TEST_F(ControllerAttachTest, AttachPromptedEndsTheCurrentTargetFirst) {
    OutsideProcess program;
    ASSERT_TRUE(program.Start(ProgramCommand("loop 20000")));
    DebugStart(app, Configure("ctl_program.exe", "loop 20000"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_EQ(app->target_state, kTargetRunning);
    u32 launched = app->process_id;

    hooks.yes_no_answer = kAnswerNo;
    EXPECT_EQ(DebugAttachPrompted(app, program.info.dwProcessId, 1), 0u);
    EXPECT_EQ(hooks.questions.back(), "Do you want to stop debugging?");
    EXPECT_EQ(app->process_id, launched);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);

    hooks.yes_no_answer = kAnswerYes;
    app->quit_on_clean_exit = 1;
    EXPECT_EQ(DebugAttachPrompted(app, program.info.dwProcessId, 1), 0u);
    EXPECT_EQ(app->quit_on_clean_exit, 0);
    EXPECT_EQ(app->pending_exit_action, kExitActionAttach);
    EXPECT_TRUE(HeadlessLoopRunUntil(
        app, &loop,
        [](AppState* state, void*) {
            return state->attached == 1 && state->engine && !state->starting.engine && state->pending_stop_action == 0;
        },
        nullptr, kRunWaitMs))
        << RunStateText();
    EXPECT_EQ(app->attached, 1);
    EXPECT_EQ(app->process_id, program.info.dwProcessId);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_EQ(HookCallCount(hooks, "post_quit"), 0u);
    std::vector<u16> codes = EventCodes();
    std::vector<u16> want = {kSessionEventTargetLaunched, kSessionEventTargetExited, kSessionEventAttached};
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(std::vector<u16>(codes.begin(), codes.begin() + 3), want);
}
