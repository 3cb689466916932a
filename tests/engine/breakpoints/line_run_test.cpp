// Steps by line over lines that run long. Each case steps the same line three ways: single-stepping
// every instruction of it, running through it at the step's first instruction as the engine does, and
// after a few single steps, so that the run begins part-way through the line; the three must stop at
// the same place, on the same thread at the same stack level, and that place must be the one the line
// table and the debuggee's source say.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "bp_test_support.h"
#include "engine/breakpoints/line_run.h"
#include "engine/breakpoints/stepping.h"
#include "engine/disasm/disasm_decoder.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_lookup.h"

namespace {

u8 g_no_run_to = 0;

// How many single steps a step makes before it runs through its line: every one, none (the engine's
// default), and a few, so that the run also begins part-way through the line.
constexpr u32 kStepEverything = ~0u;
constexpr u32 kAfterSomeSteps = 8;
const u32 kWays[] = {kStepEverything, kLineRunAfterSteps, kAfterSomeSteps};

// A stop as it compares across runs of the program: addresses from the image's base, the stack
// pointer from the one the step began with.
struct Outcome {
    u32 kind = 0;
    u64 reason = 0; // stop reason, or the exception code (0 for a breakpoint hit)
    u64 address = 0;
    u64 ip = 0;
    i64 sp = 0;
    bool step_thread = false; // the stop's thread is the one that stepped
    u32 line = 0;
    u32 step_positions = 0; // where the step looked at the thread on its way
    bool operator==(const Outcome& o) const {
        return kind == o.kind && reason == o.reason && address == o.address && ip == o.ip && sp == o.sp &&
               step_thread == o.step_thread && line == o.line;
    }
};

std::string describe(const Outcome& o) {
    char text[200];
    snprintf(text, sizeof(text), "kind %u reason 0x%llx at +0x%llx (ip +0x%llx, sp %+lld) %s thread, line %u", o.kind,
             static_cast<unsigned long long>(o.reason), static_cast<unsigned long long>(o.address),
             static_cast<unsigned long long>(o.ip), static_cast<long long>(o.sp), o.step_thread ? "the step's" : "another",
             o.line);
    return text;
}

struct LineRunner {
    DebugRun run;
    const char* source; // area/name.c of the debuggee's source; its PDB has the source's name
    ListedLines listing;
    ModuleRecord* module = nullptr;
    u64 base = 0;
    std::vector<u32> section_va;

    explicit LineRunner(const char* file)
        : source(file), listing(read_listed_lines(pdb_of(file).c_str(), strchr(file, '/') + 1)) {}
    static std::string pdb_of(const char* file) {
        std::string name = strchr(file, '/') + 1;
        return name.substr(0, name.size() - 2);
    }
    u32 line(const char* marker) { return marker_line(source, marker); }
    // The marked line's first address as an offset from the image's base (from the listing).
    u64 line_start(const char* marker) {
        auto it = listing.lines.find(line(marker));
        if (it == listing.lines.end() || it->second.empty()) return 0;
        const ListedLine* lowest = &it->second[0];
        for (const ListedLine& l : it->second) {
            if (l.start < lowest->start) lowest = &l;
        }
        if (lowest->section == 0 || lowest->section > section_va.size()) return 0;
        return section_va[lowest->section - 1] + lowest->start;
    }
    bool launch(const char* exe, const char* arguments) {
        if (run.launch(bp_debuggee(exe).c_str(), arguments) != 0) return false;
        module = module_named(run.state, exe);
        if (!module) return false;
        base = module->base;
        for (i32 i = 0; i < module->section_count; i++) section_va.push_back(module->sections[i].VirtualAddress);
        return !listing.lines.empty();
    }
    BreakpointLocation* add_breakpoint(const char* marker) {
        BreakpointLocation* location = nullptr;
        if (engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(), line(marker),
                                               &g_no_run_to, &location) != 0)
            return nullptr;
        return location;
    }
    // Runs to the next hit of the marked line's breakpoint (the hit-th from here), which then goes.
    bool run_to(const char* marker, u32 hit = 1) {
        BreakpointLocation* location = add_breakpoint(marker);
        if (!location) return false;
        bool ok = true;
        for (u32 n = 0; n < hit && ok; n++) {
            EngineEvent stop = {};
            ok = engine_continue_execution(run.state) == 0 && next_stop(run, &stop) &&
                 stop.kind == kEventBreakpointHit && stop.address == location->address;
        }
        engine_remove_breakpoint(run.state, location);
        return ok;
    }
    u64 ip() {
        u64 i = 0, s = 0;
        current_ip_sp(run, &i, &s);
        return i;
    }
    u64 sp() {
        u64 i = 0, s = 0;
        current_ip_sp(run, &i, &s);
        return s;
    }
    // One step, the engine making `after` single steps before it runs through the line.
    Outcome step(u32 (*request)(EngineState*), u32 after) {
        u64 sp_before = sp();
        u32 thread_before = run.state->current_thread ? run.state->current_thread->id : 0;
        run.state->line_run_after = after;
        EngineEvent stop = {};
        Outcome o;
        if (request(run.state) != 0 || !next_stop(run, &stop)) return o;
        o.kind = stop.kind;
        // A breakpoint hit names its location's record, which differs from run to run.
        o.reason = stop.kind == kEventBreakpointHit ? 0 : stop.argument;
        o.address = stop.address - base;
        o.line = stop.location.line;
        o.ip = ip() - base;
        o.sp = static_cast<i64>(sp() - sp_before);
        o.step_thread = run.state->current_thread && run.state->current_thread->id == thread_before;
        o.step_positions = run.state->line_run.single_steps;
        return o;
    }
};

