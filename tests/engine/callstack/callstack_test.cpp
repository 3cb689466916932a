// Call stacks of a real debuggee under Wine: every frame checked against the return addresses and
// call-site lines that the program reports about itself, the frame limit, the folding of an
// overflowed recursion, and the snapshot read back byte by byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "callstack_snapshot_reader.h"
#include "callstack_test_support.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/stack/callstack.h"
#include "engine/watches/evaluation_target.h"
#include "engine_test_support.h"
#include "expr/eval.h"
#include "expr/expr_parser.h"
#include "expr/named_values.h"
#include "expr/value_ops.h"
#include "expr/value_record.h"
#include "symbols/line_queries.h"
#include "symbols/nearest_symbol.h"

namespace {

// What the debuggee said: "ret <function> <hex>", "site <function> <line>", "depth <hex>",
// "entry <function> <hex>".
struct Reports {
    std::map<std::string, std::vector<u64>> returns;
    std::map<std::string, u64> entries;
    std::map<std::string, u32> sites;
    u64 depth_address = 0;
};

Reports collect_reports(const DebugRun& run) {
    Reports reports;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        char word[16] = {}, name[64] = {};
        unsigned long long value = 0;
        if (sscanf(e->text.c_str(), "%15s %63s %llx", word, name, &value) == 3 && !strcmp(word, "ret"))
            reports.returns[name].push_back(value);
        else if (sscanf(e->text.c_str(), "%15s %63s %llx", word, name, &value) == 3 && !strcmp(word, "entry"))
            reports.entries[name] = value;
        else if (sscanf(e->text.c_str(), "site %63s %llu", name, &value) == 2)
            reports.sites[name] = static_cast<u32>(value);
        else if (sscanf(e->text.c_str(), "depth %llx", &value) == 1)
            reports.depth_address = value;
    }
    return reports;
}

std::string chain_path() { return KESTRUNE_CALLSTACK_TARGETS_DIR "/callstack_chain.exe"; }

// Starts the debuggee and returns its current thread at the program's own breakpoint instruction
// (not the state left from the launch); null when it never gets there.
ThreadRecord* start_stopped(DebugRun& run, const char* mode) {
    std::string exe = chain_path();
    if (run.launch(exe.c_str(), mode) != 0 || engine_continue_execution(run.state) != 0) return nullptr;
    for (;;) {
        int at = run.wait_for(kEventStopped);
        if (at < 0) return nullptr;
        if (run.events[at].event.argument == kStopProgramBreakpoint) break;
    }
    ThreadRecord* thread = nullptr;
    if (run.wait_stopped() < 0 || engine_get_current_thread(run.state, &thread) != 0) return nullptr;
    return thread;
}

void end_run(DebugRun& run) {
    engine_terminate_process(run.state, 3);
    EXPECT_EQ(run.run_to_exit(), 3u);
}

std::string procedure_name(const StackFrame& frame) {
    return frame.procedure ? sym_proc_name(frame.procedure) : "";
}

struct ExpectedFrame {
    const char* function; // "" for a frame without debug information
    u64 address;          // 0: not checked
    u32 line;             // 0: not checked
};

void expect_frames(const ThreadRecord* thread, const std::vector<ExpectedFrame>& expected) {
    ASSERT_GE(thread->frame_count, expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        const StackFrame& frame = thread->frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(procedure_name(frame), expected[i].function);
        EXPECT_EQ(frame.collapsed, 0);
        if (expected[i].address) EXPECT_EQ(frame.instruction_pointer, expected[i].address);
        if (expected[i].line) EXPECT_EQ(frame.line, expected[i].line);
    }
    // Below the program the walk goes on through the loader's frames and ends on a terminator.
    EXPECT_LT(thread->frame_count, kCallStackFrameLimit);
    for (u32 i = 0; i < thread->frame_count; i++) EXPECT_NE(thread->frames[i].module, nullptr);
    EXPECT_EQ(thread->frames[thread->frame_count].instruction_pointer, 0u);
}

