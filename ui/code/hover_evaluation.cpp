// Evaluation on hover: the expression under the resting mouse goes to the quick watch, and its value
// shows in a tip below the line.
#include <string.h>

#include "engine/interface/watch_interface.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "session/settings/settings.h"
#include "ui/code/source_windows.h"
#include "ui/common/frame_requests.h"
#include "ui/watch/watch_row_tree.h"
#include "ui/watch/watch_window.h"

// The most text lines the tip is high.
constexpr f32 kHoverTipMaxLines = 16.0f;

bool HoverTipKeepsMouse(ImVec2 mouse, ImVec2 tip, ImVec2 size, f32 font_size) {
    return mouse.x >= tip.x - 16.0f * font_size - 32.0f && mouse.x < tip.x + 1.4f * size.x &&
           mouse.y >= tip.y - 1.7f * size.y && mouse.y < tip.y + 2.7f * size.y;
}

static WatchEntry* QuickWatchEntry(AppState* app) {
    WatchEntryList* list = &app->quick_watch.entries;
    return list->count > 0 ? &list->data[0] : nullptr;
}

// The rows the user expanded belong to the expression they were expanded in: a new one starts collapsed.
static void ForgetExpandedRows(WatchEntry* entry) {
    TicketLockGuard guard(&entry->row_tree.lock);
    entry->row_tree.count = 0;
}

static bool HoverEvaluates(const AppState* app) {
    return DebugIsStopped(app) && app->engine && app->settings && app->settings->EvaluateOnHover;
}

// A menu or a dialog is open (the tip is a tool-tip, never one of them): a tip would cover it.
static bool MenuOpen() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// Step one, after the current file's view has drawn: once the mouse has rested long enough, its
// expression goes to the quick watch.
void HoverEvaluationRest(AppState* app, SourceFile* file) {
    HoverEvaluation* hover = &app->hover;
    if (!HoverEvaluates(app) || file != app->source_files.current) return;
    if (hover->tip_shown && hover->row_expanded) return;
    ImVec2 mouse = ImGui::GetMousePos();
    if (mouse.x == hover->last_mouse[0] && mouse.y == hover->last_mouse[1]) {
        hover->rest_time += ImGui::GetIO().DeltaTime;
    } else {
        hover->rest_time = 0.0f;
        hover->dismissed = 0;
    }
    hover->last_mouse[0] = mouse.x;
    hover->last_mouse[1] = mouse.y;
    // No tip opens under a menu: the rest counts again from its close.
    if (MenuOpen()) {
        hover->rest_time = 0.0f;
        return;
    }
    // The mouse still rests where Escape closed the tip: the same tip must not come back at once.
    if (hover->dismissed) return;
    if (hover->rest_time < static_cast<f32>(app->settings->TooltipDelayMs) / 1000.0f) {
        // The delay runs on the frames' time: frames go on until it has passed.
        UiRequestNextFrame();
        return;
    }

    const char* text = file->view.hovered_expression;
    size_t length = text ? strlen(text) : 0;
    if (length == 0 || length > kHoverEvaluationMax) return;
    WatchEntry* entry = QuickWatchEntry(app);
    if (entry && strcmp(text, entry->expression) != 0) ForgetExpandedRows(entry);
    if (entry && entry->engine_watch) {
        if (strcmp(text, entry->expression) == 0) return;
        WatchEntryChangeExpression(app->engine, entry, text, static_cast<u32>(length));
        hover->tip_shown = 0;
        return;
    }
    if (!entry) entry = WatchListAppend(&app->quick_watch.entries);
    if (entry) WatchEntryRegister(app->engine, entry, &app->quick_watch, text, static_cast<u32>(length));
}

