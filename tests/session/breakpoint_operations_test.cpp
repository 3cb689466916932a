// The breakpoint operations that need no target: constructors and their events, the processor
// checks, the update family, deletion with the stable last-hit and edited references, the lookups,
// the dialog buffers, and the engine's later reports applied to records.
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/fnv1a.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "symbols/symbol_tables.h"
#include "session/model/session_text.h"
#include "session_fixture.h"

namespace {

using Event = std::pair<u16, u32>;  // code, breakpoint id

// Decodes like SessionRunTest::TakeEvents but leaves the recorded events in place.
std::vector<Event> BreakpointEvents(const HookRecorder& hooks) {
    std::vector<Event> events;
    for (const RecordedEvent& e : hooks.events) {
        u32 id = 0;
        if (e.payload.size() == 4) memcpy(&id, e.payload.data(), 4);
        events.emplace_back(e.code, id);
    }
    return events;
}

class BreakpointOperationsTest : public SessionTest {
protected:
    Breakpoint* Find(u32 id) { return BreakpointFindById(&app->breakpoints, id); }
    std::vector<Event> Events() { return BreakpointEvents(hooks); }
    // Each step clears the recorded events, calls and modified flag first, so its checks see only
    // its own effects.
    void ClearRecords() {
        hooks.events.clear();
        hooks.calls.clear();
        app->modified = 0;
    }
};

TEST_F(BreakpointOperationsTest, ConstructorsCopyTheirTextsAndAnnounceTheRecord) {
    // The overload id is kept as given, and a new record starts selected, enabled and not bound.
    Breakpoint* function = BreakpointNewFunction(app, "main", 0x1003, "");
    ASSERT_NE(function, nullptr);
    u32 function_id = function->id;
    EXPECT_STREQ(function->function.name, "main");
    EXPECT_EQ(function->function.overload_id, 0x1003u);
    EXPECT_EQ(function->condition, nullptr);  // the empty condition is none
    EXPECT_EQ(function->selected, 1);
    EXPECT_EQ(function->enabled, 1);
    EXPECT_EQ(function->resolution, kResolutionNotBound);

    std::string path = "Z:\\src\\Dir\\Main.c";
    // The last argument 0 makes the record quietly: it is not selected, and it sends no added
    // event, which is why it is missing from the expected events.
    Breakpoint* quiet = BreakpointNewSourceLine(app, path.c_str(), 12, "i == 3", 0);
    u32 quiet_id = quiet->id;
    path[3] = 'X';  // the record holds its own copy
    EXPECT_STREQ(quiet->source_line.path, "Z:\\src\\Dir\\Main.c");
    // The hash ignores letter case and slash direction: the mixed-case, forward-slash spelling
    // hashes like the stored path.
    EXPECT_EQ(quiet->source_line.path_hash, fnv1a_path("z:/SRC/dir/main.C", nullptr));
    // The name part is the file name with its leading separator.
    EXPECT_STREQ(quiet->source_line.name_part, "\\Main.c");
    EXPECT_STREQ(quiet->condition, "i == 3");
    EXPECT_EQ(quiet->selected, 0);

    u32 loud_id = BreakpointNewSourceLine(app, "Z:\\b.c", 1, nullptr, 1)->id;
    u32 address_id = BreakpointNewAddress(app, 0x140001000, nullptr)->id;
    // An empty address expression is stored as no expression, like an empty condition.
    Breakpoint* processor = BreakpointNewProcessor(app, "", 8, kAccessReadWrite, "x > 1");
    EXPECT_EQ(processor->processor.address_expression, nullptr);
    EXPECT_EQ(processor->processor.size, 8u);
    EXPECT_EQ(processor->processor.access_kind, static_cast<u32>(kAccessReadWrite));
    u32 processor_id = processor->id;

    std::vector<u32> ids = {function_id, quiet_id, loud_id, address_id, processor_id};
    // Ids rise strictly in the order the records are made.
    for (size_t i = 1; i < ids.size(); i++) EXPECT_GT(ids[i], ids[i - 1]);
    const std::vector<Event> expected = {
        {kSessionEventBreakpointAdded, function_id},
        {kSessionEventBreakpointAdded, loud_id},
        {kSessionEventBreakpointAdded, address_id},
        {kSessionEventBreakpointAdded, processor_id},
    };
    EXPECT_EQ(Events(), expected);
}

TEST_F(BreakpointOperationsTest, ProcessorChecksSizeExpressionAndTheFourSlots) {
    struct Case {
        const char* expression;
        u32 size;
        bool made;
    };
    // Only sizes 1, 2, 4 and 8 with a non-empty expression make a record; every other size,
    // including 0 and 0xFFFFFFFF, and an empty or null expression do not.
    const Case cases[] = {
        {"&g", 0, false},  {"&g", 1, true},   {"&g", 2, true},  {"&g", 3, false},
        {"&g", 4, true},   {"&g", 5, false},  {"&g", 7, false}, {"&g", 8, true},
        {"&g", 9, false},  {"&g", 16, false}, {"&g", 0xFFFFFFFFu, false},
        {"", 4, false},    {nullptr, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.expression ? c.expression : "(null)") << " size " << c.size);
        BreakpointRemoveAll(app);
        ClearRecords();
        u32 id = BreakpointAddProcessorChecked(app, c.expression, c.size, kAccessWrite, nullptr);
        EXPECT_EQ(id != 0, c.made);
        EXPECT_EQ(app->breakpoints.count, c.made ? 1 : 0);
        EXPECT_EQ(app->modified, c.made ? 1 : 0);
        // The size check alone is true exactly for the sizes that make a record with a real
        // expression; for {"&g", 3}, made is false and the expression is real, so the expected
        // value is false.
        EXPECT_EQ(BreakpointProcessorSizeValid(c.size), c.size != 0 && c.made == (c.expression && c.expression[0]));
    }

