#pragma once
// Opening, reading and re-reading source files: locating a path, the pool's records, encodings, the
// digests compared with the symbol file's checksum, and the reload after an edit on disk.
#include "session/views/source_file.h"

struct AppState;

// Files larger than this are refused. A source is read whole on the UI thread, with three digests of it,
// in about 0.6 s at this size on the machines here (a 1 GB file held the window and every pipe client for
// 8.5 s and took 1 GB more memory); the largest real sources (amalgamated libraries, generated tables)
// stay around a tenth of it.
constexpr u64 kSourceFileMaxBytes = 64ull << 20;
constexpr u32 kSourceFileMaxMegabytes = static_cast<u32>(kSourceFileMaxBytes >> 20);
// The change notification's filter: file and folder names, attributes, size, last-write time, security.
constexpr u32 kSourceFolderChangeFilter = 0x11F;

// The path itself when the file exists; else its full path (written to full_path, kSourceFilePathSize
// bytes) when that exists; else null.
const char* LocateFile(const char* path, char* full_path);
// Finds the file, or loads it (the session is then modified), and asks its window to go to a 1-based
// line, sending event 200. Null when the path is null or cannot be located (Output: "Unable to open %s.
// File not found."), cannot be loaded, or the line is outside the file (the file stays open).
SourceFile* OpenSourceFileAtLine(AppState* app, const char* path, i32 line, u16 reason);
// Takes a free record, fills it, reads the text and links it at the head of the open list; the caller
// holds the source-list lock. Null when the file does not exist, all records are in use, the path has
// kSourceFilePathSize bytes or more, or the file more than kSourceFileMaxBytes (the last two are
// reported in the Output window).
SourceFile* LoadSourceFile(AppState* app, const char* path);
// Reads the file into the view: digests of the bytes as stored, a UTF-8 byte-order mark skipped,
// UTF-16 (either byte order) converted to UTF-8. On any failure the view keeps its previous text (a
// file grown past kSourceFileMaxBytes is said in the Output window). Sets recheck when a new text was set.
void LoadSourceFileText(AppState* app, SourceFile* file);
// The file's last-write time, read without opening the file; 0 when it cannot be read.
u64 GetFileLastWriteTime(const char* path);
// Whether the digests agree with the symbol file's checksum (MD5, SHA1 or SHA256 with their own
// lengths); any other kind or length counts as a match.
bool SourceFileChecksumMatches(const SourceFile* file);
// The per-frame reload check: when the folder's change notification fired it is re-armed and the file
// read again if its last-write time changed or a reload was asked; otherwise only an asked reload
// reads it. The reload request is cleared. True when the file was read.
bool SourceFileCheckReload(AppState* app, SourceFile* file);
// The open files' change notifications (HANDLEs), for the main loop to wait on between frames: at most
// capacity of them; *all tells whether every one fitted. Returns how many were written.
u32 SourceFilesChangeHandles(AppState* app, void** out, u32 capacity, bool* all);
// The reload check of every open file, between frames (a notification fired while the loop waited);
// true when a file was read again.
bool SourceFilesCheckReloads(AppState* app);
// The file-name part of a path: the text after its last '\' or '/'; the whole path without one.
const char* SourceFileNamePart(const char* path);

