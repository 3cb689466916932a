// Parameters of a frame from hand-made symbol records (the kinds and encodings that lld's PDBs never
// hold), found as the call stack finds them (through the evaluator), and the recursion table at its
// limits.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/stack/callstack.h"
#include "expr/name_resolution.h"
#include "symbols/codeview.h"
#include "symbols/symbol_tables.h"

namespace {

// Distinct bases for the frame's RSP, RBP and R13, so an expected address such as kRbp - 16 =
// 0x1FFF0 shows which base a parameter was resolved against.
constexpr u64 kRsp = 0x10000, kRbp = 0x20000, kR13 = 0x30000;

// A symbol record before framing: check prepends the 2-byte length (payload size + 2) and the
// 2-byte kind.
struct Rec {
    u16 kind;
    std::vector<u8> payload;
};

// Little-endian writers; put_name writes the terminating NUL too.
void put16(std::vector<u8>* v, u16 x) { v->insert(v->end(), {u8(x), u8(x >> 8)}); }
void put32(std::vector<u8>* v, u32 x) { v->insert(v->end(), {u8(x), u8(x >> 8), u8(x >> 16), u8(x >> 24)}); }
void put_name(std::vector<u8>* v, const char* name) { v->insert(v->end(), name, name + strlen(name) + 1); }

// Payload of S_REGREL32: offset, type index, CodeView register, name.
Rec regrel(i32 offset, u32 type, u16 reg, const char* name) {
    Rec r{S_REGREL32, {}};
    put32(&r.payload, static_cast<u32>(offset));
    put32(&r.payload, type);
    put16(&r.payload, reg);
    put_name(&r.payload, name);
    return r;
}
// Flags 1 makes the cases' parameters and 0 a plain local, as the plain-locals case relies on.
Rec local(u32 type, u16 flags, const char* name) {
    Rec r{S_LOCAL, {}};
    put32(&r.payload, type);
    put16(&r.payload, flags);
    put_name(&r.payload, name);
    return r;
}
// Valid over [0x1000, 0x1040) of section 1; the frames below stand inside it unless a case moves them.
Rec frame_rel(i32 offset) {
    Rec r{S_DEFRANGE_FRAMEPOINTER_REL, {}};
    put32(&r.payload, static_cast<u32>(offset));
    put32(&r.payload, 0x1000);
    put16(&r.payload, 1);
    put16(&r.payload, 0x40);
    return r;
}
// Holds the variable in ECX over the same [0x1000, 0x1040) range of section 1.
Rec register_range() {
    Rec r{S_DEFRANGE_REGISTER, {}};
    put16(&r.payload, 18); // ECX
    put16(&r.payload, 0);
    put32(&r.payload, 0x1000);
    put16(&r.payload, 1);
    put16(&r.payload, 0x40);
    return r;
}
// After 22 zeroed bytes comes the flags word with param_base from bit 16 up: frameproc(2) writes 2
// << 16 | 0x4000 = 0x24000; the cases use 1 for RSP, 2 for RBP and 3 for R13.
Rec frameproc(u32 param_base, u32 more_flags = 0) {
    Rec r{S_FRAMEPROC, std::vector<u8>(22, 0)}; // frame sizes, padding, saved registers, handler
    put32(&r.payload, param_base << 16 | 1u << 14 | more_flags);
    return r;
}
// Only its kind matters here: it opens a nesting level that lists_of skips until the matching
// S_END.
Rec block() { return Rec{S_BLOCK32, std::vector<u8>(18, 0)}; }
Rec end() { return Rec{S_END, {}}; }

// address is compared for lvalues and against the integer bits for kValueInteger; null names must
// come last, since check compares only the first found entries.
struct Expected {
    const char* name;  // null: not listed
    u64 address;       // lvalues
    u32 kind = kValueLvalue;
};

// count is the capacity handed to eval_frame_parameters; 0x1040 lies one past the range's end and
// 0x0FFF one before its start.
struct Case {
    const char* what;
    std::vector<Rec> records; // after the procedure record, through its S_END
    u32 count;
    std::vector<Expected> expected;
    u32 offset = 0x1010; // of the frame's instruction in section 1
};

// The scope lists the loader keeps for the procedure's own records (nested blocks left out).
ScopeLists lists_of(const std::vector<u8>& bytes, const std::vector<size_t>& starts, const std::vector<Rec>& all) {
    ScopeLists lists = {};
    u32 depth = 0;
    // Starts at 1 to skip the S_GPROC32 record itself.
    for (size_t i = 1; i < all.size(); i++) {
        const u8* record = bytes.data() + starts[i];
        u16 kind = all[i].kind;
        if (kind == S_BLOCK32) depth++;
        if (kind == S_END) {
            // An S_END at depth 0 closes the procedure, so records after it are never listed.
            if (depth == 0) break;
            depth--;
            continue;
        }
        if (depth != 0) continue;
        if (kind == S_REGREL32) {
            u16 reg = cv_read_u16(record + kRegrelRegister);
            // Registers other than RSP and RBP are not counted at all, as the register-328 case
            // expects.
            if (reg != kCvRegisterRsp && reg != kCvRegisterRbp) continue;
            // These pointers point into bytes, which must stay unchanged until evaluation ends.
            if (!lists.first_regrel) lists.first_regrel = record;
            lists.regrel_count++;
        } else if (kind == S_LOCAL) {
            if (!lists.first_local) lists.first_local = record;
            lists.local_count++;
        } else if (kind == S_DEFRANGE_FRAMEPOINTER_REL || kind == S_DEFRANGE_REGISTER) {
            lists.defrange_count++;
        }
    }
    return lists;
}

void check(const Case& c) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes;
    std::vector<size_t> starts;
    // The payload starts 4 bytes into the record, after the length and kind, hence kProcName - 4
    // zero bytes before the name.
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
    entry.lists = lists_of(bytes, starts, all);
    CONTEXT registers = {};
    // A non-zero high half proves only ECX is read: the parameter comes out 0x42.
    registers.Rcx = 0x1234567800000042ull;
    EvalFrame frame = {};
    frame.stack_pointer = kRsp;
    frame.frame_pointer = kRbp;
    frame.r13 = kR13;
    frame.procedure = &entry;
    frame.scope = &entry;
    frame.place = {1, c.offset};
    frame.registers = &registers;
    EvalContext context = {};
    // One spare entry past the capacity, so a write beyond count lands inside the vector.
    std::vector<FrameParameterValue> out(c.count + 1);
    u32 found = eval_frame_parameters(&context, &frame, out.data(), c.count);
    u32 listed = 0;
    // Only named expectations count, so a case with a trailing null lists fewer than its capacity.
    for (const Expected& e : c.expected) listed += e.name != nullptr;
    ASSERT_EQ(found, listed);
    for (u32 i = 0; i < found; i++) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        ASSERT_NE(out[i].name, nullptr);
        EXPECT_STREQ(out[i].name, c.expected[i].name);
        EXPECT_EQ(out[i].value.kind, c.expected[i].kind);
        if (c.expected[i].kind == kValueLvalue) EXPECT_EQ(out[i].value.object.address, c.expected[i].address);
        if (c.expected[i].kind == kValueInteger) EXPECT_EQ(out[i].value.integer.bits, c.expected[i].address);
    }
}

}  // namespace

