#include <string.h>

#include "engine/run/debug_thread.h"
#include "session/controller/debug_controller.h"

u32 DebugEnvironmentPairCapacity(const char* text) {
    if (!text) return 0;
    u32 lines = 1;
    for (const char* p = text; *p; p++) lines += *p == '\n' ? 1 : 0;
    return lines;
}

u32 DebugParseEnvironment(char* text, EnvironmentPair* pairs, u32 capacity) {
    u32 count = 0;
    char* line = text;
    while (line && *line) {
        char* end = strchr(line, '\n');
        char* next = end ? end + 1 : nullptr;
        char* equals = static_cast<char*>(memchr(line, '=', end ? static_cast<size_t>(end - line) : strlen(line)));
        if (equals) {
            // The name ends at the first '=' (it may be empty); the value runs to the line's end and
            // may hold further '='. '\r' is part of the value.
            *equals = 0;
            if (end) *end = 0;
            const char* value = equals + 1;
            if (*value && count < capacity) pairs[count++] = EnvironmentPair{line, value};
        }
        line = next;
    }
    return count;
}
