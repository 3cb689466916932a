// Walking field lists: data members (through base classes) and enumerators.
#include <string.h>

#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"
#include "symbols/tpi_lazy.h"

namespace {

// Base classes nest this deep at most; deeper chains are cycles in damaged data.
constexpr u32 kMaxBaseDepth = 64;
// Subrecords one walk visits at most, so that damaged lists cannot make a walk explode.
constexpr u64 kMaxWalkSteps = 1u << 20;

struct WalkState {
    const TpiView* view;
    CvMemberCallback callback;
    void* user;
    u64 steps;
};

// The end of a field list given at its kind.
const u8* list_end(const u8* list) { return tpi_record_end(list - 2); }

const u8* skip_padding(const u8* p, const u8* end) {
    while (p < end && *p >= 0xF0) ++p;
    return p;
}

// Past a NUL-terminated name that must end before end; null when it does not.
const u8* skip_name(const u8* p, const u8* end) {
    if (p >= end) return nullptr;
    const void* nul = memchr(p, 0, static_cast<size_t>(end - p));
    return nul ? static_cast<const u8*>(nul) + 1 : nullptr;
}

// Past a numeric leaf that must end before end; null when it does not.
const u8* skip_numeric(const u8* p, const u8* end) {
    if (end - p < 2) return nullptr;
    u32 size = cv_numeric_leaf_size(p);
    if (size == 0 || static_cast<u64>(end - p) < size) return nullptr;
    return p + size;
}

// The continuation of an LF_INDEX at p, at its kind, when it is a field list that lies before the
// current one (writers emit continuations first), which also rules out cycles; else null.
const u8* continuation_list(const TpiView* view, const u8* p, const u8* end, const u8* current) {
    if (!view || end - p < 8) return nullptr;
    const u8* record = tpi_record(view, cv_read_u32(p + 4));
    if (!record || record + 2 >= current || cv_record_kind(record) != LF_FIELDLIST) return nullptr;
    return record + 2;
}

// The field list of a class or class2 record (at its kind), or null.
const u8* fieldlist_of(const TpiView* view, const u8* class_record) {
    if (!class_record || list_end(class_record) - class_record < 10) return nullptr;
    return cv_get_fieldlist(view, cv_read_u32(class_record + 6));
}

bool walk(WalkState* state, const u8* list, u64 base, u32 depth) {
    const u8* end = list_end(list);
    const u8* p = list + 2;
    while (true) {
        p = skip_padding(p, end);
        if (end - p < 2 || ++state->steps > kMaxWalkSteps) return true;
        u16 kind = cv_read_u16(p);
        const u8* next = nullptr;
        switch (kind) {
        case LF_MEMBER: {
            u64 offset = 0;
            u32 leaf = end - p >= 8 ? cv_read_numeric_within(p + 8, end, &offset) : 0;
            if (leaf == 0) return true;
            const u8* name = p + 8 + leaf;
            next = skip_name(name, end);
            if (!next) return true;
            if (!state->callback(p, reinterpret_cast<const char*>(name), base + offset, state->user)) return false;
            break;
        }
        case LF_BCLASS: {
            u64 offset = 0;
            u32 leaf = end - p >= 8 ? cv_read_numeric_within(p + 8, end, &offset) : 0;
            if (leaf == 0) return true;
            next = p + 8 + leaf;
            if (depth >= kMaxBaseDepth) break;
            u32 base_type = cv_read_u32(p + 4);
            const u8* base_class = cv_get_class_record(state->view, base_type);
            if (!base_class) base_class = cv_get_class2_record(state->view, base_type);
            const u8* base_list = fieldlist_of(state->view, base_class);
            if (base_list && !walk(state, base_list, base + offset, depth + 1)) return false;
            break;
        }
        case LF_VBCLASS:
        case LF_IVBCLASS:
            next = end - p >= 12 ? skip_numeric(p + 12, end) : nullptr;
            next = next ? skip_numeric(next, end) : nullptr;
            break;
        case LF_VFUNCTAB:
            next = p + 8;
            break;
        case LF_VFUNCOFF:
            next = p + 12;
            break;
        case LF_INDEX:
            // The list goes on in another record; nothing follows the LF_INDEX itself.
            list = continuation_list(state->view, p, end, list);
            if (!list) return true;
            end = list_end(list);
            next = list + 2;
            break;
        case LF_ENUMERATE:
            next = end - p >= 4 ? skip_numeric(p + 4, end) : nullptr;
            next = next ? skip_name(next, end) : nullptr;
            break;
        case LF_STMEMBER:
        case LF_METHOD:
        case LF_NESTTYPE:
        case LF_NESTTYPEEX:
            next = skip_name(p + 8, end);
            break;
        case LF_ONEMETHOD: {
            if (end - p < 8) return true;
            u32 method_property = (cv_read_u16(p + 2) >> 2) & 7;
            bool has_vtable_offset = method_property == 4 || method_property == 6;
            next = skip_name(p + (has_vtable_offset ? 12 : 8), end);
            break;
        }
        default:
            return true;
        }
        if (!next || next > end) return true;
        p = next;
    }
}

} // namespace

