// The source windows: a tab per open file in the source area.
#include "ui/code/source_windows.h"

#include <string.h>

#include "engine/interface/run_interface.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/settings/settings.h"
#include "ui/code/code_window_actions.h"
#include "ui/code/source_file_load.h"
#include "ui/code/source_tab_order.h"
#include "ui/common/frame_requests.h"
#include "ui/common/window_decorations.h"
#include "ui/menus/toolbar.h"
#include "ui/text_view/text_view_draw.h"
#include "ui/text_view/text_view_model.h"
#include "ui/watch/watch_list_ops.h"


// This is declared here for DrawFileWindow, which calls it after the view has been drawn and its
// requests handled.
void HoverEvaluationRest(AppState* app, SourceFile* file);

// Alt, or Shift without Ctrl, cancels every action. Examples: F9 toggles, Ctrl+F9 toggles enabled,
// Ctrl+F10 runs to the cursor, Ctrl+Shift+F10 sets the next statement, and Ctrl+Shift+F9 or a
// plain F10 does nothing.
CodeKeyAction SourceKeyActionFor(bool f9, bool f10, bool ctrl, bool shift, bool alt) {
    if (alt || (shift && !ctrl)) return kCodeKeyNone;
    if (f9 && !ctrl) return kCodeKeyToggleBreakpoint;
    if (f9 && ctrl && !shift) return kCodeKeyToggleBreakpointEnabled;
    if (f10 && ctrl && !shift) return kCodeKeyRunToCursor;
    if (f10 && ctrl && shift) return kCodeKeySetNextStatement;
    return kCodeKeyNone;
}

// The tab whose tool-tip timer runs; one timer for every tab.
static SourceFile* g_hovered_tab = nullptr;
// This holds the seconds the mouse has rested on g_hovered_tab, summed from frame times.
static f32 g_tab_hover_time = 0.0f;
// The file whose tab opened the tab menu, and the request to open it where the menu is drawn (a
// selected tab's body has its own place in the ID stack).
static SourceFile* g_tab_menu_file = nullptr;
// The flag is set on a right-button release over a tab and consumed by TabMenu in the same frame.
static bool g_open_tab_menu = false;

static void SetNextStatement(AppState* app, SourceFile* file, u32 line, u32 reason) {
    DebugSetNextStatement(app, 0, file->path, line, reason);
}

// The first request the view left is acted on and cleared, else the keys.
static void ActOnRequests(AppState* app, SourceFile* file, bool focused) {
    TextView* view = &file->view;
    // The view's cursor line is 0-based, and the actions take it 1-based.
    const u32 line = static_cast<u32>(TextViewGetCursor(view).line + 1);
    // Only the first set request, in this fixed order, is handled and cleared each frame. Any
    // other request stays set for a later frame.
    if (view->gutter_click) {
        u32 clicked = view->gutter_click;
        view->gutter_click = 0;
        BreakpointAddOrToggleAtLine(app, file->path, file->path_hash, clicked, 1);
    } else if (view->run_to_cursor) {
        view->run_to_cursor = 0;
        DebugRunToLocation(app, file->path, line, kRunToFromMenu);
    } else if (view->set_next_statement) {
        view->set_next_statement = 0;
        SetNextStatement(app, file, line, kStopReasonSetNextStatementMenu);
    } else if (view->breakpoint_line_to_toggle) {
        u32 toggle = view->breakpoint_line_to_toggle;
        view->breakpoint_line_to_toggle = 0;
        BreakpointToggleAtLine(app, file, toggle);
    } else if (view->breakpoint_to_edit_id) {
        u32 id = view->breakpoint_to_edit_id;
        view->breakpoint_to_edit_id = 0;
        OpenBreakpointDialogFor(app, id);
    } else if (view->add_watch) {
        view->add_watch = 0;
        AddWatchFromView(app, view);
    } else if (focused && view->keyboard_claimed) {
        const ImGuiIO& io = ImGui::GetIO();
        // With repeat enabled, a held F9 or F10 repeats its action.
        CodeKeyAction action = SourceKeyActionFor(ImGui::IsKeyPressed(kKeyF9, true), ImGui::IsKeyPressed(kKeyF10, true),
                                                    io.KeyCtrl, io.KeyShift, io.KeyAlt);
        switch (action) {
        case kCodeKeyToggleBreakpoint: BreakpointAddOrToggleAtLine(app, file->path, file->path_hash, line, 1); break;
        case kCodeKeyToggleBreakpointEnabled: BreakpointToggleAtLine(app, file, line); break;
        case kCodeKeyRunToCursor: DebugRunToLocation(app, file->path, line, kRunToFromKey); break;
        case kCodeKeySetNextStatement: SetNextStatement(app, file, line, kStopReasonSetNextStatementKey); break;
        default: break;
        }
    }
}

