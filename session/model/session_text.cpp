/*
 * Copies and trims text for session records: every copy is malloc'd with a terminator, null input
 * gives null, and cuts land on UTF-8 character boundaries.
 */
#include "session/model/session_text.h"

#include <stdlib.h>
#include <string.h>

#include "foundation/text_helpers.h"

char* SessionCopyStringN(const char* text, u64 n) {
    if (!text) return nullptr;
    char* copy = static_cast<char*>(malloc(n + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

char* SessionCopyString(const char* text) {
    return text ? SessionCopyStringN(text, strlen(text)) : nullptr;
}

void ReplaceString(char** target, const char* text) {
    char* copy = SessionCopyString(text);
    free(*target);
    *target = copy;
}

const char* SessionFileNamePart(const char* path) {
    // Only the backslash counts as a separator, so "a/b.txt" gives null.
    const char* slash = path ? strrchr(path, '\\') : nullptr;
    return slash ? slash + 1 : nullptr;
}

u64 SessionCopyTextCut(char* out, u64 capacity, const char* text, u64 length) {
    // With no room even for the terminator, out is left untouched.
    if (capacity == 0) return 0;
    if (!text) length = 0;
    u64 kept = utf8_fit_length(text, length, capacity - 1);
    if (kept) memcpy(out, text, kept);
    out[kept] = 0;
    return kept;
}
