// Variables of a frame from hand-made symbol records: the record forms this toolchain does not
// write (S_REGREL32, S_DEFRANGE_REGISTER_REL) and the S_FRAMEPROC rules for parameters passed by
// address, against a buffer that holds the frame.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "eval_test_support.h"
#include "expr/expr_node.h"
#include "expr/name_resolution.h"
#include "expr/register_values.h"
#include "symbols/codeview.h"
#include "symbols/symbol_tables.h"
#include "tests/targets/eval/eval_values.h"

namespace {

// Symbol records appended one after another, each padded to 4 bytes.
struct RecordWriter {
    std::vector<u8> bytes;
    size_t begin(u16 kind) {
        size_t at = bytes.size();
        bytes.resize(at + 4);
        memcpy(&bytes[at + 2], &kind, 2);
        return at;
    }
    template <typename T>
    void add(T value) {
        size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        memcpy(&bytes[at], &value, sizeof(T));
    }
    void name(const char* text) { bytes.insert(bytes.end(), text, text + strlen(text) + 1); }
    void end(size_t at) {
        while (bytes.size() % 4) bytes.push_back(0);
        u16 length = static_cast<u16>(bytes.size() - at - 2);
        memcpy(&bytes[at], &length, 2);
    }
};

ExprNode identifier(const char* text) {
    ExprNode node = {};
    node.kind = kExprIdentifier;
    node.identifier.text = text;
    node.identifier.length = strlen(text);
    return node;
}

constexpr u64 kStack = 0x10800, kFramePointer = 0x10A00, kBig = 0x10100, kRbx = 0x10900;
constexpr u32 kFrameSize = 0x40;

// A hand-made procedure's records and the frame that runs it, against a buffer that holds its stack.
class HandMadeFrame : public ::testing::Test {
protected:
    EvalModule pdb;
    BufferMemory memory{0x10000, 0x1000};
    Evaluator ev;
    RecordWriter w;
    ProcedureEntry procedure = {};
    CONTEXT registers = {};
    EvalFrame frame = {};

    // Points the innermost frame at the procedure and the evaluation at the buffer.
    void place_frame() {
        frame.module = &pdb.module;
        frame.procedure = &procedure;
        frame.scope = &procedure;
        frame.stack_pointer = kStack;
        frame.frame_pointer = kFramePointer;
        frame.registers = &registers;
        ev.memory = &memory.view;
        ev.modules = &pdb.module;
        ev.context = {};
        ev.context.target = &ev.target;
        ev.context.memory = &memory.view;
        ev.context.modules = &pdb.module;
    }
};

class EvalScopes : public HandMadeFrame {
protected:
    std::vector<size_t> at; // offsets of the records of interest
    EvalBig big = {100, 200, 350};

