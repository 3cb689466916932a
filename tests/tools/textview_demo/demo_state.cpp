// The demonstration's session: a file with a stop, breakpoints in each state and a selection, and
// fake disassembly rows.
#include <string.h>

#include "foundation/cng_hash.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/settings/settings.h"
#include "ui/code/disassembly.h"
#include "ui/code/source_file_load.h"
#include "ui/text_view/text_view_model.h"

// Nine rows from 0x140001000, each placed after the last: 1+3 bytes put the third row at
// 0x140001004, 1+3+4 put the fourth at 0x140001008, and all 29 bytes end the range at 0x14000101D.
static void FillRows(AppState* app) {
    static const struct {
        u8 code[8];
        u32 length;
        const char* text;
    } rows[] = {
        {{0x55}, 1, "push rbp"},
        {{0x48, 0x89, 0xE5}, 3, "mov rbp, rsp"},
        {{0x48, 0x83, 0xEC, 0x30}, 4, "sub rsp, 0x30"},
        {{0xC7, 0x45, 0xFC, 0x03, 0x00, 0x00, 0x00}, 7, "mov dword ptr [rbp-0x4], 0x3"},
        {{0xE8, 0x10, 0x00, 0x00, 0x00}, 5, "call accumulate"},
        {{0x83, 0xC0, 0x01}, 3, "add eax, 0x1"},
        {{0x48, 0x83, 0xC4, 0x30}, 4, "add rsp, 0x30"},
        {{0x5D}, 1, "pop rbp"},
        {{0xC3}, 1, "ret"},
    };
    DisassemblyView* d = &app->disassembly;
    u64 address = 0x140001000ull;
    // collect is emptied first so that rows from an earlier call are not kept.
    d->collect.count = 0;
    for (const auto& r : rows) {
        DisassemblyAppendRow(address, r.code, r.length, r.text, &d->collect);
        address += r.length;
    }
    // The rows are gathered in collect, then copied into the shown rows along with their count.
    memcpy(d->rows, d->collect.rows, sizeof(DisassemblyRow) * static_cast<u64>(d->collect.count));
    d->row_count = d->collect.count;
    d->range_start = 0x140001000ull;
    d->range_end = address;
    d->ShowWnd = 1;
    d->ShowCodeBytes = 1;
}

AppState* DemoBuildState(const char* path) {
    // The objects are static so that the returned pointer outlives the call; a second call
    // initialises the same objects again.
    static Settings settings;
    static AppState app;
    static CngProviders providers;
    SettingsInitDefaults(&settings, &app);
    AppStateInit(&app, &settings);
    cng_open_providers(&providers);
    app.hash_providers = &providers;
    // A stop at line 12 (and at the fourth row), breakpoints enabled (line 13), disabled (14) and
    // pending (16), an address breakpoint on the third row, and a selection on line 20.
    SourceFile* file = OpenSourceFileAtLine(&app, path, 12, 0);
    // Nothing is set up without a file, and the caller gets null.
    if (!file) return nullptr;
    app.target_state = kTargetStopped;
    app.stop_mark = LocationMark{file->path_hash, 12, 0x140001008ull};
    BreakpointNewSourceLine(&app, file->path, 13, nullptr, 0);
    // Each breakpoint is created normally and then has its state changed through the returned
    // pointer.
    BreakpointNewSourceLine(&app, file->path, 14, nullptr, 0)->enabled = 0;
    BreakpointNewSourceLine(&app, file->path, 16, nullptr, 0)->resolution = kResolutionPending;
    BreakpointNewAddress(&app, 0x140001004ull, nullptr);
    TextViewSetSelection(&file->view, TextPosition{19, 4}, TextPosition{19, 22}, kSelectionNormal);
    FillRows(&app);
    // Selects 0x140001008, the stop's address and the fourth row.
    DisassemblySelectAddress(&app.disassembly, 0x140001008ull);
    return &app;
}
