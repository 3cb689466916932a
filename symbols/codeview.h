#pragma once
// CodeView records as Kestrune reads them: the symbol and type record kinds, the offsets of the
// fields it reads (counted from the start of the record, its length field included, unless said
// otherwise), the register numbers of variable locations, and the small readers of record fields.
// Every record: u16 length (bytes after it), u16 kind, then the kind's fields.
#include <string.h>

#include "foundation/types.h"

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
// Bytes of the whole record, its length field included.
inline u32 cv_record_size(const u8* record) { return static_cast<u32>(cv_record_length(record)) + 2; }

// ---- Symbol records ----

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
constexpr u16 S_DEFRANGE = 0x113F;          // program-evaluated locations: read as no location
constexpr u16 S_DEFRANGE_SUBFIELD = 0x1140; // the same for part of a value
constexpr u16 S_DEFRANGE_REGISTER = 0x1141;
constexpr u16 S_DEFRANGE_FRAMEPOINTER_REL = 0x1142;
constexpr u16 S_DEFRANGE_SUBFIELD_REGISTER = 0x1143;
constexpr u16 S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE = 0x1144;
constexpr u16 S_DEFRANGE_REGISTER_REL = 0x1145;
constexpr u16 S_PROCREF = 0x1125;  // in the global symbols: where a procedure's record lies
constexpr u16 S_LPROCREF = 0x1127;
constexpr u16 S_INLINESITE = 0x114D;
constexpr u16 S_INLINESITE_END = 0x114E;

// S_LPROC32 / S_GPROC32.
constexpr u32 kProcEnd = 8;
constexpr u32 kProcLength = 16;
constexpr u32 kProcType = 28;
constexpr u32 kProcOffset = 32;
constexpr u32 kProcSection = 36;
constexpr u32 kProcName = 39;
// S_BLOCK32.
constexpr u32 kBlockEnd = 8;
constexpr u32 kBlockLength = 12;
constexpr u32 kBlockOffset = 16;
constexpr u32 kBlockSection = 20;
constexpr u32 kBlockName = 22;
// S_PROCREF / S_LPROCREF: the record's offset in its module's stream, the module (1-based), the name.
constexpr u32 kProcRefOffset = 8;
constexpr u32 kProcRefModule = 12;
constexpr u32 kProcRefName = 14;
// S_LDATA32 / S_GDATA32 / S_LTHREAD32 / S_GTHREAD32.
constexpr u32 kDataType = 4;
constexpr u32 kDataOffset = 8;
constexpr u32 kDataSection = 12;
constexpr u32 kDataName = 14;
// S_CONSTANT: the value is a numeric leaf, the name follows it.
constexpr u32 kConstantType = 4;
constexpr u32 kConstantValue = 8;
// S_REGREL32: signed offset from a register.
constexpr u32 kRegrelOffset = 4;
constexpr u32 kRegrelType = 8;
constexpr u32 kRegrelRegister = 12;
constexpr u32 kRegrelName = 14;
// S_LOCAL, followed by the S_DEFRANGE_* records that say where it lives.
constexpr u32 kLocalType = 4;
constexpr u32 kLocalFlags = 8;
constexpr u32 kLocalName = 10;
constexpr u16 kLocalIsParameter = 1;
// S_FRAMEPROC.
constexpr u32 kFrameProcSize = 4;   // bytes of the frame's locals
constexpr u32 kFrameProcFlags = 26;
constexpr u32 kFrameProcRecordSize = 30;
// The frame flags encode the base register of locals (bits 14-15) and of parameters (bits 16-17).
constexpr u32 kFrameProcLocalBaseShift = 14;
constexpr u32 kFrameProcParamBaseShift = 16;
constexpr u32 kFrameBaseRbp = 2;
constexpr u32 kFrameBaseR13 = 3;
// The compiler optimised the procedure for speed: a variable without a place at an instruction there
// was optimised away; in unoptimised code it only has no place yet (a prologue) or any more.
constexpr u32 kFrameProcOptimizedForSpeed = 1u << 20;
// S_DEFRANGE_FRAMEPOINTER_REL: at a signed offset from the frame's base (the other def-range
// records are read by symbols/defrange.h).
constexpr u32 kDefrangeFramepointerOffset = 4;

