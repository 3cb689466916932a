// The evaluator against the stopped debuggee under Wine, through the engine: at each of its stops
// the debuggee has printed expressions with the values its compiler computed for them; each one
// is evaluated here and compared. Registers, pseudo-variables and named-value lists are checked
// against the thread's own context and the process's ids.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/run/thread_record.h"
#include "eval_test_support.h"
#include "expr/expr_parser.h"
#include "expr/name_resolution.h"
#include "expr/type_name_format.h"
#include "tests/engine/engine_test_support.h"
#include "tests/targets/eval/eval_values.h"

namespace {

struct Printed {
    std::string text;
    char kind;
    std::string value;
};

// The lines printed since the previous stop, and the name of this stop.
std::vector<Printed> printed_since(DebugRun& run, size_t* seen, std::string* stop_name) {
    std::vector<Printed> lines;
    for (; *seen < run.events.size(); ++*seen) {
        const CollectedEvent& e = run.events[*seen];
        if (e.event.kind != kEventOutputText) continue;
        std::string line = e.text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        if (line.compare(0, tab, "stop") == 0) {
            *stop_name = line.substr(tab + 1);
            continue;
        }
        size_t tab2 = line.find('\t', tab + 1);
        if (tab2 == std::string::npos || tab2 != tab + 2) continue;
        lines.push_back({line.substr(0, tab), line[tab + 1], line.substr(tab2 + 1)});
    }
    return lines;
}

class EvalTarget : public ::testing::Test {
protected:
    const char* debuggee = KESTRUNE_TARGETS_DIR "/eval_values.exe";
    DebugRun run;
    std::vector<NamedValue> named = std::vector<NamedValue>(kNamedValuePoolSize);
    std::vector<ExprNode> nodes = std::vector<ExprNode>(kExprPoolNodeCount);
    ExprNodePool pool = {};
    ThreadRecord* thread = nullptr;
    size_t seen = 0;

    void SetUp() override {
        expr_pool_init(&pool, nodes.data(), kExprPoolNodeCount);
        ASSERT_EQ(run.launch(debuggee), 0u);
        // The engine leaves the named-value pool to its users until it carves one itself.
        if (!run.state->named_values.records.base) named_value_pool_init(&run.state->named_values, named.data(), kNamedValuePoolSize);
    }

    bool next_stop(std::string* name) {
        if (engine_continue_execution(run.state) != 0) return false;
        if (run.wait_for(kEventStopped) < 0 || run.wait_stopped() < 0) return false;
        RegisterAreas registers;
        if (!run.current_registers(&thread, &registers)) return false;
        lines = printed_since(run, &seen, name);
        return true;
    }

    std::vector<Printed> lines;

    // Runs past the other stops to the one of that name.
    bool stop_at(const char* wanted) {
        std::string name;
        while (next_stop(&name)) {
            if (name == wanted) return true;
        }
        return false;
    }

    // Makes a thread current the way a front end does, and waits for the debug thread to apply it.
    bool select_thread(u32 id) {
        if (engine_set_current_thread(run.state, id) != 0) return false;
        int at = run.wait_for(kEventStopped);
        if (at < 0 || run.events[at].event.argument != kStopThreadStateApplied || run.wait_stopped() < 0) return false;
        RegisterAreas registers;
        return run.current_registers(&thread, &registers) && thread->id == id;
    }

    // Evaluates a text at the current stop; the context and value stay for inspection.
    EvalContext context = {};
    ExprValue value = {};
    void begin_context() { eval_context_at_stop(&context, run.state, thread); }
    bool eval(const char* text) {
        ExprNode *tree = nullptr, *format = nullptr;
        if (!expr_parse(&pool, text, &tree, &format, nullptr)) return false;
        begin_context();
        eval_tree(&value, &context, tree);
        eval_release_named_values(&context, nullptr);
        expr_free_tree(&pool, tree);
        return true;
    }