    BreakpointRemoveAll(app);
    ClearRecords();
    std::vector<u32> ids;
    // Five breakpoints on one expression: the first four fill the four slots.
    for (int i = 0; i < 5; i++) ids.push_back(BreakpointAddProcessorChecked(app, "&g_value", 4, kAccessWrite, nullptr));
    for (int i = 0; i < 4; i++) EXPECT_EQ(Find(ids[i])->enabled, 1);
    // The fifth is made, returned and left disabled: the engine has four slots.
    ASSERT_NE(ids[4], 0u);
    EXPECT_EQ(Find(ids[4])->enabled, 0);
    EXPECT_EQ(BreakpointCountEnabledProcessor(app), 4u);
    // Every add wakes the main loop, the disabled fifth one too.
    EXPECT_EQ(HookCallCount(hooks, "wake_main_loop"), 5u);
    EXPECT_EQ(Events().size(), 5u);  // one added event each, no changed event for the fifth
}

TEST_F(BreakpointOperationsTest, UpdatesTakeTheirOwnTextsBackAndFollowTheKindsEnabledRule) {
    Breakpoint* function = BreakpointNewFunction(app, "compute_total", 0, "n > 100");
    u32 function_id = function->id;
    Breakpoint* line = BreakpointNewSourceLine(app, "Z:\\a.c", 10, "x", 1);
    u32 line_id = line->id;
    u32 address_id = BreakpointNewAddress(app, 0x1000, nullptr)->id;
    u32 processor_id = BreakpointNewProcessor(app, "&g_counter", 4, kAccessWrite, "g_counter == 7")->id;
    // Every record is disabled and given a failed condition and a message, so the updates below
    // must clear both.
    for (Breakpoint* b = app->breakpoints.data; b < app->breakpoints.data + app->breakpoints.count; b++) {
        b->enabled = 0;
        b->condition_result = 24;
        strcpy(b->message, "bad condition");
    }
    ClearRecords();

    // Each record gets its own texts back: they must be copied before the old ones are freed.
    function = Find(function_id);
    BreakpointUpdateFunction(app, function_id, function->function.name, 0x1020, function->condition);
    line = Find(line_id);
    BreakpointUpdateSourceLine(app, line_id, 14, line->condition);
    BreakpointUpdateAddress(app, address_id, 0x2000, "");
    Breakpoint* processor = Find(processor_id);
    BreakpointUpdateProcessor(app, processor_id, processor->processor.address_expression, 8, kAccessReadWrite,
                              processor->condition);

    function = Find(function_id);
    EXPECT_STREQ(function->function.name, "compute_total");
    EXPECT_EQ(function->function.overload_id, 0x1020u);
    EXPECT_STREQ(function->condition, "n > 100");
    EXPECT_EQ(Find(line_id)->source_line.line, 14u);
    EXPECT_STREQ(Find(line_id)->condition, "x");
    EXPECT_EQ(Find(address_id)->address.address, 0x2000u);
    EXPECT_EQ(Find(address_id)->condition, nullptr);
    processor = Find(processor_id);
    EXPECT_STREQ(processor->processor.address_expression, "&g_counter");
    EXPECT_EQ(processor->processor.size, 8u);
    EXPECT_EQ(processor->processor.access_kind, static_cast<u32>(kAccessReadWrite));
    EXPECT_STREQ(processor->condition, "g_counter == 7");

    struct Expected {
        u32 id;
        u8 enabled;
    };
    // After an update the code kinds are enabled again, while the processor record keeps its
    // disabled state.
    for (Expected e : {Expected{function_id, 1}, Expected{line_id, 1}, Expected{address_id, 1},
                       Expected{processor_id, 0}}) {
        Breakpoint* b = Find(e.id);
        EXPECT_EQ(b->enabled, e.enabled) << "kind " << b->kind;
        // Every update clears the condition result and the message.
        EXPECT_EQ(b->condition_result, 0u);
        EXPECT_STREQ(b->message, "");
    }
    const std::vector<Event> expected = {
        {kSessionEventBreakpointChanged, function_id},
        {kSessionEventBreakpointChanged, line_id},
        {kSessionEventBreakpointChanged, address_id},
        {kSessionEventBreakpointChanged, processor_id},
    };
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(app->modified, 1);

    // An id that is gone, or of another kind, changes nothing.
    ClearRecords();
    // An address update aimed at a function record is the wrong kind, and 0xDEAD is no id: neither
    // may change anything, send an event or set modified.
    BreakpointUpdateAddress(app, function_id, 0x3000, "y");
    BreakpointUpdateSourceLine(app, 0xDEAD, 3, nullptr);
    EXPECT_STREQ(Find(function_id)->condition, "n > 100");
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(app->modified, 0);
}

