// The "Kestrune" settings handler: every section and key of the program's settings and layout files.
#include "app/settings_handler.h"

#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/area_host.h"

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
constexpr u32 kApplicationSections = 4;

static bool g_reading_layout;

void SettingsSetReadingLayout(bool reading) { g_reading_layout = reading; }

u32 SettingsSectionId(const char* name) {
    for (u32 id = 1; id <= kSettingsSectionCount; id++)
        if (strcmp(kSectionNames[id], name) == 0) return id;
    return 0;
}

const char* SettingsSectionName(u32 id) { return id >= 1 && id <= kSettingsSectionCount ? kSectionNames[id] : nullptr; }

// --- values ----------------------------------------------------------------------------------------------

// The value of "key=value" when the line begins with exactly the key and '='; null otherwise.
static const char* value_of(const char* line, const char* key) {
    size_t n = strlen(key);
    if (strncmp(line, key, n) != 0 || line[n] != '=') return nullptr;
    return line + n + 1;
}

// A flag is true unless its value begins with '0' (an empty value is true).
static bool read_flag(const char* line, const char* key, u8* out) {
    const char* v = value_of(line, key);
    if (!v) return false;
    *out = v[0] != '0';
    return true;
}

static bool read_number(const char* line, const char* key, i32* out) {
    const char* v = value_of(line, key);
    if (!v) return false;
    *out = atoi(v);
    return true;
}

// A number kept within [lo, hi]: a hand-edited value outside the range must not reach the font builder, the
// memory grid or the text views (a size of 0 stops the font atlas, a column count of 0 divides by zero).
static bool read_clamped(const char* line, const char* key, i32 lo, i32 hi, i32* out) {
    i32 v;
    if (!read_number(line, key, &v)) return false;
    *out = v < lo ? lo : (v > hi ? hi : v);
    return true;
}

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

static unsigned colour_byte(f32 v) {
    if (!(v >= 0.0f)) v = 0.0f;  // NaN too
    if (v > 1.0f) v = 1.0f;
    return (unsigned)(v * 255.0f + 0.5f);
}

static void write_colour(ImGuiTextBuffer* out, const char* key, const f32 rgba[4]) {
    out->appendf("%s=#%02X%02X%02X\n", key, colour_byte(rgba[0]), colour_byte(rgba[1]), colour_byte(rgba[2]));
}

static void write_flag(ImGuiTextBuffer* out, const char* key, u8 value) { out->appendf("%s=%d\n", key, value ? 1 : 0); }

void SettingsSetFontNamePart(FontSetting* font) {
    const char* back = strrchr(font->path, '\\');
    const char* forward = strrchr(font->path, '/');
    const char* last = back > forward ? back : forward;
    font->name_part = font->path[0] && last ? (char*)last + 1 : nullptr;
}

void SettingsSetDefaultFont(FontSetting* font) {
    wchar_t* fonts = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &fonts)) && fonts) {
        char folder[kSettingsPathSize];
        i32 n = utf8_from_wide(fonts, (u32)wcslen(fonts) + 1, folder, (i32)sizeof(folder));
        static const char kName[] = "\\lucon.ttf";
        if (n > 1 && (size_t)(n - 1) + sizeof(kName) <= sizeof(font->path)) {
            font->font = nullptr;
            snprintf(font->path, sizeof(font->path), "%s%s", folder, kName);
            SettingsSetFontNamePart(font);
            font->size = 14;
            font->rebuild = 1;
        }
    }
    CoTaskMemFree(fonts);
}

// A font's file name: a name that does not fit is left out rather than cut into another path.
static bool read_font_name(const char* line, const char* key, FontSetting* font) {
    const char* v = value_of(line, key);
    if (!v) return false;
    if (strlen(v) < sizeof(font->path)) {
        strcpy(font->path, v);
        SettingsSetFontNamePart(font);
        font->rebuild = 1;
    }
    return true;
}

// --- readers ---------------------------------------------------------------------------------------------

