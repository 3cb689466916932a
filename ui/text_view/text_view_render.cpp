// One frame of the text view: its child window, input, popups, the visible lines with the gutter, the
// scroll range, and the pending scroll.
#include <stdio.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/settings/settings.h"
#include "ui/code/source_windows.h"
#include "ui/common/frame_requests.h"
#include "ui/text_view/outlined_text.h"
#include "ui/text_view/text_view_draw.h"
#include "ui/text_view/text_view_input.h"
#include "ui/text_view/text_view_measure.h"
#include "ui/text_view/text_view_model.h"
#include "ui/text_view/text_view_popups.h"

// A tab of more columns than this is taken as this many.
constexpr i32 kTextTabSizeMax = 64;

// Packs a float RGBA colour from the settings into the library's 32-bit colour.
static u32 PackColour(const f32 rgba[4]) { return ImGui::ColorConvertFloat4ToU32(ImVec4(rgba[0], rgba[1], rgba[2], rgba[3])); }

// Only the text and background come from the settings; the selection and current-line colours are
// fixed values.
TextViewPalette TextViewPaletteFromSettings(const Settings* settings) {
    TextViewPalette palette;
    palette.text = PackColour(settings->TextForegroundClr);
    palette.background = PackColour(settings->TextBackgroundClr);
    palette.selection = 0x80A06020u;
    palette.current_line_focused = 0x40000000u;
    palette.current_line = 0x40808080u;
    palette.current_line_edge = 0x40A0A0A0u;
    return palette;
}

// Uses the height of the current window, so it must be called while the view's child window is
// current.
i32 TextViewGetPageSize(const TextView* view) {
    return TextViewPageMoveLines(ImGui::GetWindowHeight(), view->line_height);
}

// The flash timer counts down to -1 and rests there. While it is above -1, another frame is
// requested, so the flash keeps running without input: from 0.2 at 60 frames a second it takes
// about 72 frames.
void TextViewAdvanceFlash(TextView* view, f32 delta_time) {
    if (view->flash_timer > -1.0f) {
        UiRequestNextFrame();
        view->flash_timer -= delta_time;
        if (view->flash_timer < -1.0f) view->flash_timer = -1.0f;
    }
}

u32 TextViewFlashColour(const TextView* view, u32 breakpoint_id) {
    // A breakpoint id of 0 never flashes. For the flashing breakpoint, a timer above 0.09 gives
    // yellow, a timer from 0.01 to 0.09 (0.05, say) gives pink, and anything lower gives the usual
    // red.
    if (view->flash_timer > 0.0f && breakpoint_id != 0 && breakpoint_id == view->flash_breakpoint_id) {
        if (view->flash_timer > 0.09f) return kGutterFlashYellow;
        if (view->flash_timer >= 0.01f) return kGutterFlashPink;
    }
    return kGutterRed;
}

// Tab size, character width and line height of this frame's font and settings.
static void UpdateMetrics(TextView* view, const AppState* app) {
    // Without settings the default tab size is used. The value is clamped to 1..64, so 0 becomes 1
    // and 100 becomes 64, before the metrics are taken, because the tab advance depends on it.
    i32 tab = app->settings ? app->settings->TextTabSpacing : static_cast<i32>(kTextViewTabSize);
    view->tab_size = static_cast<u32>(tab < 1 ? 1 : (tab > kTextTabSizeMax ? kTextTabSizeMax : tab));
    TextMetrics metrics = TextMetricsCurrent(view);
    view->character_width = TextMeasureWidth(&metrics, "#");
    view->line_height = ImGui::GetTextLineHeightWithSpacing();
}

// Draws a line's bytes run by run (tabs break runs) with the measuring rule.
static void DrawLineText(ImDrawList* draw_list, const TextMetrics* metrics, const LineSlice& line, ImVec2 position,
                         u32 colour) {
    // Trailing line feeds and carriage returns are trimmed, so a CRLF line draws nothing for its
    // ending.
    i32 length = line.length;
    while (length > 0 && (line.start[length - 1] == '\n' || line.start[length - 1] == '\r')) length--;
    f32 x = position.x;
    i32 run_start = 0;
    // The loop runs to i == length so that the last run is drawn too. x moves on by
    // TextLineDistance of the whole run, which includes the scale, so the drawn text matches
    // hit-testing.
    for (i32 i = 0; i <= length; i++) {
        if (i < length && line.start[i] != '\t') continue;
        if (i > run_start) {
            draw_list->AddText(metrics->font, metrics->font_size, ImVec2(x, position.y), colour, line.start + run_start,
                               line.start + i);
            x += TextLineDistance(metrics, line.start + run_start, i - run_start, i - run_start);
        }
        if (i < length) x += metrics->tab_advance;
        run_start = i + 1;
    }
}

