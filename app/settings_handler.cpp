// The "Kestrune" settings handler: every section and key of the program's settings and layout files.
#include "app/settings_handler.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/app_log.h"
#include "app/font_substitutes.h"
#include "foundation/text_helpers.h"
#include "foundation/utf8.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/files/session_file.h"
#include "ui/areas/area_host.h"

// Indexed by section id, so each name's position is its id: entry 8 is Watch-0, 16 to 22 are
// Watch-1 to Watch-7, 23 to 25 are Memory-1 to Memory-3, and 27 is Areas. Entry 0 is null so that
// id 0 can stand for an unknown name.
static const char* const kSectionNames[kSettingsSectionCount + 1] = {
    nullptr,           "Layout",   "WindowPos",         "Style",         "RecentFiles",     "LayoutOther",
    "ThreadsWindow",   "ModulesWindow", "Watch-0",      "BreakpointsWindow", "CallstackWindow", "Memory-0",
    "RegistersWindow", "DisassemblyWindow", "Other",    "OutputWindow",  "Watch-1",         "Watch-2",
    "Watch-3",         "Watch-4",  "Watch-5",           "Watch-6",       "Watch-7",         "Memory-1",
    "Memory-2",        "Memory-3", "NewSessionExprs",   "Areas",
};

// The order in which the sections are written; the first four only with the application flag.
static const u32 kWriteOrder[kSettingsSectionCount] = {
    kSectionWindowPos,     kSectionStyle,   kSectionRecentFiles,     kSectionOther,   kSectionLayout,
    kSectionThreadsWindow, kSectionModulesWindow, kSectionWatch0,    kSectionBreakpointsWindow,
    kSectionCallstackWindow, kSectionMemory0, kSectionRegistersWindow, kSectionDisassemblyWindow,
    kSectionOutputWindow,  kSectionLayoutOther, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    kSectionNewSessionExprs, kSectionAreas,
};
// The first four entries of kWriteOrder (WindowPos, Style, RecentFiles, Other) are skipped when
// the application flag is 0. This is how a layout file leaves out the application-wide sections.
constexpr u32 kApplicationSections = 4;

// Read only by read_new_session_expr_line. It stays as last set, so the caller must clear it again
// once the layout file has been read.
static bool g_reading_layout;

void SettingsSetReadingLayout(bool reading) { g_reading_layout = reading; }

// A linear search by exact, case-sensitive name. The result goes back to the library as the
// section's entry, where 0 becomes a null entry.
u32 SettingsSectionId(const char* name) {
    // Starts at 1, so strcmp never receives the null name at index 0.
    for (u32 id = 1; id <= kSettingsSectionCount; id++)
        if (strcmp(kSectionNames[id], name) == 0) return id;
    return 0;
}

// --- values ----------------------------------------------------------------------------------------------

// The value of "key=value" when the line begins with exactly the key and '='; null otherwise.
static const char* value_of(const char* line, const char* key) {
    // The '=' test keeps a key from matching a longer key that begins with it. For key "ShowWnd",
    // "ShowWnd=1" gives "1" but "ShowWndX=1" gives null. line[n] is read only after strncmp has
    // found n matching characters, so it never passes the line's NUL.
    size_t n = strlen(key);
    if (strncmp(line, key, n) != 0 || line[n] != '=') return nullptr;
    return line + n + 1;
}

// A flag is true unless its value begins with '0' (an empty value is true).
static bool read_flag(const char* line, const char* key, u8* out) {
    // A matched key counts as handled whatever the value is. "ShowWnd=" and "ShowWnd=x" both give
    // true, and only "ShowWnd=0..." gives false.
    const char* v = value_of(line, key);
    if (!v) return false;
    *out = v[0] != '0';
    return true;
}

// atoi reads the leading digits and gives 0 for text that is not a number: "12px" gives 12 and
// "abc" gives 0. The key still counts as handled.
static bool read_number(const char* line, const char* key, i32* out) {
    const char* v = value_of(line, key);
    if (!v) return false;
    *out = atoi(v);
    return true;
}

