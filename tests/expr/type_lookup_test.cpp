/*
 * Checks that type names read from casts and sizeof expressions resolve to type indices in the
 * expression debuggee's PDB. A fixture opens that PDB into an arena before each test. The first
 * test runs each table row through expr_parse, expr_find_type and the TPI record accessors, then
 * returns every parsed tree to the node pool. The second searches a two-module chain with
 * expr_find_type_any, where the first module's type view is zeroed.
 */
#include <gtest/gtest.h>

#include <string>

#include "expr/expr_parser.h"
#include "expr/expr_type_lookup.h"
#include "expr_test_helpers.h"
#include "foundation/arena.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/module_record.h"
#include "symbols/pdb.h"

namespace {

// The expression debuggee's PDB, opened once for the table.
class ExprTypesPdb : public ::testing::Test {
protected:
    // Owns what pdb_open_any reads into tables and types, so both stay valid only until TearDown
    // releases it.
    Arena arena;
    SymbolTables tables = {};
    TpiView types = {};
    void SetUp() override {
        arena_init(&arena);
        ASSERT_EQ(pdb_open_any(&arena, KESTRUNE_TARGETS_DIR "/expr_types.pdb", &tables, &types), 0u);
    }
    void TearDown() override { arena_release(&arena); }
};

struct LookupCase {
    const char* text;   // a cast or sizeof naming the type
    // The two sentinels choose the branch below: 0xFFFF expects index 0, and 0 expects an index
    // under 0x1000 that has no record to inspect.
    u16 kind;           // record kind of the type found; 0: a basic type; 0xFFFF: not found
    const char* name;   // its name in the PDB
    u64 size;           // its size in the debuggee (worked out from its declaration)
    u32 pointer_depth;
};

const LookupCase kLookupCases[] = {
    {"(Foo*)p", LF_STRUCTURE, "Foo", 8, 1},
    {"(struct Node*)p", LF_STRUCTURE, "Node", 16, 1},
    {"(enum Color)x", LF_ENUM, "Color", 4, 0},
    {"(Shape)x", LF_ENUM, "Shape", 1, 0},
    {"sizeof(ns::Widget)", LF_STRUCTURE, "ns::Widget", 24, 0},
    {"(Outer::Inner*)p", LF_STRUCTURE, "Outer::Inner", 2, 1},
    {"sizeof(Outer)", LF_STRUCTURE, "Outer", 4, 0},
    {"(U*)p", LF_UNION, "U", 8, 1},
    {"(Kind**)p", LF_CLASS, "Kind", 16, 2}, // the definition, not the forward declaration
    {"(Missing*)p", 0xFFFF, "", 0, 1},
    {"(foo*)p", 0xFFFF, "", 0, 1},
    {"(int*)p", 0, "", 4, 1},
    {"sizeof(u8)", 0, "", 1, 0},
};

TEST_F(ExprTypesPdb, TypeNamesFoundThroughTheHashStream) {
    ASSERT_NE(types.bucket_count, 0u);
    TestPool pool;
    for (const LookupCase& c : kLookupCases) {
        ExprNode *tree = nullptr, *format = nullptr;
        ASSERT_TRUE(expr_parse(&pool.pool, c.text, &tree, &format, nullptr)) << c.text;
        ASSERT_TRUE(tree->kind == kExprCast || tree->kind == kExprSizeofType) << c.text;
        EXPECT_EQ(tree->type.pointer_depth, c.pointer_depth) << c.text;
        u32 index = expr_find_type(&types, tree->type.type);
        if (c.kind == 0xFFFF) {
            EXPECT_EQ(index, 0u) << c.text;
        } else if (c.kind == 0) {
            // Indices below 0x1000 name basic types, so only the size is checked and no record is
            // fetched.
            EXPECT_LT(index, 0x1000u) << c.text;
            EXPECT_EQ(cv_type_size(&types, index), c.size) << c.text;
        } else {
            ASSERT_GE(index, 0x1000u) << c.text;
            const u8* record = tpi_record(&types, index);
            ASSERT_NE(record, nullptr) << c.text;
            // The kind is the little-endian u16 that follows the record's two-byte length, so it
            // is read from bytes 2 and 3.
            u16 kind = static_cast<u16>(record[2] | record[3] << 8);
            EXPECT_EQ(kind, c.kind) << c.text;
            EXPECT_STREQ(cv_udt_name(record), c.name) << c.text;
            // For each record other than an enum, bit 0x80 of byte 6 must be clear, so a
            // definition was found and not a forward declaration.
            if (kind != LF_ENUM) EXPECT_EQ(record[6] & 0x80, 0) << c.text << ": a forward reference";
            EXPECT_EQ(cv_type_size(&types, index), c.size) << c.text;
        }
        expr_free_tree(&pool.pool, tree);
    }
    // Each tree was freed above, so all of the pool's nodes should be free again.
    EXPECT_EQ(pool.pool.free_count, kExprPoolNodeCount);
}

} // namespace

namespace {

TEST_F(ExprTypesPdb, TypeNamesFoundInTheFirstModuleThatHasThem) {
    // A module without usable hash data first, then the debuggee's.
    static ModuleRecord empty = {};
    static ModuleRecord loaded = {};
    empty.next = &loaded;
    loaded.next = nullptr;
    loaded.pdb.types = types;
    TestPool pool;
    // A basic type resolves to a nonzero index with no module, and an unknown name leaves both the
    // module and the index empty.
    struct Case { const char* text; ModuleRecord* module; bool found; } cases[] = {
        {"(Node*)p", &loaded, true},
        {"(Nodes*)p", nullptr, false},
        {"(unsigned char)x", nullptr, true},
    };
    for (const Case& c : cases) {
        ExprNode *tree = nullptr, *format = nullptr;
        ASSERT_TRUE(expr_parse(&pool.pool, c.text, &tree, &format, nullptr)) << c.text;
        // Both fields start with values that no case expects, so each check shows that the search
        // overwrote them, including when nothing is found.
        CvModuleType found = {&empty, 0xDEAD};
        expr_find_type_any(&found, &empty, tree->type.type);
        EXPECT_EQ(found.module, c.module) << c.text;
        EXPECT_EQ(found.type_index != 0, c.found) << c.text;
        if (c.module) EXPECT_EQ(found.type_index, expr_find_type(&types, tree->type.type)) << c.text;
        expr_free_tree(&pool.pool, tree);
    }
    EXPECT_EQ(expr_find_type(&empty.pdb.types, ExprTypeRef{0, 0, "Node", 4}), 0u);
}

} // namespace
