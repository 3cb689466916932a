// Stops applied by the drain: the engine's stop kinds mapped to stop reasons and to the reasons a
// source file is shown, the marks, breakpoint and exception stops, Source Mode's automatic step
// out, and the work that must wait until the engine has really entered the stopped state.
#include <string.h>

#include <string>

#include "foundation/fnv1a.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_reason_text.h"
#include "session/controller/event_drain.h"
#include "session/settings/settings.h"
#include "synthetic_engine.h"

using DrainStopsTest = SyntheticEngineTest;

static const char kMainPath[] = "Z:\\src\\main.c";

TEST_F(DrainStopsTest, StopKindsGiveReasonsAndShowTheSource) {
    SourceFile* file = OpenFakeSourceFile(kMainPath, "int main;\n");
    ASSERT_NE(file, nullptr);
    hooks.open_result = file;
    const struct {
        u32 kind;
        u32 reason_before;
        u32 step_flags;
        u32 reason_after;
        u16 shown_reason;
    } cases[] = {
        {kStopStepOver, kRunStepOverLineKey, 0, kStopReasonStepOver, kShownStepOver},
        {kStopStepInto, kRunStepIntoLineKey, 0, kStopReasonStepInto, kShownStepInto},
        {kStopStepOut, kRunStepOutKey, 0, kStopReasonStepOut, kShownStepOut},
        {kStopStepOut, kRunStepOutKey, kStepFlagAutoStepOut, kStopReasonAutoStepOut, kShownStepOut},
        {kStopProgramBreakpoint, kRunContinueKey, 0, kStopReasonProgramBreakpoint, kShownProgramBreakpoint},
        {kStopBreakIn, kRunBreakMenu, 0, kRunBreakMenu, kShownBreakIn},
        {kStopBreakIn, kRunBreakKey, 0, kRunBreakKey, kShownBreakIn},
        {kStopBreakIn, kRunBreakToolbar, 0, kStopReasonProgramBreakpoint, kShownBreakIn},
        {kStopBreakIn, kRunBreakCommand, 0, kStopReasonProgramBreakpoint, kShownBreakIn},
        {kStopBreakIn, kRunAttach, 0, kStopReasonProgramBreakpoint, kShownBreakIn},
        {kStopRunToReached, kRunStartStepIntoKey, 0, kStopReasonStartBreakpoint, kShownBreakpointHitOrRunTo},
        {kStopThreadStateApplied, kStopReasonStepOver, 0, kStopReasonStepOver, kShownThreadChanged},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " reason " << row.reason_before);
        hooks.opened.clear();
        hooks.calls.clear();
        app->target_state = kTargetRunning;
        app->reason = row.reason_before;
        app->step_flags = row.step_flags;
        app->selected_frame = 3;
        app->selected_frame_mark = LocationMark{1, 2, 3};
        app->run_to_mark = LocationMark{4, 5, 0};
        app->memory_windows[1].reread_request = 0;
        SetEngineStopped(false);
        Post(StopEvent(row.kind, 0x140001010ull, SourceAt(kMainPath, 12)));
        DebugProcessEngineEvents(app);
        // The memory windows read the target once the engine has entered the stop.
        EXPECT_EQ(app->memory_windows[1].reread_request, 0);
        SetEngineStopped(true);
        DebugProcessEngineEvents(app);

        EXPECT_EQ(app->target_state, kTargetStopped);
        EXPECT_EQ(app->reason, row.reason_after);
        ASSERT_EQ(hooks.opened.size(), 1u);
        EXPECT_EQ(hooks.opened[0], OpenedAt(kMainPath, 12, row.shown_reason));
        EXPECT_EQ(app->stop_mark.file_hash, file->path_hash);
        EXPECT_EQ(app->stop_mark.line, 12u);
        EXPECT_EQ(app->stop_mark.address, 0x140001010ull);
        EXPECT_EQ(app->selected_frame, 0u);
        EXPECT_EQ(app->selected_frame_mark.line, 0u);
        EXPECT_EQ(app->run_to_mark.line, 0u);
        EXPECT_EQ(app->step_flags, 0u);
        EXPECT_EQ(app->memory_windows[1].reread_request, 1);
        EXPECT_EQ(HookCallCount(hooks, "raise_main_window"), 1u);
        EXPECT_EQ(HookCallCount(hooks, "update_function_disassembly"), 1u);
        EXPECT_EQ(HookCallCount(hooks, "memory_windows_reevaluate"), 1u);
    }
}

