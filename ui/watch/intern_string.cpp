// Interned strings: equal bytes share one copy in the table's arena until the arena is released.
#include <string.h>

#include "foundation/fnv1a.h"
#include "ui/watch/value_text.h"

namespace {

const char* EntryBytes(const InternEntry* entry) { return reinterpret_cast<const char*>(entry + 1); }

}  // namespace

void InternString(TextSpan* out, InternTable* table, const char* text, u64 length) {
    *out = TextSpan{nullptr, 0};
    u64 hash = fnv1a64_bytes(text, length);
    if (hash == 0) hash = 1;
    u64 head_value = 0;
    InternEntry* head = hashmap_u64_get(&table->map, hash, &head_value) ? reinterpret_cast<InternEntry*>(head_value) : nullptr;
    for (InternEntry* entry = head; entry; entry = entry->next) {
        if (entry->length == length && memcmp(EntryBytes(entry), text, length) == 0) {
            *out = TextSpan{EntryBytes(entry), length};
            return;
        }
    }
    // The copy keeps a NUL after its bytes, so it can also serve as a C string.
    InternEntry* entry = static_cast<InternEntry*>(arena_alloc_aligned(&table->arena, sizeof(InternEntry) + length + 1, 8));
    if (!entry) return;
    entry->length = length;
    entry->next = head;
    memcpy(entry + 1, text, length);
    if (!hashmap_u64_put(&table->map, hash, reinterpret_cast<u64>(entry))) return;
    *out = TextSpan{EntryBytes(entry), length};
}
