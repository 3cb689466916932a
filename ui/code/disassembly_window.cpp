// The disassembly window.
#include <stdlib.h>
#include <string.h>

#include "engine/interface/run_interface.h"
#include "imgui.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/settings/settings.h"
#include "ui/areas/area_host.h"
#include "ui/code/code_window_actions.h"
#include "ui/code/disassembly.h"
#include "ui/common/window_decorations.h"
#include "ui/menus/toolbar.h"
#include "ui/text_view/text_view_draw.h"
#include "ui/text_view/text_view_model.h"
#include "ui/watch/watch_list_ops.h"


void DisassemblySetNextStatement(AppState* app, u32 row, u32 reason) {
    u64 address = 0;
    // Nothing happens unless the target is stopped, an engine exists and the row has an address.
    if (!DebugIsStopped(app) || !app->engine || !DisassemblyRowAddress(&app->disassembly, row, &address)) return;
    DebugSetNextStatement(app, address, nullptr, 0, reason);
}

CodeKeyAction DisassemblyKeyActionFor(bool f9, bool f10, bool ctrl, bool shift) {
    // Shift is decided first, so with Shift held only Ctrl+F10 acts and Shift+F9 does nothing;
    // Ctrl+F9 is tested before F9, so the enable toggle wins when Ctrl is down.
    if (shift) return ctrl && f10 ? kCodeKeySetNextStatement : kCodeKeyNone;
    if (ctrl && f9) return kCodeKeyToggleBreakpointEnabled;
    if (ctrl && f10) return kCodeKeyRunToCursor;
    if (f9) return kCodeKeyToggleBreakpoint;
    return kCodeKeyNone;
}

// Acts on the first request the view left; returns the breakpoint whose dialog opens after the window.
static u32 ActOnRequests(AppState* app) {
    DisassemblyView* d = &app->disassembly;
    TextView* view = &d->view;
    const u32 row = static_cast<u32>(TextViewGetCursor(view).line + 1);
    u32 edit_id = 0;
    // Only the first set request in this order is handled per call; each branch clears only its
    // own flag, so any other set flag waits for a later frame.
    if (view->gutter_click) {
        u32 clicked = view->gutter_click;
        view->gutter_click = 0;
        DisassemblyToggleBreakpoint(app, clicked);
    } else if (view->run_to_cursor) {
        view->run_to_cursor = 0;
        DisassemblyRunToRow(app, static_cast<i32>(row), true);
    } else if (view->set_next_statement) {
        view->set_next_statement = 0;
        DisassemblySetNextStatement(app, row, kStopReasonSetNextStatementMenu);
    } else if (view->breakpoint_line_to_toggle) {
        u32 toggle = view->breakpoint_line_to_toggle;
        view->breakpoint_line_to_toggle = 0;
        DisassemblyToggleBreakpointEnabled(app, toggle);
    } else if (view->breakpoint_to_edit_id) {
        // The id is only returned: the dialog opens after the window has ended.
        edit_id = view->breakpoint_to_edit_id;
        view->breakpoint_to_edit_id = 0;
    } else if (view->add_watch) {
        view->add_watch = 0;
        AddWatchFromView(app, view);
    } else if (d->last_focused && view->keyboard_claimed) {
        const ImGuiIO& io = ImGui::GetIO();
        CodeKeyAction action = DisassemblyKeyActionFor(ImGui::IsKeyPressed(kKeyF9, true),
                                                              ImGui::IsKeyPressed(kKeyF10, true), io.KeyCtrl, io.KeyShift);
        switch (action) {
        case kCodeKeyToggleBreakpoint: DisassemblyToggleBreakpoint(app, row); break;
        case kCodeKeyToggleBreakpointEnabled: DisassemblyToggleBreakpointEnabled(app, row); break;
        case kCodeKeyRunToCursor: DisassemblyRunToRow(app, static_cast<i32>(row), false); break;
        case kCodeKeySetNextStatement: DisassemblySetNextStatement(app, row, kStopReasonSetNextStatementKey); break;
        default: break;
        }
    }
    return edit_id;
}