// The source window takes the focus, unless the user is in the disassembly window: then only its
// tab comes forward.
TEST_F(DrainStopsTest, SourceWindowFocusOrTab) {
    SourceFile* file = OpenFakeSourceFile(kMainPath, "int main;\n");
    hooks.open_result = file;
    static const u8 kChecksum[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (u32 focused : {kFocusedSource, kFocusedDisassembly}) {
        memset(file->requests, 0, sizeof(file->requests));
        file->recheck = 0;
        app->focused_window = focused;
        SourceLocation location = SourceAt(kMainPath, 3);
        location.checksum_kind = kChecksumMd5;
        location.checksum_size = 16;
        location.checksum = kChecksum;
        Post(StopEvent(kStopStepOver, 0x1000, location));
        DebugProcessEngineEvents(app);
        EXPECT_EQ(file->requests[kSourceRequestFocus], focused == kFocusedSource ? 1 : 0);
        EXPECT_EQ(file->requests[kSourceRequestSelectTab], focused == kFocusedDisassembly ? 1 : 0);
        EXPECT_EQ(file->checksum_kind, kChecksumMd5);
        EXPECT_EQ(file->checksum_length, 16);
        EXPECT_EQ(memcmp(file->checksum, kChecksum, 16), 0);
        EXPECT_EQ(file->recheck, 1);
    }
}

// A stop where no source file opens shows the disassembly with the focus; the stop mark keeps only the
// address.
TEST_F(DrainStopsTest, StopWithoutSourceShowsTheDisassembly) {
    for (bool has_path : {false, true}) {
        app->disassembly.ShowWnd = 0;
        app->disassembly.requests.request[kTextRequestFocus] = 0;
        Post(StopEvent(kStopStepOver, 0x7FF000123ull, has_path ? SourceAt("Z:\\gone.c", 4) : SourceLocation{}));
        DebugProcessEngineEvents(app);
        EXPECT_EQ(app->stop_mark.file_hash, 0u);
        EXPECT_EQ(app->stop_mark.line, 0u);
        EXPECT_EQ(app->stop_mark.address, 0x7FF000123ull);
        EXPECT_EQ(app->disassembly.ShowWnd, 1);
        EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], 1);
    }
}

// Selecting a frame moves the selected-frame mark only: the stop mark and the reason stay.
TEST_F(DrainStopsTest, FrameSelectionMovesOnlyItsMark) {
    SourceFile* file = OpenFakeSourceFile(kMainPath, "int main;\n");
    hooks.open_result = file;
    app->target_state = kTargetStopped;
    app->reason = kStopReasonBreakpoint;
    app->stop_mark = LocationMark{file->path_hash, 9, 0x2000};
    Post(StopEvent(kStopFrameSelected, 0x3000, SourceAt(kMainPath, 20), 2));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->selected_frame, 2u);
    EXPECT_EQ(app->selected_frame_mark.file_hash, file->path_hash);
    EXPECT_EQ(app->selected_frame_mark.line, 20u);
    EXPECT_EQ(app->selected_frame_mark.address, 0x3000u);
    EXPECT_EQ(app->stop_mark.line, 9u);
    EXPECT_EQ(app->stop_mark.address, 0x2000u);
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], OpenedAt(kMainPath, 20, kShownFrameSelected));
    EXPECT_EQ(file->requests[kSourceRequestSelectTab], 1);
    EXPECT_EQ(file->requests[kSourceRequestFocus], 0);

    // A frame without source: only the address, and the disassembly is shown without the focus.
    hooks.open_result = nullptr;
    Post(StopEvent(kStopFrameSelected, 0x4000, SourceLocation{}, 5));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->selected_frame, 5u);
    EXPECT_EQ(app->selected_frame_mark.line, 0u);
    EXPECT_EQ(app->selected_frame_mark.address, 0x4000u);
    EXPECT_EQ(app->disassembly.ShowWnd, 1);
    EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], 0);
}

