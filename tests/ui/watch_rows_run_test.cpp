// Watch rows over real stops of a debuggee under Wine: expansions kept across stops and changed
// values, large arrays, a linked list followed to the nesting limit, bases, unions, bit-fields,
// unreadable memory, the changed highlight, and the paths that name each row.
#include <gtest/gtest.h>

#include <string.h>

#include "expr/value_record.h"
#include "tests/ui/watch_run_fixture.h"
#include "ui/watch/watch_row_tree.h"

namespace {

// Each test adds watch expressions, launches the debuggee under Wine and stops it, then reads each
// watch as a flat list of RowLine values through the fixture. Expand and Collapse take a watch
// index and a row index within that watch. RowsMatchTree checks the rows against that watch's
// entry in window 0, and Find picks a row of a watch by its name. Between stops, the tests check
// that expansions, paths and the changed colour carry over. Names reduces rows to their names, so
// the expected order of a whole expansion can be compared as one vector.
std::vector<std::string> Names(const std::vector<RowLine>& rows) {
    std::vector<std::string> out;
    for (const RowLine& r : rows) out.push_back(r.name);
    return out;
}

// Members from the base classes and the derived class come out flat in one preview and one
// expansion, in declaration order from base_value to ratio. Row 0 is the watch itself and row 4 is
// own_value.
TEST_F(WatchRunTest, ExpansionsStayAcrossStopsAndChangedValuesShowOnce) {
    Add("g_derived");
    Add("g_counter");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    std::vector<RowLine> rows = WatchRows(0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].expand, kRowCollapsed);
    EXPECT_EQ(rows[0].value, "{base_value=11 base_small=12 middle_value=13 own_value=14 ratio=0.5}");
    EXPECT_EQ(rows[0].type, "Derived ");

    // Expanding inserts the members right below row 0 at depth 1. Their paths join the root
    // expression and the member name with a dot.
    ASSERT_TRUE(Expand(0, 0));
    rows = WatchRows(0);
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"g_derived", "base_value", "base_small", "middle_value", "own_value", "ratio"}));
    EXPECT_TRUE(RowsMatchTree(rows, &Window(0)->entries.data[0]));
    EXPECT_EQ(rows[0].expand, kRowExpanded);
    EXPECT_EQ(rows[4].value, "14");
    EXPECT_EQ(rows[4].path, "g_derived.own_value");
    EXPECT_EQ(rows[4].depth, 1u);
    EXPECT_EQ(rows[5].value, "0.5");
    EXPECT_EQ(rows[4].colour, kValueColourText);

    // own_value goes from 14 to 15 at this stop, so only its row takes the changed colour.
    // middle_value stays the same and keeps the text colour.
    ASSERT_TRUE(NextStop(2));
    rows = WatchRows(0);
    ASSERT_EQ(rows.size(), 6u) << "the expansion stays at the next stop";
    EXPECT_EQ(rows[4].value, "15");
    EXPECT_EQ(rows[4].colour, kValueColourChanged);
    EXPECT_EQ(rows[3].colour, kValueColourText);
    // g_counter moves on at every stop, so it stays highlighted at stop 3 while own_value's
    // highlight clears.
    EXPECT_EQ(Find(1, "g_counter").value, "2");
    EXPECT_EQ(Find(1, "g_counter").colour, kValueColourChanged);

    ASSERT_TRUE(NextStop(3));
    rows = WatchRows(0);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4].colour, kValueColourText) << "the highlight clears at the next stop";
    EXPECT_EQ(Find(1, "g_counter").value, "3");
    EXPECT_EQ(Find(1, "g_counter").colour, kValueColourChanged);

    // Collapsed and expanded again: the members come back where they were.
    ASSERT_TRUE(Collapse(0, 0));
    EXPECT_EQ(WatchRows(0).size(), 1u);
    ASSERT_TRUE(Expand(0, 0));
    EXPECT_EQ(WatchRows(0).size(), 6u);
}

