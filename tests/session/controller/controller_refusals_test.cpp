// Real runs at the edges: an action taken right after a stop reached the session but before the engine
// entered it, and Source Mode's step out where there is nowhere to step out to. (A run whose events
// overflow the engine's event ring is the drain tests' and the engine state's: under Wine a program
// needs minutes to start and end the thousands of threads it would take.)
#include <string>

#include "bp_test_support.h"
#include "controller_run_support.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/headless/headless_actions.h"
#include "session/settings/settings.h"

namespace {

const char kProgramSource[] = "controller/ctl_program.c";

class ControllerRefusalsTest : public ControllerRunTest {
protected:
    // Starts the program and runs it to its breakpoint in square; the breakpoint's id.
    u32 StopInSquare() {
        Configure("ctl_program.exe", "exit 0");
        u32 id = BreakpointAddAtFunction(app, "square", 0, nullptr);
        DebugStart(app, SessionConfigCurrent(app), 0, nullptr, 0, kRunStartKey);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        EXPECT_TRUE(WaitForStop());
        EXPECT_EQ(app->reason, kStopReasonBreakpoint);
        return id;
    }
};
const char kEdgesSource[] = "controller/ctl_edges.c";

// The texts of the Output lines that begin with the prefix (after the time stamp).
std::vector<std::string> OutputWith(const HookRecorder& hooks, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : hooks.output) {
        if (line.compare(0, 8 + prefix.size(), "[stamp] " + prefix) == 0) found.push_back(line);
    }
    return found;
}

// Run to cursor in the moment between a stop reaching the session and the engine entering it: the engine
// still counts as running. Nothing is planted, no mark is left, and the user hears why; the next continue
// runs to the end instead of stopping at that line "at entry point". A step in that moment does nothing
// either, and says so.
TEST_F(ControllerRefusalsTest, RunToCursorRightAfterAStopLeavesNothingBehind) {
    u32 id = StopInSquare();
    ASSERT_EQ(app->reason, kStopReasonBreakpoint);

    dbg_set_stopped(app->engine, false);  // the engine has not entered the stop yet
    hooks.output.clear();
    size_t events = hooks.events.size();
    std::string source = SourcePath(kProgramSource);
    DebugRunToLocation(app, source.c_str(), marker_line(kProgramSource, "main_return"), kRunToFromKey);
    EXPECT_EQ(HeadlessStepOver(app, kRunStepOverLineKey, 0), static_cast<u32>(kResultTargetRunning));
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(app->run_to_mark.line, 0u);
    EXPECT_EQ(hooks.events.size(), events);
    EXPECT_EQ(hooks.output,
              (std::vector<std::string>{
                  "[stamp] Run to Cursor not done: the target has not finished stopping yet; try again\n",
                  "[stamp] Step Over not done: the target has not finished stopping yet; try again\n"}));

    dbg_set_stopped(app->engine, true);  // now it has
    BreakpointDelete(app, id);
    ContinueToExitWithoutStop(0);
}

// The engine's first read of one byte through the current view, which marks the target running as soon as it
// is made: the one-shot breakpoint of a run to cursor goes in, and then the engine refuses the continue.
struct RunningAfterPlanting {
    static EngineState* engine;
    static MemoryReadCallback read;
    static u64 address;  // where the byte was read, 0 before
    static u8 byte;
    static bool Read(u64 at, void* buffer, u64 size, u64* out_count, void* user) {
        bool ok = read(at, buffer, size, out_count, user);
        if (ok && size == 1 && address == 0) {
            address = at;
            byte = *static_cast<u8*>(buffer);
            dbg_set_stopped(engine, false);
        }
        return ok;
    }
};
EngineState* RunningAfterPlanting::engine;
MemoryReadCallback RunningAfterPlanting::read;
u64 RunningAfterPlanting::address;
u8 RunningAfterPlanting::byte;

