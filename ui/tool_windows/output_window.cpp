/*
 * Keeps the Output window's text in one growing buffer owned by its state, and draws that text.
 * The session's hooks reach the buffer through the settings' Output window state, and they do
 * nothing without settings or a buffer. Every append first trims the oldest lines so the text
 * stays under kOutputTextCap, then sets new_text. The next drawing serves new_text by scrolling to
 * the end when Autoscroll is on, then clears it.
 */
#include "ui/tool_windows/output_window.h"

#include <stdio.h>
#include <windows.h>

#include "imgui.h"
#include "ui/areas/debugger_window_frame.h"

namespace {

// Keeps the text under its cap by dropping the oldest quarter, up to a line's end.
void KeepUnderCap(ImGuiTextBuffer* text, u64 adding) {
    // Example: 30 MiB held plus 3 MiB coming passes the 32 MiB cap, so a quarter, 7.5 MiB, is
    // chosen for the cut.
    if (static_cast<u64>(text->size()) + adding <= kOutputTextCap) return;
    u64 cut = static_cast<u64>(text->size()) / 4;
    // At least as much as is coming is dropped.
    if (cut < adding) cut = adding;
    const char* begin = text->begin();
    u64 size = static_cast<u64>(text->size());
    if (cut >= size) {
        text->clear();
        return;
    }
    // The cut runs on to the end of the line it falls in, so the remaining text starts a fresh
    // line; with no line feed after it, everything goes.
    const char* newline = static_cast<const char*>(memchr(begin + cut, '\n', size - cut));
    cut = newline ? static_cast<u64>(newline - begin) + 1 : size;
    ImVector<char>& bytes = text->Buf;
    bytes.erase(bytes.begin(), bytes.begin() + cut);
    // Keeps the buffer ending in a zero even when the erase took all of it, so c_str stays
    // terminated.
    if (bytes.empty() || bytes.back() != 0) bytes.push_back(0);
}

// A time-stamped message starts a line of its own: a target's text without a line feed at its end (a
// debug string is shown as it came) is ended first.
void AppendStamp(ImGuiTextBuffer* text) {
    if (OutputStampNeedsLineFeed(text->begin(), static_cast<u64>(text->size()))) text->append("\n");
    char date[128] = "";
    char time[128] = "";
    // With no time given, both calls format the current local date and time in the user's format.
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, date, sizeof(date));
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof(time));
    text->appendf("[%s %s] ", date, time);
}

// Null without settings, which makes each hook a no-op.
OutputWindowState* StateOf(AppState* app) { return app->settings ? &app->settings->output_window : nullptr; }

void CheckSetting(const char* label, u8* setting) {
    if (ImGui::MenuItem(label, nullptr, *setting != 0)) *setting = *setting ? 0 : 1;
}

void CopyAll(const OutputWindowState* state) {
    u64 length = 0;
    // Copies the whole text, or an empty string when there is none.
    ImGui::SetClipboardText(OutputText(state, &length));
}

}  // namespace

// Examples: an empty text gives false, "a" gives true, and "a\n" gives false.
bool OutputStampNeedsLineFeed(const char* text, u64 length) { return length > 0 && text[length - 1] != '\n'; }

void OutputHookPrint(AppState* app, u8 time_stamp, const char* text) {
    OutputWindowState* state = StateOf(app);
    if (state) OutputPrint(state, time_stamp != 0, text);
}

void OutputHookAppendRaw(AppState* app, const char* text, u64 length) {
    OutputWindowState* state = StateOf(app);
    if (state) OutputAppend(state, text, length);
}

void OutputHookClear(AppState* app) {
    OutputWindowState* state = StateOf(app);
    if (state) OutputClear(state);
}

bool OutputWindowInit(OutputWindowState* state) {
    // A second call keeps the buffer already made.
    if (!state->text) state->text = IM_NEW(ImGuiTextBuffer)();
    return state->text != nullptr;
}

void OutputWindowDestroy(OutputWindowState* state) {
    if (!state->text) return;
    IM_DELETE(state->text);
    state->text = nullptr;
}

void OutputPrint(OutputWindowState* state, bool time_stamp, const char* text) {
    if (!state->text || !text) return;
    // The trim runs before the stamp, so the stamp's line-feed check looks at the text as trimmed.
    KeepUnderCap(state->text, strlen(text) + 161);
    if (time_stamp) AppendStamp(state->text);
    state->text->append(text);
    state->new_text = 1;
}

void OutputAppend(OutputWindowState* state, const char* text, u64 length) {
    if (!state->text || !text) return;
    KeepUnderCap(state->text, length);
    state->text->append(text, text + length);
    state->new_text = 1;
}

void OutputClear(OutputWindowState* state) {
    if (state->text) state->text->clear();
}

const char* OutputText(const OutputWindowState* state, u64* out_length) {
    // A missing or empty buffer gives "" with length 0.
    if (!state->text || state->text->empty()) {
        *out_length = 0;
        return "";
    }
    *out_length = static_cast<u64>(state->text->size());
    return state->text->c_str();
}

void OutputInstallHooks(SessionHooks* hooks) {
    hooks->output_print = OutputHookPrint;
    hooks->output_append_raw = OutputHookAppendRaw;
    hooks->output_clear = OutputHookClear;
}

void DrawOutputWindow(OutputWindowState* state, AppState* app) {
    DebuggerWindowFrame frame;
    if (!DebuggerWindowFrameBegin(&frame, app, "Output", &state->ShowWnd, &state->focus_request,
                                  ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavFocus, false)) {
        // The frame is ended even when its begin failed, as DrawModulesWindow also does.
        DebuggerWindowFrameEnd(&frame);
        return;
    }
    ImGui::Separator();
    ImGui::BeginChild("scrolling", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    Settings* settings = app->settings;
    if (ImGui::BeginPopupContextWindow()) {
        if (ImGui::MenuItem("Copy to Clipboard", "Ctrl+C")) CopyAll(state);
        ImGui::Separator();
        if (settings) {
            CheckSetting("Autoscroll", &settings->Autoscroll);
            CheckSetting("Module Load Messages", &settings->ShowModuleLoad);
            CheckSetting("Module Unload Messages", &settings->ShowModuleUnload);
            CheckSetting("Thread Exit Messages", &settings->ShowThreadExit);
            CheckSetting("Process Exit Messages", &settings->ShowProcessExit);
            CheckSetting("Auto Clear", &settings->AutoClearOutputWindow);
        }
        if (ImGui::MenuItem("Clear")) OutputClear(state);
        ImGui::EndPopup();
    }
    u64 length = 0;
    const char* text = OutputText(state, &length);
    // Drawn with its length as unformatted text, so '%' signs in messages are shown as they are.
    ImGui::TextUnformatted(text, text + length);
    if (state->new_text) {
        // A message written while Autoscroll is off never moves the view, not even later.
        if (settings && settings->Autoscroll) ImGui::SetScrollHereY(1.0f);
        state->new_text = 0;
    }
    ImGui::EndChild();
    // Ctrl+C is checked after the child ends, with exactly Ctrl held, and only while the window
    // has the focus.
    if (frame.focused && ImGui::GetIO().KeyMods == ImGuiKeyModFlags_Ctrl && ImGui::IsKeyPressed('C')) CopyAll(state);
    DebuggerWindowFrameEnd(&frame);
}
