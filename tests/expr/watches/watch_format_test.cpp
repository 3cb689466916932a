// Watch evaluation with format specifiers, over a memory view of the test's own buffer and the
// evaluator debuggee's PDB types: results by kind, the count and size bounds, error texts, and what
// a frozen watch keeps. Offsets come from the compiler through the debuggee's header.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/interface/watch_interface.h"
#include "engine/state/engine_state.h"
#include "engine/watches/evaluation_target.h"
#include "expr/expr_parser.h"
#include "expr/expr_watch.h"
#include "expr/watch_expression.h"
#include "tests/expr/eval/eval_test_support.h"
#include "tests/targets/eval/eval_values.h"

namespace {

// Addresses in the test's memory buffer where SetUp stores each fixture value. kMissing lies
// outside the buffer, so reads there fail, as the "Error reading memory" cases expect.
constexpr u64 kShape = 0x10100, kInts = 0x10500, kPointers = 0x10600, kCounts = 0x10700, kText = 0x10800,
              kMissing = 0x20000;

// Each test gets a fresh fixture: the debuggee's types, a node pool, an engine with a named-value
// pool and two text rings, and memory filled with known values.
class WatchFormats : public ::testing::Test {
protected:
    // The evaluator debuggee's module. It supplies the types (such as EvalShape) that casts in the
    // watch texts name.
    EvalModule pdb;
    BufferMemory memory{0x10000, 0x1000};
    // Backing storage for the node pool. It is handed to expr_pool_init in SetUp and must live as
    // long as the pool.
    std::vector<ExprNode> nodes = std::vector<ExprNode>(kExprPoolNodeCount);
    ExprNodePool pool = {};
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    EvalTarget target = {};
    // 64 named-value slots, handed to the engine's pool in SetUp.
    std::vector<NamedValue> named = std::vector<NamedValue>(64);
    // Storage for the debug thread's text ring, 64 KiB, used when a watch record is given.
    std::vector<u8> text_ring = std::vector<u8>(64 * 1024);
    // Storage for the column-evaluation text ring, 4 KiB, used when no watch record is given.
    // ErrorTextsGoToTheRing checks which ring a text lands in.
    std::vector<u8> column_ring = std::vector<u8>(4 * 1024);
    // Stored at kInts. Read as a char, the first byte of ints[0] is 10 in this little-endian
    // layout, which gives the count of 10 in one count case.
    int ints[4] = {10, 20, 30, 40};
    EvalShape shape = {};

    void SetUp() override {
        ASSERT_TRUE(pdb.open());
        expr_pool_init(&pool, nodes.data(), kExprPoolNodeCount);
        named_value_pool_init(&engine->named_values, named.data(), static_cast<u32>(named.size()));
        // named_values is set after the fill, so watches draw named values from the pool set up on
        // the line above.
        engine_fill_eval_target(&target, nullptr);
        target.named_values = &engine->named_values;
        // The ring is built from the buffer's start pointer three times plus its size, so it
        // starts empty and spans the whole vector.
        engine->text_ring = ByteRing{text_ring.data(), text_ring.data(), text_ring.data(), text_ring.size()};
        engine->column_text_ring = ByteRing{column_ring.data(), column_ring.data(), column_ring.data(), column_ring.size()};
        shape.cells[0] = 5;
        memory.put(kShape, shape);
        memory.put(kInts, ints);
        u64 pointers[2] = {kInts, kMissing};
        memory.put(kPointers, pointers);
        // The same all-ones bits at three widths and signednesses. The count cases read them back:
        // the signed int -1 and the short -3 give zero elements, while the unsigned 0xFFFFFFFF is
        // clamped to 16383.
        memory.put(kCounts, -1);                  // int -1
        memory.put(kCounts + 4, 0xFFFFFFFFu);     // unsigned int holding the same bits
        memory.put(kCounts + 8, static_cast<short>(-3));
        // The frozen-watch test later points the first pointer here, so a live evaluation reads
        // other bytes than the frozen one kept.
        memory.put(kText, "watch text");
    }