constexpr const char* kRuns = "breakpoints/bp_line_runs.c";
constexpr const char* kOptRuns = "breakpoints/bp_line_runs_opt.c";

// Launches the scenario, runs to the marked line (its hit-th time), steps once each way and returns
// the three outcomes; the program then runs to its end, which must be clean unless `ends` is false.
// before_step, when given, acts on the stopped program just before the step.
std::vector<Outcome> each_way(const char* file, const char* exe, const char* arguments, const char* marker,
                              u32 (*request)(EngineState*), u32 hit = 1, bool ends = true,
                              const std::function<void(LineRunner&)>& before_step = nullptr) {
    std::vector<Outcome> out;
    for (u32 after : kWays) {
        LineRunner r(file);
        EXPECT_TRUE(r.launch(exe, arguments));
        EXPECT_TRUE(r.run_to(marker, hit)) << marker;
        if (before_step) before_step(r);
        out.push_back(r.step(request, after));
        if (ends) EXPECT_EQ(r.run.run_to_exit(), 0u) << "after stepping to " << describe(out.back());
    }
    for (size_t i = 1; i < out.size(); i++)
        EXPECT_EQ(out[i], out[0]) << "stepped after " << kWays[i] << " single steps: " << describe(out[i])
                                  << "\nstepped every instruction: " << describe(out[0]);
    return out;
}

// The instructions of the marked line from its first address up to the next marked line, as the
// program has them; the runner is left where it ran to.
std::vector<std::pair<u64, ZydisDecodedInstruction>> line_instructions(LineRunner& r, const char* marker,
                                                                       const char* next_marker) {
    std::vector<std::pair<u64, ZydisDecodedInstruction>> out;
    u64 end = r.base + r.line_start(next_marker);
    for (u64 at = r.base + r.line_start(marker); at < end;) {
        ZydisDecodedInstruction instruction;
        if (!disasm_decode_at(engine_current_view(r.run.state), at, &instruction)) break;
        out.push_back({at, instruction});
        at += instruction.length;
    }
    return out;
}

// A short run of such a line single-steps far fewer positions when it runs through.
void expect_ran_through(const std::vector<Outcome>& ways, u32 at_most) {
    EXPECT_GT(ways[0].step_positions, 4 * at_most);
    EXPECT_LE(ways[1].step_positions, at_most);
    EXPECT_LE(ways[2].step_positions, at_most + kAfterSomeSteps);
}

// Where a step over or into a line ends, by the way it leaves the line.
struct PlaceCase {
    const char* name;
    const char* file;
    const char* arguments;
    const char* marker;    // the line stepped
    u32 hit;               // the hit of its breakpoint the step starts from
    bool into;             // a step into, else over
    const char* stop_at;   // the marked line whose first address the step ends at
    i64 sp;                // the stack pointer there from the step's start (kAnySp: deeper, any)
    u32 ran_through_within; // the most positions a run through the line looks at (0: not checked)
};

constexpr i64 kAnySp = 1;

