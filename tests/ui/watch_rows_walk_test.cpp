// The walk of a watch's stream into rows over hand-made streams: names, values and colours of every
// record kind, the hexadecimal window, element names, paths, copy texts, the one-frame actions and
// streams cut anywhere.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tests/session/session_fixture.h"
#include "tests/ui/stream_builder.h"
#include "ui/watch/value_text.h"
#include "ui/watch/watch_rows.h"
#include "ui/watch/watch_window_logic.h"

namespace {

// Hand-built value-record streams are set as the results of watch entries in window 0, and
// DrawWatchRootRows walks each entry with a drawer whose row callback, Record, copies every row it
// emits into a vector. Flags in the fixture (copy, copy_value, add_watch, send_to_memory,
// break_on_change), together with the rows marked by Select, decide what a walk also produces:
// copy text, added paths, and send or break actions. These outputs live in the fixture and are
// read after Walk returns. Further tests call the action-rule, path-builder and edit-start helpers
// directly, with no walk.
struct Row {
    u32 row;
    i32 table_row;
    u32 depth;
    u32 expand;
    u8 colour;
    std::string name, value, type, path;
    WatchRowInfo info;
};

// The drawer's user pointer carries the vector to fill. Value and type come with explicit lengths,
// so they are copied by length. A null path is stored as an empty string, and info is copied by
// value so a Row holds no pointer into the walk.
void Record(WatchDrawContext* context, const WatchRowOutput* row) {
    auto* rows = static_cast<std::vector<Row>*>(context->drawer->user);
    rows->push_back(Row{row->row, row->table_row, row->depth, row->expand_state, row->colour, row->name,
                        std::string(row->value.text, row->value.length), std::string(row->type.text, row->type.length),
                        row->path ? row->path : "", *row->info});
}

class RowWalk : public SessionTest {
protected:
    WatchWindow* window() { return &app->watch_windows[0]; }

    // A watch with the stream as its result.
    WatchEntry* Watch(const char* expression, const StreamBuilder& s, const char* comment = "") {
        // engine_watch gets a distinct non-null value per entry (0x1000 + count) so each entry has
        // an engine watch. TearDown nulls these values before SessionTest::TearDown runs.
        WatchEntry* e = WatchListAppend(&window()->entries);
        strcpy(e->expression, expression);
        strcpy(e->comment, comment);
        e->engine_watch = reinterpret_cast<WatchExpression*>(0x1000 + window()->entries.count);
        snapshot_buffer_set(&e->result_stream, s.data(), s.size());
        e->result_state = kWatchStateValue;
        e->last_result.kind = kWatchResultValue;
        e->last_result.capability = 0x1D;
        return e;
    }
    void Select(std::vector<i32> rows) {
        // Clears the whole buffer first, so an empty list leaves no row selected. count is raised
        // to one past the highest selected row but never lowered; for example, {1, 6} marks rows 1
        // and 6 and makes count at least 7.
        RowSelection* sel = &window()->selection;
        memset(sel->data, 0, static_cast<u64>(sel->capacity));
        i32 max = 0;
        for (i32 r : rows) {
            sel->data[r] = 1;
            if (r + 1 > max) max = r + 1;
        }
        if (sel->count < max) sel->count = max;
    }
    std::vector<Row> Walk() {
        std::vector<Row> rows;
        WatchRowDrawer drawer{&rows, nullptr, nullptr, Record, nullptr};
        // The context is set up again on every walk. send, set_break, added and the flags belong
        // to the fixture and persist between walks, which is why the tests reset send and
        // set_break themselves.
        WatchDrawContextInit(&context, app, window(), 0);
        context.drawer = &drawer;
        context.added = &added;
        context.send_action = &send;
        context.break_action = &set_break;
        context.copy = copy;
        context.copy_value = copy_value;
        context.add_watch = add_watch;
        context.send_to_memory = send_to_memory;
        context.break_on_change = break_on_change;
        // Entries are walked in list order, each with its index as the root number, so table rows
        // keep counting across watches.
        for (i32 i = 0; i < window()->entries.count; i++) DrawWatchRootRows(&context, &window()->entries.data[i], static_cast<u32>(i));
        // The drawer is a local of this call, so the context must not keep a pointer to it.
        context.drawer = nullptr;
        return rows;
    }
    // The copy text gathered during the last walk, as one string.
    std::string Copied() { return std::string(context.copy_text.buffer, context.copy_text.length); }
    void TearDown() override {
        // The added-paths list grows during walks and is freed here.
        free(added.paths);
        for (i32 i = 0; i < window()->entries.count; i++) window()->entries.data[i].engine_watch = nullptr;
        SessionTest::TearDown();
    }