TEST(CallStackParameters, FoundFromTheProceduresOwnRecordsAsTheEvaluatorFindsThem) {
    // Passed as frameproc's extra flags to mark the procedure optimised, turning an out-of-range
    // parameter from not available into optimised out.
    constexpr u32 kOptimised = kFrameProcOptimizedForSpeed;
    const Case cases[] = {
        {"register-relative to RSP and RBP, in the caller's area",
         {frameproc(1), regrel(0x20, 0x74, kCvRegisterRsp, "x"), regrel(8, 0x74, kCvRegisterRbp, "y"), end()},
         2,
         {{"x", kRsp + 0x20}, {"y", kRbp + 8}}},
        {"register-relative below the frame's top is a local, and one to another register is no variable",
         {frameproc(1), regrel(0, 0x74, kCvRegisterRsp, "local"), regrel(0x20, 0x74, 328, "x"), end()},
         1,
         {{nullptr, 0}}},
        {"frame-relative without S_FRAMEPROC: RSP", {local(0x74, 1, "p"), frame_rel(16), end()}, 1, {{"p", kRsp + 16}}},
        {"frame-relative, parameter base RBP",
         {frameproc(2), local(0x74, 1, "p"), frame_rel(-16), end()},
         1,
         {{"p", kRbp - 16}}},
        {"frame-relative, parameter base R13",
         {frameproc(3), local(0x74, 1, "p"), frame_rel(8), end()},
         1,
         {{"p", kR13 + 8}}},
        {"frame-relative, parameter base RSP", {frameproc(1), local(0x74, 1, "p"), frame_rel(8), end()}, 1, {{"p", kRsp + 8}}},
        {"a parameter held in a register has the register's value",
         {local(0x74, 1, "r"), register_range(), local(0x74, 1, "s"), frame_rel(24), end()},
         2,
         {{"r", 0x42, kValueInteger}, {"s", kRsp + 24}}},
        {"in record order",
         {frameproc(1), local(0x74, 1, "p"), frame_rel(8), regrel(0x30, 0x74, kCvRegisterRsp, "q"), end()},
         2,
         {{"p", kRsp + 8}, {"q", kRsp + 0x30}}},
        {"plain locals, and parameters of nested blocks, are not the procedure's parameters",
         {local(0x74, 0, "l"), frame_rel(8), block(), local(0x74, 1, "inner"), frame_rel(16), end(),
          local(0x74, 1, "p"), frame_rel(32), end()},
         1,
         {{"p", kRsp + 32}}},
        {"outside its range in unoptimised code: not available at this instruction",
         {frameproc(2), local(0x74, 1, "p"), frame_rel(-16), end()},
         1,
         {{"p", 0, kValueNotAvailable}},
         0x1040},
        {"outside its range in optimised code: optimised out",
         {frameproc(2, kOptimised), local(0x74, 1, "p"), frame_rel(-16), end()},
         1,
         {{"p", 0, kValueOptimizedOut}},
         0x0FFF},
        {"a type of 0 is listed with nothing to show, and a missing record leaves the rest unlisted",
         {local(0, 1, "t"), frame_rel(8), end()},
         2,
         {{"t", kRsp + 8}, {nullptr, 0}}},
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
    // Forty counts of one address raise a single entry's count to 40, with the module index and
    // function entry from the calls.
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
    // With inserted equal to kRecursionTableSlots there is no free slot for a new address.
    EXPECT_FALSE(recursion_table_count(&table, 0x7FFF0000, 0, 0));
    EXPECT_EQ(recursion_table_find(&table, 0x7FFF0000), nullptr);
    EXPECT_EQ(recursion_table_find(&table, 0x140001234)->count, 40u);
    EXPECT_NE(recursion_table_find(&table, 16 * 1000), nullptr);

    // Emptied again for the next walk.
    table = recursion_table_reset(buffer.data());
    // Resetting over the same buffer forgets every entry and the insertion count.
    EXPECT_EQ(recursion_table_find(&table, 0x140001234), nullptr);
    EXPECT_EQ(table.inserted, 0u);
}
