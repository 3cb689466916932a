// The main menu bar and its menus after Session (whose menu is session_menu.cpp).
#include "ui/menus/main_menu.h"

#include <stdio.h>

#include "foundation/text_helpers.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/settings/settings.h"
#include "ui/code/source_windows.h"
#include "ui/menus/menu_host.h"
#include "ui/menus/menu_items.h"
#include "ui/menus/menu_widgets.h"
#include "ui/menus/run_actions.h"
#include "ui/menus/session_menu.h"
#include "ui/menus/status_text.h"

// --- Source File ---------------------------------------------------------------------------------------------

void SourceFileMenuAct(AppState* app, u32 item) {
    // There may be no current file; the items that need one then do nothing.
    SourceFile* file = app->source_files.current;
    DisassemblyView* disassembly = &app->disassembly;
    // Find goes to the disassembly when its last_focused is set, otherwise to the current source
    // file.
    bool disassembly_focused = disassembly->last_focused != 0;
    switch (item) {
    case kSourceOpen: ShowOpenSourceFilesDialog(app); break;
    case kSourceReload:
        // Only a flag is set; the reload itself is left to whatever reads the file's reload field.
        if (file) file->reload = 1;
        break;
    case kSourceFind:
        if (disassembly_focused) {
            disassembly->requests.request[kTextRequestFind] = 1;
        } else if (file) {
            // The focus request goes with each source request so that the file's window is brought
            // forward as it acts.
            file->requests[kSourceRequestFocus] = 1;
            file->requests[kSourceRequestFind] = 1;
        }
        break;
    case kSourceFindNext:
    case kSourceFindPrev:
        if (file) {
            file->requests[kSourceRequestFocus] = 1;
            // The two items share this case; item picks the matching request.
            file->requests[item == kSourceFindNext ? kSourceRequestFindNext : kSourceRequestFindPrevious] = 1;
        }
        break;
    case kSourceGotoAddress:
        // Go To Address acts only while the target is stopped; in any other state the click does
        // nothing.
        if (app->target_state == kTargetStopped) {
            disassembly->requests.request[kTextRequestFocus] = 1;
            disassembly->requests.request[kTextRequestGoTo] = 1;
        }
        break;
    case kSourceGotoLine:
        if (file) {
            file->requests[kSourceRequestFocus] = 1;
            file->requests[kSourceRequestGoTo] = 1;
        }
        break;
    default: break;
    }
}

// The items of a menu's table in order, each click acted on; a separator after the two items named.
static void DrawItemTable(AppState* app, const MenuItemState* items, u32 count, u32 separator_after_a,
                          u32 separator_after_b, void (*act)(AppState* app, u32 item)) {
    for (u32 i = 0; i < count; i++) {
        // The table index i is passed as the item, so each item constant must equal its position
        // in the table.
        if (MenuItemFromState(items[i])) act(app, i);
        // For example, the Source File menu gets a separator after Reload and another after Find
        // Previous.
        if (i == separator_after_a || i == separator_after_b) ImGui::Separator();
    }
}

void DrawSourceFileMenu(AppState* app, u32 target_state) {
    if (!ImGui::BeginMenu("Source File")) return;
    MenuItemState items[kSourceItemCount];
    // SourceFileMenuItems fills the item states from the app and target state; the click handling
    // is done by SourceFileMenuAct.
    SourceFileMenuItems(app, target_state, items);
    DrawItemTable(app, items, kSourceItemCount, kSourceReload, kSourceFindPrev, SourceFileMenuAct);
    ImGui::EndMenu();
}

// --- Control -------------------------------------------------------------------------------------------------

void ControlMenuAct(AppState* app, u32 item) {
    bool none = app->target_state == kTargetNone;
    bool stopped = DebugIsStopped(app);
    switch (item) {
    case kControlStart: RunStartCurrent(app, 0, kRunStartMenu); break;
    case kControlContinue:
        // Continue does nothing unless the target is stopped.
        if (stopped) DebugContinue(app, kRunContinueMenu, 0);
        break;
    case kControlStopTerminate:
        // Stop terminates a process started by the debugger and detaches from an attached one;
        // with no target both do nothing.
        if (!none && !app->attached) RunTerminate(app);
        break;
    case kControlStopDetach:
        if (!none && app->attached) DebugDetach(app);
        break;
    case kControlRestart: DebugRestart(app, kRunRestartMenu); break;
    case kControlBreak: RunBreak(app, kRunBreakMenu); break;
    // RunStepOrStart is given two run codes, one used when it steps and one when it starts by
    // stepping.
    case kControlStepOverLine: RunStepOrStart(app, kStepOverLine, kRunStepOverLineMenu, kRunStartStepOverMenu); break;
    case kControlStepOverInstruction: RunStep(app, kStepOverInstruction, kRunStepOverInstructionMenu); break;
    case kControlStepIntoLine: RunStepOrStart(app, kStepIntoLine, kRunStepIntoLineMenu, kRunStartStepIntoMenu); break;
    case kControlStepIntoInstruction: RunStep(app, kStepIntoInstruction, kRunStepIntoInstructionMenu); break;
    case kControlStepOut: RunStep(app, kStepOut, kRunStepOutMenu); break;
    case kControlSourceMode:
        // Without settings the click does nothing; otherwise SourceLock is flipped.
        if (app->settings) app->settings->SourceLock = !app->settings->SourceLock;
        break;
    default: break;
    }
}