// The tab's tool-tip (the path, after the mouse rests 0.5 s) and the right-button release that opens
// the tab menu; true while the mouse is on the tab.
static bool TabHover(SourceFile* file) {
    if (!ImGui::IsItemHovered()) return false;
    // Moving to another tab restarts the timer from zero.
    if (g_hovered_tab != file) {
        g_hovered_tab = file;
        g_tab_hover_time = 0.0f;
    }
    g_tab_hover_time += ImGui::GetIO().DeltaTime;
    if (g_tab_hover_time >= kSourceTabTooltipDelay) ImGui::SetTooltip("%s", file->path);
    else UiRequestNextFrame();
    if (ImGui::IsMouseReleased(1)) {
        g_tab_menu_file = file;
        g_open_tab_menu = true;
    }
    return true;
}

// The body of the selected file's tab.
static void DrawFileWindow(AppState* app, SourceFile* file, const u8* requests) {
    SourceFilePool* pool = &app->source_files;
    // The focus request has to be set before BeginChild so that it applies to the child window.
    if (requests[kSourceRequestFocus]) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.0f, 4.0f));
    ImGui::BeginChild("##source", ImVec2(0.0f, 0.0f), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavInputs |
                          ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    if (focused) {
        DrawWindowFocusOverlay(app->settings);
        app->focused_window = kFocusedSource;
        pool->focused = file;
        // Clearing this makes the source window the last-focused code window, so the toolbar is
        // drawn here.
        app->disassembly.last_focused = 0;
    }
    // The checksum comparison runs once after each successful read, not on every frame.
    if (file->recheck) {
        file->matches = SourceFileChecksumMatches(file) ? 1 : 0;
        file->recheck = 0;
    }
    if (!file->matches && app->target_state != kTargetNone) {
        ImGui::TextColored(kChecksumWarningColour, "%s", kChecksumWarningText);
    }
    // The toolbar stands in the code window that had the focus last.
    if (app->settings && app->settings->ShowToolbar && !app->disassembly.last_focused) DrawToolbar(app);
    TextViewPalette palette = TextViewPaletteFromSettings(app->settings);
    TextViewPopupRequests popups;
    // The view receives this frame's copies of the file's requests, which the tab loop has already
    // taken and cleared.
    popups.request[kTextRequestFocus] = requests[kSourceRequestFocus];
    popups.request[kTextRequestGoTo] = requests[kSourceRequestGoTo];
    popups.request[kTextRequestFind] = requests[kSourceRequestFind];
    popups.request[kTextRequestFindNext] = requests[kSourceRequestFindNext];
    popups.request[kTextRequestFindPrevious] = requests[kSourceRequestFindPrevious];
    TextViewRender(&file->view, app, file->path_hash, "TextEditor", &palette, &popups, false, false, false,
                   ImVec2(0.0f, 0.0f), false);
    // Requests run after the render, so anything the view set in this frame is acted on in the
    // same frame.
    ActOnRequests(app, file, focused);
    HoverEvaluationRest(app, file);
    ImGui::EndChild();
}