    // Evaluates a watch text; with a watch record, its trees and columns stay in it.
    WatchResult evaluate(const char* text, WatchExpression* watch = nullptr) {
        ExprNode *tree = nullptr, *format = nullptr, *columns = nullptr;
        WatchResult result = {};
        // Only a call with a watch record accepts a column list. Without one the parser gets a
        // null columns pointer, and a column list becomes a parse error.
        EXPECT_TRUE(expr_parse(&pool, text, &tree, &format, watch ? &columns : nullptr)) << text;
        // If parsing failed there is no tree, and the zero-initialised result comes back as is.
        if (!tree) return result;
        EvalContext context;
        // Zeroing first leaves every context field not set below at zero.
        memset(&context, 0, sizeof(context));
        context.target = &target;
        context.memory = &memory.view;
        context.modules = &pdb.module;
        if (watch) {
            // Freeing the watch's previous trees first lets the same record be evaluated again
            // without leaking pool nodes, as ColumnsNeedAnArray does three times.
            expr_free_tree(&pool, watch->tree);
            expr_free_tree(&pool, watch->format);
            expr_free_tree(&pool, watch->columns);
            watch->tree = tree;
            watch->format = format;
            watch->columns = columns;
        }
        // The engine's two callers: the debug thread's watches and the UI thread's column evaluations.
        ByteRing* texts = watch ? &engine->text_ring : &engine->column_text_ring;
        watch_evaluate(&context, texts, watch, tree, format, &result);
        // With no watch record nothing owns the trees, so they go back to the pool at once.
        // columns is always null on this path.
        if (!watch) {
            expr_free_tree(&pool, tree);
            expr_free_tree(&pool, format);
        }
        return result;
    }