    void SetUp() override {
        ASSERT_TRUE(pdb.open());
        size_t r = w.begin(S_GPROC32);
        for (int i = 0; i < 36; ++i) w.add<u8>(0);
        w.name("hand_made");
        w.end(r);
        size_t frameproc = w.begin(S_FRAMEPROC);
        w.add<u32>(kFrameSize);
        for (int i = 0; i < 4; ++i) w.add<u32>(0);
        w.add<u16>(0);
        w.add<u32>(2u << 14 | 2u << 16); // locals and parameters relative to the frame pointer
        w.end(frameproc);
        auto regrel = [&](i32 offset, u32 type, u16 reg, const char* name) {
            size_t x = w.begin(S_REGREL32);
            w.add<i32>(offset);
            w.add<u32>(type);
            w.add<u16>(reg);
            w.name(name);
            w.end(x);
            at.push_back(x);
        };
        regrel(0x20, kCvInt4, kCvRegisterRsp, "local_a");
        regrel(0x10, kCvInt4, 328, "in_rax"); // relative to RAX: not a location this frame knows
        regrel(0x50, pdb.type("EvalBig"), kCvRegisterRsp, "param_big");
        regrel(0x58, kCvInt8, kCvRegisterRsp, "param_small");
        size_t local = w.begin(S_LOCAL);
        w.add<u32>(kCvInt4);
        w.add<u16>(0);
        w.name("rel_local");
        w.end(local);
        at.push_back(local);
        size_t range = w.begin(S_DEFRANGE_REGISTER_REL);
        w.add<u16>(329); // RBX
        w.add<u16>(0);
        w.add<i32>(0x10);
        w.add<u32>(0x80);
        w.add<u16>(1);
        w.add<u16>(0x100);
        w.end(range);
        size_t dead = w.begin(S_LOCAL);
        w.add<u32>(kCvInt4);
        w.add<u16>(1); // a parameter
        w.name("dead_param");
        w.end(dead);
        at.push_back(dead);
        size_t dead_range = w.begin(S_DEFRANGE_FRAMEPOINTER_REL);
        w.add<i32>(-8);
        w.add<u32>(0x400);
        w.add<u16>(1);
        w.add<u16>(0x10);
        w.end(dead_range);
        w.end(w.begin(S_END));

        const u8* base = w.bytes.data();
        procedure.record = base + r;
        procedure.frame_record = base + frameproc;
        procedure.lists.first_regrel = base + at[0];
        procedure.lists.regrel_count = 3;
        procedure.lists.first_local = base + local;
        procedure.lists.local_count = 2;
        procedure.lists.defrange_count = 2;

        registers.Rbx = kRbx;
        place_frame();
        frame.place = {1, 0x100};

        memory.put(kStack + 0x20, 77);
        memory.put(kStack + 0x50, kBig);
        memory.put(kStack + 0x58, -9ll);
        memory.put(kBig, big);
        memory.put(kRbx + 0x10, 1234);
        memory.put(kFramePointer - 8, 4321);
    }

    std::string lookup(const char* name, ExprValue* value) {
        ExprNode node = identifier(name);
        *value = {};
        if (!eval_lookup_variable(&ev.context, &frame, &node, value)) return "not found";
        return loaded_text(&ev.context, *value);
    }
};

TEST_F(EvalScopes, LocationsOfTheRecordForms) {
    ExprValue value;
    EXPECT_EQ(lookup("local_a", &value), I(kCvInt4, 77));
    EXPECT_EQ(value.object.address, kStack + 0x20);
    // 24 bytes in the caller's area: the slot holds the structure's address.
    EXPECT_EQ(lookup("param_big", &value), "none");
    EXPECT_EQ(value.object.address, kBig);
    EXPECT_EQ(value.object.type_index, pdb.type("EvalBig"));
    EXPECT_EQ(lookup("param_small", &value), I(kCvInt8, -9));
    EXPECT_EQ(value.object.address, kStack + 0x58);
    EXPECT_EQ(lookup("in_rax", &value), "not found");
    EXPECT_EQ(lookup("rel_local", &value), I(kCvInt4, 1234));
    EXPECT_EQ(value.object.address, kRbx + 0x10);
    EXPECT_FALSE(value.not_current);
    // No live range: whatever its last place holds is not its value. The procedure's S_FRAMEPROC does not
    // say it was optimised, so its place is only not valid at this instruction.
    EXPECT_EQ(lookup("dead_param", &value), "not found");
    EXPECT_STREQ(ev.context.message, kEvalNotAvailableText);
}

TEST_F(EvalScopes, LocalsAndParameters) {
    ExprNode params = identifier("__params");
    ExprValue value;
    ASSERT_TRUE(eval_lookup_locals_params(&ev.context, &frame, &params, &value));
    ASSERT_EQ(value.kind, kValueNamedList);
    EXPECT_STREQ(value.list.description, "function parameters");
    std::vector<std::string> names;
    for (NamedValue* v = value.list.first; v; v = v->next) names.push_back(v->name);
    EXPECT_EQ(names, (std::vector<std::string>{"param_big", "param_small", "dead_param"}));
    EXPECT_EQ(value.list.first->value.object.address, kBig);
    ExprNode locals = identifier("__locals");
    ASSERT_TRUE(eval_lookup_locals_params(&ev.context, &frame, &locals, &value));
    names.clear();
    for (NamedValue* v = value.list.first; v; v = v->next) names.push_back(v->name);
    EXPECT_EQ(names, (std::vector<std::string>{"local_a", "rel_local"}));
    EXPECT_EQ(value.list.count, 2u);
    eval_release_named_values(&ev.context, nullptr);
    EXPECT_EQ(named_value_free_count(&ev.named_values), static_cast<u32>(ev.named.size()));
    // An empty pool ends a list early without failing.
    NamedValuePool saved = ev.named_values;
    NamedValue one = {};
    named_value_pool_init(&ev.named_values, &one, 1); // a pool of a single entry
    ASSERT_TRUE(eval_lookup_locals_params(&ev.context, &frame, &params, &value));
    EXPECT_EQ(value.list.count, 1u);
    eval_release_named_values(&ev.context, nullptr);
    ev.named_values = saved;
}

// Optimised code's records, hand-made: ranges with gaps, several ranges of one variable, parts in
// registers, a location for the whole scope, a damaged range and the locals of an inlined call, at
// chosen instructions of a procedure at 1:0x1000.
class EvalLiveRanges : public HandMadeFrame {
protected:

