#pragma once
// What the command handlers' files share: their installers and the reading of request fields.
#include "protocol/dispatcher.h"
#include "protocol/proto_status.h"

struct AppState;

void ProtoInstallWindowHandlers(ProtoHandlerTable* table);
void ProtoInstallSessionHandlers(ProtoHandlerTable* table);
void ProtoInstallFileHandlers(ProtoHandlerTable* table);
void ProtoInstallTargetHandlers(ProtoHandlerTable* table);
void ProtoInstallBreakpointHandlers(ProtoHandlerTable* table);
void ProtoInstallWatchHandlers(ProtoHandlerTable* table);

// True when the target is stopped and the engine has entered the stop, ready to run it on (what the engine
// posted meanwhile is applied first). Else false with the status to answer: 9 when the target is not
// stopped; while the engine is still entering a stop, kProtoWaitForStop when the command may wait for it
// (its connection holds the request and runs it again later), else 9. Never waits itself.
bool ProtoStopEntered(ProtoCommandContext* context, u16* status);

// The request's field at index as a number (bools, ids and enumerations too).
inline u32 FieldU32(const ProtoRequest* request, u32 index) { return static_cast<u32>(request->fields[index].number); }
inline u64 FieldU64(const ProtoRequest* request, u32 index) { return request->fields[index].number; }
// The field as a terminated text; null when it was not sent (an optional field).
inline const char* FieldText(const ProtoRequest* request, u32 index) { return request->fields[index].text; }
// The field as a text, or null when it is empty: the session stores an empty text as none.
inline const char* FieldTextOrNone(const ProtoRequest* request, u32 index) {
    const ProtoValue* value = &request->fields[index];
    return value->text && value->length ? value->text : nullptr;
}
inline u16 FieldLength(const ProtoRequest* request, u32 index) { return request->fields[index].length; }
