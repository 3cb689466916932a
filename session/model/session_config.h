#pragma once
// One target configuration of the session: what to launch and how.
#include "foundation/types.h"

struct AppState;

// Every string is a separate heap copy owned by the record; null stands for empty.
struct SessionConfig {
    char* name;                 // display name; null or empty = none
    char* command;              // path of the executable
    char* arguments;            // the command arguments, one string
    char* working_directory;    // null = use the derived directory
    char* environment;          // name=value pairs, one per line, lines separated by '\n'
    u8 inherit_environment;     // 1 = the launched target's environment starts from the debugger's own
    u8 break_at_nominal_entry;  // 1 = a start to the entry point stops at the first nominal entry function
                                // that binds; 0 = at the image's entry point
    char* derived_directory;    // the command's folder, kept by SessionConfigDeriveDir
    u32 id;                     // from the id counter
};

// Appends a configuration (null strings, inherit environment 0, break at nominal entry 1, a new
// id) and returns it; the current index is not changed. Null, with the array unchanged, when the
// heap refuses. The returned pointer lives until the next add or delete.
SessionConfig* SessionConfigAdd(AppState* app);
// Deletes the current configuration and closes the gap. Returns the new current configuration, or
// null when none is left (the array is then freed, the count and the current index 0).
SessionConfig* SessionConfigDeleteCurrent(AppState* app);
// Replaces the derived directory with the command up to its last '\' (else its last '/'); null
// when the command is null or has no separator.
void SessionConfigDeriveDir(SessionConfig* config);
// Frees every string of the record and leaves it zeroed.
void SessionConfigFreeStrings(SessionConfig* config);
// Frees every configuration and the array; count and current index become 0.
void SessionConfigFreeAll(AppState* app);
// The current configuration, or null when there is none (an index outside the array reads as none).
SessionConfig* SessionConfigCurrent(const AppState* app);