    void local(const char* name, u32 type) {
        size_t x = w.begin(S_LOCAL);
        w.add<u32>(type);
        w.add<u16>(0);
        w.name(name);
        w.end(x);
    }
    void range(u32 start, u16 length, std::initializer_list<std::pair<u16, u16>> gaps) {
        w.add<u32>(start);
        w.add<u16>(1);
        w.add<u16>(length);
        for (const auto& g : gaps) {
            w.add<u16>(g.first);
            w.add<u16>(g.second);
        }
    }
    void in_register(u16 reg, u32 start, u16 length, std::initializer_list<std::pair<u16, u16>> gaps = {}) {
        size_t x = w.begin(S_DEFRANGE_REGISTER);
        w.add<u16>(reg);
        w.add<u16>(0);
        range(start, length, gaps);
        w.end(x);
    }
    // An S_GPROC32 for a procedure at 1:offset, length bytes long.
    size_t procedure_record(const char* name, u32 offset, u32 length) {
        size_t proc = w.begin(S_GPROC32);
        for (int i = 0; i < 12; ++i) w.add<u8>(0);
        w.add<u32>(length);
        for (int i = 0; i < 12; ++i) w.add<u8>(0);
        w.add<u32>(offset);
        w.add<u16>(1); // section
        w.add<u8>(0);
        w.name(name);
        w.end(proc);
        return proc;
    }
    void part(u16 reg, u32 offset_in_value, u32 start, u16 length) {
        size_t x = w.begin(S_DEFRANGE_SUBFIELD_REGISTER);
        w.add<u16>(reg);
        w.add<u16>(0);
        w.add<u32>(offset_in_value);
        range(start, length, {});
        w.end(x);
    }

