/*
 * Draws the four breakpoint dialogs and carries out their OK and Cancel on the shared dialog
 * buffers in AppState. A dialog opens when open_request equals its kind plus one. BeginDialog
 * takes that request, opens the modal popup and starts a two-column label and field table, the
 * Show function adds the rows, and EndDialog closes the table, shows any refusal and sends OK or
 * Enter to the matching Confirm function. A Confirm that returns false keeps the dialog open:
 * Refuse stores the reason and sets refocus so that FocusOnAppearing puts the keyboard back into
 * the first field next frame. FinishDialog and BreakpointDialogClose reset the edit state so that
 * the next opening starts clean.
 */
#include "ui/menus/breakpoint_dialogs.h"

#include <string.h>

#include "engine/interface/breakpoint_interface.h"
#include "imgui.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/model/session_text.h"

int FunctionBreakpointInputCallback(ImGuiInputTextCallbackData* data) {
    // The callback runs for each character that reaches the filter, so typing hides a list found
    // for the earlier name before it can be confirmed for the new one; returning 0 keeps the
    // character.
    static_cast<BreakpointDialogBuffers*>(data->UserData)->show_overloads = 0;
    return 0;
}

// --- what OK and Cancel do -----------------------------------------------------------------------------------

static const char* ConditionOrNone(const BreakpointDialogBuffers* dialog) {
    // An empty condition goes to the breakpoint operations as nullptr, not as an empty string.
    return dialog->condition[0] ? dialog->condition : nullptr;
}

// The edited breakpoint's id: 0 when the dialog creates one. *gone is set when the dialog edits a
// breakpoint that was deleted meanwhile (by a window or a control command).
static u32 EditedId(const AppState* app, bool* gone) {
    // gone can only be set for an edit: with id 0 (a create) the lookup is skipped and gone stays
    // false.
    u32 id = app->edited_breakpoint_id;
    *gone = id != 0 && !BreakpointFindById(&app->breakpoints, id);
    return id;
}

static void FinishDialog(AppState* app) {
    // With the id cleared, the next opening creates a breakpoint unless a later edit sets the id
    // again.
    app->edited_breakpoint_id = 0;
    // A list left shown would apply its keys to the next name the dialog gets.
    app->breakpoint_dialog.show_overloads = 0;
    // The refusal and refocus flags belong to this opening; left set, the next opening would show
    // the old reason or move the focus.
    app->breakpoint_dialog.refusal = nullptr;
    app->breakpoint_dialog.refocus = 0;
}

// An OK that cannot act keeps the dialog open with everything typed, and says why.
static bool Refuse(AppState* app, const char* why) {
    app->breakpoint_dialog.refusal = why;
    // Enter gave the field's keyboard up: it goes back to the field to fill.
    app->breakpoint_dialog.refocus = 1;
    // EndDialog closes the popup only on true, so false leaves the dialog open with every buffer
    // as typed.
    return false;
}

void BreakpointDialogClose(AppState* app) {
    FinishDialog(app);
    // Only the expression is emptied here; the function name, condition and address buffers keep
    // their text for the next opening.
    app->breakpoint_dialog.expression[0] = 0;
}

// Looks the name's overloads up in the target; true when there are two or more to choose from (the list
// is then filled, every entry ticked, and shown).
static bool OfferOverloads(AppState* app) {
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    // Without a target or engine there is nothing to look up, so Confirm falls through to a plain
    // function breakpoint with key 0.
    if (app->target_state == kTargetNone || !app->engine) return false;
    // Static, so each call overwrites the previous call's entries; only the first count entries of
    // this call are read.
    static FunctionOverloadEntry found[kBreakpointDialogMaxOverloads];
    u32 count = 0;
    // A failed lookup, or fewer than 2 overloads, leaves nothing to choose, and the caller makes a
    // single breakpoint instead.
    if (engine_get_function_overloads(app->engine, nullptr, dialog->function, found, kBreakpointDialogMaxOverloads,
                                      &count) != 0 ||
        count < 2)
        return false;
    // When more overloads are reported than the arrays hold, only the first
    // kBreakpointDialogMaxOverloads are offered.
    if (count > static_cast<u32>(kBreakpointDialogMaxOverloads)) count = kBreakpointDialogMaxOverloads;
    for (u32 i = 0; i < count; i++) {
        // The argument list is the key ApplyFunction later passes on to pick this overload.
        dialog->overloads[i].key = found[i].argument_list;
        // strnlen stops at the source array's size, so a text without a NUL is not read past its
        // array; the copy is cut to fit the dialog entry.
        SessionCopyTextCut(dialog->overloads[i].text, sizeof(dialog->overloads[i].text), found[i].text,
                           strnlen(found[i].text, sizeof(found[i].text)));
        // Every entry starts ticked, so an OK without changes sets a breakpoint on every overload.
        dialog->overload_checked[i] = 1;
    }
    dialog->overload_count = static_cast<i32>(count);
    // With the list shown, the next OK takes the list branch of FunctionDialogConfirm instead of
    // looking the name up again.
    dialog->show_overloads = 1;
    return true;
}