    WatchDrawContext context;
    WatchAddedPaths added{};
    WatchRowAction send{}, set_break{};
    u8 copy = 0, copy_value = 0, add_watch = 0, send_to_memory = 0, break_on_change = 0;
};

// struct S { int a; float f; E e; unsigned bits : 3; int (*fn)(int); } expanded, its members given.
StreamBuilder Aggregate(u32 extra_flags) {
    StreamBuilder s;
    // extra_flags is ORed into the root and every member, so one format flag such as
    // kFormatDecimal reaches all five values.
    VrecRecord root = s.Begin(kVrecClass, 0, 0x1000, extra_flags | 3, 24, "S");
    vrec_put_u64(&s.w, 24);
    s.EmptyPreview();
    // A count of 5, then the length-framed children, each written as its name text followed by its
    // record.
    vrec_put_u16(&s.w, 5);
    VrecLength children = vrec_open_length(&s.w);
    vrec_put_text(&s.w, "a");
    s.Basic(0x74, 1, 0x1000, extra_flags, 4, "int", 5);
    vrec_put_text(&s.w, "f");
    u32 bits;
    float f = 1.5f;
    // Basic takes the value as integer bits, so the float's bytes are copied into a u32 first.
    memcpy(&bits, &f, 4);
    s.Basic(0x40, 2, 0x1004, extra_flags, 4, "float", bits);
    vrec_put_text(&s.w, "e");
    s.Enum(3, 0x1008, extra_flags, "E", 1, 2, 4, "Red");
    vrec_put_text(&s.w, "bits");
    s.Bitfield(4, 0x100C, extra_flags, "unsigned int (Bits 0..2)", 0, 4, 3, 0, 5);
    vrec_put_text(&s.w, "fn");
    s.Function(5, 0x1010, extra_flags, 0x401000);
    vrec_close_length(&s.w, children);
    s.End(root);
    return s;
}

TEST_F(RowWalk, EveryKindNamedWithItsValueAndType) {
    // The watch row shows "{ ... }" because the preview written is empty. It comes out already
    // expanded, because the stream carries its members.
    Watch("s", Aggregate(0));
    std::vector<Row> rows = Walk();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].value, "{ ... }");
    EXPECT_EQ(rows[0].expand, kRowExpanded);
    struct {
        const char* name;
        const char* value;
        const char* type;
        const char* path;
        u32 edit;
    } expected[] = {
        {"a", "5", "int", "s.a", kRowEditBasic},
        {"f", "1.5", "float", "s.f", kRowEditBasic},
        {"e", "Red (2)", "E", "s.e", kRowEditEnum},
        {"bits", "5", "unsigned int (Bits 0..2)", "s.bits", kRowEditBitfield},
        {"fn", "0x0000000000401000", "int (*)(int)", "s.fn", kRowNotEditable},
    };
    // Each record kind has its own edit kind. The function pointer prints as 16 hex digits and
    // cannot be edited, and each row number equals its position in the walk.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(rows[i + 1].name, expected[i].name);
        EXPECT_EQ(rows[i + 1].value, expected[i].value) << expected[i].name;
        EXPECT_EQ(rows[i + 1].type, expected[i].type);
        EXPECT_EQ(rows[i + 1].path, expected[i].path);
        EXPECT_EQ(rows[i + 1].info.edit_kind, expected[i].edit) << expected[i].name;
        EXPECT_EQ(rows[i + 1].depth, 1u);
        EXPECT_EQ(rows[i + 1].row, static_cast<u32>(i + 1));
    }
}