const PlaceCase kPlaces[] = {
    // The loop's last pass falls through the end of the line.
    {"FallThroughItsEnd", kRuns, "fall 300", "fall_line", 1, false, "fall_after", 0, 2},
    // A goto out of the loop to a later line, and the loop's own end.
    {"BranchToALaterLine", kRuns, "branch 300", "branch_line", 1, false, "found", 0, 2},
    {"LoopToItsEnd", kRuns, "branch 300", "branch_line", 2, false, "not_found", 0, 2},
    // A call through a pointer every 64th pass: run over, and entered by a step into.
    {"CallThroughAPointerOver", kRuns, "pointer 300", "pointer_line", 1, false, "pointer_after", 0, 2},
    {"CallThroughAPointerInto", kRuns, "pointer 300", "pointer_line", 1, true, "scale_entry", -8, 3},
    // The same line deeper in a recursion runs on to the step's own level; a step into enters the first call.
    {"RecursionOver", kRuns, "recurse 200", "recurse_line", 1, false, "recurse_after", 0, 2},
    {"RecursionInto", kRuns, "recurse 200", "recurse_line", 1, true, "nested_entry", kAnySp, 3},
    // Optimised: an always-inline callee's loops that the line table gives to the calling line, and a switch
    // loop whose jump table is looked at once a pass.
    {"InlinedLoopsOver", kOptRuns, "400", "opt_inline_line", 1, false, "opt_after", 0, 2},
    {"InlinedLoopsInto", kOptRuns, "400", "opt_inline_line", 1, true, "opt_after", 0, 2},
    {"OptimisedSwitch", kOptRuns, "400", "opt_switch_line", 1, false, "opt_switch_after", 0, 0},
};

class LineRunPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LineRunPlaces, TheStepEndsWhereTheSingleStepsEnd) {
    const PlaceCase& c = GetParam();
    const char* exe = c.file == kRuns ? "bp_line_runs.exe" : "bp_line_runs_opt.exe";
    std::vector<Outcome> ways = each_way(c.file, exe, c.arguments, c.marker,
                                         c.into ? engine_step_into_by_line : engine_step_over_by_line, c.hit);
    LineRunner at(c.file);
    ASSERT_TRUE(at.launch(exe, c.arguments));
    EXPECT_EQ(ways[0].kind, kEventStopped);
    EXPECT_EQ(ways[0].reason, c.into ? kStopStepInto : kStopStepOver);
    EXPECT_EQ(ways[0].address, at.line_start(c.stop_at));
    EXPECT_EQ(ways[0].line, at.line(c.stop_at));
    EXPECT_TRUE(ways[0].step_thread);
    if (c.sp == kAnySp) EXPECT_LT(ways[0].sp, 0);
    else EXPECT_EQ(ways[0].sp, c.sp);
    if (c.ran_through_within) expect_ran_through(ways, c.ran_through_within);
}