// Element rows are named "[index] address <+offset>", with the index padded to width 4 here.
// printed["&g_array"] is the address the debuggee printed, so element 3 of an int array sits at
// +12 (3 × 4 bytes).
TEST_F(WatchRunTest, ArraysListTheirFirst2048Elements) {
    Add("g_array");
    Add("g_big");
    Add("g_big_and_small");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    // The preview lists the first four elements and then "...".
    EXPECT_EQ(WatchRows(0)[0].value, "{0,10,20,30...}");
    ASSERT_TRUE(Expand(0, 0));
    std::vector<RowLine> rows = WatchRows(0);
    // 2049 rows = the watch row + 2048 element rows, the cap this test relies on.
    ASSERT_EQ(rows.size(), 2049u);
    EXPECT_TRUE(RowsMatchTree(rows, &Window(0)->entries.data[0]));
    char name[96];
    snprintf(name, sizeof(name), "[   3] 0x%llX <+12>", static_cast<unsigned long long>(printed["&g_array"] + 12));
    EXPECT_EQ(rows[4].name, name);
    EXPECT_EQ(rows[4].value, "30");
    EXPECT_EQ(rows[4].path, "g_array[3]");
    // The elements follow value = 10 × index, so the last listed element, 2047, holds 20470.
    EXPECT_EQ(rows[2048].value, "20470");

    ASSERT_TRUE(Expand(1, 0));
    rows = WatchRows(1);
    // The watch row of the truncated array carries kVrecFlagCapped, which tells it apart from an
    // array of exactly 2048.
    ASSERT_EQ(rows.size(), 2049u) << "an array of 5000 lists 2048";
    EXPECT_TRUE(rows[0].flags & kVrecFlagCapped);
    EXPECT_TRUE(RowsMatchTree(rows, &Window(0)->entries.data[1]));

    // A member after a long array: its row comes after the 2048 listed elements, and expanding it
    // opens that member, not one more element.
    ASSERT_TRUE(Expand(2, 0));
    // Rows: 0 is the watch, 1 the array member, 2..2049 its 2048 elements and 2050 the member
    // after it, 2051 rows in all. Expanding row 2050 then adds x and y, for 2053.
    ASSERT_TRUE(Expand(2, 1));
    rows = WatchRows(2);
    ASSERT_EQ(rows.size(), 2051u);
    EXPECT_EQ(rows[2050].name, "after");
    ASSERT_TRUE(Expand(2, 2050));
    rows = WatchRows(2);
    ASSERT_EQ(rows.size(), 2053u);
    EXPECT_TRUE(RowsMatchTree(rows, &Window(0)->entries.data[2]));
    EXPECT_EQ(rows[2051].name, "x");
    EXPECT_EQ(rows[2051].value, "7");
    EXPECT_EQ(rows[2052].path, "g_big_and_small.after.y");
}

// Each expansion opens the last row, which is always the innermost next pointer. The loop stops
// once that row is no longer collapsed, either expanded or not expandable. The bound of 200 keeps
// the test finite, and the test requires more than 20 levels.
TEST_F(WatchRunTest, ALinkedListFollowedToTheNestingLimit) {
    Add("g_list");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    ASSERT_TRUE(Expand(0, 0));
    std::vector<RowLine> rows = WatchRows(0);
    // A pointer to a structure expands into the members it points to, joined by "->".
    ASSERT_EQ(Names(rows), (std::vector<std::string>{"g_list", "value", "next"}));
    EXPECT_EQ(rows[1].path, "g_list->value");
    // Open each next pointer in turn until the list stops being expandable.
    int levels = 0;
    while (levels < 200) {
        const RowLine& last = rows.back();
        if (last.expand != kRowCollapsed) break;
        ASSERT_TRUE(Expand(0, last.row)) << levels;
        rows = WatchRows(0);
        ASSERT_TRUE(RowsMatchTree(rows, &Window(0)->entries.data[0])) << levels;
        levels++;
    }
    EXPECT_GT(levels, 20);
    EXPECT_LT(levels, 200);
    // After the first expansion of next at row 2, its value and next take rows 3 and 4, one level
    // deeper.
    EXPECT_EQ(rows[3].path, "g_list->next->value");
    EXPECT_EQ(rows[3].value, "1");
    // The watch row is at depth 0, each expansion adds one level, and the first members start at
    // depth 1, so the last row sits at levels + 1.
    EXPECT_EQ(rows.back().depth, static_cast<u32>(levels + 1));
    // The rows stay as they are at the next stop, with the changed node highlighted.
    size_t count = rows.size();
    ASSERT_TRUE(NextStop(2));
    rows = WatchRows(0);
    ASSERT_EQ(rows.size(), count);
    EXPECT_EQ(rows[3].value, "101");
    EXPECT_EQ(rows[3].colour, kValueColourChanged);
    EXPECT_TRUE(RowsMatchTree(rows, &Window(0)->entries.data[0]));
}