// The bounds are min x, min y, max x and max y. A box whose max x is not past its min x, such as
// the all-zero reset, counts as empty and is replaced instead of grown.
static void GrowSelectionBounds(TextView* view, ImVec2 min, ImVec2 max) {
    f32* b = view->selection_bounds;
    if (b[2] <= b[0]) {
        b[0] = min.x, b[1] = min.y, b[2] = max.x, b[3] = max.y;
        return;
    }
    b[0] = ImMin(b[0], min.x), b[1] = ImMin(b[1], min.y), b[2] = ImMax(b[2], max.x), b[3] = ImMax(b[3], max.y);
}

static void DrawSelection(TextView* view, const TextMetrics* metrics, i32 line, ImVec2 origin, f32 line_y,
                          const TextViewPalette* palette) {
    const LineSlice& slice = view->lines[line];
    TextPosition line_start{line, 0};
    TextPosition line_end{line, slice.length};
    f32 s = -1.0f;
    f32 e = -1.0f;
    if (view->selection_start <= line_end) {
        s = view->selection_start > line_start
                ? TextLineDistance(metrics, slice.start, slice.length, view->selection_start.column)
                : 0.0f;
    }
    if (view->selection_end > line_start) {
        TextPosition until = view->selection_end < line_end ? view->selection_end : line_end;
        e = TextLineDistance(metrics, slice.start, slice.length, until.column);
        if (view->selection_end > line_end) e += view->character_width;
    }
    if (s < 0.0f || e < 0.0f || !(s < e)) return;
    ImVec2 min(origin.x + view->text_start + s, line_y);
    ImVec2 max(origin.x + view->text_start + e, line_y + view->line_height);
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, palette->selection);
    GrowSelectionBounds(view, min, max);
}

static void DrawBreakpointDisc(TextView* view, AppState* app, u32 key, i32 line, ImVec2 centre, f32 r,
                               bool gutter_hovered) {
    u8 enabled = 0;
    u8 pending = 0;
    Breakpoint* breakpoint = nullptr;
    // Breakpoints are stored by 1-based line number, and a row without a breakpoint draws no disc.
    if (!BreakpointGetAtLine(app, key, static_cast<u32>(line + 1), &enabled, &pending, &breakpoint) || !breakpoint) {
        return;
    }
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    // The hovered breakpoint is recorded so that the gutter's context menu can act on it.
    if (gutter_hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
        view->hovered_gutter_breakpoint_id = breakpoint->id;
        view->hovered_breakpoint_enabled = enabled;
        view->hovered_breakpoint_line = static_cast<u32>(line + 1);
    }
    // A disabled breakpoint is a white disc ringed in red. A pending one is in half colours marked
    // "?". Any other is white-ringed, filled red or in its flash colour.
    if (!enabled) {
        draw_list->AddCircleFilled(centre, r * 1.1f, kGutterRed);
        draw_list->AddCircleFilled(centre, r, kGutterWhite);
    } else if (pending) {
        draw_list->AddCircleFilled(centre, r * 1.1f, kGutterHalfWhite);
        draw_list->AddCircleFilled(centre, r, kGutterHalfRed);
        draw_list->AddText(centre, kGutterPendingMark, "?");
    } else {
        draw_list->AddCircleFilled(centre, r * 1.1f, kGutterWhite);
        draw_list->AddCircleFilled(centre, r, TextViewFlashColour(view, breakpoint->id));
    }
}

