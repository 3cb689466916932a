#pragma once
// The values debuggee's PDB, opened once per test, and its globals' types by name.
#include <gtest/gtest.h>

#include "foundation/arena.h"
#include "symbols/pdb.h"
#include "symbols/symbol_tables.h"

class ValuesPdb : public ::testing::Test {
protected:
    Arena arena;
    SymbolTables tables = {};
    TpiView types = {};
    void SetUp() override;
    void TearDown() override;
    // The type index of a global variable of the debuggee, or 0 when it has none by that name.
    u32 global_type(const char* name);
};