ThreadRecord* thread_with_innermost(EngineState* state, const char* function) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next)
        if (t->frame_count && procedure_name(t->frames[0]) == function) return t;
    return nullptr;
}

// Has the engine walk every thread's stack, as the Threads window's request for the names does (a stop
// walks its own thread's only); true once the thread list that follows is published.
bool walk_every_stack(DebugRun& run) {
    run.drain();
    run.cursor = run.events.size();
    if (engine_request_thread_names(run.state) != 1) return false;
    for (int at; (at = run.wait_for(kEventSnapshotReady)) >= 0;)
        if (run.events[at].event.argument == kSnapshotThreadList) return true;
    return false;
}

}  // namespace

TEST(CallStack, EveryThreadsFramesMatchTheProgram) {
    DebugRun run;
    ThreadRecord* main_thread = start_stopped(run, "chain");
    ASSERT_NE(main_thread, nullptr);
    Reports r = collect_reports(run);
    ContextSlot* slot = thread_get_context(main_thread);
    ASSERT_NE(slot->context, nullptr);
    u64 leaf_return = 0, got = 0;
    ASSERT_EQ(engine_read_memory(run.state, slot->context->Rsp, &leaf_return, 8, &got), 0u);
    ASSERT_EQ(r.returns["recurse"].size(), 4u);
    ASSERT_EQ(r.returns["main"].size(), 1u);

    // The leaf has neither unwind nor debug information: its caller comes from the top of the stack.
    expect_frames(main_thread, {
                                   {"", slot->context->Rip, 0},
                                   {"level_nofp", leaf_return, r.sites["level_nofp"]},
                                   {"optimized_param", r.returns["level_nofp"][0], 0},
                                   {"level_fp", r.returns["optimized_param"][0], r.sites["level_fp"]},
                                   {"recurse", r.returns["level_fp"][0], r.sites["recurse-base"]},
                                   {"recurse", r.returns["recurse"][3], r.sites["recurse"]},
                                   {"recurse", r.returns["recurse"][2], r.sites["recurse"]},
                                   {"recurse", r.returns["recurse"][1], r.sites["recurse"]},
                                   {"chain_start", r.returns["recurse"][0], r.sites["chain_start"]},
                                   {"main", r.returns["chain_start"][0], r.sites["main"]},
                                   {"", r.returns["main"][0], 0},
                               });
    // The first caller with a known procedure names the thread's top function.
    EXPECT_STREQ(main_thread->top_function_name, "level_nofp");

    ASSERT_TRUE(walk_every_stack(run));
    ThreadRecord* worker = thread_with_innermost(run.state, "worker_spin");
    ASSERT_NE(worker, nullptr);
    expect_frames(worker, {
                              {"worker_spin", 0, r.sites["worker_spin"]},
                              {"worker_middle", r.returns["worker_spin"][0], r.sites["worker_middle"]},
                              {"worker_entry", r.returns["worker_middle"][0], r.sites["worker_entry"]},
                          });

    // The scope of each thread's current instruction: none for the leaf, the procedure for the spin.
    ModuleRecord* module = nullptr;
    ProcedureEntry* procedure = nullptr;
    const void* scope = nullptr;
    sym_scope_at_ip(run.state, main_thread, &module, &procedure, &scope);
    EXPECT_EQ(module, main_thread->frames[0].module);
    EXPECT_EQ(procedure, nullptr);
    EXPECT_EQ(scope, nullptr);
    sym_scope_at_ip(run.state, worker, &module, &procedure, &scope);
    EXPECT_EQ(module, worker->frames[0].module);
    EXPECT_EQ(procedure, worker->frames[0].procedure);
    EXPECT_EQ(scope, static_cast<const void*>(worker->frames[0].procedure));
    end_run(run);
}

