// The named values a watch result owns, and their way back to the pool.
#include "expr/named_values.h"
#include "expr/watch_expression.h"

// Nothing goes back to the free list here. The watch's chain is spliced in place onto the front of
// the pool's release list, and that waits for watch_return_released_named_values.
void watch_release_named_values(NamedValuePool* pool, WatchExpression* watch) {
    NamedValue* first = watch->named_first;
    if (first) {
        NamedValue* last = first;
        u32 n = 1;
        while (n < watch->named_count && last->next) last = last->next, ++n;
        last->next = pool->released;
        pool->released = first;
        pool->released_count += n;
    }
    watch->named_first = nullptr;
    watch->named_count = 0;
    watch->named_description = nullptr;
}

void watch_return_released_named_values(NamedValuePool* pool) {
    named_values_return(pool, pool->released, pool->released_count);
    pool->released = nullptr;
    pool->released_count = 0;
}

void watch_return_named_values(NamedValuePool* pool, WatchExpression* watch) {
    named_values_return(pool, watch->named_first, watch->named_count);
    watch->named_first = nullptr;
    watch->named_count = 0;
    watch->named_description = nullptr;
}