TEST_F(RowWalk, AHexadecimalWindowShowsIntegersInHexButNeverFloats) {
    Watch("s", Aggregate(0));
    window()->Hexadecimal = 1;
    std::vector<Row> rows = Walk();
    // int, the enum's number and the bit-field switch to hex, while the float stays 1.5.
    EXPECT_EQ(rows[1].value, "0x5");
    EXPECT_EQ(rows[2].value, "1.5");
    EXPECT_EQ(rows[3].value, "Red (0x2)");
    EXPECT_EQ(rows[4].value, "0x5");
    // An explicit format of the watch wins over the window.
    window()->entries.count = 0;
    Watch("s, d", Aggregate(kFormatDecimal));
    rows = Walk();
    // The kFormatDecimal in the records wins over the hexadecimal window.
    EXPECT_EQ(rows[1].value, "5");
    EXPECT_EQ(rows[3].value, "Red (2)");
    window()->entries.count = 0;
    Watch("s, b", Aggregate(kFormatBinary));
    rows = Walk();
    // The binary form of the enum spans its 4 bytes in groups of 8 bits, while the 3-bit field
    // prints only its 3 bits.
    EXPECT_EQ(rows[3].value, "Red (0b00000000'00000000'00000000'00000010)");
    EXPECT_EQ(rows[4].value, "0b101");
}

// Expected rows: 0 is t and 1-6 its members, 7 the parse error and 8 the missing identifier, 9 in
// all.
TEST_F(RowWalk, UnreadableChangedStaleAndErrorRows) {
    StreamBuilder s;
    VrecRecord root = s.Begin(kVrecClass, 0, 0x1000, 3, 16, "T");
    vrec_put_u64(&s.w, 16);
    s.EmptyPreview();
    vrec_put_u16(&s.w, 6);
    VrecLength children = vrec_open_length(&s.w);
    vrec_put_text(&s.w, "gone");
    s.Basic(0x74, 1, 0x10, kVrecFlagUnreadable, 4, "int", 0);
    vrec_put_text(&s.w, "bits");
    s.Bitfield(2, 0x10, kVrecFlagUnreadable, "int (Bit 0)", 1, 4, 1, 0, 0);
    vrec_put_text(&s.w, "fn");
    s.Function(3, 0x10, kVrecFlagUnreadable, 0);
    vrec_put_text(&s.w, "moved");
    s.Basic(0x74, 4, 0x20, kVrecFlagChanged, 4, "int", 9);
    vrec_put_text(&s.w, "caller");
    s.Basic(0x74, 5, 0x24, kVrecFlagNotCurrent | kVrecFlagChanged, 4, "int", 9);
    vrec_put_text(&s.w, "v");
    vrec_emit_empty(&s.w, kVrecVoid, 6);
    vrec_close_length(&s.w, children);
    s.End(root);
    Watch("t", s);
    StreamBuilder error;
    error.Error("Parse error");
    Watch("1 +", error);
    StreamBuilder missing;
    vrec_emit_empty(&missing.w, kVrecNoType, 0);
    Watch("nothing", missing);

    std::vector<Row> rows = Walk();
    ASSERT_EQ(rows.size(), 9u);
    // The unreadable flag makes an int, a bit-field and a function pointer alike show the
    // placeholder and become not editable.
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(rows[i].value, "??? (unable to read process memory)") << rows[i].name;
        EXPECT_EQ(rows[i].info.edit_kind, kRowNotEditable) << rows[i].name;
    }
    EXPECT_EQ(rows[4].colour, kValueColourChanged);
    // kVrecFlagNotCurrent wins over kVrecFlagChanged, which this row also carries.
    EXPECT_EQ(rows[5].colour, kValueColourDisabled) << "a caller frame's register may be stale";
    EXPECT_EQ(rows[6].value, "N/A");
    EXPECT_EQ(rows[6].type, "void");
    EXPECT_EQ(rows[7].value, "Parse error");
    EXPECT_EQ(rows[7].colour, kValueColourError);
    // A record with no type gives a not-found message built from the watch's expression.
    EXPECT_EQ(rows[8].value, "Identifier \"nothing\" not found");
    EXPECT_EQ(rows[8].colour, kValueColourError);
}