    void SetUp() override {
        ASSERT_TRUE(pdb.open());
        size_t proc = procedure_record("opt_proc", 0x1000, 0x100);
        // "x": RBX with a gap, and RSI for part of the same code (the first that holds it wins).
        local("x", kCvInt4);
        in_register(kCvRegisterRbx, 0x1010, 0x20, {{8, 4}});
        in_register(23, 0x1018, 0x10); // ESI
        // "wide": low half in EAX and high half in EDX, then only the low half.
        local("wide", kCvInt8);
        part(17, 0, 0x1000, 0x40); // EAX
        part(19, 4, 0x1000, 0x40); // EDX
        part(17, 0, 0x1040, 0x10);
        // "slot": in the frame for the whole scope.
        local("slot", kCvInt4);
        size_t full = w.begin(S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE);
        w.add<i32>(0x18);
        w.end(full);
        // "moved": relative to RSP, then at a frame offset.
        local("moved", kCvInt4);
        size_t rel = w.begin(S_DEFRANGE_REGISTER_REL);
        w.add<u16>(kCvRegisterRsp);
        w.add<u16>(0);
        w.add<i32>(0x20);
        range(0x1000, 0x10, {});
        w.end(rel);
        size_t fp = w.begin(S_DEFRANGE_FRAMEPOINTER_REL);
        w.add<i32>(0x28);
        range(0x1010, 0x10, {});
        w.end(fp);
        // "broken": its only range is too short to hold one.
        local("broken", kCvInt4);
        size_t bad = w.begin(S_DEFRANGE_REGISTER);
        w.add<u16>(kCvRegisterRbx);
        w.add<u16>(0);
        w.add<u32>(0x1000);
        w.end(bad);
        // "point": a structure, member by member in EBX and ESI, then only its first member.
        local("point", pdb.type("EvalPoint"));
        part(20, 0, 0x1000, 0x20); // EBX
        part(23, 4, 0x1000, 0x10); // ESI
        size_t inline_at = w.begin(S_INLINESITE);
        w.add<u32>(0);
        w.add<u32>(0);
        w.add<u32>(0x1234);
        w.end(inline_at);
        // The inlined function's own "x", in EDI for 1:0x1080-0x1090, and "inner" nowhere else.
        local("x", kCvInt4);
        in_register(24, 0x1080, 0x10); // EDI
        local("inner", kCvInt4);
        in_register(24, 0x1080, 0x10); // EDI
        w.end(w.begin(S_INLINESITE_END));
        w.end(w.begin(S_END));

        const u8* base = w.bytes.data();
        procedure.record = base + proc;
        procedure.lists.first_local = base + proc + cv_record_size(base + proc);
        procedure.lists.local_count = 6;
        procedure.lists.defrange_count = 11;
        procedure.first_inline_site = base + inline_at;
        procedure.records_end = base + w.bytes.size();

        registers.Rbx = 5;
        registers.Rsi = 6;
        registers.Rdi = 7;
        registers.Rax = 0xAAAAAAAA11111111ull;
        registers.Rdx = 0xBBBBBBBB22222222ull;
        registers.Rsp = kStack;
        place_frame();
        memory.put(kStack + 0x18, 18);
        memory.put(kStack + 0x20, 20);
        memory.put(kStack + 0x28, 28);
    }

    // The variable's value at the instruction 1:offset, or the error it gives there.
    std::string at(u32 offset, const char* name) {
        frame.place = {1, offset};
        ev.context.error = 0;
        ev.context.message[0] = 0;
        ExprNode node = identifier(name);
        ExprValue value = {};
        if (!eval_lookup_variable(&ev.context, &frame, &node, &value))
            return ev.context.error ? E(ev.context.message) : "not found";
        return loaded_text(&ev.context, value);
    }
};

TEST_F(EvalLiveRanges, TheRangeThatHoldsTheInstructionGivesTheValue) {
    struct Case {
        u32 offset;
        const char* name;
        std::string expected;
    } cases[] = {
        {0x100F, "x", E(kEvalOptimizedOutText)},  // before its ranges
        {0x1010, "x", I(kCvInt4, 5)},             // RBX
        {0x1017, "x", I(kCvInt4, 5)},
        {0x1018, "x", I(kCvInt4, 6)},             // RBX's gap: the other range, ESI
        {0x101B, "x", I(kCvInt4, 6)},
        {0x101C, "x", I(kCvInt4, 5)},             // RBX again, though ESI also holds it
        {0x102F, "x", I(kCvInt4, 5)},
        {0x1030, "x", E(kEvalOptimizedOutText)},  // past both
        {0x1000, "wide", I(kCvInt8, 0x2222222211111111ll)}, // the parts put together
        {0x1044, "wide", E(kEvalOptimizedOutText)},        // only the low half here
        {0x1050, "wide", E(kEvalOptimizedOutText)},
        {0x1000, "slot", I(kCvInt4, 18)},
        {0x10FF, "slot", I(kCvInt4, 18)},
        {0x1004, "moved", I(kCvInt4, 20)},
        {0x1014, "moved", I(kCvInt4, 28)},
        {0x1024, "moved", E(kEvalOptimizedOutText)},
        {0x1000, "broken", E(kEvalOptimizedOutText)},
        {0x1084, "x", I(kCvInt4, 7)},             // inside the inlined body its own "x"
        {0x1084, "inner", I(kCvInt4, 7)},
        {0x1090, "inner", "not found"},           // the inlined function's names stay in its body
        {0x1020, "x", I(kCvInt4, 5)},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.offset, c.name), c.expected) << c.name << " at " << std::hex << c.offset;
}

