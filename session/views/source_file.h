#pragma once
// Open source files: a fixed pool of records, each with its path, the symbol file's checksum, the
// digests of the file on disk, a change notification on its folder and a text view.
#include "foundation/ticket_lock.h"
#include "session/views/text_view.h"

struct AppState;

constexpr u32 kSourceFilePoolSize = 512;
constexpr u32 kSourceFilePathSize = 260;   // 259 bytes and a NUL
constexpr u32 kSourceFileLabelSize = 266;
constexpr u32 kSourceChecksumMax = 64;

// SourceFile::checksum_kind, as the symbol file gives it.
enum SourceChecksumKind : u32 {
    kChecksumNone = 0,
    kChecksumMd5 = 1,
    kChecksumSha1 = 2,
    kChecksumSha256 = 3,
};

// SourceFile::requests: the text view's popup requests with select-tab between focus and go-to.
enum SourceFileRequest : u32 {
    kSourceRequestFocus = 0,
    kSourceRequestSelectTab = 1,  // bring the window's tab to the front of its dock node
    kSourceRequestGoTo = 2,
    kSourceRequestFind = 3,
    kSourceRequestFindNext = 4,
    kSourceRequestFindPrevious = 5,
    kSourceRequestCount = 6,
};

struct SourceFile {
    SourceFile* next;               // the open list (newest first); next also chains the free list
    SourceFile* previous;
    char path[kSourceFilePathSize]; // UTF-8 path as opened
    u32 path_hash;                  // FNV-1a path hash: the key by which files are found and the view's key
    u32 checksum_kind;              // SourceChecksumKind, from the symbol file
    u8 checksum_length;
    u8 checksum[kSourceChecksumMax];
    char label[kSourceFileLabelSize];  // window label "%s###%03zd": file name and pool index
    void* change_handle;            // folder change notification (a HANDLE); INVALID_HANDLE_VALUE when none
    u64 last_write_time;            // the file's last-write time when it was last read
    TextView view;
    i32 pending_line;               // 0-based line to go to at the next draw; -1 none; under the pool lock
    u8 requests[kSourceRequestCount];  // indexed by SourceFileRequest
    u8 reload;                      // read the file again at the next draw
    u8 md5[16];                     // digests of the file as read
    u8 sha1[20];
    u8 sha256[32];
    u8 recheck;                     // compare digests and checksum at the next draw
    u8 matches;                     // result of the last comparison
    u32 id;                         // from the id counter
};

// The records never move, so other records may point at them.
struct SourceFilePool {
    SourceFile records[kSourceFilePoolSize];
    SourceFile* free_list;       // chained through next
    SourceFile* open_list;       // newest first
    SourceFile* current;         // the file whose window was last seen visible; null = none
    SourceFile* focused;         // the source file focused this frame
    u8 focus_next_request;       // focus the head of the open list next frame
    // The tab strip takes the open list's order (oldest on the left) at the next frame: a session load
    // opened the files anew. Otherwise the list follows the tabs as the user drags them.
    u8 tab_order_request;
    TicketLock lock;             // the source-list lock
};

// The source view's hover tooltip.
struct HoverEvaluation {
    f32 tip_position[2];
    f32 tip_text_origin[2];  // where the view's text began on the screen when the tip showed
    u8 tip_shown;
    u8 row_expanded;       // a row of the tip is expanded
    f32 last_mouse[2];     // (-1, -1) at start-up
    f32 rest_time;         // seconds the mouse has rested
    u8 dismissed;          // Escape closed the tip, or the text moved under it: none shows again until the mouse moves
};

// Builds the pool: every record constructed (with its text view) and on the free list.
void SourceFilePoolInit(SourceFilePool* pool);
// Closes what is open and destroys every record's text view.
void SourceFilePoolDestroy(SourceFilePool* pool);
// The open file with the path's hash, or null. The caller holds the pool lock.
SourceFile* FindOpenSourceFile(AppState* app, const char* path);
// Unlinks the file, resets its view, closes its change notification and returns it to the free list;
// the session is modified. When files remain and the disassembly window was not the code window
// focused last, the next frame focuses the new head.
void CloseSourceFile(AppState* app, SourceFile* file);
// The record's index in the pool.
u32 SourceFilePoolIndex(const SourceFilePool* pool, const SourceFile* file);
