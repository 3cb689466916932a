// A watch window's keys, clicks, edits and menu as plain operations on its record: selection and
// cursor, moving and deleting watches, expand and collapse requests, typing watches one after
// another, pasting, "Format As", and the lists' own operations without a run.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "session/files/session_file.h"
#include "tests/session/session_fixture.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_row_tree.h"
#include "ui/watch/watch_window_logic.h"

namespace {

// WatchTypingKey is asked about every code from 0 to 255, and exactly 64 of them must count as
// typing keys.
TEST(WatchWindowKeys, TheTypingTableHoldsSixtyFourKeys) {
    int count = 0;
    for (int vk = 0; vk < 256; vk++) count += WatchTypingKey(vk) ? 1 : 0;
    EXPECT_EQ(count, 64);
    // Each listed code must be a typing key. Streaming vk into the failure names the code that
    // broke.
    for (int vk : {0x30, 0x39, 0x41, 0x5A, 0x60, 0x69, 0x6B, 0x6A, 0x6D, 0x6F, 0x6E, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0,
                   0xDB, 0xDF, 0xE2})
        EXPECT_TRUE(WatchTypingKey(vk)) << vk;
    // Each of these codes must fall outside the typing table, so a key press with one of them is
    // not taken as typing.
    for (int vk : {0x20, 0x71, 0x0D, 0x26, 0x6C, 0xE1, 0xC1, 0x5B}) EXPECT_FALSE(WatchTypingKey(vk)) << vk;
}

// Pasting skips leading spaces, tabs, CR and LF, and keeps only the text before the first ';'. A
// text that is empty after that, or starts with ';', is refused. 511 'p's are taken and 512 are
// refused. Three spaces followed by 511 'q's are taken, so the spaces are skipped before the
// length limit applies.
TEST(WatchWindowKeys, PastedTexts) {
    // A null expected text means the long cases are checked by length alone, not by content.
    struct {
        std::string clipboard;
        bool taken;
        const char* text;
    } cases[] = {
        {"  x;y", true, "x"}, {";x", false, ""}, {"\t\n", false, ""}, {"\r\n a + b", true, "a + b"},
        {std::string(511, 'p'), true, nullptr}, {std::string(512, 'p'), false, ""}, {"   " + std::string(511, 'q'), true, nullptr},
    };
    for (const auto& c : cases) {
        char out[kWatchEntryTextSize];
        // The clipboard size in the message tells the long cases apart, since their contents are
        // unreadable runs of one letter.
        EXPECT_EQ(WatchPasteText(c.clipboard.c_str(), out), c.taken) << c.clipboard.size();
        if (c.taken && c.text) EXPECT_STREQ(out, c.text);
        // Every accepted long case keeps its 511 letters and nothing more.
        if (c.taken && !c.text) EXPECT_EQ(strlen(out), 511u);
    }
    char out[kWatchEntryTextSize];
    // A null clipboard is refused, as when nothing text-like is on it.
    EXPECT_FALSE(WatchPasteText(nullptr, out));
}

// Format As replaces whatever follows the last top-level comma with the new specifier, or appends
// ", spec" when there is no such comma. "buf, db /c8" with "dq" drops the whole " db /c8" tail.
// Commas inside parentheses, braces, string literals and character literals never count as the
// split point.
TEST(WatchWindowKeys, FormatAsRewritesTheSpecifier) {
    struct {
        const char* expression;
        const char* specifier;
        const char* result;
    } cases[] = {
        {"a, b", "x", "a, x"},
        {"a", "x", "a, x"},
        {"arr, 10", "x", "arr, x"},
        {"buf, db /c8", "dq", "buf, dq"},
        {"m", "mtx4x3", "m, mtx4x3"},
        {"f(a, b)", "d", "f(a, b), d"},
        {"items {@Name name; value, x}", "d", "items {@Name name; value, x}, d"},
        {"s[\",\"]", "X", "s[\",\"], X"},
        {"s == ','", "b", "s == ',', b"},
    };
    for (const auto& c : cases) {
        char out[kWatchEntryTextSize];
        // ASSERT stops at the first case that refuses, so the STREQ below never reads an unset
        // buffer.
        ASSERT_TRUE(WatchFormatAsText(c.expression, c.specifier, out)) << c.expression;
        EXPECT_STREQ(out, c.result);
    }
    // 508 letters plus ", x" makes 511 characters, which fits. One more letter makes 512, which
    // must be refused.
    std::string long_text(508, 'a');
    char out[kWatchEntryTextSize];
    EXPECT_TRUE(WatchFormatAsText(long_text.c_str(), "x", out));
    long_text += 'a';
    EXPECT_FALSE(WatchFormatAsText(long_text.c_str(), "x", out)) << "the result would not fit a watch";
}

// Each optional column takes 0.1 from the value column, while the name column stays at 0.25. Type
// alone gives 0.25/0.65/0.1/0, and type plus comment gives 0.25/0.55/0.1/0.1, so the four weights
// always add up to 1.
TEST(WatchWindowKeys, ColumnWeights) {
    struct {
        u8 type, comment;
        f32 weights[4];
    } cases[] = {{0, 0, {0.25f, 0.75f, 0, 0}}, {1, 0, {0.25f, 0.65f, 0.1f, 0}}, {0, 1, {0.25f, 0.65f, 0, 0.1f}},
                 {1, 1, {0.25f, 0.55f, 0.1f, 0.1f}}};
    for (const auto& c : cases) {
        f32 out[4];
        WatchColumnWeights(c.type, c.comment, out);
        // EXPECT_FLOAT_EQ allows for float rounding, since 0.65f and 0.55f are not exact in
        // binary.
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(out[i], c.weights[i]);
    }
    // The Format As menu groups are walked in the order they are returned. Their bits come in the
    // order 1, 2, 4, 32, 8, 16, not in bit order.
    u32 count = 0;
    const WatchFormatGroup* groups = WatchFormatGroups(&count);
    std::vector<u32> order;
    u32 items = 0;
    for (u32 g = 0; g < count; g++) {
        order.push_back(groups[g].bit);
        // Items with a null specifier are not counted, so only entries that would rewrite a watch
        // add to the total.
        for (u32 i = 0; i < groups[g].count; i++) items += groups[g].items[i].specifier ? 1 : 0;
    }
    EXPECT_EQ(order, (std::vector<u32>{1, 2, 4, 32, 8, 16}));
    // Only the total of 38 is checked, not each group's count.
    EXPECT_EQ(items, 4u + 1 + 2 + 18 + 10 + 3);
}

// Three watches drawn as rows 0 (w0), 1 to 3 (w1 expanded), 4 and 5 (w2), and the empty row 6.
class WindowLogic : public SessionTest {
protected:
    // SetUp3 runs after the session fixture so that watch window 0 exists before it is filled.
    void SetUp() override {
        SessionTest::SetUp();
        SetUp3();
    }
    // The three watches take 1, 3 and 2 rows, so their first rows are 0, 1 and 4. Six watch rows
    // plus the empty row give the 7 rows that are settled here. This also runs again at the start
    // of each case of a table test, which resets the list, the selection and the table.
    void SetUp3() {
        WatchWindowEmpty(w());
        const char* names[] = {"w0", "w1", "w2"};
        const u32 rows[] = {1, 3, 2};
        u32 first = 0;
        for (int i = 0; i < 3; i++) {
            // Appending and then copying the name directly bypasses WatchSetExpression, so no
            // engine watch and no modified flag are involved.
            WatchEntry* e = WatchListAppend(&w()->entries);
            strcpy(e->expression, names[i]);
            e->first_table_row = first;
            e->table_rows = rows[i];
            first += rows[i];
        }
        // Settling with 7 rows sizes the selection to seven flags, which is why every Selection()
        // string below has one character per row.
        WatchSelectionSettle(w(), 7);
        WatchSelectOnly(w(), 0);
        // The table starts with seven rows, and 4 is the four-row page that the paging test relies
        // on. The cursor fields are set by hand in later tests because no draw refreshes them.
        table = WatchTableState{7, 4, 0, 0, kRowLeaf};
    }
    WatchWindow* w() { return &app->watch_windows[0]; }
    // Each row's selection flag becomes '1' or '0', so "0011000" means rows 2 and 3 are selected.
    std::string Selection() {
        std::string s;
        for (i32 r = 0; r < w()->selection.count; r++) s += w()->selection.data[r] ? '1' : '0';
        return s;
    }
    std::string Order() {
        std::string s;
        // Every expression is followed by a space. Expressions that contain spaces, such as "w0 *
        // 2", therefore show up as several words.
        for (i32 i = 0; i < w()->entries.count; i++) s += std::string(w()->entries.data[i].expression) + " ";
        return s;
    }
    std::string Comments() {
        std::string s;
        // Every comment is followed by '|', so "note|||" means only the first of three watches has
        // a comment.
        for (i32 i = 0; i < w()->entries.count; i++) s += std::string(w()->entries.data[i].comment) + "|";
        return s;
    }
    // Lays the watches' rows out again after the list changed, as the next draw would.
    void Relayout(std::vector<u32> rows) {
        // The rows vector must have one count per watch, in list order. The watches are packed
        // from row 0, exactly as SetUp3 does.
        u32 first = 0;
        for (i32 i = 0; i < w()->entries.count; i++) {
            w()->entries.data[i].first_table_row = first;
            w()->entries.data[i].table_rows = rows[static_cast<size_t>(i)];
            first += rows[static_cast<size_t>(i)];
        }
        // One extra row is kept for the empty row where new watches are typed. Relayout({})
        // therefore leaves a single row.
        table.rows = static_cast<i32>(first) + 1;
        WatchSelectionSettle(w(), table.rows);
    }
    // This is the per-frame table state that the key handlers read, shared by every test in this
    // fixture.
    WatchTableState table;
};

// The last two arguments of the key handlers are Shift and Ctrl.
TEST_F(WindowLogic, ArrowsWithShiftExtendAroundTheAnchor) {
    WatchSelectOnly(w(), 3);
    EXPECT_TRUE(WatchKeyDown(app, w(), &table, 1, 0));
    EXPECT_TRUE(WatchKeyDown(app, w(), &table, 1, 0));
    EXPECT_EQ(Selection(), "0001110");
    EXPECT_EQ(w()->anchor_row, 3);
    EXPECT_TRUE(WatchKeyUp(app, w(), &table, 1, 0));
    EXPECT_EQ(Selection(), "0001100") << "moving back toward the anchor deselects";
    EXPECT_TRUE(WatchKeyUp(app, w(), &table, 1, 0));
    EXPECT_TRUE(WatchKeyUp(app, w(), &table, 1, 0));
    // Going up past the anchor at 3 drops row 4 and adds row 2, so the range becomes rows 2 to 3
    // with the cursor on 2.
    EXPECT_EQ(Selection(), "0011000");
    EXPECT_EQ(w()->cursor_row, 2);
    // A plain Down from the cursor at 2 selects only row 3 and clears the anchor to -1.
    EXPECT_TRUE(WatchKeyDown(app, w(), &table, 0, 0));
    EXPECT_EQ(Selection(), "0001000");
    EXPECT_EQ(w()->anchor_row, -1);
    WatchSelectOnly(w(), 6);
    EXPECT_FALSE(WatchKeyDown(app, w(), &table, 0, 0)) << "nothing below the last row";
    WatchSelectOnly(w(), 0);
    EXPECT_FALSE(WatchKeyUp(app, w(), &table, 0, 0));
}

TEST_F(WindowLogic, HomeEndAndPages) {
    WatchSelectOnly(w(), 3);
    // With Shift, Home selects from the anchor at 3 up to row 0.
    WatchKeyHome(w(), &table, 1);
    EXPECT_EQ(Selection(), "1111000");
    EXPECT_EQ(w()->cursor_row, 0);
    WatchKeyEnd(w(), &table, 1);
    EXPECT_EQ(Selection(), "0001111") << "the anchor stays where the range began";
    WatchKeyHome(w(), &table, 0);
    EXPECT_EQ(Selection(), "1000000");
    WatchKeyEnd(w(), &table, 0);
    EXPECT_EQ(Selection(), "0000001");
    // A page is four rows: the cursor moves by three.
    WatchKeyPage(w(), &table, 0, -1);
    EXPECT_EQ(w()->cursor_row, 3);
    WatchKeyPage(w(), &table, 1, -1);
    EXPECT_EQ(Selection(), "1111000");
    WatchSelectOnly(w(), 2);
    // From row 2, Shift+Page Down reaches 2 + 3 = 5, so rows 2 to 5 are selected.
    WatchKeyPage(w(), &table, 1, 1);
    EXPECT_EQ(Selection(), "0011110");
    // From row 5, 5 + 3 = 8 would pass the end, so the cursor is clamped to row 6.
    WatchKeyPage(w(), &table, 0, 1);
    EXPECT_EQ(w()->cursor_row, 6) << "pages stop at the last row";
    // Select All marks every watch row but leaves the empty row 6 unselected.
    WatchSelectAll(w(), &table);
    EXPECT_EQ(Selection(), "1111110");
}

TEST_F(WindowLogic, CtrlArrowsMoveWatchesAndTheCursorFollows) {
    WatchSelectOnly(w(), 4);  // w2's own row
    // The cursor's watch index is set by hand, as a draw would have set it for row 4.
    table.cursor_watch = 2;
    EXPECT_TRUE(WatchKeyUp(app, w(), &table, 0, 1));
    EXPECT_EQ(Order(), "w0 w2 w1 ");
    EXPECT_EQ(w()->cursor_row, 1) << "up by the three rows of the watch now below";
    EXPECT_TRUE(app->modified);
    // The counts follow the new order: w0 has 1 row, w2 has 2 and w1 has 3.
    Relayout({1, 2, 3});
    EXPECT_TRUE(WatchKeyUp(app, w(), &table, 0, 1));
    EXPECT_EQ(Order(), "w2 w0 w1 ");
    EXPECT_EQ(w()->cursor_row, 0);
    Relayout({2, 1, 3});
    EXPECT_FALSE(WatchKeyUp(app, w(), &table, 0, 1)) << "the first watch has nothing above it";
    // Ctrl+Down moves w2 below w0, and the cursor goes down by w0's single row, from 0 to 1.
    EXPECT_TRUE(WatchKeyDown(app, w(), &table, 0, 1));
    EXPECT_EQ(Order(), "w0 w2 w1 ");
    EXPECT_EQ(w()->cursor_row, 1);
    // With two rows selected, Ctrl+Down moves the cursor alone.
    Relayout({1, 2, 3});
    // Click arguments are the row, Shift and Ctrl. A Ctrl-click on row 2 adds it to the cursor's
    // row 1.
    WatchClickSelect(w(), 2, 0, 1);
    EXPECT_EQ(Selection(), "0110000");
    WatchKeyDown(app, w(), &table, 0, 1);
    EXPECT_EQ(Order(), "w0 w2 w1 ");
}

// The edit is committed before the move, so the new text or comment travels with its watch. With
// w0 renamed and moved down past w1's three rows, the cursor goes from 0 to 3. With w2 moved up
// past w1, the cursor goes from 4 to 1.
TEST_F(WindowLogic, AnEditIsCommittedToItsOwnWatchBeforeCtrlArrowsMoveIt) {
    // Rows: w0 at 0, w1 at 1 to 3, w2 at 4 and 5. The edit is open on the cursor's watch.
    struct {
        u32 kind;
        i32 watch, cursor;
        bool down;
        const char* text;
        const char* order;
        const char* comments;
        i32 cursor_after;
    } cases[] = {
        {kWatchEditExpression, 0, 0, true, "w0_renamed", "w1 w0_renamed w2 ", "|||", 3},
        {kWatchEditExpression, 2, 4, false, "w2_renamed", "w0 w2_renamed w1 ", "|||", 1},
        {kWatchEditExpression, 1, 1, true, "w1_renamed", "w0 w2 w1_renamed ", "|||", 3},
        {kWatchEditComment, 1, 1, false, "note", "w1 w0 w2 ", "note|||", 0},
        // An emptied expression deletes its watch: the rows moved under the cursor, so nothing else moves.
        {kWatchEditExpression, 0, 0, true, "", "w1 w2 ", "||", 0},
    };
    for (const auto& c : cases) {
        // Each case starts again from the three-watch layout, because the previous case reordered
        // or deleted watches.
        SetUp3();
        WatchSelectOnly(w(), c.cursor);
        table.cursor_watch = c.watch;
        // The last argument of 1 opens an edit on an existing watch, as opposed to the empty row.
        if (c.kind == kWatchEditComment) WatchBeginCommentEdit(w(), c.watch);
        else WatchBeginExpressionEdit(w(), c.watch, 1);
        // Writing into the shared edit buffer stands for what the user typed into the open edit.
        strcpy(g_WatchEditBuffer, c.text);
        if (c.down) EXPECT_TRUE(WatchKeyDown(app, w(), &table, 0, 1)) << c.text;
        else EXPECT_TRUE(WatchKeyUp(app, w(), &table, 0, 1)) << c.text;
        EXPECT_EQ(Order(), c.order) << c.text;
        EXPECT_EQ(Comments(), c.comments) << c.text;
        // Every case must leave no edit pending, including the case where emptying the expression
        // deleted the watch.
        EXPECT_EQ(w()->pending_edit.kind, kWatchEditNone) << c.text;
        EXPECT_EQ(w()->cursor_row, c.cursor_after) << c.text;
    }
}

// A Ctrl-click on a selected row deselects it. When that row held the cursor, the cursor moves to
// the nearest row still selected: removing row 5 from rows 1, 4 and 5 puts the cursor on 4. A
// plain click at the start of each case resets the selection.
TEST_F(WindowLogic, KeysActOnWhatIsSelected) {
    // Clicks (a row, Ctrl when marked) and the selection and cursor they leave.
    struct {
        std::vector<std::pair<i32, u8>> clicks;
        const char* selection;
        i32 cursor;
    } cases[] = {
        {{{0, 0}, {4, 1}, {4, 1}}, "1000000", 0},
        {{{4, 0}, {0, 1}, {4, 1}}, "1000000", 0},
        {{{1, 0}, {2, 1}, {5, 1}, {2, 1}}, "0100010", 1},
        {{{1, 0}, {5, 1}, {4, 1}, {5, 1}}, "0100100", 4},
        {{{0, 0}, {4, 1}}, "1000100", 4},
        // Nothing selected: the next frame settles on the empty last row.
        {{{3, 0}, {3, 1}}, "0000001", 6},
    };
    for (const auto& c : cases) {
        for (const auto& click : c.clicks) WatchClickSelect(w(), click.first, 0, click.second);
        // This settle stands for the next frame. It is what turns an empty selection into the
        // empty last row being selected.
        WatchSelectionSettle(w(), table.rows);
        EXPECT_EQ(Selection(), c.selection);
        EXPECT_EQ(w()->cursor_row, c.cursor) << c.selection;
    }
    // Ctrl+A from the empty last row: the cursor goes to the nearest selected row.
    WatchSelectOnly(w(), 6);
    // From the empty row 6, the nearest selected row after Select All is 5.
    WatchSelectAll(w(), &table);
    EXPECT_EQ(Selection(), "1111110");
    EXPECT_EQ(w()->cursor_row, 5);

    // Click w0, Ctrl-click w2 twice: Delete deletes w0, the one selected row.
    WatchClickSelect(w(), 0, 0, 0);
    WatchClickSelect(w(), 4, 0, 1);
    WatchClickSelect(w(), 4, 0, 1);
    EXPECT_TRUE(WatchKeyDelete(app, w(), &table));
    EXPECT_EQ(Order(), "w1 w2 ");
}

TEST_F(WindowLogic, DeletingOneOrSeveralWatches) {
    WatchSelectOnly(w(), 2);
    // Row 2 is a child row of w1, so Delete there returns false and the list stays as it is.
    EXPECT_FALSE(WatchKeyDelete(app, w(), &table)) << "only a watch's own row deletes it";
    WatchSelectOnly(w(), 4);
    EXPECT_TRUE(WatchKeyDelete(app, w(), &table));
    EXPECT_EQ(Order(), "w0 w1 ");
    EXPECT_EQ(w()->cursor_row, 3) << "the last watch gone, the cursor moves up a row";
    Relayout({1, 3});
    WatchClickSelect(w(), 0, 0, 0);
    // A Shift-click on row 3 extends the selection from row 0, covering w0 and all three of w1's
    // rows.
    WatchClickSelect(w(), 3, 1, 0);
    EXPECT_EQ(Selection(), "11110");
    EXPECT_TRUE(WatchKeyDelete(app, w(), &table));
    EXPECT_EQ(Order(), "");
    EXPECT_EQ(w()->cursor_row, 0);
    Relayout({});
    EXPECT_EQ(Selection(), "1") << "the empty row stays selected";
}

TEST_F(WindowLogic, EnterRightAndLeftOnTheTree) {
    // w1 shows rows 1 (its own, expanded), 2 and 3 (two leaves).
    struct Two {
        // Only descriptor 1 has children, two of them. Every other descriptor is a leaf, so the
        // tree stops one level down.
        static u64 Count(void*, ValueDescriptor d) { return d == 1 ? 2 : 0; }
        static bool Child(void*, ValueDescriptor, u64 k, ValueDescriptor* out) {
            *out = 10 + k;
            return true;
        }
    };
    WatchChildSource source{nullptr, Two::Count, Two::Child};
    WatchEntry* w1 = &w()->entries.data[1];
    // Expanding w1's row tree gives it the own row plus two leaf rows, which matches the three
    // rows SetUp3 gave w1.
    WatchRowsExpandFrom(&w1->row_tree, 1, 0, &source);
    WatchSelectOnly(w(), 1);
    table.cursor_watch = 1;
    table.cursor_row = 0;
    // The table's cursor_row counts rows within the cursor's watch: 0 is w1's own row, which is
    // table row 1.
    table.cursor_expand = kRowExpanded;
    WatchKeyEnter(w(), &table);
    EXPECT_EQ(w()->tree_request.kind, kWatchTreeCollapse);
    EXPECT_EQ(w()->tree_request.entry_id, w1->id);
    EXPECT_EQ(w()->tree_request.row, 0u);
    // The request is cleared by hand, so each later check sees only the request made by the key it
    // tests.
    w()->tree_request = WatchTreeRequest{};
    EXPECT_TRUE(WatchKeyRight(w(), &table)) << "an expanded row goes to its first child";
    EXPECT_EQ(w()->cursor_row, 2);
    table.cursor_row = 1;
    table.cursor_expand = kRowLeaf;
    EXPECT_TRUE(WatchKeyRight(w(), &table)) << "a leaf goes to its next sibling";
    EXPECT_EQ(w()->cursor_row, 3);
    table.cursor_row = 2;
    EXPECT_FALSE(WatchKeyRight(w(), &table)) << "the last child has no sibling after it";
    EXPECT_TRUE(WatchKeyLeft(w(), &table)) << "a child goes to its container";
    EXPECT_EQ(w()->cursor_row, 1);
    table.cursor_row = 0;
    table.cursor_expand = kRowExpanded;
    // Left on an expanded own row returns false because the cursor does not move, but it still
    // asks for a collapse.
    EXPECT_FALSE(WatchKeyLeft(w(), &table));
    EXPECT_EQ(w()->tree_request.kind, kWatchTreeCollapse);
    table.cursor_expand = kRowCollapsed;
    w()->tree_request = WatchTreeRequest{};
    WatchKeyRight(w(), &table);
    // Right on a collapsed row only asks for an expand. The tree itself changes later, through the
    // request.
    EXPECT_EQ(w()->tree_request.kind, kWatchTreeExpand);
}

TEST_F(WindowLogic, WatchesTypedOneAfterAnother) {
    WatchSelectOnly(w(), 6);
    // Index 3 is one past the last watch, the empty row, and 0 marks the edit as a new watch.
    WatchBeginExpressionEdit(w(), 3, 0);
    EXPECT_EQ(w()->pending_edit.kind, kWatchEditExpression);
    EXPECT_EQ(w()->pending_edit.start_flags, kWatchEditStartFocus) << "a new expression starts empty";
    strcpy(g_WatchEditBuffer, "x + 1");
    WatchFinishEdit(app, w(), kEditEndEnter);
    EXPECT_EQ(Order(), "w0 w1 w2 x + 1 ");
    // The new watch takes row 6, so the cursor moves to row 7, the empty row after it.
    EXPECT_EQ(w()->cursor_row, 7);
    EXPECT_EQ(w()->pending_edit.kind, kWatchEditExpression) << "Enter opens the next empty edit";
    // The follow-up edit targets entry 4, one past the four watches now in the list.
    EXPECT_EQ(w()->pending_edit.target.entry_index, 4);
    strcpy(g_WatchEditBuffer, "y");
    WatchFinishEdit(app, w(), kEditEndDownKey);
    EXPECT_EQ(Order(), "w0 w1 w2 x + 1 y ");
    EXPECT_EQ(w()->cursor_row, 8);
    EXPECT_EQ(w()->pending_edit.kind, kWatchEditNone) << "the Down key moves on without an edit";
    // Escape keeps the list as it was; an edit of an existing watch changes it in place.
    WatchBeginExpressionEdit(w(), 0, 1);
    EXPECT_STREQ(g_WatchEditBuffer, "w0");
    // An existing watch's edit starts with its text in the buffer, fully selected, so typing
    // replaces it.
    EXPECT_EQ(w()->pending_edit.start_flags, kWatchEditStartFocus | kWatchEditStartSelectAll);
    strcpy(g_WatchEditBuffer, "changed");
    WatchFinishEdit(app, w(), kEditEndCancel);
    EXPECT_STREQ(w()->entries.data[0].expression, "w0");
    WatchBeginExpressionEdit(w(), 0, 1);
    strcpy(g_WatchEditBuffer, "w0 * 2");
    // Any ending other than Cancel commits the text, as Enter does.
    WatchFinishEdit(app, w(), kEditEndOther);
    EXPECT_STREQ(w()->entries.data[0].expression, "w0 * 2");
    // Comments.
    app->modified = 0;
    WatchBeginCommentEdit(w(), 1);
    strcpy(g_WatchEditBuffer, "the second");
    WatchFinishEdit(app, w(), kEditEndEnter);
    EXPECT_STREQ(w()->entries.data[1].comment, "the second");
    EXPECT_TRUE(app->modified);
    // An empty expression deletes a watch.
    WatchBeginExpressionEdit(w(), 1, 1);
    // An empty buffer on an existing watch deletes w1 instead of storing an empty expression.
    g_WatchEditBuffer[0] = 0;
    WatchFinishEdit(app, w(), kEditEndEnter);
    EXPECT_EQ(Order(), "w0 * 2 w2 x + 1 y ");
}

TEST_F(WindowLogic, PasteAndFormatAs) {
    WatchSelectOnly(w(), 6);
    // A cursor watch of -1 means the cursor is on the empty row, so the paste appends a new watch.
    table.cursor_watch = -1;
    EXPECT_TRUE(WatchPasteExpression(app, w(), &table, "  pasted;rest"));
    EXPECT_EQ(Order(), "w0 w1 w2 pasted ");
    WatchSelectOnly(w(), 0);
    table.cursor_watch = 0;
    EXPECT_TRUE(WatchPasteExpression(app, w(), &table, "replaced"));
    // A text that begins with ';' is refused, and "replaced" stays.
    EXPECT_FALSE(WatchPasteExpression(app, w(), &table, ";"));
    EXPECT_EQ(Order(), "replaced w1 w2 pasted ");
    // Format As rewrites the selected watches' own rows (row 2 is a child row of w1).
    WatchClickSelect(w(), 0, 0, 0);
    WatchClickSelect(w(), 2, 0, 1);
    WatchClickSelect(w(), 4, 0, 1);
    // Rows 0, 2 and 4 are selected. Only rows 0 and 4 are watches' own rows, so w1 and "pasted"
    // keep their text.
    WatchApplyFormat(app, w(), "x");
    EXPECT_EQ(Order(), "replaced, x w1 w2, x pasted ");
}

// Neither commit below may set the session's modified flag.
TEST_F(WindowLogic, ValueEditsWithoutATextWriteNothing) {
    WatchEdit edit{};
    edit.kind = kWatchEditValue;
    edit.basic_type = 0x74;
    g_WatchEditBuffer[0] = 0;
    app->modified = 0;
    WatchCommitEdit(app, w(), &edit);
    EXPECT_FALSE(app->modified);
    edit.kind = kWatchEditComment;
    // Index 9 lies far past the three watches, so the comment has no target.
    edit.target.entry_index = 9;
    strcpy(g_WatchEditBuffer, "nowhere");
    WatchCommitEdit(app, w(), &edit);
    EXPECT_FALSE(app->modified) << "an index outside the list changes nothing";
}

// This fixture starts from the session's own watch windows, with no watches laid out and no table
// state.
class WatchLists : public SessionTest {
protected:
    WatchWindow* w() { return &app->watch_windows[0]; }
    std::vector<std::string> Expressions() {
        std::vector<std::string> out;
        for (i32 i = 0; i < w()->entries.count; i++) out.push_back(w()->entries.data[i].expression);
        return out;
    }
};

// Lines are split on '\n' only, so a '\r' stays at the end of each expression. Blank lines and
// lines of spaces are dropped, but a line holding only "\r" is kept. A leading tab is kept, and a
// 600-character line is cut to 511.
TEST_F(WatchLists, NewSessionExpressions) {
    struct {
        std::string text;
        std::vector<std::string> watches;
    } cases[] = {
        {"a\n\n  \nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
        {"a\r\n\r\nb", {"a\r", "\r", "b"}},
        {"\tx", {"\tx"}},
        {"", {}},
        {std::string(600, 'x'), {std::string(511, 'x')}},
    };
    for (const auto& c : cases) {
        WatchWindowEmpty(w());
        app->modified = 0;
        ParseNewSessionExprs(w(), c.text.data(), c.text.size());
        EXPECT_EQ(Expressions(), c.watches);
        // Loading a new session's list never marks the session as modified.
        EXPECT_FALSE(app->modified);
    }
}

TEST_F(WatchLists, SetExpressionWithoutARun) {
    app->modified = 0;
    // Index 0 on an empty list is the empty row, and an empty text there adds nothing.
    EXPECT_EQ(WatchSetExpression(app, w(), 0, "", 0), 0u);
    EXPECT_EQ(w()->entries.count, 0) << "an empty text on the empty row changes nothing";
    EXPECT_TRUE(app->modified) << "but still marks the session modified";
    // The length argument limits the copy, so only "ab" of "abc" is stored.
    WatchSetExpression(app, w(), 0, "abc", 2);
    EXPECT_EQ(Expressions(), (std::vector<std::string>{"ab"}));
    // Index 5 lies past the single watch, so "cd" is appended after it rather than stored at slot
    // 5.
    WatchSetExpression(app, w(), 5, "cd", 2);
    WatchSetExpression(app, w(), 0, "xy", 2);
    EXPECT_EQ(Expressions(), (std::vector<std::string>{"xy", "cd"}));
    // An empty text on an existing watch removes it.
    WatchSetExpression(app, w(), 0, "", 0);
    EXPECT_EQ(Expressions(), (std::vector<std::string>{"cd"}));
    std::string long_text(512, 'l');
    app->modified = 0;
    // 512 characters are refused with kResultExpressionTooLong before anything changes, and the
    // modified flag stays clear.
    EXPECT_EQ(WatchSetExpression(app, w(), 0, long_text.c_str(), 512), kResultExpressionTooLong);
    EXPECT_EQ(Expressions(), (std::vector<std::string>{"cd"}));
    EXPECT_FALSE(app->modified);
    EXPECT_EQ(WatchSetExpression(app, w(), 0, long_text.c_str(), 511), 0u);
    // 511 characters are accepted, and the last one sits at index 510.
    EXPECT_EQ(w()->entries.data[0].expression[510], 'l');
}

}  // namespace

namespace {

// Watches of windows 0 and 2 are written, the session is reset, and then everything is read back.
// Window 1 has no watches and must come back empty.
TEST_F(WatchLists, EveryWindowsWatchesComeBackFromTheSessionFile) {
    const char* first[] = {"g_counter", "g_array, 10", "*p"};
    // Index 99 is past the end each time, so the three expressions are appended in order.
    for (const char* text : first) WatchSetExpression(app, &app->watch_windows[0], 99, text, static_cast<u32>(strlen(text)));
    WatchSetExpression(app, &app->watch_windows[2], 0, "x + y", 5);
    strcpy(app->watch_windows[0].entries.data[1].comment, "ten of them");
    app->watch_windows[0].entries.data[1].value_view_id = 0x1234ABCD;
    app->watch_windows[0].entries.data[1].value_view_open = 1;
    // Window 2's watch gets a value view id but is never marked open, so it must read back with
    // open set to 0.
    app->watch_windows[2].entries.data[0].value_view_id = 7;
    SessionImage image{};
    ASSERT_TRUE(SessionFileWrite(app, &image));
    // Clearing the session first proves the counts checked below come from the image, not from
    // what was left in memory.
    SessionReset(app);
    EXPECT_EQ(app->watch_windows[0].entries.count, 0);
    EXPECT_EQ(SessionFileRead(app, image.data, image.size, nullptr), kSessionReadComplete);
    // The image is freed once it has been read, before the checks, so the loaded watches must not
    // depend on its buffer.
    SessionImageFree(&image);
    ASSERT_EQ(app->watch_windows[0].entries.count, 3);
    for (int i = 0; i < 3; i++) EXPECT_STREQ(app->watch_windows[0].entries.data[i].expression, first[i]);
    EXPECT_STREQ(app->watch_windows[0].entries.data[1].comment, "ten of them");
    EXPECT_EQ(app->watch_windows[0].entries.data[1].value_view_id, 0x1234ABCDu);
    EXPECT_EQ(app->watch_windows[0].entries.data[1].value_view_open, 1);
    ASSERT_EQ(app->watch_windows[2].entries.count, 1);
    EXPECT_STREQ(app->watch_windows[2].entries.data[0].expression, "x + y");
    EXPECT_EQ(app->watch_windows[2].entries.data[0].value_view_id, 7u);
    EXPECT_EQ(app->watch_windows[2].entries.data[0].value_view_open, 0);
    EXPECT_EQ(app->watch_windows[1].entries.count, 0);
}

}  // namespace