// One chosen overload: the edited breakpoint takes the first, every further one is a new breakpoint
// (so that none of the user's choices is dropped). Returns the record's id, 0 when none could be made.
static u32 ApplyFunction(AppState* app, u32* edited_id, u32 key) {
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    u32 id = *edited_id;
    // Example: editing with three overloads ticked, the first updates the edited breakpoint,
    // *edited_id becomes 0, and the second and third each add a new breakpoint.
    if (id) {
        BreakpointUpdateFunction(app, id, dialog->function, key, ConditionOrNone(dialog));
        *edited_id = 0;
        return id;
    }
    // Reached for a create, or for every overload after the first; 0 means the record could not be
    // made.
    return BreakpointAddAtFunction(app, dialog->function, key, ConditionOrNone(dialog));
}

bool FunctionDialogConfirm(AppState* app) {
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    // An empty name is refused before the edited breakpoint is looked up.
    if (!dialog->function[0]) return Refuse(app, "Type the name of a function.");
    bool gone = false;
    u32 edited = EditedId(app, &gone);
    // The edited breakpoint was deleted meanwhile: the dialog closes without making a new one, and
    // the typed name is not applied.
    if (gone) {
        FinishDialog(app);
        return true;
    }
    // Second OK, with the list shown: each ticked overload is applied in list order. If none is
    // ticked, nothing is made or changed, and the dialog still closes.
    if (dialog->show_overloads && dialog->overload_count > 0) {
        i32 count = dialog->overload_count > kBreakpointDialogMaxOverloads ? kBreakpointDialogMaxOverloads
                                                                           : dialog->overload_count;
        for (i32 i = 0; i < count; i++)
            if (dialog->overload_checked[i]) ApplyFunction(app, &edited, dialog->overloads[i].key);
        FinishDialog(app);
        return true;
    }
    // First OK on a name with two or more overloads: the list is now shown and the dialog stays
    // open. The old refusal is cleared so it does not sit above the new choice.
    if (OfferOverloads(app)) {
        dialog->refusal = nullptr;
        return false;
    }
    // Only a failed add returns 0 here; an update returns the edited id.
    if (!ApplyFunction(app, &edited, 0)) return Refuse(app, "The breakpoint could not be made.");
    FinishDialog(app);
    return true;
}

bool SourceDialogConfirm(AppState* app) {
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    bool gone = false;
    u32 edited = EditedId(app, &gone);
    if (!gone && edited && dialog->line < 1) return Refuse(app, "The line must be 1 or more.");
    // The line is at least 1 here, so the cast to u32 keeps its value.
    if (!gone && edited) BreakpointUpdateSourceLine(app, edited, static_cast<u32>(dialog->line), ConditionOrNone(dialog));
    FinishDialog(app);
    return true;
}

bool AddressDialogConfirm(AppState* app) {
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    bool gone = false;
    u32 edited = EditedId(app, &gone);
    // An edited but deleted breakpoint matches neither branch: the dialog closes with nothing
    // changed.
    if (edited && !gone) {
        BreakpointUpdateAddress(app, edited, dialog->address, ConditionOrNone(dialog));
    } else if (!edited) {
        // Nothing is ever at address 0: the user has not typed the address yet.
        if (dialog->address == 0) return Refuse(app, "Type an address other than 0.");
        if (!BreakpointAddAtAddress(app, dialog->address, ConditionOrNone(dialog)))
            return Refuse(app, "The breakpoint could not be made.");
    }
    FinishDialog(app);
    return true;
}

