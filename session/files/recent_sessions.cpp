// The recent-sessions list: most recent first, at most ten, kept in the settings.
#include <stdlib.h>
#include <string.h>

#include "foundation/utf8.h"
#include "session/files/session_file.h"
#include "session/settings/settings.h"

// The full path is what is compared and stored, so a relative and an absolute name of one file
// meet on one entry; when no full path can be made, nothing is listed.
void SessionRecentTouch(Settings* settings, const char* path) {
    if (!settings || !path) return;
    char full[kSessionRecentPathMax];
    if (!utf8_get_full_path_name(path, full, static_cast<i32>(sizeof(full)))) return;
    // An entry holds 259 bytes: a cut path would name another file.
    u64 length = strlen(full);
    if (length >= kSettingsPathSize) return;

    RecentSession* node = settings->recent_sessions;
    while (node && !utf8_equal_ignore_case(node->path, full)) node = node->next;
    // A match behind the head is unlinked here and relinked at the head below; a match already at
    // the head needs neither, and no match gets a new zeroed node.
    if (node && node != settings->recent_sessions) {
        node->previous->next = node->next;
        if (node->next) node->next->previous = node->previous;
    } else if (!node) {
        node = static_cast<RecentSession*>(calloc(1, sizeof(RecentSession)));
        if (!node) return;
        // The length check above bounds this copy, its NUL included.
        memcpy(node->path, full, length + 1);
    }
    if (node != settings->recent_sessions) {
        node->previous = nullptr;
        node->next = settings->recent_sessions;
        if (node->next) node->next->previous = node;
        settings->recent_sessions = node;
    }

    // Ten entries at most, also when the settings file brought more.
    RecentSession* last = settings->recent_sessions;
    // Counting the head as 1, the loop leaves last on the tenth node; with twelve nodes, nodes 11
    // and 12 are freed, and with fewer than ten, last runs out to null and nothing is dropped.
    for (u32 kept = 1; last && kept < kRecentSessionsMax; kept++) last = last->next;
    if (!last) return;
    RecentSession* dropped = last->next;
    last->next = nullptr;
    while (dropped) {
        RecentSession* next = dropped->next;
        free(dropped);
        dropped = next;
    }
}

bool SessionRecentRemove(Settings* settings, const char* path) {
    if (!settings || !path) return false;
    RecentSession* node = settings->recent_sessions;
    while (node && !utf8_equal_ignore_case(node->path, path)) node = node->next;
    if (!node) return false;
    // Only the head has no previous node, so removing it moves the list's head on.
    if (node->previous)
        node->previous->next = node->next;
    else
        settings->recent_sessions = node->next;
    if (node->next) node->next->previous = node->previous;
    free(node);
    return true;
}
