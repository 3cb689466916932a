#pragma once
// Changing the watch lists while keeping the engine's watches in step: setting, changing and
// deleting expressions, committing an inline edit, and the expressions of a new session. UI thread.
#include "foundation/result_codes.h"
#include "session/model/app_state.h"

// The text of the one inline edit field that all watch windows share (only one has the keyboard).
constexpr u32 kWatchEditBufferSize = 512;
extern char g_WatchEditBuffer[kWatchEditBufferSize];

// Sets, changes or deletes (length 0) the expression of the watch at index, or adds one when the
// index is outside the list; registers, updates or removes the engine's watch while a run exists.
// Sets the session's modified flag. 0, or kResultExpressionTooLong (and nothing changed) for a text of 512
// bytes or more.
u32 WatchSetExpression(AppState* app, WatchWindow* window, i32 index, const char* text, u32 length);
// Deletes the watch at index (an index inside the list) and its engine watch; the session is modified.
void WatchRemove(AppState* app, WatchWindow* window, i32 index);
// Applies a pending edit with the text in g_WatchEditBuffer: an expression, a value written to the
// target (then every watch evaluated again), or a comment. A value that does not evaluate or cannot
// be written changes nothing.
void WatchCommitEdit(AppState* app, WatchWindow* window, const WatchEdit* edit);
