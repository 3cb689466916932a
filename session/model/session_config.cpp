/*
 * Keeps the session's configurations as one heap array, indexed by current_config. Each add grows
 * the array by one record and each delete shrinks it by one. Every record owns its strings, and
 * freeing them leaves the record zeroed. A delete closes the gap with memmove, so pointers into
 * the array go stale after any add or delete.
 */
#include "session/model/session_config.h"

#include <stdlib.h>
#include <string.h>

#include "session/model/app_state.h"
#include "session/model/session_ids.h"
#include "session/model/session_text.h"

SessionConfig* SessionConfigAdd(AppState* app) {
    i32 count = app->config_count;
    SessionConfig* grown =
        static_cast<SessionConfig*>(realloc(app->configs, sizeof(SessionConfig) * static_cast<u64>(count + 1)));
    if (!grown) return nullptr;
    app->configs = grown;
    SessionConfig* config = &grown[count];
    memset(config, 0, sizeof(*config));
    config->break_at_nominal_entry = 1;
    config->id = SessionNewId();
    app->config_count = count + 1;
    return config;
}

void SessionConfigFreeStrings(SessionConfig* config) {
    free(config->name);
    free(config->command);
    free(config->arguments);
    free(config->working_directory);
    free(config->environment);
    free(config->derived_directory);
    memset(config, 0, sizeof(*config));
}

SessionConfig* SessionConfigDeleteCurrent(AppState* app) {
    i32 count = app->config_count;
    if (count <= 0 || !app->configs) return nullptr;
    i32 current = app->current_config;
    // An out-of-range current index deletes the last configuration.
    if (current < 0 || current >= count) current = count - 1;
    SessionConfigFreeStrings(&app->configs[current]);
    // Example: with count 3 and current 1, one record (3 - 1 - 1) moves down to index 1. Deleting
    // the last record moves zero bytes.
    memmove(&app->configs[current], &app->configs[current + 1],
            sizeof(SessionConfig) * static_cast<u64>(count - current - 1));
    count -= 1;
    app->config_count = count;
    if (count == 0) {
        free(app->configs);
        app->configs = nullptr;
        app->current_config = 0;
        return nullptr;
    }
    // Shrinking cannot lose data; when the heap keeps the old block, it simply stays larger.
    SessionConfig* shrunk =
        static_cast<SessionConfig*>(realloc(app->configs, sizeof(SessionConfig) * static_cast<u64>(count)));
    if (shrunk) app->configs = shrunk;
    // Example: deleting index 2 of 3 leaves count 2, so current becomes 1, the new last record.
    // Otherwise current stays where it was and now names the record that followed.
    if (current > count - 1) current = count - 1;
    app->current_config = current;
    return &app->configs[current];
}

void SessionConfigDeriveDir(SessionConfig* config) {
    free(config->derived_directory);
    config->derived_directory = nullptr;
    if (!config->command) return;
    const char* separator = strrchr(config->command, '\\');
    if (!separator) separator = strrchr(config->command, '/');
    if (!separator) return;
    // For C:\tools\app.exe the result is C:\tools, without the separator. A command containing
    // both kinds of separator is cut at its last '\', even if a '/' comes later.
    config->derived_directory =
        SessionCopyStringN(config->command, static_cast<u64>(separator - config->command));
}

void SessionConfigFreeAll(AppState* app) {
    for (i32 i = 0; i < app->config_count; i++) SessionConfigFreeStrings(&app->configs[i]);
    free(app->configs);
    app->configs = nullptr;
    app->config_count = 0;
    app->current_config = 0;
}

SessionConfig* SessionConfigCurrent(const AppState* app) {
    if (!app->configs || app->current_config < 0 || app->current_config >= app->config_count) return nullptr;
    return &app->configs[app->current_config];
}
