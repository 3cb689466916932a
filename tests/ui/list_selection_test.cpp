// The list windows' selection model as tables: keys with and without Shift, clicks, right clicks
// and the rows the model keeps selected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/tool_windows/list_selection.h"

namespace {

// Rows as a string of '1' and '0'; the state after each step is compared as text.
struct Model {
    std::vector<u8> flags;
    ListRowState state{0, -1};
    explicit Model(const char* selected, i32 current = 0, i32 anchor = -1) {
        for (const char* c = selected; *c; c++) flags.push_back(*c == '1');
        state.current_row = current;
        state.anchor_row = anchor;
    }
    ListRows Rows() { return ListRowsOverFlags(flags.data(), static_cast<i32>(flags.size())); }
    std::string Text() const {
        std::string text;
        for (u8 f : flags) text += f ? '1' : '0';
        return text + " c" + std::to_string(state.current_row) + " a" + std::to_string(state.anchor_row);
    }
};

struct KeyCase {
    const char* start;
    i32 current, anchor;
    ListKey key;
    bool shift;
    i32 page;
    const char* expected;
};

TEST(ListSelection, KeysTable) {
    const KeyCase cases[] = {
        // Up and Down alone: the row moved to, alone.
        {"00100", 2, -1, kListKeyUp, false, 1, "01000 c1 a-1"},
        {"10101", 2, 3, kListKeyDown, false, 1, "00010 c3 a-1"},
        {"10000", 0, -1, kListKeyUp, false, 1, "10000 c0 a-1"},   // nothing above
        {"00001", 4, -1, kListKeyDown, false, 1, "00001 c4 a-1"}, // nothing below
        // Shift: the anchor is taken at the first move and the range grows...
        {"00100", 2, -1, kListKeyUp, true, 1, "01100 c1 a2"},
        {"00100", 2, -1, kListKeyDown, true, 1, "00110 c3 a2"},
        // ...and moving back towards the anchor gives up the row left behind.
        {"00110", 3, 2, kListKeyUp, true, 1, "00100 c2 a2"},
        {"01100", 1, 2, kListKeyDown, true, 1, "00100 c2 a2"},
        // Home and End.
        {"00010", 3, -1, kListKeyHome, false, 1, "10000 c0 a-1"},
        {"00010", 3, -1, kListKeyEnd, false, 1, "00001 c4 a-1"},
        {"00011", 3, 3, kListKeyHome, true, 1, "11110 c0 a3"},
        {"11000", 1, 1, kListKeyEnd, true, 1, "01111 c4 a1"},
        {"00100", 2, -1, kListKeyHome, true, 1, "11100 c0 a2"},
        // Pages: up to current - page + 1, down to current - 1 + page, within the rows.
        {"00001", 4, -1, kListKeyPageUp, false, 3, "00100 c2 a-1"},
        {"00001", 4, -1, kListKeyPageUp, false, 9, "10000 c0 a-1"},
        {"10000", 0, -1, kListKeyPageDown, false, 3, "00100 c2 a-1"},
        {"10000", 0, -1, kListKeyPageDown, false, 9, "00001 c4 a-1"},
        {"00001", 4, -1, kListKeyPageUp, true, 3, "00111 c2 a4"},
        {"10000", 0, -1, kListKeyPageDown, true, 3, "11100 c2 a0"},
        {"00011", 4, 3, kListKeyPageUp, true, 4, "01110 c1 a3"},  // beyond the anchor is given up
        {"00000", 2, -1, kListKeyPageDown, false, 0, "00100 c2 a-1"},  // a page of at least one row: no move
        // Ctrl+A.
        {"00100", 2, -1, kListKeySelectAll, false, 1, "11111 c2 a-1"},
    };
    for (const KeyCase& c : cases) {
        Model m(c.start, c.current, c.anchor);
        ListRows rows = m.Rows();
        ListSelectionKey(&m.state, &rows, c.key, c.shift, c.page);
        EXPECT_EQ(m.Text(), c.expected) << c.start << " c" << c.current << " a" << c.anchor << " key " << c.key
                                        << (c.shift ? " shift" : "");
    }
}

TEST(ListSelection, ClicksInEitherDirectionAndToggles) {
    Model m("00000");
    ListRows rows = m.Rows();
    ListSelectionClick(&m.state, &rows, 1, kListClickPlain);
    EXPECT_EQ(m.Text(), "01000 c1 a-1");
    ListSelectionClick(&m.state, &rows, 3, kListClickShift);
    EXPECT_EQ(m.Text(), "01110 c3 a1");
    ListSelectionClick(&m.state, &rows, 0, kListClickShift);  // the other direction from the same anchor
    EXPECT_EQ(m.Text(), "11000 c0 a1");
    ListSelectionClick(&m.state, &rows, 4, kListClickCtrl);
    EXPECT_EQ(m.Text(), "11001 c4 a1");
    ListSelectionClick(&m.state, &rows, 0, kListClickCtrl);
    EXPECT_EQ(m.Text(), "01001 c0 a1");
    // A right click on a selected row keeps the selection; on another row it selects that row alone.
    ListSelectionRightClick(&m.state, &rows, 4);
    EXPECT_EQ(m.Text(), "01001 c4 a1");
    ListSelectionRightClick(&m.state, &rows, 2);
    EXPECT_EQ(m.Text(), "00100 c2 a-1");
    // A click beside the rows keeps the current row alone.
    ListSelectionClick(&m.state, &rows, 4, kListClickCtrl);
    ListSelectionCurrentOnly(&m.state, &rows);
    EXPECT_EQ(m.Text(), "00001 c4 a-1");
    // Clicks outside the rows change nothing.
    ListSelectionClick(&m.state, &rows, 7, kListClickPlain);
    ListSelectionClick(&m.state, &rows, -1, kListClickPlain);
    EXPECT_EQ(m.Text(), "00001 c4 a-1");
    i32 last = -1;
    EXPECT_EQ(ListSelectionCount(&rows, &last), 1);
    EXPECT_EQ(last, 4);
}

TEST(ListSelection, StaleCurrentRowAfterTheListShrankIsClamped) {
    Model m("00", 7, 9);  // the list had more rows when these were set
    ListRows rows = m.Rows();
    ListSelectionKey(&m.state, &rows, kListKeyUp, true, 1);
    EXPECT_EQ(m.Text(), "11 c0 a1");
    Model empty("");
    ListRows none = empty.Rows();
    ListSelectionKey(&empty.state, &none, kListKeyDown, false, 1);
    ListSelectionCurrentOnly(&empty.state, &none);
    EXPECT_EQ(ListSelectionCount(&none, nullptr), 0);
}

}  // namespace
