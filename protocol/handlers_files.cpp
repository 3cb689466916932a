// The file commands: show a source file at a line, close files, and list what is open.
#include "foundation/ticket_lock.h"
#include "protocol/command_table.h"
#include "protocol/handlers_internal.h"
#include "session/model/app_state.h"
#include "ui/code/source_file_load.h"

namespace {

SourceFile* FindById(AppState* app, u32 id) {
    for (SourceFile* file = app->source_files.open_list; file; file = file->next) {
        if (file->id == id) return file;
    }
    return nullptr;
}

// The file that the next frame shows as the current one: the current file, else the newest open one.
SourceFile* CurrentFile(AppState* app) {
    SourceFilePool* pool = &app->source_files;
    return pool->current ? pool->current : pool->open_list;
}

// The 1-based line of the file's cursor; a line the window goes to at its next frame counts already.
u32 CursorLine(const SourceFile* file) {
    if (file->pending_line >= 0) return static_cast<u32>(file->pending_line) + 1;
    i32 line = file->view.cursor.line;
    if (line >= file->view.line_count) line = file->view.line_count - 1;
    if (line < 0) line = 0;
    return static_cast<u32>(line) + 1;
}

void WriteFile(WireCursor* reply, const SourceFile* file) {
    WireWriteU32(reply, file->id);
    ProtoWriteString(reply, file->path);
    WireWriteU32(reply, CursorLine(file));
}

u16 GotoFileAtLine(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    AppState* app = context->app;
    u32 line = FieldU32(request, 1);
    // A line past what an i32 holds is past every file's end.
    i32 wanted = line > 0x7FFFFFFFu ? 0 : static_cast<i32>(line);
    SourceFile* file = OpenSourceFileAtLine(app, FieldText(request, 0), wanted, kShownByGotoFileCommand);
    if (!file) return kProtoOpenFailed;
    // The window comes forward: only its tab while the user works in the disassembly.
    if (app->focused_window == kFocusedDisassembly) file->requests[kSourceRequestSelectTab] = 1;
    else file->requests[kSourceRequestFocus] = 1;
    WireWriteU32(reply, file->id);
    return kProtoSuccess;
}

u16 CloseFile(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    SourceFile* file = FindById(app, FieldU32(request, 0));
    if (!file) return kProtoNoSuchObject;
    CloseSourceFile(app, file);
    return kProtoSuccess;
}

u16 CloseAllFiles(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    while (app->source_files.open_list) CloseSourceFile(app, app->source_files.open_list);
    return kProtoSuccess;
}

u16 GetCurrentFile(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    AppState* app = context->app;
    TicketLockGuard guard(&app->source_files.lock);
    const SourceFile* file = CurrentFile(app);
    if (file) {
        WriteFile(reply, file);
    } else {
        WireWriteU32(reply, 0);
        ProtoWriteString(reply, nullptr);
        WireWriteU32(reply, 0);
    }
    return kProtoSuccess;
}

u16 GetOpenFiles(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    AppState* app = context->app;
    TicketLockGuard guard(&app->source_files.lock);
    // The open list holds the newest first; the reply goes from the oldest.
    u32 count = 0;
    SourceFile* oldest = nullptr;
    for (SourceFile* file = app->source_files.open_list; file; file = file->next) {
        oldest = file;
        count++;
    }
    WireWriteU16(reply, static_cast<u16>(count));
    for (SourceFile* file = oldest; file; file = file->previous) WriteFile(reply, file);
    return kProtoSuccess;
}

} // namespace

void ProtoInstallFileHandlers(ProtoHandlerTable* table) {
    ProtoSetHandler(table, KSTR_COMMAND_GOTO_FILE_AT_LINE, GotoFileAtLine);
    ProtoSetHandler(table, KSTR_COMMAND_CLOSE_FILE, CloseFile);
    ProtoSetHandler(table, KSTR_COMMAND_CLOSE_ALL_FILES, CloseAllFiles);
    ProtoSetHandler(table, KSTR_COMMAND_GET_CURRENT_FILE, GetCurrentFile);
    ProtoSetHandler(table, KSTR_COMMAND_GET_OPEN_FILES, GetOpenFiles);
}