// With 11 elements the index is padded to width 2, so index 3 becomes "[ 3]" and index 10 "[10]".
// The offset is index × 4 bytes.
TEST_F(RowWalk, ArrayElementsAreNamedByIndexAndAddress) {
    StreamBuilder s;
    VrecRecord root = s.Begin(kVrecArray, 0, 0x1000, 3, 44, "int [11]");
    vrec_put_u64(&s.w, 0x1000);
    vrec_put_u64(&s.w, 11);
    s.EmptyPreview();
    VrecLength children = vrec_open_length(&s.w);
    for (u32 i = 0; i < 11; i++) s.Basic(0x74, i + 1, 0x1000 + 4 * i, 0, 4, "int", i * 10);
    vrec_close_length(&s.w, children);
    s.End(root);
    Watch("a", s);
    std::vector<Row> rows = Walk();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].value, "0x1000") << "an array without a preview shows its address";
    EXPECT_EQ(rows[4].name, "[ 3] 0x100C <+12>");
    EXPECT_EQ(rows[4].path, "a[3]");
    EXPECT_EQ(rows[11].name, "[10] 0x1028 <+40>");
    window()->Hexadecimal = 1;
    rows = Walk();
    // In hex, index 10 becomes "a", offset 40 becomes 0x28 and the value 100 becomes 0x64.
    EXPECT_EQ(rows[11].name, "[ a] 0x1028 <+0x28>");
    EXPECT_EQ(rows[11].value, "0x64");
    window()->Hexadecimal = 0;
    window()->entries.count = 0;
    StreamBuilder upper;
    // Hexadecimal is back to 0 here, so kFormatHexUpper on the records alone switches to hex and
    // gives the upper-case index "A".
    root = upper.Begin(kVrecArray, 0, 0x1000, 3 | kFormatHexUpper, 44, "int [11]");
    vrec_put_u64(&upper.w, 0x1000);
    vrec_put_u64(&upper.w, 11);
    upper.EmptyPreview();
    children = vrec_open_length(&upper.w);
    for (u32 i = 0; i < 11; i++) upper.Basic(0x74, i + 1, 0x1000 + 4 * i, kFormatHexUpper, 4, "int", i * 10);
    vrec_close_length(&upper.w, children);
    upper.End(root);
    Watch("a, X", upper);
    rows = Walk();
    EXPECT_EQ(rows[11].name, "[ A] 0x1028 <+0x28>");
    EXPECT_EQ(rows[11].value, "0x64");
}

// Rows: s is 0-5, later (no result) is 6, the error watch is 7 and the empty last row is 8. Copy
// writes expression;value;type;comment per selected row, with members indented four spaces per
// depth and an empty comment field.
TEST_F(RowWalk, CopyLinesOfSelectedRows) {
    Watch("s", Aggregate(0), "note");
    WatchEntry* plain = WatchListAppend(&window()->entries);
    strcpy(plain->expression, "later");
    strcpy(plain->comment, "c2");
    StreamBuilder error;
    error.Error("Parse error");
    Watch("1 +", error);
    copy = 1;
    Select({0, 1, 6, 7, 8});
    Walk();
    EXPECT_EQ(Copied(),
              "s;{ ... };S;note\n"
              "    a;5;int;\n"
              "later;;;c2\n"
              "1 +;Parse error;;\n");
    copy = 0;
    // Copy Value writes one value per line, with an empty line for the watch without a value. Row
    // 8 adds nothing in either mode.
    copy_value = 1;
    Walk();
    EXPECT_EQ(Copied(), "{ ... }\n5\n\nParse error\n");
}

