#include "ui/menus/status_text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "imgui.h"
#include "session/model/app_state.h"
#include "session/controller/debug_reason_text.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"

// printf into out; a text that does not fit is cut between two characters. The status texts are short
// (a reason's text, or an exception's message of at most 511 bytes), so the whole text fits the
// scratch buffer before the cut.
static void FormatCut(char* out, u32 size, const char* format, ...) __attribute__((format(printf, 3, 4)));
static void FormatCut(char* out, u32 size, const char* format, ...) {
    char whole[kStatusTextSize];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(whole, sizeof(whole), format, args);
    va_end(args);
    if (length < 0) length = 0;
    if (static_cast<u32>(length) >= sizeof(whole)) length = static_cast<int>(sizeof(whole) - 1);
    SessionCopyTextCut(out, size, whole, static_cast<u64>(length));
}

// Why the last action on the target was not done follows the state's text until the target goes on.
static const char* NoteSeparator(const AppState* app) { return app->action_note[0] ? " -- " : ""; }

bool StatusTextFormat(AppState* app, u32 target_state, char* out, u32 size, u32* out_colour) {
    if (size == 0) return false;
    // A target that exits with -1 (exit(-1) is common) still has a status: whether a code is known is
    // kept apart from the code.
    if (target_state == kTargetNone && !app->exit_code_known) return false;
    bool show_pid = app->settings && app->settings->StatusTextShowPID;
    if (app->reason == kStopReasonException) {
        char message[kExceptionMessageSize];
        {
            // The drain writes the message under this lock.
            TicketLockGuard guard(&app->exception.lock);
            memcpy(message, app->exception.message, sizeof(message));
        }
        message[sizeof(message) - 1] = 0;
        if (show_pid)
            FormatCut(out, size, "[PID:%u] %s%s%s", app->process_id, message, NoteSeparator(app), app->action_note);
        else
            FormatCut(out, size, " %s%s%s", message, NoteSeparator(app), app->action_note);
        *out_colour = kStatusColourException;
        return true;
    }
    if (target_state == kTargetNone) {
        u32 code = static_cast<u32>(app->exit_code);
        if (app->exit_by_debugger) {
            // Its exit code is the one the debugger gave it: no sign of how the program went.
            FormatCut(out, size, "Program terminated by the debugger");
            *out_colour = kStatusColourEndedByDebugger;
        } else if (code == 0) {
            FormatCut(out, size, "Program halted with exit code 0");
            *out_colour = kStatusColourCleanExit;
        } else {
            FormatCut(out, size, "Program halted with exit code 0x%08X (%u)", code, code);
            *out_colour = kStatusColourFailedExit;
        }
        return true;
    }
    const char* state = target_state == kTargetStopped ? "SUSPENDED" : "EXECUTING";
    const char* reason = target_state == kTargetStopped ? DebugStopReasonText(static_cast<i32>(app->reason), app->run_mode)
                                                        : DebugRunReasonText(static_cast<i32>(app->reason));
    if (show_pid)
        FormatCut(out, size, "[%s][PID:%u] %s%s%s", state, app->process_id, reason, NoteSeparator(app), app->action_note);
    else
        FormatCut(out, size, "[%s] %s%s%s", state, reason, NoteSeparator(app), app->action_note);
    *out_colour = target_state == kTargetStopped ? kStatusColourSuspended : kStatusColourExecuting;
    return true;
}

bool DrawStatusText(AppState* app, u32 target_state, float height, const char** out_text) {
    static char text[kStatusTextSize];
    u32 colour = 0;
    if (!StatusTextFormat(app, target_state, text, sizeof(text), &colour)) return false;
    ImVec2 from = ImGui::GetCursorScreenPos();
    ImVec2 to(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), from.y + height);
    ImGui::GetWindowDrawList()->AddRectFilled(from, to, colour, ImGui::GetStyle().FrameRounding);
    *out_text = text;
    return true;
}
