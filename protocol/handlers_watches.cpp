// The watch commands: list, add, change and delete the watches of watch windows 1 to 8.
#include "protocol/command_table.h"
#include "protocol/handlers_internal.h"
#include "session/model/app_state.h"
#include "session/model/session_text.h"
#include "ui/watch/watch_list_ops.h"

namespace {

// The request's checks keep the window number within 1 to 8.
WatchWindow* WindowOf(AppState* app, u32 number) { return &app->watch_windows[number - 1]; }

// The window and index of the watch with that id in windows 1 to 8; false when none has it.
bool FindWatch(AppState* app, u32 id, WatchWindow** out_window, i32* out_index) {
    for (WatchWindow& window : app->watch_windows) {
        for (i32 i = 0; i < window.entries.count; i++) {
            if (window.entries.data[i].id != id) continue;
            *out_window = &window;
            *out_index = i;
            return true;
        }
    }
    return false;
}

u16 GetWatches(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    const WatchEntryList* entries = &WindowOf(context->app, FieldU32(request, 0))->entries;
    WireWriteU16(reply, static_cast<u16>(entries->count));
    for (i32 i = 0; i < entries->count && !reply->error; i++) {
        WireWriteU32(reply, entries->data[i].id);
        ProtoWriteString(reply, entries->data[i].expression);
        ProtoWriteString(reply, entries->data[i].comment);
    }
    return kProtoSuccess;
}

u16 AddWatch(ProtoCommandContext* context, const ProtoRequest* request, WireCursor* reply) {
    AppState* app = context->app;
    WatchWindow* window = WindowOf(app, FieldU32(request, 0));
    i32 count = window->entries.count;
    // Appended at the end, and registered with the engine while a run exists.
    WatchSetExpression(app, window, count, FieldText(request, 1), FieldLength(request, 1));
    if (window->entries.count != count + 1) return kProtoFailed;
    WatchEntry* entry = &window->entries.data[count];
    // The request's checks keep the comment within the field; it is one line.
    SessionCopyTextCut(entry->comment, kWatchEntryTextSize, FieldText(request, 2), FieldLength(request, 2));
    for (char* c = entry->comment; *c; c++) {
        if (*c == '\r' || *c == '\n') *c = ' ';
    }
    WireWriteU32(reply, entry->id);
    return kProtoSuccess;
}

u16 UpdateWatchExpression(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    WatchWindow* window;
    i32 index;
    if (!FindWatch(app, FieldU32(request, 0), &window, &index)) return kProtoNoSuchObject;
    WatchSetExpression(app, window, index, FieldText(request, 1), FieldLength(request, 1));
    return kProtoSuccess;
}

u16 UpdateWatchComment(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    WatchWindow* window;
    i32 index;
    if (!FindWatch(app, FieldU32(request, 0), &window, &index)) return kProtoNoSuchObject;
    // Kept as sent, line breaks too; the request's checks keep it within the field.
    SessionCopyTextCut(window->entries.data[index].comment, kWatchEntryTextSize, FieldText(request, 1),
                       FieldLength(request, 1));
    app->modified = 1;
    return kProtoSuccess;
}

u16 DeleteWatch(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    WatchWindow* window;
    i32 index;
    if (!FindWatch(app, FieldU32(request, 0), &window, &index)) return kProtoNoSuchObject;
    WatchRemove(app, window, index);
    return kProtoSuccess;
}

u16 DeleteAllWatches(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    WatchWindow* window = WindowOf(app, FieldU32(request, 0));
    for (i32 i = window->entries.count - 1; i >= 0; i--) WatchRemove(app, window, i);
    app->modified = 1;
    return kProtoSuccess;
}

} // namespace

void ProtoInstallWatchHandlers(ProtoHandlerTable* table) {
    ProtoSetHandler(table, KSTR_COMMAND_GET_WATCHES, GetWatches);
    ProtoSetHandler(table, KSTR_COMMAND_ADD_WATCH, AddWatch);
    ProtoSetHandler(table, KSTR_COMMAND_UPDATE_WATCH_EXPRESSION, UpdateWatchExpression);
    ProtoSetHandler(table, KSTR_COMMAND_UPDATE_WATCH_COMMENT, UpdateWatchComment);
    ProtoSetHandler(table, KSTR_COMMAND_DELETE_WATCH, DeleteWatch);
    ProtoSetHandler(table, KSTR_COMMAND_DELETE_ALL_WATCHES, DeleteAllWatches);
}