static void TabMenu(AppState* app, SourceFile** close_file, SourceFile** close_others) {
    if (g_open_tab_menu) ImGui::OpenPopup("##txttabmenu");
    // The open request lasts one frame only.
    g_open_tab_menu = false;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    if (ImGui::BeginPopup("##txttabmenu")) {
        SourceFile* file = g_tab_menu_file;
        // file can be null, and then the close items pass null, which DrawSourceFileWindows
        // ignores.
        if (ImGui::MenuItem("Copy Full Path") && file) ImGui::SetClipboardText(file->path);
        ImGui::Separator();
        if (ImGui::MenuItem("Close")) *close_file = file;
        if (ImGui::MenuItem("Close All But This")) *close_others = file;
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
}

// This is a linear walk of the open list, used to skip a file that was closed after it was chosen.
static bool IsOpen(const SourceFilePool* pool, const SourceFile* file) {
    for (const SourceFile* f = pool->open_list; f; f = f->next) {
        if (f == file) return true;
    }
    return false;
}

void DrawSourceFileWindows(AppState* app) {
    SourceFilePool* pool = &app->source_files;
    // The request is read and cleared first, so a request raised during this frame is kept for the
    // next one.
    const bool focus_next = pool->focus_next_request != 0;
    pool->focus_next_request = 0;
    // This is cleared every frame; DrawFileWindow sets it again while a source window holds focus.
    pool->focused = nullptr;
    SourceFile* close_file = nullptr;
    SourceFile* close_others = nullptr;
    bool tab_hovered = false;

    if (pool->open_list &&
        ImGui::BeginTabBar("##sourcefiles", ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_FittingPolicyScroll |
                                                ImGuiTabBarFlags_TabListPopupButton)) {
        // From the leftmost tab on: files that appear in the same frame (a session's) line up as the
        // list has them.
        static SourceFile* in_order[kSourceFilePoolSize];
        u32 count = SourceTabsInOrder(pool, in_order, kSourceFilePoolSize);
        for (u32 i = 0; i < count; i++) {
            SourceFile* file = in_order[i];
            {
                TicketLockGuard guard(&pool->lock);
                if (file->pending_line >= 0) {
                    TextViewSetCursor(&file->view, TextPosition{file->pending_line, 0});
                    TextViewEnsureCursorVisible(&file->view, true);
                    file->pending_line = -1;
                }
            }
            // Every file with a tab gets its reload check before it is drawn, whether or not its
            // tab is visible.
            SourceFileCheckReload(app, file);
            u8 requests[kSourceRequestCount];
            // The requests are copied and cleared before drawing, so requests raised while drawing
            // survive to the next frame.
            memcpy(requests, file->requests, sizeof(requests));
            memset(file->requests, 0, sizeof(file->requests));

            // A tab comes to the front the frame after it is selected: a focus request waits for it.
            ImGuiTabItemFlags flags = ImGuiTabItemFlags_NoTooltip;
            if (requests[kSourceRequestFocus] || requests[kSourceRequestSelectTab]) flags |= ImGuiTabItemFlags_SetSelected;
            bool open = true;
            bool visible = ImGui::BeginTabItem(file->label, &open, flags);
            tab_hovered = TabHover(file) || tab_hovered;
            if (visible) {
                pool->current = file;
                DrawFileWindow(app, file, requests);
                ImGui::EndTabItem();
            } else if (requests[kSourceRequestFocus]) {
                // A tab that is not shown puts its focus request back, so the focus follows once
                // the tab comes to the front.
                file->requests[kSourceRequestFocus] = 1;
            }
            // Closing waits until after the tab bar, so the list is not changed while in_order is
            // being walked.
            if (!open) close_file = file;
        }
        // This runs only after every file's tab has been submitted.
        SourceTabsKeepOrder(pool);
        TabMenu(app, &close_file, &close_others);
        ImGui::EndTabBar();
    }
    // With no tab under the mouse, the timer's owner is forgotten, so the next hover starts from
    // zero.
    if (!tab_hovered) g_hovered_tab = nullptr;

    if (close_file && IsOpen(pool, close_file)) CloseSourceFile(app, close_file);
    if (close_others && IsOpen(pool, close_others)) {
        for (SourceFile* file = pool->open_list; file;) {
            // next is saved before the close, because the close may unlink file from the list.
            SourceFile* next = file->next;
            if (file != close_others) CloseSourceFile(app, file);
            file = next;
        }
    }
    if (close_file || close_others) g_tab_menu_file = nullptr;
    // When no tab became current, the head of the open list, which is the rightmost tab, takes its
    // place.
    if (!pool->current) pool->current = pool->open_list;
    if (focus_next && pool->current) {
        // Focus and selection are both requested, so the tab comes to the front first and is
        // focused on a later frame.
        pool->current->requests[kSourceRequestFocus] = 1;
        pool->current->requests[kSourceRequestSelectTab] = 1;
    }
}
