#pragma once
// How the evaluator classifies the types of its values: modifiers stripped, pointers, arrays, enums
// and sizes, for basic types and for the type records of the value's module.
#include "foundation/types.h"

struct ModuleRecord;
struct TpiView;

// The module's types, or null without a module.
const TpiView* eval_module_types(ModuleRecord* module);
// The type with every LF_MODIFIER stripped (bounded, for damaged chains).
u32 eval_strip_modifiers(ModuleRecord* module, u32 type_index);
// The record (at its length) of a type index of the module, or null for basic types and bad indices.
const u8* eval_type_record(ModuleRecord* module, u32 type_index);
// The record's kind, or 0 for a null record.
u16 eval_record_kind(const u8* record);

struct EvalPointerInfo {
    u32 pointee;
    u32 mode; // LF_POINTER mode: 0 pointer, 1 lvalue reference, 4 rvalue reference
};
// A basic pointer type or an LF_POINTER record through any LF_MODIFIER chain.
bool eval_pointer_type(ModuleRecord* module, u32 type_index, EvalPointerInfo* out);
// An LF_ARRAY record through any LF_MODIFIER chain: its element type.
bool eval_array_type(ModuleRecord* module, u32 type_index, u32* out_element);
// An LF_ENUM record through any LF_MODIFIER chain: its underlying type through one LF_MODIFIER.
bool eval_enum_type(ModuleRecord* module, u32 type_index, u32* out_underlying);
struct EvalBitfield {
    u32 base_type; // the declared type with modifiers stripped: a basic type or an enum
    u32 bits_type; // the basic type its bits read as (eval_bitfield_bits_type); 0 for none
    bool is_signed;
    u32 position;  // first bit within the storage unit at the member's offset
    u32 length;    // bits
};
// The basic type that the bits of a bit-field of that declared type read as (an enum's underlying
// type), and whether they are signed (a bool's are not); 0 when it is no integral type.
u32 eval_bitfield_bits_type(ModuleRecord* module, u32 declared_type, bool* out_signed);
// An LF_BITFIELD record through any LF_MODIFIER chain.
bool eval_bitfield_type(ModuleRecord* module, u32 type_index, EvalBitfield* out);
// Size in bytes in the module (basic types need none); 0 when unknown.
u64 eval_type_size(ModuleRecord* module, u32 type_index);
// The class/structure/interface, second-generation or union definition (at its kind), forward
// references resolved, tried in that order; null for other types. out_union tells which it was.
const u8* eval_aggregate_record(ModuleRecord* module, u32 type_index, bool* out_union);
