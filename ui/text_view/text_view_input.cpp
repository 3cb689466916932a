// Keyboard, mouse and the context menu of the text view.
#include "ui/text_view/text_view_input.h"

#include <stdlib.h>
#include <string.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "ui/text_view/text_view_draw.h"
#include "ui/text_view/text_view_measure.h"
#include "ui/text_view/text_view_model.h"

// The hover evaluation takes expressions of at most this many bytes; a longer selection is not copied.
constexpr i64 kHoverExpressionMax = 510;

// The slot owns a malloc'd copy, and each store frees the previous one. An empty string, or a
// failed allocation, leaves the slot null.
void TextViewStoreString(char** slot, const std::string& text) {
    free(*slot);
    *slot = nullptr;
    if (text.empty()) return;
    *slot = static_cast<char*>(malloc(text.size() + 1));
    if (*slot) memcpy(*slot, text.c_str(), text.size() + 1);
}

bool TextViewHasKeyboardFocus() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* view_window = g.CurrentWindow;
    ImGuiWindow* focused = g.NavWindow;
    if (!focused || !view_window) return false;
    // A focused parent, meaning the window holding the view's child, also counts as focus on the
    // view.
    if (focused == view_window->ParentWindow) return true;
    // Climbs from the focused window through child windows only, so a focus inside the view's own
    // children still counts.
    for (ImGuiWindow* w = focused; w; w = w->ParentWindow) {
        if (w == view_window) return true;
        // A popup or another top window between the two is not the view.
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) break;
    }
    return false;
}

// Repeat is on, so a held key keeps moving the cursor.
static bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

void TextViewHandleKeyboard(TextView* view) {
    // Reset every frame; it is set again only when the view really has focus.
    view->keyboard_claimed = 0;
    if (!TextViewHasKeyboardFocus()) return;
    ImGuiIO& io = ImGui::GetIO();
    // Claims the keyboard so that the application's own shortcuts do not also react to these keys.
    io.WantCaptureKeyboard = true;
    io.WantTextInput = true;
    view->keyboard_claimed = 1;
    // On macOS, Cmd acts as Ctrl and Ctrl as Alt.
    const bool mac = io.ConfigMacOSXBehaviors;
    const bool ctrl = mac ? io.KeySuper : io.KeyCtrl;
    const bool alt = mac ? io.KeyCtrl : io.KeyAlt;
    const bool shift = io.KeyShift;
    // Alt without Ctrl is left alone, so Alt combinations pass through untouched.
    if (alt && !ctrl) return;
    // K, J, H and L double as up, down, left and right.
    if ((Pressed(ImGuiKey_UpArrow) || Pressed(ImGuiKey_K)) && !ctrl && !alt) {
        TextViewMoveUp(view, 1, shift);
    } else if ((Pressed(ImGuiKey_DownArrow) || Pressed(ImGuiKey_J)) && !ctrl && !alt) {
        TextViewMoveDown(view, 1, shift);
    } else if ((Pressed(ImGuiKey_LeftArrow) || Pressed(ImGuiKey_H)) && !(ctrl && alt)) {
        // Ctrl turns left and right into word moves.
        TextViewMoveLeft(view, 1, shift, ctrl);
    } else if ((Pressed(ImGuiKey_RightArrow) || Pressed(ImGuiKey_L)) && !(ctrl && alt)) {
        TextViewMoveRight(view, 1, shift, ctrl);
    } else if (Pressed(ImGuiKey_PageUp) && !(ctrl && alt)) {
        TextViewMoveUp(view, TextViewGetPageSize(view), shift);
    } else if (Pressed(ImGuiKey_PageDown) && !(ctrl && alt)) {
        TextViewMoveDown(view, TextViewGetPageSize(view), shift);
    } else if (Pressed(ImGuiKey_Home) && !ctrl) {
        TextViewMoveHome(view, shift);
    } else if (Pressed(ImGuiKey_End) && !ctrl && !alt) {
        TextViewMoveEnd(view, shift);
    } else if (Pressed(ImGuiKey_Home) && ctrl && !alt) {
        TextViewMoveTop(view, shift);
    } else if (Pressed(ImGuiKey_End) && ctrl && !alt) {
        TextViewMoveBottom(view, shift);
    } else if (Pressed(ImGuiKey_Insert) && ctrl && !shift && !alt) {
        TextViewCopy(view);
    } else if (Pressed(ImGuiKey_C) && ctrl && !shift && !alt) {
        TextViewCopy(view);
    } else if (Pressed(ImGuiKey_A) && ctrl && !shift && !alt) {
        TextViewSelectAll(view);
    }
}

