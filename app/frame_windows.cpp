// The debugger windows in the frame's fixed order, each drawn by its own window's function. Inside a
// laid-out frame each one is a tab of its area (ui/area_host.h); the source files share the source area's
// tab bar.
#include "app/app_frame.h"
#include "imgui.h"
#include "session/controller/debug_controller.h"
#include "ui/areas/area_host.h"
#include "ui/code/disassembly.h"
#include "ui/code/source_windows.h"
#include "ui/common/window_decorations.h"
#include "ui/memory/memory_editor.h"
#include "ui/tool_windows/breakpoints_window.h"
#include "ui/tool_windows/call_stack_window.h"
#include "ui/tool_windows/output_window.h"
#include "ui/tool_windows/registers_window.h"
#include "ui/tool_windows/threads_modules_window.h"
#include "ui/watch/value_views.h"
#include "ui/watch/watch_window.h"

// Watch windows 1 to 8: the window when shown, its value views in any case.
static void draw_watch_windows(AppState* app) {
    for (u32 i = 0; i < kWatchWindowCount; i++) {
        WatchWindow* w = &app->watch_windows[i];
        if (w->ShowWnd) {
            WatchWindowDrawResult result;
            DrawWatchWindow(&result, app, w, 0);
        }
        DrawValueViewWindows(app, (i32)i);
    }
}

// The source files, as tabs of the source area.
static void draw_source_windows(AppState* app) {
    if (!AreaRegionBegin(kAreaSource, app->source_files.open_list != nullptr)) return;
    DrawSourceFileWindows(app);
    AreaRegionEnd();
}

void AppDrawWindows(AppState* app) {
    Settings* s = app->settings;
    DrawThreadsWindow(&s->threads_window, app);
    DrawModulesWindow(&s->modules_window, app);
    draw_watch_windows(app);
    for (u32 i = 0; i < kMemoryWindowCount; i++) DrawMemoryWindow(app, &app->memory_windows[i]);
    DrawRegistersWindowFrame(&s->registers_window, app);
    DrawCallStackWindow(&s->call_stack_window, app);
    DrawBreakpointsWindow(app, app->target_state);
    DrawOutputWindow(&s->output_window, app);
    ImFont* text_font = s->text_font.font;
    if (text_font) ImGui::PushFont(text_font);
    DrawDisassemblyWindow(app);
    draw_source_windows(app);
    if (text_font) ImGui::PopFont();
    DrawWindowFocusFrame();
}
