// Variables of a frame from hand-made symbol records: the record forms this toolchain does not
// write (S_REGREL32, S_DEFRANGE_REGISTER_REL) and the S_FRAMEPROC rules for parameters passed by
// address, against a buffer that holds the frame.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "eval_test_support.h"
#include "expr/expr_node.h"
#include "expr/name_resolution.h"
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

class EvalScopes : public ::testing::Test {
protected:
    EvalModule pdb;
    BufferMemory memory{0x10000, 0x1000};
    Evaluator ev;
    RecordWriter w;
    ProcedureEntry procedure = {};
    CONTEXT registers = {};
    EvalFrame frame = {};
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
        frame.module = &pdb.module;
        frame.procedure = &procedure;
        frame.scope = &procedure;
        frame.stack_pointer = kStack;
        frame.frame_pointer = kFramePointer;
        frame.place = {1, 0x100};
        frame.registers = &registers;

        memory.put(kStack + 0x20, 77);
        memory.put(kStack + 0x50, kBig);
        memory.put(kStack + 0x58, -9ll);
        memory.put(kBig, big);
        memory.put(kRbx + 0x10, 1234);
        memory.put(kFramePointer - 8, 4321);
        ev.memory = &memory.view;
        ev.modules = &pdb.module;
        ev.context = {};
        ev.context.target = &ev.target;
        ev.context.memory = &memory.view;
        ev.context.modules = &pdb.module;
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
    // No live range: the last one gives the place, flagged not current.
    EXPECT_EQ(lookup("dead_param", &value), I(kCvInt4, 4321));
    EXPECT_EQ(value.object.address, kFramePointer - 8);
    EXPECT_TRUE(value.not_current);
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
    NamedValue* saved = ev.named_values.free;
    NamedValue one = {};
    ev.named_values.free = &one; // a pool of a single entry
    ASSERT_TRUE(eval_lookup_locals_params(&ev.context, &frame, &params, &value));
    EXPECT_EQ(value.list.count, 1u);
    eval_release_named_values(&ev.context, nullptr);
    ev.named_values.free = saved;
}

} // namespace
