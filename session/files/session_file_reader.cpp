// Loads the bytes of a session file into an empty session.
//
// Each section is first read over without applying anything; only a section that reads whole is
// then read again and applied, so a damaged file loads the whole sections before the damage and
// nothing of the rest. Every count is checked against the bytes it needs (a loop ends with the
// first read past the end) and applied only to records, windows and watches that exist; every
// string is consumed whole, so a text too long for its field is cut or skipped without losing the
// place of what follows.
#include <stdlib.h>
#include <string.h>

#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"

namespace {

struct LoadState {
    AppState* app;
    bool apply;                 // false while a section is only read over
    bool clamped;               // something in the file was beyond a limit or indexed nothing
    i32 breakpoints_made;       // records of section 4, at indices 0 to breakpoints_made - 1
    u32 processors_left_out;    // processor breakpoints of section 4 beyond the record limit
    u32 list_window;            // the watch window whose list or comments are being read
    SourceFile** opened_files;  // section 3's files by their index there (null where one did not open)
    u32 opened_count;
    SourceFile* focused_file;   // the file of section 3 that asks for the focus
};

typedef void (*SectionFunction)(SessionReader* reader, LoadState* state);

// A heap copy of a string's bytes up to the first NUL; none for an empty text.
char* CopyText(const char* text, u32 length) {
    u64 used = length ? strnlen(text, length) : 0;
    return used ? SessionCopyStringN(text, used) : nullptr;
}

// Replaces an owned string with the bytes read.
void StoreText(char** target, const char* text, u32 length) {
    free(*target);
    *target = CopyText(text, length);
}

Breakpoint* BreakpointAt(LoadState* state, u32 index) {
    if (index >= static_cast<u32>(state->breakpoints_made)) {
        state->clamped = true;
        return nullptr;
    }
    return &state->app->breakpoints.data[index];
}

SessionConfig* ConfigAt(LoadState* state, u32 index) {
    AppState* app = state->app;
    if (index >= static_cast<u32>(app->config_count)) {
        state->clamped = true;
        return nullptr;
    }
    return &app->configs[index];
}

WatchEntry* EntryAt(LoadState* state, u32 window, u32 index) {
    if (window >= kWatchWindowCount) return nullptr;
    WatchEntryList* list = &state->app->watch_windows[window].entries;
    if (index >= static_cast<u32>(list->count)) {
        state->clamped = true;
        return nullptr;
    }
    return &list->data[index];
}

// What a section does with the i-th item of a counted list, when applying.
typedef void (*ApplyText)(LoadState* state, u32 index, const char* text, u32 length);
typedef void (*ApplyFlag)(LoadState* state, u32 index, u8 flag);

// A u32 count and that many strings; each is handed to apply while applying.
void ReadCountedTexts(SessionReader* reader, LoadState* state, ApplyText apply) {
    u32 count = 0;
    SessionReadU32(reader, &count);
    for (u32 i = 0; i < count && !reader->failed; i++) {
        const char* text = nullptr;
        u32 length = 0;
        SessionReadStringView(reader, &text, &length);
        if (state->apply && !reader->failed) apply(state, i, text, length);
    }
}

// A u32 count and that many u8 flags; each is handed to apply while applying.
void ReadCountedFlags(SessionReader* reader, LoadState* state, ApplyFlag apply) {
    u32 count = 0;
    SessionReadU32(reader, &count);
    for (u32 i = 0; i < count && !reader->failed; i++) {
        u8 flag = 0;
        SessionReadU8(reader, &flag);
        if (state->apply && !reader->failed) apply(state, i, flag);
    }
}

// A watch list: the count, then per watch its expression, for the window in state->list_window;
// lists for window kWatchWindowCount and beyond are read over.
void ApplyExpression(LoadState* state, u32 index, const char* text, u32 length) {
    u32 window = state->list_window;
    WatchEntryList* list = window < kWatchWindowCount ? &state->app->watch_windows[window].entries : nullptr;
    WatchEntry* entry = list && list->count < kSessionMaxWatchEntries ? WatchListAppend(list) : nullptr;
    if (!entry) {
        state->clamped = true;
        return;
    }
    SessionCopyTextCut(entry->expression, kWatchEntryTextSize, text, length);
}

void ReadExpressionList(SessionReader* reader, LoadState* state, u32 window) {
    state->list_window = window;
    ReadCountedTexts(reader, state, ApplyExpression);
}

// Section 2: configuration 0's command, arguments and working directory.
void ReadFirstConfig(SessionReader* reader, LoadState* state) {
    const char* texts[3] = {};
    u32 lengths[3] = {};
    for (u32 i = 0; i < 3; i++) SessionReadStringView(reader, &texts[i], &lengths[i]);
    if (!state->apply) return;
    SessionConfig* config = SessionConfigAdd(state->app);
    if (!config) return;
    config->command = CopyText(texts[0], lengths[0]);
    config->arguments = CopyText(texts[1], lengths[1]);
    config->working_directory = CopyText(texts[2], lengths[2]);
    SessionConfigDeriveDir(config);
}

// Opens one source file of the session; false when it cannot be opened.
SourceFile* OpenSessionSourceFile(AppState* app, const char* text, u32 length) {
    char path[kSourceFilePathSize];
    // A path cut to fit would name another file.
    if (length >= sizeof(path)) return nullptr;
    memcpy(path, text, length);
    path[length] = 0;
    SourceFile* open = FindOpenSourceFile(app, path);
    return open ? open : app->hooks->load_source_file(app, path);
}

// Section 3: the open source files, most recently opened first. Loading links each file at the
// head of the open list, so they are opened from the last to the first to keep their order.
void ReadOpenFiles(SessionReader* reader, LoadState* state) {
    u32 count = 0;
    SessionReadU32(reader, &count);
    u64 start = reader->offset;
    for (u32 i = 0; i < count && !reader->failed; i++) {
        const char* text = nullptr;
        u32 length = 0;
        SessionReadStringView(reader, &text, &length);
    }
    if (!state->apply || reader->failed) return;

    AppState* app = state->app;
    // Where each path stands, to walk them backwards; no more than the pool can open.
    struct Slice {
        const char* text;
        u32 length;
    };
    u32 kept = count < kSourceFilePoolSize ? count : kSourceFilePoolSize;
    Slice* slices = static_cast<Slice*>(malloc(sizeof(Slice) * (kept ? kept : 1)));
    SessionReader again = {reader->data, reader->size, start, 0};
    for (u32 i = 0; i < count; i++) {
        Slice slice = {};
        SessionReadStringView(&again, &slice.text, &slice.length);
        if (slices && i < kept) {
            slices[i] = slice;
        } else {
            // The pool has no record left for it.
            SessionOutputPrintf(app, 1, "Unable to open %.*s\n", static_cast<int>(slice.length), slice.text);
        }
    }
    if (!slices) return;
    state->opened_files = static_cast<SourceFile**>(calloc(kept ? kept : 1, sizeof(SourceFile*)));
    state->opened_count = state->opened_files ? kept : 0;
    TicketLockGuard guard(&app->source_files.lock);
    for (u32 i = kept; i-- > 0;) {
        SourceFile* file = OpenSessionSourceFile(app, slices[i].text, slices[i].length);
        if (!file) {
            SessionOutputPrintf(app, 1, "Unable to open %.*s\n", static_cast<int>(slices[i].length), slices[i].text);
            continue;
        }
        if (state->opened_files) state->opened_files[i] = file;
        if (i == 0) {
            file->requests[kSourceRequestFocus] = 1;
            state->focused_file = file;
        }
    }
    // The tabs come in the list's order (oldest on the left), however the tab strip held them before.
    app->source_files.tab_order_request = 1;
    free(slices);
}

// Section 4: the breakpoints' kinds and places. A kind this reader does not know has a place of
// unknown size: the section cannot be read past it.
void ReadBreakpointPlaces(SessionReader* reader, LoadState* state) {
    u32 count = 0;
    SessionReadU32(reader, &count);
    for (u32 i = 0; i < count && !reader->failed; i++) {
        const char* unused = nullptr;
        u32 unused_length = 0;
        SessionReadStringView(reader, &unused, &unused_length);  // always empty when written
        u32 kind = 0;
        SessionReadU32(reader, &kind);
        const char* text = nullptr;
        u32 length = 0;
        u32 line = 0;
        u64 address = 0;
        switch (kind) {
        case kBreakpointFunction:
            SessionReadStringView(reader, &text, &length);
            break;
        case kBreakpointSourceLine:
            SessionReadStringView(reader, &text, &length);
            SessionReadU32(reader, &line);
            break;
        case kBreakpointAddress:
            SessionReadU64(reader, &address);
            break;
        case kBreakpointProcessor:
            break;
        default:
            reader->failed = 1;
            break;
        }
        if (!state->apply || reader->failed) continue;
        AppState* app = state->app;
        if (state->breakpoints_made >= kSessionMaxBreakpoints) {
            state->clamped = true;
            if (kind == kBreakpointProcessor) state->processors_left_out++;
            continue;
        }
        char* copy = CopyText(text, length);
        Breakpoint* made = nullptr;
        switch (kind) {
        case kBreakpointFunction:
            made = BreakpointNewFunction(app, copy, 0, nullptr);
            break;
        case kBreakpointSourceLine:
            made = BreakpointNewSourceLine(app, copy, line, nullptr, 1);
            break;
        case kBreakpointAddress:
            made = BreakpointNewAddress(app, address, nullptr);
            if (made) made->enabled = 0;
            break;
        default:
            // Its expression, size and access come with section 12.
            made = BreakpointNewProcessor(app, " ", 4, kAccessWrite, nullptr);
            if (made) made->enabled = 0;
            break;
        }
        free(copy);
        if (made) {
            state->breakpoints_made++;
        } else {
            // The heap refused: what follows cannot be matched with its records any more.
            reader->failed = 1;
        }
    }
}

// Section 5: watch window 1's list.
void ReadFirstWatchList(SessionReader* reader, LoadState* state) { ReadExpressionList(reader, state, 0); }

// Section 6: the one number of each kind. A source line's path hash is made again from its path.
void ReadKindNumbers(SessionReader* reader, LoadState* state) {
    u32 count = 0;
    SessionReadU32(reader, &count);
    for (u32 i = 0; i < count && !reader->failed; i++) {
        u32 number = 0;
        SessionReadU32(reader, &number);
        Breakpoint* b = state->apply && !reader->failed ? BreakpointAt(state, i) : nullptr;
        if (!b) continue;
        if (b->kind == kBreakpointFunction) b->function.overload_id = number;
        if (b->kind == kBreakpointProcessor) b->processor.size = number;
    }
}

// Section 7: the conditions.
void ApplyCondition(LoadState* state, u32 index, const char* text, u32 length) {
    Breakpoint* b = BreakpointAt(state, index);
    if (b) StoreText(&b->condition, text, length);
}

void ReadConditions(SessionReader* reader, LoadState* state) { ReadCountedTexts(reader, state, ApplyCondition); }

// Section 8: configuration 0's environment and inherit flag.
void ReadFirstEnvironment(SessionReader* reader, LoadState* state) {
    const char* text = nullptr;
    u32 length = 0;
    u8 inherit = 0;
    SessionReadStringView(reader, &text, &length);
    SessionReadU8(reader, &inherit);
    SessionConfig* config = state->apply ? ConfigAt(state, 0) : nullptr;
    if (!config) return;
    StoreText(&config->environment, text, length);
    config->inherit_environment = inherit ? 1 : 0;
}

// Section 9: the further configurations.
void ReadOtherConfigs(SessionReader* reader, LoadState* state) {
    u32 count = 0;
    SessionReadU32(reader, &count);
    for (u32 i = 1; i < count && !reader->failed; i++) {
        const char* texts[4] = {};
        u32 lengths[4] = {};
        for (u32 t = 0; t < 4; t++) SessionReadStringView(reader, &texts[t], &lengths[t]);
        u8 inherit = 0;
        SessionReadU8(reader, &inherit);
        if (!state->apply || reader->failed) continue;
        SessionConfig* config =
            state->app->config_count < kSessionMaxConfigs ? SessionConfigAdd(state->app) : nullptr;
        if (!config) {
            state->clamped = true;
            continue;
        }
        config->command = CopyText(texts[0], lengths[0]);
        config->arguments = CopyText(texts[1], lengths[1]);
        config->working_directory = CopyText(texts[2], lengths[2]);
        config->environment = CopyText(texts[3], lengths[3]);
        config->inherit_environment = inherit ? 1 : 0;
        SessionConfigDeriveDir(config);
    }
}

// Section 10: the current configuration, kept within the configurations.
void ReadCurrentConfig(SessionReader* reader, LoadState* state) {
    u32 index = 0;
    SessionReadU32(reader, &index);
    if (!state->apply) return;
    AppState* app = state->app;
    if (index >= static_cast<u32>(app->config_count)) {
        state->clamped = true;
        index = app->config_count > 0 ? static_cast<u32>(app->config_count - 1) : 0;
    }
    app->current_config = static_cast<i32>(index);
}

// Section 11: watch windows 2 to 8; lists for windows beyond the eighth are read over.
void ReadOtherWatchLists(SessionReader* reader, LoadState* state) {
    u32 count = 0;
    SessionReadU32(reader, &count);
    if (state->apply && count > kWatchWindowCount - 1) state->clamped = true;
    for (u32 i = 0; i < count && !reader->failed; i++) ReadExpressionList(reader, state, i + 1);
}

bool ProcessorFieldsValid(const Breakpoint* b) {
    return BreakpointProcessorSizeValid(b->processor.size) && b->processor.access_kind <= kAccessExecute;
}

// Section 12: expression, size and access of every processor breakpoint, in array order.
void ReadProcessorFields(SessionReader* reader, LoadState* state) {
    u32 unused = 0;
    SessionReadU32(reader, &unused);
    u32 total = state->processors_left_out;
    for (i32 i = 0; i < state->breakpoints_made; i++) {
        if (state->app->breakpoints.data[i].kind == kBreakpointProcessor) total++;
    }
    i32 next = 0;
    for (u32 p = 0; p < total && !reader->failed; p++) {
        const char* text = nullptr;
        u32 length = 0;
        u32 size = 0;
        u32 access = 0;
        SessionReadStringView(reader, &text, &length);
        SessionReadU32(reader, &size);
        SessionReadU32(reader, &access);
        if (!state->apply || reader->failed) continue;
        Breakpoint* b = nullptr;
        while (next < state->breakpoints_made && !b) {
            Breakpoint* candidate = &state->app->breakpoints.data[next++];
            if (candidate->kind == kBreakpointProcessor) b = candidate;
        }
        if (!b) continue;  // one of those left out
        StoreText(&b->processor.address_expression, text, length);
        b->processor.size = size;
        b->processor.access_kind = access;
        b->condition_result = 0;
        b->message[0] = 0;
    }
}

// Section 13: the enabled flags. A processor breakpoint whose size or access kind is not one the
// engine knows stays disabled.
void ApplyEnabled(LoadState* state, u32 index, u8 enabled) {
    Breakpoint* b = BreakpointAt(state, index);
    if (!b) return;
    bool armable = b->kind != kBreakpointProcessor || ProcessorFieldsValid(b);
    if (enabled && !armable) state->clamped = true;
    b->enabled = enabled && armable ? 1 : 0;
}

void ReadEnabledFlags(SessionReader* reader, LoadState* state) { ReadCountedFlags(reader, state, ApplyEnabled); }

// Section 14: every window's comments, matched with its watches by position.
void ApplyComment(LoadState* state, u32 index, const char* text, u32 length) {
    WatchEntry* entry = EntryAt(state, state->list_window, index);
    if (entry) SessionCopyTextCut(entry->comment, kWatchEntryTextSize, text, length);
}

void ReadComments(SessionReader* reader, LoadState* state) {
    for (u32 w = 0; w < kWatchWindowCount && !reader->failed; w++) {
        state->list_window = w;
        ReadCountedTexts(reader, state, ApplyComment);
    }
}

// Section 15: break at nominal entry, per configuration.
void ApplyNominalEntry(LoadState* state, u32 index, u8 flag) {
    SessionConfig* config = ConfigAt(state, index);
    if (config) config->break_at_nominal_entry = flag ? 1 : 0;
}

void ReadNominalEntryFlags(SessionReader* reader, LoadState* state) {
    ReadCountedFlags(reader, state, ApplyNominalEntry);
}

// Section 16: the value views of every window's watches.
void ReadValueViews(SessionReader* reader, LoadState* state) {
    u32 windows = 0;
    SessionReadU32(reader, &windows);
    if (state->apply && windows > kWatchWindowCount) state->clamped = true;
    for (u32 w = 0; w < windows && !reader->failed; w++) {
        u32 count = 0;
        SessionReadU32(reader, &count);
        for (u32 i = 0; i < count && !reader->failed; i++) {
            u32 view_id = 0;
            u8 open = 0;
            SessionReadU32(reader, &view_id);
            SessionReadU8(reader, &open);
            WatchEntry* entry = state->apply && !reader->failed ? EntryAt(state, w, i) : nullptr;
            if (!entry) continue;
            entry->value_view_id = view_id;
            entry->value_view_open = open ? 1 : 0;
        }
    }
}

// Section 17: the configurations' names.
void ApplyConfigName(LoadState* state, u32 index, const char* text, u32 length) {
    SessionConfig* config = ConfigAt(state, index);
    if (config) StoreText(&config->name, text, length);
}

void ReadConfigNames(SessionReader* reader, LoadState* state) { ReadCountedTexts(reader, state, ApplyConfigName); }

// Section 18: which of section 3's files was in front; it takes the focus in place of the first.
// An index beyond the files (none was in front, or it did not open) leaves the first its focus.
void ReadFrontFile(SessionReader* reader, LoadState* state) {
    u32 index = 0;
    SessionReadU32(reader, &index);
    if (!state->apply || reader->failed || index >= state->opened_count) return;
    SourceFile* front = state->opened_files[index];
    if (!front) return;
    if (state->focused_file) state->focused_file->requests[kSourceRequestFocus] = 0;
    front->requests[kSourceRequestFocus] = 1;
    state->focused_file = front;
    // It is in front until the window shows one: a save before that keeps it there.
    state->app->source_files.current = front;
}

// Sections 2 to 18 in file order.
const SectionFunction kSections[kSessionFileSectionCount - 1] = {
    ReadFirstConfig,       ReadOpenFiles,       ReadBreakpointPlaces, ReadFirstWatchList,
    ReadKindNumbers,       ReadConditions,      ReadFirstEnvironment, ReadOtherConfigs,
    ReadCurrentConfig,     ReadOtherWatchLists, ReadProcessorFields,  ReadEnabledFlags,
    ReadComments,          ReadNominalEntryFlags, ReadValueViews,     ReadConfigNames,
    ReadFrontFile,
};

}  // namespace

