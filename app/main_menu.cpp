// The main window's menu bar until the debugger's own menus come: the run and step commands, the windows,
// the layouts, and the status text of the target.
#include <stdio.h>

#include "app/app_frame.h"
#include "app/frame_shortcuts.h"
#include "app/layout_files.h"
#include "imgui.h"
#include "session/debug_reason_text.h"
#include "ui/readme.h"

// The run and step commands of the Control menu, with the menu's run reasons.
static void control_menu(AppState* app) {
    const FrameActions& act = g_FrameActions;
    SessionConfig* config = SessionConfigCurrent(app);
    bool stopped = DebugIsStopped(app);
    bool running = app->target_state == kTargetRunning;
    bool none = app->target_state == kTargetNone;
    // With no target, the F5 item starts the current configuration and is enabled only when there
    // is one with a command; otherwise it continues, enabled only while stopped, and acts only if
    // the target is still stopped when clicked.
    if (none) {
        // The third argument of start is 0 here and 1 for the starts made by the step items below,
        // each with its own run reason.
        if (ImGui::MenuItem("\xee\x80\x89Start Debugging", "F5", false, config && config->command))
            act.start(app, config, 0, kRunStartMenu);
    } else if (ImGui::MenuItem("\xee\x80\x89" "Continue", "F5", false, stopped) && DebugIsStopped(app)) {
        act.continue_run(app, kRunContinueMenu, 0);
    }
    // With no target the Stop item is drawn disabled; otherwise its label and action follow
    // attached: an attached process is detached, a launched one terminated.
    if (none)
        ImGui::MenuItem("\xee\x80\x8bStop Debugging", "Shift+F5", false, false);
    else if (app->attached && ImGui::MenuItem("\xee\x80\x8bStop Debugging (Detach)", "Shift+F5"))
        act.detach(app);
    else if (!app->attached && ImGui::MenuItem("\xee\x80\x8bStop Debugging (Terminate)", "Shift+F5"))
        act.terminate(app);
    // Restart is offered only for a target that was launched, not attached.
    if (ImGui::MenuItem("\xee\x80\x88Restart", "Ctrl+Shift+F5", false, !none && !app->attached))
        act.restart(app, kRunRestartMenu);
    if (ImGui::MenuItem("\xee\x80\x8a" "Break", "Ctrl+Shift+X", false, running) && app->target_state == kTargetRunning)
        act.break_in(app, kRunBreakMenu);
    ImGui::Separator();
    // Step Over and Step Into step a stopped target; with no target they start the configuration
    // with the start flag 1 and a step reason, and while it runs they are disabled.
    if (ImGui::MenuItem("\xee\x80\x85Step Over (Line)", "F10", false, none || stopped)) {
        if (DebugIsStopped(app))
            act.step_over(app, kRunStepOverLineMenu, 0);
        else if (app->target_state == kTargetNone && config)
            act.start(app, config, 1, kRunStartStepOverMenu);
    }
    if (ImGui::MenuItem("\xee\x80\x86Step Into (Line)", "F11", false, none || stopped)) {
        if (DebugIsStopped(app))
            act.step_into(app, kRunStepIntoLineMenu, 0);
        else if (app->target_state == kTargetNone && config)
            act.start(app, config, 1, kRunStartStepIntoMenu);
    }
    // Step Out has no start form: it is enabled only while stopped.
    if (ImGui::MenuItem("\xee\x80\x87Step Out", "Shift+F11", false, stopped) && DebugIsStopped(app))
        act.step_out(app, kRunStepOutMenu);
    ImGui::Separator();
    // Any nonzero SourceLock shows as checked; a click stores 0 or 1.
    bool source_mode = app->settings->SourceLock != 0;
    if (ImGui::MenuItem("Source Mode", nullptr, source_mode)) app->settings->SourceLock = !source_mode;
}

// A click flips shown between 0 and 1 and sets the focus request both when showing and when
// hiding.
static void window_item(const char* label, const char* shortcut, u8* shown, u8* focus_request) {
    if (ImGui::MenuItem(label, shortcut, *shown != 0)) {
        *shown = !*shown;
        *focus_request = 1;
    }
}