// Steps to the range before or after the current one; the cursor goes to its last or first row.
static void StepRange(AppState* app, bool previous) {
    DisassemblyView* d = &app->disassembly;
    // At address 0 there is no earlier range, and range_start - 1 would wrap to the top of the
    // address space.
    if (previous && d->range_start == 0) return;
    // range_start - 1 lies just before the current range and range_end just after it, so each asks
    // the engine for the neighbouring range; on failure the rows and cursor stay.
    if (!DebugUpdateFunctionDisassembly(app, previous ? d->range_start - 1 : d->range_end)) return;
    TicketLockGuard guard(&d->rows_lock);
    // Taken under the rows lock and applied at the next draw; row_count - 1 is the last row as a
    // 0-based line.
    d->pending_row = previous ? d->row_count - 1 : 0;
    d->pending_row_centred = 0;
}

void DrawDisassemblyWindow(AppState* app) {
    DisassemblyView* d = &app->disassembly;
    if (!d->ShowWnd) return;
    // text_range_start records which range the text was built from, so a range change from any
    // caller rebuilds the text once, here.
    if (d->text_range_start != d->range_start) {
        DisassemblyRebuildText(d);
        d->text_range_start = d->range_start;
    }
    {
        TicketLockGuard guard(&d->rows_lock);
        // -1 means no pending row; resetting it after use moves the cursor only once.
        if (d->pending_row >= 0) {
            TextViewSetCursor(&d->view, TextPosition{d->pending_row, 0});
            TextViewEnsureCursorVisible(&d->view, d->pending_row_centred != 0);
            d->pending_row = -1;
        }
    }
    // The requests are copied and cleared before drawing, so requests set during this frame wait
    // for the next one; a focus request is turned into window focus before the window begins.
    TextViewPopupRequests requests = d->requests;
    if (requests.request[kTextRequestFocus]) ImGui::SetNextWindowFocus();
    requests.request[kTextRequestFocus] = 0;
    memset(&d->requests, 0, sizeof(d->requests));

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3.0f, 2.0f));
    // Starts true each frame; the close box clears it.
    bool open = true;
    bool visible = AreaWindowBegin("Disassembly", &open,
                                ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoFocusOnAppearing |
                                    ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus |
                                    ImGuiWindowFlags_NoTabTooltip);
    ImGui::PopStyleVar();
    u32 edit_id = 0;
    if (visible) {
        if (DebuggerWindowFocused()) {
            d->last_focused = 1;
            DrawWindowFocusOverlay(app->settings);
            app->focused_window = kFocusedDisassembly;
        }
        // The toolbar stands in the code window that had the focus last.
        if (app->settings && app->settings->ShowToolbar && d->last_focused) DrawToolbar(app);
        TextViewPalette palette = TextViewPaletteFromSettings(app->settings);
        TextViewRender(&d->view, app, kTextViewDisassemblyKey, "Disassembly", &palette, &requests,
                       app->target_state != kTargetNone, d->ShowAddress != 0, d->ShowCodeBytes != 0,
                       ImVec2(0.0f, 0.0f), false);
        // Requests are handled only while the window's contents are drawn.
        edit_id = ActOnRequests(app);
    }
    // Ended whether or not the window was visible.
    AreaWindowEnd();
    if (!open) {
        d->ShowWnd = 0;
        // Clearing last_focused takes the toolbar and the key handling away from the hidden
        // window.
        d->last_focused = 0;
    }

    TextView* view = &d->view;
    // The range steps run after the window has ended; their new range is turned into text by the
    // check at the top of the next draw.
    if (view->previous) {
        view->previous = 0;
        StepRange(app, true);
    }
    if (view->next) {
        view->next = 0;
        StepRange(app, false);
    }
    if (view->toggle_show_code_bytes) {
        view->toggle_show_code_bytes = 0;
        // The range has not changed, so the check at the top would not rebuild the text; it is
        // rebuilt here at once.
        d->ShowCodeBytes = !d->ShowCodeBytes;
        DisassemblyRebuildText(d);
    }
    if (view->toggle_show_address) {
        view->toggle_show_address = 0;
        d->ShowAddress = !d->ShowAddress;
        DisassemblyRebuildText(d);
    }
    if (edit_id) OpenBreakpointDialogFor(app, edit_id);
}
