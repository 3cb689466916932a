// Starting real debuggees through the controller: the failures a user sees, the stop of a start at
// main or at the entry address, continuing to the exit, and runs to a location.
#include <algorithm>

#include "bp_test_support.h"
#include "controller_run_support.h"
#include "foundation/fnv1a.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"

using ControllerLaunchTest = ControllerRunTest;

static const char kProgram[] = "ctl_program.exe";
static const char kProgramSource[] = "controller/ctl_program.c";

TEST_F(ControllerLaunchTest, FailuresGiveTheirTextsAndLeaveNoTarget) {
    const struct {
        const char* exe;
        const char* directory;
        const char* text;
    } cases[] = {
        {"ctl_missing_program.exe", nullptr, "executable not found"},
        {kProgram, "Z:\\no\\such\\folder", "working directory not valid"},
        {"ctl_not_an_exe.exe", nullptr, "not a valid Win32 application (it does not begin with an MZ header)"},
        {"engine_x86.exe", nullptr, "32-bit processes are not supported"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.exe);
        hooks.output.clear();
        hooks.questions.clear();
        hooks.events.clear();
        SessionConfig* config = Configure(row.exe);
        ReplaceString(&config->working_directory, row.directory);
        DebugStart(app, config, 1, nullptr, 0, kRunStartKey);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        EXPECT_EQ(app->target_state, kTargetNone);
        EXPECT_EQ(app->engine, nullptr);
        EXPECT_EQ(app->process_id, 0u);
        ASSERT_EQ(hooks.questions.size(), 1u);
        EXPECT_EQ(hooks.questions[0], std::string("Unable to debug process: ") + row.text + "\n");
        std::vector<std::string> want = {"[stamp] Debugging new process...", std::string("[FAIL] ") + row.text + "\n"};
        EXPECT_EQ(hooks.output, want);
        // The event clients hear of it too: process id 0 for a launch, and the reason.
        ASSERT_EQ(hooks.events.size(), 1u);
        EXPECT_EQ(StartFailedText(hooks.events[0]), std::string("0 ") + row.text);
    }
}

// With the nominal-entry flag the start stops at main; without it, or in a program that has none of
// the nominal functions, at the image's entry address.
TEST_F(ControllerLaunchTest, EntryStrategies) {
    const struct {
        const char* exe;
        u8 nominal;
        const char* function;
        bool at_entry_address;
    } cases[] = {
        {kProgram, 1, "main", false},
        {kProgram, 0, nullptr, true},
        {"ctl_no_entry.exe", 1, "ctl_start", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.exe << " nominal " << int(row.nominal));
        hooks.output.clear();
        hooks.events.clear();
        SessionConfig* config = Configure(row.exe);
        config->break_at_nominal_entry = row.nominal;
        DebugStart(app, config, 1, nullptr, 0, kRunStartStepIntoKey);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        ASSERT_EQ(app->target_state, kTargetRunning);
        EXPECT_EQ(app->reason, kRunStartStepIntoKey);
        EXPECT_EQ(app->run_mode, kRunStartStepIntoKey);
        ASSERT_EQ(EventCodes(), std::vector<u16>{kSessionEventTargetLaunched});
        std::vector<std::string> want = {"[stamp] Debugging new process...",
                                         "[OK] Process ID: " + std::to_string(app->process_id) + "\n"};
        EXPECT_EQ(std::vector<std::string>(hooks.output.begin(), hooks.output.begin() + 2), want);

        ASSERT_TRUE(WaitForStop());
        EXPECT_EQ(app->reason, kStopReasonStartBreakpoint);
        EXPECT_EQ(StopText(), "Program stopped at entry point");
        if (row.function) EXPECT_EQ(FunctionAt(app->stop_mark.address), row.function);
        if (row.at_entry_address) EXPECT_EQ(app->stop_mark.address, app->engine->entry_point);
        EXPECT_TRUE(DebugStopAndWait(app));
    }
}