// "__locals" lists every local: outside its ranges as optimised out, the inlined body's live ones
// first.
TEST_F(EvalLiveRanges, LocalsListMarksWhatIsNotThere) {
    auto listing = [&](u32 offset) {
        frame.place = {1, offset};
        ExprNode node = identifier("__locals");
        ExprValue value = {};
        ev.context.error = 0;
        std::string out;
        if (!eval_lookup_locals_params(&ev.context, &frame, &node, &value)) return std::string("none");
        for (NamedValue* v = value.list.first; v; v = v->next) {
            out += out.empty() ? "" : " ";
            out += v->name;
            out += v->value.kind == kValueOptimizedOut ? "=gone" : "=" + loaded_text(&ev.context, v->value);
        }
        eval_release_named_values(&ev.context, nullptr);
        return out;
    };
    EXPECT_EQ(listing(0x1044), "x=gone wide=gone slot=" + I(kCvInt4, 18) + " moved=gone broken=gone point=gone");
    EXPECT_EQ(listing(0x1084), "x=" + I(kCvInt4, 7) + " inner=" + I(kCvInt4, 7) + " x=gone wide=gone slot=" +
                                   I(kCvInt4, 18) + " moved=gone broken=gone point=gone");
}

// A structure held member by member in registers has no address: each member comes from its own
// register while that one holds it.
TEST_F(EvalLiveRanges, StructureHeldInRegisters) {
    ExprValue point;
    auto member = [&](const char* name) {
        ev.context.error = 0;
        ev.context.message[0] = 0;
        ExprValue value = {};
        if (!eval_member_in_registers(&ev.context, &point, name, strlen(name), &value)) return E(ev.context.message);
        return loaded_text(&ev.context, value);
    };
    auto lookup_at = [&](u32 offset) {
        frame.place = {1, offset};
        ev.context.error = 0;
        ExprNode node = identifier("point");
        point = {};
        return eval_lookup_variable(&ev.context, &frame, &node, &point);
    };
    ASSERT_TRUE(lookup_at(0x1004));
    ASSERT_EQ(point.kind, kValueInRegisters);
    EXPECT_EQ(member("x"), I(kCvInt4, 5));
    EXPECT_EQ(member("y"), I(kCvInt4, 6));
    EXPECT_EQ(member("z"), E("Structure field 'z' not found"));
    // Past ESI's range only the first member is there.
    ASSERT_TRUE(lookup_at(0x1014));
    EXPECT_EQ(member("x"), I(kCvInt4, 5));
    EXPECT_EQ(member("y"), E(kEvalOptimizedOutText));
    EXPECT_FALSE(lookup_at(0x1020));
    EXPECT_STREQ(ev.context.message, kEvalOptimizedOutText);
}

// A caller's frame, hand-made: the procedure at 1:0x2000 calls at 1:0x2010, its return address is
// 1:0x2015, and the frame stands at the call. The frame's registers that calls preserve are those
// unwinding restored, not the innermost frame's; those a call may change are not known there.
class EvalCallerFrame : public EvalLiveRanges {
protected:
    static constexpr u64 kPreservedRbx = 0x10942, kFrameR13 = 0x10A80;

