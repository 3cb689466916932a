// The one-shot commands of the command line on a headless AppState: which command lines are commands,
// and what each command does without a target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fnv1a.h"
#include "handler_fixture.h"
#include "held_process.h"
#include "protocol/command_line.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"

namespace {

class CommandLineTest : public HandlerTest {
protected:
    // Runs the words as a command line after the program's name.
    u8 Run(std::vector<std::string> words) {
        std::vector<std::string> all = {"kestrune.exe"};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& w : all) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        return CmdRunCommandLine(app, static_cast<i32>(all.size()), argv.data());
    }
    u32 CountFunctionBreakpoints(const char* name) {
        u32 count = 0;
        for (i32 i = 0; i < app->breakpoints.count; i++) {
            const Breakpoint* b = &app->breakpoints.data[i];
            if (b->kind == kBreakpointFunction && b->function.name && strcmp(b->function.name, name) == 0) count++;
        }
        return count;
    }
};

TEST_F(CommandLineTest, OnlyTheThirteenCommandsSpelledExactlyAreCommands) {
    const char* commands[] = {"open-session", "open-file", "close-file", "start-debugging", "stop-debugging",
                              "attach-to-process-by-id", "add-breakpoint-at-file", "remove-breakpoint-at-file",
                              "remove-all-breakpoints", "add-breakpoint-at-function", "remove-breakpoint-at-function",
                              "continue-execution", "run-to-cursor"};
    for (int i = 0; i < 13; i++) EXPECT_EQ(CmdFindCommand(commands[i]), i) << commands[i];
    for (const char* c : {"Open-File", "OPEN-FILE", "open-file ", "foo", "", "--servername", "-g"})
        EXPECT_EQ(CmdFindCommand(c), -1) << c;

    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Run({"Open-File", "a.c"}), 0);
    EXPECT_EQ(Run({"foo"}), 0);
    EXPECT_EQ(Run({"--servername", "x"}), 0);
    // A command without its arguments is handled and does nothing.
    EXPECT_EQ(Run({"open-file"}), 1);
    EXPECT_EQ(Run({"add-breakpoint-at-file", "a.c"}), 1);
    EXPECT_EQ(Run({"run-to-cursor"}), 1);
    EXPECT_EQ(Run({"open-session"}), 1);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(app->source_files.open_list, nullptr);
    // Without a pid the attach is no command (the options are read); with too many arguments neither.
    EXPECT_EQ(Run({"attach-to-process-by-id"}), 0);
    EXPECT_EQ(Run({"attach-to-process-by-id", "1", "--continue", "x", "y"}), 0);
    EXPECT_EQ(HookCallCount(hooks, "show_failure"), 0u);
    // Pid 0 names no process: the attach fails and says so.
    EXPECT_EQ(Run({"attach-to-process-by-id", "0"}), 1);
    EXPECT_EQ(Run({"attach-to-process-by-id", "0", "--continue"}), 1);
    EXPECT_EQ(HookCallCount(hooks, "show_failure"), 2u);
    EXPECT_EQ(app->target_state, kTargetNone);
}

TEST(CommandLineForwarding, OnlyAOneShotCommandWithoutAJustInTimeHandleIsHandedOver) {
    struct {
        std::vector<std::string> args;
        bool forward;
    } table[] = {
        {{"kestrune.exe", "open-file", "x.cpp", "10"}, true},
        {{"kestrune.exe", "continue-execution"}, true},
        {{"kestrune.exe", "Z:\\prog.exe"}, false},  // a program: a debugger of its own
        {{"kestrune.exe"}, false},
        {{"kestrune.exe", "--servername", "x"}, false},
        {{"kestrune.exe", "Open-File", "x.cpp"}, false},  // names match exactly
        {{"kestrune.exe", "attach-to-process-by-id", "1234", "--jit-event-handle", "88"}, false},
        {{"kestrune.exe", "open-file", "--jit-event-handle"}, false},
    };
    for (auto& row : table) {
        std::vector<char*> argv;
        for (std::string& a : row.args) argv.push_back(&a[0]);
        EXPECT_EQ(CmdShouldForward(static_cast<i32>(argv.size()), argv.data()), row.forward)
            << row.args[1 % row.args.size()];
    }
}