// Without a selection, the expression under the cursor is used. A multi-line selection keeps only
// its first line, from the start to that line's end.
std::string TextViewAddWatchText(const TextView* view) {
    if (!TextViewHasSelection(view)) return TextViewExpressionAt(view, TextViewGetCursor(view));
    TextPosition start = view->selection_start;
    if (start.line == view->selection_end.line) return TextViewGetText(view, start, view->selection_end);
    if (start.line < 0 || start.line >= view->line_count) return std::string();
    return TextViewGetText(view, start, TextPosition{start.line, view->lines[start.line].length});
}

static bool OnIdentifier(const TextView* view, TextPosition p) {
    if (p.line < 0 || p.line >= view->line_count) return false;
    const LineSlice& line = view->lines[p.line];
    // A cursor past the last byte of a line is not on an identifier.
    return p.column < line.length && TextViewIsIdentifierChar(static_cast<u8>(line.start[p.column]));
}

static void ContextMenu(TextView* view, AppState* app, u32 key, bool show_previous_next, bool show_address,
                        bool show_code_bytes) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 4.0f));
    // The popup is opened by a right click in Clicks. context_menu_open mirrors whether it is
    // showing, and the mouse handling reads it on the next frame.
    if (ImGui::BeginPopup("##txtmenu")) {
        view->context_menu_open = 1;
        if (ImGui::MenuItem("Run to Cursor  ", "Ctrl+F10")) view->run_to_cursor = 1;
        // Greyed out unless the debugger is stopped.
        if (ImGui::MenuItem("Set Next Statement  ", "Ctrl+Shift+F10", false, DebugIsStopped(app))) {
            view->set_next_statement = 1;
        }
        // The breakpoint entries appear only while the gutter reports a hovered breakpoint.
        if (view->hovered_gutter_breakpoint_id) {
            const char* label = view->hovered_breakpoint_enabled ? "Disable Breakpoint  " : "Enable Breakpoint  ";
            // The menu only records requests in the view; the owner reads and clears them.
            if (ImGui::MenuItem(label, "Ctrl+F9")) view->breakpoint_line_to_toggle = view->hovered_breakpoint_line;
            if (ImGui::MenuItem("Edit Breakpoint")) view->breakpoint_to_edit_id = view->hovered_gutter_breakpoint_id;
        }
        if (TextViewHasSelection(view) || OnIdentifier(view, TextViewGetCursor(view))) {
            ImGui::Separator();
            if (ImGui::MenuItem("Add Watch")) {
                TextViewStoreString(&view->add_watch_text, TextViewAddWatchText(view));
                view->add_watch = 1;
            }
        }
        // Prev, Next and the two display toggles belong only to the disassembly.
        if (key == kTextViewDisassemblyKey) {
            if (show_previous_next) {
                ImGui::Separator();
                if (ImGui::MenuItem("Prev")) view->previous = 1;
                if (ImGui::MenuItem("Next")) view->next = 1;
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Show Address", nullptr, show_address)) view->toggle_show_address = 1;
            if (ImGui::MenuItem("Show Code Bytes", nullptr, show_code_bytes)) view->toggle_show_code_bytes = 1;
        }
        ImGui::EndPopup();
    } else {
        view->context_menu_open = 0;
    }
    // Both style vars are pushed whether or not the popup opens, so both are always popped.
    ImGui::PopStyleVar(2);
}

// A scrollbar of the current window is being dragged.
static bool ScrollbarActive() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiID active = ImGui::GetActiveID();
    return active != 0 && (active == ImGui::GetWindowScrollbarID(window, ImGuiAxis_X) ||
                            active == ImGui::GetWindowScrollbarID(window, ImGuiAxis_Y));
}

// Bounds are x0, y0, x1, y1 in screen space, half-open; x1 <= x0 means there is no selection
// rectangle.
static bool InsideSelectionBounds(const TextView* view, ImVec2 mouse) {
    const f32* b = view->selection_bounds;
    return b[2] > b[0] && mouse.x >= b[0] && mouse.x < b[2] && mouse.y >= b[1] && mouse.y < b[3];
}