void DrawControlMenu(AppState* app, u32 target_state) {
    if (!ImGui::BeginMenu("Control")) return;
    MenuItemState items[kControlItemCount];
    ControlMenuItems(app, target_state, items);
    DrawItemTable(app, items, kControlItemCount, kControlBreak, kControlStepOut, ControlMenuAct);
    ImGui::EndMenu();
}

// --- Window --------------------------------------------------------------------------------------------------

// A window's item: the check mark shows it open; a click toggles it and asks for the focus.
static void WindowItem(const char* label, const char* shortcut, u8* shown, u8* focus_request) {
    // The check mark mirrors *shown; only a click toggles the window and sets its focus request.
    if (!ImGui::MenuItem(label, shortcut, *shown != 0)) return;
    *shown = !*shown;
    *focus_request = 1;
}

static void WatchItem(WatchWindow* window, const char* shortcut) {
    WindowItem(window->title, shortcut, &window->ShowWnd, &window->focus_request);
}

static void MemoryItem(MemoryWindow* window, const char* shortcut) {
    WindowItem(window->title, shortcut, &window->ShowWnd, &window->focus_request);
}

void DrawStyleMenu(AppState* app) {
    Settings* s = app->settings;
    // With no default font pointer set in the menu host, nullptr is passed to the font pickers.
    ImFont* default_font = g_MenuHost.default_font ? *g_MenuHost.default_font : nullptr;
    DrawFontPicker(app, "UI Font", &s->ui_font, default_font);
    if (ImGui::Button("Reset to Defaults##uifont")) g_MenuHost.set_default_font(&s->ui_font);
    if (ImGui::RadioButton("Dark", s->UiStyle == kUiStyleDark)) s->UiStyle = kUiStyleDark;
    ImGui::SameLine();
    if (ImGui::RadioButton("Light", s->UiStyle == kUiStyleLight)) s->UiStyle = kUiStyleLight;
    // A typed size counts on Enter; the step buttons act at once.
    if (ImGui::InputInt("Scrollbar Size (px)", &s->ScrollbarSizePx, 1, 10, ImGuiInputTextFlags_EnterReturnsTrue))
        s->ScrollbarSizePx = clamp_i32(s->ScrollbarSizePx, kScrollbarSizeMin, kScrollbarSizeMax);
    CheckboxU8("Status Text On Top", &s->StatusTextPosTop);
    CheckboxU8("Show Window Focus", &s->ShowWindowFocus);
    CheckboxU8("Show Toolbar", &s->ShowToolbar);
    ImGui::Separator();
    DrawFontPicker(app, "Text Font", &s->text_font, default_font);
    ImGui::ColorEdit3("Foreground Color##fgclr", s->TextForegroundClr, ImGuiColorEditFlags_NoAlpha);
    ImGui::ColorEdit3("Background Color##fgclr", s->TextBackgroundClr, ImGuiColorEditFlags_NoAlpha);
    ImGui::InputInt("Tab Spacing", &s->TextTabSpacing, 1, 1);
    // Clamped every frame, so typed and stepped values both stay within the allowed range.
    s->TextTabSpacing = clamp_i32(s->TextTabSpacing, kTabSpacingMin, kTabSpacingMax);
    CheckboxU8("Evaluate on Hover", &s->EvaluateOnHover);
    // With hover evaluation off the delay is greyed out but keeps its value.
    ImGui::BeginDisabled(!s->EvaluateOnHover);
    ImGui::InputInt("Tool-tip Delay (ms)", &s->TooltipDelayMs, 25, 100);
    ImGui::EndDisabled();
    s->TooltipDelayMs = clamp_i32(s->TooltipDelayMs, kTooltipDelayMin, kTooltipDelayMax);
    if (ImGui::Button("Reset to Defaults##txfont")) {
        g_MenuHost.set_default_font(&s->text_font);
        // The text resets to a light grey on a dark grey: 220/255 ≈ 0.863 for the foreground and
        // 63/255 ≈ 0.247 for the background, the same in all three channels.
        const f32 foreground = 220.0f / 255.0f;
        const f32 background = 63.0f / 255.0f;
        for (u32 i = 0; i < 3; i++) {
            s->TextForegroundClr[i] = foreground;
            s->TextBackgroundClr[i] = background;
        }
        // The colour arrays have a fourth element that ColorEdit3 does not edit; it is set to 1
        // here.
        s->TextForegroundClr[3] = 1.0f;
        s->TextBackgroundClr[3] = 1.0f;
        s->TextTabSpacing = 4;
        s->EvaluateOnHover = 1;
        s->TooltipDelayMs = 400;
    }
}

