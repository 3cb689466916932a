#pragma once
// The "Output" window: the program's messages to the user and the target's debug output in one
// growing text, optionally time-stamped per message, with copy, clear and the message filters.
// UI thread.
#include "session/model/app_state.h"
#include "session/settings/settings.h"

// The text's cap: beyond it the oldest lines go (whole lines, a quarter of the text at a time).
constexpr u64 kOutputTextCap = 32ull * 1024 * 1024;

// Makes the window's text buffer; false when the heap refuses. OutputWindowDestroy releases it.
bool OutputWindowInit(OutputWindowState* state);
void OutputWindowDestroy(OutputWindowState* state);
// Whether a time-stamped message after the text (length bytes) needs a line feed before it, so that it
// starts a line of its own: true when the text is not empty and does not end with one.
bool OutputStampNeedsLineFeed(const char* text, u64 length);
// Appends a message, after "[date time] " when asked (on a line of its own). Callers end their messages
// with a line feed themselves.
void OutputPrint(OutputWindowState* state, bool time_stamp, const char* text);
// Appends bytes as they are (the target's texts).
void OutputAppend(OutputWindowState* state, const char* text, u64 length);
// Empties the text.
void OutputClear(OutputWindowState* state);
// The text and its length (empty when there is none).
const char* OutputText(const OutputWindowState* state, u64* out_length);
// The session's Output hooks on the window's text (the AppState's settings' Output window); they do
// nothing before OutputWindowInit.
void OutputHookPrint(AppState* app, u8 time_stamp, const char* text);
void OutputHookAppendRaw(AppState* app, const char* text, u64 length);
void OutputHookClear(AppState* app);
// Fills the session's Output entries of a hook table with this window's functions.
void OutputInstallHooks(SessionHooks* hooks);

void DrawOutputWindow(OutputWindowState* state, AppState* app);
