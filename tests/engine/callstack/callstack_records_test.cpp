// Parameter locations from hand-made symbol records (the kinds and encodings that lld's PDBs never
// hold), and the recursion table at its limits.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/stack/callstack.h"
#include "engine/stack/callstack_parameters.h"
#include "symbols/codeview.h"

namespace {

constexpr u64 kRsp = 0x10000, kRbp = 0x20000, kR13 = 0x30000;

struct Rec {
    u16 kind;
    std::vector<u8> payload;
};

void put16(std::vector<u8>* v, u16 x) { v->insert(v->end(), {u8(x), u8(x >> 8)}); }
void put32(std::vector<u8>* v, u32 x) { v->insert(v->end(), {u8(x), u8(x >> 8), u8(x >> 16), u8(x >> 24)}); }
void put_name(std::vector<u8>* v, const char* name) { v->insert(v->end(), name, name + strlen(name) + 1); }

Rec regrel(i32 offset, u32 type, u16 reg, const char* name) {
    Rec r{S_REGREL32, {}};
    put32(&r.payload, static_cast<u32>(offset));
    put32(&r.payload, type);
    put16(&r.payload, reg);
    put_name(&r.payload, name);
    return r;
}
Rec local(u32 type, u16 flags, const char* name) {
    Rec r{S_LOCAL, {}};
    put32(&r.payload, type);
    put16(&r.payload, flags);
    put_name(&r.payload, name);
    return r;
}
Rec frame_rel(i32 offset) {
    Rec r{S_DEFRANGE_FRAMEPOINTER_REL, {}};
    put32(&r.payload, static_cast<u32>(offset));
    put32(&r.payload, 0x1000); // range start, section, length: not read for the location
    put16(&r.payload, 1);
    put16(&r.payload, 0x40);
    return r;
}
Rec register_range() {
    Rec r{S_DEFRANGE_REGISTER, {}};
    put16(&r.payload, 18); // ECX
    put16(&r.payload, 0);
    put32(&r.payload, 0x1000);
    put16(&r.payload, 1);
    put16(&r.payload, 0x10);
    return r;
}
Rec frameproc(u32 param_base) {
    Rec r{S_FRAMEPROC, std::vector<u8>(22, 0)}; // frame sizes, padding, saved registers, handler
    put32(&r.payload, param_base << 16 | 1u << 14);
    return r;
}
Rec block() { return Rec{S_BLOCK32, std::vector<u8>(18, 0)}; }
Rec end() { return Rec{S_END, {}}; }

struct Expected {
    const char* name; // null: not located
    u64 address;
};

struct Case {
    const char* what;
    std::vector<Rec> records; // after the procedure record, through its S_END
    u32 count;
    std::vector<Expected> expected;
};

void check(const Case& c) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes;
    std::vector<size_t> starts;
    Rec procedure{S_GPROC32, std::vector<u8>(kProcName - 4, 0)};
    put_name(&procedure.payload, "f");
    std::vector<Rec> all = {procedure};
    all.insert(all.end(), c.records.begin(), c.records.end());
    for (const Rec& r : all) {
        starts.push_back(bytes.size());
        put16(&bytes, static_cast<u16>(r.payload.size() + 2));
        put16(&bytes, r.kind);
        bytes.insert(bytes.end(), r.payload.begin(), r.payload.end());
    }
    ProcedureEntry entry = {};
    entry.record = bytes.data();
    for (size_t i = 0; i < all.size(); i++)
        if (all[i].kind == S_FRAMEPROC) entry.frame_record = bytes.data() + starts[i];
    StackFrame frame = {};
    frame.stack_pointer = kRsp;
    frame.frame_pointer = kRbp;
    frame.r13 = kR13;
    frame.procedure = &entry;
    std::vector<FrameParameter> out(c.count);
    callstack_locate_parameters(&frame, out.data(), c.count);
    ASSERT_EQ(c.expected.size(), c.count);
    for (u32 i = 0; i < c.count; i++) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        if (!c.expected[i].name) {
            EXPECT_EQ(out[i].name, nullptr);
            EXPECT_EQ(out[i].address, 0u);
            continue;
        }
        ASSERT_NE(out[i].name, nullptr);
        EXPECT_STREQ(out[i].name, c.expected[i].name);
        EXPECT_EQ(out[i].address, c.expected[i].address);
        EXPECT_NE(out[i].type_index, 0u);
    }
}

}  // namespace