// A string view and a disassembly: Copy Value gives their lines as they are; Copy keeps each row on one
// line, their line breaks written as \n and \r.
TEST_F(RowWalk, TextViewsCopyTheirLines) {
    struct {
        u16 kind;
        const char* expression;
        const char* text;
    } views[] = {
        {kSpecialString, "g_lines, str", "one\ntwo\r\nthree"},
        {kSpecialDisassembly, "code, disasm", "mov eax, 1\nret\n"},
    };
    for (const auto& v : views) {
        StreamBuilder s;
        // The text record is written directly: a u32 length, then the bytes including the
        // terminator.
        VrecRecord record = vrec_begin_record(&s.w, v.kind, 0, 0, 0x80 | kRecordFlagPopOutView, 0);
        vrec_put_u32(&s.w, static_cast<u32>(strlen(v.text)));
        vrec_put_bytes(&s.w, v.text, strlen(v.text) + 1);
        s.End(record);
        Watch(v.expression, s, "c");
    }
    Select({0, 1});
    copy_value = 1;
    Walk();
    EXPECT_EQ(Copied(), "one\ntwo\r\nthree\nmov eax, 1\nret\n");
    copy_value = 0;
    copy = 1;
    Walk();
    // Copy escapes the line breaks, and the type column names the kind of view.
    EXPECT_EQ(Copied(),
              "g_lines, str;one\\ntwo\\r\\nthree;string view;c\n"
              "code, disasm;mov eax, 1\\nret\\n;disassembly;c\n");
}

// With row 1 (a) selected, Add Watch queues the path s.a in added. Send and break take the
// member's address, and the break size is 4, the size of an int.
TEST_F(RowWalk, ActionsOfSelectedRowsWaitForTheWalkToEnd) {
    Watch("s", Aggregate(0));
    app->target_state = kTargetStopped;
    add_watch = send_to_memory = break_on_change = 1;
    Select({1});
    Walk();
    ASSERT_EQ(added.count, 1u);
    EXPECT_STREQ(added.paths[0], "s.a");
    EXPECT_EQ(window()->entries.count, 1) << "no watch is added while the rows are walked";
    EXPECT_TRUE(send.set);
    EXPECT_STREQ(send.path, "&(s.a)");
    EXPECT_TRUE(set_break.set);
    EXPECT_STREQ(set_break.path, "&(s.a)");
    EXPECT_EQ(set_break.size, 4u);
    EXPECT_TRUE(context.send_allowed);

    // A function pointer is sent as it is (the memory window shows what it points to), but breaks on
    // its own address.
    send = set_break = WatchRowAction{};
    // Row 5 is fn.
    Select({5});
    Walk();
    EXPECT_STREQ(send.path, "s.fn");
    EXPECT_STREQ(set_break.path, "&(s.fn)");
    EXPECT_EQ(set_break.size, 8u);

    // Nothing to break on while the target runs.
    send = set_break = WatchRowAction{};
    // The selection is still row 5, so send is still produced while the break is withheld.
    app->target_state = kTargetRunning;
    Walk();
    EXPECT_TRUE(send.set);
    EXPECT_FALSE(set_break.set);
    EXPECT_FALSE(context.break_allowed);
}

// The menu offers Send to Memory Window and Break When Value Changes only for one selected row whose value they
// act on; the empty last row (the row after the walked ones) and a watch without a value or with an error never.
TEST_F(RowWalk, MenuOffersRowActionsOnlyWhereTheyAct) {
    Watch("s", Aggregate(0));  // table rows 0-5: s and its five members
    StreamBuilder error;
    error.Error("Parse error");
    Watch("bad", error);  // row 6
    WatchEntry* plain = WatchListAppend(&window()->entries);  // row 7: no value yet
    strcpy(plain->expression, "later");
    // Row 8 is the empty last row.
    struct {
        const char* what;
        std::vector<i32> selected;
        TargetState state;
        bool send, break_on_change;
    } cases[] = {
        {"a member", {1}, kTargetStopped, true, true},
        {"a member while running", {1}, kTargetRunning, false, false},
        {"two rows", {1, 2}, kTargetStopped, false, false},
        {"the error row", {6}, kTargetStopped, false, false},
        {"a watch without a value", {7}, kTargetStopped, false, false},
        {"the empty last row", {8}, kTargetStopped, false, false},
        {"nothing", {}, kTargetStopped, false, false},
    };
    // The cases share one fixture. Select never lowers count, and Walk runs before each query so
    // the context reflects this case's selection and target state.
    for (const auto& c : cases) {
        app->target_state = c.state;
        Select(c.selected);
        Walk();
        WatchRowMenuOffers offers = WatchRowMenuActions(window(), &context, DebugIsStopped(app));
        EXPECT_EQ(offers.send_to_memory, c.send) << c.what;
        EXPECT_EQ(offers.break_on_change, c.break_on_change) << c.what;
    }
}