// A run to cursor (by line, by address) whose continue the engine refuses once its one-shot breakpoint is in:
// the breakpoint is taken back (the program's byte is in its memory again), no mark stays, and the user hears
// why. The run goes on later through both places without stopping.
TEST_F(ControllerRefusalsTest, RunToCursorWhoseContinueIsRefusedTakesItsBreakpointBack) {
    u32 id = StopInSquare();
    ASSERT_EQ(app->reason, kStopReasonBreakpoint);
    std::string source = SourcePath(kProgramSource);
    // Each returns what the call answered; DebugRunToLocation answers nothing (~0u).
    const struct {
        const char* name;
        const char* marker;
        u32 (*act)(AppState* app, const char* path, u32 line, u64 address);
    } cases[] = {
        {"by line", "main_return",
         [](AppState* app, const char* path, u32 line, u64) {
             DebugRunToLocation(app, path, line, kRunToFromKey);
             return ~0u;
         }},
        {"by address", "compute_after_loop",
         [](AppState* app, const char*, u32, u64 address) {
             return DebugRunToAddress(app, address, kRunToCursorMenu);
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        u32 line = marker_line(kProgramSource, row.marker);
        u64 address = engine_address_of_file_line(app->engine, source.c_str(), line);
        ASSERT_NE(address, 0u);
        MemoryView* view = engine_current_view(app->engine);
        RunningAfterPlanting::engine = app->engine;
        RunningAfterPlanting::read = view->read;
        RunningAfterPlanting::address = 0;
        view->read = RunningAfterPlanting::Read;
        hooks.output.clear();
        size_t events = hooks.events.size();
        u32 result = row.act(app, source.c_str(), line, address);
        view->read = RunningAfterPlanting::read;
        dbg_set_stopped(app->engine, true);

        ASSERT_EQ(RunningAfterPlanting::address, address);
        EXPECT_NE(RunningAfterPlanting::byte, 0xCC);
        u8 in_target = 0;
        SIZE_T got = 0;
        ASSERT_TRUE(ReadProcessMemory(app->engine->process, reinterpret_cast<void*>(address), &in_target, 1, &got));
        ASSERT_EQ(in_target, RunningAfterPlanting::byte);
        EXPECT_EQ(app->engine->one_shot_address, 0u);
        if (result != ~0u) EXPECT_EQ(result, static_cast<u32>(kResultTargetRunning));
        EXPECT_EQ(app->target_state, kTargetStopped);
        EXPECT_EQ(app->reason, kStopReasonBreakpoint);
        EXPECT_EQ(app->run_to_mark.line, 0u);
        EXPECT_EQ(app->run_to_mark.address, 0u);
        EXPECT_EQ(hooks.events.size(), events);
        EXPECT_EQ(hooks.output,
                  std::vector<std::string>{
                      "[stamp] Run to Cursor not done: the target has not finished stopping yet; try again\n"});
    }

    BreakpointDelete(app, id);
    ContinueToExitWithoutStop(0);
}

// Source Mode: a step into from a source line into code that lies in no module (the program wrote it
// into memory of its own) has no return address the engine can find. The refused step out shows the
// stop where it is, in the disassembly, and says why; the run goes on normally from there.
TEST_F(ControllerRefusalsTest, AutomaticStepOutWithNowhereToGo) {
    settings->SourceLock = 1;
    std::string source = SourcePath(kEdgesSource);
    SourceFile* file = OpenFakeSourceFile(source.c_str(), "text\n");
    hooks.open_result = file;
    Configure("ctl_edges.exe");
    DebugRunToLocation(app, source.c_str(), marker_line(kEdgesSource, "jit_call"), kRunToFromMenu);
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(app->stop_mark.line, marker_line(kEdgesSource, "jit_call"));

    hooks.output.clear();
    app->disassembly.ShowWnd = 0;
    ASSERT_EQ(HeadlessStepInto(app, kRunStepIntoLineKey, 0), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonStepInto);
    EXPECT_NE(app->stop_mark.address, 0u);
    EXPECT_EQ(app->stop_mark.line, 0u);
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "");
    EXPECT_EQ(app->disassembly.ShowWnd, 1);
    EXPECT_EQ(app->step_flags, 0u);
    EXPECT_EQ(OutputWith(hooks, "Automatic step-out (Source Mode) not done: no return address to step out to (37)")
                  .size(),
              1u);

    ContinueToExitWithoutStop(7);
}

}  // namespace
