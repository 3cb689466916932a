#pragma once
// The "Registers" window: the current thread's registers at the stop in groups (RIP, general
// purpose, EFLAGS, segments, MXCSR, SSE, AVX, AVX-512), each value that differs from the previous
// stop's in the second colour, and editing: a value double-clicked takes a new one (flags toggle),
// written into the thread so that the target runs on with it. UI thread, target stopped.
#include "engine/interface/thread_interface.h"
#include "session/model/app_state.h"
#include "session/settings/settings.h"

enum RegisterGroup : u32 {
    kRegisterGroupRip = 0,
    kRegisterGroupGeneral,
    kRegisterGroupEflags,
    kRegisterGroupSegments,
    kRegisterGroupMxcsr,
    kRegisterGroupSse,
    kRegisterGroupAvx,
    kRegisterGroupAvx512,
    kRegisterGroupCount,
};

// How a value is edited: not at all, as hexadecimal 64-bit parts, or a flag toggled.
enum RegisterEditKind : u8 {
    kRegisterEditNone = 0,
    kRegisterEditHex = 1,
    kRegisterEditBits = 2,
};

// Where an edited value goes: pieces of the context (offsets from its start), the least
// significant first (a YMM register is its XMM half and the upper half of the AVX area). A flag
// toggles `mask` in every piece (MXCSR lives twice in the context).
struct RegisterEditTarget {
    u8 kind;
    u8 piece_count;
    u8 parts;  // 64-bit parts of the text, most significant first
    u16 offset[3];
    u8 size[3];
    u32 mask;
};

struct RegisterCell {
    char text[160];
    u8 changed;           // differs from the previous stop's value
    const char* tooltip;  // the long name of a flag, or null
    RegisterEditTarget edit;
};

// The cells of a group, in drawing order: names first for EFLAGS and MXCSR (columns per row given in
// *columns), then values. A group whose register area is missing gives one cell with its "not
// supported" text. Returns the cell count (at most `capacity`).
u32 RegisterGroupCells(RegisterGroup group, const RegisterAreas* current, const RegisterAreas* previous,
                       RegisterCell* out, u32 capacity, u32* columns);
// The text a hexadecimal edit starts with: the parts as shown, joined by '-'.
void RegisterEditText(const RegisterAreas* current, const RegisterEditTarget* target, char* out, u64 capacity);
// Writes an edited value: hex parts (most significant first, '-' between them; fewer parts fill the
// low end) or a flag toggled. 0, the engine's code, or 1 for a text that does not read as hex.
u32 RegisterWriteEdit(EngineState* engine, ThreadRecord* thread, const RegisterAreas* current,
                      const RegisterEditTarget* target, const char* text);

// What the window needs to write registers; null engine or thread: read only.
struct RegisterWriter {
    EngineState* engine;
    ThreadRecord* thread;
};

// The window's body, inside the window the frame driver began.
void DrawRegistersWindow(RegistersWindowState* state, const RegisterAreas* current, const RegisterAreas* previous,
                         const RegisterWriter* writer);
// The whole window: frame, focus, and the body while the target is stopped and the engine gives the
// current thread's registers (the current set twice when there is no previous one).
void DrawRegistersWindowFrame(RegistersWindowState* state, AppState* app);