    // Every printed expression against the compiler's value. With `absent_allowed`, a variable that
    // says it has no value here (a register-held variable outside its live ranges) is only counted.
    u32 check_printed(const char* stop, bool absent_allowed = false) {
        u32 skipped = 0;
        EXPECT_FALSE(lines.empty()) << stop;
        for (const Printed& p : lines) {
            EXPECT_TRUE(eval(p.text.c_str())) << stop << ": " << p.text;
            if (absent_allowed && context.error && strcmp(context.message, kEvalOptimizedOutText) == 0) {
                ++skipped;
                continue;
            }
            EXPECT_FALSE(context.error) << stop << ": " << p.text << ": " << context.message;
            if (context.error) continue;
            EXPECT_EQ(context.flags, 0u) << stop << ": " << p.text;
            if (p.kind == 'f') {
                LoadedValue loaded;
                value_load(&loaded, &context, &value);
                EXPECT_EQ(loaded.load_class, static_cast<u32>(kLoadScalar)) << p.text;
                EXPECT_TRUE(loaded.floating) << p.text;
                f64 got = loaded.basic_type == kCvReal32 ? static_cast<f64>(loaded.f32_value) : loaded.f64_value;
                EXPECT_EQ(got, strtod(p.value.c_str(), nullptr)) << stop << ": " << p.text << " printed " << p.value;
                continue;
            }
            u64 got = 0;
            EXPECT_TRUE(value_to_u64(&context, &value, &got)) << stop << ": " << p.text;
            u64 expected = p.kind == 'i' ? static_cast<u64>(strtoll(p.value.c_str(), nullptr, 10))
                           : p.kind == 'u' ? strtoull(p.value.c_str(), nullptr, 10)
                                           : strtoull(p.value.c_str(), nullptr, 16);
            if (p.kind == 'a') EXPECT_EQ(value.kind, kValueAddress) << stop << ": " << p.text;
            EXPECT_EQ(got, expected) << stop << ": " << p.text << " printed " << p.value;
        }
        return skipped;
    }