static EngineEvent HitEvent(u32 kind, const void* handle, u64 address, const SourceLocation& location,
                            const char* error) {
    EngineEvent event = {};
    event.kind = kind;
    event.argument = reinterpret_cast<u64>(handle);
    event.address = address;
    event.location = location;
    event.second_argument = reinterpret_cast<u64>(error);
    return event;
}

TEST_F(DrainStopsTest, BreakpointHitsFindTheirBoundRecord) {
    SourceFile* file = OpenFakeSourceFile(kMainPath, "int main;\n");
    hooks.open_result = file;
    BreakpointLocation* location = reinterpret_cast<BreakpointLocation*>(0x9000);
    Breakpoint* pending = BreakpointArrayAppend(&app->breakpoints);
    pending->resolution = kResolutionPending;
    pending->engine_location = location;
    Breakpoint* bound = BreakpointArrayAppend(&app->breakpoints);
    bound->resolution = kResolutionBound;
    bound->engine_location = location;
    strcpy(bound->message, "old");
    u32 bound_id = bound->id;
    std::string long_error(400, 'e');
    app->step_flags = kStepFlagIntoFromSourceLine;

    Post(HitEvent(kEventBreakpointHit, location, 0x1400, SourceAt(kMainPath, 7), long_error.c_str()));
    DebugProcessEngineEvents(app);
    Breakpoint* hit = BreakpointFindById(&app->breakpoints, bound_id);
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(app->last_hit_breakpoint_id, bound_id);
    EXPECT_EQ(std::string(hit->message), long_error.substr(0, kBreakpointMessageSize - 1));
    EXPECT_EQ(file->view.flash_breakpoint_id, bound_id);
    EXPECT_EQ(app->disassembly.view.flash_breakpoint_id, bound_id);
    EXPECT_EQ(app->stop_mark.line, 7u);
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], OpenedAt(kMainPath, 7, kShownBreakpointHitOrRunTo));
    // A breakpoint hit ends the step it interrupted.
    EXPECT_EQ(app->step_flags, 0u);
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.events[0].code, kSessionEventBreakpointHit);
    EXPECT_EQ(hooks.events[0].payload, (std::vector<u8>{static_cast<u8>(bound_id), static_cast<u8>(bound_id >> 8),
                                                        static_cast<u8>(bound_id >> 16), static_cast<u8>(bound_id >> 24)}));

    // No error text empties the message; an unknown location stops without a record or event.
    Post(HitEvent(kEventBreakpointHit, location, 0x1400, SourceAt(kMainPath, 7), nullptr));
    Post(HitEvent(kEventBreakpointHit, reinterpret_cast<void*>(0x9100), 0x1500, SourceLocation{}, nullptr));
    DebugProcessEngineEvents(app);
    EXPECT_STREQ(BreakpointFindById(&app->breakpoints, bound_id)->message, "");
    EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    EXPECT_EQ(hooks.events.size(), 2u);
    EXPECT_EQ(app->stop_mark.address, 0x1500u);
}