    // Undoes what a watch record holds: its three trees go back to the node pool and its named
    // values go back to the engine's pool. The record is then zeroed, so a later evaluate finds no
    // trees to free.
    void release(WatchExpression* watch) {
        expr_free_tree(&pool, watch->tree);
        expr_free_tree(&pool, watch->format);
        expr_free_tree(&pool, watch->columns);
        named_values_return(&engine->named_values, watch->named_first, watch->named_count);
        *watch = WatchExpression{};
    }
};

// Returns an empty string for any result that is not an error, so comparing it with an expected
// text fails readably. It returns "(no text)" for an error that carries a null text.
std::string error_of(const WatchResult& r) {
    if (r.kind != kWatchResultError) return "";
    return r.error.text ? r.error.text : "(no text)";
}

// Address of EvalShape::cells in the stored shape, taken from the compiler's layout rather than
// the PDB.
const u64 kCells = kShape + offsetof(EvalShape, cells);

// Counts on pointers, arrays and address values, and the bound of the 14-bit view count.
TEST_F(WatchFormats, CountsMakeArrayViewsWithinTheirBound) {
    // view packs the array-view flag with a 14-bit element count, so 16383 (0x3FFF) is the largest
    // count that can be shown.
    struct Case {
        const char* text;
        u16 view;
        u64 address;
    } cases[] = {
        {"(int*)0x10500, 10", kWatchViewArray | 10, kInts},
        {"*(int**)0x10600, 3", kWatchViewArray | 3, kInts},
        {"*(int**)0x10608, 2", kWatchViewArray | 2, kMissing},
        {"((EvalShape*)0x10100)->cells, 3", kWatchViewArray | 3, kCells},
        {"(int*)0x10500, -5", kWatchViewArray | 0, kInts},
        {"(int*)0x10500, 16383", kWatchViewArray | 16383, kInts},
        // Beyond 14 bits the count would turn into the pointer-chain or list view: it is clamped.
        {"(int*)0x10500, 16384", kWatchViewArray | 16383, kInts},
        {"(int*)0x10500, 32768", kWatchViewArray | 16383, kInts},
        {"(int*)0x10500, 0x7FFFFFFFFFFFFFFF", kWatchViewArray | 16383, kInts},
        // A count variable: an int holding -1 is -1 (no elements), never four billion.
        {"(int*)0x10500, *(int*)0x10700", kWatchViewArray | 0, kInts},
        {"(int*)0x10500, *(short*)0x10708", kWatchViewArray | 0, kInts},
        {"(int*)0x10500, *(unsigned int*)0x10704", kWatchViewArray | 16383, kInts},
        {"(int*)0x10500, *(char*)0x10500", kWatchViewArray | 10, kInts},
        // A lone name after the comma that names a value is a count, not a specifier.
        {"(int*)0x10500, EvalGreen", static_cast<u16>(kWatchViewArray | EvalGreen), kInts},
    };
    // Every case must evaluate to an int value at the expected address, whatever the count
    // expression was.
    for (const Case& c : cases) {
        WatchResult r = evaluate(c.text);
        EXPECT_EQ(r.kind, kWatchResultValue) << c.text << " " << error_of(r);
        EXPECT_EQ(r.value.view, c.view) << c.text;
        EXPECT_EQ(r.value.address, c.address) << c.text;
        EXPECT_EQ(r.value.type_index, 0x74u) << c.text; // int
        // A count view carries no SIMD lane kind.
        EXPECT_EQ(r.value.lane, 0u) << c.text;
    }
}

// Each case must fail with exactly this text. Each case also checks that the failure sets no
// display flags.
TEST_F(WatchFormats, ErrorTexts) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"*(int*)0x10500, 3", "Format specifier for specifying number of elements does not apply to this type."},
        {"((EvalShape*)0x20000)->origin, 3", "Unable to read member for format specifier field"},
        {"(int*)0x10500, 1.5", "Expected integer value for format specifier"},
        {"(int*)0x10500, *(int*)0x20000", "Expected integer value for format specifier"},
        // A lone name after the comma that is no specifier and names nothing: an unknown specifier.
        {"(int*)0x10500, s", "Unknown format specifier \"s\""},
        {"*(int*)0x10500, s", "Unknown format specifier \"s\""},
        {"*(int*)0x10500, hex", "Unknown format specifier \"hex\""},
        {"(int*)0x10500, mtx33x2", "Unknown format specifier \"mtx33x2\""},
        {"((EvalShape*)0x10100)->ratio, str", "Format specifier does not apply to this type."},
        {"((EvalShape*)0x10100)->corner, str", "Format specifier does not apply to this type."},
        {"((EvalShape*)0x10100)->corner, db", "Format specifier does not apply to this type."},
        {"((EvalShape*)0x10100)->corner, mtx", "Format specifier does not apply to this type."},
        {"((EvalShape*)0x10100)->corner, disasm", "Format specifier does not apply to this type (address expected)."},
        {"(char*)0x10500, disasm 9000", "Maximum number of bytes (8192) exceeded for disasm format specifier"},
        {"(char*)0x10500, disasm 1.5", "Expected integer value for number of bytes to disassemble"},
        {"((EvalShape*)0x10100)->corner, ps", "Format specifier does not apply to this type."},
        {"(int*)0x10500, ps", "Format specifier does not apply to this type."},
        {"(char*)0x10500, db ((EvalShape*)0x10100)->corner", "Unable to evaluate ending address."},
        // A dump's size travels in 16 bits: larger ones and reversed ranges are refused.
        {"(char*)0x10500, db /n32768", "Memory dump size exceeds 32767 bytes."},
        {"(char*)0x10500, dq /n5000", "Memory dump size exceeds 32767 bytes."},
        {"(char*)0x10500, db 0x10400", "Ending address is before the starting address."},
        {"(char*)0x10000, db 0x18000", "Memory dump size exceeds 32767 bytes."},
        // A read that fails inside the expression is an error, not a value made of zeros.
        {"*(int*)0x20000 + 1", "Error reading memory"},
        {"(*(int**)0x20000)[1], 2", "Error reading memory"},
    };
    for (const Case& c : cases) {
        WatchResult r = evaluate(c.text);
        EXPECT_EQ(error_of(r), c.error) << c.text;
        // An error result carries no display flags.
        EXPECT_EQ(r.display_flags, 0u) << c.text;
    }
}

