#pragma once
// One-line previews inside value records: tokens of a value's contents, bounded to six values, four
// array elements, nesting depth 4 and strings of 64 characters (32 when nested).
#include "expr/value_record.h"

void vrec_emit_preview_block(VrecWriter* writer, ModuleRecord* module, u32 type_index, u64 address);
void vrec_emit_preview(VrecWriter* writer, ModuleRecord* module, u32 type_index, u64 address, u32* counter,
                       i32 depth);
void vrec_emit_members_preview(VrecWriter* writer, ModuleRecord* module, u64 address, const u8* list, u32* counter,
                               i32 depth);
// The cv_walk_fieldlist callback of a members preview; user: MemberPreview.
struct MemberPreview;
bool vrec_member_preview_callback(const u8* member, const char* name, u64 offset, void* user);
// known_count: the count came from a count format, so a char element type never means a C string.
void vrec_emit_array_elements(VrecWriter* writer, ModuleRecord* module, u32 element_type, u64 address,
                              u64 element_size, u64 count, u32* counter, i32 depth, bool known_count);
void vrec_emit_pointer_target_preview(VrecWriter* writer, ModuleRecord* module, u32 pointee, u64 address,
                                      u32* counter, i32 depth);
void vrec_emit_pointer_preview(VrecWriter* writer, ModuleRecord* module, u32 pointee, u64 value, u32* counter,
                               i32 depth);
void vrec_emit_enum_preview(VrecWriter* writer, ModuleRecord* module, u64 address, const u8* enum_record,
                            u32* counter);
void vrec_emit_c_string_preview(VrecWriter* writer, u64 address, u32 max);
void vrec_emit_wide_string_preview(VrecWriter* writer, u64 address, u32 max);
void vrec_emit_char_array_preview(VrecWriter* writer, u64 address, u64 count, u32 max);
void vrec_emit_wchar_array_preview(VrecWriter* writer, u64 address, u64 count, u32 max);

// Token 11: u16 basic type, u8 size, the value's size low bytes.
void vrec_put_basic_token(VrecWriter* writer, u32 basic_type, u8 size, const void* bytes);
// The underlying basic type of an enum record (one modifier level stripped), 0 when none.
u32 vrec_enum_underlying(const ModuleRecord* module, const u8* enum_record);
// The field list of an LF_ENUM record (at its length), or null when it has none or the record is too
// short to name one.
const u8* vrec_enum_fieldlist(const ModuleRecord* module, const u8* enum_record);