TEST(CallStack, SnapshotHoldsTheCurrentThreadsFrames) {
    DebugRun run;
    ThreadRecord* thread = start_stopped(run, "chain");
    ASSERT_NE(thread, nullptr);
    Snapshot snapshot;
    ASSERT_TRUE(latest_snapshot(run, &snapshot));
    EXPECT_EQ(snapshot.overflow, 0);
    ASSERT_EQ(snapshot.frame_count, thread->frame_count);
    ASSERT_EQ(snapshot.frames.size(), thread->frame_count);
    for (u32 i = 0; i < thread->frame_count; i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const StackFrame& frame = thread->frames[i];
        const SnapshotFrame& s = snapshot.frames[i];
        EXPECT_EQ(s.collapsed, 0);
        EXPECT_EQ(s.address, frame.instruction_pointer);
        ASSERT_TRUE(s.has_module);
        EXPECT_EQ(s.module, frame.module->file_name);
        EXPECT_EQ(s.offset, frame.instruction_pointer - frame.module->base);
        EXPECT_TRUE(s.has_function);
        if (frame.procedure) {
            EXPECT_EQ(s.kind, kFrameRecordFrame);
            EXPECT_EQ(s.function, procedure_name(frame));
        } else {
            // A frame in no procedure is named by its module and nearest symbol.
            EXPECT_EQ(s.kind, kFrameRecordNearestSymbol);
            char text[kAddressTextSize];
            engine_address_symbol_text(run.state, frame.instruction_pointer, i != 0, text, sizeof(text));
            EXPECT_EQ(s.function, text);
        }
        EXPECT_EQ(s.line, frame.line);
    }
    // The leaf has no debug information but a public symbol, at the address the program reports
    // for it; main's caller is the runtime's start-up code, named by a public of the program too.
    Reports r = collect_reports(run);
    ASSERT_EQ(r.entries.count("leaf_break"), 1u);
    u64 into_leaf = snapshot.frames[0].address - r.entries["leaf_break"];
    char leaf_text[64];
    snprintf(leaf_text, sizeof(leaf_text), into_leaf ? "callstack_chain!leaf_break+0x%llx" : "callstack_chain!leaf_break",
             static_cast<unsigned long long>(into_leaf));
    EXPECT_EQ(snapshot.frames[0].function, leaf_text);
    // main's caller lies below the first public of its section: only the module names it; the
    // frame below it is mainCRTStartup's, a public.
    ASSERT_GT(snapshot.frames.size(), 11u);
    EXPECT_EQ(snapshot.frames[10].address, r.returns["main"][0]);
    EXPECT_EQ(snapshot.frames[10].kind, kFrameRecordNearestSymbol);
    EXPECT_EQ(snapshot.frames[10].function.rfind("callstack_chain", 0), 0u) << snapshot.frames[10].function;
    ASSERT_EQ(r.entries.count("mainCRTStartup"), 1u);
    char crt_text[64];
    snprintf(crt_text, sizeof(crt_text), "callstack_chain!mainCRTStartup+0x%llx",
             static_cast<unsigned long long>(snapshot.frames[11].address - r.entries["mainCRTStartup"]));
    EXPECT_EQ(snapshot.frames[11].function, crt_text);
    // Return types, parameters and their values as the program declares and passes them; a frame
    // without debug information has neither; optimized_param's x, kept in a register that calls
    // preserve, shows that register's value, as evaluating x in that frame does.
    struct Parameter {
        const char* name;
        i64 value; // kUnchecked: only its presence is checked
    };
    constexpr i64 kUnchecked = -1;
    struct Case {
        u32 frame;
        const char* return_type;
        std::vector<Parameter> parameters;
    };
    const Case cases[] = {
        {1, "int", {{"a", 1}, {"b", 3}}},
        {2, "int", {{"x", 1}}},
        {3, "int", {{"a", 0}, {"b", 7}}},
        {4, "int", {{"n", 0}}},
        {5, "int", {{"n", 1}}},
        {7, "int", {{"n", 3}}},
        {8, "int", {{"levels", 3}}},
        {9, "int", {{"argc", 2}, {"argv", kUnchecked}}},
    };
    const SnapshotFrame& leaf = snapshot.frames[0];
    EXPECT_EQ(leaf.parameter_count, 0u);
    EXPECT_FALSE(leaf.has_return_type);
    EXPECT_EQ(leaf.module, "callstack_chain.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        const SnapshotFrame& s = snapshot.frames[c.frame];
        EXPECT_EQ(s.return_type, c.return_type);
        ASSERT_EQ(s.parameter_count, c.parameters.size());
        ASSERT_EQ(s.parameters.size(), c.parameters.size());
        for (size_t p = 0; p < c.parameters.size(); p++) {
            const SnapshotParameter& got = s.parameters[p];
            EXPECT_EQ(got.name, c.parameters[p].name);
            if (got.name.empty()) {
                // The bare header: end field 34, everything else 0.
                std::vector<u8> empty(34, 0);
                empty[0] = 34;
                EXPECT_EQ(got.value, empty);
            } else if (c.parameters[p].value != kUnchecked) {
                // An int: kind 0x74, the type text "int", then its four bytes last in the record.
                EXPECT_EQ(got.value_kind, 0x74);
                i32 value = 0;
                ASSERT_GE(got.value.size(), 34u + 2 + 4 + 4);
                memcpy(&value, got.value.data() + got.value.size() - 4, 4);
                EXPECT_EQ(value, c.parameters[p].value);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.value.data() + 36)), "int");
            }
        }
    }
    end_run(run);
}