// Six watches fill window 0 with indexes 0 to 5, and the checks address them by that index.
TEST_F(WatchRunTest, UnionsBitfieldsEnumsAndUnreadableMemory) {
    Add("g_either");
    Add("g_flags");
    Add("g_colour");
    Add("*g_bad_pointer");
    Add("g_bad_point");
    Add("g_shape");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    ASSERT_TRUE(Expand(0, 0));
    std::vector<RowLine> rows = WatchRows(0);
    // Both union members read the same four bytes: 1069547520 is the bit pattern of the float 1.5
    // read as an int.
    ASSERT_EQ(Names(rows), (std::vector<std::string>{"g_either", "as_int", "as_float", "bytes"}));
    EXPECT_EQ(rows[1].value, "1069547520");
    EXPECT_EQ(rows[2].value, "1.5");
    EXPECT_EQ(rows[0].type, "Either ");

    // The type text of a bit-field names its bit range. signed_part comes out as -3, so a signed
    // field is sign-extended from its own width.
    ASSERT_TRUE(Expand(1, 0));
    rows = WatchRows(1);
    ASSERT_EQ(Names(rows), (std::vector<std::string>{"g_flags", "low", "middle", "signed_part", "high", "wide", "rest"}));
    EXPECT_EQ(rows[1].value, "5");
    EXPECT_EQ(rows[1].type, "unsigned int (Bits 0..2)");
    EXPECT_EQ(rows[2].value, "17");
    EXPECT_EQ(rows[3].value, "-3");
    EXPECT_EQ(rows[5].value, "78187493530");
    // Hexadecimal belongs to the window, and all six watches live in window 0. It is set back to 0
    // so the later checks see decimal values.
    Window(0)->Hexadecimal = 1;
    rows = WatchRows(1);
    EXPECT_EQ(rows[5].value, "0x123456789a") << "a 40-bit field keeps its upper bits in hexadecimal";
    EXPECT_EQ(rows[4].value, "0xabcde");
    Window(0)->Hexadecimal = 0;

    EXPECT_EQ(Find(2, "g_colour").value, "Green (1)");
    // Dereferencing a pointer that cannot be read gives the placeholder text, and that row cannot
    // be edited.
    EXPECT_EQ(Find(3, "*g_bad_pointer").value, "??? (unable to read process memory)");
    EXPECT_EQ(Find(3, "*g_bad_pointer").info.edit_kind, kRowNotEditable);

    // The watch row is still expandable even though its target cannot be read, and each member row
    // then shows the placeholder instead.
    RowLine bad = Find(4, "g_bad_point");
    EXPECT_EQ(bad.expand, kRowCollapsed);
    ASSERT_TRUE(Expand(4, 0));
    rows = WatchRows(4);
    ASSERT_EQ(Names(rows), (std::vector<std::string>{"g_bad_point", "x", "y"}));
    EXPECT_EQ(rows[1].value, "??? (unable to read process memory)");
    EXPECT_EQ(rows[1].path, "g_bad_point->x");

    // A structure holding a pointer, an enum, a union and bit-fields, expanded two levels.
    ASSERT_TRUE(Expand(5, 0));
    rows = WatchRows(5);
    ASSERT_EQ(Names(rows), (std::vector<std::string>{"g_shape", "corner", "where", "colour", "either", "flags"}));
    EXPECT_EQ(rows[3].value, "Blue (2)");
    // Row 2 is the pointer member where. Expanding it puts x and y at depth 2 between where and
    // colour, which moves colour to row 5.
    ASSERT_TRUE(Expand(5, 2));
    rows = WatchRows(5);
    ASSERT_EQ(Names(rows), (std::vector<std::string>{"g_shape", "corner", "where", "x", "y", "colour", "either", "flags"}));
    EXPECT_EQ(rows[3].path, "g_shape.where->x");
    EXPECT_EQ(rows[3].value, "3");
    EXPECT_EQ(rows[3].depth, 2u);
    EXPECT_TRUE(RowsMatchTree(rows, &Window(0)->entries.data[5]));
}

// Paths must stay valid expressions. A member of a dereference is parenthesised, a pointer's
// target is written as *( ), and a format specifier after a comma is dropped but still applies to
// the rows below it.
TEST_F(WatchRunTest, PathsOfPointersAndDereferences) {
    Add("*g_point_pointer");
    Add("g_int_pointer");
    Add("g_shape.where, x");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    ASSERT_TRUE(Expand(0, 0));
    // '.' binds tighter than a leading '*', so the member path wraps the root in parentheses.
    EXPECT_EQ(Find(0, "x").path, "(*g_point_pointer).x");
    ASSERT_TRUE(Expand(1, 0));
    std::vector<RowLine> rows = WatchRows(1);
    // Expanding an int pointer gives exactly one row below it: the target, named with a '*'.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "*g_int_pointer");
    EXPECT_EQ(rows[1].path, "*(g_int_pointer)");
    EXPECT_EQ(rows[1].value, "1");
    ASSERT_TRUE(Expand(2, 0));
    rows = WatchRows(2);
    EXPECT_EQ(rows[0].path, "g_shape.where") << "the format specifier is not part of a path";
    EXPECT_EQ(rows[1].path, "g_shape.where->x");
    // The ", x" of the watch still prints the child value 3 as 0x3.
    EXPECT_EQ(rows[1].value, "0x3");
}

}  // namespace
