#pragma once
// The "Threads" window (the target's threads at the stop, from the engine's thread-list snapshot,
// with freeze and solo buttons) and the "Modules" window (the loaded modules with their paths,
// ranges and symbol state). UI thread.
#include "session/model/app_state.h"
#include "session/settings/settings.h"
#include "ui/common/text_builder.h"

constexpr u64 kThreadSnapshotRowSize = 51;

// One row of the thread-list snapshot. The texts point into the snapshot itself (the row holds
// their offsets), valid while it is; null ones are read as empty.
struct ThreadRow {
    u32 id;
    const char* name;
    const char* module;
    const char* function;
    const char* last_caller;  // the thread's top function name
    u64 address;
    i32 priority;
    u8 current;
    u8 frozen;
    u8 solo;
};

// The number of rows a snapshot holds: 0 for a buffer shorter than 4 bytes or a count below 1; a
// count larger than the rows present is cut to them.
i32 ThreadSnapshotRowCount(const u8* data, u64 size);
// Row i of a snapshot of size bytes (i below ThreadSnapshotRowCount). A text whose offset lies
// outside the snapshot, or that has no NUL inside it, is null.
ThreadRow ThreadSnapshotRow(const u8* data, u64 size, i32 index);
// "Idle", "Lowest", "Below Normal", "Normal", "Above Normal", "Highest", "Time Critical", or null.
const char* ThreadPriorityName(i32 priority);
// The "F" button shows the frozen colours: the thread is not solo and some thread is solo or it is frozen.
bool ThreadShowsFrozen(const ThreadRow* row, bool any_solo);

// The copy texts: one line per selected row, each field followed by a comma, the last comma of a
// line made a line feed. Threads: the id, then name, module, function, last caller, address and
// priority name as shown; modules: the name, then path, base and end, symbol file and status word.
void ThreadsCopyText(TextBuilder* builder, const u8* snapshot, u64 snapshot_size, i32 row_count, const u8* selected,
                     const ThreadsWindowState* columns);
void ModulesCopyText(TextBuilder* builder, const ModuleEntry* rows, i32 row_count, const ModulesWindowState* columns);
// Build the copy text in the list windows' buffer and hand it to the clipboard.
void ThreadsWindowCopySelection(const u8* snapshot, u64 snapshot_size, i32 row_count, const u8* selected,
                                const ThreadsWindowState* columns);
void ModulesWindowCopySelection(i32 row_count, const ModuleEntry* rows, const ModulesWindowState* columns);
// The Symbol Status text of a module ("Symbols loaded", ...), or "" for an unknown status.
const char* ModuleStatusText(u32 status);

void DrawThreadsWindow(ThreadsWindowState* state, AppState* app);
void DrawModulesWindow(ModulesWindowState* state, AppState* app);
