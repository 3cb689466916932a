#pragma once
// CodeView basic types: indices below 0x1000, described by fixed tables instead of TPI records.
// The low byte names the type, bits 8-10 the pointer mode (6: a 64-bit pointer).
#include "foundation/types.h"

struct CvBasicDisplayName {
    const char* text;
    u64 length; // bytes before the NUL
};

// In the pointer set: 0x0103 and the 64-bit pointers to the listed types. False from 0x1000 up.
bool cv_basic_is_pointer(u32 type_index);
// Only for members of the pointer set: the pointed-to basic type (the low byte).
u32 cv_basic_pointee(u32 type_index);
bool cv_basic_is_signed(u32 type_index);
bool cv_basic_is_integral(u32 type_index);
// Size in bytes; 0 for void and for every index the table does not list.
u64 cv_basic_size(u32 type_index);
// The type-name formatter's name; "TBI" when not listed.
const char* cv_basic_type_name(u32 type_index);
// The value views' name; "TBI" when not listed.
CvBasicDisplayName cv_basic_type_display_name(u32 type_index);