TEST_F(CommandLineTest, OpenAndCloseFile) {
    std::string file = WriteFile("shown.c", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    EXPECT_EQ(Run({"open-file", file, "10"}), 1);
    ASSERT_NE(app->source_files.open_list, nullptr);
    SourceFile* opened = app->source_files.open_list;
    EXPECT_EQ(opened->pending_line, 9);
    EXPECT_EQ(opened->requests[kSourceRequestFocus], 1);
    ASSERT_EQ(hooks.events.size(), 1u);
    std::vector<u8> payload = Request(0).str(file).u32_(10).u16_(kShownByOpenFileCommand).bytes;
    payload.erase(payload.begin(), payload.begin() + 2);
    EXPECT_EQ(hooks.events[0].payload, payload);
    // Without a line the file is shown at its top.
    EXPECT_EQ(Run({"open-file", file}), 1);
    EXPECT_EQ(opened->pending_line, 0);
    EXPECT_EQ(hooks.events.size(), 2u);
    // A file that cannot be located does nothing.
    EXPECT_EQ(Run({"close-file", TempFolder() + "\\none.c"}), 1);
    EXPECT_EQ(app->source_files.open_list, opened);
    EXPECT_EQ(Run({"close-file", file}), 1);
    EXPECT_EQ(app->source_files.open_list, nullptr);
}

TEST_F(CommandLineTest, BreakpointsAtFilesAndFunctions) {
    std::string file = WriteFile("bp.c", "a\nb\nc\nd\ne\n");
    EXPECT_EQ(Run({"add-breakpoint-at-file", file, "3"}), 1);
    EXPECT_EQ(Run({"add-breakpoint-at-file", file, "3"}), 1);  // enabled already: nothing changes
    ASSERT_EQ(app->breakpoints.count, 1);
    u32 id = app->breakpoints.data[0].id;
    EXPECT_EQ(EventCodes(), (std::vector<u16>{602}));
    // A disabled breakpoint there is enabled again.
    BreakpointToggleEnabled(app, id);
    EXPECT_EQ(app->breakpoints.data[0].enabled, 0);
    hooks.events.clear();
    EXPECT_EQ(Run({"add-breakpoint-at-file", file, "3"}), 1);
    EXPECT_EQ(app->breakpoints.data[0].enabled, 1);
    EXPECT_EQ(EventCodes(), (std::vector<u16>{603}));
    EXPECT_EQ(Run({"add-breakpoint-at-file", TempFolder() + "\\none.c", "3"}), 1);
    EXPECT_EQ(app->breakpoints.count, 1);
    EXPECT_EQ(Run({"remove-breakpoint-at-file", file, "4"}), 1);
    EXPECT_EQ(app->breakpoints.count, 1);
    EXPECT_EQ(Run({"remove-breakpoint-at-file", file, "3"}), 1);
    EXPECT_EQ(app->breakpoints.count, 0);

    EXPECT_EQ(Run({"add-breakpoint-at-function", "compute", "n > 2"}), 1);
    EXPECT_EQ(Run({"add-breakpoint-at-function", "compute_all"}), 1);
    EXPECT_EQ(Run({"add-breakpoint-at-function", "Compute"}), 1);
    ASSERT_EQ(app->breakpoints.count, 3);
    EXPECT_STREQ(app->breakpoints.data[0].condition, "n > 2");
    EXPECT_EQ(app->breakpoints.data[1].condition, nullptr);
    // A record without a name is never a match.
    Breakpoint* nameless = BreakpointNewFunction(app, "", 0, nullptr);
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(Run({"remove-breakpoint-at-function", "compute"}), 1);
    EXPECT_EQ(CountFunctionBreakpoints("compute"), 0u);
    EXPECT_EQ(CountFunctionBreakpoints("compute_all"), 1u);
    EXPECT_EQ(CountFunctionBreakpoints("Compute"), 1u);
    EXPECT_EQ(app->breakpoints.count, 3);
    EXPECT_EQ(Run({"remove-breakpoint-at-function", ""}), 1);
    EXPECT_EQ(app->breakpoints.count, 3);
    hooks.events.clear();
    EXPECT_EQ(Run({"remove-all-breakpoints"}), 1);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_TRUE(hooks.events.empty());
}

TEST_F(CommandLineTest, TargetCommandsInTheWrongStateDoNothing) {
    // No configuration: nothing starts.
    EXPECT_EQ(Run({"start-debugging", "1"}), 1);
    EXPECT_EQ(Run({"continue-execution"}), 1);
    EXPECT_EQ(Run({"stop-debugging"}), 1);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_TRUE(hooks.events.empty());
    // A running target: continue-execution and run-to-cursor leave it alone.
    std::string file = WriteFile("run.c", "a\nb\n");
    app->target_state = kTargetRunning;
    app->quit_on_clean_exit = 1;
    EXPECT_EQ(Run({"continue-execution"}), 1);
    EXPECT_EQ(Run({"run-to-cursor", file, "2"}), 1);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->run_to_mark.line, 0u);
    EXPECT_TRUE(hooks.events.empty());
    // stop-debugging always clears the quit flag.
    EXPECT_EQ(Run({"stop-debugging"}), 1);
    EXPECT_EQ(app->quit_on_clean_exit, 0);
    app->target_state = kTargetNone;
}

