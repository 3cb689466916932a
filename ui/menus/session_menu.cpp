// The Session menu and its configuration editor.
#include "ui/menus/session_menu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_run_end.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"
#include "ui/menus/attach_dialog.h"
#include "ui/menus/menu_items.h"
#include "ui/menus/menu_widgets.h"
#include "ui/menus/run_actions.h"
#include "ui/watch/watch_list_ops.h"

// The one edit buffer of the editor's fields: each field's value is copied in before it is drawn.
static char g_EditBuffer[kSessionEditBufferSize];

// Every change to the session's name or path goes through this host hook so the window title
// follows.
static void Retitle(AppState* app) { app->hooks->retitle_main_window(app); }

// --- the plain items -----------------------------------------------------------------------------------------

static void NewSession(AppState* app) {
    // A true result from the save prompt stops the new session here.
    if (app->modified && SessionPromptSaveChanges(app)) return;
    if (app->target_state != kTargetNone) {
        // Only a clear Yes ends the target: a question box that failed is no answer.
        if (app->hooks->ask_yes_no(app, "Do you want to stop debugging?") != kAnswerYes) return;
        // The target is only ended here; the reset is not done in this call. When DebugTerminate
        // returns 0, a pending exit action for a new session is recorded instead.
        if (DebugTerminate(app, "New Session") == 0) DebugSetPendingExitAction(app, kExitActionNewSession, 0, nullptr, 0);
        return;
    }
    // After the reset, the settings' new-session expressions are parsed into the first watch
    // window.
    SessionReset(app);
    const NewSessionExprsText& exprs = app->settings->NewSessionExprs;
    ParseNewSessionExprs(&app->watch_windows[0], exprs.text, exprs.length);
}

// The save dialog's choice becomes the session's path; false when nothing was chosen.
static bool ChooseSessionPath(AppState* app) {
    char path[kSessionPathSize];
    // One byte less than the buffer is offered to the dialog. The chosen path is then copied, cut
    // to fit, into session_path.
    if (!app->hooks->show_save_session_dialog(app, path, kSessionPathSize - 1)) return false;
    SessionCopyTextCut(app->session_path, sizeof(app->session_path), path, strlen(path));
    return true;
}

static void SaveSession(AppState* app) {
    if (app->session_path[0] || ChooseSessionPath(app)) SessionSave(app);
    // The title is refreshed even when the dialog was cancelled and nothing was saved.
    Retitle(app);
}

static void SaveSessionAs(AppState* app) {
    if (!ChooseSessionPath(app)) return;
    SessionSave(app);
    Retitle(app);
}

// Leaving the program: an attached target is detached first, so that it lives on (the debugger's end
// would end it otherwise).
static void ExitProgram(AppState* app) {
    // The same save prompt as New Session, then a detach that waits, then the quit request to the
    // host.
    if (app->modified && SessionPromptSaveChanges(app)) return;
    if (app->target_state != kTargetNone && app->attached) DebugDetachAndWait(app);
    app->hooks->post_quit(app);
}

void SessionMenuAct(AppState* app, u32 item) {
    // Each target-dependent case checks this again, so a click that arrives after the state
    // changed does nothing. kSessionStop has no case, matching its never-enabled row.
    bool none = app->target_state == kTargetNone;
    switch (item) {
    case kSessionNew: NewSession(app); break;
    case kSessionOpen: SessionShowOpenDialog(app); break;
    case kSessionSave: SaveSession(app); break;
    case kSessionSaveAs: SaveSessionAs(app); break;
    case kSessionAutoSave: app->settings->AutoSaveEnabled = !app->settings->AutoSaveEnabled; break;
    case kSessionOpenLast: app->settings->OpenLastSessionOnStartup = !app->settings->OpenLastSessionOnStartup; break;
    case kSessionAttach:
        if (none) OpenAttachDialog();
        break;
    case kSessionReattach:
        if (none) DebugReattachByName(app);
        break;
    case kSessionDetach:
        if (!none) DebugDetach(app);
        break;
    case kSessionTerminate: RunTerminate(app); break;
    // Starting from this menu passes 0 for break_at_entry, so it does not stop at the entry point.
    case kSessionStart: RunStartCurrent(app, 0, kRunStartMenu); break;
    case kSessionStopDetach:
        if (!none && app->attached) DebugDetach(app);
        break;
    case kSessionStopTerminate:
        if (!none && !app->attached) RunTerminate(app);
        break;
    case kSessionRestart: DebugRestart(app, kRunRestartMenu); break;
    case kSessionExit: ExitProgram(app); break;
    default: break;
    }
}

