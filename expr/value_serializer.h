#pragma once
// Writers of value records by the kind of the value's CodeView type, reading the target through the
// writer's memory views. Node ids: each child takes the writer's next id in writing order.
#include "expr/value_record.h"

struct ExprValue;
struct NamedValue;

// The record of one value with the subtrees of its expanded nodes. A type index without a record
// writes nothing; node_id null means no preview block and no expand question.
void vrec_emit_value(VrecWriter* writer, u32* node_id, u32 type_index, u64 address, ModuleRecord* module,
                     u8 not_current, u32 extra_flags);
// As vrec_emit_value for a child that its parent has announced: a type that writes nothing gives a
// kind-0 record, so the parent's count and lengths always describe records that are there.
void vrec_emit_child_value(VrecWriter* writer, u32* node_id, u32 type_index, u64 address, ModuleRecord* module,
                           u8 not_current, u32 extra_flags);

void vrec_emit_basic(VrecWriter* writer, u32* node_id, u32 type_index, const char* text, u64 address,
                     ModuleRecord* module, u8 not_current);
void vrec_emit_enum(VrecWriter* writer, ModuleRecord* module, const char* text, const u8* enum_record, u64 value,
                    u8 is_signed, bool readable, u8 not_current, u32* node_id, u64 address, bool changed);
// record: the LF_POINTER record, or null for a basic pointer type.
void vrec_emit_pointer(VrecWriter* writer, const u8* record, u32 type_index, const char* text, u64 address,
                       ModuleRecord* module, u8 not_current, u32* node_id, bool expanded);
void vrec_emit_pointer_chain(VrecWriter* writer, u32 type_index, u64 value, u32 depth, ModuleRecord* module,
                             u8 not_current, u32* node_id);
void vrec_emit_function_pointer(VrecWriter* writer, u32 type_index, u64 address, ModuleRecord* module,
                                u8 not_current, u32* node_id);
void vrec_emit_class(VrecWriter* writer, const u8* record, u32 type_index, const char* text, u64 address,
                     ModuleRecord* module, u8 not_current, u32* node_id, bool expanded);
void vrec_emit_class2(VrecWriter* writer, const u8* record, u32 type_index, const char* text, u64 address,
                      ModuleRecord* module, u8 not_current, u32* node_id, bool expanded);
void vrec_emit_union(VrecWriter* writer, const u8* record, u32 type_index, const char* text, u64 address,
                     ModuleRecord* module, u8 not_current, u32* node_id, bool expanded);
// The children of an aggregate when expanded; returns the member count (at most kVrecMaxChildCount,
// and no more children are written than it counts).
u16 vrec_emit_members(VrecWriter* writer, bool expanded, const u8* list, u32* node_id, u64 address,
                      ModuleRecord* module, u8 not_current);
void vrec_emit_array(VrecWriter* writer, u32 type_index, const u8* record, u32 element_type, const char* text,
                     u64 address, ModuleRecord* module, u8 not_current, u32* node_id, bool expanded);
void vrec_emit_array_of(VrecWriter* writer, u32 element_type, u64 address, u64 count, ModuleRecord* module,
                        u8 not_current, u32* node_id, bool expanded);
// record: the LF_BITFIELD at its length; text: its type's name.
void vrec_emit_bitfield(VrecWriter* writer, const u8* record, const char* text, u64 address, ModuleRecord* module,
                        u8 not_current, u32* node_id);
// The record of one named value (an entry of a list, a frame's parameter): an lvalue's value, a
// value held in registers as a record of its type at address 0, a variable that has no place at the
// instruction as an error-text record, kind 0 for anything else without an object in memory.
// node_id null: no preview blocks and no expand questions (as vrec_emit_value).
void vrec_emit_named_value(VrecWriter* writer, u32* node_id, const ExprValue* value);
// The named-value list of a watch (such as a frame's locals): a list node (flag 0x200) whose
// children are the entries, each its name followed by its record: a value held in a register as a
// record of its type at address 0, a variable that lives nowhere at the instruction as an error-text
// record, kind 0 for anything else without an object in memory. The count written is that of the
// entries listed, at most kVrecMaxChildCount.
void vrec_emit_synthetic_list(VrecWriter* writer, const char* name, u32 count, NamedValue* list, u32* node_id);

// Children that the stream gives a value of that type when its node is expanded: what the record
// announces (members of an aggregate, elements up to the 2048 cap, the pointee of a pointer, whose
// aggregate's members stand directly under the pointer).
u64 vrec_child_count(const ModuleRecord* module, u32 type_index);