// A window without watches has the empty row alone: nothing to send or to watch.
TEST_F(RowWalk, MenuOffersNoRowActionsInAnEmptyWindow) {
    app->target_state = kTargetStopped;
    // In a window without watches, row 0 is the empty last row.
    Select({0});
    Walk();
    WatchRowMenuOffers offers = WatchRowMenuActions(window(), &context, true);
    EXPECT_FALSE(offers.send_to_memory);
    EXPECT_FALSE(offers.break_on_change);
}

// Each kind decides on its own whether actions are allowed, whether Send takes its address and
// whether Break takes its address. A kind can give true for the address rules while actions are
// not allowed, as kinds 0 and 3 do.
TEST_F(RowWalk, ActionRules) {
    struct {
        u16 kind;
        bool allowed;
        bool send_address;
        bool break_address;
    } kinds[] = {
        {0x74, true, true, true},          {0x40, true, true, true},          {0x7C, true, true, true},
        {kVrecEnum, true, true, true},     {kVrecClass, true, true, true},    {kVrecBitfield, true, true, true},
        {kVrecPointer, true, false, true}, {kVrecArray, true, false, true},   {kVrecFunctionPointer, true, false, true},
        {0x2000, true, false, false},      {0x2001, true, false, false},      {0x2005, true, false, true},
        {0, false, false, true},           {3, false, false, true},           {kVrecErrorText, false, false, true},
        {kVrecSimd16, false, false, true}, {0x2002, false, false, true},      {0x2004, false, false, true},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(WatchRowActionAllowed(k.kind), k.allowed) << std::hex << k.kind;
        EXPECT_EQ(WatchRowSendTakesAddress(k.kind), k.send_address) << std::hex << k.kind;
        EXPECT_EQ(WatchRowBreakTakesAddress(k.kind), k.break_address) << std::hex << k.kind;
    }
    // Break sizes round up to 1, 2, 4 or 8 and are capped at 8: 3 becomes 4, 5 becomes 8 and 16
    // becomes 8, while 0 stays 0.
    const u64 sizes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {16, 8}};
    for (const auto& s : sizes) EXPECT_EQ(WatchBreakSizeOf(s[0]), s[1]) << s[0];
    const u32 ids[][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {2, 3, 17}};
    for (const auto& id : ids) EXPECT_EQ(WatchRowScopeId(id[0], id[1]), id[2]);
}

