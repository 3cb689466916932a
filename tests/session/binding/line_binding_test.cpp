// Line breakpoints on a real debuggee: a blank line binds to the next line with code and moves the
// record there, toggling it again goes through the engine's duplicate answer, a path spelled
// differently ends the toggle, and a record that cannot bind yet is still announced.
#include "engine/breakpoints/processor_breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "foundation/fnv1a.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session_run.h"

namespace {

using Events = std::vector<std::pair<u16, u32>>;

class LineBindingTest : public SessionRunTest {
protected:
    void SetUp() override {
        SessionRunTest::SetUp();
        path = SessionTargetSource("session_lines.c");
        hash = fnv1a_path(path.c_str(), nullptr);
        blank = SessionTargetMarker("session_lines.c", "before_blank") + 1;
        next = SessionTargetMarker("session_lines.c", "after_blank");
        ASSERT_GT(blank, 1u);
        ASSERT_EQ(next, blank + 1);
    }
    std::string path;
    u32 hash = 0;
    u32 blank = 0;  // an empty line inside accumulate
    u32 next = 0;   // the line after it, which has code
};

TEST_F(LineBindingTest, BlankLineBindsToTheNextLineAndTogglingItAgainFindsTheRecord) {
    ASSERT_TRUE(Launch("session_lines.exe"));
    u32 id = BreakpointAddOrToggleAtLine(app, path.c_str(), hash, blank, 1);
    ASSERT_NE(id, 0u);
    Breakpoint* record = Find(id);
    EXPECT_EQ(record->resolution, kResolutionBound);
    EXPECT_EQ(record->source_line.line, next);
    EXPECT_EQ(record->resolved_line, next);
    EXPECT_EQ(record->resolved_path_hash, hash);
    EXPECT_NE(record->resolved_address, 0u);
    EXPECT_EQ(TakeEvents(), (Events{{kSessionEventBreakpointAdded, id}, {kSessionEventBreakpointResolved, id}}));
    EXPECT_EQ(BreakpointFindAtLine(app, hash, next), record);
    EXPECT_EQ(BreakpointFindAtLine(app, hash, blank), nullptr);

    // The blank line again, without delete: the engine says its location is held; nothing changes
    // and the record made for the question leaves without a word.
    EXPECT_EQ(BreakpointAddOrToggleAtLine(app, path.c_str(), hash, blank, 0), id);
    EXPECT_EQ(app->breakpoints.count, 1);
    EXPECT_TRUE(TakeEvents().empty());

    // The breakpoint stops the program at the line it moved to.
    u32 hit = 0;
    ASSERT_TRUE(ContinueToHit(&hit));
    EXPECT_EQ(hit, id);
    EXPECT_EQ(app->last_hit_breakpoint_id, id);

    // Disabled, it is enabled again from its line; then the blank line with delete removes it.
    BreakpointToggleEnabled(app, id);
    EXPECT_EQ(Find(id)->resolution, kResolutionNotBound);
    EXPECT_EQ(BreakpointAddOrToggleAtLine(app, path.c_str(), hash, next, 1), id);
    EXPECT_EQ(Find(id)->enabled, 1);
    EXPECT_EQ(Find(id)->resolution, kResolutionBound);
    EXPECT_EQ(TakeEvents(), (Events{{kSessionEventBreakpointChanged, id},
                                    {kSessionEventBreakpointChanged, id},
                                    {kSessionEventBreakpointResolved, id}}));
    EXPECT_EQ(BreakpointAddOrToggleAtLine(app, path.c_str(), hash, blank, 1), id);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(TakeEvents(), (Events{{kSessionEventBreakpointRemoved, id}}));
    // The engine's location went with it: the program runs to its end.
    ASSERT_FALSE(ContinueToHit(&hit));
    EXPECT_EQ(exit_code, 0u);
}

// A caller whose path hashes differently from the engine's spelling of the file (a relative path)
// cannot find the moved record at the line; the toggle still ends, on the record that holds the
// location.
TEST_F(LineBindingTest, PathSpelledDifferentlyStillEndsTheToggle) {
    ASSERT_TRUE(Launch("session_lines.exe"));
    const u32 other_hash = fnv1a_path("session_lines.c", nullptr);
    ASSERT_NE(other_hash, hash);
    u32 id = BreakpointAddOrToggleAtLine(app, path.c_str(), other_hash, blank, 1);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Find(id)->resolution, kResolutionBound);
    TakeEvents();
    EXPECT_EQ(BreakpointAddOrToggleAtLine(app, path.c_str(), other_hash, blank, 1), id);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(TakeEvents(), (Events{{kSessionEventBreakpointRemoved, id}}));
}