// --- recent sessions -----------------------------------------------------------------------------------------

bool SessionMenuOpenRecent(AppState* app, const char* path) {
    // Returns true when the request was handled or declined. It returns false only when the failed
    // path was removed from the recent list, so the caller knows the list changed.
    if (app->modified && SessionPromptSaveChanges(app)) return true;
    if (SessionOpenPrompted(app, path)) {
        Retitle(app);
        return true;
    }
    char question[kSettingsPathSize + 128];
    snprintf(question, sizeof(question),
             "\"%s\" could not be opened. Would you like to remove it from the recent list?", path);
    if (app->hooks->ask_yes_no(app, question) != kAnswerYes) return true;
    SessionRecentRemove(app->settings, path);
    return false;
}

static void DrawRecentSessions(AppState* app) {
    if (!ImGui::CollapsingHeader("Recent")) return;
    Settings* s = app->settings;
    ImGui::Indent(ImGui::GetTextLineHeightWithSpacing());
    if (!s->recent_sessions) ImGui::MenuItem("Empty", nullptr, false, false);
    // Opening a session reorders the list: the choice is acted on after the list has been drawn.
    char chosen[kSettingsPathSize] = "";
    // The index, not the path, is pushed as the ID, so duplicate paths still get distinct items.
    int index = 0;
    for (RecentSession* node = s->recent_sessions; node; node = node->next, index++) {
        ImGui::PushID(index);
        // The path is copied out because opening a session reorders the list and can invalidate
        // node while the loop still runs.
        if (ImGui::MenuItem(node->path)) memcpy(chosen, node->path, sizeof(chosen));
        ImGui::PopID();
    }
    ImGui::Separator();
    bool clear = ImGui::MenuItem("Clear");
    ImGui::Unindent(ImGui::GetTextLineHeightWithSpacing());
    if (chosen[0]) SessionMenuOpenRecent(app, chosen);
    // Clearing asks first, and only a clear Yes frees the list.
    if (clear && app->hooks->ask_yes_no(app, "Are you sure you want to clear the recent sessions list?") == kAnswerYes)
        RecentSessionsFree(s);
}

// --- the edit buffer -----------------------------------------------------------------------------------------

// Copies a value into the edit buffer; false (the field is then read-only) when it does not fit, so that
// an edit cannot cut a longer text that came from a file.
static bool LoadEditBuffer(const char* value, u64 length) {
    // The buffer is emptied first, so a field whose value does not fit never shows stale text from
    // the field drawn before it.
    g_EditBuffer[0] = 0;
    if (length >= sizeof(g_EditBuffer)) {
        SessionCopyTextCut(g_EditBuffer, sizeof(g_EditBuffer), value, length);
        return false;
    }
    if (length) memcpy(g_EditBuffer, value, length);
    g_EditBuffer[length] = 0;
    return true;
}

// A null value loads as an empty string, making the field empty but editable.
static bool LoadEditText(const char* value) { return LoadEditBuffer(value ? value : "", value ? strlen(value) : 0); }

// A one-line field over the edit buffer; true when its text changed.
static bool EditLine(const char* id, const char* value, ImGuiInputTextFlags flags = 0) {
    // Read-only is added to the caller's flags, so a value longer than the buffer can be seen but
    // not edited.
    if (!LoadEditText(value)) flags |= ImGuiInputTextFlags_ReadOnly;
    return ImGui::InputText(id, g_EditBuffer, sizeof(g_EditBuffer), flags);
}