TEST_F(DrainStopsTest, ProcessorBreakpointHit) {
    HardwareSlot* slot = reinterpret_cast<HardwareSlot*>(0x7000);
    Breakpoint* record = BreakpointArrayAppend(&app->breakpoints);
    record->kind = kBreakpointProcessor;
    record->resolution = kResolutionBound;
    record->engine_slot = slot;
    u32 id = record->id;
    Post(HitEvent(kEventProcessorBreakpointHit, slot, 0x1800, SourceLocation{}, nullptr));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->reason, kStopReasonProcessorBreakpoint);
    EXPECT_EQ(app->last_hit_breakpoint_id, id);
    EXPECT_EQ(app->disassembly.view.flash_breakpoint_id, 0u);  // no marker flashes for a data breakpoint
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.events[0].code, kSessionEventBreakpointHit);
    EXPECT_STREQ(DebugStopReasonText(static_cast<i32>(app->reason), app->run_mode),
                 "Program stopped because a processor breakpoint was hit");
}

static EngineEvent ExceptionEvent(u32 code, u64 address, const SourceLocation& location, u8 first_chance,
                                  u64 parameter0, u64 parameter1) {
    EngineEvent event = {};
    event.kind = kEventException;
    event.argument = code;
    event.address = address;
    event.location = location;
    event.second_argument = first_chance | (1u << 8);
    event.extra[0] = parameter0;
    event.extra[1] = parameter1;
    return event;
}

TEST_F(DrainStopsTest, ExceptionsRecordTheirMessage) {
    app->run_to_mark = LocationMark{1, 2, 0};
    app->quit_on_clean_exit = 1;
    Post(ExceptionEvent(0xC0000005, 0x140001234ull, SourceAt(kMainPath, 30), 1, 1, 0x10));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->reason, kStopReasonException);
    EXPECT_STREQ(DebugStopReasonText(static_cast<i32>(app->reason), app->run_mode), "");
    EXPECT_EQ(app->exception_show_state, kExceptionShowShown);
    EXPECT_EQ(app->run_to_mark.line, 0u);
    EXPECT_EQ(app->quit_on_clean_exit, 0);
    EXPECT_EQ(app->exception.code, 0xC0000005u);
    EXPECT_EQ(app->exception.first_chance, 1);
    EXPECT_EQ(app->exception.continuable, 1);
    EXPECT_EQ(app->exception.access_kind, 1u);
    EXPECT_EQ(app->exception.accessed_address, 0x10u);
    EXPECT_STREQ(app->exception.source_path, kMainPath);
    EXPECT_EQ(app->exception.line, 30u);
    const char* message =
        "Exception thrown at 0x0000000140001234: 0xC0000005: Access violation writing location 0x0000000000000010.";
    EXPECT_STREQ(app->exception.message, message);
    EXPECT_EQ(hooks.output, std::vector<std::string>{std::string("[stamp] ") + message + "\n"});

    // The second exception replaces the message; without a source file it keeps the first one's path.
    Post(ExceptionEvent(0xC0000094, 0x7FF0001000ull, SourceLocation{}, 0, 0, 0));
    DebugProcessEngineEvents(app);
    EXPECT_STREQ(app->exception.message,
                 "Exception unhandled at 0x0000007FF0001000: 0xC0000094: Integer Divide by Zero");
    EXPECT_STREQ(app->exception.source_path, kMainPath);
    EXPECT_EQ(app->exception.line, 0u);
}

