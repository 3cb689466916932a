/*
 * Formats once into a kFormattedTextStackBytes stack buffer, and only on truncation allocates the
 * measured length and formats again.
 */
#include "foundation/formatted_text.h"

#include <stdio.h>
#include <stdlib.h>

bool format_text_whole_v(FormattedTextUse use, void* user, const char* format, va_list args) {
    char small[kFormattedTextStackBytes];
    va_list copy;
    // vsnprintf consumes a va_list, so the first pass uses a copy and leaves args intact for the
    // second.
    va_copy(copy, args);
    int length = vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0) return false;
    if (static_cast<u64>(length) < sizeof(small)) {
        use(small, static_cast<u64>(length), user);
        return true;
    }
    // A long text (a path, the target's own text) is formatted again where it fits whole.
    u64 size = static_cast<u64>(length) + 1;
    char* large = static_cast<char*>(malloc(size));
    if (!large) return false;
    int again = vsnprintf(large, size, format, args);
    // A second pass whose length differs from the first is treated as failure, and use is not
    // called.
    if (again != length) {
        free(large);
        return false;
    }
    use(large, static_cast<u64>(length), user);
    free(large);
    return true;
}