// Only a running target blocks the OK; with no target or a stopped one it can act.
bool ProcessorDialogCanConfirm(const AppState* app) { return app->target_state != kTargetRunning; }

bool ProcessorDialogConfirm(AppState* app) {
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    // The check is repeated here so that a call that does not go through EndDialog's can_confirm
    // is refused while the target runs as well.
    if (!ProcessorDialogCanConfirm(app)) return Refuse(app, kProcessorDialogRunningText);
    if (!dialog->expression[0]) return Refuse(app, "Type the address to watch, for example &var.");
    // Execute watches one byte, so whatever size was picked before passes the size check.
    if (dialog->access == kAccessExecute) dialog->size = 1;
    if (!BreakpointProcessorSizeValid(dialog->size)) return Refuse(app, "Choose how many bytes to watch: 1, 2, 4 or 8.");
    bool gone = false;
    u32 edited = EditedId(app, &gone);
    if (edited && !gone) {
        BreakpointUpdateProcessor(app, edited, dialog->expression, dialog->size, dialog->access, ConditionOrNone(dialog));
    } else if (!edited &&
               !BreakpointAddProcessorChecked(app, dialog->expression, dialog->size, dialog->access, ConditionOrNone(dialog))) {
        return Refuse(app, "The breakpoint could not be made.");
    }
    // The expression is emptied only on success; a refusal keeps it for correction.
    dialog->expression[0] = 0;
    FinishDialog(app);
    return true;
}

// --- drawing -------------------------------------------------------------------------------------------------

static void TakeOpenRequest(AppState* app, u32 kind, const char* id) {
    // open_request holds kind + 1, so 0 means no request while kind 0 can still be asked for. It
    // is cleared at once so that the popup is opened only once, in the scope where this dialog is
    // drawn.
    if (app->breakpoint_dialog.open_request != kind + 1) return;
    app->breakpoint_dialog.open_request = 0;
    ImGui::OpenPopup(id);
}

// Begins the dialog's modal popup with its frame; false when it is not open.
static bool BeginDialog(AppState* app, u32 kind, const char* id, const char* title) {
    TakeOpenRequest(app, kind, id);
    // The width is 54.1% of the main viewport, for example about 1039 px on a 1920 px wide
    // viewport; height 0 lets the popup fit its rows, and ImGuiCond_Always applies the width again
    // every frame.
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetMainViewport()->Size.x * 0.541f, 0.0f), ImGuiCond_Always);
    bool open = true;
    // Passing &open gives the popup its close box; the library sets open to false when the box is
    // clicked.
    bool shown = ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_NoResize);
    // The close box closes as Cancel does (the library has closed the popup already).
    if (!open) BreakpointDialogClose(app);
    if (!shown) return false;
    // A refusal of an earlier opening is no answer to this one.
    if (ImGui::IsWindowAppearing()) app->breakpoint_dialog.refusal = nullptr;
    // The label column stays as wide as its widest label, and the field column takes the rest of
    // the width.
    ImGui::BeginTable("tbl", 2);
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

static void RowLabel(const char* label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableNextColumn();
    // -1 makes the next field fill what is left of its cell.
    ImGui::SetNextItemWidth(-1.0f);
}

static bool EscapePressed() {
    const ImGuiIO& io = ImGui::GetIO();
    // repeat is off, so holding Escape counts once. Escape with Ctrl, Shift or Alt does not
    // cancel.
    return ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false) && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt;
}