TEST_F(WatchFormats, StringsDumpsMatricesLanesAndDisassembly) {
    // With no count the string length is -1. "wstr 4" below takes its length from the count, and
    // narrow tells str (1) from wstr (0).
    WatchResult r = evaluate("(char*)0x10800, str");
    ASSERT_EQ(r.kind, kWatchResultString) << error_of(r);
    EXPECT_EQ(r.string.address, kText);
    EXPECT_EQ(r.string.length, -1);
    EXPECT_EQ(r.string.narrow, 1);
    r = evaluate("(char*)0x10800, wstr 4");
    ASSERT_EQ(r.kind, kWatchResultString) << error_of(r);
    EXPECT_EQ(r.string.length, 4);
    EXPECT_EQ(r.string.narrow, 0);

    // bytes is the dump size: element count times element size. dd's defaults of 32 elements of 4
    // bytes give 128. A /n value counts elements, which is why "dq /n5000" (40000 bytes) is
    // refused while "db /n32767" is accepted.
    struct Dump {
        const char* text;
        u16 columns;
        u16 bytes;
        u32 dump_kind;
    } dumps[] = {
        {"(char*)0x10500, db", 16, 128, 1},
        {"(char*)0x10500, dd", 4, 128, 3},
        {"(char*)0x10500, db /c8 /n64", 8, 64, 1},
        {"(char*)0x10500, db /n32767", 16, 32767, 1},
        {"(char*)0x10500, db 0x10600", 16, 0x100, 1},
        {"(char*)0x10500, db 0x10500", 16, 0, 1},
    };
    // Every dump starts at kInts. An end address gives the size as end minus start: 0x10600 −
    // 0x10500 = 0x100, and an end equal to the start gives 0 bytes.
    for (const Dump& d : dumps) {
        r = evaluate(d.text);
        ASSERT_EQ(r.kind, kWatchResultMemoryDump) << d.text << " " << error_of(r);
        EXPECT_EQ(r.dump.address, kInts) << d.text;
        EXPECT_EQ(r.dump.columns, d.columns) << d.text;
        EXPECT_EQ(r.dump.bytes, d.bytes) << d.text;
        EXPECT_EQ(r.dump.dump_kind, d.dump_kind) << d.text;
        // A dump sets exactly these two display flags and no others.
        EXPECT_EQ(r.display_flags, kFormatMemoryDump | kWatchDisplayListed) << d.text;
    }

    // The float* cast gives an element type a matrix accepts. "mtx3x2" becomes 3 rows and 2
    // columns, as in the parser table.
    r = evaluate("(float*)0x10500, mtx3x2");
    ASSERT_EQ(r.kind, kWatchResultMatrix) << error_of(r);
    EXPECT_EQ(r.matrix.address, kInts);
    EXPECT_EQ(r.matrix.rows, 3);
    EXPECT_EQ(r.matrix.columns, 2);

    // With no count, disasm covers 128 bytes. 8192 is the largest count accepted; the ErrorTexts
    // case with 9000 is refused.
    struct Disasm {
        const char* text;
        u16 bytes;
    } listings[] = {{"(char*)0x10500, disasm", 128}, {"(char*)0x10500, disasm 8192", 8192}, {"(char*)0x10500, disasm 16", 16}};
    for (const Disasm& d : listings) {
        r = evaluate(d.text);
        ASSERT_EQ(r.kind, kWatchResultDisassembly) << d.text << " " << error_of(r);
        EXPECT_EQ(r.disassembly.address, kInts) << d.text;
        EXPECT_EQ(r.disassembly.bytes, d.bytes) << d.text;
        EXPECT_TRUE(r.display_flags & kWatchDisplayListed) << d.text;
    }

    // EvalShape is 64 bytes: a lane view applies.
    ASSERT_EQ(sizeof(EvalShape), 64u);
    // The lane field holds 5, the lane kind the parser table gives epi32. The value itself stays
    // at the shape's address.
    r = evaluate("*(EvalShape*)0x10100, epi32");
    ASSERT_EQ(r.kind, kWatchResultValue) << error_of(r);
    EXPECT_EQ(r.value.lane, 5u);
    EXPECT_EQ(r.value.address, kShape);
    EXPECT_TRUE(r.capability & kWatchCanLanes);
}