// The last stop's breakpoint and the one in a dialog are named by id, so they stay on their record
// when earlier records go, when the array grows past its step and after everything is removed.
TEST_F(BreakpointOperationsTest, LastHitAndEditedStayOnTheirRecords) {
    struct Case {
        int deleted;        // index of the deleted record
        int last_hit;       // index of the last-hit record
        bool last_hit_kept;
    };
    // The deleted record comes before, is, or comes after the last-hit record; deleting the
    // last-hit record itself sets the id to 0.
    const Case cases[] = {{0, 1, true}, {1, 1, false}, {2, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delete " << c.deleted << ", last hit " << c.last_hit);
        BreakpointRemoveAll(app);
        std::vector<u32> ids;
        for (int i = 0; i < 3; i++) ids.push_back(BreakpointNewAddress(app, 0x1000u + 16u * i, nullptr)->id);
        app->last_hit_breakpoint_id = ids[c.last_hit];
        ClearRecords();
        BreakpointDelete(app, ids[c.deleted]);
        EXPECT_EQ(app->breakpoints.count, 2);
        EXPECT_EQ(app->modified, 1);
        EXPECT_EQ(Events(), (std::vector<Event>{{kSessionEventBreakpointRemoved, ids[c.deleted]}}));
        Breakpoint* last_hit = BreakpointFindById(&app->breakpoints, app->last_hit_breakpoint_id);
        if (c.last_hit_kept) {
            ASSERT_NE(last_hit, nullptr);
            // The record at index 1 has the address 0x1000 + 16 * 1.
            EXPECT_EQ(last_hit->address.address, 0x1010u);
        } else {
            EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
        }
    }

    BreakpointRemoveAll(app);
    std::vector<u32> ids;
    for (int i = 0; i < 700; i++) ids.push_back(BreakpointNewAddress(app, 0x10000u + i, nullptr)->id);
    app->last_hit_breakpoint_id = ids[300];
    BreakpointDialogLoad(app, ids[500]);
    EXPECT_EQ(app->edited_breakpoint_id, ids[500]);
    // This deletes indices 0, 7, ..., 133, which spares records 300 and 500.
    for (int i = 0; i < 20; i++) BreakpointDelete(app, ids[i * 7]);
    for (int i = 0; i < 300; i++) BreakpointNewAddress(app, 0x90000u + i, nullptr);  // grows past 768
    // That leaves 700 - 20 + 300 = 980 records.
    EXPECT_EQ(app->breakpoints.capacity, 1024);
    EXPECT_EQ(Find(app->last_hit_breakpoint_id)->address.address, 0x10000u + 300);
    EXPECT_EQ(Find(app->edited_breakpoint_id)->address.address, 0x10000u + 500);

    // A dialog still open on a record that another client deleted finds none and changes nothing.
    BreakpointDelete(app, ids[500]);
    // The dialog keeps naming the deleted id, and lookups by it find nothing.
    EXPECT_EQ(app->edited_breakpoint_id, ids[500]);
    EXPECT_EQ(Find(app->edited_breakpoint_id), nullptr);
    i32 count = app->breakpoints.count;
    // An update by the stale id neither revives the record nor adds one.
    BreakpointUpdateAddress(app, app->edited_breakpoint_id, 0x5, "x");
    EXPECT_EQ(app->breakpoints.count, count);

    ClearRecords();
    BreakpointRemoveAll(app);
    // Removing all also clears the last-hit id.
    EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    EXPECT_EQ(Find(ids[300]), nullptr);
    EXPECT_TRUE(Events().empty());  // removing all sends nothing
}

TEST_F(BreakpointOperationsTest, FindAtLineBySourceLineAndByDisassemblyRow) {
    const u32 a = fnv1a_path("Z:\\src\\a.c", nullptr);
    const u32 b = fnv1a_path("Z:\\src\\b.c", nullptr);
    // 0: an unbound line record in a.c:10; 1: a line record of a.c:20 bound at b.c:30 (an inline);
    // 2: a bound function record at a.c:40 and 0x1004; 3: an unbound address record at 0x1009;
    // 4: a pending line record at a.c:50; 5: an unbound function record (nowhere); 6: a second
    // unbound line record at a.c:10.
    BreakpointNewSourceLine(app, "Z:\\src\\a.c", 10, nullptr, 0);
    Breakpoint* inlined = BreakpointNewSourceLine(app, "Z:\\src\\a.c", 20, nullptr, 0);
    inlined->resolution = kResolutionBound;
    inlined->resolved_path = SessionCopyString("Z:\\src\\b.c");
    inlined->resolved_path_hash = b;
    inlined->resolved_line = 30;
    inlined->resolved_address = 0x1000;
    Breakpoint* function = BreakpointNewFunction(app, "f", 0, nullptr);
    function->resolution = kResolutionBound;
    function->resolved_path = SessionCopyString("Z:\\src\\a.c");
    function->resolved_path_hash = a;
    function->resolved_line = 40;
    function->resolved_address = 0x1004;
    BreakpointNewAddress(app, 0x1009, nullptr);
    BreakpointNewSourceLine(app, "Z:\\src\\a.c", 50, nullptr, 0)->resolution = kResolutionPending;
    BreakpointNewFunction(app, "g", 0, nullptr);
    BreakpointNewSourceLine(app, "Z:\\src\\a.c", 10, nullptr, 0)->enabled = 0;
    // Disassembly rows 1 to 4 hold these addresses; with kNoFileHash the line number is read as a
    // 1-based row.
    const u64 rows[] = {0x1000, 0x1004, 0x1009, 0x100A};
    ASSERT_TRUE(DisassemblyViewReserveRows(&app->disassembly));
    for (u64 address : rows) app->disassembly.rows[app->disassembly.row_count++].address = address;

    struct Case {
        u32 hash;
        u32 line;
        int index;  // expected record, -1 none
    };
    // Record 0 wins over the disabled duplicate at index 6, being first. The moved record is found
    // only at b.c:30, not at a.c:20. The pending record at a.c:50 is found. Rows 1 and 2 find the
    // bound records at 0x1000 and 0x1004. Row 3 finds the unbound address record by its own
    // address. Row 4 (0x100A) and the rows out of range (0 and 5) find nothing.
    const Case cases[] = {
        {a, 10, 0},           {a, 20, -1},          {b, 30, 1},           {a, 40, 2},
        {a, 50, 4},           {a, 11, -1},          {b, 10, -1},          {0, 0, -1},
        {kNoFileHash, 1, 1},  {kNoFileHash, 2, 2},  {kNoFileHash, 3, 3},  {kNoFileHash, 4, -1},
        {kNoFileHash, 0, -1}, {kNoFileHash, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hash << std::dec << " line " << c.line);
        Breakpoint* found = BreakpointFindAtLine(app, c.hash, c.line);
        EXPECT_EQ(found, c.index < 0 ? nullptr : &app->breakpoints.data[c.index]);
        // Both start at 9, so a flag the call forgets to write fails the check.
        u8 enabled = 9, pending = 9;
        Breakpoint* got = nullptr;
        EXPECT_EQ(BreakpointGetAtLine(app, c.hash, c.line, &enabled, &pending, &got), c.index >= 0);
        if (c.index >= 0) {
            EXPECT_EQ(got, found);
            // Only the pending record at a.c:50 reports pending, and every record found reports
            // enabled.
            EXPECT_EQ(pending, c.index == 4 ? 1 : 0);
            EXPECT_EQ(enabled, 1);
        }
    }
}

TEST_F(BreakpointOperationsTest, DialogLoadCutsTextsToTheBuffersAndPrefersTheResolvedLine) {
    std::string long_name(300, 'n');
    // 254 ASCII bytes and a two-byte character: the character does not fit the 256-byte buffer whole.
    std::string condition = std::string(254, 'c') + "\xC3\xA9" + "tail";
    std::string expression = std::string(600, 'e');
    u32 function_id = BreakpointNewFunction(app, long_name.c_str(), 0, condition.c_str())->id;
    Breakpoint* line = BreakpointNewSourceLine(app, "Z:\\a.c", 7, nullptr, 0);
    u32 line_id = line->id;
    u32 processor_id = BreakpointNewProcessor(app, expression.c_str(), 2, kAccessExecute, nullptr)->id;
    u32 address_id = BreakpointNewAddress(app, 0x7FF612345678, nullptr)->id;
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;

    BreakpointDialogLoad(app, function_id);
    // A 300-byte name is cut to 255 bytes plus its terminator.
    EXPECT_EQ(strlen(dialog->function), 255u);
    // The cut stops before the split two-byte character instead of leaving half of it.
    EXPECT_EQ(std::string(dialog->condition), std::string(254, 'c'));
    EXPECT_EQ(app->edited_breakpoint_id, function_id);

    BreakpointDialogLoad(app, line_id);
    EXPECT_EQ(dialog->line, 7);
    EXPECT_STREQ(dialog->condition, "");  // none loads as the empty text
    line = Find(line_id);
    line->resolved_path = SessionCopyString("Z:\\a.c");
    line->resolved_line = 9;
    BreakpointDialogLoad(app, line_id);
    EXPECT_EQ(dialog->line, 9);

    BreakpointDialogLoad(app, processor_id);
    // The 600-byte expression is cut to 511 bytes.
    EXPECT_EQ(strlen(dialog->expression), 511u);
    EXPECT_EQ(dialog->size, 2u);
    EXPECT_EQ(dialog->access, static_cast<u32>(kAccessExecute));

    BreakpointDialogLoad(app, address_id);
    EXPECT_EQ(dialog->address, 0x7FF612345678u);
    EXPECT_EQ(app->edited_breakpoint_id, address_id);
    // An unknown id leaves the edited id on the last record that was loaded.
    BreakpointDialogLoad(app, 0xFFFF0000u);
    EXPECT_EQ(app->edited_breakpoint_id, address_id);
}

TEST_F(BreakpointOperationsTest, AddAtFunctionWithoutATargetEnablesMatchesOrMakesOneForEveryOverload) {
    u32 first = BreakpointNewFunction(app, "work", 0, nullptr)->id;
    u32 second = BreakpointNewFunction(app, "work", 0, "a")->id;
    u32 other_overload = BreakpointNewFunction(app, "work", 0x1234, nullptr)->id;
    Find(first)->enabled = 0;
    Find(other_overload)->enabled = 0;
    ClearRecords();

    // The match is on name and overload 0. The disabled match is enabled with one changed event,
    // the enabled one's id is returned, the condition passed in is not applied, and the record of
    // overload 0x1234 stays disabled.
    EXPECT_EQ(BreakpointAddAtFunction(app, "work", 0, "ignored"), second);
    EXPECT_EQ(Events(), (std::vector<Event>{{kSessionEventBreakpointChanged, first}}));
    EXPECT_EQ(Find(first)->enabled, 1);
    EXPECT_EQ(Find(other_overload)->enabled, 0);
    EXPECT_STREQ(Find(second)->condition, "a");
    EXPECT_EQ(app->breakpoints.count, 3);
    EXPECT_EQ(HookCallCount(hooks, "wake_main_loop"), 1u);

    // No match: a new record for every overload, whatever overload was asked for.
    ClearRecords();
    // "Work" differs from "work" only in case, yet matches nothing. Without a target this makes a
    // single record with overload 0, ignoring the 0x77 that was asked for.
    u32 made = BreakpointAddAtFunction(app, "Work", 0x77, "k == 2");
    ASSERT_NE(made, 0u);
    EXPECT_EQ(Find(made)->function.overload_id, 0u);
    EXPECT_STREQ(Find(made)->condition, "k == 2");
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(Events(), (std::vector<Event>{{kSessionEventBreakpointAdded, made}}));

    ClearRecords();
    // An empty or null name makes nothing and does not wake the main loop, so the wake count and
    // the record count stay as they were.
    EXPECT_EQ(BreakpointAddAtFunction(app, "", 0, nullptr), 0u);
    EXPECT_EQ(BreakpointAddAtFunction(app, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(app->breakpoints.count, 4);
    EXPECT_EQ(HookCallCount(hooks, "wake_main_loop"), 2u);
}

TEST_F(BreakpointOperationsTest, ToggleAtLineWithoutATarget) {
    const char* path = "Z:\\src\\main.c";
    const u32 hash = fnv1a_path(path, nullptr);
    u32 id = BreakpointAddOrToggleAtLine(app, path, hash, 5, 1);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Find(id)->source_line.line, 5u);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(Events(), (std::vector<Event>{{kSessionEventBreakpointAdded, id}}));

    // Enabled, without delete: nothing; with delete: gone.
    ClearRecords();
    // Without delete, a click on an enabled record returns its id and changes nothing.
    EXPECT_EQ(BreakpointAddOrToggleAtLine(app, path, hash, 5, 0), id);
    EXPECT_EQ(app->breakpoints.count, 1);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(BreakpointAddOrToggleAtLine(app, path, hash, 5, 1), id);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(Events(), (std::vector<Event>{{kSessionEventBreakpointRemoved, id}}));

    // Disabled: enabled again.
    id = BreakpointAddOrToggleAtLine(app, path, hash, 8, 1);
    SourceFile* file = OpenFakeSourceFile(path, "a\nb\n");
    BreakpointToggleAtLine(app, file, 8);
    EXPECT_EQ(Find(id)->enabled, 0);
    ClearRecords();
    EXPECT_EQ(BreakpointAddOrToggleAtLine(app, path, hash, 8, 1), id);
    EXPECT_EQ(Find(id)->enabled, 1);
    EXPECT_EQ(Events(), (std::vector<Event>{{kSessionEventBreakpointChanged, id}}));
    EXPECT_EQ(app->modified, 1);
    BreakpointToggleAtLine(app, file, 9);  // no record there
    EXPECT_EQ(Find(id)->enabled, 1);
}

TEST_F(BreakpointOperationsTest, EngineReportsMoveRecordsBetweenBoundAndPending) {
    // Handles are the engine's records; here only their identity matters.
    BreakpointLocation* location = reinterpret_cast<BreakpointLocation*>(0x5000);
    BreakpointLocation* other = reinterpret_cast<BreakpointLocation*>(0x6000);
    Breakpoint* function = BreakpointNewFunction(app, "in_dll", 0, nullptr);
    u32 id = function->id;
    function->resolution = kResolutionPending;
    function->engine_location = location;
    ClearRecords();

    const char* file = "Z:\\src\\dll\\lib.c";
    SourceLocation source = {};
    source.file_path = file;
    source.line = 17;
    // A report for a handle no record holds is dropped without an event.
    BreakpointOnResolved(app, other, 0x180001000, &source, 0x1010);  // nobody's
    EXPECT_TRUE(Events().empty());
    // Binding takes the address, a copy of the path with its hash and name part, the line and the
    // overload id from the report.
    BreakpointOnResolved(app, location, 0x180001000, &source, 0x1010);
    function = Find(id);
    EXPECT_EQ(function->resolution, kResolutionBound);
    EXPECT_EQ(function->resolved_address, 0x180001000u);
    EXPECT_STREQ(function->resolved_path, file);
    EXPECT_NE(function->resolved_path, file);
    EXPECT_EQ(function->resolved_path_hash, fnv1a_path(file, nullptr));
    EXPECT_STREQ(function->resolved_name_part, "\\lib.c");
    EXPECT_EQ(function->resolved_line, 17u);
    EXPECT_EQ(function->function.overload_id, 0x1010u);
    EXPECT_EQ(Events(), (std::vector<Event>{{kSessionEventBreakpointResolved, id}}));

    // A failed condition and a message are set first, so the checks below show that unbinding
    // clears them.
    function->condition_result = 24;
    strcpy(function->message, "x");
    BreakpointOnUnbound(app, location);
    EXPECT_EQ(function->resolution, kResolutionPending);
    EXPECT_EQ(function->engine_location, location);  // the engine keeps the location
    EXPECT_EQ(function->resolved_address, 0u);
    EXPECT_EQ(function->resolved_path, nullptr);
    EXPECT_EQ(function->resolved_name_part, nullptr);
    EXPECT_EQ(function->resolved_path_hash, 0u);
    EXPECT_EQ(function->resolved_line, 0u);
    EXPECT_EQ(function->condition_result, 0u);
    EXPECT_STREQ(function->message, "");

    BreakpointOnResolved(app, location, 0x180002000, &source, 0x1010);
    EXPECT_EQ(function->resolution, kResolutionBound);
    // Unlike unbinding, the reset also drops the engine location, leaving the record not bound.
    BreakpointArrayResetResolution(&app->breakpoints);
    EXPECT_EQ(function->resolution, kResolutionNotBound);
    EXPECT_EQ(function->engine_location, nullptr);
    EXPECT_EQ(function->resolved_path, nullptr);
}

TEST_F(BreakpointOperationsTest, GotoSourceOpensTheResolvedPlaceElseTheLineRecordsOwn) {
    Breakpoint* line = BreakpointNewSourceLine(app, "Z:\\a.c", 3, nullptr, 0);
    Breakpoint* address = BreakpointNewAddress(app, 0x1000, nullptr);
    SourceFile* file = OpenFakeSourceFile("Z:\\b.c", "x\n");
    hooks.open_result = file;
    // An address record with no resolved path has no source to open.
    BreakpointGotoSource(app, address);  // nowhere to go
    EXPECT_TRUE(hooks.opened.empty());
    BreakpointGotoSource(app, line);
    address->resolved_path = SessionCopyString("Z:\\b.c");
    address->resolved_line = 4;
    BreakpointGotoSource(app, address);
    // The line record opens its own path and line; the address record opens its resolved path and
    // line once it has them.
    EXPECT_EQ(hooks.opened, (std::vector<std::string>{"Z:\\a.c:3:3", "Z:\\b.c:4:3"}));
    // The file returned by the open hook gets exactly one focus request.
    EXPECT_EQ(file->requests[kSourceRequestFocus], 1);
}

}  // namespace