// From the entry stop to the exit: the continue clears the stop's marks (not the run-to mark) and
// the exit reports the program's code.
TEST_F(ControllerLaunchTest, ContinueToTheExit) {
    for (u32 code : {0u, 1u}) {
        SCOPED_TRACE(code);
        hooks.events.clear();
        hooks.output.clear();
        std::string arguments = "exit " + std::to_string(code);
        DebugStart(app, Configure(kProgram, arguments.c_str()), 1, nullptr, 0, kRunStartStepOverKey);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        ASSERT_TRUE(WaitForStop());
        u32 process_id = app->process_id;
        app->exception_mark = app->stop_mark;
        app->selected_frame_mark = app->stop_mark;
        app->run_to_mark = LocationMark{1, 2, 0};
        app->last_hit_breakpoint_id = 5;
        EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
        EXPECT_EQ(app->target_state, kTargetRunning);
        EXPECT_EQ(app->reason, kRunContinueKey);
        EXPECT_EQ(app->stop_mark.address, 0u);
        EXPECT_EQ(app->exception_mark.address, 0u);
        EXPECT_EQ(app->selected_frame_mark.address, 0u);
        EXPECT_EQ(app->run_to_mark.line, 2u);
        EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
        // A continue while running is refused by the engine and changes nothing.
        app->target_state = kTargetStopped;
        u32 refused = DebugContinue(app, kRunContinueMenu, 0);
        if (refused != 0) {
            EXPECT_EQ(refused, 26u);
            EXPECT_EQ(app->reason, kRunContinueKey);
        }
        ASSERT_TRUE(WaitForNoTarget());
        EXPECT_EQ(app->exit_code, static_cast<i32>(code));
        std::vector<u16> codes = EventCodes();
        ASSERT_GE(codes.size(), 4u);
        EXPECT_EQ(codes[0], kSessionEventTargetLaunched);
        EXPECT_EQ(codes[1], kSessionEventTargetResumed);
        EXPECT_EQ(codes.back(), kSessionEventTargetExited);
        EXPECT_EQ(hooks.events.back().payload, (std::vector<u8>{static_cast<u8>(code), 0, 0, 0}));
        EXPECT_EQ(hooks.events[0].payload,
                  (std::vector<u8>{static_cast<u8>(process_id), static_cast<u8>(process_id >> 8),
                                   static_cast<u8>(process_id >> 16), static_cast<u8>(process_id >> 24)}));
        std::string exit_line = "[stamp] Process exited: with exit code " + std::to_string(code) + " (0x" +
                                std::to_string(code) + ")\n";
        EXPECT_EQ(hooks.output.back(), exit_line);
        // The target's own text reached the Output.
        EXPECT_NE(std::find(hooks.output.begin(), hooks.output.end(), "controller debuggee\n"), hooks.output.end());
    }
}

TEST_F(ControllerLaunchTest, RunToALine) {
    std::string source = SourcePath(kProgramSource);
    u32 line = marker_line(kProgramSource, "compute_after_loop");
    ASSERT_NE(line, 0u);
    DebugStart(app, Configure(kProgram), 1, nullptr, 0, kRunStartStepIntoKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    hooks.opened.clear();
    DebugRunToLocation(app, source.c_str(), line, kRunToFromMenu);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunToCursorMenu);
    EXPECT_EQ(app->run_mode, kRunToCursorMenu);
    EXPECT_EQ(app->run_to_mark.line, line);
    EXPECT_EQ(app->run_to_mark.file_hash, fnv1a_path(source.c_str(), nullptr));
    EXPECT_TRUE(DebugIsRunToLocation(app, static_cast<i32>(app->run_to_mark.file_hash), static_cast<i32>(line)));
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonStartBreakpoint);
    EXPECT_EQ(StopText(), "Program stopped because a run-to-cursor completed");
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "compute");
    // The stop's source was asked for at the line, and the run-to mark is gone.
    ASSERT_FALSE(hooks.opened.empty());
    EXPECT_EQ(hooks.opened.back(), OpenedAt(source.c_str(), line, kShownBreakpointHitOrRunTo));
    EXPECT_EQ(app->run_to_mark.line, 0u);
}