const u8* cv_get_fieldlist(const TpiView* view, u32 type_index) {
    const u8* record = tpi_record(view, type_index);
    return record && cv_record_kind(record) == LF_FIELDLIST ? record + 2 : nullptr;
}

bool cv_walk_fieldlist(const TpiView* view, const u8* list, u64 base, CvMemberCallback callback, void* user) {
    if (!list) return true;
    WalkState state = {view, callback, user, 0};
    return walk(&state, list, base, 0);
}

bool cv_count_member_cb(const u8*, const char*, u64, void* user) {
    ++*static_cast<u64*>(user);
    return true;
}

bool cv_match_member_cb(const u8* member, const char* name, u64 offset, void* user) {
    CvMemberMatch* match = static_cast<CvMemberMatch*>(user);
    if (strncmp(name, match->name, match->length) == 0 && name[match->length] == 0) {
        match->member = member;
        match->offset = offset;
        match->found = true;
    }
    return true;
}

bool cv_nth_member_cb(const u8* member, const char*, u64, void* user) {
    CvNthMember* nth = static_cast<CvNthMember*>(user);
    if (nth->counter++ != nth->n) return true;
    nth->member = member;
    return false;
}

const u8* cv_find_member(const TpiView* view, const u8* class_record, const char* name, u64 length,
                         u32* out_offset) {
    const u8* list = fieldlist_of(view, class_record);
    if (!list) return nullptr;
    CvMemberMatch match = {name, length, nullptr, 0, false};
    cv_walk_fieldlist(view, list, 0, cv_match_member_cb, &match);
    if (!match.found) return nullptr;
    if (out_offset) *out_offset = static_cast<u32>(match.offset);
    return match.member;
}

u32 cv_nth_member(const TpiView* view, const u8* list, u64 n) {
    CvNthMember nth = {n, 0, nullptr};
    cv_walk_fieldlist(view, list, 0, cv_nth_member_cb, &nth);
    return nth.member ? cv_read_u32(nth.member + kMemberType) : 0;
}

namespace {

struct EnumeratorMatch {
    i64 value;
    u64 mask;  // the bits compared
    const char* name;
};

bool match_enumerator_cb(u64 value, const char* name, void* user) {
    EnumeratorMatch* match = static_cast<EnumeratorMatch*>(user);
    if (((value ^ static_cast<u64>(match->value)) & match->mask) != 0) return true;
    match->name = name;
    return false;
}

// One LF_ENUMERATE at p (its kind not checked): value and name, and the byte after it; false when it
// does not fit before end.
bool read_enumerator(const u8* p, const u8* end, u64* value, const char** name, const u8** next) {
    u32 leaf = end - p >= 4 ? cv_read_numeric_within(p + 4, end, value) : 0;
    if (leaf == 0) return false;
    *name = reinterpret_cast<const char*>(p + 4 + leaf);
    *next = skip_name(p + 4 + leaf, end);
    return *next != nullptr;
}

} // namespace

bool cv_walk_enumerators(const TpiView* view, const u8* list, CvEnumeratorCallback callback, void* user) {
    while (list) {
        const u8* end = list_end(list);
        const u8* p = list + 2;
        const u8* more = nullptr;
        while (true) {
            p = skip_padding(p, end);
            if (end - p < 2) break;
            u16 kind = cv_read_u16(p);
            if (kind == LF_INDEX) {
                more = continuation_list(view, p, end, list);
                break;
            }
            u64 value = 0;
            const char* name = nullptr;
            if (kind != LF_ENUMERATE || !read_enumerator(p, end, &value, &name, &p)) break;
            if (!callback(value, name, user)) return false;
        }
        list = more;
    }
    return true;
}

