// Locals of optimised code against the running debuggee under Wine: the test reads each local's
// live ranges from the debuggee's PDB, stops the program at addresses inside them, outside them and
// in their gaps, and evaluates there. Inside a range the value is the one the program computes;
// outside every range (where the register that held it still holds something) the local says it is
// optimised out, in expressions, conditions and the "__locals" list alike.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/run/thread_record.h"
#include "eval_test_support.h"
#include "expr/eval.h"
#include "expr/expr_parser.h"
#include "expr/named_values.h"
#include "expr/value_ops.h"
#include "symbols/codeview.h"
#include "symbols/defrange.h"
#include "symbols/line_queries.h"
#include "symbols/module_record.h"
#include "tests/engine/engine_test_support.h"

namespace {

// The debuggee runs without arguments: n = argc + 3 = 4 in every function.
constexpr int kN = 4;
constexpr int kSquaresLate = (0 + 1 + 4 + 9) * 7 + kN; // sum of i*i for i < 4, times 7, plus n

struct LocalRanges {
    bool found = false;
    std::vector<DefRange> ranges;
};

class OptimisedLocals : public ::testing::Test {
protected:
    DebugRun run;
    std::vector<NamedValue> named = std::vector<NamedValue>(kNamedValuePoolSize);
    std::vector<ExprNode> nodes = std::vector<ExprNode>(kExprPoolNodeCount);
    ExprNodePool pool = {};
    ThreadRecord* thread = nullptr;
    ModuleRecord* module = nullptr;

    void SetUp() override {
        expr_pool_init(&pool, nodes.data(), kExprPoolNodeCount);
        ASSERT_EQ(run.launch(KESTRUNE_TARGETS_DIR "/optlocals.exe"), 0u);
        if (!run.state->named_values.records.base) named_value_pool_init(&run.state->named_values, named.data(), kNamedValuePoolSize);
        for (ModuleRecord* m = run.state->module_head; m; m = m->next) {
            if (sym_find_procedure(module_symbols(m), "squares")) module = m;
        }
        ASSERT_NE(module, nullptr) << "the debuggee's symbols did not load";
    }