    u64 integer_of(const char* text, u32* out_type = nullptr) {
        EXPECT_TRUE(eval(text)) << text;
        EXPECT_FALSE(context.error) << text << ": " << context.message;
        EXPECT_EQ(value.kind, kValueInteger) << text;
        if (out_type) *out_type = value.integer.type;
        return value.integer.bits;
    }
};

TEST_F(EvalTarget, ExpressionsAgreeWithTheCompilerAtEveryStop) {
    std::string name;
    ASSERT_TRUE(next_stop(&name));
    ASSERT_EQ(name, "main");
    check_printed("main");
    ASSERT_TRUE(next_stop(&name));
    ASSERT_EQ(name, "after_block");
    check_printed("after_block");
    ASSERT_TRUE(next_stop(&name));
    ASSERT_EQ(name, "by_value");
    check_printed("by_value");
    ASSERT_TRUE(next_stop(&name));
    ASSERT_EQ(name, "check");
    check_printed("check");
    // Optimised code: "wide" lives in a register at the stop and is read from it; "n" and "total"
    // have left their registers and say they are optimised out.
    ASSERT_TRUE(next_stop(&name));
    ASSERT_EQ(name, "optimised");
    EXPECT_LE(check_printed("optimised", true), 2u);
    ASSERT_TRUE(eval("wide"));
    EXPECT_EQ(value.kind, kValueInteger);
    EXPECT_FALSE(value.not_current);
    ASSERT_TRUE(eval("&wide"));
    EXPECT_STREQ(context.message, "Address-of operator requires lvalue type");
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Registers and pseudo-variables against the thread's own context and the process's ids.
TEST_F(EvalTarget, RegistersAndPseudoVariables) {
    ASSERT_TRUE(stop_at("main"));
    ContextSlot* slot = thread_get_context(thread);
    ASSERT_NE(slot->context, nullptr);
    const CONTEXT* c = slot->context;
    u32 type = 0;
    EXPECT_EQ(integer_of("rsp", &type), c->Rsp);
    EXPECT_EQ(type, static_cast<u32>(kCvUInt8));
    EXPECT_EQ(integer_of("$RIP"), c->Rip);
    EXPECT_EQ(integer_of("Rbp"), c->Rbp);
    EXPECT_EQ(integer_of("$eax", &type), c->Rax & 0xFFFFFFFFu);
    EXPECT_EQ(type, static_cast<u32>(kCvUInt4));
    EXPECT_EQ(integer_of("ah", &type), (c->Rax >> 8) & 0xFF);
    EXPECT_EQ(type, static_cast<u32>(kCvUInt1));
    EXPECT_EQ(integer_of("r8w"), c->R8 & 0xFFFF);
    EXPECT_EQ(integer_of("r9l"), c->R9 & 0xFF);
    EXPECT_EQ(integer_of("spl"), c->Rsp & 0xFF);
    EXPECT_EQ(integer_of("mxcsr"), c->MxCsr);
    EXPECT_EQ(integer_of("$tid", &type), thread->id);
    EXPECT_EQ(type, static_cast<u32>(kCvUInt4));
    EXPECT_EQ(integer_of("$pid"), run.process_id);
    ASSERT_TRUE(eval("$TID"));
    EXPECT_STREQ(context.message, "Identifier \"$TID\" not found");
    ASSERT_TRUE(eval("eflags"));
    EXPECT_TRUE(context.error);
    ASSERT_TRUE(eval("xmm16"));
    EXPECT_TRUE(context.error);
    if (slot->sse) {
        ASSERT_TRUE(eval("xmm15"));
        ASSERT_EQ(value.kind, kValueXmm);
        EXPECT_EQ(memcmp(reinterpret_cast<const u8*>(c) + value.simd.offsets[3], &c->FltSave.XmmRegisters[15], 16), 0);
    }
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Locals of the stopped frame, and frame prefixes: beyond the stack only module constants and
// thread-locals resolve.
TEST_F(EvalTarget, LocalsAndFramePrefixes) {
    ASSERT_TRUE(stop_at("main"));
    // The inner block's i hides the procedure's.
    EXPECT_EQ(integer_of("i + 0"), 50u);
    EXPECT_EQ(integer_of("{0}i + 0"), 50u);
    EXPECT_EQ(integer_of("{*}local + 0"), 149u);
    EXPECT_EQ(integer_of("{5}kAnswer + 0"), 42u);
    ASSERT_TRUE(eval("{5}local"));
    EXPECT_STREQ(context.message, "Identifier \"local\" not found");
    ASSERT_TRUE(eval("{5}t_counter"));
    EXPECT_EQ(value.kind, kValueLvalue) << context.message;
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Conditions on real variables; one that names nothing stops and says why.
TEST_F(EvalTarget, ConditionsOnRealVariables) {
    ASSERT_TRUE(stop_at("main"));
    const ConditionCase conditions[] = {
        {"i == 50", true, ""},
        {"g_zero", false, ""},
        {"g_f32", true, ""},
        {"g_null", false, ""},
        {"g_shape", false, ""},
        {"*g_wild", true, "Error reading memory"},
        {"g_list->next->next->next->value", true, "Error reading memory"},
        {"no_such_name > 1", true, "Identifier \"no_such_name\" not found"},
    };
    check_conditions(&pool, engine_current_view(run.state), &run.state->eval_target, thread,
                     run.state->module_head, conditions, sizeof(conditions) / sizeof(conditions[0]));
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// "__locals" and "__params", constants of their own kind, and a global defined in two files.
TEST_F(EvalTarget, NamedValueListsAndConstants) {
    ASSERT_TRUE(stop_at("main"));
    ASSERT_TRUE(eval("__locals"));
    ASSERT_EQ(value.kind, kValueNamedList) << context.message;
    EXPECT_STREQ(value.list.description, "local variables");
    ASSERT_TRUE(eval("__locals.local + 0"));
    EXPECT_EQ(value.integer.bits, 149u);
    ASSERT_TRUE(eval("sizeof __locals"));
    EXPECT_STREQ(context.message, "sizeof not supported for this type of expression");
    ASSERT_TRUE(eval("__locals.nothing"));
    EXPECT_STREQ(context.message, "Structure field 'nothing' not found");
    ASSERT_TRUE(eval("__params"));
    EXPECT_STREQ(context.message, "No parameters found in current frame");
    // Constants keep their kind: an enum's enumerator value, a character.
    ASSERT_TRUE(eval("kFavourite"));
    ASSERT_EQ(value.kind, kValueEnumerator) << context.message;
    EXPECT_EQ(value.enumerator.value, static_cast<u64>(EvalBlue));
    ASSERT_TRUE(eval("kLetter"));
    ASSERT_EQ(value.kind, kValueCharacter) << context.message;
    EXPECT_EQ(value.character.value, 'q');
    // A global defined in two files: a list of both, by position.
    ASSERT_TRUE(eval("g_twice"));
    ASSERT_EQ(value.kind, kValueNamedList) << context.message;
    EXPECT_STREQ(value.list.description, "global variable");
    EXPECT_EQ(value.list.count, 2u);
    u64 first = integer_of("g_twice.__g0 + 0"), second = integer_of("g_twice.__g1 + 0");
    EXPECT_EQ(first + second, 3u);
    EXPECT_EQ(first * second, 2u);
    ASSERT_TRUE(eval("g_twice.__g2"));
    EXPECT_STREQ(context.message, "Structure field '__g2' not found");
    ASSERT_TRUE(eval("g_twice->__g0"));
    EXPECT_STREQ(context.message, "Expected '.' but got '->'");
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// A thousand conditions and evaluations that make lists leave the pool as it was.
TEST_F(EvalTarget, AThousandEvaluationsGiveEveryNamedValueBack) {
    ASSERT_TRUE(stop_at("main"));
    u32 free_before = named_value_free_count(&run.state->named_values);
    ExprNode *tree = nullptr, *format = nullptr;
    ASSERT_TRUE(expr_parse(&pool, "__locals.local == 149", &tree, &format, nullptr));
    ExprNode* bytes_tree = nullptr;
    ASSERT_TRUE(expr_parse(&pool, "__locals.i", &bytes_tree, &format, nullptr));
    for (int n = 0; n < 1000; ++n) {
        char message[kEvalMessageSize] = {};
        ASSERT_TRUE(eval_condition(engine_current_view(run.state), &run.state->eval_target, thread,
                                   run.state->module_head, tree, message, sizeof(message)));
        ASSERT_STREQ(message, "");
        u32 bytes = 0, size = 0;
        ASSERT_TRUE(eval_to_basic_bytes(engine_current_view(run.state), &run.state->eval_target, thread,
                                        run.state->module_head, bytes_tree, kCvInt4, &bytes, &size,
                                        {message, sizeof(message)}));
        ASSERT_EQ(bytes, 50u);
        ASSERT_TRUE(eval("__locals"));
    }
    EXPECT_EQ(named_value_free_count(&run.state->named_values), free_before);
    expr_free_tree(&pool, tree);
    expr_free_tree(&pool, bytes_tree);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// A variable of a block the instruction has left: the same tree (a watch's) keeps its last
// location, flagged not current; a fresh tree finds nothing.
TEST_F(EvalTarget, AVariableOfABlockLeftBehindIsNotCurrent) {
    ASSERT_TRUE(stop_at("main"));
    ExprNode *kept = nullptr, *format = nullptr;
    ASSERT_TRUE(expr_parse(&pool, "inner_only", &kept, &format, nullptr));
    begin_context();
    eval_tree(&value, &context, kept);
    ASSERT_EQ(value.kind, kValueLvalue) << context.message;
    EXPECT_FALSE(value.not_current);
    u64 inner_address = value.object.address;
    std::string name;
    ASSERT_TRUE(next_stop(&name));
    ASSERT_EQ(name, "after_block");
    begin_context();
    eval_tree(&value, &context, kept);
    ASSERT_EQ(value.kind, kValueLvalue) << context.message;
    EXPECT_TRUE(value.not_current);
    EXPECT_EQ(value.object.address, inner_address);
    expr_free_tree(&pool, kept);
    ASSERT_TRUE(eval("inner_only"));
    EXPECT_STREQ(context.message, "Identifier \"inner_only\" not found");
    EXPECT_EQ(integer_of("i + 0"), 3u);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Frames of the call stack: the caller's variables, its registers and its stack pointer, and the
// thread's selected frame, from which frame numbers count.
TEST_F(EvalTarget, CallerFramesAndTheSelectedFrame) {
    ASSERT_TRUE(stop_at("by_value"));
    ASSERT_TRUE(eval("__params"));
    ASSERT_EQ(value.kind, kValueNamedList) << context.message;
    EXPECT_EQ(value.list.count, 4u);
    ASSERT_GE(thread->frame_count, 2u) << "no call stack at the stop";
    EXPECT_EQ(integer_of("{1}local + 0"), 149u);
    EXPECT_EQ(integer_of("{1}i + 0"), 3u);
    EXPECT_EQ(integer_of("{*}local + 0"), 149u);
    EXPECT_EQ(integer_of("{*}count + 0"), 3u);
    EXPECT_EQ(integer_of("{1}rsp"), thread->frames[1].stack_pointer);
    EXPECT_FALSE(value.not_current);
    integer_of("{1}rax");
    EXPECT_TRUE(value.not_current);
    integer_of("rax");
    EXPECT_FALSE(value.not_current);
    // The debug thread waits for a command meanwhile, so the test may select the frame itself.
    thread->selected_frame = 1;
    EXPECT_EQ(integer_of("local + 0"), 149u);
    EXPECT_EQ(integer_of("rsp"), thread->frames[1].stack_pointer);
    ASSERT_TRUE(eval("{0}count"));
    EXPECT_STREQ(context.message, "Identifier \"count\" not found");
    thread->selected_frame = 0;
    ASSERT_TRUE(eval("__params.big.c"));
    EXPECT_EQ(value.kind, kValueLvalue);
    u64 c_value = 0;
    EXPECT_TRUE(value_to_u64(&context, &value, &c_value));
    EXPECT_EQ(c_value, 350u);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// In a method: its member, but with "*" a caller's variable of that name wins over the member.
TEST_F(EvalTarget, MembersOfThisAndCallersVariables) {
    ASSERT_TRUE(stop_at("check"));
    EXPECT_EQ(integer_of("own + 0"), 21u);
    EXPECT_EQ(integer_of("{*}own + 0"), 555u);
    EXPECT_EQ(integer_of("{*}base_value + 0"), static_cast<u64>(static_cast<u32>(-5)));
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Each thread has its own thread-locals: with either thread current, the values it printed itself.
TEST_F(EvalTarget, ThreadLocalsOfTheSelectedThread) {
    ASSERT_TRUE(stop_at("worker"));
    std::vector<std::vector<Printed>> by_thread;
    for (const Printed& p : lines) {
        if (p.text == "$tid") by_thread.emplace_back();
        if (!by_thread.empty()) by_thread.back().push_back(p);
    }
    ASSERT_EQ(by_thread.size(), 2u);
    u32 main_id = static_cast<u32>(strtoul(by_thread[0][0].value.c_str(), nullptr, 10));
    u32 worker_id = static_cast<u32>(strtoul(by_thread[1][0].value.c_str(), nullptr, 10));
    ASSERT_EQ(thread->id, worker_id);
    ASSERT_NE(main_id, worker_id);
    ASSERT_GE(by_thread[0].size(), 2u);
    ASSERT_EQ(by_thread[0][1].text, "t_counter");
    ASSERT_EQ(by_thread[1][1].text, "t_counter");
    EXPECT_NE(by_thread[0][1].value, by_thread[1][1].value);
    lines = by_thread[1];
    check_printed("worker");
    ASSERT_TRUE(select_thread(main_id));
    lines = by_thread[0];
    check_printed("worker, main thread selected");
    ASSERT_TRUE(select_thread(worker_id));
    lines = by_thread[1];
    check_printed("worker, selected again");
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Known constants loaded into general and vector registers just before a break.
TEST_F(EvalTarget, RegistersLoadedBeforeABreak) {
    ASSERT_TRUE(stop_at("registers"));
    std::vector<Printed> general;
    u64 vector[4] = {};
    u32 vector_seen = 0;
    bool avx = false;
    for (const Printed& p : lines) {
        if (p.text == "avx") {
            avx = p.value != "0";
        } else if (p.text.compare(0, 5, "xmm0 ") == 0 || p.text.compare(0, 5, "ymm0 ") == 0) {
            vector[p.text[5] - '0'] = strtoull(p.value.c_str(), nullptr, 10);
            ++vector_seen;
        } else {
            general.push_back(p);
        }
    }
    ASSERT_EQ(vector_seen, 4u);
    ASSERT_EQ(general.size(), 9u);
    lines = general;
    check_printed("registers");
    const struct {
        const char* name;
        u32 type;
    } widths[] = {{"rax", kCvUInt8}, {"eax", kCvUInt4}, {"ax", kCvUInt2}, {"al", kCvUInt1}, {"ah", kCvUInt1},
                  {"r8", kCvUInt8},  {"r8d", kCvUInt4}, {"r8w", kCvUInt2}, {"r8l", kCvUInt1}};
    for (const auto& w : widths) {
        u32 type = 0;
        integer_of(w.name, &type);
        EXPECT_EQ(type, w.type) << w.name;
    }
    ASSERT_TRUE(eval("xmm0"));
    ASSERT_EQ(value.kind, kValueXmm) << context.message;
    u64 lanes[2] = {};
    ASSERT_EQ(engine_read_register_bytes(run.state, thread, value.simd.offsets[3], 16, lanes), 0u);
    EXPECT_EQ(lanes[0], vector[0]);
    EXPECT_EQ(lanes[1], vector[1]);
    ContextSlot* slot = thread_get_context(thread);
    ASSERT_TRUE(eval("ymm0"));
    if (avx && slot->avx) {
        ASSERT_EQ(value.kind, kValueYmm) << context.message;
        u64 upper[2] = {};
        ASSERT_EQ(engine_read_register_bytes(run.state, thread, value.simd.offsets[2], 16, upper), 0u);
        ASSERT_EQ(engine_read_register_bytes(run.state, thread, value.simd.offsets[3], 16, lanes), 0u);
        EXPECT_EQ(lanes[0], vector[0]);
        EXPECT_EQ(lanes[1], vector[1]);
        EXPECT_EQ(upper[0], vector[2]);
        EXPECT_EQ(upper[1], vector[3]);
    } else if (!slot->avx) {
        // No AVX state in the thread's context (the processor or the system lacks it): said so.
        EXPECT_STREQ(context.message, "AVX Feature Set not supported on this processor");
        RecordProperty("ymm0", avx ? "the system gave no AVX state" : "no AVX");
    } else {
        RecordProperty("ymm0", "the debuggee found no AVX");
    }
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// A frame with a dynamic stack (alloca): its parameters and locals through the frame pointer, and
// the caller's variables one frame up.
TEST_F(EvalTarget, DynamicStackFrame) {
    ASSERT_TRUE(stop_at("dynamic_frame"));
    check_printed("dynamic_frame");
    ASSERT_TRUE(eval("__params"));
    ASSERT_EQ(value.kind, kValueNamedList) << context.message;
    EXPECT_EQ(value.list.count, 2u);
    // The frame's own parameter hides nothing of the caller's: "{1}count" is not there.
    ASSERT_TRUE(eval("{1}count"));
    EXPECT_STREQ(context.message, "Identifier \"count\" not found");
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// The fields debuggee: bit-fields, enumerators at the edges of their leaves' widths, and members of
// unnamed structures and unions reached through forward references.
class EvalFields : public EvalTarget {
protected:
    EvalFields() { debuggee = KESTRUNE_TARGETS_DIR "/eval_fields.exe"; }

    std::string type_name_of_value() {
        if (value.kind == kValueEnumerator)
            return cv_type_name_text(module_types(value.enumerator.module), value.enumerator.enum_type);
        if (value.kind == kValueLvalue) return cv_type_name_text(module_types(value.object.module), value.object.type_index);
        return "";
    }
};

TEST_F(EvalFields, ExpressionsAgreeWithTheCompiler) {
    ASSERT_TRUE(stop_at("fields"));
    check_printed("fields");
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// A bit-field loads as an integer of its declared type, whatever its width: the operators see the
// type's width and signedness, and its name says which bits it holds.
TEST_F(EvalFields, BitFieldsLoadAsTheirDeclaredType) {
    ASSERT_TRUE(stop_at("fields"));
    struct Case {
        const char* text;
        u32 loaded_type;
        const char* type_name;
    } cases[] = {
        {"g_flags.low", kCvUInt4, "unsigned int (Bits 0..2)"},
        {"g_flags.sign", kCvInt4, "int (Bits 3..6)"},
        {"g_flags.one", kCvInt4, "int (Bit 12)"},
        {"g_flags.ready", kCvUInt1, "b8 (Bit 0)"},
        {"g_flags.mode", kCvUInt1, "FieldMode (Bits 2..3)"},
        {"g_flags.level", kCvInt4, "FieldSign (Bits 0..1)"},
        {"g_flags.wide", kCvUInt8, "u64 (Bits 0..39)"},
        {"g_flags.swide", kCvInt8, "s64 (Bits 40..63)"},
        {"g_flags.mid", kCvUInt2, "unsigned short (Bits 0..6)"},
        {"g_flags.tiny", kCvInt1, "signed char (Bits 0..2)"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(eval(c.text)) << c.text;
        ASSERT_EQ(value.kind, kValueLvalue) << c.text << ": " << context.message;
        EXPECT_EQ(type_name_of_value(), c.type_name) << c.text;
        LoadedValue loaded;
        value_load(&loaded, &context, &value);
        EXPECT_EQ(loaded.load_class, static_cast<u32>(kLoadScalar)) << c.text;
        EXPECT_EQ(loaded.basic_type, c.loaded_type) << c.text;
    }
    // No address for a bit-field; one for a member beside it.
    ASSERT_TRUE(eval("&g_flags.sign"));
    EXPECT_STREQ(context.message, "Cannot take the address of a bit-field");
    ASSERT_TRUE(eval("&g_holder_ptr->hi"));
    EXPECT_STREQ(context.message, "Cannot take the address of a bit-field");
    ASSERT_TRUE(eval("&g_flags.whole"));
    EXPECT_FALSE(context.error) << context.message;
    EXPECT_EQ(value.kind, kValueAddress);
    // Converted to an enum, a bit-field's value is what converts, not the bytes of its storage unit.
    ASSERT_TRUE(eval("(FieldMode)g_flags.low"));
    ASSERT_EQ(value.kind, kValueEnumerator) << context.message;
    EXPECT_EQ(value.enumerator.value, 5u);
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Enumerators come typed as their enum with the value of the enum's own list, at its width: also
// those of a C unit, typed int in the PDB and written there with a leaf narrower than the value, and
// those that only the enum's type record lists.
TEST_F(EvalFields, EnumeratorsAtTheirEnumsWidth) {
    ASSERT_TRUE(stop_at("fields"));
    struct Case {
        const char* text;
        const char* enum_name;
        u64 value;
    } cases[] = {
        {"KIND_VOID", "Kind", 0x7fffffffu},
        {"HIGH_BIT", "KindHigh", 0x80000000u},
        {"HIGH_ALL", "KindHigh", 0xffffffffu},
        {"NEG_ONE", "KindNegative", ~u64(0)},
        {"NEG_MIN", "KindNegative", static_cast<u64>(static_cast<i64>(INT_MIN))},
        {"WIDE_TOP", "KindWide", 0x8000000000000000ull},
        {"S64_MIN", "KindSigned64", 0x8000000000000000ull},
        {"BYTE_MAX", "KindByte", 255},
        {"SHORT_MAX", "KindShort", 32767},
        {"SHORT_MIN", "KindShort", static_cast<u64>(-32768ll)},
        {"C_VOID", "CKind", 0x7fffffffu},
        {"C_200", "CKind", 200},
        {"C_NEG", "CKind", ~u64(0)},
        {"C_UNLISTED", "CKind", 0x7ffe},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(eval(c.text)) << c.text;
        ASSERT_EQ(value.kind, kValueEnumerator) << c.text << ": " << context.message;
        EXPECT_EQ(type_name_of_value(), c.enum_name) << c.text;
        EXPECT_EQ(value.enumerator.value, c.value) << c.text;
    }
    EXPECT_NE(run.run_to_exit(), ~0u);
}

// Conditions over bit-fields, enumerators and members of unnamed types decide as the compiler would.
TEST_F(EvalFields, ConditionsOnBitFieldsEnumeratorsAndUnnamedMembers) {
    ASSERT_TRUE(stop_at("fields"));
    const ConditionCase conditions[] = {
        {"g_flags.sign == -3", true, ""},
        {"g_flags.sign", true, ""},
        {"g_flags.done", false, ""},
        {"g_flags.low == 4", false, ""},
        {"g_flags.level < 0 && g_flags.mode == ModeAuto", true, ""},
        {"g_flags.wide >> 39", true, ""},
        {"g_kind == KIND_VOID && KIND_VOID > 0", true, ""},
        {"g_negative == NEG_ONE", true, ""},
        {"g_holder_ptr->named.inner_member == 314", true, ""},
        {"g_holder.level1.level2.deep - 4242", false, ""},
        {"g_value.y == 22 && g_holder_ptr->hi == 6", true, ""},
        {"&g_flags.low", true, "Cannot take the address of a bit-field"},
    };
    check_conditions(&pool, engine_current_view(run.state), &run.state->eval_target, thread,
                     run.state->module_head, conditions, sizeof(conditions) / sizeof(conditions[0]));
    EXPECT_NE(run.run_to_exit(), ~0u);
}

} // namespace
