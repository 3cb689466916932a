#pragma once
#include "foundation/types.h"

// A place in an image: 1-based section index and offset within that section.
struct SectionOffset {
    u32 section;
    u32 offset;
};