SessionFileReadResult SessionFileRead(AppState* app, const u8* data, u64 size, u32* out_sections) {
    u32 applied = 0;
    if (out_sections) *out_sections = 0;
    if (!data || size < sizeof(kSessionFileMagic) || memcmp(data, kSessionFileMagic, sizeof(kSessionFileMagic)) != 0) {
        return kSessionReadRefused;
    }
    applied = 1;
    LoadState state = {};
    state.app = app;
    SessionReader reader = {data, size, sizeof(kSessionFileMagic), 0};
    SessionFileReadResult result = kSessionReadComplete;
    for (u32 i = 0; i < kSessionFileSectionCount - 1; i++) {
        u32 section = i + 2;
        // An older file ends where a later section would begin.
        if (section >= kSessionFirstOptionalSection && reader.offset == reader.size) break;
        SessionReader trial = reader;
        state.apply = false;
        kSections[i](&trial, &state);
        if (trial.failed) {
            result = section == 2 ? kSessionReadRefused : kSessionReadPartial;
            break;
        }
        state.apply = true;
        kSections[i](&reader, &state);
        applied = section;
        if (reader.failed) {
            result = kSessionReadPartial;
            break;
        }
    }
    if (result == kSessionReadComplete && state.clamped) result = kSessionReadPartial;
    free(state.opened_files);
    if (out_sections) *out_sections = applied;
    return result;
}
