#pragma once
#include "foundation/types.h"

// A place in an image: 1-based section index and offset within that section.
struct SectionOffset {
    u32 section;
    u32 offset;
};

inline u64 section_offset_pack(SectionOffset so) { return static_cast<u64>(so.section) | (static_cast<u64>(so.offset) << 32); }
inline SectionOffset section_offset_unpack(u64 packed) {
    return SectionOffset{static_cast<u32>(packed), static_cast<u32>(packed >> 32)};
}