// The Save Layout submenu: per slot a Save button, its name and a Delete button.
static void save_layout_menu(AppShell* shell) {
    LayoutSlot* slots = shell->settings->layout_slots;
    for (u32 i = 0; i < kLayoutSlotCount; i++) {
        // The ten rows repeat the same labels, so the slot number keeps their IDs apart.
        ImGui::PushID((int)i);
        // Saves under the name now in the box; a failed save returns false, is ignored here and
        // leaves the slot as it was.
        if (ImGui::Button("Save")) LayoutSave(shell->settings, shell->settings_folder, i);
        ImGui::SameLine();
        // Unused slots show their name in grey. Save has already run, so the push and the pop
        // below read the same used flag; Delete runs only after the pop.
        if (!slots[i].used) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 10.0f);
        // Only the menu name is edited here: file_name keeps the name the slot was saved or found
        // under, so loading and deleting still find the old file until the next save.
        ImGui::InputText("##layoutinput", slots[i].name, sizeof(slots[i].name), ImGuiInputTextFlags_CallbackCharFilter,
                         [](ImGuiInputTextCallbackData* data) -> int {
                             // Characters a file name cannot hold.
                             ImWchar c = data->EventChar;
                             // Returning 1 drops the typed character; those listed are the ones
                             // Windows file names cannot hold, and characters from 256 up pass.
                             return c < 256 && strchr("\"*/:<>?\\|", (int)c) ? 1 : 0;
                         });
        if (!slots[i].used) ImGui::PopStyleColor();
        ImGui::SameLine();
        // Removes the slot's file and resets the slot to "Layout<d>", not used.
        if (ImGui::Button("Delete")) LayoutDelete(slots, shell->settings_folder, i);
        ImGui::PopID();
    }
}

static void window_menu(AppState* app, AppShell* shell) {
    Settings* s = app->settings;
    // MenuItem only shows the shortcut text; the Ctrl+L chords are not handled by this menu.
    window_item("Threads", "Ctrl+L, Ctrl+T", &s->threads_window.ShowWnd, &s->threads_window.focus_request);
    window_item("Modules", "Ctrl+L, Ctrl+U", &s->modules_window.ShowWnd, &s->modules_window.focus_request);
    // Only the first watch and memory windows appear at the top level; all of them are listed
    // under More.
    window_item(app->watch_windows[0].title, "Ctrl+L, Ctrl+K", &app->watch_windows[0].ShowWnd,
                &app->watch_windows[0].focus_request);
    window_item(app->memory_windows[0].title, "Ctrl+L, Ctrl+M", &app->memory_windows[0].ShowWnd,
                &app->memory_windows[0].focus_request);
    window_item("Registers", "Ctrl+L, Ctrl+R", &s->registers_window.ShowWnd, &s->registers_window.focus_request);
    window_item("Call Stack", "Ctrl+L, Ctrl+C", &s->call_stack_window.ShowWnd, &s->call_stack_window.focus_request);
    window_item("Breakpoints", "Ctrl+L, Ctrl+B", &app->breakpoints_window_shown, &app->breakpoints_window_focus_request);
    window_item("Output", "Ctrl+L, Ctrl+O", &s->output_window.ShowWnd, &s->output_window.focus_request);
    // The Disassembly window is focused through its text request slot instead of a focus_request
    // field.
    window_item("Disassembly", "Ctrl+L, Ctrl+D", &app->disassembly.ShowWnd,
                &app->disassembly.requests.request[kTextRequestFocus]);
    if (ImGui::BeginMenu("More")) {
        for (u32 i = 0; i < kWatchWindowCount; i++)
            window_item(app->watch_windows[i].title, i == 0 ? "Ctrl+L, Ctrl+K" : nullptr, &app->watch_windows[i].ShowWnd,
                        &app->watch_windows[i].focus_request);
        ImGui::Separator();
        for (u32 i = 0; i < kMemoryWindowCount; i++)
            window_item(app->memory_windows[i].title, i == 0 ? "Ctrl+L, Ctrl+M" : nullptr,
                        &app->memory_windows[i].ShowWnd, &app->memory_windows[i].focus_request);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu("Save Layout")) {
        save_layout_menu(shell);
        ImGui::EndMenu();
    }
    // One load item per used slot; a click only records the slot in layout_load_request and the
    // menu loads nothing itself.
    for (u32 i = 0; i < kLayoutSlotCount; i++) {
        const LayoutSlot* slot = &s->layout_slots[i];
        if (!slot->used) continue;
        char shortcut[8];
        // Slot 3 gives "Ctrl+3"; six characters and the NUL fit the 8 bytes.
        snprintf(shortcut, sizeof(shortcut), "Ctrl+%u", i);
        ImGui::PushID((int)i);
        // Two slots may carry the same name, so the slot number keeps their items apart.
        if (ImGui::MenuItem(slot->name, shortcut)) shell->layout_load_request = (i32)i;
        ImGui::PopID();
    }
    // Restoring the default only sets first_run, the same flag a first start sets; the layout is
    // applied outside this menu.
    if (ImGui::MenuItem("Restore Default Layout")) shell->first_run = 1;
}