const char* cv_fieldlist_enumerator_name_in_width(const u8* list, i64 value, u64 size) {
    EnumeratorMatch match = {value, size > 0 && size < 8 ? (u64(1) << (8 * size)) - 1 : ~u64(0), nullptr};
    cv_walk_enumerators(nullptr, list, match_enumerator_cb, &match);
    return match.name;
}

const char* cv_enum_value_name(const TpiView* view, u32 enum_type, i64 value) {
    if (!view) return nullptr;
    const u8* record = cv_strip_modifiers(view, enum_type);
    if (!record || cv_record_kind(record) != LF_ENUM || tpi_record_end(record) - record < 16) return nullptr;
    u32 remaining = cv_read_u16(record + kEnumCount);
    const u8* list = cv_get_fieldlist(view, cv_read_u32(record + kEnumFieldList));
    // Writers store enumerators in signed or unsigned forms (-1 of a short enum may be 0xFFFF), so
    // values are compared in the width of the enum's underlying type.
    u64 size = cv_type_size(view, enum_type);
    u64 mask = size > 0 && size < 8 ? (u64(1) << (8 * size)) - 1 : ~u64(0);
    // Bounded by the member count; every subrecord is read as an enumerator, except that an
    // LF_INDEX carries the count on into its continuation.
    while (list && remaining > 0) {
        const u8* end = list_end(list);
        const u8* p = list + 2;
        const u8* more = nullptr;
        for (; remaining > 0; --remaining) {
            p = skip_padding(p, end);
            if (end - p < 2) return nullptr;
            if (cv_read_u16(p) == LF_INDEX) {
                more = continuation_list(view, p, end, list);
                break;
            }
            u64 found = 0;
            const char* name = nullptr;
            if (!read_enumerator(p, end, &found, &name, &p)) return nullptr;
            if (((found ^ static_cast<u64>(value)) & mask) == 0) return name;
        }
        list = more;
    }
    return nullptr;
}

namespace {

struct EnumeratorByName {
    const char* name;
    u64 length;
    u64 hint;
    u64 hint_mask;
    u64 value; // out
    bool found; // out
};

bool enumerator_by_name_cb(u64 value, const char* name, void* user) {
    EnumeratorByName* match = static_cast<EnumeratorByName*>(user);
    if (strncmp(name, match->name, match->length) != 0 || name[match->length] != 0) return true;
    if (((value ^ match->hint) & match->hint_mask) != 0) return true;
    match->value = value;
    match->found = true;
    return false;
}

// The field list of an enum definition (not a forward reference), or null; null also for a type that
// has no record (a damaged stream leaves types without one).
const u8* enum_definition_fieldlist(const TpiView* view, const u8* record) {
    u32 property = 0;
    if (!record || cv_record_kind(record) != LF_ENUM || tpi_record_end(record) - record < kEnumFieldList + 4 ||
        !cv_udt_property(record, &property) || (property & kCvPropForwardRef))
        return nullptr;
    return cv_get_fieldlist(view, cv_read_u32(record + kEnumFieldList));
}

} // namespace

bool cv_enum_enumerator_value(const TpiView* view, u32 enum_type, const char* name, u64 length, u64* out) {
    const u8* list = enum_definition_fieldlist(view, cv_strip_modifiers(view, enum_type));
    if (!list) return false;
    EnumeratorByName match = {name, length, 0, 0, 0, false};
    cv_walk_enumerators(view, list, enumerator_by_name_cb, &match);
    if (match.found) *out = match.value;
    return match.found;
}

u32 cv_find_enumerator(const TpiView* view, const char* name, u64 length, u64 hint, u64 hint_mask, u64* out) {
    if (!view || view->count <= 0) return 0;
    // An enumerator is found only by looking at every enum.
    tpi_lazy_read_all(view);
    EnumeratorByName match = {name, length, hint, hint_mask, 0, false};
    for (u32 slot = 0; slot < static_cast<u32>(view->count); ++slot) {
        u32 type = kCvFirstTypeIndex + slot;
        const u8* list = enum_definition_fieldlist(view, tpi_record(view, type));
        if (!list) continue;
        cv_walk_enumerators(view, list, enumerator_by_name_cb, &match);
        if (match.found) {
            *out = match.value;
            return type;
        }
    }
    return 0;
}
