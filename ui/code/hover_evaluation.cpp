// Evaluation on hover: the expression under the resting mouse goes to the quick watch, and its value
// shows in a tip below the line.
#include <string.h>

#include "engine/interface/watch_interface.h"
#include "imgui.h"
#include "session/app_state.h"
#include "session/settings.h"
#include "ui/code/source_windows.h"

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

static bool HoverEvaluates(const AppState* app) {
    return DebugIsStopped(app) && app->engine && app->settings && app->settings->EvaluateOnHover;
}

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
    }
    hover->last_mouse[0] = mouse.x;
    hover->last_mouse[1] = mouse.y;
    if (hover->rest_time < static_cast<f32>(app->settings->TooltipDelayMs) / 1000.0f) return;

    const char* text = file->view.hovered_expression;
    size_t length = text ? strlen(text) : 0;
    if (length == 0 || length > kHoverEvaluationMax) return;
    WatchEntry* entry = QuickWatchEntry(app);
    if (entry && entry->engine_watch) {
        if (strcmp(text, entry->expression) == 0) return;
        WatchEntryChangeExpression(app->engine, entry, text, static_cast<u32>(length));
        hover->tip_shown = 0;
        return;
    }
    if (!entry) entry = WatchListAppend(&app->quick_watch.entries);
    if (entry) WatchEntryRegister(app->engine, entry, &app->quick_watch, text, static_cast<u32>(length));
}

void UpdateHoverEvaluation(AppState* app, f32 hover_tip_y) {
    HoverEvaluation* hover = &app->hover;
    WatchEntry* entry = QuickWatchEntry(app);
    if (!entry) return;
    const ImVec2 mouse = ImGui::GetMousePos();
    bool just_shown = false;
    if (entry->result_state == kWatchStateValue && entry->hover_state != kWatchStateValue && !ImGui::IsMouseDown(0) &&
        !ImGui::IsMouseDown(1)) {
        entry->hover_state = kWatchStateValue;
        if (!hover->tip_shown) {
            hover->tip_position[0] = mouse.x;
            hover->tip_position[1] = hover_tip_y;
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
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 4.0f));
        ImGui::SetNextWindowPos(tip);
        ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                            ImVec2(FLT_MAX, kHoverTipMaxLines * ImGui::GetTextLineHeightWithSpacing()));
        ImVec2 size(0.0f, 0.0f);
        bool hovered = false;
        DrawHoverTipBody(app, &size, &hovered);
        ImGui::PopStyleVar();
        const bool any_button = ImGui::IsMouseDown(0) || ImGui::IsMouseDown(1) || ImGui::IsMouseDown(2);
        // The tip's size is known once it has been laid out: the rectangle is not tested in its first frame.
        closes = (!just_shown && !HoverTipKeepsMouse(mouse, tip, size, ImGui::GetFontSize())) ||
                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) || (any_button && !hovered);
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