// An exception's stop is shown as the drain applies it, as every other stop is: its source file opens at
// the line (event 200 with reason 7 goes out then, before anything can continue the target), with the
// marks, the disassembly and the focus; once only. Without a source file of its own (the path the last one
// had is not reused) the disassembly comes up with the focus.
TEST_F(DrainStopsTest, AnExceptionIsShownAsItsStopIsApplied) {
    SourceFile* file = OpenFakeSourceFile(kMainPath, "a\nb\nc\n");
    hooks.open_result = file;
    app->run_to_mark = LocationMark{1, 9, 0};
    app->selected_frame = 2;
    app->selected_frame_mark = LocationMark{1, 2, 3};
    Post(ExceptionEvent(0xC0000005, 0x140001234ull, SourceAt(kMainPath, 3), 1, 0, 0));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->exception_show_state, kExceptionShowShown);
    EXPECT_EQ(app->selected_frame, 0u);
    EXPECT_EQ(app->selected_frame_mark.address, 0u);
    EXPECT_EQ(app->run_to_mark.line, 0u);
    EXPECT_EQ(hooks.opened, (std::vector<std::string>{OpenedAt(kMainPath, 3, kShownException)}));
    EXPECT_EQ(file->requests[kSourceRequestFocus], 1);
    EXPECT_EQ(app->stop_mark.file_hash, file->path_hash);
    EXPECT_EQ(app->stop_mark.line, 3u);
    EXPECT_EQ(app->stop_mark.address, 0x140001234u);
    EXPECT_EQ(app->exception_mark.file_hash, file->path_hash);
    EXPECT_EQ(app->exception_mark.line, 3u);
    EXPECT_EQ(HookCallCount(hooks, "update_function_disassembly"), 1u);
    // Once only: the frames that follow show nothing again.
    DebugProcessEngineEvents(app);
    EXPECT_EQ(hooks.opened.size(), 1u);

    app->disassembly.ShowWnd = 0;
    app->disassembly.requests.request[kTextRequestFocus] = 0;
    Post(ExceptionEvent(0xC0000094, 0x7FF0001000ull, SourceLocation{}, 1, 0, 0));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(app->stop_mark.file_hash, 0u);
    EXPECT_EQ(app->stop_mark.address, 0x7FF0001000u);
    EXPECT_EQ(app->exception_mark.file_hash, 0u);
    EXPECT_EQ(app->disassembly.ShowWnd, 1);
    EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], 1);
}

// Source Mode: a step into that began on a source line and stopped without source asks the engine to
// step out. Here the engine refuses (this engine has no thread to step): the stop is shown for what it
// is, the end of the step into, in the disassembly, the refusal is said on the Output and after the
// status, and no later stop reads as the automatic step out's.
TEST_F(DrainStopsTest, AutomaticStepOutThatTheEngineRefusesShowsItsStop) {
    settings->SourceLock = 1;
    SetEngineStopped(true);
    app->reason = kRunStepIntoLineKey;
    app->step_flags = kStepFlagIntoFromSourceLine;
    app->stop_mark = LocationMark{5, 6, 7};
    app->exception_mark = LocationMark{5, 6, 7};
    app->last_hit_breakpoint_id = 9;
    hooks.open_result = nullptr;
    Post(StopEvent(kStopStepInto, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->reason, kStopReasonStepInto);
    EXPECT_EQ(app->stop_mark.address, 0x7FF000100ull);
    EXPECT_EQ(app->stop_mark.line, 0u);
    EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    EXPECT_EQ(app->step_flags, 0u);
    EXPECT_EQ(app->stop_work_due, 0u);
    EXPECT_EQ(app->disassembly.ShowWnd, 1);
    EXPECT_EQ(app->disassembly.requests.request[kTextRequestFocus], 1);
    ASSERT_FALSE(hooks.output.empty());
    EXPECT_EQ(hooks.output.back(),
              "[stamp] Automatic step-out (Source Mode) not done: no return address to step out to (37)\n");
    EXPECT_STREQ(app->action_note, "Automatic step-out (Source Mode) not done: no return address to step out to (37)");
    EXPECT_FALSE(ContinueRequested());

    // The user steps out by hand: that stop is a plain step out.
    Post(StopEvent(kStopStepOut, 0x140001000ull, SourceAt(kMainPath, 40)));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->reason, kStopReasonStepOut);
    EXPECT_STREQ(app->action_note, "");
    EXPECT_STREQ(DebugStopReasonText(static_cast<i32>(app->reason), app->run_mode),
                 "Program stopped because a step-out operation completed");
}

