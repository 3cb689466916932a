/*
 * Runs the watch windows against a real debuggee. Launch starts the target and hands each window's
 * watch list to the run. NextStop continues, marks every watch as waiting and calls Settle, which
 * alternates Deliver with waits for evaluation events until no engine-backed watch is still None
 * or Waiting. Deliver resumes at the `delivered` cursor, so each event is handled once: output
 * lines of the form "name<TAB>hex" fill `printed` or `stop`, and evaluation results are stored
 * into their windows. Rows draws each window's root rows through a drawer whose callback copies
 * every row into a RowLine, and WatchRows and Find filter that list.
 */
#include "tests/ui/watch_run_fixture.h"

#include <string.h>

#include "engine/state/engine_event.h"
#include "expr/value_record.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_result_store.h"
#include "ui/watch/watch_row_tree.h"

namespace {

// An entry without an engine watch is skipped because no result will come for it. None or Waiting
// means its latest evaluation has not been stored yet.
bool EveryWatchHasItsResult(AppState* app) {
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        WatchEntryList* list = &app->watch_windows[w].entries;
        for (i32 i = 0; i < list->count; i++) {
            const WatchEntry& e = list->data[i];
            if (e.engine_watch && (e.result_state == kWatchStateNone || e.result_state == kWatchStateWaiting)) return false;
        }
    }
    return true;
}

void RecordRow(WatchDrawContext* context, const WatchRowOutput* row) {
    // The drawer's user pointer is the vector that Rows passes in. Value and type are copied by
    // their explicit length, and a null path becomes an empty string.
    std::vector<RowLine>* out = static_cast<std::vector<RowLine>*>(context->drawer->user);
    RowLine line;
    line.row = row->row;
    line.table_row = row->table_row;
    line.depth = row->depth;
    line.expand = row->expand_state;
    line.kind = row->kind;
    line.flags = row->flags;
    line.colour = row->colour;
    line.is_root = row->is_root;
    line.selected = row->selected;
    line.name = row->name;
    line.value.assign(row->value.text, row->value.length);
    line.type.assign(row->type.text, row->type.length);
    line.path = row->path ? row->path : "";
    // The row info is copied by value, so a RowLine stays usable after drawing ends; EditValue
    // hands this copy to WatchBeginValueEdit.
    line.info = *row->info;
    out->push_back(line);
}

}  // namespace

void WatchRunTest::SetUp() {
    SessionTest::SetUp();
    // The expand hook is installed for every test and is cleared again in TearDown, after the run
    // has finished.
    vrec_set_expand_hook(WatchIsRowExpandedCallback);
}

void WatchRunTest::TearDown() {
    // The run is finished before the engine pointer and target state are reset, so the AppState
    // keeps no pointer to a run that has ended.
    run.finish();
    app->engine = nullptr;
    app->target_state = kTargetNone;
    vrec_set_expand_hook(nullptr);
    SessionTest::TearDown();
}

bool WatchRunTest::Launch(const char* arguments) {
    // A non-zero launch result returns false before the engine pointer is set or any list is
    // registered.
    if (run.launch(KESTRUNE_TARGETS_DIR "/watch_rows_target.exe", arguments) != 0) return false;
    app->engine = run.state;
    app->target_state = kTargetRunning;
    // Each of the kWatchWindowCount windows is registered with the run's engine state. This is how
    // watches added before Launch take part in the run.
    for (u32 w = 0; w < kWatchWindowCount; w++) RegisterWatchList(&Window(w)->entries, run.state, Window(w));
    return true;
}

bool WatchRunTest::Deliver() {
    // The size is re-read on each pass, so events appended while the loop runs are handled as
    // well. `delivered` persists between calls.
    for (; delivered < run.events.size(); ++delivered) {
        const CollectedEvent& e = run.events[delivered];
        if (e.event.kind == kEventOutputText) {
            // Output without a tab is ignored. For example, "&g_counter<TAB>1a0" stores 0x1a0
            // under "&g_counter", and "stop<TAB>2" sets stop to 2.
            size_t tab = e.text.find('\t');
            if (tab == std::string::npos) continue;
            u64 value = strtoull(e.text.c_str() + tab + 1, nullptr, 16);
            if (e.text.compare(0, tab, "stop") == 0) stop = value;
            else printed[e.text.substr(0, tab)] = value;
        } else if (e.event.kind == kEventWatchEvaluated) {
            WatchResult result;
            // The event carries the watch result bytes in its location field, the watch expression
            // in argument and the window in address.
            memcpy(&result, &e.event.location, sizeof(result));
            WatchStoreSpecialViewResult(app, reinterpret_cast<WatchExpression*>(e.event.argument), &result,
                                        reinterpret_cast<WatchWindow*>(e.event.address));
        }
    }
    return EveryWatchHasItsResult(app);
}

