#pragma once
// Questions about CodeView types, answered in place on a module's TPI records: modifiers, class
// definitions, data members (base classes included), watch-tree children, sizes, enumerators.
// Every query answers "none" (null, 0, false) for an index without a record, a kind that does not
// fit or a forward reference that cannot be resolved, and never reads past a record.
#include "foundation/types.h"
#include "symbols/codeview.h"
#include "symbols/symbol_tables.h"

struct ModuleRecord;

// Lazily expanded value handle: module handle (bits 0-15), field (16-29), kind (30-31), type (32-63).
typedef u64 ValueDescriptor;

// Numeric leaves: bytes the leaf occupies (0 for an unknown form).
u32 cv_numeric_leaf_size(const u8* leaf);
// The integer forms with their value in out (signed forms sign-extended); 0 for the real forms and
// unknown ones, out left as it was.
u32 cv_read_numeric(const u8* leaf, u64* out);
// As cv_read_numeric for a leaf that must end by `end`; 0 when it does not fit.
u32 cv_read_numeric_within(const u8* leaf, const u8* end, u64* out);

// The record of t with every LF_MODIFIER stripped (at its length), or null.
const u8* cv_strip_modifiers(const TpiView* view, u32 type_index);
// One level: the modified type of an LF_MODIFIER, otherwise t itself.
u32 cv_strip_modifier(const TpiView* view, u32 type_index);
// Class/structure/interface, LF_CLASS2/LF_STRUCTURE2, union: the definition (at its kind), forward
// references resolved, or null.
const u8* cv_get_class_record(const TpiView* view, u32 type_index);
const u8* cv_get_class2_record(const TpiView* view, u32 type_index);
const u8* cv_get_union_record(const TpiView* view, u32 type_index);
// The field list (at its kind) of the definition of an aggregate of any of the six kinds, or null.
const u8* cv_get_aggregate_fieldlist(const TpiView* view, u32 type_index);
// The property word of an aggregate or enum record (at its length); false when the record is too
// short to hold it.
bool cv_udt_property(const u8* record, u32* out);
// The record of t (at its kind) when it is an LF_FIELDLIST, else null.
const u8* cv_get_fieldlist(const TpiView* view, u32 type_index);

// Called for each data member: member subrecord (at its kind), its name, its offset in the
// outermost object. Returning false stops the walk.
typedef bool (*CvMemberCallback)(const u8* member, const char* name, u64 offset, void* user);
// Reports the data members of a field list (at its kind) in order, those of non-virtual base classes
// where the base stands, at base + their offsets. False when the callback stopped the walk.
bool cv_walk_fieldlist(const TpiView* view, const u8* list, u64 base, CvMemberCallback callback, void* user);

struct CvMemberMatch {
    const char* name;
    u64 length;
    const u8* member; // out: the last member in walk order with that name
    u64 offset;       // out
    bool found;       // out
};
struct CvNthMember {
    u64 n;
    u64 counter;
    const u8* member; // out
};
bool cv_count_member_cb(const u8* member, const char* name, u64 offset, void* user); // user: u64*
bool cv_match_member_cb(const u8* member, const char* name, u64 offset, void* user); // user: CvMemberMatch*
bool cv_nth_member_cb(const u8* member, const char* name, u64 offset, void* user);   // user: CvNthMember*

// The data member of a class record (at its kind) with that name (derived wins over base), or null.
const u8* cv_find_member(const TpiView* view, const u8* class_record, const char* name, u64 length,
                         u32* out_offset);
// The type of data member n of a field list (at its kind), or 0.
u32 cv_nth_member(const TpiView* view, const u8* list, u64 n);

// Rows below a value of type t in a watch tree.
u64 cv_child_count(const TpiView* view, u32 type_index);
// The descriptor (kind 0) of child n of a value of type t, or 0.
ValueDescriptor cv_child_at(ModuleRecord* module, u32 type_index, u64 n);
// Size in bytes, or 0.
u64 cv_type_size(const TpiView* view, u32 type_index);

// The enumerator of an enum type with that value (compared in the width of the underlying type),
// bounded by the enum's member count; null when none.
const char* cv_enum_value_name(const TpiView* view, u32 enum_type, i64 value);
// The first LF_ENUMERATE of a field list (at its kind) with that value, compared in the width of the
// enum's underlying type (size bytes; 0 or 8: all 64 bits); null at the end of the list or at a
// subrecord of another kind. Writers store an enumerator in a signed or an unsigned form (-1 of an
// int enum may be 0xFFFFFFFF), and a value read from memory may be sign-extended or not.
const char* cv_fieldlist_enumerator_name_in_width(const u8* list, i64 value, u64 size);
// Called for each enumerator (value as read, signed forms sign-extended). False stops the walk.
typedef bool (*CvEnumeratorCallback)(u64 value, const char* name, void* user);
// Reports the enumerators of a field list (at its kind) in order, following LF_INDEX continuations
// when a view is given; stops at any other kind. False when the callback stopped the walk.
bool cv_walk_enumerators(const TpiView* view, const u8* list, CvEnumeratorCallback callback, void* user);

// The value (as its leaf reads, signed forms sign-extended) of the enumerator with that name in an
// enum definition's field list; false when it has none.
bool cv_enum_enumerator_value(const TpiView* view, u32 enum_type, const char* name, u64 length, u64* out);
// The first enum definition of the view, in index order, with an enumerator of that name whose value
// agrees with hint in the bits of hint_mask (0: any value); its value in out. 0 when none.
u32 cv_find_enumerator(const TpiView* view, const char* name, u64 length, u64 hint, u64 hint_mask, u64* out);

// Names of class, structure, interface, union (and their 0x160x forms) and enum records (at their
// length); "" for other kinds and for a record too damaged to hold one.
const char* cv_udt_name(const u8* record);
const char* cv_udt_unique_name(const u8* record);
bool cv_is_unnamed_tag(const char* name, u64 length);
bool cv_is_udt_record(const u8* record);