    void in_register_at(const char* name, u32 type, u16 reg, u32 start, u16 length) {
        local(name, type);
        in_register(reg, start, length);
    }
    void relative(const char* name, u16 reg, i32 offset) {
        local(name, kCvInt4);
        size_t x = w.begin(S_DEFRANGE_REGISTER_REL);
        w.add<u16>(reg);
        w.add<u16>(0);
        w.add<i32>(offset);
        range(0x2000, 0x30, {});
        w.end(x);
    }

    void SetUp() override {
        ASSERT_TRUE(pdb.open());
        size_t proc = procedure_record("caller", 0x2000, 0x30);
        in_register_at("kept", kCvInt4, 23, 0x2000, 0x30);             // ESI over the call
        in_register_at("passed", kCvInt4, 18, 0x2000, 0x15);           // ECX up to the return address
        in_register_at("copied", kCvInt8, kCvRegisterRcx, 0x2000, 0x15); // RCX, then RDI from the return address
        in_register(kCvRegisterRdi, 0x2015, 0x10);
        in_register_at("copied_volatile", kCvInt8, kCvRegisterRcx, 0x2000, 0x15); // RCX, then RDX
        in_register(kCvRegisterRdx, 0x2015, 0x10);
        in_register_at("result", kCvInt4, 17, 0x2015, 0x10);           // EAX from the return address on
        in_register_at("fresh", kCvInt4, 23, 0x2015, 0x10);            // ESI from the return address on
        in_register_at("ratio", kCvReal64, kCvRegisterXmm0 + 6, 0x2000, 0x30);
        in_register_at("ratio_volatile", kCvReal64, kCvRegisterXmm0 + 1, 0x2000, 0x30);
        in_register_at("low_byte", kCvUInt1, kCvRegisterBl, 0x2000, 0x30);
        relative("based", kCvRegisterRbx, 0x10);
        relative("lost_base", kCvRegisterRax, 0);
        relative("r13_based", kCvRegisterR13, 8);
        local("point", pdb.type("EvalPoint"));
        part(20, 0, 0x2000, 0x30); // EBX
        part(18, 4, 0x2000, 0x30); // ECX
        local("halves", kCvInt8);
        part(17, 0, 0x2000, 0x30); // EAX
        part(23, 4, 0x2000, 0x30); // ESI
        w.end(w.begin(S_END));

        const u8* base = w.bytes.data();
        procedure.record = base + proc;
        procedure.lists.first_local = base + proc + cv_record_size(base + proc);
        procedure.lists.local_count = 14;
        procedure.lists.defrange_count = 18;
        procedure.records_end = base + w.bytes.size();

        // The innermost frame's registers: the callee's values.
        registers.Rax = 0xA1;
        registers.Rbx = 0xB1;
        registers.Rcx = 0xC1;
        registers.Rdx = 0xD1;
        registers.Rsi = 0x51;
        registers.Rdi = 0xE1;
        registers.R13 = 0x10B00;
        registers.Rsp = kStack;
        f64 callee_ratio = -1.0;
        memcpy(&registers.FltSave.XmmRegisters[6], &callee_ratio, 8);
        memcpy(&registers.FltSave.XmmRegisters[1], &callee_ratio, 8);
        place_frame();
        // The caller's own, as unwinding restored them.
        frame.index = 1;
        frame.r13 = kFrameR13;
        frame.preserved.rbx = kPreservedRbx;
        frame.preserved.rsi = 0xFFFFFFFF00000007ull;
        frame.preserved.rdi = 0x123456789ull;
        f64 ratio = 2.5;
        memcpy(&frame.preserved.xmm_low[0], &ratio, 8);
        memory.put(kPreservedRbx + 0x10, 4242);
        memory.put(kFrameR13 + 8, 1313);
        memory.put(0x10B08, 9999); // at the innermost R13
    }
};

