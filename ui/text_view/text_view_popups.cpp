// The find, go-to-line and go-to-address popups.
#include "ui/text_view/text_view_popups.h"

#include <limits.h>
#include <string.h>

#include "imgui.h"
#include "ui/code/disassembly.h"
#include "ui/text_view/text_view_model.h"

// A single state shared by every text view, so a find pattern typed in one view is reused by Find
// Next in another.
static TextViewPopupState g_popups;

TextViewPopupState* TextViewPopups() { return &g_popups; }

// The pattern is emptied first, so a view with no selection leaves the field blank.
void TextViewPrefillFindPattern(const TextView* view, TextViewPopupState* state) {
    state->find_pattern[0] = 0;
    if (!TextViewHasSelection(view)) return;
    i64 first = TextViewOffsetOf(view, view->selection_start);
    i64 last = TextViewOffsetOf(view, view->selection_end);
    const char* text = TextViewTextBegin(view);
    i64 length = 0;
    // Copying stops at the selection's end, after kFindPrefillMax bytes, or at the first line
    // ending. A selection of "foo\nbar" prefills "foo". The terminator at find_pattern[length]
    // needs kFindPatternSize to be above kFindPrefillMax.
    while (first + length < last && length < kFindPrefillMax && text[first + length] != '\r' &&
           text[first + length] != '\n') {
        length++;
    }
    memcpy(state->find_pattern, text + first, static_cast<size_t>(length));
    state->find_pattern[length] = 0;
}

i32 TextViewGotoLineTarget(i32 value) { return value < 1 ? 0 : value - 1; }

static bool NoModifiers() {
    const ImGuiIO& io = ImGui::GetIO();
    return !io.KeyCtrl && !io.KeyShift && !io.KeyAlt;
}

// Enter or keypad Enter with no Ctrl, Shift or Alt held. The popups use it as a second trigger
// beside the field's own Enter.
static bool EnterPressedAlone() {
    return NoModifiers() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
}

// Opens the popup's window along the bottom edge of the view's window.
static bool BeginBottomPopup(const char* name) {
    // The popup is one framed row tall plus padding. It sits just above the horizontal scrollbar
    // and is a scrollbar narrower than the window, so neither scrollbar is covered.
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 position = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    f32 height = ImGui::GetFrameHeightWithSpacing() + 8.0f + style.FramePadding.y;
    ImGui::SetNextWindowPos(ImVec2(position.x, position.y + size.y - height - style.ScrollbarSize));
    ImGui::SetNextWindowSize(ImVec2(size.x - style.ScrollbarSize, height));
    // The padding is read when the popup window begins, so it is popped right after BeginPopup,
    // whether the popup opened or not.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    bool open = ImGui::BeginPopup(name, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                                            ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    return open;
}

// Escape without modifiers, or a click of the left button outside, closes the popup.
static void EndBottomPopup() {
    bool escape = NoModifiers() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    // AllowWhenBlockedByActiveItem keeps a click inside the popup, made while its field is active,
    // from counting as a click outside.
    bool outside = ImGui::IsMouseClicked(0) && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (escape || outside) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The label, then on the same line the field takes the keyboard focus, 2 pixels higher.
static void FieldAfterLabel(const char* label) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    // Requested on every frame, so the field that follows keeps the keyboard while the popup is
    // open.
    ImGui::SetKeyboardFocusHere();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 2.0f);
}

void TextViewFindPopup(TextView* view) {
    if (!BeginBottomPopup("Find in File")) return;
    TextViewPopupState* state = &g_popups;
    // After a failed search the message replaces the field until the popup closes. The flag is
    // cleared only when Find is requested again.
    if (state->pattern_not_found) {
        ImGui::TextColored(ImVec4(1.0f, 0.0f, 0.0f, 1.0f), "Pattern not found: %s", state->find_pattern);
    } else {
        FieldAfterLabel("Find: ");
        if (ImGui::InputText("##findinfile", state->find_pattern, sizeof(state->find_pattern),
                             ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
            // Searches forward; on success the popup closes, otherwise the next frame shows the
            // message.
            if (TextViewFind(view, state->find_pattern, true)) ImGui::CloseCurrentPopup();
            else state->pattern_not_found = 1;
        }
        ImGui::SetItemDefaultFocus();
    }
    EndBottomPopup();
}

void TextViewGotoLinePopup(TextView* view) {
    if (!BeginBottomPopup("Goto Line###goto")) return;
    TextViewPopupState* state = &g_popups;
    FieldAfterLabel("Go To Line: ");
    // A step of 0 hides the field's +/- buttons.
    bool entered = ImGui::InputInt("##gotoline", &state->goto_line, 0, 100, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SetItemDefaultFocus();
    if (entered || EnterPressedAlone()) {
        // Not clamped here: the line is clamped wherever the cursor is sanitised.
        view->cursor = TextPosition{TextViewGotoLineTarget(state->goto_line), 0};
        // Like any move without Shift, the selection collapses onto the cursor: a selection left elsewhere
        // would hide the cursor line's band and feed Find, Copy and Add Watch with text away from it.
        TextPosition at = TextViewSanitizeCoordinates(view, view->cursor);
        // Resetting the anchors makes a later Shift move extend from the new line rather than from
        // an old anchor.
        view->interactive_start = view->interactive_end = at;
        TextViewSetSelection(view, at, at, kSelectionNormal);
        // Only a request is recorded here. DrawLines carries out the centred scroll later in this
        // frame, after the content size is set.
        view->ensure_visible_pending = 1;
        view->ensure_visible_centred = 1;
        ImGui::CloseCurrentPopup();
    }
    EndBottomPopup();
}

void TextViewGotoAddressPopup(TextView* view, AppState* app) {
    (void)view;
    if (!BeginBottomPopup("Goto Address###gotoaddr")) return;
    TextViewPopupState* state = &g_popups;
    FieldAfterLabel("Go To Address: ");
    bool entered = ImGui::InputText("##gotoaddr", state->goto_address, sizeof(state->goto_address),
                                    ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SetItemDefaultFocus();
    if (entered || EnterPressedAlone()) {
        // An empty field does nothing but close. The field is cleared each time, so the next
        // opening starts empty.
        if (state->goto_address[0]) DisassemblyGotoExpression(app, state->goto_address);
        state->goto_address[0] = 0;
        ImGui::CloseCurrentPopup();
    }
    EndBottomPopup();
}
