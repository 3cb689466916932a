/*
 * Hands out process-wide ids from one counter that skips zero when it wraps.
 */
#include "session/model/session_ids.h"

static u32 g_session_id_counter = 0;

u32 SessionNewId() {
    g_session_id_counter += 1;
    if (g_session_id_counter == 0) g_session_id_counter = 1;
    return g_session_id_counter;
}

void SessionIdCounterSet(u32 value) { g_session_id_counter = value; }