// A field of 40 by 16 font sizes with a hint while empty.
static bool EditMultiline(const char* id, const char* hint, const char* value, u64 length) {
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_Multiline;
    // The caller's length is used as given, unlike EditLine, so a stored text need not be
    // NUL-terminated at its length.
    if (!LoadEditBuffer(value ? value : "", value ? length : 0)) flags |= ImGuiInputTextFlags_ReadOnly;
    float font = ImGui::GetFontSize();
    return ImGui::InputTextEx(id, hint, g_EditBuffer, sizeof(g_EditBuffer), ImVec2(font * 40.0f, font * 16.0f), flags);
}

// Copies text into the settings' NewSessionExprs buffer and updates its length.
void SessionStoreNewSessionExprs(AppState* app, const char* text) {
    NewSessionExprsText& exprs = app->settings->NewSessionExprs;
    size_t length = strlen(text);
    // The buffer is reallocated only when it is missing or the new text is longer. Shorter text
    // reuses it: with 10 stored bytes and a 4-byte text, there is no realloc and the length
    // becomes 4. If realloc fails, the old text and length are kept.
    if (length > exprs.length || !exprs.text) {
        // The text grows to exactly the new length (and a NUL that nobody counts).
        char* grown = static_cast<char*>(realloc(exprs.text, length + 1));
        if (!grown) return;
        exprs.text = grown;
    }
    memcpy(exprs.text, text, length);
    exprs.text[length] = 0;
    exprs.length = length;
}

static void DrawNewSessionSettings(AppState* app) {
    if (!ImGui::CollapsingHeader("Settings")) return;
    ImGui::TextUnformatted("Automatically include these expressions in every new debugging session:");
    ImGui::Indent(ImGui::GetTextLineHeight());
    const NewSessionExprsText& exprs = app->settings->NewSessionExprs;
    // The hint shows while the field is empty, and a change is stored straight from the shared
    // edit buffer.
    if (EditMultiline("##autovars", "__locals\n__params\n$err, hr\n...", exprs.text, exprs.length))
        SessionStoreNewSessionExprs(app, g_EditBuffer);
    ImGui::Unindent(ImGui::GetTextLineHeight());
}

// --- the configuration editor --------------------------------------------------------------------------------

void SessionConfigHeaderLabel(const AppState* app, char* out, u32 size) {
    // With 3 configurations and current index 1 the header reads "(2 / 3)". The "###achr" suffix
    // keeps the header's ID, and so its open state, fixed as the counts change.
    if (app->config_count < 2)
        snprintf(out, size, "Application and Parameters###achr");
    else
        snprintf(out, size, "Application and Parameters (%d / %d)###achr", app->current_config + 1, app->config_count);
}

const char* SessionConfigShortcut(i32 index, char* out, u32 size) {
    // Only indexes 0 to 8 get a shortcut. Index 2 yields "Ctrl+Shift+3", and index 9 or above
    // yields null.
    if (index < 0 || index > 8) return nullptr;
    snprintf(out, size, "Ctrl+Shift+%d", index + 1);
    return out;
}