TEST_F(WatchFormats, ImmediateValuesCapabilitiesAndDisplayFlags) {
    // An integer constant offers string, dump, matrix, integer and HRESULT formats. A floating
    // constant offers only the integer formats.
    WatchResult r = evaluate("3 + 4");
    ASSERT_EQ(r.kind, kWatchResultImmediate);
    EXPECT_EQ(r.immediate.bits, 7u);
    EXPECT_EQ(r.capability, u32(kWatchCanString | kWatchCanDump | kWatchCanMatrix | kWatchCanInteger | kWatchCanHresult));
    EXPECT_EQ(r.display_flags & kWatchDisplayNamed, 0u);

    r = evaluate("'a'");
    ASSERT_EQ(r.kind, kWatchResultImmediate);
    // A character constant has type 0x70 and keeps its value in the byte field.
    EXPECT_EQ(r.immediate.type_index, 0x70u);
    EXPECT_EQ(r.immediate.byte, 'a');

    r = evaluate("0.5");
    ASSERT_EQ(r.kind, kWatchResultImmediate);
    EXPECT_EQ(r.immediate.floating, 0.5);
    EXPECT_EQ(r.capability, u32(kWatchCanInteger));

    // A member access is a named root; an integral lvalue offers every integer format.
    r = evaluate("((EvalShape*)0x10100)->width, x");
    ASSERT_EQ(r.kind, kWatchResultValue);
    // The display flags are exactly the hex flag from ", x" plus the named bit for a member
    // access.
    EXPECT_EQ(r.display_flags, u32(kFormatHex | kWatchDisplayNamed));
    EXPECT_EQ(r.capability, 0x1Fu);
    EXPECT_EQ(r.value.address, kShape + offsetof(EvalShape, width));

    r = evaluate("((EvalShape*)0x10100)->corner");
    ASSERT_EQ(r.kind, kWatchResultValue);
    EXPECT_EQ(r.capability, u32(kWatchCanInteger)); // 8 bytes: no lanes, no address

    // Two levels of indirection in int** give a pointer-chain view of depth 2 over the pointer's
    // own address.
    r = evaluate("(int**)0x10600");
    ASSERT_EQ(r.kind, kWatchResultValue);
    EXPECT_EQ(r.value.view, kWatchViewPointerChain | 2);
    EXPECT_EQ(r.value.address, kPointers);

    r = evaluate("((EvalShape*)0x10100)->color");
    ASSERT_EQ(r.kind, kWatchResultValue); // an lvalue of enum type stays in memory
}

// A column list is accepted only for arrays. Pointers with a count and fixed-size array members
// both qualify, while a plain int does not.
TEST_F(WatchFormats, ColumnsNeedAnArray) {
    WatchExpression watch = {};
    // The three evaluations share one watch record. evaluate frees the previous trees each time,
    // and release frees the last ones.
    WatchResult r = evaluate("*(int*)0x10500 {$ + 1}", &watch);
    EXPECT_EQ(error_of(r), "Column expressions can only be specified for an array type.");

    // The count of 4 becomes an array view of four 4-byte ints, and each of the two column
    // expressions is counted in column_count.
    r = evaluate("(int*)0x10500, 4 {$; __index * 2}", &watch);
    ASSERT_EQ(r.kind, kWatchResultColumns) << error_of(r);
    EXPECT_EQ(r.column_count, 2u);
    EXPECT_EQ(r.columns.view, kWatchViewArray | 4);
    EXPECT_EQ(r.columns.element_type, 0x74u);
    EXPECT_EQ(r.columns.element_size, 4u);
    EXPECT_EQ(r.columns.address, kInts);
    EXPECT_TRUE(r.display_flags & kWatchDisplayListed);

    r = evaluate("((EvalShape*)0x10100)->cells {$}", &watch);
    ASSERT_EQ(r.kind, kWatchResultColumns) << error_of(r);
    // An array member needs no count, and the view field stays 0.
    EXPECT_EQ(r.columns.view, 0);
    EXPECT_EQ(r.columns.element_type, 0x74u);
    EXPECT_EQ(r.columns.address, kCells);
    release(&watch);
}

