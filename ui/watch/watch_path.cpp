// The expression path of a watch row, from which Add Watch, Send to Memory Window and Break When Value
// Changes name the row's value: members of *p become (*p).x, elements of a become a[3].
#include <string.h>

#include "ui/watch/watch_rows.h"

namespace {

// Wraps the whole text as prefix text ")" (the prefix ends in "("); false (nothing changed) when it does not fit.
bool Wrap(WatchPathBuilder* builder, const char* prefix, u32 prefix_length) {
    if (builder->length + prefix_length + 1 + 1 > builder->capacity) return false;
    memmove(builder->start + prefix_length, builder->start, builder->length);
    memcpy(builder->start, prefix, prefix_length);
    builder->start[prefix_length + builder->length] = ')';
    builder->length += prefix_length + 1;
    builder->start[builder->length] = 0;
    return true;
}

WatchPathSaved SaveOf(const WatchPathBuilder* builder) {
    return WatchPathSaved{0, builder->length, builder->needs_parentheses, builder->lost};
}

}  // namespace

WatchPathSaved ExprTextAppendArg(WatchPathBuilder* builder, const char* text) {
    WatchPathSaved saved = SaveOf(builder);
    if (builder->lost) return saved;
    if (builder->needs_parentheses) {
        if (!Wrap(builder, "(", 1)) {
            builder->lost = 1;
            return saved;
        }
        saved.wrapped = 1;
    }
    u8 parentheses = 0;
    for (const char* p = text; *p && *p != ','; p++) {
        if (*p == ' ') continue;
        // The last byte of the buffer holds the NUL.
        if (builder->length + 1 >= builder->capacity) {
            builder->lost = 1;
            break;
        }
        builder->start[builder->length++] = *p;
        if (*p == '(' || *p == '*') parentheses = 1;
    }
    builder->start[builder->length] = 0;
    builder->needs_parentheses = parentheses;
    return saved;
}

WatchPathSaved WatchPathWrap(WatchPathBuilder* builder, const char* prefix) {
    WatchPathSaved saved = SaveOf(builder);
    if (builder->lost) return saved;
    u32 n = static_cast<u32>(strlen(prefix));
    if (!Wrap(builder, prefix, n)) {
        builder->lost = 1;
        return saved;
    }
    saved.wrapped = static_cast<u8>(n);
    // The wrapped text starts with an operator: what follows it must be parenthesised.
    builder->needs_parentheses = 1;
    return saved;
}

void WatchPathRestore(WatchPathBuilder* builder, const WatchPathSaved* saved) {
    if (saved->wrapped) {
        memmove(builder->start, builder->start + saved->wrapped, saved->length);
    }
    builder->length = saved->length;
    builder->start[builder->length] = 0;
    builder->needs_parentheses = saved->needs_parentheses;
    builder->lost = saved->lost;
}
