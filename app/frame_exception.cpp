// Where a new exception stopped the target is shown once, in the disassembly and, when it has one, in its
// source file; the frame does it before drawing the windows.
#include "app/app_frame.h"
#include "foundation/fnv1a.h"
#include "foundation/ticket_lock.h"

void AppShowNewException(AppState* app) {
    ExceptionInfo* info = &app->exception;
    TicketLockGuard guard(&info->lock);
    if (app->exception_show_state != kExceptionShowPending) return;
    app->exception_show_state = kExceptionShowShown;
    app->selected_frame = 0;
    LocationMarkClear(&app->selected_frame_mark);
    LocationMarkClear(&app->run_to_mark);

    u64 address = info->address;
    app->hooks->update_function_disassembly(app, address);
    MemoryWindowsRequestReread(app->memory_windows, kMemoryWindowCount);
    DisassemblySelectAddress(&app->disassembly, address);

    u32 file_hash = 0;
    SourceFile* file = nullptr;
    if (info->source_path && info->source_path[0]) {
        file_hash = fnv1a_path(info->source_path, nullptr);
        file = app->hooks->open_source_file_at_line(app, info->source_path, (i32)info->line, kShownException);
    }
    if (file) {
        // The source view keeps the keyboard when it is the active code view; else its tab only comes to
        // the front.
        if (!app->disassembly.last_focused)
            file->requests[kSourceRequestFocus] = 1;
        else
            file->requests[kSourceRequestSelectTab] = 1;
        app->stop_mark = LocationMark{file_hash, info->line, address};
    } else {
        app->stop_mark = LocationMark{0, 0, address};
        app->disassembly.ShowWnd = 1;
        app->disassembly.requests.request[kTextRequestFocus] = 1;
    }
    app->exception_mark = LocationMark{file_hash, info->line, address};
}
