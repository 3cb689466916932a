#pragma once
// The program's settings, kept in the user-interface library's INI file under sections
// "[Kestrune][...]", and the state records of the windows that sit beside them. Members named like
// the settings keys hold those keys' values.
#include <stddef.h>

#include "foundation/types.h"
#include "session/views/list_rows.h"

struct AppState;
struct ImFont;           // a built font of the user-interface library
struct ImGuiTextBuffer;  // the user-interface library's growable text

constexpr u32 kSettingsPathSize = 260;  // 259 bytes and a NUL
constexpr i32 kWindowPosDefault = static_cast<i32>(0x80000000u);  // CW_USEDEFAULT
constexpr i32 kUiFontDefaultSize = 14;
constexpr i32 kTextFontDefaultSize = 15;
constexpr u32 kRecentSessionsMax = 10;
constexpr u32 kLayoutSlotCount = 10;
constexpr u32 kLayoutNameSize = 64;

// Limits of the Style menu's values; hand-edited settings are clamped to them as they are read.
constexpr i32 kFontSizeMin = 4;
constexpr i32 kFontSizeMax = 72;
constexpr i32 kScrollbarSizeMin = 12;
constexpr i32 kScrollbarSizeMax = 48;
constexpr i32 kTabSpacingMin = 1;
constexpr i32 kTabSpacingMax = 60;
constexpr i32 kTooltipDelayMin = 0;
constexpr i32 kTooltipDelayMax = 2000;

// Settings::UiStyle.
enum UiStyle : i32 {
    kUiStyleDark = 1,
    kUiStyleLight = 2,
};

// CallStackWindowState::Verbosity.
enum CallStackVerbosity : u32 {
    kVerbosityMinimal = 0,
    kVerbosityTopFrameDetailed = 1,
    kVerbosityDetailed = 2,
};

// The last-known placement of the main window.
struct WindowPlacement {
    i32 x;
    i32 y;
    i32 width;
    i32 height;
    u8 maximized;
};

struct FontSetting {
    ImFont* font;                  // the built font; null until the first rebuild
    char path[kSettingsPathSize];  // UTF-8 file name of a TrueType font; empty = none
    char* name_part;               // into path, after its last '\' or '/'; null when empty or without one
    i32 size;                      // pixels, before DPI scaling
    u8 rebuild;                    // the next frame rebuilds both fonts
    // What the last rebuild drew in place of a path that did not load: another font file (a path that
    // lives as long as the program), or null for the path itself or the built-in font.
    const char* substitute;
    u8 default_missing;            // the path is the system's default font and it is not installed
};

// One node of the recent-sessions list (most recent first, at most ten by the list's own operations).
struct RecentSession {
    RecentSession* next;
    RecentSession* previous;
    char path[kSettingsPathSize];  // a full path
};

// Watch expressions for a new session, each line followed by a line feed; no terminating zero.
struct NewSessionExprsText {
    char* text;
    size_t length;
    u32 line_count;  // at most a watch window's count in a session file
    u8 cut;          // the settings file held more lines (said once)
};

struct ThreadsWindowState {
    u8 ShowWnd;
    u8 focus_request;
    u8 ShowName;
    u8 ShowModule;
    u8 ShowFunctionName;
    u8 ShowCallingFunctionName;
    u8 ShowAddress;
    u8 ShowPriority;
    RowSelection selection;  // one flag per thread row
    ListRowState rows;       // current row, anchor (-1 = none)
};

// The selected flags of the rows are in the module entries themselves.
struct ModulesWindowState {
    u8 ShowWnd;
    u8 focus_request;
    u8 ShowPath;
    u8 ShowAddress;
    u8 ShowSymbolFile;
    u8 ShowStatus;
    ListRowState rows;  // current row, anchor (-1 = none)
};

struct RegistersWindowState {
    u8 ShowWnd;
    u8 focus_request;
    u8 ShowRIP;
    u8 ShowGeneralPurposeRegs;
    u8 ShowEFLAGS;
    u8 ShowSegmentRegs;
    u8 ShowMXCSR;
    u8 ShowSSE;
    u8 ShowAVX;
    u8 ShowAVX512;
};

struct CallStackWindowState {
    u8 ShowWnd;
    u8 focus_request;
    u8 ShowModuleName;
    u8 ShowAddress;
    u8 ShowRelAddress;
    u32 Verbosity;           // CallStackVerbosity
    RowSelection selection;  // one flag per frame row
    ListRowState rows;       // current row, anchor (-1 = none)
    u8 copy_request;         // the next frame copies the selected rows
};