// Without Source Mode, without a step that began on a source line, or for a stop that is not the end of
// a step into, the stop without source is shown in the disassembly.
TEST_F(DrainStopsTest, NoAutomaticStepOutOtherwise) {
    SetEngineStopped(true);
    const struct {
        u8 source_lock;
        u32 step_flags;
        u32 kind;
    } cases[] = {
        {0, kStepFlagIntoFromSourceLine, kStopStepInto},
        {1, 0, kStopStepInto},
        {1, kStepFlagIntoFromSourceLine, kStopBreakIn},
        {1, kStepFlagIntoFromSourceLine, kStopStepOver},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << int(row.source_lock) << " " << row.step_flags << " " << row.kind);
        settings->SourceLock = row.source_lock;
        app->step_flags = row.step_flags;
        app->disassembly.ShowWnd = 0;
        Post(StopEvent(row.kind, 0x7FF000100ull, SourceLocation{}));
        DebugProcessEngineEvents(app);
        EXPECT_EQ(app->stop_mark.address, 0x7FF000100ull);
        EXPECT_EQ(app->step_flags, 0u);
        EXPECT_EQ(app->disassembly.ShowWnd, 1);
    }
}

// A breakpoint that interrupts a step into ends that step: a later stop without source (a break-in
// in a system function) is shown, not stepped out of.
TEST_F(DrainStopsTest, InterruptedStepDoesNotStepOutLater) {
    settings->SourceLock = 1;
    SetEngineStopped(true);
    Breakpoint* record = BreakpointArrayAppend(&app->breakpoints);
    record->resolution = kResolutionBound;
    record->engine_location = reinterpret_cast<BreakpointLocation*>(0x9000);
    app->step_flags = kStepFlagIntoFromSourceLine;
    Post(HitEvent(kEventBreakpointHit, record->engine_location, 0x1400, SourceAt(kMainPath, 7), nullptr));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->step_flags, 0u);

    app->reason = kRunBreakMenu;
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->reason, kRunBreakMenu);
    EXPECT_EQ(app->stop_mark.address, 0x7FF000100ull);
    EXPECT_EQ(app->step_flags, 0u);
    EXPECT_EQ(app->stop_work_due, 0u);
}

// The engine posts a stop before it has entered the stopped state. The main loop tests the engine's
// state on every pass: in between, the drained stop must still read as a stop (not as running, which
// a pipe client or the window would show). Once the engine was seen stopped, a resume it makes by
// itself (ending the process) reads as running again.
TEST_F(DrainStopsTest, DrainedStopReadsStoppedUntilTheEngineResumes) {
    settings->SourceLock = 0;
    const struct {
        const char* name;
        EngineEvent event;
    } cases[] = {
        {"step", StopEvent(kStopStepOver, 0x140001010ull, SourceAt(kMainPath, 12))},
        {"break-in", StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{})},
        {"breakpoint", HitEvent(kEventBreakpointHit, reinterpret_cast<void*>(0x9000), 0x1400, SourceAt(kMainPath, 7),
                                nullptr)},
        {"exception", ExceptionEvent(0xC0000005, 0x140001234ull, SourceAt(kMainPath, 30), 1, 1, 0x10)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SetEngineStopped(false);
        DebugRefreshTargetState(app);
        ASSERT_EQ(app->target_state, kTargetRunning);

        Post(row.event);
        DebugProcessEngineEvents(app);
        for (int pass = 0; pass < 3; pass++) {
            DebugRefreshTargetState(app);
            EXPECT_EQ(app->target_state, kTargetStopped);
        }
        SetEngineStopped(true);
        DebugRefreshTargetState(app);
        EXPECT_EQ(app->target_state, kTargetStopped);
        SetEngineStopped(false);
        DebugRefreshTargetState(app);
        EXPECT_EQ(app->target_state, kTargetRunning);
    }
}