static void Hover(TextView* view, TextPosition p, ImVec2 mouse) {
    // Hovering the selection offers its text, but only up to 510 bytes. A longer one sets the tip
    // position while the expression stays empty from the frame's reset.
    if (InsideSelectionBounds(view, mouse)) {
        i64 length = TextViewOffsetOf(view, view->selection_end) - TextViewOffsetOf(view, view->selection_start);
        if (length > 0 && length <= kHoverExpressionMax) {
            TextViewStoreString(&view->hovered_expression,
                                TextViewGetText(view, view->selection_start, view->selection_end));
        }
        view->hover_tip_y = view->selection_bounds[3];
    } else if (OnIdentifier(view, p)) {
        TextViewStoreString(&view->hovered_expression, TextViewExpressionAt(view, p));
        // The tip goes at the top of the line below the hovered one.
        view->hover_tip_y = TextViewLineTop(ImGui::GetCurrentWindow()->DC.CursorStartPos.y, p.line + 1, view->line_height);
    }
}

static void Clicks(TextView* view, TextPosition p) {
    ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
    const bool menu = view->context_menu_open != 0;
    const bool click = ImGui::IsMouseClicked(0);
    const bool double_click = ImGui::IsMouseDoubleClicked(0);
    const f32 now = static_cast<f32>(ImGui::GetTime());
    // A triple click is a single click, not itself a double, within the double-click time of the
    // last recorded click. After a double click records its time, the third click qualifies.
    const bool triple_click = click && !double_click && view->last_click_time != -1.0f &&
                              now - view->last_click_time < io.MouseDoubleClickTime;
    auto place = [&](u32 mode) {
        view->cursor = view->interactive_start = view->interactive_end = p;
        view->selection_mode = mode;
        TextViewSetSelection(view, view->interactive_start, view->interactive_end, view->selection_mode);
    };
    if (triple_click && !menu) {
        if (!ctrl) place(kSelectionLine);
        // Clearing the time stops a fourth click from counting as another triple.
        view->last_click_time = -1.0f;
    } else if (double_click && !menu) {
        // Double-clicking in line mode drops back to a plain cursor; otherwise it selects the
        // word. Ctrl suppresses both.
        if (!ctrl) place(view->selection_mode == kSelectionLine ? kSelectionNormal : kSelectionWord);
        view->last_click_time = now;
    } else if (click && !menu) {
        place(ctrl ? kSelectionWord : kSelectionNormal);
        view->last_click_time = now;
    } else if (ImGui::IsMouseDragging(0) && ImGui::IsMouseDown(0)) {
        io.WantCaptureMouse = true;
        view->cursor = view->interactive_end = p;
        TextViewSetSelection(view, view->interactive_start, view->interactive_end, view->selection_mode);
    }
    if (ImGui::IsMouseClicked(1) && !ctrl) {
        ImGui::OpenPopup("##txtmenu");
        // The anchors move to the clicked point while the selection is left as it was, so Add
        // Watch can still use it.
        view->cursor = view->interactive_start = view->interactive_end = p;
    }
}

void TextViewHandleMouse(TextView* view, AppState* app, u32 key, bool show_previous_next, bool show_address,
                         bool show_code_bytes) {
    // Cleared each frame, so a hover expression exists only while the mouse rests on one.
    TextViewStoreString(&view->hovered_expression, std::string());
    // The view's own popups are not the view: a click on a menu item must not also place the cursor.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_NoPopupHierarchy)) {
        if (!ScrollbarActive() && !view->context_menu_open) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        ImVec2 mouse = ImGui::GetMousePos();
        TextPosition p = TextViewSanitizeCoordinates(view, TextViewScreenToCoordinates(view, mouse));
        // No hover tips while the context menu is open.
        if (!view->context_menu_open) Hover(view, p, mouse);
        const ImGuiIO& io = ImGui::GetIO();
        // A press or drag on a scrollbar scrolls; it neither moves the cursor nor selects.
        if (!io.KeyShift && !io.KeyAlt && !ScrollbarActive()) Clicks(view, p);
    }
    // Called even when the view is not hovered, so the popup keeps drawing while the mouse is over
    // it.
    ContextMenu(view, app, key, show_previous_next, show_address, show_code_bytes);
}