INSTANTIATE_TEST_SUITE_P(Exits, LineRunPlaces, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(LineRuns, BreakpointsInAndAfterTheLineActAsTheSingleStepsMeetThem) {
    // A breakpoint on the line's first instruction, which every pass runs, whose condition holds in one pass:
    // the passes before run on, that one stops as the breakpoint's hit.
    auto conditional = [](const char* condition) {
        return [condition](LineRunner& r) {
            BreakpointLocation* in_line = r.add_breakpoint("fall_line");
            ASSERT_NE(in_line, nullptr);
            ASSERT_EQ(engine_set_breakpoint_condition(r.run.state, in_line, condition), 0u);
        };
    };
    std::vector<Outcome> holds = each_way(kRuns, "bp_line_runs.exe", "fall 300", "fall_line", engine_step_over_by_line,
                                          1, true, conditional("n == 150"));
    std::vector<Outcome> never = each_way(kRuns, "bp_line_runs.exe", "fall 300", "fall_line", engine_step_over_by_line,
                                          1, true, conditional("n < 0"));
    // An unconditional breakpoint where the line is left: the step ends there, before it.
    std::vector<Outcome> at_exit = each_way(kRuns, "bp_line_runs.exe", "fall 300", "fall_line",
                                            engine_step_over_by_line, 1, true,
                                            [](LineRunner& r) { ASSERT_NE(r.add_breakpoint("fall_after"), nullptr); });
    LineRunner at(kRuns);
    ASSERT_TRUE(at.launch("bp_line_runs.exe", "fall 300"));
    EXPECT_EQ(holds[0].kind, kEventBreakpointHit);
    EXPECT_EQ(holds[0].address, at.line_start("fall_line"));
    EXPECT_EQ(never[0].kind, kEventStopped);
    EXPECT_EQ(never[0].reason, kStopStepOver);
    EXPECT_EQ(never[0].address, at.line_start("fall_after"));
    EXPECT_EQ(at_exit[0].kind, kEventStopped);
    EXPECT_EQ(at_exit[0].reason, kStopStepOver);
    EXPECT_EQ(at_exit[0].address, at.line_start("fall_after"));
    expect_ran_through(at_exit, 2);
}

TEST(LineRuns, AReturnOnTheLineStopsInTheCallerAfterTheCall) {
    // The breakpoint on the one-line function binds at its first instruction: the step runs the whole
    // function, its loop and its return.
    std::vector<Outcome> ways =
        each_way(kRuns, "bp_line_runs.exe", "return 300", "sum_to_line", engine_step_over_by_line);
    LineRunner at(kRuns);
    ASSERT_TRUE(at.launch("bp_line_runs.exe", "return 300"));
    EXPECT_EQ(ways[0].reason, kStopStepOver);
    EXPECT_EQ(ways[0].line, at.line("return_call"));
    EXPECT_GT(ways[0].address, at.line_start("return_call"));
    EXPECT_LT(ways[0].address, at.line_start("return_after"));
    EXPECT_EQ(ways[0].sp, 8); // the return address popped
    expect_ran_through(ways, 3);
}

TEST(LineRuns, AnIndirectJumpInTheLineIsSingleSteppedAndTheLineRunsOn) {
    {
        LineRunner at(kRuns);
        ASSERT_TRUE(at.launch("bp_line_runs.exe", "switch 300"));
        ASSERT_TRUE(at.run_to("switch_line"));
        bool jump_table = false;
        for (const auto& i : line_instructions(at, "switch_line", "switch_after"))
            jump_table = jump_table || (i.second.meta.category == ZYDIS_CATEGORY_UNCOND_BR && !i.second.raw.imm[0].is_relative);
        EXPECT_TRUE(jump_table) << "the switch line holds no indirect jump";
    }
    std::vector<Outcome> ways = each_way(kRuns, "bp_line_runs.exe", "switch 300", "switch_line", engine_step_over_by_line);
    LineRunner at(kRuns);
    ASSERT_TRUE(at.launch("bp_line_runs.exe", "switch 300"));
    EXPECT_EQ(ways[0].reason, kStopStepOver);
    EXPECT_EQ(ways[0].address, at.line_start("switch_after"));
    // One look a pass at the jump, against a dozen instructions a pass.
    EXPECT_GT(ways[0].step_positions, 5 * 300u);
    EXPECT_LE(ways[1].step_positions, 300u + 4);
}

TEST(LineRuns, AnExceptionInsideTheLineStopsAtTheFaultingInstruction) {
    u64 divide = 0;
    {
        LineRunner at(kRuns);
        ASSERT_TRUE(at.launch("bp_line_runs.exe", "divide 300"));
        ASSERT_TRUE(at.run_to("divide_line"));
        for (const auto& i : line_instructions(at, "divide_line", "divide_after")) {
            if (!divide && (i.second.mnemonic == ZYDIS_MNEMONIC_IDIV || i.second.mnemonic == ZYDIS_MNEMONIC_DIV))
                divide = i.first - at.base;
        }
    }
    ASSERT_NE(divide, 0u) << "no division on the line";
    std::vector<Outcome> ways =
        each_way(kRuns, "bp_line_runs.exe", "divide 300", "divide_line", engine_step_over_by_line, 1, false);
    EXPECT_EQ(ways[0].kind, kEventException);
    EXPECT_EQ(ways[0].reason, 0xC0000094u); // integer division by zero
    EXPECT_EQ(ways[0].address, divide);
    EXPECT_EQ(ways[0].ip, divide);
    expect_ran_through(ways, 2);
}

TEST(LineRuns, ALineInWritableCodeThatRewritesItselfIsFollowedAsItRuns) {
    // The loop turns a nop of its own into a jump to a later line on its 100th pass: a decoding made before
    // that pass knows no such way out, and single steps see the jump as it is when it runs.
    std::vector<Outcome> ways =
        each_way(kRuns, "bp_line_runs.exe", "rewrite 300", "rewrite_line", engine_step_over_by_line);
    LineRunner at(kRuns);
    ASSERT_TRUE(at.launch("bp_line_runs.exe", "rewrite 300"));
    EXPECT_EQ(ways[0].kind, kEventStopped);
    EXPECT_EQ(ways[0].reason, kStopStepOver);
    EXPECT_EQ(ways[0].address, at.line_start("rewrite_after"));
    // Writable code is single-stepped whatever the engine is told.
    EXPECT_GT(ways[1].step_positions, 100u);
}

TEST(LineRuns, OtherThreadsRunningTheLinePassItsBreakpointsUnstopped) {
    // The main thread steps into the one-line function and over its line while the worker runs the
    // same function again and again.
    std::vector<Outcome> overs;
    for (u32 after : kWays) {
        LineRunner r(kRuns);
        ASSERT_TRUE(r.launch("bp_line_runs.exe", "threads 400"));
        ASSERT_TRUE(r.run_to("threads_call"));
        Outcome into = r.step(engine_step_into_by_line, after);
        EXPECT_EQ(into.reason, kStopStepInto);
        EXPECT_EQ(into.address, r.line_start("sum_to_line"));
        EXPECT_TRUE(into.step_thread);
        Outcome over = r.step(engine_step_over_by_line, after);
        EXPECT_EQ(over.kind, kEventStopped) << describe(over);
        EXPECT_EQ(over.reason, kStopStepOver);
        EXPECT_TRUE(over.step_thread);
        EXPECT_EQ(over.line, r.line("threads_call"));
        EXPECT_GT(over.address, r.line_start("threads_call"));
        EXPECT_LT(over.address, r.line_start("threads_after"));
        EXPECT_EQ(r.run.run_to_exit(), 0u);
        overs.push_back(over);
    }
    for (size_t i = 1; i < overs.size(); i++) EXPECT_EQ(overs[i], overs[0]) << describe(overs[i]);
}

TEST(LineRuns, ABreakpointAnotherThreadHitsMeanwhileIsTheStop) {
    for (u32 after : kWays) {
        LineRunner r(kRuns);
        ASSERT_TRUE(r.launch("bp_line_runs.exe", "threads 300"));
        ASSERT_TRUE(r.run_to("threads_wait"));
        // The line lets the worker go and waits for it, which meets this breakpoint first.
        BreakpointLocation* mark = r.add_breakpoint("worker_mark_body");
        ASSERT_NE(mark, nullptr);
        Outcome wait = r.step(engine_step_over_by_line, after);
        EXPECT_EQ(wait.kind, kEventBreakpointHit) << describe(wait);
        EXPECT_EQ(wait.address, mark->address - r.base);
        EXPECT_FALSE(wait.step_thread);
        ASSERT_EQ(engine_remove_breakpoint(r.run.state, mark), 0u);
        // The step was called off with the stop: the program runs on to its end.
        EXPECT_EQ(r.run.run_to_exit(), 0u);
    }
}

TEST(LineRuns, StopDebuggingAndDetachDuringARunThroughLeaveNothingBehind) {
    {
        // Ended while it runs through the line: the run ends with the code given.
        LineRunner r(kRuns);
        ASSERT_TRUE(r.launch("bp_line_runs.exe", "spin 4000000000"));
        ASSERT_TRUE(r.run_to("spin_line"));
        ASSERT_EQ(engine_step_over_by_line(r.run.state), 0u);
        Sleep(300);
        ASSERT_FALSE(r.run.is_stopped()) << "the step over a loop of seconds ended at once";
        ASSERT_EQ(engine_terminate_process(r.run.state, 7), 0u);
        int exited = r.run.wait_for(kEventProcessExited);
        ASSERT_GE(exited, 0);
        EXPECT_EQ(r.run.events[exited].event.argument, 7u);
    }
    // Detached from while it runs through the line: the program finishes the loop on its own and its check
    // of the total holds. An int3 of the step left in its code would end it with an unhandled breakpoint.
    LineRunner r(kRuns);
    ASSERT_TRUE(r.launch("bp_line_runs.exe", "spin 3000000000"));
    ASSERT_TRUE(r.run_to("spin_line"));
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, r.run.process_id);
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(engine_step_over_by_line(r.run.state), 0u);
    Sleep(300);
    EXPECT_FALSE(r.run.is_stopped()) << "the step over a loop of seconds ended at once";
    ASSERT_EQ(engine_detach(r.run.state), 0u);
    int detached = r.run.wait_for(kEventRunDetached);
    ASSERT_GE(detached, 0);
    EXPECT_EQ(r.run.events[detached].event.argument, 0u); // detached cleanly
    EXPECT_EQ(WaitForSingleObject(process, 120000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
}

TEST(LineRuns, AMillionPassesOfAnInlinedLoopEndInTheProgramsOwnTime) {
    // About ten million instructions: single-stepped, hours under Wine; run through, milliseconds.
    LineRunner r(kOptRuns);
    ASSERT_TRUE(r.launch("bp_line_runs_opt.exe", "1048576"));
    ASSERT_TRUE(r.run_to("opt_inline_line"));
    Outcome over = r.step(engine_step_over_by_line, kLineRunAfterSteps);
    EXPECT_EQ(over.kind, kEventStopped) << "the step did not end";
    EXPECT_EQ(over.reason, kStopStepOver);
    EXPECT_EQ(over.address, r.line_start("opt_after"));
    EXPECT_EQ(r.run.run_to_exit(), 0u);
}

} // namespace