// C13 debug subsections of a module stream.
constexpr u32 kDebugSubsectionLines = 0xF2;
constexpr u32 kDebugSubsectionFileChecksums = 0xF4;

// ---- Register numbers (AMD64) ----

// Legacy x86 numbering: AL CL DL BL (1-4), AX CX DX BX SP BP SI DI (9-16), EAX ... EDI (17-24).
constexpr u32 kCvRegisterAl = 1;
constexpr u32 kCvRegisterBl = 4;
constexpr u32 kCvRegisterAx = 9;
constexpr u32 kCvRegisterDi = 16;
constexpr u32 kCvRegisterEax = 17;
constexpr u32 kCvRegisterEdi = 24;
constexpr u32 kCvRegisterXmm0 = 154;  // XMM0-XMM7: 154-161
constexpr u32 kCvRegisterXmm7 = 161;
constexpr u32 kCvRegisterXmm8 = 252;  // XMM8-XMM15: 252-259
constexpr u32 kCvRegisterXmm15 = 259;
constexpr u32 kCvRegisterRax = 328;
constexpr u32 kCvRegisterRbx = 329;
constexpr u32 kCvRegisterRcx = 330;
constexpr u32 kCvRegisterRdx = 331;
constexpr u32 kCvRegisterRsi = 332;
constexpr u32 kCvRegisterRdi = 333;
constexpr u32 kCvRegisterRbp = 334;
constexpr u32 kCvRegisterRsp = 335;
constexpr u32 kCvRegisterR8 = 336;
constexpr u32 kCvRegisterR9 = 337;
constexpr u32 kCvRegisterR10 = 338;
constexpr u32 kCvRegisterR11 = 339;
constexpr u32 kCvRegisterR12 = 340;
constexpr u32 kCvRegisterR13 = 341;
constexpr u32 kCvRegisterR14 = 342;
constexpr u32 kCvRegisterR15 = 343;
constexpr u32 kCvRegisterR8b = 344;   // R8B-R15B, R8W-R15W, R8D-R15D: 344-367
constexpr u32 kCvRegisterR15d = 367;

// ---- Type records ----

constexpr u16 LF_MODIFIER = 0x1001;
constexpr u16 LF_POINTER = 0x1002;
constexpr u16 LF_PROCEDURE = 0x1008;
constexpr u16 LF_MFUNCTION = 0x1009;
constexpr u16 LF_ARGLIST = 0x1201;
constexpr u16 LF_FIELDLIST = 0x1203;
constexpr u16 LF_BITFIELD = 0x1205;
constexpr u16 LF_METHODLIST = 0x1206;
constexpr u16 LF_BCLASS = 0x1400;
constexpr u16 LF_VBCLASS = 0x1401;
constexpr u16 LF_IVBCLASS = 0x1402;
constexpr u16 LF_VFUNCTAB = 0x1409;
constexpr u16 LF_INDEX = 0x1404;   // continuation of a long field list
constexpr u16 LF_VFUNCOFF = 0x140C; // u16 padding, u32 type, u32 offset
constexpr u16 LF_ENUMERATE = 0x1502;
constexpr u16 LF_ARRAY = 0x1503;
constexpr u16 LF_CLASS = 0x1504;
constexpr u16 LF_STRUCTURE = 0x1505;
constexpr u16 LF_UNION = 0x1506;
constexpr u16 LF_ENUM = 0x1507;
constexpr u16 LF_MEMBER = 0x150D;
constexpr u16 LF_STMEMBER = 0x150E;
constexpr u16 LF_METHOD = 0x150F;
constexpr u16 LF_NESTTYPE = 0x1510;
constexpr u16 LF_ONEMETHOD = 0x1511;
constexpr u16 LF_NESTTYPEEX = 0x1512;
constexpr u16 LF_INTERFACE = 0x1519;
constexpr u16 LF_CLASS2 = 0x1608;
constexpr u16 LF_STRUCTURE2 = 0x1609;

