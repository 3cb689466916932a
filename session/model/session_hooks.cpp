/*
 * Provides the default hook table, so session code can call through app->hooks without checking
 * for null. Its entries do nothing, answer No or Cancel, refuse choices or return null. The rest
 * of the code formats output text through the output_print hook. It also packs event payloads
 * (little-endian u16 and u32 fields and u16-length-prefixed strings cut on character boundaries)
 * and hands them to the send_event hook.
 */
#include "session/model/session_hooks.h"

#include <stdarg.h>
#include <string.h>

#include "foundation/formatted_text.h"
#include "foundation/text_helpers.h"
#include "session/model/app_state.h"

static void HookNothing(AppState*) {}
static void HookShowFailure(AppState*, const char*) {}
static MessageBoxAnswer HookAnswerNo(AppState*, const char*) { return kAnswerNo; }
// Cancel abandons what the caller was about to do, so nothing is lost without a window to ask in.
static MessageBoxAnswer HookAnswerCancel(AppState*, const char*) { return kAnswerCancel; }
// Returning false reports that no file was chosen, so the caller opens or saves nothing.
static bool HookNoOpenChoice(AppState*, const char*, u8, const char*, const char*, char*, u32) { return false; }
static bool HookNoSaveChoice(AppState*, char*, u32) { return false; }
static void HookOutputPrint(AppState*, u8, const char*) {}
static void HookOutputAppend(AppState*, const char*, u64) {}
static SourceFile* HookOpenAtLine(AppState*, const char*, i32, u16) { return nullptr; }
static SourceFile* HookLoadSource(AppState*, const char*) { return nullptr; }
static bool HookNoDisassembly(AppState*, u64) { return false; }
static void HookStoreWatchResult(AppState*, WatchExpression*, const WatchResult*, WatchWindow*) {}
static void HookSendEvent(AppState*, u16, const void*, u32) {}

// The table is filled by position, so each entry must sit at its member's place in SessionHooks.
static const SessionHooks kDefaultHooks = {
    nullptr,
    HookNothing,
    HookNothing,
    HookNothing,
    HookNothing,
    HookShowFailure,
    HookAnswerNo,
    HookAnswerCancel,
    HookNoOpenChoice,
    HookNoSaveChoice,
    HookOutputPrint,
    HookOutputAppend,
    HookNothing,
    HookOpenAtLine,
    HookLoadSource,
    HookNoDisassembly,
    HookNothing,
    HookNothing,
    HookStoreWatchResult,
    HookSendEvent,
};

// The table is static, so the pointer stays valid for the whole program and can be stored in
// AppState::hooks.
const SessionHooks* SessionHooksDefault() { return &kDefaultHooks; }

struct OutputPrintTarget {
    AppState* app;
    u8 time_stamp;
};

// Called by format_text_whole_v with the formatted text. The length argument is not passed on,
// because output_print takes only the text.
static void PrintToOutput(const char* text, u64, void* user) {
    OutputPrintTarget* target = static_cast<OutputPrintTarget*>(user);
    target->app->hooks->output_print(target->app, target->time_stamp, text);
}

// The time_stamp flag travels with the text through OutputPrintTarget, because the callback
// receives only a void pointer.
void SessionOutputPrintf(AppState* app, u8 time_stamp, const char* format, ...) {
    OutputPrintTarget target = {app, time_stamp};
    va_list arguments;
    va_start(arguments, format);
    format_text_whole_v(PrintToOutput, &target, format, arguments);
    va_end(arguments);
}

static u8* PutU16(u8* at, u16 value) {
    memcpy(at, &value, 2);  // little-endian, as the target is
    return at + 2;
}

static u8* PutU32(u8* at, u32 value) {
    memcpy(at, &value, 4);
    return at + 4;
}

// A u16 length and the text's bytes, at most `room` bytes in all: a longer text is cut between two
// characters, and the length says what was kept.
static u8* PutString(u8* at, const char* text, u64 length, u64 room) {
    // Two bytes of room go to the length prefix. Example: with room 10 and a 12-byte text, fits is
    // 8, and utf8_fit_length keeps at most 8 bytes ending on a character boundary.
    u64 fits = room - 2;
    if (length > fits) length = utf8_fit_length(text, length, fits);
    // The prefix records the kept length, not the length that was asked for.
    at = PutU16(at, static_cast<u16>(length));
    if (length) memcpy(at, text, length);
    return at + length;
}

void SessionSendEventU32(AppState* app, u16 code, u32 value) {
    u8 payload[4];
    // The payload is just the value's four bytes.
    PutU32(payload, value);
    app->hooks->send_event(app, code, payload, sizeof(payload));
}

void SessionSendSourceShown(AppState* app, const char* path, u32 line, u16 reason) {
    u8 payload[kSessionEventPayloadMax];
    u64 length = path ? strlen(path) : 0;
    // The string's room leaves 6 bytes for the u32 line and the u16 reason that follow, so the
    // whole payload fits kSessionEventPayloadMax.
    u8* at = PutString(payload, path, length, kSessionEventPayloadMax - 6);
    at = PutU32(at, line);
    at = PutU16(at, reason);
    app->hooks->send_event(app, kSessionEventSourceShown, payload, static_cast<u32>(at - payload));
}

void SessionSendStartFailed(AppState* app, u32 process_id, const char* reason) {
    u8 payload[kSessionEventPayloadMax];
    u8* at = PutU32(payload, process_id);
    // The process id takes the first 4 bytes, so the string's room is what remains.
    at = PutString(at, reason, reason ? strlen(reason) : 0, kSessionEventPayloadMax - 4);
    app->hooks->send_event(app, kSessionEventStartFailed, payload, static_cast<u32>(at - payload));
}

void SessionSendDebugOutput(AppState* app, const char* text, u64 length) {
    u8 payload[kSessionEventPayloadMax];
    // A null text is sent with length 0, whatever length was passed.
    u8* at = PutString(payload, text, text ? length : 0, kSessionEventPayloadMax);
    app->hooks->send_event(app, kSessionEventDebugOutput, payload, static_cast<u32>(at - payload));
}