void SessionConfigNavigate(AppState* app, int action) {
    // Actions 1 to 4 are back, forward, copy the current configuration to a new last one, and
    // delete the current one. 0 and anything else return at once.
    if (action < 1 || action > 4) return;
    if (action == 1 && app->current_config > 0) app->current_config--;
    if (action == 2 && app->current_config < app->config_count - 1) app->current_config++;
    if (action == 3) {
        i32 source_index = app->current_config;
        // The copy needs a current configuration and a successful add, otherwise nothing is marked
        // modified.
        if (!SessionConfigCurrent(app) || !SessionConfigAdd(app)) return;
        // The add may have moved the array: both records are looked up again.
        SessionConfig* source = &app->configs[source_index];
        SessionConfig* copy = &app->configs[app->config_count - 1];
        // Every field except the display name is copied, and the copy becomes current.
        ReplaceString(&copy->command, source->command);
        ReplaceString(&copy->arguments, source->arguments);
        ReplaceString(&copy->working_directory, source->working_directory);
        ReplaceString(&copy->environment, source->environment);
        copy->inherit_environment = source->inherit_environment;
        ReplaceString(&copy->derived_directory, source->derived_directory);
        copy->break_at_nominal_entry = source->break_at_nominal_entry;
        app->current_config = app->config_count - 1;
    }
    if (action == 4) SessionConfigDeleteCurrent(app);
    // Any action in range marks the session modified and retitles, even a back or forward that
    // could not move.
    app->modified = 1;
    Retitle(app);
}

// Returns 0 when nothing was clicked, otherwise the button number matching SessionConfigNavigate's
// actions.
int DrawSessionConfigNavButtons(bool can_go_back, bool can_go_forward, bool can_add, const char* shortcut) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A collapsed or clipped window draws nothing and reports no click.
    if (window->SkipItems) return 0;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The row is declared in the menu's columns as a menu item with a shortcut is, so that its shortcut
    // text lines up with theirs.
    static const char* const kLabels[4] = {"<", ">", "+", KSTR_GLYPH_DELETE};
    float buttons_width = 0.0f;
    for (const char* label : kLabels) buttons_width += ImGui::CalcTextSize(label).x + style.FramePadding.x * 2.0f;
    buttons_width += style.ItemSpacing.x * 3.0f;
    float shortcut_width = shortcut ? ImGui::CalcTextSize(shortcut).x : 0.0f;
    float mark_width = IM_FLOOR(ImGui::GetFontSize() * 1.20f);
    // The declared widths are an empty icon column, the buttons as the label, the shortcut and the
    // check-mark column. The return value is the width the row needs.
    float min_width = window->DC.MenuColumns.DeclColumns(0.0f, buttons_width, shortcut_width, mark_width);
    // The space beyond the declared width, added to the shortcut's column offset so the text sits
    // at the right edge like the other items' shortcuts.
    float stretch = ImMax(0.0f, ImGui::GetContentRegionAvail().x - min_width);
    ImVec2 row = ImGui::GetCursorScreenPos();

    // Delete is enabled only when the current index is above 0, so the first configuration cannot
    // be deleted.
    const bool enabled[4] = {can_go_back, can_go_forward, can_add, can_go_back};
    int result = 0;
    for (int i = 0; i < 4; i++) {
        if (i > 0) ImGui::SameLine();
        ImGui::BeginDisabled(!enabled[i]);
        // A button's number is its index plus 1, matching the action codes.
        if (ImGui::Button(kLabels[i])) result = i + 1;
        ImGui::EndDisabled();
    }
    ImGui::SameLine();
    // The empty text ends the row after the last SameLine.
    ImGui::TextUnformatted("");
    if (shortcut) {
        ImRect line(row, ImVec2(row.x + ImGui::GetContentRegionAvail().x + min_width, row.y + ImGui::GetFrameHeight()));
        // The shortcut is drawn in full text colour while the mouse is over the row, and greyed
        // otherwise.
        bool hovered = ImGui::IsWindowHovered() && line.Contains(ImGui::GetIO().MousePos);
        ImVec2 at(row.x + window->DC.MenuColumns.OffsetShortcut + stretch, row.y + style.FramePadding.y);
        window->DrawList->AddText(at, ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled), shortcut);
    }
    return result;
}

// The configuration that an edit changes: the current one, made first when there is none.
static SessionConfig* EditedConfig(AppState* app) {
    // An edit made while no configuration exists creates one and makes it current. A failed add
    // returns null and drops the edit.
    SessionConfig* config = SessionConfigCurrent(app);
    if (!config) {
        config = SessionConfigAdd(app);
        if (config) app->current_config = app->config_count - 1;
    }
    return config;
}