    ProcedureEntry* procedure(const char* name) {
        ProcedureEntry* p = sym_find_procedure(module_symbols(module), name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    }

    // The def ranges of a local of the procedure, as the PDB has them (the first local of that name).
    LocalRanges ranges_of(const char* function, const char* local) {
        LocalRanges out;
        ProcedureEntry* p = procedure(function);
        if (!p || !p->records_end) return out;
        const u8* at = p->record;
        bool collecting = false;
        while (at < p->records_end) {
            u32 size = cv_record_size(at);
            if (size < 4) break;
            u16 kind = cv_record_kind(at);
            if (kind == S_LOCAL) {
                if (out.found) break;
                const char* name = reinterpret_cast<const char*>(at + kLocalName);
                collecting = size > kLocalName && strcmp(name, local) == 0;
                out.found = collecting;
            } else if (defrange_is_kind(kind)) {
                DefRange range;
                if (collecting && defrange_read(at, size, &range) == 0) out.ranges.push_back(range);
            } else if (out.found) {
                break;
            }
            at += size;
        }
        EXPECT_TRUE(out.found) << function << " has no local " << local;
        return out;
    }

    u64 address_of(u16 section, u32 offset) {
        return module->base + module->sections[section - 1].VirtualAddress + offset;
    }
    u64 procedure_address(const char* function) {
        ProcedureEntry* p = procedure(function);
        if (!p) return 0;
        return address_of(cv_read_u16(p->record + kProcSection), cv_read_u32(p->record + kProcOffset));
    }
    static bool covers(const LocalRanges& local, u16 section, u32 offset) {
        for (const DefRange& r : local.ranges) {
            if (defrange_covers(&r, section, offset)) return true;
        }
        return false;
    }

    // Plants a breakpoint at each address, continues to the first stop and checks where it is.
    bool stop_at(u64 address) {
        BreakpointLocation* location = nullptr;
        u8 run_to = 0;
        u32 added = engine_add_breakpoint_at_address(run.state, address, &run_to, &location);
        if (added != 0 && added != kResultBreakpointExists) return false;
        if (engine_continue_execution(run.state) != 0) return false;
        if (run.wait_for(kEventBreakpointHit) < 0 || run.wait_stopped() < 0) return false;
        RegisterAreas registers;
        if (!run.current_registers(&thread, &registers)) return false;
        EXPECT_EQ(registers.context->Rip, address);
        return registers.context->Rip == address;
    }

    EvalContext context = {};
    ExprValue value = {};
    void begin_context() { eval_context_at_stop(&context, run.state, thread); }
    // "error: <message>", or the value as a signed integer with " (not current)" when so flagged.
    std::string eval(const char* text) {
        ExprNode *tree = nullptr, *format = nullptr;
        if (!expr_parse(&pool, text, &tree, &format, nullptr)) return "parse error";
        begin_context();
        eval_tree(&value, &context, tree);
        std::string out;
        u64 bits = 0;
        if (context.error) out = std::string("error: ") + context.message;
        else if (!value_to_u64(&context, &value, &bits)) out = "no integer";
        else out = std::to_string(static_cast<i32>(bits)) + (value.not_current ? " (not current)" : "");
        eval_release_named_values(&context, nullptr);
        expr_free_tree(&pool, tree);
        return out;
    }
    // What a breakpoint condition decides here, and its message.
    std::string condition(const char* text) {
        ExprNode *tree = nullptr, *format = nullptr;
        if (!expr_parse(&pool, text, &tree, &format, nullptr)) return "parse error";
        char message[256] = "";
        bool stops = eval_condition(engine_current_view(run.state), &run.state->eval_target, thread,
                                    run.state->module_head, tree, message, sizeof message);
        expr_free_tree(&pool, tree);
        return std::string(stops ? "stop" : "go") + (message[0] ? std::string(" ") + message : "");
    }
    // The entries of "__locals" (or "__params"): name=value, name=<optimized out>, name=? otherwise.
    std::string list(const char* text) {
        ExprNode *tree = nullptr, *format = nullptr;
        if (!expr_parse(&pool, text, &tree, &format, nullptr)) return "parse error";
        begin_context();
        eval_tree(&value, &context, tree);
        std::string out;
        if (context.error) out = std::string("error: ") + context.message;
        for (NamedValue* e = value.kind == kValueNamedList ? value.list.first : nullptr; e; e = e->next) {
            u64 bits = 0;
            out += out.empty() ? "" : " ";
            out += e->name;
            if (e->value.kind == kValueOptimizedOut) out += "=<optimized out>";
            else if (value_to_u64(&context, &e->value, &bits)) out += "=" + std::to_string(static_cast<i32>(bits));
            else out += "=?";
        }
        eval_release_named_values(&context, nullptr);
        expr_free_tree(&pool, tree);
        return out;
    }
};

// A loop counter and a value computed late: absent before their ranges, right inside them, absent
// again after them while their registers still hold what they held.
TEST_F(OptimisedLocals, LoopCounterAndLateValue) {
    LocalRanges i = ranges_of("squares", "i");
    LocalRanges sum = ranges_of("squares", "sum");
    LocalRanges late = ranges_of("squares", "late");
    ASSERT_EQ(i.ranges.size(), 1u);
    ASSERT_FALSE(sum.ranges.empty());
    ASSERT_EQ(late.ranges.size(), 2u) << "late lives in one register and then in the result register";
    const DefRange& late_first = late.ranges[0];
    const DefRange& late_second = late.ranges[1];
    // The second range starts where the first one ends, in another register.
    ASSERT_EQ(late_second.start, late_first.start + late_first.length);
    ASSERT_NE(late_second.cv_register, late_first.cv_register);
    // Where "late" starts to live, "sum" (whose register still holds it) no longer does.
    ASSERT_FALSE(covers(sum, late_first.section, late_first.start));

    // The procedure's first instruction: only the parameter lives.
    ASSERT_TRUE(stop_at(procedure_address("squares")));
    EXPECT_EQ(eval("n"), std::to_string(kN));
    EXPECT_EQ(eval("late"), "error: <optimized out>");
    EXPECT_EQ(eval("sum"), "error: <optimized out>");
    EXPECT_EQ(eval("late + 1"), "error: <optimized out>");
    EXPECT_EQ(condition("late == 102"), "stop <optimized out>");
    EXPECT_EQ(condition("n == 4"), "stop");
    EXPECT_EQ(condition("n == 5"), "go");
    EXPECT_EQ(list("__locals"), "sum=<optimized out> late=<optimized out>");
    EXPECT_EQ(list("__params"), "n=4");

    // The loop's first pass.
    ASSERT_TRUE(stop_at(address_of(i.ranges[0].section, i.ranges[0].start)));
    EXPECT_EQ(eval("i"), "0");
    EXPECT_EQ(eval("sum"), "0");
    EXPECT_EQ(eval("late"), "error: <optimized out>");

    // "late" computed: its first range.
    ASSERT_TRUE(stop_at(address_of(late_first.section, late_first.start)));
    EXPECT_EQ(eval("late"), std::to_string(kSquaresLate));
    EXPECT_EQ(eval("late * 2"), std::to_string(2 * kSquaresLate));
    EXPECT_EQ(eval("sum"), "error: <optimized out>");
    EXPECT_EQ(condition("late == 102"), "stop");
    EXPECT_EQ(condition("late != 102"), "go");
    EXPECT_EQ(condition("sum == 14"), "stop <optimized out>");
    EXPECT_EQ(list("__locals"), "sum=<optimized out> late=" + std::to_string(kSquaresLate));

    // Its second range, where the first one's register has been given back to the caller.
    ASSERT_TRUE(stop_at(address_of(late_second.section, late_second.start)));
    ASSERT_FALSE(covers(LocalRanges{true, {late_first}}, late_second.section, late_second.start));
    EXPECT_EQ(eval("late"), std::to_string(kSquaresLate));
    EXPECT_EQ(run.run_to_exit(), 0u);
}

// A gap inside a range: the local has no place there, though the range around it holds it.
TEST_F(OptimisedLocals, GapInsideARange) {
    LocalRanges v = ranges_of("gappy", "v");
    const DefRange* gapped = nullptr;
    for (const DefRange& r : v.ranges) {
        if (r.gap_count > 0 && !gapped) gapped = &r;
    }
    ASSERT_NE(gapped, nullptr) << "the compiler gave v no gap";
    u32 gap_start = cv_read_u16(gapped->gaps);
    u32 gap_offset = gapped->start + gap_start;
    ASSERT_GT(gap_start, 0u);
    ASSERT_FALSE(covers(v, gapped->section, gap_offset)) << "another range covers the gap";

    // Before the gap: v = n * 3.
    ASSERT_TRUE(stop_at(address_of(gapped->section, gapped->start)));
    EXPECT_EQ(eval("v"), std::to_string(3 * kN));
    ASSERT_TRUE(stop_at(address_of(gapped->section, gap_offset)));
    EXPECT_EQ(eval("v"), "error: <optimized out>");
    EXPECT_EQ(eval("n"), std::to_string(kN));
    EXPECT_EQ(run.run_to_exit(), 0u);
}

// A structure kept member by member in registers: each member from its register, the whole as the
// error that says why it has no one value.
TEST_F(OptimisedLocals, StructureInRegisters) {
    LocalRanges p = ranges_of("pairs", "p");
    LocalRanges k = ranges_of("pairs", "k");
    ASSERT_FALSE(k.ranges.empty());
    // The first instruction where both members are in registers; it comes before the loop changes
    // them (the loop's counter lives only from the loop on), so p is {n, n * 2} there.
    const DefRange* first = nullptr;
    for (const DefRange& r : p.ranges) {
        ASSERT_EQ(r.where, static_cast<u32>(kDefRangePartInRegister));
        bool low = false, high = false;
        for (const DefRange& other : p.ranges) {
            if (!defrange_covers(&other, r.section, r.start)) continue;
            low = low || other.part_offset == 0;
            high = high || other.part_offset == 4;
        }
        if (low && high && (!first || r.start < first->start)) first = &r;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_LT(first->start, k.ranges[0].start);
    ASSERT_TRUE(stop_at(address_of(first->section, first->start)));
    EXPECT_EQ(eval("p.a"), std::to_string(kN));
    EXPECT_EQ(eval("p.b"), std::to_string(2 * kN));
    EXPECT_EQ(eval("p.a + p.b"), std::to_string(3 * kN));
    EXPECT_EQ(eval("p"), "no integer");
    EXPECT_EQ(value.kind, kValueInRegisters);
    EXPECT_EQ(eval("p->a"), "error: Expected '.' but got '->'");
    EXPECT_EQ(run.run_to_exit(), 0u);
}

// A caller's frame is placed at its call instruction, not at the return address: a local that holds
// the call's result starts living at the return address, so it has no value while the call runs.
TEST_F(OptimisedLocals, CallerFrameIsPlacedAtItsCall) {
    LocalRanges made = ranges_of("after_call", "made");
    ASSERT_FALSE(made.ranges.empty());
    ASSERT_TRUE(stop_at(procedure_address("produce")));
    RegisterAreas registers;
    ASSERT_TRUE(run.current_registers(&thread, &registers));
    u64 return_address = 0;
    u64 got = 0;
    ASSERT_TRUE(engine_read_memory(run.state, registers.context->Rsp, &return_address, 8, &got) == 0 && got == 8);
    // The fixture is what it should be: "made" starts at the return address, not before it.
    SectionOffset place;
    ASSERT_EQ(image_address_to_section(module, return_address, &place), kResultOk);
    ASSERT_EQ(made.ranges[0].start, place.offset);
    ASSERT_FALSE(covers(made, static_cast<u16>(place.section), place.offset - 1));

    EXPECT_EQ(eval("n"), std::to_string(kN));
    EXPECT_EQ(eval("{1}made"), "error: <optimized out>");
    EXPECT_EQ(list("{1}__locals"), "made=<optimized out>");
    // At the call the records name the caller's parameter in ECX, which the call may change; the
    // function copied it to ESI, which calls preserve, and the range at the return address names that.
    EXPECT_EQ(eval("{1}n"), std::to_string(kN));
    EXPECT_EQ(run.run_to_exit(), 0u);
}

// In a caller's frame, locals in registers that calls preserve are read from what unwinding restored
// for that frame, exact values of that frame; those that do not live at the call are absent.
TEST_F(OptimisedLocals, CallerFrameRegisters) {
    // The first call of opaque comes from squares' loop, with i = 0 and sum = 0.
    ASSERT_TRUE(stop_at(procedure_address("opaque")));
    EXPECT_EQ(eval("v"), "0");
    EXPECT_EQ(eval("{1}i"), "0");
    EXPECT_EQ(eval("{1}sum"), "0");
    EXPECT_EQ(eval("{1}n"), std::to_string(kN));
    EXPECT_EQ(eval("{1}late"), "error: <optimized out>");
    EXPECT_EQ(run.run_to_exit(), 0u);
}

} // namespace