// The quick watch as a tool-tip window at the tip's place: its rows with watch 1's Hexadecimal option.
static WatchWindowDrawResult DrawTip(AppState* app, ImVec2 tip) {
    WatchWindow* quick = &app->quick_watch;
    quick->Hexadecimal = app->watch_windows[0].Hexadecimal;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 4.0f));
    ImGui::SetNextWindowPos(tip);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                        ImVec2(FLT_MAX, kHoverTipMaxLines * ImGui::GetTextLineHeightWithSpacing()));
    ImGuiWindow* view = ImGui::GetCurrentWindow();
    WatchWindowDrawResult result;
    DrawWatchWindow(&result, app, quick, 1);
    ImGui::PopStyleVar();
    // A click in the tip gives it the keyboard focus; the keys belong to the source view.
    const ImGuiWindow* focused = GImGui->NavWindow;
    if (focused && strcmp(focused->RootWindow->Name, quick->title) == 0) ImGui::FocusWindow(view);
    return result;
}

void UpdateHoverEvaluation(AppState* app, f32 hover_tip_y) {
    HoverEvaluation* hover = &app->hover;
    WatchEntry* entry = QuickWatchEntry(app);
    if (!entry) return;
    const ImVec2 mouse = ImGui::GetMousePos();
    // Called inside the view: where its text begins on the screen, which a scroll or a move of the view changes.
    const ImVec2 origin = ImGui::GetCurrentWindow()->DC.CursorStartPos;
    const bool menu_open = MenuOpen();
    bool just_shown = false;
    if (entry->result_state == kWatchStateValue && entry->hover_state != kWatchStateValue && !ImGui::IsMouseDown(0) &&
        !ImGui::IsMouseDown(1) && !menu_open) {
        entry->hover_state = kWatchStateValue;
        if (!hover->tip_shown) {
            hover->tip_position[0] = mouse.x;
            hover->tip_position[1] = hover_tip_y;
            hover->tip_text_origin[0] = origin.x;
            hover->tip_text_origin[1] = origin.y;
            hover->tip_shown = 1;
            just_shown = true;
        }
        hover->row_expanded = 0;
    }
    if (entry->result_state == kWatchStateNoValue && entry->hover_state != kWatchStateNoValue) {
        entry->hover_state = kWatchStateNoValue;
        hover->tip_shown = 0;
    }
    bool closes = false;
    if (hover->tip_shown) {
        const ImVec2 tip(hover->tip_position[0], hover->tip_position[1]);
        const WatchWindowDrawResult drawn = DrawTip(app, tip);
        hover->row_expanded = WatchRowIsExpanded(&entry->row_tree, 0) ? 1 : 0;
        const bool any_button = ImGui::IsMouseDown(0) || ImGui::IsMouseDown(1) || ImGui::IsMouseDown(2);
        const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
        // The tip's size is known once it has been laid out (its table measures its columns in its first
        // frames): the rectangle is not tested before.
        const bool laid_out = !just_shown && drawn.size.x > 0.0f && drawn.size.y > 0.0f;
        // The tip belongs to the text under it: once that text has moved (a scroll, the view centring a
        // step's new line) it would stand beside other text.
        const bool text_moved = origin.x != hover->tip_text_origin[0] || origin.y != hover->tip_text_origin[1];
        closes = (laid_out && !HoverTipKeepsMouse(mouse, tip, drawn.size, ImGui::GetFontSize())) || escape ||
                 (any_button && !drawn.hovered) || menu_open || text_moved;
        if (escape || text_moved) hover->dismissed = 1;
    }
    // A watch whose first result is still on its way stays: removing it would start its evaluation
    // again every frame, and a slow one would never show.
    const bool awaiting = !hover->tip_shown && (entry->result_state == kWatchStateNone ||
                                                entry->result_state == kWatchStateWaiting);
    if (entry->engine_watch && ((!hover->tip_shown && !awaiting) || closes)) {
        if (app->engine) engine_remove_watch(app->engine, entry->engine_watch);
        entry->engine_watch = nullptr;
        entry->hover_state = 0;
        entry->result_state = kWatchStateNone;
        hover->tip_shown = 0;
    }
}