void SettingsReadStyleLine(Settings* s, const char* line) {
    const char* v;
    if (read_font_name(line, "UiFontName", &s->ui_font)) return;
    if (read_clamped(line, "UiFontSizePx", kFontSizeMin, kFontSizeMax, &s->ui_font.size)) return;
    if (read_number(line, "UiStyle", &s->UiStyle)) return;
    if (read_clamped(line, "ScrollbarSizePx", kScrollbarSizeMin, kScrollbarSizeMax, &s->ScrollbarSizePx)) return;
    if (read_number_flag(line, "ShowWindowFocus", &s->ShowWindowFocus)) return;
    if (read_number_flag(line, "ShowToolbar", &s->ShowToolbar)) return;
    if (read_font_name(line, "TextFontName", &s->text_font)) return;
    if (read_clamped(line, "TextFontSizePx", kFontSizeMin, kFontSizeMax, &s->text_font.size)) return;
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
    read_clamped(line, "TooltipDelayMs", kTooltipDelayMin, kTooltipDelayMax, &s->TooltipDelayMs);
}

void SettingsReadOtherLine(Settings* s, const char* line) {
    read_flag(line, "AutoSaveEnabled", &s->AutoSaveEnabled) ||
        read_flag(line, "OpenLastSessionOnStartup", &s->OpenLastSessionOnStartup) ||
        read_flag(line, "AutoClearOutputWindow", &s->AutoClearOutputWindow) ||
        read_flag(line, "ShowModuleLoad", &s->ShowModuleLoad) ||
        read_flag(line, "ShowModuleUnload", &s->ShowModuleUnload) ||
        read_flag(line, "ShowThreadExit", &s->ShowThreadExit) ||
        read_flag(line, "ShowProcessExit", &s->ShowProcessExit) || read_flag(line, "Autoscroll", &s->Autoscroll) ||
        read_flag(line, "SourceLock", &s->SourceLock);
}

void SettingsReadWatchLine(WatchWindow* w, const char* line) {
    read_flag(line, "ShowWnd", &w->ShowWnd) || read_flag(line, "ShowType", &w->ShowType) ||
        read_flag(line, "ShowComment", &w->ShowComment) || read_flag(line, "Hexadecimal", &w->Hexadecimal) ||
        read_flag(line, "ColumnMaj", &w->ColumnMaj);
}

void SettingsReadMemoryLine(MemoryWindow* w, const char* line) {
    read_flag(line, "ShowWnd", &w->ShowWnd) ||
        read_clamped(line, "NumColumns", kMemoryMinColumns, kMemoryColumnsMax, &w->NumColumns) ||
        read_flag(line, "ShowDataPreview", &w->ShowDataPreview) || read_flag(line, "ShowHexII", &w->ShowHexII) ||
        read_flag(line, "ShowAscii", &w->ShowAscii) || read_flag(line, "GreyOutZeros", &w->GreyOutZeros) ||
        read_flag(line, "UpperCaseHex", &w->UpperCaseHex) || read_flag(line, "ReadOnly", &w->ReadOnly);
}

void SettingsReadRegistersLine(RegistersWindowState* w, const char* line) {
    read_flag(line, "ShowWnd", &w->ShowWnd) || read_flag(line, "ShowRIP", &w->ShowRIP) ||
        read_flag(line, "ShowGeneralPurposeRegs", &w->ShowGeneralPurposeRegs) ||
        read_flag(line, "ShowEFLAGS", &w->ShowEFLAGS) || read_flag(line, "ShowSegmentRegs", &w->ShowSegmentRegs) ||
        read_flag(line, "ShowMXCSR", &w->ShowMXCSR) || read_flag(line, "ShowSSE", &w->ShowSSE) ||
        read_flag(line, "ShowAVX", &w->ShowAVX) || read_flag(line, "ShowAVX512", &w->ShowAVX512);
}

