#pragma once
// CodeView type record kinds (leaves) and the fields the type queries read.
#include "foundation/types.h"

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