void DrawSaveLayoutMenu(AppState* app) {
    LayoutSlot* slots = app->settings->layout_slots;
    for (u32 i = 0; i < kLayoutSlotCount; i++) {
        LayoutSlot* slot = &slots[i];
        ImGui::PushID(static_cast<int>(i));
        // Through &&, the slot is marked used only when a settings folder exists and save_layout
        // succeeds; without a folder the click does nothing.
        if (ImGui::Button("Save") && MenuHostHasSettingsFolder() && g_MenuHost.save_layout(i)) slot->used = 1;
        ImGui::SameLine();
        bool free_slot = !slot->used;
        // A free slot's name is drawn grey.
        if (free_slot) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
        // FileNameCharFilter decides which characters the name field accepts.
        ImGui::InputText("##layoutinput", slot->name, sizeof(slot->name), ImGuiInputTextFlags_CallbackCharFilter,
                         FileNameCharFilter);
        if (free_slot) ImGui::PopStyleColor();
        ImGui::SameLine();
        if (ImGui::Button("Delete")) {
            // The saved layout is deleted only for a used slot with a settings folder, but the
            // slot is reset in every case.
            if (slot->used && MenuHostHasSettingsFolder()) g_MenuHost.delete_layout(i);
            LayoutSlotReset(slot, i);
        }
        ImGui::PopID();
    }
}

void DrawWindowMenu(AppState* app) {
    if (!ImGui::BeginMenu("Window")) return;
    Settings* s = app->settings;
    WindowItem("Threads", "Ctrl+L, Ctrl+T", &s->threads_window.ShowWnd, &s->threads_window.focus_request);
    WindowItem("Modules", "Ctrl+L, Ctrl+U", &s->modules_window.ShowWnd, &s->modules_window.focus_request);
    WatchItem(&app->watch_windows[0], "Ctrl+L, Ctrl+K");
    MemoryItem(&app->memory_windows[0], "Ctrl+L, Ctrl+M");
    WindowItem("Registers", "Ctrl+L, Ctrl+R", &s->registers_window.ShowWnd, &s->registers_window.focus_request);
    WindowItem("Call Stack", "Ctrl+L, Ctrl+C", &s->call_stack_window.ShowWnd, &s->call_stack_window.focus_request);
    WindowItem("Breakpoints", "Ctrl+L, Ctrl+B", &app->breakpoints_window_shown, &app->breakpoints_window_focus_request);
    WindowItem("Output", "Ctrl+L, Ctrl+O", &s->output_window.ShowWnd, &s->output_window.focus_request);
    // The disassembly has no focus_request field of its own; its focus text request stands in that
    // place.
    WindowItem("Disassembly", "Ctrl+L, Ctrl+D", &app->disassembly.ShowWnd,
               &app->disassembly.requests.request[kTextRequestFocus]);
    if (ImGui::BeginMenu("More")) {
        // More lists every watch and memory window, the first ones included; only the first shows
        // its shortcut.
        for (u32 i = 0; i < kWatchWindowCount; i++) WatchItem(&app->watch_windows[i], i == 0 ? "Ctrl+L, Ctrl+K" : nullptr);
        ImGui::Separator();
        for (u32 i = 0; i < kMemoryWindowCount; i++)
            MemoryItem(&app->memory_windows[i], i == 0 ? "Ctrl+L, Ctrl+M" : nullptr);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu("Style")) {
        DrawStyleMenu(app);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu("Save Layout")) {
        DrawSaveLayoutMenu(app);
        ImGui::EndMenu();
    }
    for (u32 i = 0; i < kLayoutSlotCount; i++) {
        const LayoutSlot* slot = &s->layout_slots[i];
        if (!slot->used) continue;
        char shortcut[8];
        // "Ctrl+" followed by up to two digits fits the eight bytes; snprintf cuts anything
        // longer.
        snprintf(shortcut, sizeof(shortcut), "Ctrl+%u", i);
        // PushID keeps items apart when two slots have the same name.
        ImGui::PushID(static_cast<int>(i));
        // A click only stores the slot index as a request, and only when the host has given a
        // place for it.
        if (ImGui::MenuItem(slot->name, shortcut) && g_MenuHost.layout_load_request)
            *g_MenuHost.layout_load_request = static_cast<i32>(i);
        ImGui::PopID();
    }
    // Restoring the default layout is asked for by setting the host's first_run flag, when one is
    // given.
    if (ImGui::MenuItem("Restore Default Layout") && g_MenuHost.first_run) *g_MenuHost.first_run = 1;
    ImGui::EndMenu();
}

