// Writes the session as the bytes of a session file, section by section.
#include <string.h>

#include "session/model/app_state.h"
#include "session/files/session_file.h"

// The text of a fixed field holds at most its size less the terminator.
constexpr u64 kWatchTextMax = kWatchEntryTextSize - 1;
constexpr u64 kSourcePathMax = kSourceFilePathSize - 1;

// Null when there is no config array or the index is at or past config_count, so the header can
// write empty fields when there is no first config.
static const SessionConfig* ConfigAt(const AppState* app, i32 index) {
    return app->configs && index < app->config_count ? &app->configs[index] : nullptr;
}

// Writes the entry count, then each expression clipped to kWatchTextMax characters, in list order.
static void WriteExpressionList(SessionImage* image, const WatchEntryList* list) {
    SessionWriteU32(image, static_cast<u32>(list->count));
    for (i32 i = 0; i < list->count; i++) SessionWriteFieldString(image, list->data[i].expression, kWatchTextMax);
}

// For each breakpoint, in array order: an empty text, the kind, then only the fields of that kind.
// Any other kind, processor included, writes nothing after its kind here; processor details follow
// in a later section.
static void WriteBreakpointPlaces(SessionImage* image, const BreakpointArray* breakpoints) {
    SessionWriteU32(image, static_cast<u32>(breakpoints->count));
    for (i32 i = 0; i < breakpoints->count; i++) {
        const Breakpoint* b = &breakpoints->data[i];
        SessionWriteString(image, nullptr);  // a text that is always empty
        SessionWriteU32(image, b->kind);
        switch (b->kind) {
        case kBreakpointFunction:
            SessionWriteString(image, b->function.name);
            break;
        case kBreakpointSourceLine:
            SessionWriteString(image, b->source_line.path);
            SessionWriteU32(image, b->source_line.line);
            break;
        case kBreakpointAddress:
            SessionWriteU64(image, b->address.address);
            break;
        default:
            break;
        }
    }
}

// Section 6: the one number of each kind.
static u32 KindNumber(const Breakpoint* b) {
    // One number per breakpoint in array order: a function's overload id, a source line's path
    // hash, or a processor breakpoint's size. Any other kind gives 0.
    switch (b->kind) {
    case kBreakpointFunction:
        return b->function.overload_id;
    case kBreakpointSourceLine:
        return b->source_line.path_hash;
    case kBreakpointProcessor:
        return b->processor.size;
    default:
        return 0;
    }
}

// Where the file in front stands in section 3's list; kSessionNoFrontFile when none is.
static u32 FrontFileIndex(const SourceFilePool* pool) {
    // Counts positions in open_list, which is the same order as the path list written in section
    // 3. With three open files and the second in front, this gives 1.
    u32 index = 0;
    for (const SourceFile* f = pool->open_list; f; f = f->next, index++) {
        if (f == pool->current) return index;
    }
    // Reached when current is not in the open list, for example when no file is open.
    return kSessionNoFrontFile;
}

bool SessionFileWrite(const AppState* app, SessionImage* out) {
    *out = SessionImage{};
    SessionImage* image = out;
    const BreakpointArray* breakpoints = &app->breakpoints;
    // n heads each per-breakpoint section, so the reader knows each section's length without
    // looking back.
    const u32 n = static_cast<u32>(breakpoints->count);
    const u32 c = static_cast<u32>(app->config_count);
    const SessionConfig* first = ConfigAt(app, 0);

    SessionWriteBytes(image, kSessionFileMagic, sizeof(kSessionFileMagic));
    // Only the first config's launch fields go in the header; the other configs are written after
    // the environment section.
    SessionWriteString(image, first ? first->command : nullptr);
    SessionWriteString(image, first ? first->arguments : nullptr);
    SessionWriteString(image, first ? first->working_directory : nullptr);

    // The count precedes the paths, so the list is walked once to count it and again to write it.
    u32 open_files = 0;
    for (const SourceFile* f = app->source_files.open_list; f; f = f->next) open_files++;
    SessionWriteU32(image, open_files);
    for (const SourceFile* f = app->source_files.open_list; f; f = f->next) {
        SessionWriteFieldString(image, f->path, kSourcePathMax);
    }

    WriteBreakpointPlaces(image, breakpoints);
    // Watch window 0's expressions go here; windows 1 and up follow later.
    WriteExpressionList(image, &app->watch_windows[0].entries);

    SessionWriteU32(image, n);
    for (u32 i = 0; i < n; i++) SessionWriteU32(image, KindNumber(&breakpoints->data[i]));
    SessionWriteU32(image, n);
    for (u32 i = 0; i < n; i++) SessionWriteString(image, breakpoints->data[i].condition);

    SessionWriteString(image, first ? first->environment : nullptr);
    SessionWriteU8(image, first ? first->inherit_environment : 0);
    // The records after this count start at the second config. With c = 3, two records follow.
    SessionWriteU32(image, c);
    for (u32 i = 1; i < c; i++) {
        const SessionConfig* config = &app->configs[i];
        SessionWriteString(image, config->command);
        SessionWriteString(image, config->arguments);
        SessionWriteString(image, config->working_directory);
        SessionWriteString(image, config->environment);
        SessionWriteU8(image, config->inherit_environment);
    }
    // The index of the selected config.
    SessionWriteU32(image, static_cast<u32>(app->current_config));

    // Window 0 was written above, so this count covers the remaining windows only.
    SessionWriteU32(image, kWatchWindowCount - 1);
    for (u32 w = 1; w < kWatchWindowCount; w++) WriteExpressionList(image, &app->watch_windows[w].entries);

    // Only processor breakpoints write a record here, in array order, after the count n. For
    // example, five breakpoints with two of them processor ones give n = 5 and two records.
    SessionWriteU32(image, n);
    for (u32 i = 0; i < n; i++) {
        const Breakpoint* b = &breakpoints->data[i];
        if (b->kind != kBreakpointProcessor) continue;
        SessionWriteString(image, b->processor.address_expression);
        SessionWriteU32(image, b->processor.size);
        SessionWriteU32(image, b->processor.access_kind);
    }
    SessionWriteU32(image, n);
    for (u32 i = 0; i < n; i++) SessionWriteU8(image, breakpoints->data[i].enabled);

    // The comments of every watch window, each list preceded by its own count.
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        const WatchEntryList* list = &app->watch_windows[w].entries;
        SessionWriteU32(image, static_cast<u32>(list->count));
        for (i32 i = 0; i < list->count; i++) SessionWriteFieldString(image, list->data[i].comment, kWatchTextMax);
    }

    SessionWriteU32(image, c);
    // One flag per config, the first config included.
    for (u32 i = 0; i < c; i++) SessionWriteU8(image, app->configs[i].break_at_nominal_entry);

    SessionWriteU32(image, kWatchWindowCount);
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        const WatchEntryList* list = &app->watch_windows[w].entries;
        SessionWriteU32(image, static_cast<u32>(list->count));
        for (i32 i = 0; i < list->count; i++) {
            SessionWriteU32(image, list->data[i].value_view_id);
            SessionWriteU8(image, list->data[i].value_view_open);
        }
    }

    SessionWriteU32(image, c);
    for (u32 i = 0; i < c; i++) SessionWriteString(image, app->configs[i].name);

    SessionWriteU32(image, FrontFileIndex(&app->source_files));

    // When any write failed, the image is freed. The result tells whether the image still holds
    // data.
    if (image->failed) SessionImageFree(image);
    return image->data != nullptr;
}