static void DrawLines(TextView* view, AppState* app, u32 key, const TextViewPalette* palette) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* draw_list = window->DrawList;
    const TextMetrics metrics = TextMetricsCurrent(view);
    const f32 line_height = view->line_height;
    const f32 scroll_x = ImGui::GetScrollX();
    const f32 scroll_y = ImGui::GetScrollY();
    const ImVec2 origin = window->DC.CursorStartPos;
    const f32 right = window->InnerRect.Max.x;

    char gutter[32];
    // The gutter is sized by the largest line number, so every number fits. The text then starts
    // after the margin plus that width.
    if (view->show_line_numbers) snprintf(gutter, sizeof(gutter), "  %d ", view->line_count);
    else snprintf(gutter, sizeof(gutter), "  ");
    view->text_start = static_cast<f32>(view->left_margin) + TextMeasureWidth(&metrics, gutter);

    TextViewAdvanceFlash(view, ImGui::GetIO().DeltaTime);
    view->gutter_click = 0;
    // While the context menu is open, the hovered breakpoint is kept so the menu still refers to
    // it.
    if (!view->context_menu_open) view->hovered_gutter_breakpoint_id = 0;
    for (f32& b : view->selection_bounds) b = 0.0f;
    // A last line below the first means that no line was drawn this frame.
    view->first_drawn_line = -1;
    view->last_drawn_line = -2;

    if (view->line_count > 0 && line_height > 0.0f) {
        // Only the rows inside the scrolled window are drawn, clamped to the text.
        i32 first = static_cast<i32>(ImFloor(scroll_y / line_height));
        if (first < 0) first = 0;
        i32 last = first + static_cast<i32>(ImFloor(TextViewVisibleHeight() / line_height));
        if (last > view->line_count - 1) last = view->line_count - 1;
        if (last < 0) last = 0;
        const bool focused = TextViewHasKeyboardFocus();
        const bool has_selection = TextViewHasSelection(view);
        const TextPosition cursor = TextViewGetCursor(view);
        const i32 hash = static_cast<i32>(key);
        const f32 r = line_height * 0.33f;
        view->first_drawn_line = first;
        view->last_drawn_line = last;
        for (i32 line = first; line <= last; line++) {
            const f32 line_y = TextViewLineTop(origin.y, line, line_height);
            const f32 left = origin.x + scroll_x;
            DrawSelection(view, &metrics, line, origin, line_y, palette);

            ImGui::SetCursorScreenPos(ImVec2(origin.x, line_y));
            ImGui::PushID(line);
            // The gutter is drawn at left, which includes scroll_x, so the button is widened by
            // scroll_x to keep covering it. A click stores the 1-based line in gutter_click, and
            // PushID gives each row's button its own id.
            if (ImGui::InvisibleButton("ibtew", ImVec2(r * 2.7f + scroll_x, line_height))) {
                view->gutter_click = static_cast<u32>(line + 1);
            }
            const bool gutter_hovered = ImGui::IsItemHovered();
            ImGui::PopID();

            // The current-line band is drawn only while nothing is selected.
            if (cursor.line == line && !has_selection) {
                ImVec2 min(left, line_y);
                ImVec2 max(right, line_y + line_height);
                draw_list->AddRectFilled(min, max, focused ? palette->current_line_focused : palette->current_line);
                draw_list->AddRect(min, max, palette->current_line_edge, 0.0f, 0, 1.0f);
            }
            const ImVec2 centre(left + r * 1.7f, line_y + line_height * 0.5f);
            DrawBreakpointDisc(view, app, key, line, centre, r, gutter_hovered);
            if (view->flash_timer <= 0.0f) view->flash_breakpoint_id = 0;

            const ImVec2 arrow(left + view->character_width, line_y);
            if (DebugIsSelectedFrameLocation(app, hash, line + 1)) {
                DrawOutlinedText(draw_list, kGutterArrowGlyph, arrow, kGutterSelectedFrameArrow, kGutterArrowOutline);
            }
            if (DebugIsStopLocation(app, hash, line + 1)) {
                DrawOutlinedText(draw_list, kGutterArrowGlyph, arrow, kGutterStopArrow, kGutterArrowOutline);
            }
            if (DebugIsRunToLocation(app, hash, line + 1)) {
                draw_list->AddCircleFilled(centre, r * 1.1f, kGutterWhite);
                draw_list->AddCircleFilled(centre, r, kGutterStopArrow);
            }
            if (view->show_line_numbers) {
                char number[16];
                snprintf(number, sizeof(number), "%d  ", line + 1);
                f32 width = TextMeasureWidth(&metrics, number);
                // Line numbers are right-aligned to end one character width past the start of the
                // text.
                draw_list->AddText(ImVec2(left + view->character_width + view->text_start - width, line_y),
                                   palette->text, number);
            }
            if (DebugIsExceptionLocation(app, hash, line + 1)) {
                DrawOutlinedText(draw_list, kGutterArrowGlyph, arrow, kGutterExceptionArrow, kGutterArrowOutline);
                ImVec2 min(left, line_y);
                ImVec2 max(right, line_y + line_height);
                draw_list->AddRectFilled(min, max, kGutterHalfRed);
                draw_list->AddRect(min, max, palette->current_line_edge, 0.0f, 0, 1.0f);
            }

            ImVec2 clip_min = draw_list->GetClipRectMin();
            ImVec2 clip_max = draw_list->GetClipRectMax();
            // The clip rectangle starts at the text's start, so text scrolled to the left never
            // draws over the gutter.
            draw_list->PushClipRect(ImVec2(clip_min.x + view->text_start, clip_min.y), clip_max, true);
            DrawLineText(draw_list, &metrics, view->lines[line], ImVec2(origin.x + view->text_start, line_y),
                         palette->text);
            draw_list->PopClipRect();
        }
    }

    // A widest line of 0 means the lines have not been measured; it is measured once over every
    // line.
    if (view->widest_line == 0.0f && view->line_count > 0) {
        f32 widest = 0.0f;
        for (i32 i = 0; i < view->line_count; i++) {
            const LineSlice& slice = view->lines[i];
            widest = ImMax(widest, TextLineDistance(&metrics, slice.start, slice.length, slice.length));
        }
        // An all-empty text still counts as measured.
        view->widest_line = ImMax(widest, 1.0f);
    }
    // The cursor has been moved by the row buttons, so it is reset to the origin. The dummy's size
    // then sets the scroll range: widest line plus gutter wide, and line count times line height
    // tall.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(view->widest_line + view->text_start, static_cast<f32>(view->line_count) * line_height));

    // The pending scroll runs only here, after the content size is known, so it can reach lines
    // that were just added.
    if (view->ensure_visible_pending) {
        view->ensure_visible_pending = 0;
        TextViewEnsureCursorVisible(view, view->ensure_visible_centred != 0);
    }
    TextViewAdvanceSmoothScroll(view, ImGui::GetIO().DeltaTime);
}