// "x=", "y=", "w=", "h=" and "M=": the value must begin with a digit or '-'. A size of 0 or less is no size.
static void read_window_pos_line(WindowPlacement* p, const char* line) {
    if (!line[0] || line[1] != '=') return;
    const char* v = line + 2;
    if (!((v[0] >= '0' && v[0] <= '9') || v[0] == '-')) return;
    i32 n = atoi(v);
    switch (line[0]) {
    case 'x': p->x = n; break;
    case 'y': p->y = n; break;
    case 'w': p->width = n > 0 ? n : kWindowPosDefault; break;
    case 'h': p->height = n > 0 ? n : kWindowPosDefault; break;
    case 'M': p->maximized = n != 0; break;
    default: break;
    }
}

static bool empty_line(const char* line) { return !line[0] || line[0] == '\r' || line[0] == '\n'; }

static void read_recent_file_line(Settings* s, const char* line) {
    if (empty_line(line) || strlen(line) >= kSettingsPathSize) return;
    if (s->recent_sessions && _stricmp(line, s->recent_sessions->path) == 0) return;
    RecentSession* node = (RecentSession*)calloc(1, sizeof(RecentSession));
    if (!node) return;
    strcpy(node->path, line);
    RecentSession* tail = s->recent_sessions;
    while (tail && tail->next) tail = tail->next;
    node->previous = tail;
    if (tail)
        tail->next = node;
    else
        s->recent_sessions = node;
}

static void read_new_session_expr_line(Settings* s, const char* line) {
    if (empty_line(line) || g_reading_layout) return;
    size_t n = strlen(line);
    NewSessionExprsText* e = &s->NewSessionExprs;
    char* grown = (char*)realloc(e->text, e->length + n + 1);
    if (!grown) return;
    memcpy(grown + e->length, line, n);
    grown[e->length + n] = '\n';
    e->text = grown;
    e->length += n + 1;
}