TEST_F(LineBindingTest, RecordsThatCannotBindYetAreAnnouncedWhenAdded) {
    ASSERT_TRUE(Launch("session_lines.exe"));
    const char* missing = "Z:\\nowhere\\not_loaded.c";
    u32 pending = BreakpointAddOrToggleAtLine(app, missing, fnv1a_path(missing, nullptr), 3, 1);
    ASSERT_NE(pending, 0u);
    EXPECT_EQ(Find(pending)->resolution, kResolutionPending);
    EXPECT_NE(Find(pending)->engine_location, nullptr);
    u32 failed = BreakpointAddAtAddress(app, 0x10, nullptr);  // outside every module
    EXPECT_EQ(Find(failed)->resolution, kResolutionFailed);
    EXPECT_EQ(Find(failed)->engine_location, nullptr);
    EXPECT_EQ(TakeEvents(), (Events{{kSessionEventBreakpointAdded, pending}, {kSessionEventBreakpointAdded, failed}}));
}

// At a new run every enabled code record binds again; one whose location another record holds (a
// line breakpoint on the first line of a function that has a function breakpoint) is removed, and
// processor breakpoints are disabled without a word.
TEST_F(LineBindingTest, RebindingRemovesDuplicatesAndDisablesProcessorBreakpoints) {
    u32 function = BreakpointAddAtFunction(app, "accumulate", 0, nullptr);
    u32 line = BreakpointAddOrToggleAtLine(app, path.c_str(), hash,
                                           SessionTargetMarker("session_lines.c", "accumulate"), 1);
    u32 processor = BreakpointAddProcessorChecked(app, "&g_counter", 4, kAccessWrite, nullptr);
    u32 disabled = BreakpointAddOrToggleAtLine(app, path.c_str(), hash,
                                               SessionTargetMarker("session_lines.c", "return_total"), 1);
    BreakpointToggleEnabled(app, disabled);
    TakeEvents();

    ASSERT_TRUE(Launch("session_lines.exe"));
    EXPECT_EQ(TakeEvents(), (Events{{kSessionEventBreakpointResolved, function}, {kSessionEventBreakpointRemoved, line}}));
    ASSERT_EQ(app->breakpoints.count, 3);
    EXPECT_EQ(Find(line), nullptr);
    EXPECT_EQ(Find(function)->resolution, kResolutionBound);
    EXPECT_NE(Find(function)->function.overload_id, 0u);  // the one overload's key
    EXPECT_EQ(Find(processor)->enabled, 0);
    EXPECT_EQ(Find(processor)->resolution, kResolutionNotBound);
    EXPECT_EQ(Find(disabled)->resolution, kResolutionNotBound);

    u32 hit = 0;
    ASSERT_TRUE(ContinueToHit(&hit));
    EXPECT_EQ(hit, function);
    ASSERT_FALSE(ContinueToHit(&hit));
    EXPECT_EQ(exit_code, 0u);
}

