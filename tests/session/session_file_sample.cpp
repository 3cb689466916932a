/*
 * Builds a sample session through the application's own calls, and separately assembles, byte by
 * byte, the file the session writer should produce for it. GoldenFile appends little-endian
 * integers and length-prefixed texts, and each EndSection records the offset where a section
 * stops. FillSampleSession and SampleSessionFile must change together: every value placed in the
 * session reappears in the golden bytes, in section order. WriteSessionBytes runs the real writer
 * and copies its image out, so tests can compare the two byte for byte.
 */
#include "session_file_sample.h"

#include <string.h>

#include "session/breakpoints/breakpoint_operations.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"
#include "session_fixture.h"

void GoldenFile::U8(u8 value) { bytes.push_back(value); }

void GoldenFile::U32(u32 value) {
    // Least significant byte first: 0x1004 becomes 04 10 00 00.
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<u8>(value >> (8 * i)));
}

void GoldenFile::U64(u64 value) {
    for (int i = 0; i < 8; i++) bytes.push_back(static_cast<u8>(value >> (8 * i)));
}

void GoldenFile::Str(const std::string& text) {
    // A text is its byte count followed by its bytes, with no terminator, so "" is four zero
    // bytes.
    U32(static_cast<u32>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Window indices start at 0, so window 7 is the eighth watch window.
static void AddWatch(AppState* app, u32 window, const char* expression, const char* comment, u32 view_id, u8 open) {
    WatchEntry* entry = WatchListAppend(&app->watch_windows[window].entries);
    strcpy(entry->expression, expression);
    strcpy(entry->comment, comment);
    entry->value_view_id = view_id;
    entry->value_view_open = open;
}

void FillSampleSession(AppState* app) {
    SessionConfig* debug = SessionConfigAdd(app);
    ReplaceString(&debug->name, "Debug");
    ReplaceString(&debug->command, "Z:\\proj\\app.exe");
    ReplaceString(&debug->arguments, "--fast -n 3");
    ReplaceString(&debug->environment, "A=1\nB=x=y");
    debug->inherit_environment = 1;
    SessionConfig* tool = SessionConfigAdd(app);
    ReplaceString(&tool->command, "C:/other/tool.exe");
    ReplaceString(&tool->working_directory, "C:\\work");
    tool->break_at_nominal_entry = 0;
    SessionConfig* third = SessionConfigAdd(app);
    ReplaceString(&third->name, "Third");
    // Each directory is derived from its command, so this runs only after all commands are set;
    // for "Z:\proj\app.exe" that gives "Z:\proj".
    for (i32 i = 0; i < app->config_count; i++) SessionConfigDeriveDir(&app->configs[i]);
    // Index 2 is the third configuration; section 10 stores it.
    app->current_config = 2;

    // The older file's tab is the one in front.
    app->source_files.current = FakeLoadSourceFile(app, "Z:\\proj\\main.c", "int main;\n");
    // Loaded second, so it heads the open list; section 3 writes it first, and section 18's index
    // 1 points back at main.c.
    FakeLoadSourceFile(app, "Z:\\proj\\util.c", "int util;\n");  // the newest, listed first

    // Eight breakpoints, two of each kind in kind order (0 to 3). Those at indices 3, 5 and 7 are
    // disabled, which section 13 records.
    BreakpointNewFunction(app, "main", 0, nullptr);
    BreakpointNewFunction(app, "scale", 0x1004, "value > 1");
    BreakpointNewSourceLine(app, "Z:\\proj\\main.c", 12, nullptr, 1);
    BreakpointNewSourceLine(app, "Z:\\proj\\util.c", 30, "i == 2", 1)->enabled = 0;
    BreakpointNewAddress(app, 0x140001234, "rcx == 0");
    BreakpointNewAddress(app, 0x140005678, nullptr)->enabled = 0;
    BreakpointNewProcessor(app, "&g_counter", 4, kAccessWrite, nullptr);
    BreakpointNewProcessor(app, "p->next", 8, kAccessReadWrite, "p != 0")->enabled = 0;

    AddWatch(app, 0, "g_counter", "the counter", 0, 0);
    AddWatch(app, 0, "p->next,x", "", 0x12345678, 1);
    AddWatch(app, 2, "arr[2]", "third", 0x9ABCDEF0, 0);
    AddWatch(app, 7, "s", "", 0, 0);
    app->modified = 1;
}

GoldenFile SampleSessionFile() {
    GoldenFile f;
    // The magic is a section of its own, so section_ends[0] is 4.
    f.bytes = {'K', 'S', 'T', 'R'};
    f.EndSection();
    // 2: configuration 0
    f.Str("Z:\\proj\\app.exe");
    f.Str("--fast -n 3");
    f.Str("");
    f.EndSection();
    // 3: open files, newest first
    f.U32(2);
    f.Str("Z:\\proj\\util.c");
    f.Str("Z:\\proj\\main.c");
    f.EndSection();
    // 4: breakpoints' kinds and places
    f.U32(8);
    // Each record is an empty text, the kind, and then the place; processor records stop after the
    // kind because their expression, size and access are stored in section 12.
    f.Str(""), f.U32(0), f.Str("main");
    f.Str(""), f.U32(0), f.Str("scale");
    f.Str(""), f.U32(1), f.Str("Z:\\proj\\main.c"), f.U32(12);
    f.Str(""), f.U32(1), f.Str("Z:\\proj\\util.c"), f.U32(30);
    f.Str(""), f.U32(2), f.U64(0x140001234);
    f.Str(""), f.U32(2), f.U64(0x140005678);
    f.Str(""), f.U32(3);
    f.Str(""), f.U32(3);
    f.EndSection();
    // 5: watch window 1
    f.U32(2);
    f.Str("g_counter");
    f.Str("p->next,x");
    f.EndSection();
    // 6: overload id, path hash, nothing, size
    f.U32(8);
    f.U32(0), f.U32(0x1004);
    // FNV-1a 32 of the paths folded to lower case with '\' (computed by hand from the definition).
    auto path_hash = [](const char* text) {
        u32 hash = 0x811C9DC5u;
        for (const char* c = text; *c; c++) {
            // Upper case becomes lower case and '/' becomes '\', so "C:/A" hashes the same as
            // "c:\a".
            char folded = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c + 32) : *c == '/' ? '\\' : *c;
            hash = (hash ^ static_cast<u8>(folded)) * 16777619u;
        }
        return hash;
    };
    f.U32(path_hash("z:\\proj\\main.c")), f.U32(path_hash("z:\\proj\\util.c"));
    f.U32(0), f.U32(0);
    f.U32(4), f.U32(8);
    f.EndSection();
    // 7: conditions
    f.U32(8);
    for (const char* condition : {"", "value > 1", "", "i == 2", "rcx == 0", "", "", "p != 0"}) f.Str(condition);
    f.EndSection();
    // 8: configuration 0's environment
    f.Str("A=1\nB=x=y");
    f.U8(1);
    f.EndSection();
    // 9: configurations 1 and 2
    f.U32(3);
    f.Str("C:/other/tool.exe"), f.Str(""), f.Str("C:\\work"), f.Str(""), f.U8(0);
    f.Str(""), f.Str(""), f.Str(""), f.Str(""), f.U8(0);
    f.EndSection();
    // 10: the current configuration
    f.U32(2);
    f.EndSection();
    // 11: watch windows 2 to 8
    f.U32(7);
    f.U32(0);
    f.U32(1), f.Str("arr[2]");
    for (int w = 3; w < 7; w++) f.U32(0);
    f.U32(1), f.Str("s");
    f.EndSection();
    // 12: processor breakpoints
    f.U32(8);
    // The count is all eight breakpoints, but only the two processor ones get records.
    // kAccessWrite is written as 0 and kAccessReadWrite as 1.
    f.Str("&g_counter"), f.U32(4), f.U32(0);
    f.Str("p->next"), f.U32(8), f.U32(1);
    f.EndSection();
    // 13: enabled flags
    f.U32(8);
    for (u8 enabled : {1, 1, 1, 0, 1, 0, 1, 0}) f.U8(enabled);
    f.EndSection();
    // 14: comments of the eight windows
    f.U32(2), f.Str("the counter"), f.Str("");
    f.U32(0);
    f.U32(1), f.Str("third");
    for (int w = 3; w < 7; w++) f.U32(0);
    f.U32(1), f.Str("");
    f.EndSection();
    // 15: break at nominal entry
    f.U32(3);
    // The third configuration keeps the default of 1.
    f.U8(1), f.U8(0), f.U8(1);
    f.EndSection();
    // 16: value views
    f.U32(8);
    // Per window: the entry count, then each entry's view id as a u32 and its open flag as a u8.
    f.U32(2), f.U32(0), f.U8(0), f.U32(0x12345678), f.U8(1);
    f.U32(0);
    f.U32(1), f.U32(0x9ABCDEF0), f.U8(0);
    for (int w = 3; w < 7; w++) f.U32(0);
    f.U32(1), f.U32(0), f.U8(0);
    f.EndSection();
    // 17: names
    f.U32(3);
    f.Str("Debug"), f.Str(""), f.Str("Third");
    f.EndSection();
    // 18: the file in front, by its place in section 3
    f.U32(1);
    f.EndSection();
    return f;
}

// Failure yields an empty vector; on success the image is copied out before being freed.
std::vector<u8> WriteSessionBytes(const AppState* app) {
    SessionImage image = {};
    if (!SessionFileWrite(app, &image)) return {};
    std::vector<u8> bytes(image.data, image.data + image.size);
    SessionImageFree(&image);
    return bytes;
}
