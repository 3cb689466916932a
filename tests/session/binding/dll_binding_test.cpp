// A breakpoint in a DLL that the debuggee loads and frees twice: pending before the load, bound at
// LoadLibrary, pending again at FreeLibrary, and bound again at the next load, stopping each time.
#include <algorithm>

#include "foundation/fnv1a.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session_run.h"

namespace {

using Events = std::vector<std::pair<u16, u32>>;
using DllBindingTest = SessionRunTest;

TEST_F(DllBindingTest, PendingBoundUnboundAndBoundAgain) {
    std::string path = SessionTargetSource("session_dll.c");
    u32 line = SessionTargetMarker("session_dll.c", "triple");
    ASSERT_NE(line, 0u);
    u32 id = BreakpointAddOrToggleAtLine(app, path.c_str(), fnv1a_path(path.c_str(), nullptr), line, 1);
    u32 function = BreakpointAddAtFunction(app, "session_dll_triple", 0, nullptr);
    TakeEvents();

    ASSERT_TRUE(Launch("session_dll_host.exe"));
    EXPECT_EQ(Find(id)->resolution, kResolutionPending);
    EXPECT_EQ(Find(function)->resolution, kResolutionPending);
    EXPECT_TRUE(TakeEvents().empty());

    for (int load = 0; load < 2; load++) {
        SCOPED_TRACE(testing::Message() << "load " << load + 1);
        u32 hit = 0;
        ASSERT_TRUE(ContinueToHit(&hit));
        EXPECT_EQ(hit, function);  // the function's entry comes first
        Breakpoint* record = Find(id);
        EXPECT_EQ(record->resolution, kResolutionBound);
        EXPECT_EQ(record->resolved_line, line);
        EXPECT_STREQ(record->resolved_name_part, "\\session_dll.c");
        EXPECT_NE(record->resolved_address, 0u);
        EXPECT_EQ(Find(function)->resolution, kResolutionBound);
        EXPECT_NE(Find(function)->function.overload_id, 0u);
        ASSERT_TRUE(ContinueToHit(&hit));
        EXPECT_EQ(hit, id);
        // Both bound when the module loaded, in the engine's order.
        Events events = TakeEvents();
        std::sort(events.begin(), events.end());
        EXPECT_EQ(events, (Events{{kSessionEventBreakpointResolved, id}, {kSessionEventBreakpointResolved, function}}));
    }
    u32 hit = 0;
    ASSERT_FALSE(ContinueToHit(&hit));
    EXPECT_EQ(exit_code, 18u);
    // Freed: both wait for a module that has them.
    for (u32 each : {id, function}) {
        Breakpoint* record = Find(each);
        EXPECT_EQ(record->resolution, kResolutionPending);
        EXPECT_NE(record->engine_location, nullptr);
        EXPECT_EQ(record->resolved_address, 0u);
        EXPECT_EQ(record->resolved_path, nullptr);
        EXPECT_EQ(record->resolved_line, 0u);
    }
}

}  // namespace