// A number kept within [lo, hi]: a hand-edited value outside the range must not reach the font builder, the
// memory grid or the text views (a size of 0 stops the font atlas, a column count of 0 divides by zero).
static bool read_clamped(const char* line, const char* key, i32 lo, i32 hi, i32* out) {
    // With lo 1 and hi 32, "-5" becomes 1, "40" becomes 32 and "abc" becomes 1, because atoi's 0
    // is clamped too.
    i32 v;
    if (!read_number(line, key, &v)) return false;
    *out = v < lo ? lo : (v > hi ? hi : v);
    return true;
}

// Unlike read_flag, this tests the whole number. "x" is false here (atoi gives 0) but true for
// read_flag, and "00" is false for both.
static bool read_number_flag(const char* line, const char* key, u8* out) {
    i32 v;
    if (!read_number(line, key, &v)) return false;
    *out = v != 0;
    return true;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The factor is 1/255. "#FF8000" gives 255/255 = 1.0, 128/255 ≈ 0.502 and 0.0. out is written only
// after all six digits have passed, so a bad value leaves the old colour in place.
bool SettingsParseHexColor(const char* text, f32 out[4]) {
    if (!text || text[0] != '#') return false;
    int d[6];
    for (int i = 0; i < 6; i++) {
        d[i] = hex_digit(text[1 + i]);
        if (d[i] < 0) return false;  // also ends at the NUL of a short value
    }
    for (int c = 0; c < 3; c++) out[c] = (f32)(d[2 * c] * 16 + d[2 * c + 1]) * 0.003921569f;
    out[3] = 1.0f;
    return true;
}

// Rounds to the nearest byte, so a colour read from the file writes back the same byte: 0.502 ×
// 255 + 0.5 = 128.5, which truncates to 128 (0x80).
static unsigned colour_byte(f32 v) {
    if (!(v >= 0.0f)) v = 0.0f;  // NaN too
    if (v > 1.0f) v = 1.0f;
    return (unsigned)(v * 255.0f + 0.5f);
}

// Alpha is not written. SettingsParseHexColor sets it back to 1 on reading.
static void write_colour(ImGuiTextBuffer* out, const char* key, const f32 rgba[4]) {
    out->appendf("%s=#%02X%02X%02X\n", key, colour_byte(rgba[0]), colour_byte(rgba[1]), colour_byte(rgba[2]));
}

// Any nonzero value is written as 1, which read_flag and read_number_flag both read back as true.
static void write_flag(ImGuiTextBuffer* out, const char* key, u8 value) { out->appendf("%s=%d\n", key, value ? 1 : 0); }

// A flag key of a section and the flag it stands for in the section's record; one table a section serves
// both the reading and the writing, in the order the files have the keys.
template <typename Record>
struct FlagKey {
    // The key as written before '=' in the file.
    const char* key;
    // A pointer to the record's u8 member, applied through ->* so that one loop serves every field
    // of the table.
    u8 Record::*flag;
};

// Applies the line when it is one of the table's keys; false when it is none of them.
template <typename Record, size_t N>
static bool read_flags(const char* line, const FlagKey<Record> (&keys)[N], Record* record) {
    // The first key that matches wins. value_of's '=' test means no key in a table also matches
    // another key that begins with it.
    for (const FlagKey<Record>& k : keys)
        if (read_flag(line, k.key, &(record->*k.flag))) return true;
    return false;
}

// Writes the table's keys from first up to (not including) end.
template <typename Record, size_t N>
static void write_flags(ImGuiTextBuffer* out, const FlagKey<Record> (&keys)[N], const Record* record, size_t first = 0,
                        size_t end = N) {
    // end is also bounded by N, so a split such as (first 3, default end) writes the rest of the
    // table, and a first past N writes nothing.
    for (size_t i = first; i < end && i < N; i++) write_flag(out, keys[i].key, record->*keys[i].flag);
}

// The table order is the order in which the keys are written.
static const FlagKey<Settings> kOtherFlags[] = {
    {"AutoSaveEnabled", &Settings::AutoSaveEnabled},
    {"OpenLastSessionOnStartup", &Settings::OpenLastSessionOnStartup},
    {"AutoClearOutputWindow", &Settings::AutoClearOutputWindow},
    {"ShowModuleLoad", &Settings::ShowModuleLoad},
    {"ShowModuleUnload", &Settings::ShowModuleUnload},
    {"ShowThreadExit", &Settings::ShowThreadExit},
    {"ShowProcessExit", &Settings::ShowProcessExit},
    {"Autoscroll", &Settings::Autoscroll},
    {"SourceLock", &Settings::SourceLock},
};
static const FlagKey<Settings> kLayoutOtherFlags[] = {
    {"StatusTextPosTop", &Settings::StatusTextPosTop},
    {"StatusTextShowPID", &Settings::StatusTextShowPID},
};
static const FlagKey<ThreadsWindowState> kThreadsFlags[] = {
    {"ShowWnd", &ThreadsWindowState::ShowWnd},
    {"ShowName", &ThreadsWindowState::ShowName},
    {"ShowModule", &ThreadsWindowState::ShowModule},
    {"ShowFunctionName", &ThreadsWindowState::ShowFunctionName},
    {"ShowCallingFunctionName", &ThreadsWindowState::ShowCallingFunctionName},
    {"ShowAddress", &ThreadsWindowState::ShowAddress},
    {"ShowPriority", &ThreadsWindowState::ShowPriority},
};
static const FlagKey<ModulesWindowState> kModulesFlags[] = {
    {"ShowWnd", &ModulesWindowState::ShowWnd},
    {"ShowPath", &ModulesWindowState::ShowPath},
    {"ShowAddress", &ModulesWindowState::ShowAddress},
    {"ShowSymbolFile", &ModulesWindowState::ShowSymbolFile},
    {"ShowStatus", &ModulesWindowState::ShowStatus},
};
// The section's "Verbosity" line stands between ShowAddress and ShowRelAddress.
static const FlagKey<CallStackWindowState> kCallStackFlags[] = {
    {"ShowWnd", &CallStackWindowState::ShowWnd},
    {"ShowModuleName", &CallStackWindowState::ShowModuleName},
    {"ShowAddress", &CallStackWindowState::ShowAddress},
    {"ShowRelAddress", &CallStackWindowState::ShowRelAddress},
};
// The call stack section writes ShowWnd, ShowModuleName and ShowAddress, then Verbosity, then the
// remaining keys from index 3 (ShowRelAddress).
constexpr size_t kCallStackFlagsBeforeVerbosity = 3;
static const FlagKey<RegistersWindowState> kRegistersFlags[] = {
    {"ShowWnd", &RegistersWindowState::ShowWnd},
    {"ShowRIP", &RegistersWindowState::ShowRIP},
    {"ShowGeneralPurposeRegs", &RegistersWindowState::ShowGeneralPurposeRegs},
    {"ShowEFLAGS", &RegistersWindowState::ShowEFLAGS},
    {"ShowSegmentRegs", &RegistersWindowState::ShowSegmentRegs},
    {"ShowMXCSR", &RegistersWindowState::ShowMXCSR},
    {"ShowSSE", &RegistersWindowState::ShowSSE},
    {"ShowAVX", &RegistersWindowState::ShowAVX},
    {"ShowAVX512", &RegistersWindowState::ShowAVX512},
};
static const FlagKey<DisassemblyView> kDisassemblyFlags[] = {
    {"ShowWnd", &DisassemblyView::ShowWnd},
    {"ShowCodeBytes", &DisassemblyView::ShowCodeBytes},
    {"ShowAddress", &DisassemblyView::ShowAddress},
};
static const FlagKey<WatchWindow> kWatchFlags[] = {
    {"ShowWnd", &WatchWindow::ShowWnd},
    {"ShowType", &WatchWindow::ShowType},
    {"ShowComment", &WatchWindow::ShowComment},
    {"Hexadecimal", &WatchWindow::Hexadecimal},
    {"ColumnMaj", &WatchWindow::ColumnMaj},
};
// The section's "NumColumns" line stands after ShowWnd.
static const FlagKey<MemoryWindow> kMemoryFlags[] = {
    {"ShowWnd", &MemoryWindow::ShowWnd},
    {"ShowDataPreview", &MemoryWindow::ShowDataPreview},
    {"ShowHexII", &MemoryWindow::ShowHexII},
    {"ShowAscii", &MemoryWindow::ShowAscii},
    {"GreyOutZeros", &MemoryWindow::GreyOutZeros},
    {"UpperCaseHex", &MemoryWindow::UpperCaseHex},
    {"ReadOnly", &MemoryWindow::ReadOnly},
};

// The default font's path: the system fonts folder's "lucon.ttf"; false when the folder is not known.
static bool default_font_path(char* out, size_t size) {
    // The default path is the folder, a backslash and kDefaultFontFile.
    char folder[kSettingsPathSize];
    if (!FontsFolder(folder, sizeof(folder))) return false;
    int written = snprintf(out, size, "%s\\%s", folder, kDefaultFontFile);
    // snprintf returns a negative value on error and a count of size or more when the output is
    // cut. Both cases give false, so a cut path is never used.
    return written > 0 && (size_t)written < size;
}

void SettingsSetDefaultFont(FontSetting* font) {
    // The 16 extra bytes leave room for the backslash and the file name after a folder as long as
    // its kSettingsPathSize buffer allows.
    char path[kSettingsPathSize + 16];
    if (default_font_path(path, sizeof(path)) && FontSettingSetPath(font, path)) {
        // Dropping the built font makes the font builder build it again from the new path and
        // size. Nothing changes unless both the path is formed and FontSettingSetPath accepts it.
        font->font = nullptr;
        font->size = 14;
    }
}

bool SettingsIsDefaultFontPath(const char* path) {
    char default_path[kSettingsPathSize + 16];
    // When the fonts folder is not known, no path counts as the default.
    return default_font_path(default_path, sizeof(default_path)) && utf8_equal_ignore_case(path, default_path);
}

// A font's file name: a name that does not fit is left out rather than cut into another path.
static bool read_font_name(const char* line, const char* key, FontSetting* font) {
    const char* v = value_of(line, key);
    if (!v) return false;
    // The setter's result is ignored, so a rejected name still ends the line and leaves the
    // previous path.
    FontSettingSetPath(font, v);
    return true;
}

// --- readers ---------------------------------------------------------------------------------------------

void SettingsReadStyleLine(Settings* s, const char* line) {
    // Each reader is tried in turn until one matches its key. A matched key ends the line even
    // when its value is rejected, so later keys are never tried for it.
    const char* v;
    if (read_font_name(line, "UiFontName", &s->ui_font)) return;
    if (read_clamped(line, "UiFontSizePx", kFontSizeMin, kFontSizeMax, &s->ui_font.size)) return;
    if (read_number(line, "UiStyle", &s->UiStyle)) return;
    if (read_clamped(line, "ScrollbarSizePx", kScrollbarSizeMin, kScrollbarSizeMax, &s->ScrollbarSizePx)) return;
    if (read_number_flag(line, "ShowWindowFocus", &s->ShowWindowFocus)) return;
    if (read_number_flag(line, "ShowToolbar", &s->ShowToolbar)) return;
    if (read_font_name(line, "TextFontName", &s->text_font)) return;
    if (read_clamped(line, "TextFontSizePx", kFontSizeMin, kFontSizeMax, &s->text_font.size)) return;
    // The colour keys use value_of directly, so a malformed value such as "#12" is consumed with
    // the old colour kept rather than passed on to the next key.
    if ((v = value_of(line, "TextForegroundClr"))) {
        SettingsParseHexColor(v, s->TextForegroundClr);
        return;
    }
    if ((v = value_of(line, "TextBackgroundClr"))) {
        SettingsParseHexColor(v, s->TextBackgroundClr);
        return;
    }
    if (read_clamped(line, "TextTabSpacing", kTabSpacingMin, kTabSpacingMax, &s->TextTabSpacing)) return;
    if (read_flag(line, "EvaluateOnHover", &s->EvaluateOnHover)) return;
    // This is the last key tried: a line that matches none of the keys changes nothing.
    read_clamped(line, "TooltipDelayMs", kTooltipDelayMin, kTooltipDelayMax, &s->TooltipDelayMs);
}

void SettingsReadOtherLine(Settings* s, const char* line) { read_flags(line, kOtherFlags, s); }

void SettingsReadWatchLine(WatchWindow* w, const char* line) { read_flags(line, kWatchFlags, w); }

void SettingsReadMemoryLine(MemoryWindow* w, const char* line) {
    // The || stops at a matched flag key, so NumColumns is tried only when none of the table's
    // keys matched.
    read_flags(line, kMemoryFlags, w) || read_clamped(line, "NumColumns", kMemoryMinColumns, kMemoryColumnsMax, &w->NumColumns);
}

void SettingsReadRegistersLine(RegistersWindowState* w, const char* line) { read_flags(line, kRegistersFlags, w); }

// "x=", "y=", "w=", "h=" and "M=": the value must begin with a digit or '-'. A size of 0 or less is no size.
static void read_window_pos_line(WindowPlacement* p, const char* line) {
    // The keys are single letters. Testing line[0] first keeps line[1] from being read past the
    // NUL of an empty line.
    if (!line[0] || line[1] != '=') return;
    const char* v = line + 2;
    // Without this test, atoi would turn "x=abc" into 0 and move the window. Now such a line
    // leaves the value as it was, while "x=-20" still gives -20.
    if (!((v[0] >= '0' && v[0] <= '9') || v[0] == '-')) return;
    i32 n = atoi(v);
    switch (line[0]) {
    case 'x': p->x = n; break;
    case 'y': p->y = n; break;
    // "w=0" or a negative width falls back to kWindowPosDefault instead of giving a window with no
    // size.
    case 'w': p->width = n > 0 ? n : kWindowPosDefault; break;
    case 'h': p->height = n > 0 ? n : kWindowPosDefault; break;
    case 'M': p->maximized = n != 0; break;
    default: break;
    }
}

static bool empty_line(const char* line) { return !line[0] || line[0] == '\r' || line[0] == '\n'; }

// The settings hold what a session file may hold: a hand-edited file with more is read up to the same limits,
// and what was left out is said once a section.
static void say_settings_cut(u8* said, const char* what) {
    // The flag is kept in the settings next to the list it guards, so the message is logged once
    // for as long as that flag stays set.
    if (*said) return;
    *said = 1;
    AppLog("The settings file holds more %s than Kestrune keeps; the rest was left out.", what);
}

static void read_recent_file_line(Settings* s, const char* line) {
    // Skipping lines of kSettingsPathSize characters or more keeps the strcpy below within
    // kSettingsPathSize bytes, counting its NUL.
    if (empty_line(line) || strlen(line) >= kSettingsPathSize) return;
    // Only the head of the list is compared, case ignored. A repeat of any other entry is appended
    // again.
    if (s->recent_sessions && _stricmp(line, s->recent_sessions->path) == 0) return;
    RecentSession* tail = s->recent_sessions;
    // Walks to the tail while counting nodes: an empty list gives 0, and a head alone gives 1.
    u32 kept = tail ? 1 : 0;
    while (tail && tail->next) {
        tail = tail->next;
        kept++;
    }
    if (kept >= kRecentSessionsMax) {
        say_settings_cut(&s->recent_sessions_cut, "recent session files");
        return;
    }
    // calloc leaves next null. The node goes at the tail, so the file's order is kept, and a
    // failed allocation drops the line without a message.
    RecentSession* node = (RecentSession*)calloc(1, sizeof(RecentSession));
    if (!node) return;
    strcpy(node->path, line);
    node->previous = tail;
    if (tail)
        tail->next = node;
    else
        s->recent_sessions = node;
}

// A line is one watch expression, cut at a character to the watch's field.
static void read_new_session_expr_line(Settings* s, const char* line) {
    // Empty lines are skipped and not counted. While a layout is being read, every line is
    // skipped, so the expressions already set stay as they are.
    if (empty_line(line) || g_reading_layout) return;
    NewSessionExprsText* e = &s->NewSessionExprs;
    if (e->line_count >= (u32)kSessionMaxWatchEntries) {
        say_settings_cut(&e->cut, "new-session watch expressions");
        return;
    }
    size_t n = utf8_fit_length(line, strlen(line), kWatchEntryTextSize - 1);
    // text holds lines that each end in '\n', with no NUL, and length bytes in all. With "a\n"
    // (length 2) and line "bc" (n 2), it grows to 5 bytes, "a\nbc\n". If realloc fails, the old
    // text is kept and the line is dropped.
    char* grown = (char*)realloc(e->text, e->length + n + 1);
    if (!grown) return;
    memcpy(grown + e->length, line, n);
    grown[e->length + n] = '\n';
    e->text = grown;
    e->length += n + 1;
    e->line_count++;
}

// The section id comes from SettingsReadOpen. Id 0 and the sections stored on the app state fall
// through to default. With no app state, the breakpoints, disassembly, watch and memory sections
// are ignored.
void SettingsApplyLine(Settings* s, u32 section, const char* line) {
    AppState* app = s->app;
    switch (section) {
    case kSectionWindowPos: read_window_pos_line(&s->WindowPos, line); break;
    case kSectionStyle: SettingsReadStyleLine(s, line); break;
    case kSectionRecentFiles: read_recent_file_line(s, line); break;
    case kSectionOther: SettingsReadOtherLine(s, line); break;
    case kSectionLayout:
        // Reads the third character of "O=x": "O=0" hides the output window and "O=1" shows it.
        // Testing line[1] first keeps line[2] within the string.
        if (line[0] == 'O' && line[1]) s->output_window.ShowWnd = line[2] != '0';
        break;
    case kSectionThreadsWindow: read_flags(line, kThreadsFlags, &s->threads_window); break;
    case kSectionModulesWindow: read_flags(line, kModulesFlags, &s->modules_window); break;
    case kSectionBreakpointsWindow:
        if (app) read_flag(line, "ShowWnd", &app->breakpoints_window_shown);
        break;
    case kSectionCallstackWindow: {
        CallStackWindowState* c = &s->call_stack_window;
        const char* v = value_of(line, "Verbosity");
        if (v)
            c->Verbosity = v[0] == '0' ? kVerbosityMinimal : (v[0] == '1' ? kVerbosityTopFrameDetailed : kVerbosityDetailed);
        else
            read_flags(line, kCallStackFlags, c);
        break;
    }
    case kSectionRegistersWindow: SettingsReadRegistersLine(&s->registers_window, line); break;
    case kSectionDisassemblyWindow:
        if (app) read_flags(line, kDisassemblyFlags, &app->disassembly);
        break;
    case kSectionOutputWindow: read_flag(line, "ShowWnd", &s->output_window.ShowWnd); break;
    case kSectionLayoutOther: read_flags(line, kLayoutOtherFlags, s); break;
    case kSectionNewSessionExprs: read_new_session_expr_line(s, line); break;
    case kSectionAreas: AreaHostsReadSettingsLine(&g_AreaHosts, line); break;
    default:
        if (!app) break;
        // Watch-0 has its own id, while Watch-1 onward follow kSectionWatch1. Id kSectionWatch1
        // maps to index 1, and the upper bound keeps the index below kWatchWindowCount. Memory
        // windows are mapped the same way.
        if (section == kSectionWatch0)
            SettingsReadWatchLine(&app->watch_windows[0], line);
        else if (section >= kSectionWatch1 && section < kSectionWatch1 + kWatchWindowCount - 1)
            SettingsReadWatchLine(&app->watch_windows[section - kSectionWatch1 + 1], line);
        else if (section == kSectionMemory0)
            SettingsReadMemoryLine(&app->memory_windows[0], line);
        else if (section >= kSectionMemory1 && section < kSectionMemory1 + kMemoryWindowCount - 1)
            SettingsReadMemoryLine(&app->memory_windows[section - kSectionMemory1 + 1], line);
        break;
    }
}

// --- writers ---------------------------------------------------------------------------------------------

void SettingsWriteStyleSection(ImGuiTextBuffer* out, const Settings* s) {
    // The size is written only together with a name. A file without the name therefore leaves both
    // the path and the size as they were.
    if (s->ui_font.path[0]) {
        out->appendf("UiFontName=%s\n", s->ui_font.path);
        out->appendf("UiFontSizePx=%d\n", s->ui_font.size);
    }
    out->appendf("UiStyle=%d\n", s->UiStyle);
    out->appendf("ScrollbarSizePx=%d\n", s->ScrollbarSizePx);
    write_flag(out, "ShowWindowFocus", s->ShowWindowFocus);
    write_flag(out, "ShowToolbar", s->ShowToolbar);
    if (s->text_font.path[0]) {
        out->appendf("TextFontName=%s\n", s->text_font.path);
        out->appendf("TextFontSizePx=%d\n", s->text_font.size);
    }
    write_colour(out, "TextForegroundClr", s->TextForegroundClr);
    write_colour(out, "TextBackgroundClr", s->TextBackgroundClr);
    out->appendf("TextTabSpacing=%d\n", s->TextTabSpacing);
    write_flag(out, "EvaluateOnHover", s->EvaluateOnHover);
    out->appendf("TooltipDelayMs=%d\n", s->TooltipDelayMs);
}

// Writes "[Kestrune][Style]", for example. The library splits this into the handler's type name
// and the section name it passes to SettingsReadOpen.
static void begin_section(ImGuiTextBuffer* out, const char* name) { out->appendf("[Kestrune][%s]\n", name); }

void SettingsWriteWatchSection(ImGuiTextBuffer* out, const char* section, const WatchWindow* w) {
    begin_section(out, section);
    write_flags(out, kWatchFlags, w);
    out->append("\n");
}

void SettingsWriteMemorySection(ImGuiTextBuffer* out, const char* section, const MemoryWindow* w) {
    begin_section(out, section);
    // Only ShowWnd comes before NumColumns. The second call writes from ShowDataPreview to the
    // end.
    write_flags(out, kMemoryFlags, w, 0, 1);
    out->appendf("NumColumns=%d\n", w->NumColumns);
    write_flags(out, kMemoryFlags, w, 1);
    out->append("\n");
}

// One section's key lines (the watch and memory sections write their own header).
static void write_section(ImGuiTextBuffer* out, const Settings* s, u32 id) {
    const AppState* app = s->app;
    const char* name = kSectionNames[id];
    // The watch and memory sections are written with their own header and blank line. With no app
    // state, nothing is written for them, not even the header.
    if (id == kSectionWatch0 || (id >= kSectionWatch1 && id < kSectionWatch1 + kWatchWindowCount - 1)) {
        if (app) SettingsWriteWatchSection(out, name, &app->watch_windows[id == kSectionWatch0 ? 0 : id - kSectionWatch1 + 1]);
        return;
    }
    if (id == kSectionMemory0 || (id >= kSectionMemory1 && id < kSectionMemory1 + kMemoryWindowCount - 1)) {
        if (app)
            SettingsWriteMemorySection(out, name, &app->memory_windows[id == kSectionMemory0 ? 0 : id - kSectionMemory1 + 1]);
        return;
    }
    begin_section(out, name);
    switch (id) {
    case kSectionWindowPos:
        out->appendf("x=%d\ny=%d\nw=%d\nh=%d\nM=%d\n", s->WindowPos.x, s->WindowPos.y, s->WindowPos.width,
                     s->WindowPos.height, s->WindowPos.maximized ? 1 : 0);
        break;
    case kSectionStyle: SettingsWriteStyleSection(out, s); break;
    case kSectionRecentFiles:
        // Written from the head onward, so reading the lines back rebuilds the list in the same
        // order.
        for (const RecentSession* r = s->recent_sessions; r; r = r->next) out->appendf("%s\n", r->path);
        break;
    case kSectionOther: write_flags(out, kOtherFlags, s); break;
    // Written as "O=1" or "O=0", the form the Layout reader expects.
    case kSectionLayout: write_flag(out, "O", s->output_window.ShowWnd); break;
    case kSectionThreadsWindow: write_flags(out, kThreadsFlags, &s->threads_window); break;
    case kSectionModulesWindow: write_flags(out, kModulesFlags, &s->modules_window); break;
    // With no app state, the window is written as shown.
    case kSectionBreakpointsWindow: write_flag(out, "ShowWnd", app ? app->breakpoints_window_shown : 1); break;
    case kSectionCallstackWindow: {
        const CallStackWindowState* c = &s->call_stack_window;
        write_flags(out, kCallStackFlags, c, 0, kCallStackFlagsBeforeVerbosity);
        // A Verbosity past kVerbosityDetailed is written as kVerbosityDetailed.
        out->appendf("Verbosity=%u\n", c->Verbosity <= kVerbosityDetailed ? c->Verbosity : (u32)kVerbosityDetailed);
        write_flags(out, kCallStackFlags, c, kCallStackFlagsBeforeVerbosity);
        break;
    }
    case kSectionRegistersWindow: write_flags(out, kRegistersFlags, &s->registers_window); break;
    case kSectionDisassemblyWindow:
        // With no app state, the section keeps its header and blank line but has no keys.
        if (app) write_flags(out, kDisassemblyFlags, &app->disassembly);
        break;
    case kSectionOutputWindow: write_flag(out, "ShowWnd", s->output_window.ShowWnd); break;
    case kSectionLayoutOther: write_flags(out, kLayoutOtherFlags, s); break;
    case kSectionNewSessionExprs:
        // The text already holds lines ending in '\n', so it is appended as it is and reads back
        // as the same lines.
        if (s->NewSessionExprs.text && s->NewSessionExprs.length)
            out->append(s->NewSessionExprs.text, s->NewSessionExprs.text + s->NewSessionExprs.length);
        break;
    case kSectionAreas: AreaHostsWriteSettings(&g_AreaHosts, out); break;
    default: break;
    }
    // A blank line ends each section.
    out->append("\n");
}

void SettingsWriteSections(const Settings* s, ImGuiTextBuffer* out) {
    // i is a position in kWriteOrder, not a section id. The application-wide test applies to the
    // first four positions.
    for (u32 i = 0; i < kSettingsSectionCount; i++) {
        if (i < kApplicationSections && !s->application_flag) continue;
        write_section(out, s, kWriteOrder[i]);
    }
}

// --- the handler -----------------------------------------------------------------------------------------

void* SettingsReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
    // The id is carried in the entry pointer. Id 0 becomes null, and the library then skips the
    // section's lines.
    return (void*)(uintptr_t)SettingsSectionId(name);
}

void SettingsReadLine(ImGuiContext*, ImGuiSettingsHandler* handler, void* entry, const char* line) {
    // UserData is the Settings given to SettingsRegisterHandler, so it must stay valid while the
    // library reads or writes settings.
    SettingsApplyLine((Settings*)handler->UserData, (u32)(uintptr_t)entry, line);
}

void SettingsWriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    SettingsWriteSections((const Settings*)handler->UserData, out);
}

void SettingsRegisterHandler(Settings* settings) {
    // The library's handler type zeroes itself on construction, so the callbacks left unset here
    // stay null.
    ImGuiSettingsHandler handler;
    handler.TypeName = "Kestrune";
    handler.TypeHash = ImHashStr("Kestrune");
    handler.ReadOpenFn = SettingsReadOpen;
    handler.ReadLineFn = SettingsReadLine;
    handler.WriteAllFn = SettingsWriteAll;
    handler.UserData = settings;
    // Needs a current library context. push_back copies the handler, so the local can go out of
    // scope afterwards.
    GImGui->SettingsHandlers.push_back(handler);
}