TEST(CallStack, SnapshotTooLongForItsSpaceIsCutNeverOverrun) {
    DebugRun run;
    ThreadRecord* thread = start_stopped(run, "chain");
    ASSERT_NE(thread, nullptr);
    std::vector<u8> whole(1 << 16);
    u64 length = callstack_serialize(run.state, thread, whole.data(), whole.size());
    ASSERT_GT(length, 5u);
    ASSERT_LT(length, whole.size());
    Snapshot snapshot;
    u64 consumed = 0;
    ASSERT_TRUE(read_callstack_snapshot(whole.data(), length, &snapshot, &consumed));
    // Where value records start: a record cut by the end of the space gets the end field of what
    // was written of it, so those eight bytes may differ from the whole snapshot's.
    std::vector<u64> end_fields;
    for (const SnapshotFrame& f : snapshot.frames)
        for (const SnapshotParameter& p : f.parameters) end_fields.push_back(p.value_offset);
    ASSERT_FALSE(end_fields.empty());
    // Every space shorter than the snapshot gets its beginning and nothing past the space's end.
    constexpr u8 kGuard = 0xA5;
    for (u64 space = 0; space < length; space++) {
        std::vector<u8> cut(space + 64, kGuard);
        u64 written = callstack_serialize(run.state, thread, cut.data(), space);
        ASSERT_LE(written, space);
        for (u64 i = 0; i < written; i++) {
            if (cut[i] == whole[i]) continue;
            bool in_end_field = false;
            for (u64 at : end_fields) in_end_field = in_end_field || (i >= at && i < at + 8);
            ASSERT_TRUE(in_end_field) << "space " << space << ", byte " << i;
        }
        for (u64 i = space; i < cut.size(); i++) ASSERT_EQ(cut[i], kGuard) << "space " << space;
        Snapshot partial;
        read_callstack_snapshot(cut.data(), written, &partial, &consumed);
        ASSERT_LE(consumed, written);
    }
    end_run(run);
}

