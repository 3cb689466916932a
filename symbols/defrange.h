#pragma once
// The def-range records that follow an S_LOCAL: where the variable lives (a register, part of it in
// a register, at an offset from the frame or from a register) and for which code addresses, with the
// gaps inside that range where it lives nowhere.
#include "foundation/types.h"

enum DefRangeWhere : u32 {
    kDefRangeInRegister = 1,      // the value is in the register
    kDefRangePartInRegister = 2,  // the bytes at `part_offset` of the value are in the register
    kDefRangeFrameRelative = 3,   // the value is at the frame's base + offset
    kDefRangeRegisterRelative = 4,// the value is at the register's value + offset
};

struct DefRange {
    u32 where;          // DefRangeWhere
    u16 cv_register;    // register kinds
    i32 offset;         // the two relative kinds
    u32 part_offset;    // byte offset inside the value (parts, and register-relative parts of a value)
    u8 full_scope;      // no address range: valid everywhere in the variable's scope
    u16 section;        // 1-based; the range's fields are 0 for a full-scope record
    u32 start;
    u16 length;
    const u8* gaps;     // pairs {u16 offset from start, u16 length}
    u32 gap_count;
};

// True for the def-range kinds that follow an S_LOCAL (those this reader understands and those it
// does not).
bool defrange_is_kind(u16 kind);

// Reads the def-range record at `record`, of which `available` bytes may be read. Returns 0, or
// kResultMalformedPdb for a record whose length runs past the bytes, is too short for its kind, or
// whose gap list does not fill its tail in whole entries; kResultBadArgument for a kind that holds
// no location this reader understands.
u32 defrange_read(const u8* record, u32 available, DefRange* out);

// True when the range covers the code at {section, offset}: inside [start, start + length) and in
// none of its gaps, or anywhere for a full-scope record.
bool defrange_covers(const DefRange* range, u16 section, u32 offset);