// The table's end, OK and Cancel; confirm is what OK does (true: close). Returns true (the dialog open
// this frame).
static bool EndDialog(AppState* app, bool enter, bool (*confirm)(AppState*), bool can_confirm = true) {
    ImGui::EndTable();
    // While the processor dialog cannot confirm, the running message takes the place of any
    // refusal.
    const char* why = can_confirm ? app->breakpoint_dialog.refusal : kProcessorDialogRunningText;
    if (why) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.35f, 1.0f));
        ImGui::TextWrapped("%s", why);
        ImGui::PopStyleColor();
    }
    ImGui::Separator();
    ImGui::BeginDisabled(!can_confirm);
    bool ok = ImGui::Button("OK##icmd");
    ImGui::EndDisabled();
    ImGui::SameLine();
    bool cancel = ImGui::Button("Cancel##icmd");
    bool escape = EscapePressed();
    // OK or Enter acts only while the dialog can confirm. A refused OK falls through to the Cancel
    // and Escape check, so Escape pressed in the same frame still closes.
    if ((ok || enter) && can_confirm && confirm(app)) {
        ImGui::CloseCurrentPopup();
    } else if (cancel || escape) {
        BreakpointDialogClose(app);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    // Always true: BeginDialog already returned false when the dialog was not open.
    return true;
}

// The keyboard goes to the next field when the dialog opens, and again after a refused OK.
static void FocusOnAppearing(BreakpointDialogBuffers* dialog) {
    // refocus is used up here, so a refused OK moves the focus once and not every frame.
    if (!ImGui::IsWindowAppearing() && !dialog->refocus) return;
    dialog->refocus = 0;
    // The focus goes to the widget submitted right after this call.
    ImGui::SetKeyboardFocusHere();
}

static bool ConditionField(BreakpointDialogBuffers* dialog, bool focus = false) {
    RowLabel("Condition");
    // Only the source dialog passes true: its line field gets no focus, so the keyboard goes to
    // the condition.
    if (focus) FocusOnAppearing(dialog);
    return ImGui::InputText("##icnd", dialog->condition, sizeof(dialog->condition),
                            ImGuiInputTextFlags_EnterReturnsTrue);
}

bool ShowFunctionBreakpointDialog(AppState* app) {
    const char* title =
        app->edited_breakpoint_id ? "Edit Breakpoint###wndfnbp" : "New Function Breakpoint###wndfnbp";
    if (!BeginDialog(app, kBreakpointFunction, kFunctionDialogId, title)) return false;
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    RowLabel("Function Name");
    FocusOnAppearing(dialog);
    // With ImGuiInputTextFlags_CallbackCharFilter the callback runs for each typed character;
    // dialog is passed as UserData for FunctionBreakpointInputCallback.
    bool enter = ImGui::InputText("##icmd", dialog->function, sizeof(dialog->function),
                                  ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter,
                                  FunctionBreakpointInputCallback, dialog);
    const ImGuiIO& io = ImGui::GetIO();
    // Delete and Backspace do not pass through the character filter, so the list is hidden here
    // when they change the name.
    if (ImGui::IsItemActive() && (ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Delete]) ||
                                  ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Backspace])))
        dialog->show_overloads = 0;
    // Each overload gets its own table row with an empty label cell, so the checkboxes sit under
    // the name field.
    if (dialog->show_overloads) {
        i32 count = dialog->overload_count > kBreakpointDialogMaxOverloads ? kBreakpointDialogMaxOverloads
                                                                           : dialog->overload_count;
        for (i32 i = 0; i < count; i++) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            // PushID(i) keeps checkboxes apart even when two overloads have the same text.
            ImGui::PushID(i);
            bool checked = dialog->overload_checked[i] != 0;
            if (ImGui::Checkbox(dialog->overloads[i].text, &checked)) dialog->overload_checked[i] = checked ? 1 : 0;
            ImGui::PopID();
        }
    }
    // Enter in the condition confirms only when a name is typed; with an empty name it does
    // nothing, and no refusal is shown.
    if (ConditionField(dialog) && dialog->function[0]) enter = true;
    return EndDialog(app, enter, FunctionDialogConfirm);
}