bool WatchRunTest::Settle() {
    // Settle makes at most 400 rounds. When a 5000 ms wait for an evaluation event times out, one
    // last Deliver decides the answer.
    for (int tries = 0; tries < 400; tries++) {
        if (Deliver()) return true;
        if (run.wait_for(kEventWatchEvaluated, 5000) < 0) return Deliver();
    }
    return false;
}

bool WatchRunTest::NextStop(u64 expected) {
    if (engine_continue_execution(run.state) != 0) return false;
    app->target_state = kTargetRunning;
    // Both the Stopped event and wait_stopped must succeed before the UI is told that the target
    // has stopped.
    if (run.wait_for(kEventStopped) < 0 || run.wait_stopped() < 0) return false;
    app->target_state = kTargetStopped;
    // As the event drain does at every stop: the watches wait for their new results.
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        WatchEntryList* list = &Window(w)->entries;
        for (i32 i = 0; i < list->count; i++) {
            list->data[i].result_state = kWatchStateWaiting;
            list->data[i].hover_state = 0;
        }
    }
    // `stop` holds the number from the last "stop" line delivered, so a debuggee that stopped
    // somewhere else fails here.
    if (!Settle()) return false;
    return stop == expected;
}

bool WatchRunTest::Service() {
    WatchServiceTreeRequests(app);
    return Settle();
}

WatchEntry* WatchRunTest::Add(const char* text, u32 window) {
    WatchWindow* w = Window(window);
    WatchSetExpression(app, w, w->entries.count, text, static_cast<u32>(strlen(text)));
    return &w->entries.data[w->entries.count - 1];
}

bool WatchRunTest::Expand(u32 watch, u32 row, u32 window) {
    WatchWindow* w = Window(window);
    // The request names the watch by its id rather than its index, together with a row inside it.
    // Service then hands it to WatchServiceTreeRequests.
    w->tree_request = WatchTreeRequest{kWatchTreeExpand, w->entries.data[watch].id, row};
    return Service();
}

bool WatchRunTest::Collapse(u32 watch, u32 row, u32 window) {
    WatchWindow* w = Window(window);
    w->tree_request = WatchTreeRequest{kWatchTreeCollapse, w->entries.data[watch].id, row};
    return Service();
}

std::vector<RowLine> WatchRunTest::Rows(u32 window) {
    std::vector<RowLine> rows;
    // Only the row callback is set; the drawer's other slots stay null.
    WatchRowDrawer drawer{&rows, nullptr, nullptr, RecordRow, nullptr};
    WatchDrawContext context;
    WatchDrawContextInit(&context, app, Window(window), 0);
    context.drawer = &drawer;
    WatchWindow* w = Window(window);
    // Roots are drawn in list order, each with its index, so rows come out in the order the window
    // shows them.
    for (i32 i = 0; i < w->entries.count; i++) DrawWatchRootRows(&context, &w->entries.data[i], static_cast<u32>(i));
    return rows;
}

std::vector<RowLine> WatchRunTest::WatchRows(u32 watch, u32 window) {
    std::vector<RowLine> all = Rows(window);
    WatchEntry* entry = &Window(window)->entries.data[watch];
    std::vector<RowLine> rows;
    for (const RowLine& r : all) {
        // A watch owns the table rows from first_table_row up to, but not including,
        // first_table_row + table_rows. For example, first 5 and count 3 selects table rows 5, 6
        // and 7.
        if (r.table_row >= static_cast<i32>(entry->first_table_row) &&
            r.table_row < static_cast<i32>(entry->first_table_row + entry->table_rows))
            rows.push_back(r);
    }
    return rows;
}

RowLine WatchRunTest::Find(u32 watch, const std::string& name, u32 window) {
    for (const RowLine& r : WatchRows(watch, window))
        if (r.name == name) return r;
    // A missing name records a non-fatal failure and returns an empty RowLine, so the test goes on
    // with empty fields.
    ADD_FAILURE() << "no row named " << name;
    return RowLine{};
}

::testing::AssertionResult RowsMatchTree(const std::vector<RowLine>& rows, WatchEntry* entry) {
    for (size_t i = 0; i < rows.size(); i++) {
        // Rows must be numbered 0, 1, 2 and so on in stream order.
        if (rows[i].row != i) return ::testing::AssertionFailure() << "row " << i << " carries node id " << rows[i].row;
    }
    const WatchRowTree& tree = entry->row_tree;
    // An empty tree counts as one row, the root alone. Otherwise the root node's shown count must
    // equal the number of rows in the stream.
    u32 shown = tree.count ? WatchRowNodeShown(&tree.nodes[0]) : 1;
    if (shown != rows.size())
        return ::testing::AssertionFailure() << "the tree shows " << shown << " rows, the stream " << rows.size();
    return ::testing::AssertionSuccess();
}
