// The debugger windows in the frame's fixed order. Each window has one place here: its own draw function
// where it exists, else a stand-in tab with its name (and, for the source files, their text), so that the
// layout, the shortcuts that open windows and the focus codes work before every window is built.
#include <stdio.h>

#include "app/app_frame.h"
#include "imgui.h"
#include "session/debug_controller.h"
#include "ui/area_host.h"
#include "ui/breakpoints_window.h"
#include "ui/call_stack_window.h"
#include "ui/memory_editor.h"
#include "ui/output_window.h"
#include "ui/registers_window.h"
#include "ui/threads_modules_window.h"

static const ImGuiWindowFlags kToolWindowFlags =
    ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoTabTooltip;

// Begins a tool window that is shown, taking its focus request; false when it is not shown.
static bool begin_tool_window(AppState* app, const char* name, u8* shown, u8* focus_request, u32 focus_code,
                              bool* visible) {
    if (!*shown) return false;
    if (*focus_request) {
        ImGui::SetNextWindowFocus();
        *focus_request = 0;
    }
    bool open = true;
    *visible = AreaWindowBegin(name, &open, kToolWindowFlags);
    if (*visible && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) app->focused_window = focus_code;
    if (!open) *shown = 0;
    return true;
}

// A window whose own drawing has not come yet: its tab and its name.
static void stand_in_window(AppState* app, const char* name, u8* shown, u8* focus_request, u32 focus_code) {
    bool visible;
    if (!begin_tool_window(app, name, shown, focus_request, focus_code, &visible)) return;
    if (visible) ImGui::TextDisabled("%s", name);
    AreaWindowEnd();
}

static void draw_threads_and_modules(AppState* app) {
    DrawThreadsWindow(&app->settings->threads_window, app);
    DrawModulesWindow(&app->settings->modules_window, app);
}

// Watch windows 1 to 8 (DrawWatchWindow when shown, DrawValueViewWindows in any case, when they come).
static void draw_watch_windows(AppState* app) {
    for (u32 i = 0; i < kWatchWindowCount; i++) {
        WatchWindow* w = &app->watch_windows[i];
        stand_in_window(app, w->title, &w->ShowWnd, &w->focus_request, kFocusedWatchFirst + i);
    }
}

static void draw_memory_windows(AppState* app) {
    for (u32 i = 0; i < kMemoryWindowCount; i++) DrawMemoryWindow(app, &app->memory_windows[i]);
}

// The Registers window, with the current stop's registers and the previous stop's.
static void draw_registers_window(AppState* app) { DrawRegistersWindowFrame(&app->settings->registers_window, app); }

static void draw_call_stack_breakpoints_output(AppState* app) {
    Settings* s = app->settings;
    DrawCallStackWindow(&s->call_stack_window, app);
    DrawBreakpointsWindow(app, app->target_state);
    DrawOutputWindow(&s->output_window, app);
}

// The disassembly window (DrawDisassemblyWindow when it comes).
static void draw_disassembly_window(AppState* app) {
    DisassemblyView* d = &app->disassembly;
    if (!d->ShowWnd) return;
    if (d->requests.request[kTextRequestFocus]) {
        ImGui::SetNextWindowFocus();
        d->requests.request[kTextRequestFocus] = 0;
    }
    bool open = true;
    if (AreaWindowBegin("Disassembly", &open, kToolWindowFlags)) {
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) {
            app->focused_window = kFocusedDisassembly;
            d->last_focused = 1;
        }
        ImGui::TextDisabled("Disassembly");
    }
    AreaWindowEnd();
    if (!open) {
        d->ShowWnd = 0;
        d->last_focused = 0;
    }
}

// One source file's lines with the stop line marked (DrawSourceFileWindows when it comes).
static void draw_source_lines(AppState* app, SourceFile* file) {
    TextView* view = &file->view;
    bool stop_here = app->stop_mark.file_hash == file->path_hash && app->stop_mark.line != 0;
    ImGuiListClipper clipper;
    clipper.Begin(view->lines ? view->line_count : 0);
    if (file->pending_line >= 0) {
        float line_height = ImGui::GetTextLineHeightWithSpacing();
        float target = (float)file->pending_line * line_height - ImGui::GetWindowHeight() * 0.5f;
        ImGui::SetScrollY(target > 0.0f ? target : 0.0f);
        file->pending_line = -1;
    }
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
            const LineSlice& line = view->lines[i];
            i32 length = line.length;
            while (length > 0 && (line.start[length - 1] == '\n' || line.start[length - 1] == '\r')) length--;
            bool current = stop_here && (u32)i + 1 == app->stop_mark.line;
            ImGui::TextDisabled("%5d", i + 1);
            ImGui::SameLine();
            if (current) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.86f, 0.3f, 1.0f));
            ImGui::TextUnformatted(current ? "=>" : "  ");
            ImGui::SameLine();
            ImGui::TextUnformatted(line.start, line.start + length);
            if (current) ImGui::PopStyleColor();
        }
    }
}

static void draw_source_windows(AppState* app) {
    SourceFilePool* pool = &app->source_files;
    for (SourceFile* file = pool->open_list; file; file = file->next) {
        if (file->requests[kSourceRequestFocus]) ImGui::SetNextWindowFocus();
        if (file->requests[kSourceRequestSelectTab]) AreaWindowSelectNext();
        file->requests[kSourceRequestFocus] = 0;
        file->requests[kSourceRequestSelectTab] = 0;
        bool open = true;
        if (AreaWindowBegin(file->label, &open, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavFocus)) {
            pool->current = file;
            if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) {
                app->focused_window = kFocusedSource;
                pool->focused = file;
                app->disassembly.last_focused = 0;
            }
            draw_source_lines(app, file);
        }
        AreaWindowEnd();
        if (!open) {
            CloseSourceFile(app, file);
            break;  // the list changed; the others are drawn next frame
        }
    }
}

void AppDrawWindows(AppState* app) {
    draw_threads_and_modules(app);
    draw_watch_windows(app);
    draw_memory_windows(app);
    draw_registers_window(app);
    draw_call_stack_breakpoints_output(app);
    ImFont* text_font = app->settings->text_font.font;
    if (text_font) ImGui::PushFont(text_font);
    draw_disassembly_window(app);
    draw_source_windows(app);
    if (text_font) ImGui::PopFont();
}