static void StoreText(AppState* app, char** field, const char* text) {
    // An empty text stores null, so clearing a field unsets it.
    ReplaceString(field, text[0] ? text : nullptr);
    app->modified = 1;
}

// Each field's label at the left, the field from a common column on.
static void FieldLabel(const char* label, float column) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(column);
    // Every field gets the same width of 28 line heights.
    ImGui::SetNextItemWidth(ImGui::GetTextLineHeightWithSpacing() * 28.0f);
}

static void DrawCommandFields(AppState* app, float column) {
    SessionConfig* config = SessionConfigCurrent(app);
    FieldLabel("Display Name", column);
    // The configuration is fetched through EditedConfig only after a change, so merely drawing the
    // fields never creates one.
    if (EditLine("##inam", config ? config->name : nullptr) && (config = EditedConfig(app))) {
        StoreText(app, &config->name, g_EditBuffer);
        Retitle(app);
    }
    FieldLabel("Command", column);
    if (EditLine("##icmd", config ? config->command : nullptr) && (config = EditedConfig(app))) {
        StoreText(app, &config->command, g_EditBuffer);
        // A new command re-derives the configuration's default directory, which the Working
        // Directory field shows.
        SessionConfigDeriveDir(config);
    }
    ImGui::SameLine();
    if (ImGui::Button("...##bcmd")) {
        char path[kSettingsPathSize];
        if (app->hooks->show_open_file_dialog(app, "Open EXE", 0, "64-bit EXE files", "*.exe", path, sizeof(path)) &&
            (config = EditedConfig(app))) {
            StoreText(app, &config->command, path);
            SessionConfigDeriveDir(config);
        }
    }
    FieldLabel("Command Arguments", column);
    if (EditLine("##iargs", config ? config->arguments : nullptr) && (config = EditedConfig(app)))
        StoreText(app, &config->arguments, g_EditBuffer);

    FieldLabel("Working Directory", column);
    // Fetched again because an edit above may have just created the configuration.
    config = SessionConfigCurrent(app);
    if (!config || config->working_directory) {
        if (EditLine("##iwdir", config ? config->working_directory : nullptr) && (config = EditedConfig(app)))
            StoreText(app, &config->working_directory, g_EditBuffer);
    } else {
        // Without a directory of its own the configuration starts in its command's folder, shown grey.
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
        // Auto-select-all makes the first keystroke replace the grey derived text.
        bool changed = EditLine("##iwdir", config->derived_directory, ImGuiInputTextFlags_AutoSelectAll);
        ImGui::PopStyleColor();
        // An edit that leaves the field empty stores nothing, so the derived directory stays in
        // use.
        if (changed && g_EditBuffer[0]) StoreText(app, &config->working_directory, g_EditBuffer);
    }
    ImGui::SameLine();
    if (ImGui::Button("...##bwdir")) {
        char path[kSettingsPathSize];
        // The 1 asks the dialog for a folder, and the null filter lists nothing.
        if (app->hooks->show_open_file_dialog(app, "Select Folder", 1, nullptr, nullptr, path, sizeof(path)) &&
            (config = EditedConfig(app)))
            StoreText(app, &config->working_directory, path);
    }
}