bool ShowSourceBreakpointDialog(AppState* app) {
    if (!BeginDialog(app, kBreakpointSourceLine, kSourceDialogId, "Edit Breakpoint###wndslbp")) return false;
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    // The lookup fails when the edited breakpoint was deleted, and the file name then shows empty.
    const Breakpoint* breakpoint = BreakpointFindById(&app->breakpoints, app->edited_breakpoint_id);
    const char* path = nullptr;
    // The resolved path is shown when there is one; otherwise the path as it was set.
    if (breakpoint) path = breakpoint->resolved_path ? breakpoint->resolved_path : breakpoint->source_line.path;
    RowLabel("File name");
    ImGui::TextUnformatted(path && breakpoint->kind == kBreakpointSourceLine ? path : "");
    RowLabel("Line");
    // Step 0 hides the +/- buttons, so the line can only be typed.
    bool enter = ImGui::InputInt("##iline", &dialog->line, 0, 100, ImGuiInputTextFlags_EnterReturnsTrue);
    if (ConditionField(dialog, true)) enter = true;
    return EndDialog(app, enter, SourceDialogConfirm);
}

bool ShowAddressBreakpointDialog(AppState* app) {
    const char* title =
        app->edited_breakpoint_id ? "Edit Address Breakpoint###wndadbp" : "New Address Breakpoint###wndadbp";
    if (!BeginDialog(app, kBreakpointAddress, kAddressDialogId, title)) return false;
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    RowLabel("Address");
    FocusOnAppearing(dialog);
    // Hexadecimal entry only, shown as 16 digits.
    ImGui::InputScalar("##icmd", ImGuiDataType_U64, &dialog->address, nullptr, nullptr, "%016llX",
                       ImGuiInputTextFlags_CharsHexadecimal);
    ConditionField(dialog);
    // Enter is not passed on here: the address field has no EnterReturnsTrue flag and the
    // condition's result is dropped, so only OK confirms.
    return EndDialog(app, false, AddressDialogConfirm);
}

bool ShowProcessorBreakpointDialog(AppState* app) {
    const char* title =
        app->edited_breakpoint_id ? "Edit Processor Breakpoint###wndprbp" : "New Processor Breakpoint###wndprbp";
    if (!BeginDialog(app, kBreakpointProcessor, kProcessorDialogId, title)) return false;
    BreakpointDialogBuffers* dialog = &app->breakpoint_dialog;
    RowLabel("Address");
    FocusOnAppearing(dialog);
    bool enter = ImGui::InputTextWithHint("##addr", "Example: &var", dialog->expression, sizeof(dialog->expression),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    bool execute = dialog->access == kAccessExecute;
    // Execute fixes the size at 1 and greys out the size buttons.
    if (execute) dialog->size = 1;
    RowLabel("Num Bytes");
    static const u32 kSizes[4] = {1, 2, 4, 8};
    static const char* const kSizeLabels[4] = {"1", "2", "4", "8"};
    ImGui::BeginDisabled(execute);
    for (u32 i = 0; i < 4; i++) {
        if (i) ImGui::SameLine();
        if (ImGui::RadioButton(kSizeLabels[i], dialog->size == kSizes[i])) dialog->size = kSizes[i];
    }
    ImGui::EndDisabled();
    RowLabel("Access Kind");
    static const char* const kAccessLabels[3] = {"write", "read/write", "execute"};
    for (u32 i = 0; i < 3; i++) {
        if (i) ImGui::SameLine();
        // The radio index is stored as the access value, so the order of the labels stands for the
        // access constants compared above.
        if (ImGui::RadioButton(kAccessLabels[i], dialog->access == i)) dialog->access = i;
    }
    // Set again after the radio buttons so that choosing execute this frame sets size 1 before
    // EndDialog can confirm.
    if (dialog->access == kAccessExecute) dialog->size = 1;
    if (ConditionField(dialog) && dialog->expression[0]) enter = true;
    return EndDialog(app, enter, ProcessorDialogConfirm, ProcessorDialogCanConfirm(app));
}

bool ShowBreakpointDialogs(AppState* app) {
    // Each call stands before the ||, so all four dialogs are drawn every frame whatever the
    // earlier ones returned.
    bool open = ShowFunctionBreakpointDialog(app);
    open = ShowSourceBreakpointDialog(app) || open;
    open = ShowAddressBreakpointDialog(app) || open;
    open = ShowProcessorBreakpointDialog(app) || open;
    return open;
}