TEST(CallStack, CallThroughNullStartsAtTheReturnAddress) {
    DebugRun run;
    std::string exe = KESTRUNE_CALLSTACK_TARGETS_DIR "/engine_exceptions.exe";
    ASSERT_EQ(run.launch(exe.c_str(), "call-null"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int at = run.wait_for(kEventException);
    ASSERT_GE(at, 0);
    ASSERT_GE(run.wait_stopped(), 0);
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    const CONTEXT* context = thread_get_context(thread)->context;
    ASSERT_EQ(context->Rip, 0u);
    u64 return_address = 0, got = 0;
    ASSERT_EQ(engine_read_memory(run.state, context->Rsp, &return_address, 8, &got), 0u);
    // No frame at address 0: the caller is the innermost frame, its return address popped.
    ASSERT_GE(thread->frame_count, 2u);
    EXPECT_EQ(thread->frames[0].instruction_pointer, return_address);
    EXPECT_EQ(thread->frames[0].stack_pointer, context->Rsp + 8);
    EXPECT_EQ(procedure_name(thread->frames[0]), "main");
    EXPECT_EQ(thread->frames[0].line, run.events[at].event.location.line);
    EXPECT_EQ(thread->frames[thread->frame_count].instruction_pointer, 0u);
    end_run(run);
}

TEST(CallStack, FrameThatCannotBeUnwoundIsTheLast) {
    DebugRun run;
    ThreadRecord* thread = start_stopped(run, "bad-unwind");
    ASSERT_NE(thread, nullptr);
    // The leaf needs no unwind information; its caller's is damaged, so the walk ends there
    // instead of repeating that frame.
    ASSERT_EQ(thread->frame_count, 2u);
    EXPECT_EQ(procedure_name(thread->frames[1]), "level_nofp");
    EXPECT_EQ(thread->frames[2].instruction_pointer, 0u);
    end_run(run);
}

TEST(CallStack, DeepStackIsCutAtTheFrameLimit) {
    DebugRun run;
    ThreadRecord* thread = start_stopped(run, "deep");
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(thread->frame_count, 1023u);
    EXPECT_EQ(thread->frames[1023].instruction_pointer, 0u);
    // 1500 levels of recursion lie below the four innermost frames: the cut falls inside them.
    EXPECT_EQ(procedure_name(thread->frames[1022]), "recurse");
    EXPECT_EQ(thread->frames[1022].instruction_pointer, thread->frames[5].instruction_pointer);
    for (u32 i = 0; i < 1023; i++) ASSERT_EQ(thread->frames[i].collapsed, 0);
    Snapshot snapshot;
    ASSERT_TRUE(latest_snapshot(run, &snapshot));
    EXPECT_EQ(snapshot.frame_count, 1023u);
    EXPECT_EQ(snapshot.frames.size(), 1023u);
    end_run(run);
}

TEST(CallStack, OverflowedRecursionIsFoldedUntilThePlaceholderIsSelected) {
    DebugRun run;
    std::string exe = chain_path();
    ASSERT_EQ(run.launch(exe.c_str(), "overflow"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int at = run.wait_for(kEventException);
    ASSERT_GE(at, 0);
    ASSERT_GE(run.wait_stopped(), 0);
    ASSERT_EQ(run.events[at].event.argument, 0xC00000FDu);
    Reports r = collect_reports(run);
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    ASSERT_EQ(thread->stack_overflow, 1);

    // How many frames wait at the recursion's return address, from the program's own depth counter:
    // a fault on the opening line (the prologue) came before the innermost call stored its depth.
    i32 depth = 0;
    u64 got = 0;
    ASSERT_EQ(engine_read_memory(run.state, r.depth_address, &depth, 4, &got), 0u);
    SourceLocation fault;
    sym_source_location(&fault, run.state, thread_get_context(thread)->context->Rip);
    u32 open_line = r.sites["overflow_recurse"];
    ASSERT_TRUE(fault.line == open_line || fault.line == open_line + 1) << fault.line;
    u32 waiting = fault.line == open_line ? static_cast<u32>(depth) : static_cast<u32>(depth) - 1;
    ASSERT_GT(waiting, kCallStackFrameLimit);

    ASSERT_GE(thread->frame_count, 4u);
    EXPECT_EQ(procedure_name(thread->frames[0]), "overflow_recurse");
    EXPECT_EQ(procedure_name(thread->frames[1]), "overflow_recurse");
    EXPECT_EQ(thread->frames[1].collapsed, 0);
    EXPECT_EQ(thread->frames[2].collapsed, 1);
    EXPECT_EQ(thread->frames[2].line, waiting - 1);
    EXPECT_EQ(thread->frames[2].instruction_pointer, 0u);
    EXPECT_EQ(procedure_name(thread->frames[3]), "overflow_entry");
    EXPECT_EQ(thread->frames[3].line, r.sites["overflow_entry"]);
    for (u32 i = 3; i < thread->frame_count; i++) EXPECT_EQ(thread->frames[i].collapsed, 0);
    EXPECT_LT(thread->frame_count, 40u);

    Snapshot snapshot;
    ASSERT_TRUE(latest_snapshot(run, &snapshot));
    EXPECT_EQ(snapshot.overflow, 1);
    ASSERT_EQ(snapshot.frames.size(), thread->frame_count);
    EXPECT_EQ(snapshot.frames[2].collapsed, 1);
    EXPECT_EQ(snapshot.frames[2].hidden, waiting - 1);
    EXPECT_EQ(snapshot.frames[3].function, "overflow_entry");

    // Selecting the placeholder turns folding off and lists the full stack up to the limit.
    run.drain();
    run.cursor = run.events.size();
    ASSERT_EQ(engine_set_current_frame(run.state, 2), 0u);
    ASSERT_GE(run.wait_for(kEventSnapshotReady), 0);
    EXPECT_EQ(run.state->collapse_repeated_frames, 0);
    EXPECT_EQ(thread->frame_count, kCallStackFrameLimit);
    for (u32 i = 1; i < kCallStackFrameLimit; i++) {
        ASSERT_EQ(thread->frames[i].collapsed, 0);
        ASSERT_EQ(thread->frames[i].instruction_pointer, thread->frames[1].instruction_pointer);
    }
    Snapshot full;
    ASSERT_TRUE(latest_snapshot(run, &full));
    EXPECT_EQ(full.frame_count, kCallStackFrameLimit);
    EXPECT_EQ(full.frames.size(), kCallStackFrameLimit);
    end_run(run);
}

// Through every instruction from four_registers' first one (a function breakpoint: the prologue has not
// stored the register parameters yet) to its first line after the prologue, each parameter of the first
// three frames in the call-stack snapshot is what evaluating its name at that frame gives.
TEST(CallStack, ParametersAgreeWithTheEvaluatorThroughAPrologue) {
    DebugRun run;
    ASSERT_EQ(run.launch(KESTRUNE_CALLSTACK_TARGETS_DIR "/entry_params.exe"), 0u);
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "four_registers", 0, nullptr, &location), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    std::vector<std::string> seen; // the first frame's texts at each instruction
    for (u32 step = 0; step < 64; step++) {
        ThreadRecord* thread = nullptr;
        ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
        Snapshot snapshot;
        ASSERT_TRUE(latest_snapshot(run, &snapshot));
        ASSERT_GE(snapshot.frames.size(), 3u);
        ASSERT_EQ(snapshot.frames[0].function, "four_registers");
        for (u32 i = 0; i < 3; i++) {
            const SnapshotFrame& frame = snapshot.frames[i];
            if (i < 2) ASSERT_EQ(frame.parameters.size(), i == 0 ? 4u : 2u) << frame.function;
            for (const SnapshotParameter& p : frame.parameters) {
                SCOPED_TRACE("step " + std::to_string(step) + ", frame " + std::to_string(i) + ", " + p.name);
                std::string from_snapshot = recorded(p);
                EXPECT_EQ(from_snapshot, evaluated(run, thread, i, p.name));
                if (i == 0 && p.name == "count") seen.push_back(from_snapshot);
            }
        }
        if (snapshot.frames[0].line == 19) break;
        ASSERT_EQ(engine_step_into_by_instruction(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0);
    }
    // At the first instruction the value the call passed, then nothing inside the prologue, then the
    // slot's value once it is stored.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "bits 2a");
    EXPECT_EQ(seen[1], std::string("error ") + kEvalNotAvailableText);
    EXPECT_EQ(seen.back(), "bits 2a");
    engine_terminate_process(run.state, 3);
    EXPECT_EQ(run.run_to_exit(), 3u);
}