struct OutputWindowState {
    u8 ShowWnd;
    u8 focus_request;
    u8 new_text;             // text was added since the window last looked
    ImGuiTextBuffer* text;   // the Output text; made and owned by the Output window's code
};

// A named layout file slot.
struct LayoutSlot {
    char name[kLayoutNameSize];       // UTF-8, as the Save Layout menu edits it
    u8 used;
    char file_name[kLayoutNameSize];  // the name in the slot's file as last saved or found; "" = none
};

// The settings handler's section ids; 0 = an unrecognised section, whose lines are ignored.
enum SettingsSection : u32 {
    kSectionUnknown = 0,
    kSectionLayout = 1,
    kSectionWindowPos = 2,
    kSectionStyle = 3,
    kSectionRecentFiles = 4,
    kSectionLayoutOther = 5,
    kSectionThreadsWindow = 6,
    kSectionModulesWindow = 7,
    kSectionWatch0 = 8,            // watch window 1
    kSectionBreakpointsWindow = 9,
    kSectionCallstackWindow = 10,
    kSectionMemory0 = 11,          // memory window 1
    kSectionRegistersWindow = 12,
    kSectionDisassemblyWindow = 13,
    kSectionOther = 14,
    kSectionOutputWindow = 15,
    kSectionWatch1 = 16,           // 16 to 22: watch windows 2 to 8
    kSectionMemory1 = 23,          // 23 to 25: memory windows 2 to 4
    kSectionNewSessionExprs = 26,
};

struct Settings {
    u8 application_flag;           // 1 = write the application-wide sections too; 0 while a layout file is written
    AppState* app;                 // for the handler functions
    WindowPlacement WindowPos;     // the main window's placement
    u8 StatusTextPosTop;           // status text in the menu bar (1) or in a bar at the bottom (0)
    u8 StatusTextShowPID;          // the status text shows the process id
    u8 ShowWindowFocus;            // draw the focus rectangle around the focused window
    u8 ShowToolbar;
    FontSetting ui_font;           // the font of the user interface
    i32 UiStyle;                   // UiStyle: 1 dark, 2 light
    i32 ScrollbarSizePx;
    FontSetting text_font;         // the font of source and disassembly text
    f32 TextForegroundClr[4];      // RGBA text colour of the text views
    f32 TextBackgroundClr[4];      // RGBA background of the text views
    i32 TextTabSpacing;            // tab width in columns of the text views
    u8 EvaluateOnHover;            // evaluate the expression under the mouse in source views
    i32 TooltipDelayMs;            // mouse-still time before that evaluation
    RecentSession* recent_sessions;  // head of the recent-sessions list
    u8 recent_sessions_cut;          // the settings file held more than kRecentSessionsMax (said once)
    u8 AutoSaveEnabled;            // save a named, modified session without asking
    u8 OpenLastSessionOnStartup;
    NewSessionExprsText NewSessionExprs;
    u8 AutoClearOutputWindow;      // clear the Output window at each launch or attach
    u8 Autoscroll;                 // the Output window follows new text
    u8 ShowModuleLoad;             // Output lines for module loads
    u8 ShowModuleUnload;
    u8 ShowThreadExit;
    u8 ShowProcessExit;
    u8 SourceLock;                 // Source Mode: a step into that stops without source steps out again
    // The window-state records and the layout slots, kept with the settings they are saved with.
    ThreadsWindowState threads_window;
    ModulesWindowState modules_window;
    RegistersWindowState registers_window;
    CallStackWindowState call_stack_window;
    OutputWindowState output_window;
    LayoutSlot layout_slots[kLayoutSlotCount];
};

// Stores every default (the values before the INI file is read), with the AppState pointer, and
// allocates the two 256-flag row selections. Call once; SettingsFree releases what it allocated.
void SettingsInitDefaults(Settings* settings, AppState* app);
// Frees the row selections, the recent-sessions list and the new-session expressions.
void SettingsFree(Settings* settings);
// Frees every node of the recent-sessions list; the head becomes null.
void RecentSessionsFree(Settings* settings);
// A free slot named "Layout" and its digit, without a file.
void LayoutSlotReset(LayoutSlot* slot, u32 index);
// Makes the path the font's file (its name part after the last '\' or '/') and asks for the fonts to
// be rebuilt; false, with the font unchanged, when the path does not fit.
bool FontSettingSetPath(FontSetting* font, const char* path);