TEST_F(EvalCallerFrame, RegistersAreTheFramesOwnOrNotAvailable) {
    const std::string lost = E(kEvalNotAtFrameText);
    struct Case {
        const char* name;
        std::string caller; // at the call, in the caller's frame
        std::string innermost; // the same instruction as the innermost frame
    } cases[] = {
        {"kept", I(kCvInt4, 7), I(kCvInt4, 0x51)},
        {"passed", lost, I(kCvInt4, 0xC1)},
        // The value is copied to a register that calls preserve, named from the return address on.
        {"copied", I(kCvInt8, 0x123456789ll), I(kCvInt8, 0xC1)},
        {"copied_volatile", lost, I(kCvInt8, 0xC1)},
        // Ranges that start at the return address hold what the call made or what comes after it.
        {"result", E(kEvalOptimizedOutText), E(kEvalOptimizedOutText)},
        {"fresh", E(kEvalOptimizedOutText), E(kEvalOptimizedOutText)},
        {"ratio", F(kCvReal64, 2.5), F(kCvReal64, -1.0)},
        {"ratio_volatile", lost, F(kCvReal64, -1.0)},
        {"low_byte", U(kCvUInt1, 0x42), U(kCvUInt1, 0xB1)},
        {"based", I(kCvInt4, 4242), "error: Error reading memory"},
        {"lost_base", lost, "error: Error reading memory"},
        {"r13_based", I(kCvInt4, 1313), I(kCvInt4, 9999)},
        {"halves", lost, I(kCvInt8, 0x00000051000000A1ll)},
    };
    for (u32 index : {1u, 0u}) {
        frame.index = index;
        if (index == 0) frame.r13 = registers.R13;
        for (const Case& c : cases) {
            ev.context.flags = 0;
            std::string got = at(0x2014, c.name);
            if (got.rfind("error", 0) != 0 && (ev.context.flags & kEvalFlagReadFailed)) got = "error: Error reading memory";
            EXPECT_EQ(got, index ? c.caller : c.innermost) << c.name << " in frame " << index;
            // A register's value in the frame it belongs to is exact.
            ExprNode node = identifier(c.name);
            ExprValue value = {};
            ev.context.error = 0;
            if (eval_lookup_variable(&ev.context, &frame, &node, &value)) EXPECT_FALSE(value.not_current) << c.name;
        }
    }
}

// A structure held in registers: a member in a register that calls preserve is there, one in a
// register the call may change is not; the lists say which entries are not available at the frame.
TEST_F(EvalCallerFrame, MembersAndListsAtTheCall) {
    frame.place = {1, 0x2014};
    ExprNode node = identifier("point");
    ExprValue point = {};
    ASSERT_TRUE(eval_lookup_variable(&ev.context, &frame, &node, &point));
    ASSERT_EQ(point.kind, kValueInRegisters);
    ExprValue member = {};
    ASSERT_TRUE(eval_member_in_registers(&ev.context, &point, "x", 1, &member));
    EXPECT_EQ(loaded_text(&ev.context, member), I(kCvInt4, static_cast<long long>(kPreservedRbx)));
    EXPECT_FALSE(eval_member_in_registers(&ev.context, &point, "y", 1, &member));
    EXPECT_STREQ(ev.context.message, kEvalNotAtFrameText);

    ev.context.error = 0;
    ExprNode locals = identifier("__locals");
    ExprValue list = {};
    ASSERT_TRUE(eval_lookup_locals_params(&ev.context, &frame, &locals, &list));
    std::string out;
    for (NamedValue* v = list.list.first; v; v = v->next) {
        const char* why = eval_missing_value_text(&v->value);
        if (why) out += std::string(v->name) + "=" + why + " ";
    }
    eval_release_named_values(&ev.context, nullptr);
    EXPECT_EQ(out, "passed=<not available at this frame> copied_volatile=<not available at this frame> "
                   "result=<optimized out> fresh=<optimized out> ratio_volatile=<not available at this frame> "
                   "lost_base=<not available at this frame> halves=<not available at this frame> ");
}

} // namespace