TEST(CallStackParameters, LocatedFromTheProceduresOwnRecords) {
    const Case cases[] = {
        {"register-relative to RSP and RBP",
         {regrel(0x20, 0x74, kCvRegisterRsp, "x"), regrel(-8, 0x74, kCvRegisterRbp, "y"), end()},
         2,
         {{"x", kRsp + 0x20}, {"y", kRbp - 8}}},
        {"register-relative to a register the frame does not keep",
         {regrel(0x20, 0x74, 328, "x"), end()},
         1,
         {{nullptr, 0}}},
        {"frame-relative without S_FRAMEPROC: RSP",
         {local(0x74, 1, "p"), frame_rel(16), end()},
         1,
         {{"p", kRsp + 16}}},
        {"frame-relative, parameter base RBP",
         {frameproc(2), local(0x74, 1, "p"), frame_rel(-16), end()},
         1,
         {{"p", kRbp - 16}}},
        {"frame-relative, parameter base R13",
         {frameproc(3), local(0x74, 1, "p"), frame_rel(8), end()},
         1,
         {{"p", kR13 + 8}}},
        {"frame-relative, parameter base RSP", {frameproc(1), local(0x74, 1, "p"), frame_rel(8), end()}, 1, {{"p", kRsp + 8}}},
        {"a parameter in a register range",
         {local(0x74, 1, "r"), register_range(), local(0x74, 1, "s"), frame_rel(24), end()},
         2,
         {{nullptr, 0}, {"s", kRsp + 24}}},
        {"register-relative records come before parameter locals",
         {local(0x74, 1, "p"), frame_rel(8), regrel(0x30, 0x74, kCvRegisterRsp, "q"), end()},
         2,
         {{"q", kRsp + 0x30}, {"p", kRsp + 8}}},
        {"plain locals, and parameters of nested blocks, are not the procedure's parameters",
         {local(0x74, 0, "l"), frame_rel(8), block(), local(0x74, 1, "inner"), frame_rel(16), end(),
          local(0x74, 1, "p"), frame_rel(32), end()},
         1,
         {{"p", kRsp + 32}}},
        {"a type of 0 and a missing record leave parameters unlocated",
         {local(0, 1, "t"), frame_rel(8), end()},
         2,
         {{nullptr, 0}, {nullptr, 0}}},
        {"records after the procedure's end are not its own",
         {end(), local(0x74, 1, "later"), frame_rel(8)},
         1,
         {{nullptr, 0}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(CallStackRecursionTable, CountsAddressesAndRefusesNewOnesWhenFull) {
    std::vector<u8> buffer(kRecursionTableBytes);
    RecursionTable table = recursion_table_reset(buffer.data());
    for (int i = 0; i < 40; i++) ASSERT_TRUE(recursion_table_count(&table, 0x140001234, 3, 0x5000));
    RecursionEntry* entry = recursion_table_find(&table, 0x140001234);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->count, 40u);
    EXPECT_EQ(entry->module_index, 3u);
    EXPECT_EQ(entry->function_entry, 0x5000u);
    EXPECT_EQ(recursion_table_find(&table, 0x140001235), nullptr);
    EXPECT_FALSE(recursion_table_count(&table, 0, 0, 0)) << "address 0 ends every walk and is never kept";

    // Filled to the last slot: every address stays found, a new one is refused and a missing one
    // is looked up without probing for ever.
    for (u64 a = 1; table.inserted < kRecursionTableSlots; a++) ASSERT_TRUE(recursion_table_count(&table, a * 16, 0, 0));
    EXPECT_FALSE(recursion_table_count(&table, 0x7FFF0000, 0, 0));
    EXPECT_EQ(recursion_table_find(&table, 0x7FFF0000), nullptr);
    EXPECT_EQ(recursion_table_find(&table, 0x140001234)->count, 40u);
    EXPECT_NE(recursion_table_find(&table, 16 * 1000), nullptr);

    // Emptied again for the next walk.
    table = recursion_table_reset(buffer.data());
    EXPECT_EQ(recursion_table_find(&table, 0x140001234), nullptr);
    EXPECT_EQ(table.inserted, 0u);
}
