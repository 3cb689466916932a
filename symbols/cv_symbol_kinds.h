#pragma once
// CodeView symbol record kinds read by the PDB reader. Every record: u16 length (bytes after it),
// u16 kind, then the kind's fields.
#include <string.h>

#include "foundation/types.h"

constexpr u16 S_END = 0x0006;
constexpr u16 S_FRAMEPROC = 0x1012;
constexpr u16 S_BLOCK32 = 0x1103;
constexpr u16 S_CONSTANT = 0x1107;
constexpr u16 S_LDATA32 = 0x110C;
constexpr u16 S_GDATA32 = 0x110D;
constexpr u16 S_LPROC32 = 0x110F;
constexpr u16 S_GPROC32 = 0x1110;
constexpr u16 S_REGREL32 = 0x1111;
constexpr u16 S_LTHREAD32 = 0x1112;
constexpr u16 S_GTHREAD32 = 0x1113;
constexpr u16 S_LOCAL = 0x113E;
constexpr u16 S_DEFRANGE_REGISTER = 0x1141;
constexpr u16 S_DEFRANGE_FRAMEPOINTER_REL = 0x1142;
constexpr u16 S_DEFRANGE_REGISTER_REL = 0x1145;

constexpr u16 kCvRegisterRbp = 334;
constexpr u16 kCvRegisterRsp = 335;

// C13 debug subsections of a module stream.
constexpr u32 kDebugSubsectionLines = 0xF2;
constexpr u32 kDebugSubsectionFileChecksums = 0xF4;

inline u16 cv_read_u16(const u8* p) {
    u16 v;
    memcpy(&v, p, 2);
    return v;
}
inline u32 cv_read_u32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline u16 cv_record_length(const u8* record) { return cv_read_u16(record); }
inline u16 cv_record_kind(const u8* record) { return cv_read_u16(record + 2); }

// Field offsets, counted from the start of the record (its length field).
constexpr u32 kProcEnd = 8;
constexpr u32 kProcLength = 16;
constexpr u32 kProcType = 28;
constexpr u32 kProcOffset = 32;
constexpr u32 kProcSection = 36;
constexpr u32 kProcName = 39;
constexpr u32 kBlockEnd = 8;
constexpr u32 kBlockLength = 12;
constexpr u32 kBlockOffset = 16;
constexpr u32 kBlockSection = 20;
constexpr u32 kBlockName = 22;
constexpr u32 kDataType = 4;
constexpr u32 kDataOffset = 8;
constexpr u32 kDataSection = 12;
constexpr u32 kDataName = 14;
constexpr u32 kRegrelRegister = 12;
constexpr u32 kConstantType = 4;
constexpr u32 kConstantValue = 8;

// The fields of an S_CONSTANT record: type index, value (the numeric leaf; unsigned forms
// zero-extended, signed ones sign-extended) and name. False when the record is too short for them
// or its value is not an integer form.
bool sym_constant_fields(const u8* record, u32* type_index, u64* value, bool* is_signed, const char** name);