// --- Help ----------------------------------------------------------------------------------------------------

void DrawHelpMenu(AppState* app) {
    if (!ImGui::BeginMenu("Help")) return;
    ImGui::TextUnformatted("Kestrune, a source-level debugger for 64-bit Windows programs");
    ImGui::Text("Version: %d.%d.%d.%d", KESTRUNE_VERSION_MAJOR, KESTRUNE_VERSION_MINOR, KESTRUNE_VERSION_PATCH,
                KESTRUNE_VERSION_TWEAK);
    ImGui::TextUnformatted("Questions and reports: the project's issue tracker");
    ImGui::Separator();
    // The Help item calls the host's open_readme handler.
    if (ImGui::MenuItem("Help", "F1")) g_MenuHost.open_readme(app);
    ImGui::EndMenu();
}

// --- the bar and the status text -----------------------------------------------------------------------------

// The status text's context menu: where the text goes, and whether it shows the process id.
static void StatusContextItems(Settings* s, bool at_top) {
    // at_top chooses the label, and a click moves the status text to the other place.
    if (ImGui::MenuItem(at_top ? "Move to Bottom" : "Move to Top")) s->StatusTextPosTop = at_top ? 0 : 1;
    ImGui::Separator();
    if (ImGui::MenuItem("Show PID", nullptr, s->StatusTextShowPID != 0)) s->StatusTextShowPID = !s->StatusTextShowPID;
}

// Without docking the host window is the whole background: only a right click on the bar itself opens
// the status text's menu.
static void MenuBarContextPopup(Settings* s) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Only a released right button opens the menu, and only with the mouse inside the menu bar's
    // rectangle. The hover test also passes while an item is active.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
        window->MenuBarRect().Contains(ImGui::GetIO().MousePos))
        ImGui::OpenPopup("##statusmenu");
    if (ImGui::BeginPopup("##statusmenu")) {
        StatusContextItems(s, true);
        ImGui::EndPopup();
    }
}

static void DrawLowerStatusBar(AppState* app, u32 target_state, float height) {
    Settings* s = app->settings;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The window sits on the bottom strip of the main viewport, as tall as the menu bar and as
    // wide as the viewport.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, viewport->Pos.y + viewport->Size.y - height));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, height));
    // The zero rounding and padding must be pushed before Begin, which reads them, and can be
    // popped right after it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    bool open = ImGui::Begin("##lowerstat", nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoCollapse);
    ImGui::PopStyleVar(2);
    if (open) {
        // A right click anywhere in the lower bar opens its menu, which offers Move to Top.
        if (ImGui::BeginPopupContextWindow()) {
            StatusContextItems(s, false);
            ImGui::EndPopup();
        }
        const char* text = nullptr;
        // DrawStatusText returns whether there is text, and gives it through text.
        if (DrawStatusText(app, target_state, height, &text)) {
            // The text is moved down by the frame padding so that it lines up as it would beside a
            // framed widget.
            ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = ImGui::GetStyle().FramePadding.y;
            ImGui::TextUnformatted(text);
        }
    }
    ImGui::End();
}

float DrawMainMenuBar(AppState* app, u32 target_state) {
    Settings* s = app->settings;
    float height = 0.0f;
    if (ImGui::BeginMenuBar()) {
        // The height is read inside the bar. If the bar is not begun it stays 0, and the lower bar
        // is then drawn 0 high.
        height = ImGui::GetCurrentWindow()->MenuBarHeight();
        DrawSessionMenu(app);
        DrawSourceFileMenu(app, target_state);
        DrawControlMenu(app, target_state);
        DrawWindowMenu(app);
        DrawHelpMenu(app);
        if (s->StatusTextPosTop) {
            MenuBarContextPopup(s);
            const char* text = nullptr;
            // The gap before the status text is as wide as the bar is high.
            ImGui::SameLine(0.0f, height);
            if (DrawStatusText(app, target_state, height, &text)) ImGui::TextUnformatted(text);
        }
        ImGui::EndMenuBar();
    }
    // The lower bar is a window of its own, drawn after the menu bar has ended.
    if (!s->StatusTextPosTop) DrawLowerStatusBar(app, target_state, height);
    return height;
}
