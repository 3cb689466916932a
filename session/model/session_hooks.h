#pragma once
// The session's way out: everything it asks of the window, the debugger windows and the control
// pipes goes through one table of functions that those layers fill. Every entry of the table that
// AppStateInit installs is set and does nothing harmful, so callers call unconditionally.
#include "foundation/types.h"

struct AppState;
struct SourceFile;
struct WatchExpression;
struct WatchResult;
struct WatchWindow;

// The answer of a question box.
enum MessageBoxAnswer : u32 {
    kAnswerYes = 1,
    kAnswerNo = 2,
    kAnswerCancel = 3,
};

// Events for the clients of the events pipe; each is the u16 code followed by its payload.
enum SessionEventCode : u16 {
    kSessionEventTargetExited = 100,        // u32 exit code
    kSessionEventTargetLaunched = 101,      // u32 process id
    kSessionEventAttached = 102,            // u32 process id
    kSessionEventDetachRequested = 103,     // u32 process id
    kSessionEventTargetResumed = 104,       // u32 process id
    kSessionEventStartFailed = 105,         // u32 process id (0 for a launch), string reason
    kSessionEventSourceShown = 200,         // string path, u32 line, u16 reason
    kSessionEventBreakpointHit = 600,       // u32 breakpoint id
    kSessionEventBreakpointResolved = 601,  // u32 breakpoint id
    kSessionEventBreakpointAdded = 602,     // u32 breakpoint id
    kSessionEventBreakpointChanged = 603,   // u32 breakpoint id
    kSessionEventBreakpointRemoved = 604,   // u32 breakpoint id
    kSessionEventDebugOutput = 800,         // string text
};

// Why a source file was shown at a line (the reason of event 200).
enum SourceShownReason : u16 {
    kShownByOpenFileCommand = 1,
    kShownByGotoFileCommand = 2,
    kShownBreakpointSource = 3,
    kShownFrameSelected = 4,
    kShownThreadChanged = 5,
    kShownBreakpointHitOrRunTo = 6,
    kShownException = 7,
    kShownStepOver = 8,
    kShownStepInto = 9,
    kShownStepOut = 10,
    kShownProgramBreakpoint = 11,
    kShownBreakIn = 12,
};

// An event message is at most 8192 bytes: the code and at most this much payload. A string field is a
// u16 byte length followed by the bytes.
constexpr u32 kSessionEventPayloadMax = 8190;

struct SessionHooks {
    void* user;  // the filler's own data, for its functions to read back through app->hooks

    // The main window.
    void (*wake_main_loop)(AppState* app);       // posts WM_USER; also called from the debug thread
    void (*raise_main_window)(AppState* app);    // restores a minimised main window, brings it to the front
    void (*retitle_main_window)(AppState* app);  // sets the title AppFormatWindowTitle gives
    void (*post_quit)(AppState* app);            // ends the main loop (PostQuitMessage(0))

    // Message boxes captioned "Kestrune", owned by the main window.
    void (*show_failure)(AppState* app, const char* text);  // an error box (MB_ICONHAND)
    MessageBoxAnswer (*ask_yes_no)(AppState* app, const char* question);
    MessageBoxAnswer (*ask_yes_no_cancel)(AppState* app, const char* question);

    // The shell's file dialogs; true when a path was chosen (UTF-8, at most size bytes with the NUL).
    // The filter texts are null together for a dialog without a file type.
    bool (*show_open_file_dialog)(AppState* app, const char* title, u8 pick_folder, const char* filter_name,
                                  const char* filter_pattern, char* out_path, u32 size);
    bool (*show_save_session_dialog)(AppState* app, char* out_path, u32 size);

    // The Output window. Printing puts "[date time] " first when asked; appending adds the text
    // unchanged. Both set the window's new-text flag.
    void (*output_print)(AppState* app, u8 time_stamp, const char* text);
    void (*output_append_raw)(AppState* app, const char* text, u64 length);
    void (*output_clear)(AppState* app);

    // Source files. Opening finds or loads the file and goes to a 1-based line (null when the file
    // cannot be located or loaded, or the line is outside it); it sends event 200 itself. Loading
    // reads a file into a free record and links it at the head of the open list; the caller holds
    // the source-list lock.
    SourceFile* (*open_source_file_at_line)(AppState* app, const char* path, i32 line, u16 reason);
    SourceFile* (*load_source_file)(AppState* app, const char* path);

    // The disassembly: make the rows cover the range around an address; false when the address is
    // already inside the current range or the engine cannot give or disassemble the range.
    bool (*update_function_disassembly)(AppState* app, u64 address);

    // The memory windows: re-evaluate the expressions of the windows that ask for it at each stop.
    void (*memory_windows_reevaluate)(AppState* app);
    // The debugger windows at the end of a debugging run: the memory windows drop their expressions,
    // address labels, highlights and pending requests.
    void (*run_ended)(AppState* app);

    // Watches: turn a watch result into the watch's value-record stream and store it in the entry of
    // that window whose engine watch it is.
    void (*store_watch_result)(AppState* app, WatchExpression* watch, const WatchResult* result,
                               WatchWindow* window);

    // The events pipe: one event with its payload (built by the Send* helpers below). The sender
    // drops it when no client listens.
    void (*send_event)(AppState* app, u16 code, const void* payload, u32 size);

    // Set in the table a pipe command runs with: nobody may be at the window, and no entry above opens a
    // message box or a dialog. Work the command leaves for later runs with the same table (ActionOrigin).
    u8 unattended;
};

// The table whose entries do nothing: no window, no Output, every question answered No (the save
// question Cancel), no dialog choice, no file opened, no disassembly, no event sent.
const SessionHooks* SessionHooksDefault();

// Formats a message (printf rules, no length limit) and hands it to the Output window.
void SessionOutputPrintf(AppState* app, u8 time_stamp, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Event with a u32 payload (100-104, 600-604).
void SessionSendEventU32(AppState* app, u16 code, u32 value);
// Event 200: the path (cut to what fits), the line and the reason.
void SessionSendSourceShown(AppState* app, const char* path, u32 line, u16 reason);
// Event 105: a launch (process id 0) or an attach that failed, with the reason the Output gives.
void SessionSendStartFailed(AppState* app, u32 process_id, const char* reason);
// Event 800: the debug output text, cut to what fits.
void SessionSendDebugOutput(AppState* app, const char* text, u64 length);