// Stopped inside accumulate: four processor breakpoints take the engine's four slots, a fifth is
// made disabled and, enabled, fails for want of a slot; an expression that does not evaluate is
// recorded as such.
TEST_F(LineBindingTest, TheFifthEnabledProcessorBreakpointFails) {
    ASSERT_TRUE(Launch("session_lines.exe"));
    u32 function = BreakpointAddAtFunction(app, "accumulate", 0, nullptr);
    u32 hit = 0;
    ASSERT_TRUE(ContinueToHit(&hit));
    ASSERT_EQ(hit, function);
    TakeEvents();

    std::vector<u32> slots;
    for (int i = 0; i < 4; i++) {
        slots.push_back(BreakpointAddProcessorChecked(app, "&g_counter", 4, kAccessWrite, nullptr));
        EXPECT_EQ(Find(slots.back())->resolution, kResolutionBound) << i;
        EXPECT_EQ(Find(slots.back())->resolved_address, Find(slots[0])->resolved_address);
    }
    EXPECT_NE(Find(slots[0])->resolved_address, 0u);
    u32 fifth = BreakpointAddProcessorChecked(app, "&g_counter", 4, kAccessWrite, nullptr);
    ASSERT_NE(fifth, 0u);
    EXPECT_EQ(Find(fifth)->enabled, 0);
    EXPECT_EQ(Find(fifth)->resolution, kResolutionNotBound);
    BreakpointToggleEnabled(app, fifth);
    EXPECT_EQ(Find(fifth)->enabled, 1);
    EXPECT_EQ(Find(fifth)->resolution, kResolutionFailed);
    HardwareSlot* slot = nullptr;
    EXPECT_EQ(engine_add_processor_breakpoint(app->engine, Find(slots[0])->resolved_address, 4, kAccessWrite, &slot),
              kResultNoFreeSlot);

    // A slot set free takes the next one.
    BreakpointDelete(app, slots[3]);
    BreakpointDelete(app, fifth);
    u32 unknown = BreakpointAddProcessorChecked(app, "&no_such_variable", 4, kAccessWrite, nullptr);
    EXPECT_EQ(Find(unknown)->resolution, kResolutionExpressionFailed);
    EXPECT_EQ(Find(unknown)->engine_slot, nullptr);
    BreakpointDelete(app, unknown);
    u32 again = BreakpointAddProcessorChecked(app, "&g_counter", 8, kAccessReadWrite, "g_counter > 1");
    EXPECT_EQ(Find(again)->resolution, kResolutionBound);
    EXPECT_EQ(Find(again)->condition_result, 0u);
}

TEST_F(LineBindingTest, AConditionTheEngineRefusesAsksForTheBreakpointsWindow) {
    ASSERT_TRUE(Launch("session_lines.exe"));
    app->breakpoints_window_focus_request = 0;
    u32 good = BreakpointAddAtFunction(app, "main", 0, "1 == 1");
    EXPECT_EQ(Find(good)->condition_result, 0u);
    EXPECT_EQ(app->breakpoints_window_focus_request, 0);
    u32 bad = BreakpointAddAtFunction(app, "accumulate", 0, "n == (");
    EXPECT_EQ(Find(bad)->resolution, kResolutionBound);
    EXPECT_EQ(Find(bad)->condition_result, 24u);
    EXPECT_EQ(app->breakpoints_window_focus_request, 1);
}

// With a target, too, a change of a breakpoint that the session file keeps (its condition, its line,
// whether it is enabled) marks the session modified: without the mark, closing the window would lose it
// without asking.
TEST_F(LineBindingTest, ChangesWithATargetMarkTheSessionModified) {
    u32 id = BreakpointAddOrToggleAtLine(app, path.c_str(), hash, next, 1);
    ASSERT_TRUE(Launch("session_lines.exe"));
    ASSERT_EQ(Find(id)->resolution, kResolutionBound);
    const struct {
        const char* change;
        void (*apply)(AppState* app, u32 id, u32 line);
    } changes[] = {
        {"condition", [](AppState* app, u32 id, u32 line) { BreakpointUpdateSourceLine(app, id, line, "1 == 1"); }},
        {"disable", [](AppState* app, u32 id, u32) { BreakpointToggleEnabled(app, id); }},
        {"enable", [](AppState* app, u32 id, u32) { BreakpointToggleEnabled(app, id); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        app->modified = 0;
        c.apply(app, id, next);
        EXPECT_EQ(app->modified, 1);
    }
    EXPECT_EQ(Find(id)->resolution, kResolutionBound);
}

}  // namespace
