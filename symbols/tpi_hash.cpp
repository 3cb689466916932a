// Record hashes of the TPI hash stream and the lookups of a type by name hash.
#include <string.h>

#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/pdb.h"
#include "symbols/tpi.h"
#include "symbols/tpi_lazy.h"

namespace {

struct Crc32Table {
    u32 entries[256];
    constexpr Crc32Table() : entries() {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
constexpr Crc32Table kCrc32;

u32 name_hash(const char* name) { return pdb_name_hash(name, static_cast<u32>(strlen(name))); }

// Aggregates and enums: by name, by unique name, or by CRC for forward references, anonymous types
// and scoped types without a unique name.
u32 udt_hash(const u8* record) {
    u32 property = 0;
    if (!cv_udt_property(record, &property)) return cv_record_crc32(record);
    const char* name = cv_udt_name(record);
    bool forward = property & kCvPropForwardRef;
    bool scoped = property & kCvPropScoped;
    bool unique = property & kCvPropHasUniqueName;
    bool anonymous = unique && cv_is_unnamed_tag(name, strlen(name));
    if (!forward && !scoped && !anonymous) return name_hash(name);
    if (!forward && unique && !anonymous) return name_hash(cv_udt_unique_name(record));
    return cv_record_crc32(record);
}

// An unnamed type's definition is hashed by its record's CRC, so no name's bucket holds it: it is
// the definition of the same kind with the same unique name. Writers put it after the forward
// reference, so the scan starts there and comes round to the records before it last.
u32 unnamed_definition(const TpiView* view, u32 type_index, u16 kind, const char* unique) {
    if (!view || !view->records || view->count <= 0 || type_index < kCvFirstTypeIndex) return 0;
    // Only a look at every type finds it.
    tpi_lazy_read_all(view);
    u32 count = static_cast<u32>(view->count);
    u32 from = (type_index - kCvFirstTypeIndex) % count;
    for (u32 step = 1; step <= count; ++step) {
        u32 candidate = kCvFirstTypeIndex + static_cast<u32>((u64(from) + step) % count);
        const u8* record = tpi_record(view, candidate);
        u32 property = 0;
        if (!record || cv_record_kind(record) != kind || !cv_udt_property(record, &property)) continue;
        if ((property & kCvPropForwardRef) || !(property & kCvPropHasUniqueName)) continue;
        if (strcmp(cv_udt_unique_name(record), unique) == 0) return candidate;
    }
    return 0;
}

} // namespace

u32 cv_record_crc32(const u8* record) {
    u32 size = 2u + cv_read_u16(record);
    u32 crc = 0;
    for (u32 i = 0; i < size; ++i) crc = kCrc32.entries[(crc ^ record[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

u32 pdb_tpi_record_hash(const TpiView* view, u32 type_index) {
    const u8* record = cv_strip_modifiers(view, type_index);
    if (!record) return 0;
    u16 kind = cv_record_kind(record);
    if (kind == LF_ENUM || cv_is_aggregate_kind(kind)) return udt_hash(record);
    return 0;
}

bool tpi_has_buckets(const TpiView* view) {
    if (!view) return false;
    tpi_lazy_read_buckets(view);
    return view->bucket_count != 0;
}

u32 cv_find_type_by_hash(const TpiView* view, u32 hash) {
    if (!tpi_has_buckets(view)) return 0;
    u64 bucket = view->buckets[hash % view->bucket_count];
    const u32* items = view->items + tpi_bucket_start(bucket);
    // From the end, so that an adjusted type wins over the others of its bucket.
    for (u32 j = tpi_bucket_size(bucket); j-- > 0;)
        if (pdb_tpi_record_hash(view, items[j]) == hash) return items[j];
    return 0;
}

u32 cv_find_type_by_name(const TpiView* view, const char* name, u64 length) {
    if (!tpi_has_buckets(view) || length > 0xFFFFFFFFu) return 0;
    u32 hash = pdb_name_hash(name, static_cast<u32>(length));
    u64 bucket = view->buckets[hash % view->bucket_count];
    const u32* items = view->items + tpi_bucket_start(bucket);
    for (u32 j = tpi_bucket_size(bucket); j-- > 0;) {
        const u8* record = cv_strip_modifiers(view, items[j]);
        u32 property = 0;
        if (!record || !(cv_is_aggregate_kind(cv_record_kind(record)) || cv_record_kind(record) == LF_ENUM) ||
            !cv_udt_property(record, &property) || pdb_tpi_record_hash(view, items[j]) != hash)
            continue;
        const char* own = (property & kCvPropScoped) ? cv_udt_unique_name(record) : cv_udt_name(record);
        if (strlen(own) == length && memcmp(own, name, length) == 0) return items[j];
    }
    return 0;
}

u32 cv_resolve_forward_ref(const TpiView* view, u32 type_index) {
    const u8* record = cv_strip_modifiers(view, type_index);
    if (!record) return 0;
    u16 kind = cv_record_kind(record);
    u32 property = 0;
    if (!cv_is_aggregate_kind(kind) || !cv_udt_property(record, &property)) return 0;
    bool scoped = property & kCvPropScoped;
    const char* lookup = scoped ? cv_udt_unique_name(record) : cv_udt_name(record);
    // A reference with a unique name names one definition: another type of the same plain name (from a C
    // unit, say, that has no unique names) is taken only when none has that unique name.
    const char* unique = (property & kCvPropHasUniqueName) ? cv_udt_unique_name(record) : nullptr;
    const char* own_name = cv_udt_name(record);
    bool anonymous = cv_is_unnamed_tag(own_name, strlen(own_name));
    // Every unnamed type has the same plain name: only its unique name tells which definition it is.
    if (anonymous) return unique && unique[0] ? unnamed_definition(view, type_index, kind, unique) : 0;
    if (!tpi_has_buckets(view)) return 0;
    u32 by_name = 0;
    u32 h = name_hash(lookup);
    u64 bucket = view->buckets[h % view->bucket_count];
    const u32* items = view->items + tpi_bucket_start(bucket);
    for (u32 j = tpi_bucket_size(bucket); j-- > 0;) {
        u32 candidate = items[j];
        const u8* definition = cv_strip_modifiers(view, candidate);
        u32 candidate_property = 0;
        if (!definition || cv_record_kind(definition) != kind || !cv_udt_property(definition, &candidate_property))
            continue;
        // A forward reference is never its own definition, even when its CRC happens to equal h.
        if (candidate_property & kCvPropForwardRef) continue;
        if (pdb_tpi_record_hash(view, candidate) != h) continue;
        const char* name = (candidate_property & kCvPropScoped) ? cv_udt_unique_name(definition) : cv_udt_name(definition);
        if (strcmp(name, lookup) != 0) continue;
        if (!unique || !unique[0]) return candidate;
        if ((candidate_property & kCvPropHasUniqueName) && strcmp(cv_udt_unique_name(definition), unique) == 0)
            return candidate;
        // An unnamed type's definition is found only through its unique name.
        if (!by_name && !anonymous) by_name = candidate;
    }
    return by_name;
}
