#pragma once
// Session files (".kstr"): the session's configurations, open source files, breakpoints and the
// eight watch lists with their comments and value views, in one binary file.
//
// Layout, all integers little-endian, no alignment, no version field; a string is a u32 byte length
// and that many UTF-8 bytes (no terminator; none and empty are both length 0). N is the number of
// breakpoints, C of configurations; configuration 0 is the array's first.
//   1 "KSTR"
//   2 configuration 0: command, arguments, working directory (three empty strings without one)
//   3 u32 count, the open source files' paths, most recently opened first
//   4 u32 N, per breakpoint: an empty string, u32 kind, then by kind: 0 name; 1 path, u32 line;
//     2 u64 address; 3 nothing
//   5 watch window 1: u32 count, the expressions
//   6 u32 N, per breakpoint u32: overload id (0), path hash (1), nothing meant (2), size (3)
//   7 u32 N, per breakpoint its condition
//   8 configuration 0: environment, u8 inherit environment (an empty string and 0 without one)
//   9 u32 C, configurations 1 to C - 1: command, arguments, working directory, environment, u8 inherit
//  10 u32 index of the current configuration
//  11 u32 7, the lists of watch windows 2 to 8 as in 5
//  12 u32 N, then per processor breakpoint in array order: expression, u32 size, u32 access kind
//  13 u32 N, per breakpoint u8 enabled
//  14 per watch window: u32 count, the comments
//  15 u32 C, per configuration u8 break at nominal entry
//  16 u32 8, per watch window: u32 count, per watch u32 value-view id and u8 value-view open
//  17 u32 C, per configuration its name
//  18 u32 the index in section 3 of the file whose tab was in front (kSessionNoFrontFile: none)
// Sections 5 to 18 came later: a file that ends where one of them would start is an older file.
#include "foundation/types.h"

struct AppState;
struct Settings;

constexpr char kSessionFileMagic[4] = {'K', 'S', 'T', 'R'};
constexpr u32 kSessionFileSectionCount = 18;  // the magic is section 1
constexpr u32 kSessionNoFrontFile = 0xFFFFFFFFu;
constexpr u32 kSessionFirstOptionalSection = 5;
// A larger file is not read: the whole file is held in memory while it loads.
constexpr u64 kSessionFileMaxSize = 64ull << 20;
// What one load makes at most; what a file holds beyond is read over and left out.
constexpr i32 kSessionMaxBreakpoints = 65536;
constexpr i32 kSessionMaxWatchEntries = 4096;
constexpr i32 kSessionMaxConfigs = 1024;
constexpr u32 kSessionRecentPathMax = 1024;  // the full path made for the recent list

// The bytes of a session file as they are built; a write that the heap refuses sets failed and
// every later write does nothing.
struct SessionImage {
    u8* data;
    u64 size;
    u64 capacity;
    u8 failed;
};

// Reads a session file's bytes; a read past the end sets failed and gives zero, and every later
// read fails too.
struct SessionReader {
    const u8* data;
    u64 size;
    u64 offset;
    u8 failed;
};

// The writer's pieces. Each returns false once the image has failed.
bool SessionWriteBytes(SessionImage* image, const void* bytes, u64 size);
bool SessionWriteU8(SessionImage* image, u8 value);
bool SessionWriteU32(SessionImage* image, u32 value);
bool SessionWriteU64(SessionImage* image, u64 value);
// The u32 length and the bytes of the text (none is length 0).
bool SessionWriteString(SessionImage* image, const char* text);
// A text of at most max bytes out of a fixed field (a watch's expression or comment).
bool SessionWriteFieldString(SessionImage* image, const char* field, u64 max);
void SessionImageFree(SessionImage* image);

// The reader's pieces. Each returns false (and stores zero) once the reader has failed.
bool SessionReadU8(SessionReader* reader, u8* out);
bool SessionReadU32(SessionReader* reader, u32* out);
bool SessionReadU64(SessionReader* reader, u64* out);
// A string's bytes where they stand in the file (not terminated).
bool SessionReadStringView(SessionReader* reader, const char** out_text, u32* out_length);

// The whole session as a session file's bytes. False when the heap refused (the image is freed).
bool SessionFileWrite(const AppState* app, SessionImage* out);

enum SessionFileReadResult : u32 {
    kSessionReadComplete = 0,  // every section the file has was loaded
    kSessionReadPartial = 1,   // damaged or beyond the limits: the whole sections before the damage
                               // were loaded, what follows (or exceeds a limit) was not
    kSessionReadRefused = 2,   // not a session file, or damaged before anything could be loaded
};
// Loads a session file's bytes into a session that SessionReset emptied. Only sections that read
// whole are applied; every count and length is checked against the bytes and the records it
// indexes. *out_sections (may be null) gets the number of the last section applied.
SessionFileReadResult SessionFileRead(AppState* app, const u8* data, u64 size, u32* out_sections);

// Writes the session to its file: the whole file goes to a temporary file beside it that then
// replaces the old one, so a failed save leaves the old file as it was. On success the path goes
// to the head of the recent list and the modified flag is cleared. False (with an Output line) for
// an unnamed session, a session too large to load again, or any failed write or replace.
bool SessionSave(AppState* app);
// Resets the session, then loads the file: false when it is missing, unreadable, too large or not
// a session file (a file with another magic still goes to the head of the recent list). A damaged
// file loads its whole sections before the damage, stays marked modified and says so on the Output.
// On success the session is named by the file's full path, the path heads the recent list.
bool SessionLoad(AppState* app, const char* path);

// Puts the file's full path at the head of the recent-sessions list (moving it when the list has it,
// ignoring case) and keeps at most ten entries. A path whose full form does not fit an entry is
// not listed.
void SessionRecentTouch(Settings* settings, const char* path);
// Unlinks and frees the entry with that path (compared ignoring case); false when the list has none.
bool SessionRecentRemove(Settings* settings, const char* path);

// Asks whether to save a modified session (a named one is saved without asking when
// "AutoSaveEnabled" is on). True when the caller must not go on: the user cancelled, chose no file,
// or the save failed (which is also shown in a message box).
bool SessionPromptSaveChanges(AppState* app);
// Without a target loads the file and returns SessionLoad's result. With one asks "Do you want to
// stop debugging?"; Yes terminates the target and loads the file once it has exited. True then.
bool SessionOpenPrompted(AppState* app, const char* path);
// The Open Session dialog: after the save prompt for a modified session, the chosen file is loaded
// (or, with a target, loaded after the target has exited) and the main window retitled.
void SessionShowOpenDialog(AppState* app);