// The status text of the target: why it stopped or why it runs, or its exit code; false when there is none.
static bool status_text(AppState* app, char* out, u32 size, ImVec4* colour) {
    bool pid = app->settings->StatusTextShowPID != 0;
    if (app->target_state == kTargetNone) {
        // An exit code of -1 means no status: nothing is drawn.
        if (app->exit_code == -1) return false;
        if (app->exit_code == 0) {
            snprintf(out, size, "Program halted with exit code 0");
            *colour = ImVec4(40 / 255.0f, 202 / 255.0f, 0.0f, 1.0f);
        } else {
            // The code is printed as unsigned in hex and decimal: an exit code of 3 gives
            // "0x00000003 (3)".
            snprintf(out, size, "Program halted with exit code 0x%08X (%u)", (u32)app->exit_code, (u32)app->exit_code);
            *colour = ImVec4(1.0f, 0.0f, 0.0f, 0.5f);
        }
        return true;
    }
    // An exception's message replaces the state text whether the target is stopped or running.
    if (app->reason == kStopReasonException) {
        if (pid)
            snprintf(out, size, "[PID:%u] %s", app->process_id, app->exception.message);
        else
            snprintf(out, size, " %s", app->exception.message);
        *colour = ImVec4(1.0f, 0.0f, 0.0f, 0.5f);
        return true;
    }
    bool stopped = DebugIsStopped(app);
    // Stop reasons are worded with the run mode as well; run reasons by the reason alone.
    const char* text = stopped ? DebugStopReasonText((i32)app->reason, app->run_mode) : DebugRunReasonText((i32)app->reason);
    const char* state = stopped ? "SUSPENDED" : "EXECUTING";
    if (pid)
        snprintf(out, size, "[%s][PID:%u] %s", state, app->process_id, text);
    else
        snprintf(out, size, "[%s] %s", state, text);
    *colour = stopped ? ImVec4(202 / 255.0f, 131 / 255.0f, 0.0f, 1.0f) : ImVec4(202 / 255.0f, 81 / 255.0f, 0.0f, 1.0f);
    return true;
}

static void draw_status(AppState* app, float height) {
    // Longer status text is cut by snprintf at this size.
    char text[4096];
    ImVec4 colour;
    if (!status_text(app, text, sizeof(text), &colour)) return;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The coloured band runs from the cursor to the window's right edge, one bar high, behind the
    // text drawn next.
    ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), pos.y + height),
                                              ImGui::GetColorU32(colour), ImGui::GetStyle().FrameRounding);
    ImGui::TextUnformatted(text);
}

// Returns the height the status strip takes at the bottom of the viewport, 0 when the status is
// shown in the menu bar.
float DrawShellMenuBar(AppState* app, u32 target_state) {
    AppShell* shell = &g_AppShell;
    Settings* s = app->settings;
    float bar_height = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2.0f;
    if (ImGui::BeginMenuBar()) {
        if (ImGui::BeginMenu("Session")) {
            // Exit posts WM_CLOSE, so it goes through the window's own close handling instead of
            // leaving from inside the frame.
            if (ImGui::MenuItem("Exit")) PostMessageW(shell->main_window, WM_CLOSE, 0, 0);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Control")) {
            control_menu(app);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Window")) {
            window_menu(app, shell);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Help")) {
            ImGui::Text("Kestrune");
            ImGui::Text("Version: %d.%d.%d.%d", KESTRUNE_VERSION_MAJOR, KESTRUNE_VERSION_MINOR, KESTRUNE_VERSION_PATCH,
                        KESTRUNE_VERSION_TWEAK);
            ImGui::Separator();
            if (ImGui::MenuItem("Help", "F1")) OpenReadme();
            ImGui::EndMenu();
        }
        if (s->StatusTextPosTop) {
            // The status is set off from the menus by a gap as wide as the bar is high.
            ImGui::SameLine(0.0f, bar_height);
            draw_status(app, bar_height);
        }
        ImGui::EndMenuBar();
    }
    if (s->StatusTextPosTop) return 0.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // A borderless window pinned across the bottom bar_height pixels of the main viewport, as wide
    // as the viewport.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, viewport->Pos.y + viewport->Size.y - bar_height));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, bar_height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("##lowerstat", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoCollapse);
    // Begin has already read both style values, so they are popped before the status is drawn.
    ImGui::PopStyleVar(2);
    draw_status(app, bar_height);
    ImGui::End();
    return bar_height;
}