void TextViewRender(TextView* view, AppState* app, u32 key, const char* child_id, const TextViewPalette* palette,
                    TextViewPopupRequests* requests, bool show_previous_next, bool show_address,
                    bool show_code_bytes, ImVec2 child_size, bool child_border) {
    // While this flag is set, TextViewEnsureCursorVisible scrolls at once instead of recording a
    // request.
    view->rendering = 1;
    // The focus request must come before BeginChild to apply to the child window.
    if (requests->request[kTextRequestFocus]) ImGui::SetNextWindowFocus();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, palette->background);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild(child_id, child_size, child_border,
                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_HorizontalScrollbar |
                          ImGuiWindowFlags_AlwaysHorizontalScrollbar | ImGuiWindowFlags_NoNavInputs);
    ImGui::PushAllowKeyboardFocus(true);
    UpdateMetrics(view, app);

    // Cleared each frame; only the keyboard handler sets it again.
    view->keyboard_claimed = 0;
    if (view->line_count > 0) {
        TextViewHandleKeyboard(view);
        TextViewHandleMouse(view, app, key, show_previous_next, show_address, show_code_bytes);
    } else {
        TextViewStoreString(&view->hovered_expression, std::string());
        view->context_menu_open = 0;
    }

    TextViewPopupState* popups = TextViewPopups();
    const bool disassembly = key == kTextViewDisassemblyKey;
    // The disassembly view gets the address popup, and any other view gets the line popup. The
    // line field is prefilled with the cursor's 1-based line.
    if (disassembly) {
        if (requests->request[kTextRequestGoTo]) ImGui::OpenPopup("Goto Address###gotoaddr");
        TextViewGotoAddressPopup(view, app);
    } else if (requests->request[kTextRequestGoTo]) {
        popups->goto_line = TextViewGetCursor(view).line + 1;
        ImGui::OpenPopup("Goto Line###goto");
    }
    // Opening Find clears the not-found message and prefills the pattern from the selection.
    if (requests->request[kTextRequestFind]) {
        popups->pattern_not_found = 0;
        TextViewPrefillFindPattern(view, popups);
        ImGui::OpenPopup("Find in File");
    }
    // Find Next takes precedence over Find Previous, and neither runs without a pattern.
    if (requests->request[kTextRequestFindNext] && popups->find_pattern[0]) {
        TextViewFind(view, popups->find_pattern, true);
    } else if (requests->request[kTextRequestFindPrevious] && popups->find_pattern[0]) {
        TextViewFind(view, popups->find_pattern, false);
    }
    // The popups run before DrawLines, so a cursor they move is scrolled into view in this same
    // frame.
    if (!disassembly) TextViewGotoLinePopup(view);
    TextViewFindPopup(view);

    DrawLines(view, app, key, palette);
    // Hover evaluation runs only for source views, at the tip position the mouse handling left.
    if (!disassembly) UpdateHoverEvaluation(app, view->hover_tip_y);

    // The pops mirror the pushes in reverse order.
    ImGui::PopAllowKeyboardFocus();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    view->rendering = 0;
}