// A frozen watch keeps its first outcome: the dump, string and view it built, at later stops too,
// whatever the pointer it came from holds now.
TEST_F(WatchFormats, FrozenWatchesKeepWhatTheyBuilt) {
    struct Case {
        const char* text;
        u32 kind;
    } cases[] = {
        {"*(char**)0x10600, db", kWatchResultMemoryDump},
        {"*(char**)0x10600, str", kWatchResultString},
        {"*(float**)0x10600, mtx", kWatchResultMatrix},
        {"*(char**)0x10600, disasm", kWatchResultDisassembly},
        {"*(int**)0x10600, 2", kWatchResultValue},
    };
    for (const Case& c : cases) {
        // The pointer is reset each round because the step further down leaves it at kText.
        memory.put(kPointers, kInts);
        WatchExpression watch = {};
        // The watch is frozen before its first evaluation, so that first outcome is what it keeps.
        watch.frozen = 1;
        WatchResult first = evaluate(c.text, &watch);
        ASSERT_EQ(first.kind, c.kind) << c.text << " " << error_of(first);
        EXPECT_TRUE(first.display_flags & kWatchDisplayFrozen) << c.text;
        // After this step the first pointer holds kText, so anything rebuilt from it would differ
        // from the first result.
        memory.put(kPointers, kText);
        // The same trees evaluated again, as at a later stop.
        EvalContext context;
        memset(&context, 0, sizeof(context));
        context.target = &target;
        context.memory = &memory.view;
        context.modules = &pdb.module;
        WatchResult again;
        // The trees already stored in the watch are evaluated again directly, without parsing
        // anew, as at a later stop.
        watch_evaluate(&context, &engine->text_ring, &watch, watch.tree, watch.format, &again);
        // memcmp covers every byte of the result, padding included, so the second result must
        // equal the first byte for byte.
        EXPECT_EQ(memcmp(&first, &again, sizeof(first)), 0) << c.text;
        // Unfrozen, the same text follows the pointer.
        WatchExpression live = {};
        // A fresh, unfrozen record parses the same text and follows the new pointer value, so its
        // result must differ from the frozen one.
        WatchResult now = evaluate(c.text, &live);
        EXPECT_EQ(now.kind, c.kind) << c.text;
        EXPECT_NE(memcmp(&first, &now, sizeof(first)), 0) << c.text;
        release(&watch);
        release(&live);
    }
    memory.put(kPointers, kInts);
}

TEST_F(WatchFormats, ErrorTextsGoToTheRing) {
    WatchResult r;
    // An empty or null text still makes an error result, but one with a null text. error_of shows
    // this as "(no text)".
    watch_result_error_text(&engine->text_ring, "", &r);
    EXPECT_EQ(r.kind, kWatchResultError);
    EXPECT_EQ(r.error.text, nullptr);
    watch_result_error_text(&engine->text_ring, nullptr, &r);
    EXPECT_EQ(r.error.text, nullptr);
    watch_result_error_text(&engine->text_ring, "Parse error", &r);
    ASSERT_NE(r.error.text, nullptr);
    EXPECT_STREQ(r.error.text, "Parse error");
    // The text is copied into the given ring, so the result points inside the ring's buffer, not
    // at the caller's string.
    EXPECT_GE(reinterpret_cast<const u8*>(r.error.text), text_ring.data());
    EXPECT_LT(reinterpret_cast<const u8*>(r.error.text), text_ring.data() + text_ring.size());
    // Texts go to the ring the evaluation is given: column evaluations keep theirs apart from the debug
    // thread's ring.
    r = evaluate("*(int*)0x10500, 3");
    ASSERT_EQ(r.kind, kWatchResultError);
    EXPECT_GE(reinterpret_cast<const u8*>(r.error.text), column_ring.data());
    EXPECT_LT(reinterpret_cast<const u8*>(r.error.text), column_ring.data() + column_ring.size());
}

