#pragma once
// What the user, the windows, the control pipes and the event drain do with the session's
// breakpoints: add, change, delete, look up, and keep them bound to the engine of the current run.
//
// Records move when the array grows or loses one, so every operation that may add or remove records
// takes the breakpoint's id, and a Breakpoint* obtained before such a call must be looked up again
// (BreakpointFindById) after it.
#include "session/breakpoints/breakpoint_record.h"

struct SourceFile;
struct SourceLocation;

// Bit test of the sizes a processor breakpoint may watch: 1, 2, 4 and 8 bytes.
constexpr u32 kProcessorSizeMask = 0x116;
// True for a size of 1, 2, 4 or 8.
bool BreakpointProcessorSizeValid(u32 size);

// Additions. Each wakes the main loop and returns the id of the record made or found (0 when
// nothing was made).
// A new address record (event 602), bound when a target exists; the session is modified.
u32 BreakpointAddAtAddress(AppState* app, u64 address, const char* condition);
// With a target: an enabled record with that name and overload is returned as it is, a disabled one
// is enabled (603) and bound, else a new record is made and bound. Without a target: every disabled
// record with that name and overload is enabled (603 each) and the last is returned, else a new
// record for every overload (overload id 0) is made.
u32 BreakpointAddAtFunction(AppState* app, const char* name, u32 overload_id, const char* condition);
// 0 for an empty expression or a size other than 1, 2, 4 or 8. Otherwise a new record, left
// disabled when four processor breakpoints are enabled already, else bound when a target exists.
u32 BreakpointAddProcessorChecked(AppState* app, const char* address_expression, u32 size, u32 access_kind,
                                  const char* condition);
// The source views' toggle: a line without a record gets a new one (bound when a target exists, so
// it may move to the next line with code); an enabled record there is deleted when asked, a
// disabled one is enabled and bound. Returns the id of the record made or found.
u32 BreakpointAddOrToggleAtLine(AppState* app, const char* path, u32 path_hash, u32 line, u8 delete_when_enabled);

// Changes.
// Stores the flag and sends 603 when it changes.
void BreakpointSetEnabled(AppState* app, Breakpoint* breakpoint, u8 enabled);
// A disabled record is enabled (603) and bound; an enabled one is disabled (603) and uninstalled.
void BreakpointToggleEnabled(AppState* app, u32 id);
// The same toggle for the record at the source file's path hash and the line; nothing when none.
void BreakpointToggleAtLine(AppState* app, SourceFile* file, u32 line);
// The update family: new kind fields and condition (condition result and message cleared, 603).
// Without a target the record is enabled (processor records: disabled) and the session modified;
// with one it is uninstalled when enabled, enabled and bound. A text may be the record's own.
void BreakpointUpdateFunction(AppState* app, u32 id, const char* name, u32 overload_id, const char* condition);
void BreakpointUpdateSourceLine(AppState* app, u32 id, u32 line, const char* condition);
void BreakpointUpdateAddress(AppState* app, u32 id, u64 address, const char* condition);
void BreakpointUpdateProcessor(AppState* app, u32 id, const char* address_expression, u32 size, u32 access_kind,
                               const char* condition);
// Fills the breakpoint dialogs' buffers from the record and makes it the edited breakpoint; texts
// that do not fit are cut. An unknown id does nothing.
void BreakpointDialogLoad(AppState* app, u32 id);
// Readies the buffers of the dialog of that kind (BreakpointKind) to make a new breakpoint: no edited
// breakpoint, no refusal, the kind's fields and the condition emptied; the processor dialog writes and
// keeps the last size chosen (kBreakpointDialogDefaultSize when none is valid).
void BreakpointDialogPrepareNew(AppState* app, u32 kind);

// Removal: uninstall, remove with event 604, session modified. The last-hit and edited breakpoints
// are kept by id, so they read as none once their record is gone.
void BreakpointDelete(AppState* app, u32 id);

// Lookup.
// The first record at a source line (file hash) or at a 1-based disassembly row (kNoFileHash):
// bound records by their resolved place, unbound ones by their own (source-line records on a file,
// address records on a row). Null when none; row 0 and rows past the row count find nothing.
Breakpoint* BreakpointFindAtLine(AppState* app, u32 file_hash, u32 line);
// The same search for the gutter markers; pending means resolution 2. False when none.
bool BreakpointGetAtLine(AppState* app, u32 file_hash, u32 line, u8* out_enabled, u8* out_pending,
                         Breakpoint** out_breakpoint);
// The number of enabled processor records.
u32 BreakpointCountEnabledProcessor(const AppState* app);
// Opens the record's resolved place (else a source-line record's own) at its line and asks that
// source window for the focus; other records do nothing.
void BreakpointGotoSource(AppState* app, const Breakpoint* breakpoint);

// Binding to the engine of the current run.
// Asks the engine for the record's location or slot and records the answer: bound (601, and 602
// first when asked), pending, failed, or the id of another record that already holds the location
// (*out_duplicate_id; the record itself is then unchanged). A function record for every overload
// is expanded into one record per overload. Without a target only the attention rule runs.
void BreakpointBind(AppState* app, u32 id, u32* out_duplicate_id, u8 send_added_event);
// After a launch or attach: binds every enabled code record; one whose location another record
// already holds is removed (604). Enabled processor records are disabled: they do not carry over.
void BreakpointRebindAll(AppState* app);
// Engine event: a pending location was bound when its module loaded (601). A function record that
// stood for every overload takes this one's key, and the name's other overloads are added.
void BreakpointOnResolved(AppState* app, BreakpointLocation* location, u64 address, const SourceLocation* source,
                          u32 overload_key);
// Engine event: the module of a bound location unloaded; its record is pending again.
void BreakpointOnUnbound(AppState* app, BreakpointLocation* location);