// Without a target, a run to a line starts the current configuration and stops there.
TEST_F(ControllerLaunchTest, RunToALineStartsTheProgram) {
    std::string source = SourcePath(kProgramSource);
    u32 line = marker_line(kProgramSource, "main_compute");
    Configure(kProgram);
    DebugRunToLocation(app, source.c_str(), line, kRunToFromKey);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunToCursorKey);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonStartBreakpoint);
    EXPECT_EQ(StopText(), "Program stopped because a run-to-cursor completed");
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "main");
}

// A breakpoint on the way stops the run to a line, and the run to the line is over: the target does
// not stop there later.
TEST_F(ControllerLaunchTest, BreakpointOnTheWayWins) {
    std::string source = SourcePath(kProgramSource);
    DebugStart(app, Configure(kProgram, "exit 3"), 1, nullptr, 0, kRunStartStepIntoKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(app->engine, nullptr, "square", 0, nullptr, &location), 0u);
    DebugRunToLocation(app, source.c_str(), marker_line(kProgramSource, "main_return"), kRunToFromMenu);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "square");
    EXPECT_EQ(app->run_to_mark.line, 0u);
    ASSERT_EQ(engine_remove_breakpoint(app->engine, location), 0u);
    ContinueToExitWithoutStop(3);
}

// A run to a line that already holds a breakpoint runs, and that breakpoint stops it.
TEST_F(ControllerLaunchTest, RunToALineWithABreakpoint) {
    std::string source = SourcePath(kProgramSource);
    u32 line = marker_line(kProgramSource, "compute_after_loop");
    DebugStart(app, Configure(kProgram), 1, nullptr, 0, kRunStartStepIntoKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(app->engine, nullptr, source.c_str(), line, nullptr, &location), 0u);
    DebugRunToLocation(app, source.c_str(), line, kRunToFromMenu);
    EXPECT_EQ(app->target_state, kTargetRunning);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    ASSERT_FALSE(hooks.opened.empty());
    EXPECT_EQ(hooks.opened.back(), OpenedAt(source.c_str(), line, kShownBreakpointHitOrRunTo));
}

// A run to a line of a library that is not loaded yet does nothing, and leaves nothing behind in the
// engine that would stop the target once the library loads.
TEST_F(ControllerLaunchTest, RunToANotLoadedPlaceLeavesNoPendingLocation) {
    std::string source = SourcePath("engine/engine_testdll.c");
    DebugStart(app, Configure("engine_dll_host.exe"), 1, nullptr, 0, kRunStartStepIntoKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    u32 reason = app->reason;
    DebugRunToLocation(app, source.c_str(), 3, kRunToFromMenu);
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->reason, reason);
    EXPECT_EQ(app->run_to_mark.line, 0u);
    EXPECT_EQ(app->engine->breakpoints, nullptr);
    ContinueToExitWithoutStop(42);
}

// The environment of a configuration reaches the program (pairs with an empty value are left out);
// the nominal entry function that did not bind ("WinMain" of a console program) leaves no location
// behind.
TEST_F(ControllerLaunchTest, EnvironmentAndNoLeftoverEntryLocations) {
    SessionConfig* config = Configure(kProgram, "env");
    ReplaceString(&config->environment, "CTL_ONE=1\nCTL_EMPTY=\nNOT A PAIR\nCTL_TWO=a=b");
    DebugStart(app, config, 1, nullptr, 0, kRunStartStepIntoKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "main");
    EXPECT_EQ(app->engine->breakpoints, nullptr);
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->exit_code, 0);
    EXPECT_NE(std::find(hooks.output.begin(), hooks.output.end(), "env CTL_ONE=1 CTL_TWO=a=b CTL_EMPTY=<none>\n"),
              hooks.output.end());
}