TEST_F(RowWalk, PathsAppendAndWrap) {
    // The 32-byte buffer is small so the overflow cases below can be reached.
    char buffer[32];
    WatchPathBuilder b{buffer, 0, sizeof(buffer), 0, 0};
    buffer[0] = 0;
    // Spaces and the ", x" format specifier are dropped. A leading '*' marks the text as needing
    // parentheses before a member is added.
    WatchPathSaved root = ExprTextAppendArg(&b, "* p , x");
    EXPECT_STREQ(buffer, "*p");
    EXPECT_TRUE(b.needs_parentheses);
    // Appending "." wraps what is already there in parentheses. Each append returns a save point,
    // and restoring the save points in reverse order undoes the appends.
    WatchPathSaved dot = ExprTextAppendArg(&b, ".");
    EXPECT_STREQ(buffer, "(*p).");
    WatchPathSaved member = ExprTextAppendArg(&b, "x");
    EXPECT_STREQ(buffer, "(*p).x");
    WatchPathRestore(&b, &member);
    WatchPathRestore(&b, &dot);
    EXPECT_STREQ(buffer, "*p");
    EXPECT_TRUE(b.needs_parentheses);
    // The wrap adds the closing parenthesis itself.
    WatchPathSaved pointee = WatchPathWrap(&b, "*(");
    EXPECT_STREQ(buffer, "*(*p)");
    WatchPathRestore(&b, &pointee);
    WatchPathRestore(&b, &root);
    EXPECT_STREQ(buffer, "");
    // What does not fit gives the path up, and the restore gives it back.
    WatchPathSaved long_name = ExprTextAppendArg(&b, "abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_TRUE(b.lost);
    EXPECT_LT(strlen(buffer), sizeof(buffer));
    WatchPathRestore(&b, &long_name);
    EXPECT_FALSE(b.lost);
    // These 29 characters fill 30 of the 32 bytes with their terminator, so adding the parentheses
    // that "." needs overflows.
    ExprTextAppendArg(&b, "*abcdefghijklmnopqrstuvwxyz01");
    WatchPathSaved wrap = ExprTextAppendArg(&b, ".");
    EXPECT_TRUE(b.lost) << "the wrapping needs two more bytes than are left";
    WatchPathRestore(&b, &wrap);
    EXPECT_STREQ(buffer, "*abcdefghijklmnopqrstuvwxyz01");
}

// Each case pairs a row's info with the text, basic type and bit-field flag the edit starts from.
// The text follows that row's format, for example 0x5 in hex, or INT_MAX with its number. An
// all-zero info has nothing to edit.
TEST_F(RowWalk, ValueEditsStartFromTheShownValue) {
    struct {
        WatchRowInfo info;
        const char* text;
        u32 type;
        u8 bitfield;
    } cases[] = {
        {{0x10, kRowEditBasic, 0, 0x74, 0, 0, 0, 0, {5}}, "5", 0x74, 0},
        {{0x10, kRowEditBasic, kFormatHex, 0x74, 0, 0, 0, 0, {5}}, "0x5", 0x74, 0},
        {{0x10, kRowEditBasic, 0, 0x74, 0, 0, 0, 0, {0xFF, 0xFF, 0xFF, 0x7F}}, "INT_MAX (2147483647)", 0x74, 0},
        {{0x10, kRowEditEnum, 0, ~0ull, 4, 1}, "-1", 0x75, 0},
        {{0x10, kRowEditEnum, kFormatHex, 0x100000000ull, 8, 0}, "0x100000000", 0x77, 0},
        {{0x10, kRowEditEnum, kFormatHexUpper, 0xAB, 2, 0}, "0xAB", 0x73, 0},
        {{0x10, kRowEditBitfield, 0, 5, 1, 0, 3, 2}, "5", 0x69, 1},
        {{0x10, kRowEditBitfield, kFormatHex, 0x123456789AULL, 8, 0, 40, 0}, "0x123456789a", 0x77, 1},
        {{0x10, kRowEditPointer, 0, 0x7FF6A1B21000ull}, "0x7FF6A1B21000", 0x77, 0},
    };
    for (const auto& c : cases) {
        WatchEditStart start;
        ASSERT_TRUE(WatchValueEditStart(&c.info, &start)) << c.text;
        EXPECT_STREQ(start.text, c.text);
        EXPECT_EQ(start.basic_type, c.type) << c.text;
        EXPECT_EQ(start.is_bitfield, c.bitfield) << c.text;
    }
    WatchRowInfo none{};
    WatchEditStart start;
    EXPECT_FALSE(WatchValueEditStart(&none, &start));
}

// Cutting the stream at every length from 0 to one byte short of the whole makes each walk stop
// wherever its data ends. No cut may yield more rows than the whole stream does.
TEST_F(RowWalk, StreamsCutAnywhereStopCleanly) {
    StreamBuilder whole = Aggregate(0);
    Watch("s", whole);
    size_t full = Walk().size();
    for (u64 cut = 0; cut < whole.size(); cut++) {
        snapshot_buffer_set(&window()->entries.data[0].result_stream, whole.data(), cut);
        std::vector<Row> rows = Walk();
        EXPECT_LE(rows.size(), full) << cut;
    }
}

}  // namespace
