#pragma once
// The "Attach to Process" dialog: the running 64-bit processes by id and name, a filter whose Up and
// Down keys move the selection, the sort order, and attaching on Enter, a double click or "Attach".
#include "foundation/types.h"

struct AppState;

constexpr i32 kProcessListMax = 1024;       // processes listed; those beyond are left out
constexpr u32 kProcessNameSize = 260;       // UTF-8 base name with its NUL
constexpr const char* kAttachDialogName = "Attach to Process";

struct ProcessListEntry {
    u32 process_id;
    char name[kProcessNameSize];
};

struct ProcessList {
    ProcessListEntry entries[kProcessListMax];
    i32 count;
    i32 selected;      // index into entries; -1 none
    u8 sort_by_id;     // 0 by name (the start), 1 by id
    u8 scroll_to_top;  // the next frame scrolls the list to its top
};

extern ProcessList g_ProcessList;

// Refills the list with the running 64-bit processes (at most kProcessListMax, the first ones the
// system gives), sorts it and clears the selection.
void RefreshProcessList();
// Puts entries into the list as RefreshProcessList would find them (for tests and callers that
// already have them); the selection is cleared and the list sorted.
void ProcessListSet(const ProcessListEntry* entries, i32 count);
// Sorts the list by the current order (by id, or by name ignoring case) and clears the selection.
void ProcessListSort(ProcessList* list);
// qsort comparers of two ProcessListEntry: by id (ascending), by name ignoring case.
int CompareProcessByPid(const void* a, const void* b);
int CompareProcessByName(const void* a, const void* b);
// Opens the dialog in the current id scope with a fresh list.
void OpenAttachDialog();
// The dialog, each frame while it is open in the current id scope.
void ShowAttachToProcessDialog(AppState* app);

// The selection after one frame of the row walk: passing holds the indices of the rows that pass the
// filter, in list order; up and down are this frame's key reports. Down moves to the passing row after
// the selection (the first when there is none), Up to the one before it (staying on the first); without
// a key a selection hidden by the filter moves to the first passing row (or -1 when none passes).
i32 AttachSelectionStep(const i32* passing, i32 passing_count, i32 selected, bool up, bool down);
// Attaches to the entry (its name remembered for Reattach); returns DebugAttachPrompted's result.
u32 AttachToEntry(AppState* app, const ProcessListEntry* entry);
