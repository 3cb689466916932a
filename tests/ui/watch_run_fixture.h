#pragma once
// A debugging run of the watch windows' debuggee with the session's AppState: watches registered
// with the run, watch events stored in their windows as the event drain stores them, tree requests
// serviced as the main loop services them, and each window's rows walked into plain records.
#include <map>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "tests/session/session_fixture.h"
#include "ui/watch/watch_rows.h"

// One row as a window would show it.
struct RowLine {
    u32 row = 0;
    i32 table_row = 0;
    u32 depth = 0;
    u32 expand = 0;
    u16 kind = 0;
    u32 flags = 0;
    u8 colour = 0;
    u8 is_root = 0;
    u8 selected = 0;
    std::string name, value, type, path;
    WatchRowInfo info{};
};

class WatchRunTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches the debuggee (with arguments) and registers the eight windows' watches.
    bool Launch(const char* arguments = nullptr);
    // Continues to the next stop, which must be the numbered one, and waits for every watch's result.
    bool NextStop(u64 expected);
    // Stores every watch event that arrived; true when no registered watch is waiting for one.
    bool Deliver();
    // Waits until no registered watch waits for its result.
    bool Settle();
    // Services the windows' tree requests and waits for the new results.
    bool Service();
    // Adds a watch to a window (index past the end).
    WatchEntry* Add(const char* text, u32 window = 0);
    // Asks for a row of a watch to be expanded or collapsed, services it and waits.
    bool Expand(u32 watch, u32 row, u32 window = 0);
    bool Collapse(u32 watch, u32 row, u32 window = 0);
    // The rows of a window, or of one watch of it.
    std::vector<RowLine> Rows(u32 window = 0);
    std::vector<RowLine> WatchRows(u32 watch, u32 window = 0);
    // The first row of the watch whose name is the text.
    RowLine Find(u32 watch, const std::string& name, u32 window = 0);

    WatchWindow* Window(u32 index) { return &app->watch_windows[index]; }

    DebugRun run;
    std::map<std::string, u64> printed;
    u64 stop = 0;
    size_t delivered = 0;
};

// Every row's number is its place among its watch's rows, and the row tree shows as many rows as the
// stream holds: the invariant between the tree and the serializer's node ids.
::testing::AssertionResult RowsMatchTree(const std::vector<RowLine>& rows, WatchEntry* entry);
