/*
 * Makes malloc'd, terminated copies of strings for session records and finds the file name after
 * the last backslash of a path.
 */
#include "session/session_text.h"

#include <stdlib.h>
#include <string.h>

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
    // Freeing only after the copy is made lets text point into *target.
    free(*target);
    *target = copy;
}

const char* SessionFileNamePart(const char* path) {
    const char* slash = path ? strrchr(path, '\\') : nullptr;
    return slash ? slash + 1 : nullptr;
}
