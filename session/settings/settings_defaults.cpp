/*
 * Fills a Settings record with its defaults, frees what it owns, and sets font paths and layout
 * slots to their starting or chosen values.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "session/settings/settings.h"

static void FontSettingDefault(FontSetting* font, i32 size) {
    *font = FontSetting{};
    // The font pointer stays null and the path empty until a path is set and a rebuild runs.
    font->size = size;
}

static void SetColour(f32* rgba, f32 red, f32 green, f32 blue) {
    rgba[0] = red;
    rgba[1] = green;
    rgba[2] = blue;
    // Alpha is always opaque.
    rgba[3] = 1.0f;
}

void SettingsInitDefaults(Settings* settings, AppState* app) {
    // Zeroing first leaves every member not set below at 0, such as the focus requests, the font
    // paths and the segment, MXCSR and vector register views.
    memset(static_cast<void*>(settings), 0, sizeof(*settings));
    settings->application_flag = 1;
    settings->app = app;
    // Each of the four is CW_USEDEFAULT, the window system's own choice, and the window starts not
    // maximised.
    settings->WindowPos = WindowPlacement{kWindowPosDefault, kWindowPosDefault, kWindowPosDefault, kWindowPosDefault, 0};
    settings->StatusTextPosTop = 1;
    settings->StatusTextShowPID = 1;
    settings->ShowWindowFocus = 1;
    settings->ShowToolbar = 0;
    FontSettingDefault(&settings->ui_font, kUiFontDefaultSize);
    settings->UiStyle = kUiStyleDark;
    settings->ScrollbarSizePx = 14;
    FontSettingDefault(&settings->text_font, kTextFontDefaultSize);
    SetColour(settings->TextForegroundClr, 0.8627f, 0.8627f, 0.8627f);  // #DCDCDC
    SetColour(settings->TextBackgroundClr, 0.2471f, 0.2471f, 0.2471f);  // #3F3F3F
    settings->TextTabSpacing = 4;
    settings->EvaluateOnHover = 1;
    settings->TooltipDelayMs = 400;
    settings->recent_sessions = nullptr;
    settings->AutoSaveEnabled = 0;
    settings->OpenLastSessionOnStartup = 0;
    settings->NewSessionExprs = NewSessionExprsText{};
    settings->AutoClearOutputWindow = 0;
    settings->Autoscroll = 1;
    settings->ShowModuleLoad = 1;
    settings->ShowModuleUnload = 1;
    settings->ShowThreadExit = 1;
    settings->ShowProcessExit = 1;
    settings->SourceLock = 0;

    ThreadsWindowState* threads = &settings->threads_window;
    threads->ShowWnd = 1;
    threads->ShowName = 1;
    threads->ShowModule = 1;
    threads->ShowFunctionName = 1;
    threads->ShowCallingFunctionName = 1;
    threads->ShowAddress = 1;
    threads->ShowPriority = 1;
    // Allocates one of the two row selections that SettingsFree releases.
    RowSelectionInit(&threads->selection);
    ListRowStateReset(&threads->rows);

    ModulesWindowState* modules = &settings->modules_window;
    modules->ShowWnd = 1;
    modules->ShowPath = 1;
    modules->ShowAddress = 1;
    modules->ShowSymbolFile = 1;
    modules->ShowStatus = 1;
    // No selection here: the modules keep their selected flags in their own entries.
    ListRowStateReset(&modules->rows);

    RegistersWindowState* registers = &settings->registers_window;
    registers->ShowWnd = 0;
    registers->ShowRIP = 1;
    registers->ShowGeneralPurposeRegs = 1;
    registers->ShowEFLAGS = 1;

    CallStackWindowState* call_stack = &settings->call_stack_window;
    call_stack->ShowWnd = 1;
    call_stack->ShowModuleName = 1;
    call_stack->ShowAddress = 1;
    call_stack->ShowRelAddress = 0;
    call_stack->Verbosity = kVerbosityDetailed;
    RowSelectionInit(&call_stack->selection);
    ListRowStateReset(&call_stack->rows);

    // The Output text stays null; the Output window's code makes it.
    settings->output_window.ShowWnd = 1;

    // The slots start as "Layout0" to "Layout9", unused and without a file.
    for (u32 i = 0; i < kLayoutSlotCount; i++) LayoutSlotReset(&settings->layout_slots[i], i);
}

void RecentSessionsFree(Settings* settings) {
    RecentSession* node = settings->recent_sessions;
    // Each node's next is read before the node is freed.
    while (node) {
        RecentSession* next = node->next;
        free(node);
        node = next;
    }
    settings->recent_sessions = nullptr;
}

void SettingsFree(Settings* settings) {
    RowSelectionFree(&settings->threads_window.selection);
    RowSelectionFree(&settings->call_stack_window.selection);
    RecentSessionsFree(settings);
    // Resetting the record after the free leaves text null and length and line count 0, so a
    // second call frees null.
    free(settings->NewSessionExprs.text);
    settings->NewSessionExprs = NewSessionExprsText{};
}

bool FontSettingSetPath(FontSetting* font, const char* path) {
    // A null path stores an empty one.
    size_t length = path ? strlen(path) : 0;
    // A path that does not fit is refused whole rather than cut into another file's name.
    if (length >= sizeof(font->path)) return false;
    memcpy(font->path, path ? path : "", length + 1);
    const char* back = strrchr(font->path, '\\');
    const char* forward = strrchr(font->path, '/');
    const char* last = back > forward ? back : forward;
    // An empty path, or one without either separator such as "a.ttf", gets a null name part.
    font->name_part = font->path[0] && last ? const_cast<char*>(last) + 1 : nullptr;
    // The rebuild is asked for even when the path is unchanged.
    font->rebuild = 1;
    return true;
}

void LayoutSlotReset(LayoutSlot* slot, u32 index) {
    // Index 3 gives "Layout3".
    snprintf(slot->name, sizeof(slot->name), "Layout%u", index);
    slot->used = 0;
    slot->file_name[0] = 0;
}