void SettingsApplyLine(Settings* s, u32 section, const char* line) {
    AppState* app = s->app;
    switch (section) {
    case kSectionWindowPos: read_window_pos_line(&s->WindowPos, line); break;
    case kSectionStyle: SettingsReadStyleLine(s, line); break;
    case kSectionRecentFiles: read_recent_file_line(s, line); break;
    case kSectionOther: SettingsReadOtherLine(s, line); break;
    case kSectionLayout:
        if (line[0] == 'O' && line[1]) s->output_window.ShowWnd = line[2] != '0';
        break;
    case kSectionThreadsWindow: {
        ThreadsWindowState* t = &s->threads_window;
        read_flag(line, "ShowWnd", &t->ShowWnd) || read_flag(line, "ShowName", &t->ShowName) ||
            read_flag(line, "ShowModule", &t->ShowModule) || read_flag(line, "ShowFunctionName", &t->ShowFunctionName) ||
            read_flag(line, "ShowCallingFunctionName", &t->ShowCallingFunctionName) ||
            read_flag(line, "ShowAddress", &t->ShowAddress) || read_flag(line, "ShowPriority", &t->ShowPriority);
        break;
    }
    case kSectionModulesWindow: {
        ModulesWindowState* m = &s->modules_window;
        read_flag(line, "ShowWnd", &m->ShowWnd) || read_flag(line, "ShowPath", &m->ShowPath) ||
            read_flag(line, "ShowAddress", &m->ShowAddress) || read_flag(line, "ShowSymbolFile", &m->ShowSymbolFile) ||
            read_flag(line, "ShowStatus", &m->ShowStatus);
        break;
    }
    case kSectionBreakpointsWindow:
        if (app) read_flag(line, "ShowWnd", &app->breakpoints_window_shown);
        break;
    case kSectionCallstackWindow: {
        CallStackWindowState* c = &s->call_stack_window;
        const char* v = value_of(line, "Verbosity");
        if (v)
            c->Verbosity = v[0] == '0' ? kVerbosityMinimal : (v[0] == '1' ? kVerbosityTopFrameDetailed : kVerbosityDetailed);
        else
            read_flag(line, "ShowWnd", &c->ShowWnd) || read_flag(line, "ShowModuleName", &c->ShowModuleName) ||
                read_flag(line, "ShowAddress", &c->ShowAddress) || read_flag(line, "ShowRelAddress", &c->ShowRelAddress);
        break;
    }
    case kSectionRegistersWindow: SettingsReadRegistersLine(&s->registers_window, line); break;
    case kSectionDisassemblyWindow:
        if (app)
            read_flag(line, "ShowWnd", &app->disassembly.ShowWnd) ||
                read_flag(line, "ShowCodeBytes", &app->disassembly.ShowCodeBytes) ||
                read_flag(line, "ShowAddress", &app->disassembly.ShowAddress);
        break;
    case kSectionOutputWindow: read_flag(line, "ShowWnd", &s->output_window.ShowWnd); break;
    case kSectionLayoutOther:
        read_flag(line, "StatusTextPosTop", &s->StatusTextPosTop) ||
            read_flag(line, "StatusTextShowPID", &s->StatusTextShowPID);
        break;
    case kSectionNewSessionExprs: read_new_session_expr_line(s, line); break;
    case kSectionAreas: AreaHostsReadSettingsLine(&g_AreaHosts, line); break;
    default:
        if (!app) break;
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

static void begin_section(ImGuiTextBuffer* out, const char* name) { out->appendf("[Kestrune][%s]\n", name); }

void SettingsWriteWatchSection(ImGuiTextBuffer* out, const char* section, const WatchWindow* w) {
    begin_section(out, section);
    write_flag(out, "ShowWnd", w->ShowWnd);
    write_flag(out, "ShowType", w->ShowType);
    write_flag(out, "ShowComment", w->ShowComment);
    write_flag(out, "Hexadecimal", w->Hexadecimal);
    write_flag(out, "ColumnMaj", w->ColumnMaj);
    out->append("\n");
}

void SettingsWriteMemorySection(ImGuiTextBuffer* out, const char* section, const MemoryWindow* w) {
    begin_section(out, section);
    write_flag(out, "ShowWnd", w->ShowWnd);
    out->appendf("NumColumns=%d\n", w->NumColumns);
    write_flag(out, "ShowDataPreview", w->ShowDataPreview);
    write_flag(out, "ShowHexII", w->ShowHexII);
    write_flag(out, "ShowAscii", w->ShowAscii);
    write_flag(out, "GreyOutZeros", w->GreyOutZeros);
    write_flag(out, "UpperCaseHex", w->UpperCaseHex);
    write_flag(out, "ReadOnly", w->ReadOnly);
    out->append("\n");
}

// One section's key lines (the watch and memory sections write their own header).
static void write_section(ImGuiTextBuffer* out, const Settings* s, u32 id) {
    const AppState* app = s->app;
    const char* name = kSectionNames[id];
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
        for (const RecentSession* r = s->recent_sessions; r; r = r->next) out->appendf("%s\n", r->path);
        break;
    case kSectionOther:
        write_flag(out, "AutoSaveEnabled", s->AutoSaveEnabled);
        write_flag(out, "OpenLastSessionOnStartup", s->OpenLastSessionOnStartup);
        write_flag(out, "AutoClearOutputWindow", s->AutoClearOutputWindow);
        write_flag(out, "ShowModuleLoad", s->ShowModuleLoad);
        write_flag(out, "ShowModuleUnload", s->ShowModuleUnload);
        write_flag(out, "ShowThreadExit", s->ShowThreadExit);
        write_flag(out, "ShowProcessExit", s->ShowProcessExit);
        write_flag(out, "Autoscroll", s->Autoscroll);
        write_flag(out, "SourceLock", s->SourceLock);
        break;
    case kSectionLayout: write_flag(out, "O", s->output_window.ShowWnd); break;
    case kSectionThreadsWindow: {
        const ThreadsWindowState* t = &s->threads_window;
        write_flag(out, "ShowWnd", t->ShowWnd);
        write_flag(out, "ShowName", t->ShowName);
        write_flag(out, "ShowModule", t->ShowModule);
        write_flag(out, "ShowFunctionName", t->ShowFunctionName);
        write_flag(out, "ShowCallingFunctionName", t->ShowCallingFunctionName);
        write_flag(out, "ShowAddress", t->ShowAddress);
        write_flag(out, "ShowPriority", t->ShowPriority);
        break;
    }
    case kSectionModulesWindow: {
        const ModulesWindowState* m = &s->modules_window;
        write_flag(out, "ShowWnd", m->ShowWnd);
        write_flag(out, "ShowPath", m->ShowPath);
        write_flag(out, "ShowAddress", m->ShowAddress);
        write_flag(out, "ShowSymbolFile", m->ShowSymbolFile);
        write_flag(out, "ShowStatus", m->ShowStatus);
        break;
    }
    case kSectionBreakpointsWindow: write_flag(out, "ShowWnd", app ? app->breakpoints_window_shown : 1); break;
    case kSectionCallstackWindow: {
        const CallStackWindowState* c = &s->call_stack_window;
        write_flag(out, "ShowWnd", c->ShowWnd);
        write_flag(out, "ShowModuleName", c->ShowModuleName);
        write_flag(out, "ShowAddress", c->ShowAddress);
        out->appendf("Verbosity=%u\n", c->Verbosity <= kVerbosityDetailed ? c->Verbosity : (u32)kVerbosityDetailed);
        write_flag(out, "ShowRelAddress", c->ShowRelAddress);
        break;
    }
    case kSectionRegistersWindow: {
        const RegistersWindowState* r = &s->registers_window;
        write_flag(out, "ShowWnd", r->ShowWnd);
        write_flag(out, "ShowRIP", r->ShowRIP);
        write_flag(out, "ShowGeneralPurposeRegs", r->ShowGeneralPurposeRegs);
        write_flag(out, "ShowEFLAGS", r->ShowEFLAGS);
        write_flag(out, "ShowSegmentRegs", r->ShowSegmentRegs);
        write_flag(out, "ShowMXCSR", r->ShowMXCSR);
        write_flag(out, "ShowSSE", r->ShowSSE);
        write_flag(out, "ShowAVX", r->ShowAVX);
        write_flag(out, "ShowAVX512", r->ShowAVX512);
        break;
    }
    case kSectionDisassemblyWindow:
        if (app) {
            write_flag(out, "ShowWnd", app->disassembly.ShowWnd);
            write_flag(out, "ShowCodeBytes", app->disassembly.ShowCodeBytes);
            write_flag(out, "ShowAddress", app->disassembly.ShowAddress);
        }
        break;
    case kSectionOutputWindow: write_flag(out, "ShowWnd", s->output_window.ShowWnd); break;
    case kSectionLayoutOther:
        write_flag(out, "StatusTextPosTop", s->StatusTextPosTop);
        write_flag(out, "StatusTextShowPID", s->StatusTextShowPID);
        break;
    case kSectionNewSessionExprs:
        if (s->NewSessionExprs.text && s->NewSessionExprs.length)
            out->append(s->NewSessionExprs.text, s->NewSessionExprs.text + s->NewSessionExprs.length);
        break;
    case kSectionAreas: AreaHostsWriteSettings(&g_AreaHosts, out); break;
    default: break;
    }
    out->append("\n");
}

void SettingsWriteSections(const Settings* s, ImGuiTextBuffer* out) {
    for (u32 i = 0; i < kSettingsSectionCount; i++) {
        if (i < kApplicationSections && !s->application_flag) continue;
        write_section(out, s, kWriteOrder[i]);
    }
}

// --- the handler -----------------------------------------------------------------------------------------

void* SettingsReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
    return (void*)(uintptr_t)SettingsSectionId(name);
}

void SettingsReadLine(ImGuiContext*, ImGuiSettingsHandler* handler, void* entry, const char* line) {
    SettingsApplyLine((Settings*)handler->UserData, (u32)(uintptr_t)entry, line);
}

void SettingsWriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    SettingsWriteSections((const Settings*)handler->UserData, out);
}

void SettingsRegisterHandler(Settings* settings) {
    ImGuiSettingsHandler handler;
    handler.TypeName = "Kestrune";
    handler.TypeHash = ImHashStr("Kestrune");
    handler.ReadOpenFn = SettingsReadOpen;
    handler.ReadLineFn = SettingsReadLine;
    handler.WriteAllFn = SettingsWriteAll;
    handler.UserData = settings;
    GImGui->SettingsHandlers.push_back(handler);
}