// Descriptors of counts, pointer chains and named-value lists, worked out by hand.
TEST_F(WatchFormats, DescriptorsOfViews) {
    // descriptor_make takes a module, a field, a kind and a type. For a pointer chain the field is
    // the number of levels of indirection left.
    EngineState* state = engine.get();
    ValueDescriptor child = 0;
    u64 count = 0;
    ValueDescriptor chain = descriptor_make(0, 3, kDescriptorPointerChain, 0x74);
    // Taking the child of a depth-3 chain gives a depth-2 chain of the same type.
    EXPECT_EQ(engine_get_child(state, nullptr, chain, 0, &child), 0u);
    EXPECT_EQ(child, descriptor_make(0, 2, kDescriptorPointerChain, 0x74));
    EXPECT_EQ(descriptor_field(child), 2u);
    EXPECT_EQ(descriptor_kind(child), u32(kDescriptorPointerChain));
    EXPECT_EQ(descriptor_type(child), 0x74u);
    // The child of a depth-1 chain is the plain pointed-to type, with field 0.
    EXPECT_EQ(engine_get_child(state, nullptr, descriptor_make(0, 1, kDescriptorPointerChain, 0x74), 0, &child), 0u);
    EXPECT_EQ(child, descriptor_make(0, 0, kDescriptorType, 0x74));
    EXPECT_EQ(engine_get_child_count(state, nullptr, chain, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(engine_get_child_count(state, nullptr, descriptor_make(0, 1, kDescriptorPointerChain, 0x74), &count), 0u);
    EXPECT_EQ(count, 1u);
    // Type 0x03 is void, so its chain has no child to show.
    EXPECT_EQ(engine_get_child_count(state, nullptr, descriptor_make(0, 1, kDescriptorPointerChain, 0x03), &count), 0u);
    EXPECT_EQ(count, 0u); // void* has nothing to show

    // A count view: elements of the type, at most as many as a stream shows.
    struct Counted {
        u32 field;
        u64 children;
    } counted[] = {{0, 0}, {10, 10}, {2048, 2048}, {2049, 2048}, {16383, 2048}};
    for (const Counted& c : counted) {
        EXPECT_EQ(engine_get_child_count(state, nullptr, descriptor_make(0, c.field, kDescriptorCount, 0x74), &count), 0u);
        EXPECT_EQ(count, c.children) << c.field;
    }
    // Every element of a count view is the element type itself, whatever the index; here index 3
    // of a 10-element view.
    EXPECT_EQ(engine_get_child(state, nullptr, descriptor_make(0, 10, kDescriptorCount, 0x74), 3, &child), 0u);
    EXPECT_EQ(child, descriptor_make(0, 0, kDescriptorType, 0x74));

    // A named-value list: the watch's entries; an index past them is refused.
    WatchExpression watch = {};
    NamedValue entries[2] = {};
    entries[0].next = &entries[1];
    entries[0].value.kind = kValueLvalue;
    entries[0].value.object.type_index = 0x41;
    entries[1].value.kind = kValueInteger;
    watch.named_first = entries;
    watch.named_count = 2;
    ValueDescriptor list = descriptor_make(0, 0, kDescriptorNamedList, 0);
    // The list's child count is the watch's named_count.
    EXPECT_EQ(engine_get_child_count(state, &watch, list, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(engine_get_child(state, &watch, list, 0, &child), 0u);
    // The first child takes the type of the lvalue held in the first named value.
    EXPECT_EQ(child, descriptor_make(0, 0, kDescriptorType, 0x41));
    // Index 2 is past the two entries and returns 1 instead of 0.
    EXPECT_EQ(engine_get_child(state, &watch, list, 2, &child), 1u);

    char name[8];
    // The 8-byte buffer holds "int" and its terminator; a return of 0 means success.
    EXPECT_EQ(engine_get_type_name(state, descriptor_make(0, 0, kDescriptorType, 0x74), name, sizeof name), 0u);
    EXPECT_STREQ(name, "int");
    // A module handle that no loaded module has.
    EXPECT_EQ(engine_get_type_name(state, descriptor_make(0x401, 0, kDescriptorType, 0x1000), name, sizeof name), 28u);
    EXPECT_EQ(engine_get_enum_value_name(state, descriptor_make(0x401, 0, kDescriptorType, 0x1000), 1, name, sizeof name), 28u);
}

} // namespace