// A just-in-time event as the system hands one over (its number on the command line), and a second handle to
// it that the test keeps to see it set; false when either cannot be made.
static bool MakeJitEvent(HANDLE* out_event, HANDLE* out_watcher, std::string* out_number) {
    *out_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!*out_event) return false;
    if (!DuplicateHandle(GetCurrentProcess(), *out_event, GetCurrentProcess(), out_watcher, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    *out_number = std::to_string(reinterpret_cast<uintptr_t>(*out_event));
    return true;
}

TEST_F(CommandLineTest, AJustInTimeEventIsLetGoWhenTheAttachFails) {
    HANDLE event, watcher;
    std::string number;
    ASSERT_TRUE(MakeJitEvent(&event, &watcher, &number));
    // No process 0: no stop will come, so the waiting process is let go at once.
    EXPECT_EQ(Run({"attach-to-process-by-id", "0", "--jit-event-handle", number}), 1);
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_OBJECT_0);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    DWORD flags;
    EXPECT_FALSE(GetHandleInformation(event, &flags));  // closed
    CloseHandle(watcher);
    // A number that is no event of this process is neither set nor closed.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(Run({"attach-to-process-by-id", "0", "--jit-event-handle",
                   std::to_string(reinterpret_cast<uintptr_t>(mutex))}), 1);
    EXPECT_TRUE(GetHandleInformation(mutex, &flags));
    EXPECT_NE(LogCapture::lines().size(), 0u);
    CloseHandle(mutex);
}

// An attach that passes the checks made at once and is refused on the debug thread (another debugger holds
// the process) lets the waiting process go when the refusal arrives.
TEST_F(CommandLineTest, AJustInTimeEventIsLetGoWhenTheAttachFailsOnTheDebugThread) {
    HANDLE event, watcher;
    std::string number;
    ASSERT_TRUE(MakeJitEvent(&event, &watcher, &number));
    char own[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, own, MAX_PATH), 0u);
    HeldProcess held;  // a copy of this test program, never let run
    ASSERT_TRUE(held.Start(std::string("\"") + own + "\" --gtest_list_tests"));
    EXPECT_EQ(Run({"attach-to-process-by-id", std::to_string(held.process_id), "--jit-event-handle", number}), 1);
    EXPECT_EQ(app->pending_stop_action, kStopActionContinueAndSignal);
    EXPECT_TRUE(DebugWaitForStart(app, 120000));
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_OBJECT_0);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    DWORD flags;
    EXPECT_FALSE(GetHandleInformation(event, &flags));  // closed
    CloseHandle(watcher);
}

// Kestrune's own process is refused at once, before any debug thread is made: the waiting process is let go
// at once, as for a process id that names no process.
TEST_F(CommandLineTest, AJustInTimeAttachToItselfIsRefusedAtOnce) {
    HANDLE event, watcher;
    std::string number;
    ASSERT_TRUE(MakeJitEvent(&event, &watcher, &number));
    EXPECT_EQ(Run({"attach-to-process-by-id", std::to_string(GetCurrentProcessId()), "--jit-event-handle", number}), 1);
    EXPECT_EQ(app->starting.engine, nullptr);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_OBJECT_0);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    ASSERT_FALSE(hooks.questions.empty());
    EXPECT_EQ(hooks.questions.back(), std::string("Unable to debug process: ") + kAttachToSelfText + "\n");
    CloseHandle(watcher);
}

} // namespace