// Numeric leaf forms: a u16 below 0x8000 is the value itself.
constexpr u16 LF_NUMERIC = 0x8000;
constexpr u16 LF_CHAR = 0x8000;
constexpr u16 LF_SHORT = 0x8001;
constexpr u16 LF_USHORT = 0x8002;
constexpr u16 LF_LONG = 0x8003;
constexpr u16 LF_ULONG = 0x8004;
constexpr u16 LF_REAL32 = 0x8005;
constexpr u16 LF_REAL64 = 0x8006;
constexpr u16 LF_QUADWORD = 0x8009;
constexpr u16 LF_UQUADWORD = 0x800A;

// LF_MODIFIER.
constexpr u32 kModifierType = 4;
constexpr u32 kModifierAttributes = 8;
// LF_POINTER: the mode (0 pointer, 1 lvalue reference, 4 rvalue reference) is in bits 5-7 of the
// attributes.
constexpr u32 kPointerType = 4;
constexpr u32 kPointerAttributes = 8;
constexpr u32 kPointerModeShift = 5;
// LF_PROCEDURE.
constexpr u32 kProcedureReturnType = 4;
constexpr u32 kProcedureArgumentList = 12;
constexpr u32 kProcedureRecordSize = 16;
// LF_MFUNCTION.
constexpr u32 kMemberFunctionReturnType = 4;
constexpr u32 kMemberFunctionClass = 8;
constexpr u32 kMemberFunctionThis = 12;
constexpr u32 kMemberFunctionArgumentList = 20;
constexpr u32 kMemberFunctionRecordSize = 28;
// LF_ARGLIST: a u32 count, then the argument types.
constexpr u32 kArgListCount = 4;
constexpr u32 kArgListFirst = 8;
// LF_ARRAY: the size is a numeric leaf.
constexpr u32 kArrayElementType = 4;
constexpr u32 kArrayIndexType = 8;
constexpr u32 kArraySize = 12;
// LF_ENUM.
constexpr u32 kEnumCount = 4;
constexpr u32 kEnumUnderlyingType = 8;
constexpr u32 kEnumFieldList = 12;
// LF_CLASS / LF_STRUCTURE / LF_INTERFACE and LF_UNION share the count, property and field list.
constexpr u32 kAggregateCount = 4;
constexpr u32 kAggregateProperty = 6;
constexpr u32 kAggregateFieldList = 8;
// LF_BITFIELD: the underlying type, then the width and the first bit, a byte each.
constexpr u32 kBitfieldType = 4;
constexpr u32 kBitfieldLength = 8;
constexpr u32 kBitfieldPosition = 9;
// Field-list members, counted from their kind: LF_MEMBER's attributes, type and offset leaf.
constexpr u32 kMemberType = 4;
constexpr u32 kMemberOffset = 8;

// Property bits of class, structure, union and enum records.
constexpr u32 kCvPropForwardRef = 0x80;
constexpr u32 kCvPropScoped = 0x100;
constexpr u32 kCvPropHasUniqueName = 0x200;

constexpr u32 kCvFirstTypeIndex = 0x1000;

// The six aggregate kinds: classes, structures, interfaces, unions and the two 0x160x forms.
inline bool cv_is_aggregate_kind(u16 kind) {
    return kind == LF_CLASS || kind == LF_STRUCTURE || kind == LF_INTERFACE || kind == LF_UNION ||
           kind == LF_CLASS2 || kind == LF_STRUCTURE2;
}