static void DrawEntryChoice(AppState* app) {
    SessionConfig* config = SessionConfigCurrent(app);
    // Without a configuration the nominal entry point is shown as selected.
    bool nominal = !config || config->break_at_nominal_entry;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Step halts new instance at");
    ImGui::SameLine();
    int choice = -1;
    if (ImGui::RadioButton("Nominal entry point", nominal)) choice = 1;
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        ImGui::TextUnformatted("Nominal entry point functions include: WinMain, main, wWinMain, wmain, "
                               "WinMainCRTStartup, and wWinMainCRTStartup.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("Entry point function", !nominal)) choice = 0;
    // A choice of 1 selects the nominal entry point and 0 the entry point function. Only a click
    // writes it, creating the configuration when needed.
    if (choice >= 0 && (config = EditedConfig(app))) {
        config->break_at_nominal_entry = static_cast<u8>(choice);
        app->modified = 1;
    }
}

static void DrawEnvironment(AppState* app) {
    if (!ImGui::CollapsingHeader("Environment")) return;
    float indent = ImGui::GetTextLineHeight();
    ImGui::Indent(indent);
    SessionConfig* config = SessionConfigCurrent(app);
    const char* environment = config ? config->environment : nullptr;
    if (EditMultiline("##envvars", "VARNAME0=VALUE0\nVARNAME1=VALUE1\n...", environment,
                      environment ? strlen(environment) : 0) &&
        (config = EditedConfig(app)))
        StoreText(app, &config->environment, g_EditBuffer);
    config = SessionConfigCurrent(app);
    // With no configuration the box shows unchecked.
    bool inherit = config && config->inherit_environment;
    if (ImGui::Checkbox("Inherit from parent", &inherit) && (config = EditedConfig(app))) {
        config->inherit_environment = inherit ? 1 : 0;
        app->modified = 1;
    }
    ImGui::Unindent(indent);
}

static void DrawConfigEditor(AppState* app) {
    char header[96];
    SessionConfigHeaderLabel(app, header, sizeof(header));
    // The editor's header starts open the first time and then keeps the user's choice.
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (!ImGui::CollapsingHeader(header)) return;
    float indent = ImGui::GetTextLineHeightWithSpacing();
    ImGui::Indent(indent);
    SessionConfig* config = SessionConfigCurrent(app);
    char shortcut_text[24];
    const char* shortcut = SessionConfigShortcut(app->current_config, shortcut_text, sizeof(shortcut_text));
    int action = DrawSessionConfigNavButtons(app->current_config > 0, app->current_config < app->config_count - 1,
                                             config && config->command && config->command[0], shortcut);
    // The clicked action is applied before the fields are drawn, so they already show the
    // configuration it selected.
    SessionConfigNavigate(app, action);

    // The fields start past the wider of the two longest labels, so all fields line up in one
    // column.
    float column = ImGui::GetCursorPosX() +
                   ImMax(ImGui::CalcTextSize("Command Arguments").x, ImGui::CalcTextSize("Working Directory").x) +
                   ImGui::GetStyle().ItemSpacing.x;
    DrawCommandFields(app, column);
    DrawEntryChoice(app);
    DrawEnvironment(app);
    ImGui::Unindent(indent);
}

// --- the menu ------------------------------------------------------------------------------------------------

void DrawSessionMenu(AppState* app) {
    bool open_attach = false;
    if (ImGui::BeginMenu("Session")) {
        MenuItemState items[kSessionItemCount];
        SessionMenuItems(app, app->target_state, items);
        // The first block runs from New through Open Last Session on Startup, then the recent list
        // and the editors are drawn between the two blocks.
        for (u32 i = kSessionNew; i <= kSessionOpenLast; i++)
            if (MenuItemFromState(items[i])) SessionMenuAct(app, i);
        DrawRecentSessions(app);
        ImGui::Separator();
        DrawConfigEditor(app);
        DrawNewSessionSettings(app);
        ImGui::Separator();
        for (u32 i = kSessionAttach; i <= kSessionExit; i++) {
            // A separator goes before Start and before Exit.
            if (i == kSessionStart || i == kSessionExit) ImGui::Separator();
            if (!MenuItemFromState(items[i])) continue;
            // The attach dialog opens once the menu has ended, in the menu bar's scope.
            if (i == kSessionAttach)
                open_attach = app->target_state == kTargetNone;
            else
                SessionMenuAct(app, i);
        }
        ImGui::EndMenu();
    }
    // The deferred attach opens after EndMenu, and the dialog is drawn every frame whether or not
    // the menu is open.
    if (open_attach) OpenAttachDialog();
    ShowAttachToProcessDialog(app);
}
